/*
 * Checks the way of a chat line from text to outbox. parse_chat_line splits a line into kind,
 * receiver, prefix and message; send_input_line takes the typed line, parses it with the
 * credentials and the talk mode in mind, then queues a command, adds an echo, or shows a warning
 * or status text. The remaining tests cover what surrounds this: hotkeys that fill the line,
 * channels being closed, and the rules for ignoring speakers and comparing names. They share state
 * through one GameScreen, whose outbox keeps growing within a test.
 */
#include "client/input/chat_input.h"

#include "client/screen/game_screen.h"
#include "client/session/login_flow.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using protocol::client::Say;

// The player's own name is looked up through player_id in the creature records, so both must be
// set for echoes and for spotting a message to oneself. Passing an empty name stands for a name
// not yet known.
GameScreen screen_with_player(std::string name = "Hero")
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.world.player_id = 77;
    screen.world.creatures[77].name = std::move(name);
    screen.world.creatures[77].id = 77;
    // Several tests open a channel and count on its tab being the current one straight away; those
    // that need the first tab select it again themselves.
    screen.console.auto_select_after = 0;
    return screen;
}

// Writes the line directly instead of through key presses, so the typing counters in
// screen.keyboard stay as the test left them. The cursor goes to the end, as it would after
// typing.
void type_line(GameScreen& screen, std::string_view text)
{
    screen.console.input_line.text = std::string(text);
    screen.console.input_line.cursor = text.size();
}

// Copies the Say commands in the order they were queued and skips the other types. An empty result
// therefore does not prove an empty outbox, and lines sent earlier in the same test are still
// counted.
std::vector<Say> said(const GameScreen& screen)
{
    std::vector<Say> out;
    for (const auto& command : screen.outbox.commands)
        if (const auto* say = std::get_if<Say>(&command))
            out.push_back(*say);
    return out;
}

// Spaces before a prefix are skipped while those after the message are kept, as in "quiet  ". Only
// the first letter after # decides, so #y and #yell are the same, and the prefix is reported as a
// capital. An unknown letter such as q keeps kind 1 but is still reported, and #i and #x give kind
// 0 because they are orders and not speech.
TEST(ChatInput, ParsesEveryPrefixForm)
{
    struct Case {
        std::string_view text;
        LineKind kind;
        std::optional<std::string_view> receiver;
        uint32_t prefix;
        std::optional<std::string_view> message;
    };
    // A receiver needs both its marks and a name between them. "*Anna*" has a receiver but no
    // message, while "*Anna hi" and "** hi" fall back to kind 1 with no receiver, no prefix and no
    // message, so there is nothing to send.
    const Case cases[] = {
        { "hello", 1, std::nullopt, 0, "hello" },
        { "  #y shout", 3, std::nullopt, 'Y', "shout" },
        { "#yell shout", 3, std::nullopt, 'Y', "shout" },
        { "#w quiet  ", 2, std::nullopt, 'W', "quiet  " },
        { "#s plain", 1, std::nullopt, 'S', "plain" },
        { "#b all", 9, std::nullopt, 'B', "all" },
        { "#c chan", 10, std::nullopt, 'C', "chan" },
        { "#d chan", 14, std::nullopt, 'D', "chan" },
        { "#a anon", 13, std::nullopt, 'A', "anon" },
        { "#i Anna", 0, std::nullopt, 'I', "Anna" },
        { "#x Anna", 0, std::nullopt, 'X', "Anna" },
        { "#q what", 1, std::nullopt, 'Q', "what" },
        { "#", 1, std::nullopt, 0, std::nullopt },
        { "*Anna* hi there", 4, "Anna", '*', "hi there" },
        { "@Anna@ hi", 11, "Anna", '@', "hi" },
        { "$Anna$ hi", 15, "Anna", '$', "hi" },
        { "*Anna*", 4, "Anna", '*', std::nullopt },
        { "*Anna hi", 1, std::nullopt, 0, std::nullopt },
        { "** hi", 1, std::nullopt, 0, std::nullopt },
        { "   ", 1, std::nullopt, 0, std::nullopt },
        { "", 1, std::nullopt, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        // Without credentials the search for account data has nothing to look for, so these rows
        // show the splitting alone.
        const ChatLine line = parse_chat_line(c.text, 1, std::nullopt);
        EXPECT_EQ(line.kind, c.kind) << c.text;
        EXPECT_EQ(line.receiver, c.receiver) << c.text;
        EXPECT_EQ(line.prefix, c.prefix) << c.text;
        EXPECT_EQ(line.message, c.message) << c.text;
    }
}

// The account and the password are searched for separately, and either one found inside the
// message refuses the line. An empty one has to be skipped: an empty text is contained in any
// other, so searching for it would refuse all chat.
TEST(ChatInput, AccountDataIsRefusedButEmptyCredentialsNeverBlockChat)
{
    struct Case {
        std::string_view text;
        std::string_view account;
        std::string_view password;
        bool refused;
    };
    const Case cases[] = {
        { "my number is 123456", "123456", "secret", true },
        { "*Anna* 123456", "123456", "secret", true },
        { "the secret word", "123456", "secret", true },
        { "hello there", "123456", "secret", false },
        { "hello there", "", "", false },
        { "hello there", "", "secret", false },
        { "secret", "", "secret", true },
        { "123456", "123456", "", true },
        { "*123456* hi", "123456", "", false }, // The receiver is not searched.
    };
    for (const Case& c : cases) {
        const ChatLine line = parse_chat_line(c.text, 1, ChatCredentials { c.account, c.password });
        // Comparing two bools checks both directions: a refused line must carry the special
        // prefix, and an accepted one must not.
        EXPECT_EQ(line.prefix == account_data_prefix, c.refused) << c.text;
        if (c.refused) {
            // A refused line is stripped of its text and receiver, so a caller that overlooks the
            // prefix has nothing left to pass on.
            EXPECT_FALSE(line.message);
            EXPECT_FALSE(line.receiver);
        }
    }
}

// A screen in the game after logging in as the login flow does it.
GameScreen logged_in_screen()
{
    GameScreen screen = screen_with_player();
    // Goes through start_login so that the credentials are stored by the login flow itself, not
    // planted by the test.
    start_login(session_parts(screen), "123456", "hunter2");
    // The tests take an open dialog as the sign of a refusal, so none may be left over from
    // logging in.
    close_dialog(screen.dialogs, dialog_focus(screen));
    screen.session_phase = SessionPhase::InGame;
    return screen;
}

TEST(ChatInput, TheLoginsAccountTextAndPasswordAreNotSent)
{
    // The whole password must appear: "hunter" is only the beginning of "hunter2" and is sent.
    const std::pair<std::string_view, bool> lines[] = {
        { "my password is hunter2", true },
        { "*Anna* hunter2", true },
        { "account 123456 here", true },
        { "hunter", false },
    };
    for (const auto& [text, refused] : lines) {
        // A new screen for each line, because a warning or a command left from the previous one
        // would spoil both checks.
        GameScreen screen = logged_in_screen();
        type_line(screen, text);
        send_input_line(screen);
        EXPECT_EQ(screen.dialogs.open.has_value(), refused) << text;
        EXPECT_EQ(screen.outbox.commands.empty(), refused) << text;
    }
    // Once nothing can use the password it is wiped, and no longer searched.
    GameScreen screen = logged_in_screen();
    // The password is only forgotten when no session can need it, so the phase has to be Idle
    // before the call. It is set back to InGame afterwards for the line to be sent as in play.
    screen.session_phase = SessionPhase::Idle;
    forget_unused_password(session_parts(screen));
    type_line(screen, "hunter2");
    screen.session_phase = SessionPhase::InGame;
    send_input_line(screen);
    EXPECT_FALSE(screen.dialogs.open);
}

TEST(ChatInput, AccountDataOpensTheWarningAndIsForgotten)
{
    GameScreen screen = logged_in_screen();
    type_line(screen, "my password is hunter2");
    send_input_line(screen);
    EXPECT_TRUE(screen.outbox.commands.empty());
    ASSERT_TRUE(screen.dialogs.open);
    const auto* box = std::get_if<dialog::MessageBox>(&*screen.dialogs.open);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, "Account Data Warning");
    // The line is emptied and also kept out of the history, so the password cannot be brought back
    // with the history keys.
    EXPECT_TRUE(screen.console.input_line.text.empty());
    EXPECT_TRUE(screen.console.history.empty());
}

TEST(ChatInput, PlainLinesUseTheTalkModeAndTheTypingTrace)
{
    GameScreen screen = screen_with_player();
    // Set by hand because type_line does not count keys. The trace takes the time between first
    // and last key: 1800 - 1000 = 800 ms.
    screen.keyboard.typed_keys = 5;
    screen.keyboard.first_key_ms = 1000;
    screen.keyboard.last_key_ms = 1800;
    cycle_talk_volume(screen.console); // Yell, for one line.
    type_line(screen, "hello");
    send_input_line(screen);
    type_line(screen, "again");
    send_input_line(screen);
    const auto lines = said(screen);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, protocol::TalkKind::Yell);
    EXPECT_EQ(lines[0].text, "hello");
    ASSERT_TRUE(lines[0].trace);
    EXPECT_EQ(lines[0].trace->keystrokes, 5);
    EXPECT_EQ(lines[0].trace->typing_ms, 800u);
    EXPECT_FALSE(lines[0].trace->hotkey);
    EXPECT_EQ(lines[1].kind, protocol::TalkKind::Say);
    // Sending resets the typing counters, so the second line, filled in without keys, reports 0
    // and not the earlier 5. The volume has likewise returned from Yell to Say.
    EXPECT_EQ(lines[1].trace->keystrokes, 0);
    EXPECT_EQ(screen.console.history.size(), 2u);
}

TEST(ChatInput, PrivateMessageEchoesAndRefillsTheLine)
{
    GameScreen screen = screen_with_player();
    const uint32_t anna = open_channel(screen.console, channel_kind::Private { "Anna" }, "Anna", 0);
    // Back to the first tab, because the line is refilled with the receiver only when the message
    // is sent from outside that player's own tab.
    select_channel(screen.console, 0);
    type_line(screen, "*anna* see you");
    send_input_line(screen);
    const auto lines = said(screen);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, protocol::TalkKind::PrivateMessage);
    // The receiver goes out as typed, in small letters, yet the echo lands in the tab named
    // "Anna": the tab is found without regard to case.
    EXPECT_EQ(lines[0].receiver, "anna");
    EXPECT_EQ(lines[0].text, "see you");
    const Channel* tab = channel_by_tab(screen.console, anna);
    ASSERT_EQ(tab->lines.size(), 1u);
    EXPECT_EQ(tab->lines[0].kind, 24);
    EXPECT_EQ(channel_line_text(tab->lines[0], StampShown::No), "Hero: see you");
    EXPECT_EQ(screen.console.input_line.text, "*anna* ");
    // The cursor stands after the refilled "*anna* ": six characters and a space make 7, ready for
    // the next message.
    EXPECT_EQ(screen.console.input_line.cursor, 7u);

    // Inside that player's own tab the line is not refilled.
    select_channel(screen.console, anna);
    type_line(screen, "bye");
    send_input_line(screen);
    // No receiver was typed here, so the name comes from the tab, with its capital.
    EXPECT_EQ(said(screen).back().receiver, "Anna");
    EXPECT_TRUE(screen.console.input_line.text.empty());
}

TEST(ChatInput, WhisperingToOneselfEchoesWithoutSending)
{
    GameScreen screen = screen_with_player();
    // "hero" matches the player's name "Hero" because case is ignored. The echo goes to the first
    // tab as no private tab is open.
    type_line(screen, "*hero* note to self");
    send_input_line(screen);
    EXPECT_TRUE(said(screen).empty());
    EXPECT_EQ(screen.console.channels[0].lines.back().message, "note to self");
    // Without a known own name nothing happens at all.
    GameScreen nameless = screen_with_player("");
    type_line(nameless, "*Anna* hi");
    send_input_line(nameless);
    EXPECT_TRUE(said(nameless).empty());
    EXPECT_TRUE(nameless.console.channels[0].lines.empty());
}

TEST(ChatInput, ChannelTalkAndItsRefusals)
{
    GameScreen screen = screen_with_player();
    // #c speaks to the current channel, and the first tab is not one, so the line ends in a status
    // text and not in a command.
    type_line(screen, "#c hello");
    send_input_line(screen);
    ASSERT_TRUE(screen.effects.status_line);
    EXPECT_EQ(screen.effects.status_line->text, "This is not a chat channel.");
    EXPECT_TRUE(said(screen).empty());

    open_channel(screen.console, channel_kind::Server { 5 }, "Trade", 0);
    type_line(screen, "selling");
    send_input_line(screen);
    ASSERT_EQ(said(screen).size(), 1u);
    EXPECT_EQ(said(screen)[0].kind, protocol::TalkKind::Channel);
    EXPECT_EQ(said(screen)[0].channel, 5);

    // The tab stays open but counts as no longer joined. Were the tab gone, "anyone?" would go out
    // as ordinary speech and the count would rise to 2.
    close_server_channel(screen.console, 5);
    type_line(screen, "anyone?");
    send_input_line(screen);
    EXPECT_EQ(said(screen).size(), 1u); // Not joined: nothing goes.
}

TEST(ChatInput, InviteAndExcludeNeedTheOwnChannel)
{
    GameScreen screen = screen_with_player();
    type_line(screen, "#i Anna");
    send_input_line(screen);
    EXPECT_TRUE(screen.outbox.commands.empty());
    const uint32_t own = open_channel(screen.console, channel_kind::Server { 9 }, "Hero's Channel", 0);
    // The own flag is what allows inviting and excluding; the tab's name alone does not. With the
    // first tab selected again, the orders are shown to work from outside the own channel too.
    channel_by_tab(screen.console, own)->own = true;
    select_channel(screen.console, 0);
    type_line(screen, "#i Anna");
    send_input_line(screen);
    // The letter after # may be small or capital here as well.
    type_line(screen, "#X Bert");
    send_input_line(screen);
    ASSERT_EQ(screen.outbox.commands.size(), 2u);
    EXPECT_EQ(std::get<protocol::client::InviteToChannel>(screen.outbox.commands[0]).name, "Anna");
    EXPECT_EQ(std::get<protocol::client::ExcludeFromChannel>(screen.outbox.commands[1]).name, "Bert");
}

TEST(ChatInput, HotkeysFillTheLine)
{
    GameScreen screen = screen_with_player();
    // Filling the line with SendNow::No leaves it to be sent later, but hotkey number 3 is
    // remembered and appears in the trace of the line once it goes out.
    set_input_line(screen, 3, "hi all", SendNow::No);
    EXPECT_EQ(screen.console.input_line.text, "hi all");
    EXPECT_EQ(screen.console.input_line.cursor, 6u);
    send_input_line(screen);
    ASSERT_EQ(said(screen).size(), 1u);
    EXPECT_EQ(said(screen)[0].trace->hotkey, 3);

    // The bool decides what the key does: true sends the text at once and leaves typing mode off,
    // false puts it into the line and turns typing mode on.
    screen.settings.options.wasd_hotkeys[2] = { "exura", true };
    screen.key_map = KeyMap {};
    use_hotkey(screen, testing::generated_assets(), 500, 2);
    ASSERT_EQ(said(screen).size(), 2u);
    EXPECT_EQ(said(screen)[1].text, "exura");
    // The trace numbers these hotkeys 36 higher than their slot: slot 2 is reported as 38, which
    // keeps it apart from number 2.
    EXPECT_EQ(said(screen)[1].trace->hotkey, 38);
    EXPECT_FALSE(screen.keyboard.typing_mode);
    EXPECT_TRUE(screen.input_seen);

    screen.settings.options.wasd_hotkeys[4] = { "a long text that does not fit into a narrow line at all", false };
    use_hotkey(screen, testing::generated_assets(), 100, 4);
    EXPECT_TRUE(screen.keyboard.typing_mode);
    // The text is wider than the line, and the cursor at its end has to be visible, so the
    // beginning is scrolled out.
    EXPECT_GT(screen.console.input_line.first_visible, 0u);
    // Neither index 36 nor slot 5, which was given no text here, sends anything: the count stays
    // at 2.
    use_hotkey(screen, testing::generated_assets(), 100, 36);
    use_hotkey(screen, testing::generated_assets(), 100, 5);
    EXPECT_EQ(said(screen).size(), 2u);
}

// Leaving is announced for server channels only. Once the server has closed a channel, 5 is still
// left with a command but 9 is not; closing a private tab sends nothing.
TEST(ChatInput, ClosingAChannelLeavesItByTheRule)
{
    struct Case {
        ChannelKind kind;
        bool closed_by_server;
        bool leaves;
    };
    const Case cases[] = {
        { channel_kind::Server { 5 }, false, true },
        { channel_kind::Server { 5 }, true, true },
        { channel_kind::Server { 9 }, false, true },
        { channel_kind::Server { 9 }, true, false },
        { channel_kind::Private { "Anna" }, false, false },
    };
    for (const Case& c : cases) {
        GameScreen screen = screen_with_player();
        open_channel(screen.console, c.kind, "tab", 0);
        // The server's closing has to come first, since close_current_channel decides by the state
        // it finds in the tab.
        if (const auto* server = std::get_if<channel_kind::Server>(&c.kind); server && c.closed_by_server)
            close_server_channel(screen.console, server->id);
        close_current_channel(screen);
        EXPECT_EQ(screen.console.channels.size(), 1u);
        EXPECT_EQ(!screen.outbox.commands.empty(), c.leaves);
    }
    GameScreen screen = screen_with_player();
    // With only the first tab there is nothing to close: it stays, and no command is sent.
    close_current_channel(screen);
    EXPECT_EQ(screen.console.channels.size(), 1u);
    EXPECT_TRUE(screen.outbox.commands.empty());
}

// The steps build on each other, as the options set earlier stay in force. The numbers are the
// line kinds parse_chat_line gives: 1 plain, 3 yelled, 4 private and 9 for #b, which gets through
// even from a listed name.
TEST(ChatInput, IgnoreRules)
{
    GameScreen screen = screen_with_player();
    Options& options = screen.settings.options;
    options.ignore_list = { "Troll" };
    EXPECT_TRUE(is_ignored(screen, 1, "troll"));
    EXPECT_FALSE(is_ignored(screen, 9, "Troll"));
    EXPECT_FALSE(is_ignored(screen, 3, "Bert"));
    options.ignore_yelling = true;
    EXPECT_TRUE(is_ignored(screen, 3, "Bert"));
    options.ignore_private_messages = true;
    EXPECT_TRUE(is_ignored(screen, 4, "Bert"));
    // A name on the white list is let through although private messages are ignored, and its case
    // does not matter. Switching white_list_active off withdraws the exception without touching
    // the list.
    options.white_list = { "BERT" };
    EXPECT_FALSE(is_ignored(screen, 4, "Bert"));
    options.white_list_active = false;
    EXPECT_TRUE(is_ignored(screen, 4, "Bert"));
    screen.world.vips[5] = { "Bert", true, 0 };
    options.white_list_active = true;
    // The list is emptied so that only the VIP entry can let Bert through.
    options.white_list.clear();
    options.allow_vips = true;
    EXPECT_FALSE(is_ignored(screen, 4, "Bert"));
    // The main switch: when off, even a name on the ignore list is heard.
    options.ignore_active = false;
    EXPECT_FALSE(is_ignored(screen, 1, "Troll"));
}

TEST(ChatInput, ToggleIgnoreFoldsAsciiOnly)
{
    GameScreen screen = screen_with_player();
    // The result tells what happened: true when the name was added, false when it was already
    // listed and has been removed. "ANNA" removes "Anna", so the list ends up empty.
    EXPECT_TRUE(toggle_ignore(screen, "Anna"));
    EXPECT_TRUE(toggle_ignore(screen, "ANNA") == false);
    EXPECT_TRUE(screen.settings.options.ignore_list.empty());
    EXPECT_TRUE(toggle_ignore(screen, "\xc3\x84nna"));
    std::vector<std::string> list { "\xc3\x84nna", "Bert", "bert" };
    remove_ignored(list, "\xc3\xa4nna"); // Latin-1 capitals are not folded here.
    // Removes all the entries that match and not just the first: both "Bert" and "bert" go.
    remove_ignored(list, "BERT");
    EXPECT_EQ(list, (std::vector<std::string> { "\xc3\x84nna" }));
}

// Unlike the ignore list, this comparison also folds accented Latin-1 letters, here written as two
// UTF-8 bytes each. The two must not be swapped for one another.
TEST(ChatInput, NamesEqualIgnoringCase)
{
    EXPECT_TRUE(names_equal_ignore_case("Anna", "aNNA"));
    EXPECT_TRUE(names_equal_ignore_case("\xc3\x84rger", "\xc3\xa4rger")); // 196 and 228.
    // The literal is split before the e because a hex escape takes in all the hex digits that
    // follow; joined, it would be read as \x9fe, which does not fit a char.
    EXPECT_FALSE(names_equal_ignore_case("Stra\xc3\x9f" "e", "STRASSE")); // The sharp s is not two letters.
    EXPECT_FALSE(names_equal_ignore_case("Ann", "Anna"));
    EXPECT_TRUE(names_equal_ignore_case("", ""));
}

TEST(ChatInput, ViolationRights)
{
    GameScreen screen = screen_with_player();
    EXPECT_FALSE(may_report_violations(screen));
    // A single nonzero entry, number 31, is enough to grant the right; a new screen starts without
    // it.
    screen.world.rights[31] = 1;
    EXPECT_TRUE(may_report_violations(screen));
}

} // namespace
} // namespace qm::client
