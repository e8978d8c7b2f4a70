/*
 * Checks the context menus of the console and what their entries do, together with saving a
 * channel to a file and finding links in a message. A menu is built from the state of the screen:
 * the current channel, the line under the pointer, the selection, the VIP and ignore lists and the
 * player's rights. Running an entry then leaves its result in the outbox, the dialogs, the status
 * line or the console itself, and the tests read it there. The saving tests work on real files in
 * scratch folders.
 */
#include "client/input/console_menus.h"

#include "client/console/console_layout.h"
#include "client/input/chat_input.h"
#include "client/screen/game_screen.h"
#include "client/tests/player_window.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

// The player needs an id and a creature of that id with a name, since the menus tell the player's
// own lines apart by the speaker. With the focus delay at 0, a channel opened at time 0 becomes
// the current one at once, which the tests rely on. The text rectangle gives selections a width to
// wrap to.
GameScreen screen_with_player()
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.world.player_id = 77;
    screen.world.creatures[77].name = "Hero";
    screen.console.auto_select_after = 0;
    screen.console.text_rect = { 9, 26, 600, 200 };
    return screen;
}

// Separators carry no label and show up as "-", so one list checks entries, order and grouping.
std::vector<std::string> labels(const PopupMenu& menu)
{
    std::vector<std::string> out;
    for (const MenuItem& item : menu.items)
        out.push_back(item.label.value_or("-"));
    return out;
}

fs::path scratch(const std::string& name)
{
    // Under a folder of this test process's own, so that runs side by side
    // never meet; it goes when the process ends.
    static const testing::Scratch base("console-menus");
    const fs::path folder = base.path / name;
    // A second run of the same test in one process starts with an empty folder, which matters
    // because saving appends.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reads the bytes unchanged, so that characters saved as a single byte can be compared exactly.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ConsoleMenus, TabMenuByChannel)
{
    // Each channel opened below becomes the current one, and the menu is always built for the
    // current channel.
    Console console = new_console(0);
    console.auto_select_after = 0;
    EXPECT_EQ(labels(channel_tab_menu(console)), (std::vector<std::string> { "Save Window", "Clear Window" }));
    open_channel(console, channel_kind::Private { "Anna" }, "Anna", 0);
    EXPECT_EQ(labels(channel_tab_menu(console)),
        (std::vector<std::string> { "Close", "Show server messages", "-", "Save Window", "Clear Window" }));
    // The argument is the state that the entry will set, not the present one: 1 while messages are
    // hidden, 0 once they are shown.
    EXPECT_EQ(channel_tab_menu(console).items[1].argument, 1);
    set_server_messages(console, true);
    EXPECT_EQ(labels(channel_tab_menu(console))[1], "Hide server messages");
    EXPECT_EQ(channel_tab_menu(console).items[1].argument, 0);
    const uint32_t own = open_channel(console, channel_kind::Server { 9 }, "Hero's Channel", 0);
    // The flag is set by hand; it is what adds the entries for inviting and excluding players.
    channel_by_tab(console, own)->own = true;
    EXPECT_EQ(labels(channel_tab_menu(console)), (std::vector<std::string> { "Invite player", "Exclude player", "-",
                                                      "Close", "Show server messages", "-", "Save Window", "Clear Window" }));
}

TEST(ConsoleMenus, TextMenuEntries)
{
    GameScreen screen = screen_with_player();
    Console& console = screen.console;
    route_talk_message(console, 1, "Anna", "hello", std::nullopt, 11);
    route_talk_message(console, 1, "Hero", "hi", std::nullopt, 12);
    route_server_message(console, 18, "Server save");
    const auto& assets = testing::generated_assets();

    EXPECT_EQ(labels(console_text_menu(screen, assets, 0)),
        (std::vector<std::string> { "Message to Anna", "Add to VIP list", "Ignore Anna", "-", "Copy Name", "Copy Message",
            "-", "Select all" }));
    // The player's own line.
    EXPECT_EQ(labels(console_text_menu(screen, assets, 1)),
        (std::vector<std::string> { "Copy Name", "Copy Message", "-", "Select all" }));
    // A server message, with a selection.
    select_all_console(console, assets);
    // A server message has no speaker, so the entries about a player and "Copy Name" are missing.
    // "Copy" appears because there is a selection.
    EXPECT_EQ(labels(console_text_menu(screen, assets, 2)),
        (std::vector<std::string> { "Copy", "Copy Message", "-", "Select all" }));
    console.selection.reset();
    EXPECT_EQ(labels(console_text_menu(screen, assets, std::nullopt)), (std::vector<std::string> { "Select all" }));
    // A line that left the ring counts as none.
    EXPECT_EQ(labels(console_text_menu(screen, assets, 9)), (std::vector<std::string> { "Select all" }));

    // Each setting changes one entry for Anna's line. The VIP "ANNA" and the ignored "anna" both
    // match "Anna" without regard to case, so the VIP entry goes and "Ignore" becomes "Unignore".
    screen.world.vips[5] = { "ANNA", false, 0 };
    screen.settings.options.ignore_list = { "anna" };
    screen.world.rights[0] = 1;
    const uint32_t own = open_channel(console, channel_kind::Server { 9 }, "Hero's Channel", 0);
    channel_by_tab(console, own)->own = true;
    select_channel(console, 0);
    EXPECT_EQ(labels(console_text_menu(screen, assets, 0)),
        (std::vector<std::string> { "Message to Anna", "Invite to private chat", "Unignore Anna", "-", "Copy Name",
            "Copy Message", "-", "Select all", "-", "Rule Violation" }));
    route_talk_message(console, 5, "Anna", "in here", uint16_t(9), 13);
    select_channel(console, own);
    // Inside the player's own channel the same place in the menu offers to exclude the speaker
    // instead of inviting them.
    EXPECT_EQ(labels(console_text_menu(screen, assets, 0))[1], "Exclude from private chat");
}

TEST(ConsoleMenus, ActionsOnTheLine)
{
    GameScreen screen = screen_with_player();
    Console& console = screen.console;
    // Lines take their stamp from this clock when they arrive, so it has to be set before the
    // message is routed.
    console.clock_hour = 7;
    console.clock_minute = 5;
    route_talk_message(console, 1, "Anna", "hello", std::nullopt, 11);
    const auto& assets = testing::generated_assets();
    MenuContext context;
    context.console_line = 0;

    EXPECT_TRUE(run_console_menu_action(screen, assets, console_action::message_to, 0, context));
    EXPECT_EQ(std::get<protocol::client::OpenPrivateChannel>(screen.outbox.commands.back()).name, "Anna");
    run_console_menu_action(screen, assets, console_action::add_to_vip_list, 0, context);
    EXPECT_EQ(std::get<protocol::client::AddVip>(screen.outbox.commands.back()).name, "Anna");

    run_console_menu_action(screen, assets, console_action::copy_message, 0, context);
    EXPECT_EQ(screen.outbox.clipboard_text, "Anna: hello");
    console.time_stamps = true;
    run_console_menu_action(screen, assets, console_action::copy_message, 0, context);
    // The line arrived while stamps were switched off and still has one: the stamp is stored with
    // every line, and the option only decides whether it is copied.
    EXPECT_EQ(screen.outbox.clipboard_text, "07:05 Anna: hello");
    run_console_menu_action(screen, assets, console_action::copy_name, 0, context);
    EXPECT_EQ(screen.outbox.clipboard_text, "Anna");

    console.show_status = true;
    // One action both adds and removes the name, depending on whether it is on the list. The
    // confirmations are appended behind Anna's line, so index 0 still points to it.
    run_console_menu_action(screen, assets, console_action::ignore_player, 0, context);
    EXPECT_EQ(screen.settings.options.ignore_list, std::vector<std::string> { "Anna" });
    EXPECT_EQ(console.channels[0].lines.back().message, "You are now ignoring player Anna.");
    run_console_menu_action(screen, assets, console_action::ignore_player, 0, context);
    EXPECT_TRUE(screen.settings.options.ignore_list.empty());
    EXPECT_EQ(console.channels[0].lines.back().message, "You are no longer ignoring player Anna.");

    run_console_menu_action(screen, assets, console_action::rule_violation, 0, context);
    ASSERT_TRUE(screen.dialogs.open);
    const auto& form = std::get<dialog::ReportForm>(*screen.dialogs.open);
    // The report takes the bare message without name or stamp, along with the statement id 11 that
    // came with the talk message.
    EXPECT_EQ(form.statement, (Statement { "Anna", "hello", 11 }));

    // The line is gone: the line's actions do nothing.
    const size_t commands = screen.outbox.commands.size();
    MenuContext stale;
    stale.console_line = 40;
    run_console_menu_action(screen, assets, console_action::message_to, 0, stale);
    EXPECT_EQ(screen.outbox.commands.size(), commands);
    // Numbers that are not console actions return false, which tells the caller that nothing here
    // handled them.
    EXPECT_FALSE(run_console_menu_action(screen, assets, 34, 0, context));
    EXPECT_FALSE(run_console_menu_action(screen, assets, 51, 0, context));
}

TEST(ConsoleMenus, TabActions)
{
    GameScreen screen = screen_with_player();
    const auto& assets = testing::generated_assets();
    // The actions below get an empty context, because they work on the current channel and not on
    // a line. Trade is current from here until it is closed.
    open_channel(screen.console, channel_kind::Server { 5 }, "Trade", 0);
    run_console_menu_action(screen, assets, console_action::server_messages, 1, {});
    EXPECT_TRUE(current_channel(screen.console).shows_server_messages);
    EXPECT_TRUE(screen.console.server_messages_button);
    route_server_message(screen.console, 18, "Server save");
    run_console_menu_action(screen, assets, console_action::clear_window, 0, {});
    EXPECT_TRUE(current_channel(screen.console).lines.empty());
    run_console_menu_action(screen, assets, console_action::close, 0, {});
    EXPECT_EQ(screen.console.channels.size(), 1u);
    // Closing the tab also tells the server to leave the channel, by the channel's number and not
    // by its tab id.
    EXPECT_EQ(std::get<protocol::client::LeaveChannel>(screen.outbox.commands.back()).channel_id, 5);
    run_console_menu_action(screen, assets, console_action::invite_player, 0, {});
    EXPECT_EQ(std::get<dialog::ChannelMember>(*screen.dialogs.open).mode, 0);
}

TEST(ConsoleMenus, SavedChannelNames)
{
    struct Case {
        std::string_view name;
        std::string_view file;
    };
    const std::string long_name(300, 'a');
    // Leading dots and blanks are dropped first, then each character outside the permitted ones
    // becomes one underscore, and an empty result becomes "channel". So "../../x" loses its first
    // two dots, leaving "/../x", and ends as "_.._x.txt". The two bytes of the first letter in
    // "\xc3\x84nna" count as one character and give one underscore.
    const Case cases[] = {
        { "Trade", "Trade.txt" },
        { "", "channel.txt" },
        { "..", "channel.txt" },
        { ". .hidden", "hidden.txt" },
        { "/etc/passwd", "_etc_passwd.txt" },
        { "../../x", "_.._x.txt" },
        { std::string_view("a\0b\nc\x7f", 6), "a_b_c_.txt" },
        { "\xc3\x84nna's Channel", "_nna_s Channel.txt" },
        { long_name, std::string_view(std::string(100, 'a') + ".txt") },
    };
    for (const Case& c : cases) {
        // The name is cut to 100 characters before the ending is added, so 300 letters give a file
        // name of 104.
        const std::string file = saved_channel_file_name(c.name);
        if (c.name == long_name)
            EXPECT_EQ(file, std::string(100, 'a') + ".txt");
        else
            EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(file.find('/'), std::string::npos);
    }
}

TEST(ConsoleMenus, SavingAppendsIntoTheChatsFolder)
{
    const fs::path home = scratch("append");
    GameScreen screen = screen_with_player();
    // The chats folder is made next to the settings file, so this path keeps everything inside the
    // scratch folder.
    screen.settings_path = home / "config.kdl";
    Console& console = screen.console;
    route_talk_message(console, 1, "Anna", "hello", std::nullopt, 1);
    route_talk_message(console, 1, "Anna", "na\xc3\xafve \xe2\x82\xac", std::nullopt, 2);
    save_current_channel(screen);
    const fs::path file = home / "chats" / "Default.txt";
    ASSERT_TRUE(screen.effects.status_line);
    EXPECT_EQ(screen.effects.status_line->text, "Channel appended to " + file.string());
    route_talk_message(console, 1, "Bert", "later", std::nullopt, 3);
    save_current_channel(screen);

    const std::string text = read_text(file);
    size_t dates = 0;
    // Moving on by one byte after each hit finds every header once and ends when the search fails.
    for (size_t at = text.find("Channel saved at "); at != std::string::npos; at = text.find("Channel saved at ", at + 1))
        ++dates;
    EXPECT_EQ(dates, 2u);
    EXPECT_TRUE(text.starts_with("\nChannel saved at "));
    // Text is written with one byte per character: the accented letter becomes the byte 0xef, and
    // the euro sign, which has no such byte, becomes a question mark. Each header starts with a
    // line feed, which gives the empty line between two saves.
    EXPECT_NE(text.find("\nAnna: hello\nAnna: na\xefve ?\n\nChannel saved at "), std::string::npos);
    // Every save writes the whole channel again and not just the new lines, so Anna's lines appear
    // a second time before Bert's.
    EXPECT_TRUE(text.ends_with("Anna: hello\nAnna: na\xefve ?\nBert: later\n"));

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Chat logs are private: only the owner may read or write the file, and only the owner may
    // enter the folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home / "chats").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    console.time_stamps = true;
    console.clock_hour = 9;
    route_talk_message(console, 1, "Anna", "stamped", std::nullopt, 4);
    save_current_channel(screen);
    EXPECT_TRUE(read_text(file).ends_with("09:00 Anna: stamped\n"));
}

TEST(ConsoleMenus, SavingNeverFollowsALink)
{
    const fs::path home = scratch("links");
    const fs::path victim = home / "victim.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // links are made.
    std::ofstream(victim) << "keep me\n";
    fs::create_directories(home / "chats");
    // The link has exactly the name that the channel "Trade" is saved under, so the save meets it
    // when it opens its file.
    fs::create_symlink(victim, home / "chats" / "Trade.txt");
    Channel channel;
    channel.name = "Trade";
    push_channel_message(channel, 1, "Anna", "hello", 0, 0, 0);
    const auto through_link = save_channel(channel, StampShown::No, home / "chats");
    EXPECT_FALSE(through_link);
    EXPECT_EQ(read_text(victim), "keep me\n");

    // A hard link is another name for the victim.
    fs::remove(home / "chats" / "Trade.txt");
    fs::create_hard_link(victim, home / "chats" / "Trade.txt");
    EXPECT_FALSE(save_channel(channel, StampShown::No, home / "chats"));
    EXPECT_EQ(read_text(victim), "keep me\n");

    // The chats folder itself a link somewhere else.
    const fs::path elsewhere = scratch("elsewhere");
    const fs::path linked_home = scratch("linked-home");
    fs::create_directory_symlink(elsewhere, linked_home / "chats");
    EXPECT_FALSE(save_channel(channel, StampShown::No, linked_home / "chats"));
    // The folder the link points to must stay empty: the save has to fail before it creates
    // anything there.
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // Names that try to leave the folder land inside it.
    channel.name = "../../escape";
    const auto saved = save_channel(channel, StampShown::No, home / "chats");
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_EQ(saved->parent_path(), home / "chats");
    // Used as a path, "../../escape" below the chats folder would lead to the parent of the home
    // folder, so that is where a stray file would appear.
    EXPECT_FALSE(fs::exists(home.parent_path() / "escape.txt"));
}

TEST(ConsoleMenus, AFailedSaveSaysWhyOnTheStatusLine)
{
    const fs::path home = scratch("failure");
    // With a plain file of that name in the way the folder cannot be created, which makes the save
    // fail on any system.
    std::ofstream(home / "chats") << "a file where the folder should be";
    GameScreen screen = screen_with_player();
    screen.settings_path = home / "config.kdl";
    save_current_channel(screen);
    ASSERT_TRUE(screen.effects.status_line);
    EXPECT_TRUE(screen.effects.status_line->text.starts_with("The channel could not be saved: ")) << screen.effects.status_line->text;
}

TEST(ConsoleMenus, SaveDate)
{
    // The fields are year, month from 1, day, weekday from 0 for Sunday, hour, minute and second.
    // The name of the day comes from the weekday field alone. A day below 10 is padded with a
    // blank, the time with zeros.
    EXPECT_EQ(format_save_date({ 2025, 3, 4, 2, 7, 5, 9 }), "Tue Mar  4 07:05:09 2025");
    EXPECT_EQ(format_save_date({ 2026, 12, 1, 0, 23, 59, 0 }), "Sun Dec  1 23:59:00 2026");
    EXPECT_EQ(format_save_date({ 2026, 10, 31, 6, 0, 0, 0 }), "Sat Oct 31 00:00:00 2026");
    const LocalTime now = local_now();
    EXPECT_GE(now.year, 2024);
    EXPECT_LE(now.weekday, 6);
}

TEST(ConsoleMenus, UrlWords)
{
    struct Case {
        std::string_view text;
        std::vector<std::string_view> words;
    };
    const Case cases[] = {
        { "See https://example.org/news).", { "https://example.org/news" } },
        { "(https://example.org)", {} },
        { "http://", { "http://" } },
        { "HTTP://example.org Https://example.org", {} },
        { "x http://a.example?! y\nhttps://b.example, end", { "http://a.example", "https://b.example" } },
        { "xhttp://a.example ftp://b.example", {} },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(url_words(c.text), c.words) << c.text;
}

TEST(ConsoleMenus, OpenChannelNumbersInTabRowOrder)
{
    Console console = new_console(0);
    console.auto_select_after = 0;
    open_channel(console, channel_kind::Server { 5 }, "Trade", 0);
    open_channel(console, channel_kind::Private { "Anna" }, "Anna", 0);
    open_channel(console, channel_kind::Server { 7 }, "Help", 0);
    open_channel(console, channel_kind::Server { 9 }, "Own", 0);
    // The ids follow the order of opening: 0 is Default, 1 Trade, 2 Anna, 3 Help and 4 Own.
    // Placing tab 1 in the left hidden part puts it before Default in the row.
    console.hidden_left = { 1 };
    console.visible = { 0, 2, 3 };
    console.hidden_right = { 4 };
    // Tab 1 gives 5 and tab 3 gives 7. Default and the private tab have no channel number to give.
    EXPECT_EQ(open_channel_numbers(console), (std::vector<uint32_t> { 5, 7 }));
    console.hidden_left.clear();
    console.visible.clear();
    console.hidden_right.clear();
    // The channels still exist, but the numbers are collected by walking the row, so an empty row
    // gives none.
    EXPECT_TRUE(open_channel_numbers(console).empty());
}

} // namespace
} // namespace qm::client
