// Talk in the practice world through the program's window, as a player
// talks: a private message typed with the "*name*" prefix reaching another
// player, that player's private tab opened from the console's text menu
// and talked in, a channel saved through the tab menu into the chats
// folder beside the settings file, and the corner overlay with the link's
// latency and jitter, switched on in the graphics options.
//
// Every point clicked comes from the program's own layout: the screen
// layout, the console's tabs and lines, the popup menus and the dialogs,
// laid out here from the same state the window shows. The other player is
// the program's own network side, logged in without a window.

#include "client/console/console_layout.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/options_dialogs.h"
#include "client/frame/corner_overlay.h"
#include "client/frame/ui_pass.h"
#include "client/input/chat_input.h"
#include "client/input/console_menus.h"
#include "client/net/link_monitor.h"
#include "client/net/native.h"
#include "client/panels/sidebar.h"
#include "client/screen/game_screen.h"
#include "client/tests/dialog_support.h"
#include "client/tests/player_window.h"
#include "client/tests/practice_login.h"
#include "client/tests/screen_support.h"
#include "client/ui/layout.h"
#include "client/ui/popup_menu.h"
#include "render/font.h"
#include "tools/practice-server/tests/practice_client.h"
#include "tools/practice-server/tests/running_server.h"
#include "tools/practice-server/world.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using practice::testing::RunningServer;
using testing::player_window_height;
using testing::player_window_width;
using testing::middle;
using testing::screen_change;
using testing::window_layout;


// A game screen of the program's as it starts.
GameScreen fresh_screen()
{
    return new_game_screen(content::AppearanceTable {});
}


// Where the entry labelled `label` of `menu`, opened at the point, is
// clicked: the middle of its row as the program lays the menu out.
std::optional<render::Point> menu_entry_point(PopupMenu menu, render::Point at, std::string_view label)
{
    const OpenPopupMenu open = layout_popup_menu(std::move(menu), testing::generated_assets(), at.x, at.y,
        player_window_width, player_window_height, {});
    for (const MenuEntry& entry : open.entries)
        if (entry.item.label && *entry.item.label == label)
            return render::Point { open.x + open.width / 2, open.y + entry.row_top + entry.row_height / 2 };
    return std::nullopt;
}

// Where the widget labelled `label` of the dialog is clicked, as the
// program lays the dialog out in the window.
std::optional<render::Point> dialog_widget_point(Dialog dialog, std::string_view label)
{
    const GameScreen screen = testing::screen_with_dialog(std::move(dialog));
    const DialogLayout layout = testing::open_layout(screen);
    const render::Point origin = dialog_position(layout, screen.dialogs.input, player_window_width, player_window_height);
    for (const DialogWidget& widget : layout.widgets) {
        std::optional<render::Rect> rect;
        if (const auto* button = std::get_if<widget::Button>(&widget); button && button->label == label)
            rect = button->rect;
        if (const auto* box = std::get_if<widget::CheckBox>(&widget); box && box->label == label)
            rect = render::Rect { box->rect.x, box->rect.y, std::min(box->rect.w, 16), box->rect.h };
        if (rect)
            return middle({ rect->x + origin.x, rect->y + origin.y, rect->w, rect->h });
    }
    return std::nullopt;
}

// Where the sidebar's button for that element is clicked.
template<typename Element>
std::optional<render::Point> sidebar_button_point()
{
    const GameScreen screen = fresh_screen();
    std::vector<HitRegion> regions;
    append_sidebar_regions(regions, screen.panels, window_layout().sidebar.x, window_layout().sidebar.y);
    for (const HitRegion& region : regions)
        if (std::holds_alternative<Element>(region.element))
            return middle(region.rect);
    return std::nullopt;
}

// A console of the program's with these lines in its Default channel,
// each (speaker, message), the newest last, below an older line without a
// speaker (a line the pointer finds only inside its own rows, unlike the
// oldest, which also answers for the empty rows above it).
Console console_holding(const std::vector<std::pair<std::string, std::string>>& lines)
{
    Console console = new_console(0);
    push_channel_message(console.channels.front(), 18, std::nullopt, "an older line", 0, 0, 0);
    for (const auto& [speaker, message] : lines)
        push_channel_message(console.channels.front(), 1, speaker, message, 0, 0, 0);
    return console;
}

// The middle of the channel line `index` of the console, as the pointer
// handlers find lines; none when no row shows it.
std::optional<render::Point> console_line_point(const Console& console, size_t index)
{
    const render::Rect text = console_text_rect(window_layout().console);
    std::optional<int32_t> first, last;
    for (int32_t y = text.y; y < text.y + text.h; ++y)
        if (console_line_at(testing::generated_assets(), console, text, y) == index) {
            first = first.value_or(y);
            last = y;
        }
    if (!first)
        return std::nullopt;
    return render::Point { text.x + text.w / 4, (*first + *last) / 2 };
}

// The screen as the program draws it from that state, as RGBA.
content::Picture drawn_screen(const GameScreen& screen)
{
    return testing::drawn_picture(render_screen(testing::generated_assets(), window_layout(), screen, 0, std::nullopt));
}

// Another player of the practice world, through the program's own network
// side without a window: what they heard.
struct OtherPlayer {
    OtherPlayer(const RunningServer& server, const std::string& name)
        : network(new_network(practice::testing::client_settings(server)))
    {
        request::EnterWorld enter;
        enter.account = 4712;
        enter.password = "practice";
        enter.character = name;
        spawn_network_thread(network, enter);
    }

    // Takes what arrives until `done` holds, at most `limit`.
    bool listen_until(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        const auto until = testing::deadline_after(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            const auto event = network.events.receive_for(50ms);
            if (!event || !is_current_event(network, *event))
                continue;
            if (const auto* batch = std::get_if<session_event::ServerMessages>(&event->kind))
                for (const protocol::ServerMessage& message : batch->messages) {
                    entered = entered || std::holds_alternative<protocol::server::MapDescription>(message);
                    if (const auto* speech = std::get_if<protocol::server::Speech>(&message))
                        heard.push_back(*speech);
                }
            if (std::holds_alternative<session_event::Disconnected>(event->kind))
                return done();
        }
        return true;
    }

    bool heard_privately(std::string_view speaker, std::string_view text) const
    {
        return std::ranges::any_of(heard, [&](const protocol::server::Speech& speech) {
            return speech.kind == 4 && speech.speaker == speaker && speech.text == text;
        });
    }

    Network network;
    bool entered = false;
    std::vector<protocol::server::Speech> heard;
};

// The corner overlay as the program draws it for these lines, as RGBA.
content::Picture drawn_overlay(const std::vector<std::string>& texts)
{
    const render::Assets& assets = testing::generated_assets();
    render::DrawList list = render::make_draw_list({ 240, 48 });
    render::Painter painter = render::make_painter(list, &assets);
    std::vector<LinkLine> lines;
    for (const std::string& text : texts)
        lines.push_back({ text, 0 });
    draw_link_info<LinkLine>(painter, std::span<const LinkLine>(lines));
    return testing::drawn_picture(list);
}

// Whether the window's corner overlay shows `text` from the start of the
// line below the lines `above`, drawn as the program draws them: over the
// text's width and `more` columns after it (2 take the fill behind the
// text's end, so that a longer text does not match). Each line's glyphs
// reach into the next line's rows, so the lines above are drawn too.
bool overlay_line_shows(const content::Picture& window, const std::vector<std::string>& above, const std::string& text, int32_t more)
{
    // The overlay writes in "font-1".
    const render::Font& font = render::font_by_number(testing::generated_assets(), 1);
    std::vector<std::string> texts = above;
    texts.push_back(text);
    const content::Picture drawn = drawn_overlay(texts);
    const int32_t width = render::text_width(font, text) - font.spacing + more;
    const int32_t top = 5 + 11 * int32_t(above.size());
    if (window.width < uint32_t(5 + width) || window.height < uint32_t(top + 11) || drawn.width < uint32_t(5 + width))
        return false;
    for (int32_t y = top; y < top + 11; ++y)
        for (int32_t x = 5; x < 5 + width; ++x) {
            const size_t seen = (size_t(y) * window.width + size_t(x)) * 4;
            const size_t expected = (size_t(y) * drawn.width + size_t(x)) * 4;
            for (size_t c = 0; c < 3; ++c)
                if (window.pixels[seen + c] != drawn.pixels[expected + c])
                    return false;
        }
    return true;
}

// The number below `limit` that the overlay line shows between `before`
// and `after`, read by drawing each candidate as the program draws it.
std::optional<int32_t> overlay_number(const content::Picture& window, const std::vector<std::string>& above, const std::string& before,
    const std::string& after, int32_t more, int32_t limit)
{
    for (int32_t number = 0; number < limit; ++number)
        if (overlay_line_shows(window, above, fmt::format("{}{}{}", before, number, after), more))
            return number;
    return std::nullopt;
}

// What the window's corner overlay says: the last and the average round
// trip, the jitter and the age of the last frame, each when it shows a
// number (the lines read "Latency -" and so on before there is one).
struct OverlayReading {
    std::optional<int32_t> latency;
    std::optional<int32_t> average;
    std::optional<int32_t> jitter;
    std::optional<int32_t> age;

    friend bool operator==(const OverlayReading&, const OverlayReading&) = default;
};

OverlayReading read_overlay(const content::Picture& window)
{
    OverlayReading reading;
    std::vector<std::string> lines;
    // The blank before the average is not compared: the outline of the
    // digit after it reaches into its columns.
    reading.latency = overlay_number(window, lines, "Latency ", " ms (avg", 0, 3000);
    if (reading.latency)
        reading.average = overlay_number(window, lines, fmt::format("Latency {} ms (avg ", *reading.latency), ")", 2, 3000);
    if (reading.average)
        lines.push_back(fmt::format("Latency {} ms (avg {})", *reading.latency, *reading.average));
    else if (overlay_line_shows(window, lines, "Latency -", 2))
        lines.push_back("Latency -");
    else
        return reading;
    reading.jitter = overlay_number(window, lines, "Jitter ", " ms", 2, 1000);
    if (reading.jitter)
        lines.push_back(fmt::format("Jitter {} ms", *reading.jitter));
    else if (overlay_line_shows(window, lines, "Jitter -", 2))
        lines.push_back("Jitter -");
    else
        return reading;
    reading.age = overlay_number(window, lines, "Last frame ", " s ago", 2, 100);
    return reading;
}

// A player of the practice world with a window, logged in as "Aldric",
// against a server that pings every 300 ms.
class PracticeChat : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        server.emplace("chat-" + name, 60, std::vector<std::string> { "--ping-ms", "300" });
        ASSERT_NE(server->port, 0) << server->errors();
        scratch.emplace("chat-" + name);
        window.emplace(scratch->path, server->port, server->state / "ca.pem");
        ASSERT_TRUE(window->ready()) << window->errors();
        ASSERT_NO_FATAL_FAILURE(testing::enter_practice_world(*window, *server, &arrival));
    }

    // Opens the input line, types the line and sends it.
    void say(std::string_view line) const
    {
        window->key("Return");
        window->type(line);
        window->key("Return");
    }

    bool logged(std::string_view line) const { return server->log().find(line) != std::string::npos; }

    std::optional<RunningServer> server;
    std::optional<testing::Scratch> scratch;
    std::optional<testing::PlayerWindow> window;
    testing::PracticeArrival arrival;
};

TEST_F(PracticeChat, SavedChannelLandsInTheChatsFolder)
{
    say("hello");
    ASSERT_TRUE(testing::wait_until([&] { return testing::lines_holding(server->log(), "command Say") >= 1; }, 10s)) << server->log();
    // Mira's answer to the greeting comes back into the console.
    const render::Rect text = console_text_rect(window_layout().console);
    ASSERT_TRUE(testing::wait_until([&] { return testing::differing_pixels(arrival.world, window->screenshot("talked"), text) > 200; }, 10s));
    ASSERT_TRUE(testing::wait_until([&] { return logged("Hello, Aldric! Welcome to the practice world."); }, 10s)) << server->log();

    // The Default tab's menu, opened by a right click on the tab.
    const Console fresh = new_console(0);
    const render::Point tab = middle(console_tab_rects(fresh, window_layout().console).at(0).rect);
    const auto save = menu_entry_point(channel_tab_menu(fresh), tab, "Save Window");
    ASSERT_TRUE(save);
    const content::Picture before_menu = window->screenshot("before-menu");
    window->right_click(tab.x, tab.y);
    content::Picture menu_shown;
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(before_menu, menu_shown = window->screenshot("tab-menu")) > 100; }, 5s))
        << "the tab menu opens";
    window->click(save->x, save->y);

    const fs::path saved = scratch->path / "chats" / "Default.txt";
    ASSERT_TRUE(testing::wait_until([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }, 10s))
        << window->errors();
    struct stat status {};
    ASSERT_EQ(::lstat(saved.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat(saved.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(saved.parent_path()), fs::directory_iterator()), std::vector<fs::path> { saved });

    // A date line, then the lines the channel shows, oldest first.
    const std::string written = testing::read_whole_file(saved);
    EXPECT_TRUE(std::regex_search(written, std::regex("^\nChannel saved at [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n")))
        << written;
    const size_t welcome = written.find("Welcome to the practice world, Aldric.");
    const size_t greeting = written.find("\nAldric: hello\n");
    const size_t answer = written.find("\nMira: Hello, Aldric! Welcome to the practice world.");
    EXPECT_NE(welcome, std::string::npos) << written;
    EXPECT_NE(greeting, std::string::npos) << written;
    EXPECT_NE(answer, std::string::npos) << written;
    EXPECT_LT(welcome, greeting);
    EXPECT_LT(greeting, answer);
    EXPECT_EQ(written.back(), '\n');
    // The menu closed with the choice.
    EXPECT_TRUE(testing::wait_until([&] { return screen_change(menu_shown, window->screenshot("saved")) > 100; }, 5s));
    EXPECT_EQ(window->stop(), 0) << window->errors();
}

TEST_F(PracticeChat, PrivateMessageReachesThePlayerAndTheirTabOpens)
{
    OtherPlayer brenna(*server, "Brenna");
    ASSERT_TRUE(brenna.listen_until([&] { return brenna.entered; }, 20s)) << server->log();
    const render::Rect text = console_text_rect(window_layout().console);
    const content::Picture before = window->screenshot("before-brenna");
    // Brenna speaks beside Aldric: her line comes into his Default channel.
    send_command(brenna.network, protocol::client::Say { protocol::TalkKind::Say, "", 0, "anyone about", {} });
    ASSERT_TRUE(testing::wait_until([&] { return testing::differing_pixels(before, window->screenshot("brenna-spoke"), text) > 100; }, 10s));

    // "*Brenna* text" typed in the Default channel is a private message to her.
    say("*Brenna* meet me by the well");
    EXPECT_TRUE(brenna.listen_until([&] { return brenna.heard_privately("Aldric", "meet me by the well"); }, 10s)) << server->log();
    EXPECT_TRUE(logged("command Say { kind: PrivateMessage, receiver: \"Brenna\"")) << server->log();
    // The input line keeps "*Brenna* " for the next line to her.
    GameScreen refilled = fresh_screen();
    refilled.key_map = wasd_key_map();
    replace_line_text(refilled.console.input_line, "*Brenna* ");
    const render::Rect input = console_input_rect(window_layout().console);
    const content::Picture drawn_input = drawn_screen(refilled);
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(drawn_input, window->screenshot("refilled"), input) == 0; }, 5s))
        << testing::differing_pixels(drawn_input, window->screenshot("refilled"), input) << " pixels of the input line differ";

    // Her line, now above the echo of his, opens the text menu whose first
    // entry asks the server for a private channel with her.
    const Console shown = console_holding({ { "Brenna", "anyone about" }, { "Aldric", "meet me by the well" } });
    const auto line = console_line_point(shown, 1);
    ASSERT_TRUE(line);
    GameScreen menu_screen = fresh_screen();
    menu_screen.console = shown;
    // The practice world lets its players report: the menu offers it too.
    menu_screen.world.rights = practice::violation_rights;
    const auto message_to = menu_entry_point(console_text_menu(menu_screen, testing::generated_assets(), 1), *line, "Message to Brenna");
    ASSERT_TRUE(message_to);
    const content::Picture tabs_before = window->screenshot("tabs-before");
    window->right_click(line->x, line->y);
    ASSERT_TRUE(testing::wait_until([&] { return screen_change(tabs_before, window->screenshot("text-menu")) > 100; }, 5s))
        << "the text menu opens";
    window->click(message_to->x, message_to->y);
    ASSERT_TRUE(testing::wait_until([&] { return logged("command OpenPrivateChannel"); }, 10s)) << server->log();

    // Her tab, second in the row: selected by a click, it is drawn as the
    // program draws a current private tab of that name.
    Console with_tab = new_console(0);
    select_channel(with_tab, open_channel(with_tab, channel_kind::Private { "Brenna" }, "Brenna", 0));
    const std::vector<ConsoleTabRect> tab_rects = console_tab_rects(with_tab, window_layout().console);
    ASSERT_EQ(tab_rects.size(), 2u);
    const render::Rect tab = tab_rects[1].rect;
    ASSERT_TRUE(testing::wait_until([&] { return testing::differing_pixels(tabs_before, window->screenshot("tab-opened"), tab) > 100; }, 10s))
        << "a second tab opens";
    const render::Point tab_middle = middle(tab);
    window->click(tab_middle.x, tab_middle.y);
    GameScreen expected = fresh_screen();
    expected.console = with_tab;
    const content::Picture drawn = drawn_screen(expected);
    EXPECT_TRUE(testing::wait_until([&] { return testing::differing_pixels(drawn, window->screenshot("tab-current"), tab) == 0; }, 10s))
        << testing::differing_pixels(drawn, window->screenshot("tab-current"), tab) << " pixels of the tab differ";

    // A line typed in her tab goes to her without a prefix: the one the
    // line still holds is rubbed out first.
    window->key("Return");
    for (int i = 0; i < 9; ++i)
        window->key("BackSpace");
    window->type("see you there");
    window->key("Return");
    EXPECT_TRUE(brenna.listen_until([&] { return brenna.heard_privately("Aldric", "see you there"); }, 10s)) << server->log();
    EXPECT_EQ(window->stop(), 0) << window->errors();
}

TEST_F(PracticeChat, CornerOverlayShowsLatencyAndJitter)
{
    EXPECT_FALSE(read_overlay(arrival.world).jitter) << "no overlay before it is switched on";

    // Options, Graphics, "Connection info", Ok, and the options menu's Ok.
    const auto options = sidebar_button_point<element::OptionsButton>();
    const auto graphics = dialog_widget_point(dialog::Options {}, "Graphics");
    const auto connection_info = dialog_widget_point(dialog::GraphicsOptions {}, "Connection info");
    const auto graphics_ok = dialog_widget_point(dialog::GraphicsOptions {}, "Ok");
    const auto menu_ok = dialog_widget_point(dialog::Options {}, "Ok");
    ASSERT_TRUE(options && graphics && connection_info && graphics_ok && menu_ok);
    const auto click_and_wait = [&](const render::Point& point, const std::string& name) {
        const content::Picture before = window->screenshot(name + "-before");
        window->click(point.x, point.y);
        return testing::wait_until([&] { return screen_change(before, window->screenshot(name)) > 50; }, 10s);
    };
    ASSERT_TRUE(click_and_wait(*options, "options")) << "the options menu opens";
    ASSERT_TRUE(click_and_wait(*graphics, "graphics")) << "the graphics page opens";
    ASSERT_TRUE(click_and_wait(*connection_info, "ticked")) << "the box is ticked";
    ASSERT_TRUE(click_and_wait(*graphics_ok, "graphics-ok")) << "the page closes";
    ASSERT_TRUE(click_and_wait(*menu_ok, "menu-ok")) << "the menu closes";

    // A spoken line is timed by its echo; pings come every 300 ms.
    say("a fine day");
    OverlayReading first;
    ASSERT_TRUE(testing::wait_until(
        [&] {
            first = read_overlay(window->screenshot("overlay"));
            return first.latency && first.jitter && first.age;
        },
        10s))
        << "latency, jitter and the last frame's age";
    EXPECT_LT(*first.latency, 5000);
    EXPECT_LT(*first.average, 5000);
    // Pings 300 ms apart stray less than a period from whole periods, and
    // the last of them came a moment ago.
    EXPECT_LT(*first.jitter, 300);
    EXPECT_LE(*first.age, 5);

    // More lines timed, more pings: the overlay keeps up.
    EXPECT_TRUE(testing::wait_until(
        [&] {
            const std::size_t said = testing::lines_holding(server->log(), "and another");
            say("and another");
            testing::wait_until([&] { return testing::lines_holding(server->log(), "and another") > said; }, 5s);
            const OverlayReading next = read_overlay(window->screenshot("overlay-later"));
            return next.latency && next.jitter && next != first;
        },
        15s));
    EXPECT_EQ(window->stop(), 0) << window->errors();
    EXPECT_NE(testing::read_whole_file(scratch->path / "config.kdl").find("connection-info=#true"), std::string::npos)
        << "the graphics page's Ok saves the setting";
}

} // namespace
} // namespace qm::client
