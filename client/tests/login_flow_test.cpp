/*
 * Runs the session from log-in to play and back without a network, by handing session events to a
 * GameScreen and reading what it leaves behind. Calls such as start_login and choose_character put
 * connection requests and commands in the outbox, and events such as Connected and
 * LoginServerReply move session_phase on and open dialogs. The helpers build on each other:
 * login_screen_at gives an idle screen, replied_screen logs it in, and in_game_screen enters the
 * world. Their steps have to stay in that order, because an event is handled according to the
 * phase it arrives in. The screen's clock is set by hand, so deadlines can be checked as exact
 * numbers.
 */
#include "client/applier/session_events.h"
#include "client/session/login_flow.h"
#include "client/ui/pointer_state.h"

#include "client/screen/game_screen.h"
#include "client/session/connection_errors.h"
#include "client/tests/screen_support.h"
#include "client/update/product_site.h"
#include "protocol/frames.h"
#include "protocol/testing/message_batch.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

const render::Assets& assets()
{
    return testing::generated_assets();
}

// A new screen turned into one that stands before log-in: idle and not in play. The default time
// of 1000 is the base of the deadlines in the tests, such as 1000 + 30000 for the character list.
GameScreen login_screen_at(ScreenMs now_ms = 1000)
{
    GameScreen screen = new_game_screen(assets().appearances);
    screen.session_phase = SessionPhase::Idle;
    screen.screen_active = false;
    set_clock(screen, std::chrono::milliseconds(now_ms));
    return screen;
}

// Hands over one event as if it had just come from the connection. The arrival time is separate
// from the screen's clock: the link monitor records the first, while deadlines are taken from the
// second.
void deliver(GameScreen& screen, SessionEventKind event, ScreenMs arrival = 0)
{
    handle_session_event(screen, event, arrival, assets());
}

// Flattens the open dialog and the queue into one list in the order the player will see them. An
// empty list therefore means that nothing is open and nothing is waiting.
std::vector<std::string> dialog_titles(const GameScreen& screen)
{
    std::vector<std::string> titles;
    const auto title_of = [](const Dialog& dialog) -> std::string {
        if (const auto* box = std::get_if<dialog::MessageBox>(&dialog))
            return box->title;
        // The prefix keeps a wait notice apart from a message box with the same title.
        if (const auto* notice = std::get_if<dialog::WaitNotice>(&dialog))
            return "wait:" + notice->title;
        if (std::holds_alternative<dialog::CharacterList>(dialog))
            return "characters";
        // Other dialogs are not expected in these lists. The number makes a stray one visible in
        // the failure output.
        return fmt::format("kind {}", int(dialog_kind(dialog)));
    };
    if (screen.dialogs.open)
        titles.push_back(title_of(*screen.dialogs.open));
    for (const Dialog& queued : screen.dialogs.queue)
        titles.push_back(title_of(queued));
    return titles;
}

// The two characters differ in name and in the last flag, so a request shows which one was picked.
// The 30 after the list is the number of premium days.
login_reply::CharacterList two_characters()
{
    return { { { "Ann", "Isle", 0x7F000001, 7175, true }, { "Bob", "Isle", 0x7F000001, 7175, false } }, 30 };
}

// A screen logged in and replied to, with the character list open.
GameScreen replied_screen()
{
    GameScreen screen = login_screen_at();
    // Eleven characters of password, a length that the password test at the end counts on.
    start_login(session_parts(screen), "1234", "secret-word");
    deliver(screen, session_event::Connected {});
    deliver(screen, session_event::LoginServerReply { { two_characters() } });
    // The login server closes the connection after its reply. In this phase that is expected, so
    // it raises no error and the list stays open.
    deliver(screen, session_event::Disconnected {});
    // Drops the log-in request, so that a test sees just the requests it causes itself.
    screen.outbox.connection_requests.clear();
    return screen;
}

// A screen in the game through a world connection and a first batch.
GameScreen in_game_screen()
{
    GameScreen screen = replied_screen();
    choose_character(session_parts(screen), 0);
    deliver(screen, session_event::Connected {});
    // The Login message is what puts the player in the game, here with player id 77. The arrival
    // time 1000 becomes the last sign of life from the server.
    deliver(screen, session_event::ServerMessages { protocol::testing::batch_of(protocol::server::Login { 77, 50, false }) }, 1000);
    screen.outbox.connection_requests.clear();
    // Commands sent on entering are dropped, so the tests can count from zero.
    screen.outbox.commands.clear();
    return screen;
}

// Reading stops at the first character that is not a digit, and no digits give 0. Larger numbers
// wrap at 32 bits: 4294967296 becomes 0 and 4294967297 becomes 1. A leading zero does not make the
// number octal.
TEST(LoginFlow, AccountNumberIsTheLeadingDigits)
{
    const std::pair<std::string_view, uint32_t> cases[] = {
        { "12ab", 12 }, { "abc", 0 }, { "", 0 }, { "4294967296", 0 }, { "4294967297x", 1 }, { "0077", 77 },
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(account_number_of(text), number) << text;
}

// One call has to do three things together: change the phase, queue the request and open the
// notice.
TEST(LoginFlow, StartLoginQueuesTheRequestAndTheNotice)
{
    GameScreen screen = login_screen_at();
    start_login(session_parts(screen), "12ab", "pw");
    EXPECT_EQ(screen.session_phase, SessionPhase::LoggingIn);
    // The server gets the number 12, while the text "12ab" is kept as typed.
    EXPECT_EQ(screen.login.account_number, 12u);
    ASSERT_EQ(screen.outbox.connection_requests.size(), 1u);
    const auto* request = std::get_if<request::LogIn>(&screen.outbox.connection_requests[0]);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->account, 12u);
    EXPECT_EQ(request->password, "pw");
    ASSERT_TRUE(screen.dialogs.open);
    const auto* notice = std::get_if<dialog::WaitNotice>(&*screen.dialogs.open);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title, "Connecting");
    EXPECT_EQ(notice->text, "Your character list is being loaded. Please wait.");
    // The notice has no time limit. It stays until another dialog replaces it or the attempt ends.
    EXPECT_FALSE(notice->closes_at);
    // The account text is kept for the log-in dialog; the password only
    // where the connection takes it from.
    ASSERT_TRUE(screen.login.pending_login);
    EXPECT_EQ(screen.login.pending_login->account, "12ab");
    EXPECT_EQ(screen.login.password, "pw");
}

// Connected says nothing about which server answered, so the phase decides. In phases that are not
// waiting for a connection it changes nothing.
TEST(LoginFlow, ConnectedMovesOnlyTheConnectingPhases)
{
    const std::pair<SessionPhase, SessionPhase> cases[] = {
        { SessionPhase::Idle, SessionPhase::Idle },
        { SessionPhase::LoggingIn, SessionPhase::LoginServerConnected },
        { SessionPhase::ConnectingToWorld, SessionPhase::WorldConnected },
        { SessionPhase::InGame, SessionPhase::InGame },
        { SessionPhase::LoginReplyReceived, SessionPhase::LoginReplyReceived },
    };
    for (const auto& [before, after] : cases) {
        GameScreen screen = login_screen_at();
        screen.session_phase = before;
        // A leftover from an earlier connection. A new world connection has to clear it, or the
        // silence would be measured from the old one; the other phases leave it alone.
        screen.link_monitor.received_at = 5;
        deliver(screen, session_event::Connected {});
        EXPECT_EQ(screen.session_phase, after) << int(before);
        EXPECT_EQ(screen.link_monitor.received_at.has_value(), before != SessionPhase::ConnectingToWorld) << int(before);
    }
}

TEST(LoginFlow, LoginRepliesAsATable)
{
    using login_reply::CharacterList;
    using login_reply::Error;
    using login_reply::Information;
    using login_reply::MessageOfTheDay;
    // One server reply can hold several parts, which are handled in order. The dialogs are listed
    // with the wait notice first, and the loop takes it out where a box replaces it.
    struct Case {
        const char* name;
        std::vector<LoginReply> replies;
        std::vector<std::string> dialogs;
        SessionPhase phase;
        bool disconnect;
        std::optional<std::string> motd;
    };
    // An error ends the reply: in the third row the characters after it are not shown and the
    // connection is closed. A message of the day needs a number, a line break and a text, and
    // without the break it is ignored.
    const Case cases[] = {
        { "characters", { two_characters() }, { "wait:Connecting", "characters" }, SessionPhase::LoginReplyReceived, false, {} },
        { "error", { Error { "Wrong password." } }, { "wait:Connecting", "Sorry" }, SessionPhase::Idle, true, {} },
        { "information, error, characters", { Information { "Note." }, Error { "No." }, two_characters() },
            { "wait:Connecting", "For Your Information", "Sorry" }, SessionPhase::Idle, true, {} },
        { "message of the day", { MessageOfTheDay { "17\nWelcome!" }, two_characters() },
            { "wait:Connecting", "Message of the Day", "characters" }, SessionPhase::LoginReplyReceived, false, "Welcome!" },
        { "message without a line break", { MessageOfTheDay { "17 Welcome!" } }, { "wait:Connecting" },
            SessionPhase::LoginReplyReceived, false, {} },
    };
    for (const Case& each : cases) {
        GameScreen screen = login_screen_at();
        start_login(session_parts(screen), "1", "pw");
        // Removes the log-in request, so that the count below is the number of disconnects.
        screen.outbox.connection_requests.clear();
        deliver(screen, session_event::Connected {});
        deliver(screen, session_event::LoginServerReply { each.replies });
        // The untimed notice gives way to the first box that opens.
        std::vector<std::string> expected = each.dialogs;
        // With one entry the notice is all there is, so it is still open and stays in the expected
        // list.
        if (expected.size() > 1)
            expected.erase(expected.begin());
        EXPECT_EQ(dialog_titles(screen), expected) << each.name;
        EXPECT_EQ(screen.session_phase, each.phase) << each.name;
        EXPECT_EQ(screen.outbox.connection_requests.size(), each.disconnect ? 1u : 0u) << each.name;
        if (each.disconnect) {
            // at() throws if the count above was wrong, where a plain subscript would read past
            // the end.
            EXPECT_TRUE(std::holds_alternative<request::Disconnect>(screen.outbox.connection_requests.at(0))) << each.name;
        }
        EXPECT_EQ(screen.login.motd_text, each.motd) << each.name;
    }
}

TEST(LoginFlow, TheCharacterListReplacesTheListAndClosesInThirtySeconds)
{
    GameScreen screen = replied_screen();
    EXPECT_EQ(screen.login.characters, two_characters().characters);
    EXPECT_EQ(screen.login.premium_days, 30);
    ASSERT_TRUE(screen.dialogs.open);
    // The clock stands at 1000 and the list may stay open for 30000 ms.
    EXPECT_EQ(std::get<dialog::CharacterList>(*screen.dialogs.open).closes_at, 1000 + 30000);
}

// The number in front of the line break identifies the message. One fetched at start is remembered
// without a dialog, and a log-in reply with the same number 17 opens none. After a remembered 16,
// number 17 is new and is shown.
TEST(LoginFlow, MessageOfTheDayFetchedAtStartSuppressesTheSameNumber)
{
    for (const auto& [fetched, shown] : { std::pair { "17\nHello", false }, std::pair { "16\nHello", true } }) {
        GameScreen screen = login_screen_at();
        deliver(screen, session_event::ServerText { fetched });
        EXPECT_EQ(screen.login.motd_text, "Hello");
        EXPECT_FALSE(screen.dialogs.open);
        start_login(session_parts(screen), "1", "pw");
        deliver(screen, session_event::Connected {});
        deliver(screen, session_event::LoginServerReply { { login_reply::MessageOfTheDay { "17\nHi again" } } });
        EXPECT_EQ(screen.login.motd_number, 17u);
        // Number and text are taken over from the reply even when the dialog is suppressed.
        EXPECT_EQ(screen.login.motd_text, "Hi again");
        // The titles are checked for being empty before the first is read. When the message is
        // suppressed the first title is the wait notice.
        EXPECT_EQ(!dialog_titles(screen).empty() && dialog_titles(screen)[0] == "Message of the Day", shown) << fetched;
    }
    GameScreen screen = login_screen_at();
    deliver(screen, session_event::ServerText { "no line break" });
    EXPECT_FALSE(screen.login.motd_text);
}

TEST(LoginFlow, ChoosingACharacterConnectsOrSwitches)
{
    GameScreen screen = replied_screen();
    // The list is closed first, so that the connecting notice checked below is the open dialog.
    close_dialog(screen.dialogs, dialog_focus(screen));
    // Index 2 is one past the two characters. It has to be ignored without a request, since the
    // index is used to look up the character.
    choose_character(session_parts(screen), 2);
    EXPECT_TRUE(screen.outbox.connection_requests.empty());
    choose_character(session_parts(screen), 1);
    EXPECT_EQ(screen.session_phase, SessionPhase::ConnectingToWorld);
    ASSERT_EQ(screen.outbox.connection_requests.size(), 1u);
    const auto& request = std::get<request::EnterWorld>(screen.outbox.connection_requests[0]);
    EXPECT_EQ(request.character, "Bob");
    EXPECT_EQ(request.world, "Isle");
    EXPECT_EQ(request.address, 0x7F000001u);
    EXPECT_EQ(request.port, 7175);
    // Bob's flag is false and arrives as 0.
    EXPECT_EQ(request.flag, 0);
    // Account and password are those given at log-in. The player is not asked again, which is why
    // the password has to be kept until here.
    EXPECT_EQ(request.password, "secret-word");
    EXPECT_EQ(request.account, 1234u);
    EXPECT_EQ(std::get<dialog::WaitNotice>(*screen.dialogs.open).text, "Connecting to the game world. Please wait.");

    // From within the game the choice cannot connect at once. It asks the server to log out, notes
    // the switch and gives it 5000 ms; the new connection follows when the old one ends.
    GameScreen playing = in_game_screen();
    choose_character(session_parts(playing), 1);
    EXPECT_TRUE(playing.outbox.connection_requests.empty());
    EXPECT_TRUE(playing.login.switch_pending);
    EXPECT_EQ(playing.login.switch_deadline, clock_ms(playing) + 5000);
    ASSERT_EQ(playing.outbox.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<protocol::client::Logout>(playing.outbox.commands[0]));
}

// The deadline lies 5000 ms after the choice, so a disconnect after 4000 continues the switch and
// one after 6000 does not.
TEST(LoginFlow, CharacterSwitchReconnectsOnlyWithinItsTime)
{
    for (const auto& [delay, reconnects] : { std::pair { 4000, true }, std::pair { 6000, false } }) {
        GameScreen screen = in_game_screen();
        choose_character(session_parts(screen), 1);
        // The screen's clock is moved, because the deadline is compared with it. The event's
        // arrival time stays at its default of 0.
        set_clock(screen, std::chrono::milliseconds(clock_ms(screen) + delay));
        deliver(screen, session_event::Disconnected {});
        // Cleared in both cases, so that a later disconnect cannot start the switch again.
        EXPECT_FALSE(screen.login.switch_pending);
        EXPECT_FALSE(screen.screen_active);
        if (reconnects) {
            EXPECT_EQ(screen.session_phase, SessionPhase::ConnectingToWorld);
            ASSERT_EQ(screen.outbox.connection_requests.size(), 1u);
            EXPECT_EQ(std::get<request::EnterWorld>(screen.outbox.connection_requests[0]).character, "Bob");
        } else {
            // The player is left on the login screen with no dialog.
            EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
            EXPECT_TRUE(screen.outbox.connection_requests.empty());
            EXPECT_FALSE(screen.dialogs.open);
        }
    }
}

// The phase tells which server was being reached, and with it the error text. A failed world
// connection also queues the character list, so the player can choose again, while idle and
// in-game screens ignore the event.
TEST(LoginFlow, ConnectionFailuresByPhase)
{
    // The column game covers two effects: the error text names the game server, and one dialog
    // waits behind the box.
    struct Case {
        SessionPhase phase;
        bool box;
        bool game;
    };
    const Case cases[] = {
        { SessionPhase::Idle, false, false },
        { SessionPhase::LoggingIn, true, false },
        { SessionPhase::LoginReplyReceived, true, false },
        { SessionPhase::ConnectingToWorld, true, true },
        { SessionPhase::FirstBatchReceived, true, true },
        { SessionPhase::InGame, false, false },
    };
    for (const Case& each : cases) {
        GameScreen screen = login_screen_at();
        // Set directly instead of through events, so each row tests the handling of the failure
        // alone.
        screen.session_phase = each.phase;
        deliver(screen, session_event::Failed { 10061 });
        if (!each.box) {
            EXPECT_FALSE(screen.dialogs.open) << int(each.phase);
            EXPECT_EQ(screen.session_phase, each.phase);
            continue;
        }
        EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
        ASSERT_TRUE(screen.dialogs.open);
        const auto& box = std::get<dialog::MessageBox>(*screen.dialogs.open);
        EXPECT_EQ(box.title, "Connection failed");
        EXPECT_EQ(box.text,
            connection_error_text(10061, each.game ? ConnectionTarget::GameServer : ConnectionTarget::LoginServer));
        EXPECT_EQ(screen.dialogs.queue.size(), each.game ? 1u : 0u) << int(each.phase);
    }
}

// A disconnect is an error while an answer is still awaited, and the text then comes from the
// fixed code 200002. Once in the game it is the normal end, and the character list opens without a
// box.
TEST(LoginFlow, DisconnectedByPhase)
{
    GameScreen login = login_screen_at();
    login.session_phase = SessionPhase::LoginServerConnected;
    deliver(login, session_event::Disconnected {});
    EXPECT_EQ(dialog_titles(login), std::vector<std::string> { "Connection failed" });
    EXPECT_EQ(std::get<dialog::MessageBox>(*login.dialogs.open).text,
        connection_error_text(200002, ConnectionTarget::LoginServer));

    // Here the box comes first and the character list waits behind it, as after a failed world
    // connection.
    GameScreen world = login_screen_at();
    world.session_phase = SessionPhase::WorldConnected;
    deliver(world, session_event::Disconnected {});
    EXPECT_EQ(dialog_titles(world), (std::vector<std::string> { "Connection failed", "characters" }));
    EXPECT_EQ(world.session_phase, SessionPhase::Idle);

    GameScreen playing = in_game_screen();
    deliver(playing, session_event::Disconnected {});
    EXPECT_EQ(dialog_titles(playing), std::vector<std::string> { "characters" });
    EXPECT_EQ(playing.session_phase, SessionPhase::Idle);
    EXPECT_FALSE(playing.screen_active);
}

// The layout has to be written to the settings while the disconnect is handled, because entering
// the game again builds a new screen from them.
TEST(LoginFlow, LeavingTheGameKeepsTheScreenInTheSettings)
{
    GameScreen screen = in_game_screen();
    screen.panels.inventory_minimised = true;
    screen.automap_view.zoom = 4;
    // Opened as 5, 9 (a player's own channel), 3; then the tab of 3 is
    // dragged in front of 5, two swaps, one a move.
    for (const uint16_t id : { 5, 9, 3 })
        open_channel(screen.console, channel_kind::Server { id }, fmt::format("Channel {}", id), 0);
    Console& console = screen.console;
    // The newest channel's tab is last. Its id is kept because the position changes with the drag.
    const uint32_t tab_of_3 = console.visible.back();
    // Tabs are 96 pixels apart from x 18, so tab 3 starts at 306 and is grabbed 10 pixels inside.
    // The two drags bring its left edge to 218 and then 118, near slots 2 and 1.
    begin_tab_drag(console, 3, 18 + 3 * 96 + 10, 18 + 3 * 96);
    drag_console_tab(console, 18 + 200 + 10, 0);
    drag_console_tab(console, 18 + 100 + 10, 0);
    end_tab_drag(console);
    // The three opened channels and the one that was there before. It stops the test before the
    // tab is looked up by position.
    ASSERT_EQ(console.visible.size(), 4u);
    ASSERT_EQ(console.visible[1], tab_of_3);
    screen.panels.side_windows.windows.push_back({ .kind = SideWindowKind::Container, .container_id = 1 });
    screen.panels.side_windows.windows.push_back({ .kind = SideWindowKind::Vip });
    screen.panels.side_windows.windows.push_back({ .kind = SideWindowKind::Skills });
    deliver(screen, session_event::Disconnected {});
    // The player's own channel 9 is left out, since it is not a server channel that can be opened
    // again by its id.
    EXPECT_EQ(screen.settings.open_channels, (std::vector<int32_t> { 3, 5 })) << "in the tab row's order";
    EXPECT_EQ(screen.settings.automap_zoom, 4);
    EXPECT_EQ(screen.settings.open_dialogs, (std::vector<int32_t> { 2, 5, 9, 6 }));
}

// On entering the game a new screen replaces the old one. Each field set here must be either
// carried over or started fresh, and a field added to the screen needs the same decision.
TEST(LoginFlow, EnteringTheGameRebuildsTheScreenWithItsCarryOver)
{
    GameScreen screen = replied_screen();
    choose_character(session_parts(screen), 0);
    deliver(screen, session_event::Connected {});
    // What the old screen holds and the new one keeps or drops.
    screen.settings.open_dialogs = { 2, 5, 7, 9 };
    // Channel ids have 16 bits in the protocol, so 0x10005 is cut to 5 in the command checked
    // below.
    screen.settings.open_channels = { 3, 0x10005 };
    screen.settings.automap_zoom = 3;
    screen.settings.options.creature_info = 1;
    screen.settings_path = "/tmp/settings.kdl";
    screen.graphics.frame_cap = 30;
    screen.dialogs.offered_renderers = { RendererChoice::Cpu, RendererChoice::Discrete };
    screen.outbox.fullscreen = true;
    screen.console.show_info = true;
    screen.console.time_stamps = true;
    screen.console.wanted_height = 150;
    // A channel of the old session, which must not come along: one channel is expected afterwards.
    screen.console.channels.push_back(Channel { .name = "Old" });
    screen.panels.vip_details[5] = VipDetails { 2, "friend", true };
    screen.recordings.folder = "/tmp/recordings";
    screen.combat.chase = ChaseMode::Chase;
    screen.combat.secure = SecureMode::Off;
    screen.combat.fight_mode = FightMode::Defensive;
    screen.pointer->modifiers = 0x200;
    screen.pointer->position = PointerPosition { 10, 20 };
    screen.pointer->grab = element::LoginMenuButton { 1 };
    screen.pointer->hovered = element::LoginMenuButton { 2 };
    screen.outbox.links.push_back("https://example.org/");
    screen.effects.status_line = StatusLine { "old", 0 };
    screen.combat.attack_id = 9;
    // Having no key map is carried over as well. A fresh screen that made its own would fail the
    // check below.
    screen.key_map.reset();
    // The old height is the base for the new one: 300 + 106 = 406.
    screen.panels.side_windows.total_height = 300;
    set_clock(screen, 70s);
    // The first batch may hold no Login message. It moves the phase on, but the screen does not
    // become active until Login arrives in the next batch.
    deliver(screen, session_event::ServerMessages { {} });
    EXPECT_EQ(screen.session_phase, SessionPhase::FirstBatchReceived);
    EXPECT_FALSE(screen.screen_active);
    // The Login and three Pings share a batch, so the Pings have to be answered by the new screen
    // and not the one being replaced. The batch arrived at 69000, before the clock's 70000.
    deliver(screen, session_event::ServerMessages { protocol::testing::batch_of(protocol::server::Login { 77, 50, false },
                        protocol::server::Ping {}, protocol::server::Ping {}, protocol::server::Ping {}) },
        69000);

    EXPECT_EQ(screen.session_phase, SessionPhase::InGame);
    EXPECT_TRUE(screen.screen_active);
    EXPECT_EQ(screen.login.password, "secret-word");
    EXPECT_EQ(screen.login.account_number, 1234u);
    EXPECT_EQ(screen.login.characters.size(), 2u);
    // A link still waiting to be opened must not be lost when the screen is replaced.
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { "https://example.org/" });
    EXPECT_EQ(screen.settings.options.creature_info, 1);
    EXPECT_EQ(screen.settings_path, std::filesystem::path("/tmp/settings.kdl"));
    EXPECT_EQ(screen.graphics.frame_cap, 30u);
    EXPECT_EQ(screen.dialogs.offered_renderers, (std::vector { RendererChoice::Cpu, RendererChoice::Discrete }));
    EXPECT_TRUE(screen.outbox.fullscreen);
    EXPECT_TRUE(screen.console.show_info);
    EXPECT_TRUE(screen.console.time_stamps);
    EXPECT_EQ(screen.console.wanted_height, 150);
    EXPECT_EQ(screen.console.channels.size(), 1u);
    // Channels restored now do not take the focus in the game's first seconds.
    EXPECT_EQ(screen.console.auto_select_after, 700 + 50);
    EXPECT_EQ(screen.panels.vip_details.at(5).note, "friend");
    EXPECT_EQ(screen.recordings.folder, std::filesystem::path("/tmp/recordings"));
    EXPECT_EQ(screen.combat.chase, ChaseMode::Chase);
    EXPECT_EQ(screen.combat.secure, SecureMode::Off);
    EXPECT_EQ(screen.combat.fight_mode, FightMode::Defensive);
    EXPECT_EQ(screen.pointer->modifiers, 0x200u);
    EXPECT_EQ(screen.pointer->position, (PointerPosition { 10, 20 }));
    EXPECT_EQ(screen.pointer->grab, UiElement(element::LoginMenuButton { 1 }));
    EXPECT_EQ(screen.pointer->hovered, UiElement(element::LoginMenuButton { 2 }));
    EXPECT_FALSE(screen.key_map);
    EXPECT_EQ(clock_ms(screen), 70000);
    // Started fresh.
    EXPECT_FALSE(screen.effects.status_line);
    EXPECT_EQ(screen.combat.attack_id, std::nullopt);
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_EQ(screen.world.player_id, 77u);
    // From the settings: zoom 3 is no zoom step, the inventory minimised,
    // Battle and VIP open, the column 106 pixels taller.
    EXPECT_EQ(screen.automap_view.zoom, 2);
    EXPECT_TRUE(screen.panels.inventory_minimised);
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 2u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].kind, SideWindowKind::Battle);
    EXPECT_EQ(screen.panels.side_windows.windows[1].kind, SideWindowKind::Vip);
    EXPECT_EQ(screen.panels.side_windows.total_height, 406);
    // The channels are opened, then one ping answer for the batch's three Pings.
    ASSERT_EQ(screen.outbox.commands.size(), 3u);
    EXPECT_EQ(std::get<protocol::client::OpenChannel>(screen.outbox.commands[0]).channel_id, 3);
    EXPECT_EQ(std::get<protocol::client::OpenChannel>(screen.outbox.commands[1]).channel_id, 5);
    EXPECT_TRUE(std::holds_alternative<protocol::client::Blank>(screen.outbox.commands[2]));
    // The arrival time and not the clock, so time spent waiting in a queue counts as silence.
    EXPECT_EQ(screen.link_monitor.received_at, 69000);
}

// The Pings of one batch get a single Blank as their answer, so a full frame of them cannot fill
// the outbox with replies.
TEST(LoginFlow, ABatchOfPingsIsAnsweredOnce)
{
    const struct {
        const char* what;
        size_t pings;
        size_t others;
        size_t answers;
    } cases[] = {
        { "no Ping", 0, 2, 0 },
        { "one Ping", 1, 0, 1 },
        { "Pings among other messages", 3, 2, 1 },
        { "as many Pings as a frame holds", protocol::frame_message_limit, 0, 1 },
    };
    for (const auto& c : cases) {
        GameScreen screen = in_game_screen();
        std::vector<protocol::ServerMessage> batch;
        for (size_t i = 0; i < c.others; ++i)
            batch.push_back(protocol::server::WorldLight { 200, 215 });
        // Inserts the same Ping the given number of times behind the other messages. With a count
        // of 0 it inserts nothing.
        batch.insert(batch.end(), c.pings, protocol::server::Ping {});
        deliver(screen, session_event::ServerMessages { std::move(batch) }, 2000);
        EXPECT_EQ(screen.outbox.commands.size(), c.answers) << c.what;
        // The other messages, changes of the world light, need no answer, so anything but a Blank
        // is an error.
        for (const protocol::ClientCommand& command : screen.outbox.commands)
            EXPECT_TRUE(std::holds_alternative<protocol::client::Blank>(command)) << c.what;
    }
}

// Aborting closes the connection and leaves the player where a new choice is possible. For a world
// connection that is the character list, behind a notice that closes by itself after 2000 ms.
TEST(LoginFlow, AbortingAWorldConnectionBringsTheListBack)
{
    GameScreen screen = replied_screen();
    choose_character(session_parts(screen), 0);
    screen.outbox.connection_requests.clear();
    abort_connection(session_parts(screen));
    EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
    ASSERT_EQ(screen.outbox.connection_requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<request::Disconnect>(screen.outbox.connection_requests[0]));
    EXPECT_EQ(dialog_titles(screen), (std::vector<std::string> { "wait:Please wait", "characters" }));
    EXPECT_EQ(std::get<dialog::WaitNotice>(*screen.dialogs.open).closes_at, 1000 + 2000);

    GameScreen logging_in = login_screen_at();
    start_login(session_parts(logging_in), "1", "pw");
    abort_connection(session_parts(logging_in));
    // Without a reply there is no list to go back to, so the notice closes and nothing follows.
    EXPECT_FALSE(logging_in.dialogs.open);
}

// The limit depends on how often the server pings. With fewer than two intervals it is 45000 ms;
// otherwise it is three periods, as in 3 * 8000 = 24000, but no less than 15000, since 3 * 4000
// would give 12000. Reaching the limit is still allowed, and one more millisecond is not.
TEST(LoginFlow, WatchdogLimits)
{
    struct Case {
        std::vector<int32_t> ping_intervals;
        // When set, the silence is measured from the later of the last send and the last receive.
        // In the third row the check runs at 55001 and the send was at 15000, which makes 40001
        // and stays under the limit.
        std::optional<ScreenMs> sent_at;
        ScreenMs silent_for; // Since the last receive.
        bool gives_up;
    };
    const Case cases[] = {
        { {}, {}, 45000, false },
        { {}, {}, 45001, true },
        { {}, 10000 + 5000, 45001, false }, // Measured from the later send.
        { { 8000, 8000, 8000 }, {}, 24000, false },
        { { 8000, 8000, 8000 }, {}, 24001, true },
        { { 4000, 4000 }, {}, 15000, false },
        { { 4000, 4000 }, {}, 15001, true },
        { { 4000 }, {}, 15001, false }, // One interval is no period.
    };
    for (const Case& each : cases) {
        GameScreen screen = in_game_screen();
        // Replaces the time left by the helper, so that the silence in the table counts from a
        // round number.
        screen.link_monitor.received_at = 10000;
        screen.link_monitor.sent_at = each.sent_at;
        screen.link_monitor.ping_intervals.assign(each.ping_intervals.begin(), each.ping_intervals.end());
        ::testing::internal::CaptureStderr();
        // Standard error is captured around this one call, because giving up writes a line there
        // and staying connected must write nothing.
        const bool gave_up = check_connection_alive(screen, 10000 + each.silent_for);
        const std::string error = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(gave_up, each.gives_up) << each.silent_for;
        if (!gave_up) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_EQ(error, watchdog_line);
        EXPECT_EQ(screen.session_phase, SessionPhase::Idle);
        EXPECT_TRUE(std::holds_alternative<request::Disconnect>(screen.outbox.connection_requests.at(0)));
        EXPECT_EQ(dialog_titles(screen), std::vector<std::string> { "characters" });
    }
    // Outside the game there is no world connection to watch, so even a very long silence does not
    // count.
    GameScreen outside = login_screen_at();
    outside.link_monitor.received_at = 0;
    EXPECT_FALSE(check_connection_alive(outside, 1000000));
}

TEST(LoginFlow, LoginMenuActions)
{
    GameScreen screen = login_screen_at();
    login_menu_action(session_parts(screen), LoginMenuCode::EnterGame);
    EXPECT_TRUE(std::holds_alternative<dialog::AccountLogin>(*screen.dialogs.open));
    // Turned on first to show that opening a web page leaves full screen, where the browser would
    // be hidden.
    screen.outbox.fullscreen = true;
    login_menu_action(session_parts(screen), LoginMenuCode::AccessAccount);
    EXPECT_FALSE(screen.outbox.fullscreen);
    EXPECT_EQ(screen.outbox.links, std::vector<std::string> { std::string(product_front_page) });
    login_menu_action(session_parts(screen), LoginMenuCode::Recordings);
    // EnterGame opened the log-in dialog earlier in this test. Choosing Recordings after that
    // queues no dialog and does not read the folder.
    EXPECT_EQ(screen.dialogs.queue.size(), 0u);
    EXPECT_FALSE(screen.recordings.entries);
    login_menu_action(session_parts(screen), LoginMenuCode::ExitGame);
    EXPECT_TRUE(screen.login.quit_requested);
}

// Emptying the queue and noting the time of the send belong together, since the connection check
// measures from the later of send and receive.
TEST(LoginFlow, TakeCommandsEmptiesTheQueueAndNotesTheSend)
{
    GameScreen screen = in_game_screen();
    push_command(screen.outbox, protocol::client::Logout {});
    push_command(screen.outbox, protocol::client::Blank {});
    const auto commands = take_commands(screen.outbox, screen.link_monitor, screen.world, 4321);
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_TRUE(screen.outbox.commands.empty());
    EXPECT_EQ(screen.link_monitor.sent_at, 4321);
}

// The password is kept while a world connection can still need it: with the character list open or
// during the game. After a refused log-in or once the list is closed it is wiped.
TEST(LoginFlow, PasswordIsKeptOnlyWhileSomethingCanUseIt)
{
    GameScreen screen = replied_screen();
    // The character list is open: a world connection can still need it.
    forget_unused_password(session_parts(screen));
    EXPECT_EQ(screen.login.password, "secret-word");
    close_dialog(screen.dialogs, dialog_focus(screen));
    forget_unused_password(session_parts(screen));
    EXPECT_TRUE(screen.login.password.empty());

    GameScreen refused = login_screen_at();
    start_login(session_parts(refused), "1", "pw");
    deliver(refused, session_event::Connected {});
    deliver(refused, session_event::LoginServerReply { { login_reply::Error { "No." } } });
    forget_unused_password(session_parts(refused));
    EXPECT_TRUE(refused.login.password.empty());

    // A new log-in replaces the old password; the old bytes are overwritten
    // in place, not left behind in the buffer.
    GameScreen again = replied_screen();
    // Taken before the second log-in. The new password is shorter than the old one, so it fits
    // into the same buffer and the pointer still refers to it.
    const char* buffer = again.login.password.data();
    start_login(session_parts(again), "1", "x");
    EXPECT_EQ(again.login.password, "x");
    // The old password had 11 characters. The new "x" takes the first byte, and the other 10 must
    // be zero.
    EXPECT_EQ(std::string_view(buffer + 1, 10), std::string(10, '\0'));

    GameScreen playing = in_game_screen();
    forget_unused_password(session_parts(playing));
    // A character switch connects again without asking, so the password stays during the game.
    // wipe_password clears it regardless of the phase.
    EXPECT_EQ(playing.login.password, "secret-word");
    wipe_password(playing.login);
    EXPECT_TRUE(playing.login.password.empty());
}

} // namespace
} // namespace qm::client
