/*
 * Checks the state behind the console, without fonts or drawing: its channels, the row of tabs,
 * unread marks, the target of typed text and the input history. Incoming messages are routed by
 * kind, channel number or partner name to a channel, which keeps a limited number of lines. The
 * row consists of three lists of tab ids, hidden left, visible and hidden right, which together
 * keep the order of the tabs while selecting, scrolling, resizing and closing move ids between
 * them. Time is passed in as a number, so the tests need no real clock.
 */
#include "client/console/console.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// Default has tab id 0 and the channels get 1 to count, so here a tab's id, its index and its
// channel number are the same. The last channel opened is the current one, because the focus delay
// is switched off first.
Console console_with_server_channels(int count)
{
    Console console = new_console(0);
    console.auto_select_after = 0;
    for (int i = 1; i <= count; ++i)
        open_channel(console, channel_kind::Server { uint16_t(i) }, "Channel " + std::to_string(i), 0);
    return console;
}

TEST(Console, NewConsoleCountsFromTheClockItIsMadeAt)
{
    const Console console = new_console(1234);
    // Channels opened in the first 50 units of time do not take the focus, so the limit is 1234 +
    // 50.
    EXPECT_EQ(console.auto_select_after, 1284);
    ASSERT_EQ(console.channels.size(), 1u);
    EXPECT_EQ(console.channels[0].name, "Default");
    // No channel can hold -1 lines, so the first marking pass sees a difference and marks the new
    // tab even when it is empty.
    EXPECT_EQ(console.channels[0].marked_count, -1);
    EXPECT_TRUE(console.channels[0].fresh);
    EXPECT_TRUE(console.channels[0].joined);
}

TEST(Console, ChannelsOpenedEarlyDoNotTakeTheFocus)
{
    Console console = new_console(1000);
    // The limit is 1000 + 50. At 1049 the channel opens in the background, and at 1050 it already
    // takes the focus.
    const uint32_t early = open_channel(console, channel_kind::Server { 5 }, "Trade", 1049);
    EXPECT_EQ(console.current, 0u);
    const uint32_t late = open_channel(console, channel_kind::Server { 6 }, "Game", 1050);
    EXPECT_EQ(console.current, late);
    EXPECT_NE(early, late);
}

TEST(Console, LineTextsAndTheRingLimit)
{
    Channel channel;
    push_channel_message(channel, 1, "Anna", "hello", 7, 9, 5);
    push_channel_message(channel, 18, std::nullopt, "Server save", 0, 23, 59);
    EXPECT_EQ(channel.lines[0].text, "09:05 Anna: hello");
    // Five characters of time and the blank behind them; the text without its stamp starts at this
    // offset.
    EXPECT_EQ(channel.lines[0].stamp_len, 6u);
    EXPECT_EQ(channel.lines[0].statement_id, 7u);
    EXPECT_EQ(channel_line_text(channel.lines[0], StampShown::No), "Anna: hello");
    EXPECT_EQ(channel.lines[1].text, "23:59 Server save");
    EXPECT_FALSE(channel.lines[1].speaker);
    // Together with the two lines above this makes 1001, one more than a channel keeps, so Anna's
    // first line drops out and "Server save" is the oldest.
    for (int i = 0; i < 999; ++i)
        push_channel_message(channel, 1, "Anna", std::to_string(i), 0, 0, 0);
    ASSERT_EQ(channel.lines.size(), 1000u);
    EXPECT_EQ(channel.lines.front().message, "Server save");
    EXPECT_EQ(channel.lines.back().message, "998");

    // A full channel's new line takes the oldest one's place: nothing of
    // the line it replaces shows through, with a speaker or without.
    push_channel_message(channel, 1, "Bartholomew the Long-Winded", "a line long enough to need its own memory", 3, 1, 2);
    push_channel_message(channel, 18, std::nullopt, "Hi", 0, 10, 0);
    push_channel_message(channel, 5, "Al", "yo", 4, 0, 7);
    ASSERT_EQ(channel.lines.size(), 1000u);
    const ChannelLine& spoken = channel.lines[997];
    EXPECT_EQ(spoken.text, "01:02 Bartholomew the Long-Winded: a line long enough to need its own memory");
    const ChannelLine& server = channel.lines[998];
    // Compares every field, so a speaker, statement id or longer text left over from the replaced
    // line would be noticed.
    EXPECT_EQ(server, (ChannelLine { "10:00 Hi", "Hi", std::nullopt, 6, 0, 18 }));
    const ChannelLine& short_one = channel.lines[999];
    EXPECT_EQ(short_one, (ChannelLine { "00:07 Al: yo", "yo", "Al", 6, 4, 5 }));
}

TEST(Console, ServerMessagesFollowTheOptions)
{
    struct Case {
        LineKind kind;
        bool events;
        bool status;
        bool info;
        size_t default_lines;
        size_t shown_in_server_channel;
    };
    // Kind 18 is shown whatever the options say. Kinds 19 and 20 need the events option, 21 the
    // status option and 22 the info option. Kinds 24 and 25 go to Default alone, even if another
    // tab shows server messages, and 17 and 23 are not shown as server messages at all.
    const Case cases[] = {
        { 18, false, false, false, 1, 1 },
        { 19, true, false, false, 1, 1 },
        { 19, false, true, true, 0, 0 },
        { 20, true, false, false, 1, 1 },
        { 21, false, false, false, 0, 0 },
        { 21, false, true, false, 1, 1 },
        { 22, false, false, true, 1, 1 },
        { 23, true, true, true, 0, 0 },
        { 24, false, false, false, 1, 0 },
        { 25, false, false, false, 1, 0 },
        { 17, true, true, true, 0, 0 },
    };
    for (const Case& c : cases) {
        Console console = console_with_server_channels(2);
        // Only the first server channel asks for server messages; the second one proves that the
        // others stay empty.
        console.channels[1].shows_server_messages = true;
        console.show_events = c.events;
        console.show_status = c.status;
        console.show_info = c.info;
        route_server_message(console, c.kind, "text");
        EXPECT_EQ(console.channels[0].lines.size(), c.default_lines) << int(c.kind);
        EXPECT_EQ(console.channels[1].lines.size(), c.shown_in_server_channel) << int(c.kind);
        EXPECT_TRUE(console.channels[2].lines.empty()) << int(c.kind);
    }
}

TEST(Console, TalkGoesToItsChannel)
{
    Console console = new_console(0);
    console.auto_select_after = 0;
    const uint32_t old_anna = open_channel(console, channel_kind::Private { "Anna" }, "Anna", 0);
    const uint32_t trade = open_channel(console, channel_kind::Server { 5 }, "Trade", 0);
    const uint32_t anna = open_channel(console, channel_kind::Private { "ANNA" }, "ANNA", 0);
    EXPECT_NE(old_anna, anna); // Opening compares partner names byte for byte.
    console.clock_hour = 12;
    console.clock_minute = 30;
    const auto lines = [&](uint32_t tab) { return channel_by_tab(console, tab)->lines.size(); };

    route_talk_message(console, 4, "anna", "psst", std::nullopt, 1);
    EXPECT_EQ(lines(anna), 1u); // The newest private tab, names folded.
    EXPECT_EQ(lines(old_anna), 0u);
    route_talk_message(console, 4, "Bert", "hi", std::nullopt, 2);
    // Bert has no private tab, so his private message falls back to Default and none is opened for
    // him.
    EXPECT_EQ(lines(0), 1u);
    route_talk_message(console, 5, "Bert", "offer", uint16_t(5), 3);
    route_talk_message(console, 12, "Bert", "offer", uint16_t(5), 4);
    EXPECT_EQ(lines(trade), 2u);
    EXPECT_EQ(channel_by_tab(console, trade)->lines[1].kind, 12);
    route_talk_message(console, 5, "Bert", "lost", uint16_t(9), 5);
    route_talk_message(console, 5, "Bert", "lost", std::nullopt, 6);
    route_talk_message(console, 7, "Bert", "lost", std::nullopt, 7);
    // Channel talk is dropped when its number is unknown or missing. It does not fall back to
    // Default, whose count stays at 1.
    EXPECT_EQ(lines(0), 1u);
    route_talk_message(console, 9, "Bert", "broadcast", uint16_t(5), 8);
    route_talk_message(console, 1, "Bert", "hello", std::nullopt, 9);
    // Kind 9 goes to Default although it carries the number of the open Trade channel, and so does
    // kind 1. With Bert's private message that makes three.
    EXPECT_EQ(lines(0), 3u);
    EXPECT_EQ(console.channels[0].lines.back().text, "12:30 Bert: hello");
}

TEST(Console, HelpChannelGreetsWithoutMarkingAndIsReused)
{
    Console console = new_console(0);
    const uint32_t help = open_channel(console, channel_kind::Server { 7 }, "Help", 0);
    const Channel* channel = channel_by_tab(console, help);
    ASSERT_EQ(channel->lines.size(), 1u);
    // The greeting starts right behind the six characters of the stamp.
    EXPECT_TRUE(channel->lines[0].text.find("Welcome to the help channel!") == 6);
    EXPECT_EQ(channel->lines[0].kind, 18);
    EXPECT_FALSE(channel->fresh);
    mark_console_tabs(console, 836, 100);
    // The greeting is already counted when the tab opens, so the marking pass finds nothing new.
    EXPECT_FALSE(channel_by_tab(console, help)->unread);
    route_talk_message(console, 5, "Bert", "question", uint16_t(7), 1);
    EXPECT_EQ(open_channel(console, channel_kind::Server { 7 }, "Help", 0), help);
    // Opening the channel again returns the same tab with its lines and adds no second greeting:
    // the two lines are the greeting and the question.
    EXPECT_EQ(channel_by_tab(console, help)->lines.size(), 2u);
}

TEST(Console, ServerClosingAChannelKeepsItsTab)
{
    Console console = console_with_server_channels(1);
    EXPECT_TRUE(close_server_channel(console, 1));
    // There is no tab for channel 2, so nothing is closed and the caller is told so.
    EXPECT_FALSE(close_server_channel(console, 2));
    const Channel& channel = console.channels[1];
    EXPECT_FALSE(channel.joined);
    EXPECT_EQ(channel.lines.back().message,
        "The channel has been closed. You need to re-join the channel if you get invited.");
    EXPECT_EQ(console.visible.size(), 2u);
    select_channel(console, channel.tab_id);
    // The tab can still be selected and read, but typed text has nowhere to go until the channel
    // is joined again.
    EXPECT_EQ(send_target(console), SendTarget(send_to::None {}));
    open_channel(console, channel_kind::Server { 1 }, "Channel 1", 0);
    // Opening the same channel again joins the kept tab instead of adding another one.
    EXPECT_EQ(send_target(console), SendTarget(send_to::Server { 1 }));
}

TEST(Console, SelectingAHiddenTabTakesTheRightmostPlace)
{
    Console console = console_with_server_channels(4);
    console.tab_area_width = 3 * 96;
    arrange_console_tabs(console);
    // Each tab is 96 wide, so three fit. Tab 4 is current but stays hidden: arranging the row does
    // not bring the current tab into view.
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2 }));
    EXPECT_EQ(console.hidden_right, (std::vector<uint32_t> { 3, 4 }));
    select_channel(console, 4);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 4 }));
    // The tab that gave up its place goes to the front of the right hidden list, so the hidden
    // tabs keep their order.
    EXPECT_EQ(console.hidden_right, (std::vector<uint32_t> { 2, 3 }));
    EXPECT_EQ(console.current, 4u);
}

TEST(Console, NarrowingMovesTabsRightInOrderAndWideningBringsThemBack)
{
    Console console = console_with_server_channels(4);
    EXPECT_EQ(console.visible.size(), 5u);
    // The marking pass takes the width of the whole console and leaves 100 of it for other things,
    // so 388 gives a tab area of 288, which is three tabs.
    mark_console_tabs(console, 3 * 96 + 100, 0);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2 }));
    EXPECT_EQ(console.hidden_right, (std::vector<uint32_t> { 3, 4 }));
    mark_console_tabs(console, 4 * 96 + 100, 0);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2, 3 }));
    EXPECT_EQ(console.hidden_right, (std::vector<uint32_t> { 4 }));
}

TEST(Console, SwitchingWrapsRoundTheWholeRow)
{
    Console console = console_with_server_channels(4);
    console.tab_area_width = 3 * 96;
    arrange_console_tabs(console);
    select_channel(console, 2);
    switch_channel_tab(console, TabDirection::Right);
    EXPECT_EQ(console.current, 3u);
    // Stepping to a hidden neighbour moves the whole row along by one and keeps its order, whereas
    // selecting a hidden tab directly replaces the rightmost one.
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 1, 2, 3 }));
    switch_channel_tab(console, TabDirection::Right);
    EXPECT_EQ(console.current, 4u);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 2, 3, 4 }));
    switch_channel_tab(console, TabDirection::Right);
    EXPECT_EQ(console.current, 0u);
    // Going right from the last tab leads to the first, and the row goes back to its left end with
    // it.
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2 }));
    EXPECT_TRUE(console.hidden_left.empty());
    switch_channel_tab(console, TabDirection::Left);
    EXPECT_EQ(console.current, 4u);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 2, 3, 4 }));
    EXPECT_TRUE(console.hidden_right.empty());
    switch_channel_tab(console, TabDirection::Left);
    EXPECT_EQ(console.current, 3u);
}

TEST(Console, ClosingTheOnlyVisibleTabRefillsTheRow)
{
    Console console = console_with_server_channels(3);
    console.tab_area_width = 96;
    arrange_console_tabs(console);
    scroll_tabs_right(console);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 1 }));
    // Scrolling does not change the current tab, which is still 3, and closing acts on the current
    // one.
    select_channel(console, 1);
    const auto removed = remove_current_channel(console);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->tab_id, 1u);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 2 }));
    // The closed tab left the visible part empty. The next tab from the right moves in and becomes
    // the current one.
    EXPECT_EQ(console.current, 2u);
    select_channel(console, 0);
    // Default cannot be closed: the call returns nothing and the number of channels stays the
    // same.
    EXPECT_FALSE(remove_current_channel(console));
    EXPECT_EQ(console.channels.size(), 3u);

    // Without hidden-right tabs the nearest hidden-left one comes back.
    Console other = console_with_server_channels(1);
    other.tab_area_width = 96;
    arrange_console_tabs(other);
    scroll_tabs_right(other);
    select_channel(other, 1);
    remove_current_channel(other);
    EXPECT_EQ(other.visible, (std::vector<uint32_t> { 0 }));
    EXPECT_EQ(other.current, 0u);
}

TEST(Console, ClosingSelectsTheRightNeighbourAndKeepsOthersUnread)
{
    Console console = console_with_server_channels(3);
    console.channels[3].unread = true;
    console.channels[2].unread = true;
    select_channel(console, 2);
    // Set a second time on purpose: tab 3 was the current one, and leaving a tab clears its mark.
    console.channels[3].unread = true;
    remove_current_channel(console);
    EXPECT_EQ(console.current, 3u);
    EXPECT_FALSE(channel_by_tab(console, 3)->unread);
    // Tab 2 was closed, and its right neighbour 3 was selected rather than tab 1, which cleared
    // the mark of tab 3.
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 3 }));
}

TEST(Console, DraggingSwapsPastHalfATab)
{
    Console console = console_with_server_channels(2);
    const int32_t console_x = 0;
    // The row of tabs starts 18 from the left edge of the console. Tab 1 begins at 96 within it
    // and is grabbed 10 from its own left edge, a distance that is kept during the whole drag.
    begin_tab_drag(console, 1, 18 + 96 + 10, 18 + 96);
    EXPECT_TRUE(console.tab_drag.active);
    EXPECT_EQ(console.tab_drag.x_offset, 96);
    drag_console_tab(console, 18 + 96 + 10 - 40, console_x);
    // The tab now lies at 96 - 40 = 56, which is not yet past the middle of its left neighbour at
    // 48. With 49 it lies at 47, and the two change places.
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2 }));
    drag_console_tab(console, 18 + 96 + 10 - 49, console_x);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 1, 0, 2 }));
    drag_console_tab(console, 5000, console_x);
    // The tab is held inside the row, whose area here is 736 wide, so its left edge can go no
    // further than 640.
    EXPECT_EQ(console.tab_drag.x_offset, 736 - 96);
    EXPECT_EQ(console.visible, (std::vector<uint32_t> { 0, 1, 2 })); // One swap a move.
    end_tab_drag(console);
    EXPECT_FALSE(console.tab_drag.active);
}

TEST(Console, UnreadMarksAndBlinking)
{
    Console console = console_with_server_channels(1);
    mark_console_tabs(console, 836, 40);
    EXPECT_TRUE(console.channels[1].unread);
    // A mark made at time 40 blinks for 10 units of time.
    EXPECT_EQ(console.channels[1].blink_until, 50);
    EXPECT_EQ(console.channels[1].marked_count, 0);
    route_talk_message(console, 5, "Bert", "hi", uint16_t(1), 0);
    mark_console_tabs(console, 836, 70);
    // The line count has gone from 0 to 1 since the last pass, so the tab is marked anew and
    // blinks until 70 + 10. This happens even though it is the current tab.
    EXPECT_EQ(console.channels[1].blink_until, 80);
    EXPECT_EQ(console.channels[1].marked_count, 1);
    select_channel(console, 0);
    // Selecting another tab clears the mark of the tab being left.
    EXPECT_FALSE(console.channels[1].unread);
}

TEST(Console, VolumeLastsOneLineInDefault)
{
    Console console = new_console(0);
    cycle_talk_volume(console);
    EXPECT_EQ(console.default_talk_mode, 3);
    cycle_talk_volume(console);
    EXPECT_EQ(console.default_talk_mode, 2);
    // Asking for the target uses the volume up, so a second call gives mode 1 again. Call it once
    // for each line sent, and not just to look.
    EXPECT_EQ(send_target(console), SendTarget(send_to::Default { 2 }));
    EXPECT_EQ(console.volume_step, 0u);
    EXPECT_EQ(send_target(console), SendTarget(send_to::Default { 1 }));
    console.auto_select_after = 0;
    open_channel(console, channel_kind::Private { "Anna" }, "Anna", 0);
    EXPECT_EQ(send_target(console), SendTarget(send_to::Private { "Anna" }));
}

TEST(Console, ServerMessagesButtonFollowsTheTab)
{
    Console console = console_with_server_channels(2);
    select_channel(console, 1);
    toggle_server_messages(console);
    EXPECT_TRUE(console.channels[1].shows_server_messages);
    select_channel(console, 2);
    EXPECT_FALSE(console.server_messages_button);
    select_channel(console, 1);
    // The button shows the setting of the current tab. The setting itself is kept with each
    // channel, so it comes back on return.
    EXPECT_TRUE(console.server_messages_button);
}

TEST(Console, ClearingDropsLinesAndFollowsTheNewest)
{
    Console console = new_console(0);
    route_server_message(console, 18, "a");
    console.scroll = 3;
    console.selection = ConsoleSelection { { 0, 0 }, { 0, 1 } };
    clear_channel(console);
    EXPECT_TRUE(console.channels[0].lines.empty());
    // The count is set to match the empty channel, so the next marking pass does not take the
    // clearing for news.
    EXPECT_EQ(console.channels[0].marked_count, 0);
    // No scroll value means that the view follows the newest line.
    EXPECT_FALSE(console.scroll);
    EXPECT_FALSE(console.selection);
}

TEST(Console, HistoryStoresOnceAndSkipsEmptyLines)
{
    Console console = new_console(0);
    push_input_history(console, "hello");
    push_input_history(console, "hello");
    push_input_history(console, "");
    EXPECT_EQ(console.history.size(), 1u);
    for (int i = 0; i < 1005; ++i)
        push_input_history(console, std::to_string(i));
    // The repeated "hello" was not stored, so 1 + 1005 lines were added and the six oldest dropped
    // out: "hello" and "0" to "4". That leaves "5" in front.
    EXPECT_EQ(console.history.size(), 1000u);
    EXPECT_EQ(console.history.front(), "5");
}

TEST(Console, HistoryStepsKeepTheLineBeingEdited)
{
    Console console = new_console(0);
    push_input_history(console, "first");
    push_input_history(console, "second");
    // Older from a new line that holds text keeps it as the newest entry.
    EXPECT_EQ(input_history_step(console, HistoryDirection::Older, "draft"), "second");
    EXPECT_EQ(input_history_step(console, HistoryDirection::Older, "second"), "first");
    // At the oldest entry there is no text to return and the cursor stays, so the next step to
    // newer gives "second".
    EXPECT_EQ(input_history_step(console, HistoryDirection::Older, "first"), std::nullopt);
    EXPECT_EQ(input_history_step(console, HistoryDirection::Newer, "first"), "second");
    EXPECT_EQ(input_history_step(console, HistoryDirection::Newer, "second"), "draft");
    EXPECT_EQ(input_history_step(console, HistoryDirection::Newer, "draft"), "");
    // Stepping past the newest entry gives an empty line and sets the cursor back to -1, which
    // means that a new line is being typed.
    EXPECT_EQ(console.history_cursor, -1);
    // Newer on a freshly typed line stores it and empties the line.
    EXPECT_EQ(input_history_step(console, HistoryDirection::Newer, "typed"), "");
    EXPECT_EQ(console.history.back(), "typed");
    EXPECT_EQ(input_history_step(console, HistoryDirection::Older, ""), "typed");
    // An empty new line steps without storing anything.
    Console empty = new_console(0);
    EXPECT_EQ(input_history_step(empty, HistoryDirection::Older, ""), std::nullopt);
    // The typed line is stored first and is then the only entry, so there is nothing older to
    // show, but the text is not lost.
    EXPECT_EQ(input_history_step(empty, HistoryDirection::Older, "only"), std::nullopt);
    EXPECT_EQ(empty.history, (std::deque<std::string> { "only" }));
}

} // namespace
} // namespace qm::client
