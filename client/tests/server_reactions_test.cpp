/*
 * Feeds server messages straight into the reaction functions and checks what they leave in the
 * panels, the outbox and the dialogs of a fresh GameScreen. Containers and trades share one column
 * of side windows, so opening one can move or shrink another. A trade lives in three places at
 * once, the two offers, the trade state and its window, and cancel_trade_if_closed has to run
 * after each change to bring them back in line, as the frame update does. Dialogs share one open
 * slot, with a queue behind it.
 */
#include "client/applier/server_reactions.h"

#include "client/input/panel_actions.h"
#include "client/panels/trade.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::client {
namespace {

GameScreen game_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

// The things are identical because only their number matters here: it decides the window heights.
std::vector<protocol::Thing> things(size_t count)
{
    return std::vector<protocol::Thing>(count, protocol::ItemThing { 100, 1 });
}

// Counts instead of looking for one, so that a second Trade window left behind by a repeated offer
// would show up.
size_t trade_windows(const GameScreen& screen)
{
    return size_t(std::ranges::count_if(screen.panels.side_windows.windows,
        [](const SideWindow& window) { return window.kind == SideWindowKind::Trade; }));
}

// Nothing in these tests empties the outbox, so the count covers the screen's whole life and not
// just the last step.
size_t cancels(const GameScreen& screen)
{
    return size_t(std::ranges::count_if(screen.outbox.commands, [](const protocol::ClientCommand& command) {
        return std::holds_alternative<protocol::client::CloseTrade>(command);
    }));
}

// A container grows by 37 for each row of four: 5 items need 2 rows, 26 + 2 * 37 = 100, and a
// capacity of 20 needs 5 rows, 211. An empty one would come to 26 and is held at 60. A trade grows
// by 36 for each row of two and has room for one row even when empty: 4 things give 61 + 2 * 36 =
// 133, none give 97.
TEST(ContainerWindowHeights, FromItemsAndCapacity)
{
    EXPECT_EQ(container_window_height(0), 60);
    EXPECT_EQ(container_window_height(3), 63);
    EXPECT_EQ(container_window_height(5), 100);
    EXPECT_EQ(container_window_max_height(20), 211);
    EXPECT_EQ(container_window_max_height(0), 60);
    EXPECT_EQ(trade_window_height(4), 133);
    EXPECT_EQ(trade_window_height(0), 97);
}

TEST(ReactToContainerOpen, OpensKeepsPlaceAndResetsScroll)
{
    GameScreen screen = game_screen();
    // The height follows the 3 things, 63, while the maximum follows the capacity of 20, 211.
    react_to_container_open(screen.panels, screen.outbox, screen.pointer->grab, { 1, 100, "bag", 20, false, things(3) });
    react_to_container_open(screen.panels, screen.outbox, screen.pointer->grab, { 2, 100, "box", 8, false, {} });
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 2u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].height, 63);
    EXPECT_EQ(screen.panels.side_windows.windows[0].max_height, 211);
    EXPECT_EQ(screen.panels.side_windows.windows[1].height, 60);
    // Both windows are scrolled by hand so that the reset for one and the kept value for the other
    // can be told apart from a scroll that was 0 all along.
    screen.panels.side_windows.windows[0].scroll = 40;
    screen.panels.side_windows.windows[1].scroll = 40;
    // Opened again: same place, new maximum, back to the top...
    react_to_container_open(screen.panels, screen.outbox, screen.pointer->grab, { 1, 100, "bag", 4, false, things(3) });
    // The window is found again by its container id and updated where it stands, so it stays first
    // in the column. The capacity is now 4, one row, which lowers the maximum from 211 to 63.
    EXPECT_EQ(screen.panels.side_windows.windows[0].container_id, 1);
    EXPECT_EQ(screen.panels.side_windows.windows[0].max_height, 63);
    EXPECT_EQ(screen.panels.side_windows.windows[0].scroll, 0);
    // ...except while its thumb is held.
    screen.pointer->grab = element::ScrollThumb { scroll_target::Window { { SideWindowKind::Container, 2 } } };
    react_to_container_open(screen.panels, screen.outbox, screen.pointer->grab, { 2, 100, "box", 8, false, {} });
    EXPECT_EQ(screen.panels.side_windows.windows[1].scroll, 40);
    react_to_container_close(screen.panels, { 1 });
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 1u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].container_id, 2);
}

// A step of a trade and what the trade block and column show after it.
struct TradeStep {
    // Printed with a failed check, since all steps of a run report from the same lines.
    const char* what;
    std::function<void(GameScreen&)> run;
    bool own;          // The own offer is present.
    bool partner;      // The partner's offer is present.
    TradeState state;  // Where the trade stands.
    size_t windows;    // Trade windows in the column.
    size_t cancels;    // Cancel commands queued so far.
};

// Steps build on each other: one screen lives through the whole list, so each row's expectations
// include what earlier rows left behind. A new call starts with an empty outbox and no trade.
void run_steps(const std::vector<TradeStep>& steps)
{
    GameScreen screen = game_screen();
    for (const TradeStep& step : steps) {
        step.run(screen);
        // The frame update ends a trade whose window went.
        cancel_trade_if_closed(screen.panels, screen.outbox);
        EXPECT_EQ(screen.panels.own_offer.has_value(), step.own) << step.what;
        EXPECT_EQ(screen.panels.partner_offer.has_value(), step.partner) << step.what;
        EXPECT_EQ(screen.panels.trade_state, step.state) << step.what;
        EXPECT_EQ(trade_windows(screen), step.windows) << step.what;
        EXPECT_EQ(cancels(screen), step.cancels) << step.what;
    }
}

// Returns a step that keeps the count by value, so it can still run after the call that made it
// has ended. The leading true in the message marks the offer as the player's own; it opens the
// Trade window.
const auto own_offer = [](size_t count) {
    return [count](GameScreen& screen) { react_to_trade_offer(screen.panels, screen.outbox, { true, "Me", things(count) }); };
};
// The leading false marks the other side's offer. It is stored but opens no window of its own.
const auto partner_offer = [](size_t count) {
    return [count](GameScreen& screen) { react_to_trade_offer(screen.panels, screen.outbox, { false, "Partner", things(count) }); };
};

// Accepting changes the state alone; both offers and the window stay until the server closes the
// trade. That close clears everything without queuing a cancel, because the server already knows
// the trade is over.
TEST(TradeTransitions, AcceptedByBoth)
{
    run_steps({
        { "own offer", own_offer(3), true, false, TradeState::WaitingForCounteroffer, 1, 0 },
        { "counteroffer", partner_offer(4), true, true, TradeState::CounterofferReceived, 1, 0 },
        { "accept", [](GameScreen& screen) { accept_trade(screen.outbox, screen.panels); }, true, true, TradeState::Accepted, 1, 0 },
        { "server ends it", [](GameScreen& screen) { react_to_trade_close(screen.panels); }, false, false, TradeState::WaitingForCounteroffer, 0, 0 },
    });
}

// Closing the window queues a cancel when the own offer holds things, and the state returns to
// WaitingForCounteroffer. In the first run the count stays at 1 on the last row, so dropping the
// partner's lone offer sends nothing; the second run shows the same with an untouched outbox.
TEST(TradeTransitions, CancelledAndRejected)
{
    run_steps({
        { "own offer", own_offer(2), true, false, TradeState::WaitingForCounteroffer, 1, 0 },
        { "cancel", [](GameScreen& screen) { close_trade_window(screen); }, false, false, TradeState::WaitingForCounteroffer, 0, 1 },
        // Stored, then dropped by the frame's check: no Trade window is open.
        { "partner's offer first", partner_offer(1), false, false, TradeState::WaitingForCounteroffer, 0, 1 },
    });
    run_steps({
        { "partner's offer first", partner_offer(1), false, false, TradeState::WaitingForCounteroffer, 0, 0 },
    });
    run_steps({
        { "own offer", own_offer(0), true, false, TradeState::WaitingForCounteroffer, 1, 0 },
        { "counteroffer", partner_offer(2), true, true, TradeState::CounterofferReceived, 1, 0 },
        // An empty own offer ends without a cancel command.
        { "reject", [](GameScreen& screen) { close_trade_window(screen); }, false, false, TradeState::WaitingForCounteroffer, 0, 0 },
    });
}

TEST(TradeTransitions, OwnOfferReopensAtTheBottomAndLayoutKeepsIt)
{
    GameScreen screen = game_screen();
    // A column of 180 is too low for both windows: the trade takes 133, and 12 things in the
    // container below need 26 + 3 * 37 = 137.
    screen.panels.side_windows.total_height = 180;
    react_to_trade_offer(screen.panels, screen.outbox, { true, "Me", things(3) });
    react_to_trade_offer(screen.panels, screen.outbox, { false, "Partner", things(4) });
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 1u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].height, 97 + 36);
    EXPECT_EQ(screen.panels.side_windows.windows[0].max_height, 133);
    // A container needing more room than is free: the trade shrinks, stays.
    react_to_container_open(screen.panels, screen.outbox, screen.pointer->grab, { 1, 100, "bag", 20, false, things(12) });
    // If the layout closed the trade window to make room, the next frame check would take that for
    // the player ending the trade.
    ASSERT_EQ(trade_windows(screen), 1u);
    EXPECT_TRUE(screen.panels.own_offer);
    EXPECT_EQ(cancels(screen), 0u);
    // A new own offer moves the trade window to the bottom.
    react_to_trade_offer(screen.panels, screen.outbox, { true, "Me", things(1) });
    // The window had the container after it until now, so being last proves that it was opened
    // anew. The earlier counteroffer no longer counts, and the state waits again.
    EXPECT_EQ(screen.panels.side_windows.windows.back().kind, SideWindowKind::Trade);
    EXPECT_EQ(screen.panels.trade_state, TradeState::WaitingForCounteroffer);
}

TEST(TradeTransitions, ACounterofferKeepsTheOpeningHeight)
{
    GameScreen screen = game_screen();
    // One own thing fixes both the height and the maximum at 97, a single row.
    react_to_trade_offer(screen.panels, screen.outbox, { true, "Me", things(1) });
    react_to_trade_offer(screen.panels, screen.outbox, { false, "Partner", things(6) });
    ASSERT_EQ(trade_windows(screen), 1u);
    const SideWindow& window = screen.panels.side_windows.windows.back();
    EXPECT_EQ(window.height, 97);
    EXPECT_EQ(window.max_height, 97) << "the six things scroll; the window does not grow to 169";
    // Asks for the 169 that three rows would take; the resize is held at the maximum of 97.
    resize_side_window(screen.panels.side_windows, { SideWindowKind::Trade, 0 }, 169);
    EXPECT_EQ(screen.panels.side_windows.windows.back().height, 97);
}

// The first message takes the open slot and the later ones queue in order of arrival, so the
// queue's indexes follow the calls.
TEST(ServerDialogs, OpenOrQueue)
{
    GameScreen screen = game_screen();
    react_to_info_text(screen.dialogs, { "Welcome" });
    react_to_error_text(screen.dialogs, { "Gone" });
    ASSERT_TRUE(screen.dialogs.open);
    EXPECT_EQ(std::get<dialog::MessageBox>(*screen.dialogs.open), (dialog::MessageBox { "For Your Information", "Welcome" }));
    ASSERT_EQ(screen.dialogs.queue.size(), 1u);
    EXPECT_EQ(std::get<dialog::MessageBox>(screen.dialogs.queue[0]), (dialog::MessageBox { "Sorry", "Gone" }));
    react_to_waiting_list(screen.dialogs, clock_ms(screen), { "Full", 7 });
    // The message gives seconds and the dialog keeps a time in milliseconds, so 7 becomes the
    // clock plus 7000. The check needs the clock to stand still between the two readings.
    EXPECT_EQ(std::get<dialog::WaitingList>(screen.dialogs.queue[1]).retry_at, clock_ms(screen) + 7000);
    react_to_channel_list(screen.dialogs, { { { 3, "Trade" } } });
    EXPECT_EQ(std::get<dialog::ChannelChoice>(screen.dialogs.queue[2]).channels[0].name, "Trade");
}

// A text can be edited when its item is writable, except that a writable_once item must still be
// blank. Item 102 therefore appears twice, with and without text.
TEST(ServerDialogs, TextWindowWritability)
{
    content::AppearanceTable table;
    // Items are looked up by their number as the index. The table ends at 103, so 999 lies outside
    // it and has to come out as not writable.
    table.items.resize(104);
    table.items[101].writable = true;
    table.items[102].writable = true;
    table.items[102].writable_once = true;
    const struct {
        uint16_t item;
        const char* text;
        bool writable;
    } cases[] = { { 100, "", false }, { 101, "words", true }, { 102, "", true }, { 102, "once", false },
        { 999, "", false } };
    for (const auto& c : cases) {
        GameScreen screen = game_screen();
        react_to_text_window(screen.dialogs, table, { 1, c.item, 100, c.text, "author" });
        ASSERT_TRUE(screen.dialogs.open);
        EXPECT_EQ(std::get<dialog::TextWindow>(*screen.dialogs.open).writable, c.writable) << c.item << " " << c.text;
    }
}

} // namespace
} // namespace qm::client
