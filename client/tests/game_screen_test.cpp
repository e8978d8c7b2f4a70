/*
 * Drives a GameScreen in memory and checks the state it keeps and the protocol commands it queues
 * in its outbox. Tests that need a screen build their own over the generated assets, so no state
 * passes from one to the next. Where time matters the clock is set by hand and mostly read back
 * through held_clock_ms, whose result the light, square and message functions take as the current
 * moment. The trade and battle tests send clicks at fixed pixel positions and then read the
 * outbox, so they must start with an empty one. Creature tests share a builder that keeps tiles,
 * records and known-creature slots in agreement.
 */
#include "client/screen/game_screen.h"

#include "client/input/panel_actions.h"
#include "client/panels/trade.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/view/screen_messages.h"
#include "client/view/world_effects.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// Returns a new value on each call, so a test may change any part of the screen without touching
// another test's.
GameScreen fresh_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

// The clock moves only when this is called. Tests can therefore jump straight to the edge of a
// time range without waiting, and the result does not depend on how fast they run.
void set_clock_ms(GameScreen& screen, int64_t ms)
{
    set_clock(screen, std::chrono::milliseconds(ms));
}

TEST(GameScreen, StartValues)
{
    const GameScreen screen = fresh_screen();
    EXPECT_EQ(screen.session_phase, SessionPhase::InGame);
    EXPECT_EQ(screen.console.input_line.max_length, 255u);
    EXPECT_TRUE(screen.console.input_line.text.empty());
    EXPECT_FALSE(screen.console.input_line.anchor);
    EXPECT_EQ(screen.dialogs.offered_renderers, std::vector { RendererChoice::Cpu });
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_EQ(screen.combat.fight_mode, FightMode::Balanced);
    EXPECT_EQ(screen.combat.chase, ChaseMode::Stand);
    EXPECT_EQ(screen.combat.secure, SecureMode::On);
    EXPECT_EQ(screen.panels.side_windows.total_height, 381);
    EXPECT_TRUE(screen.panels.side_windows.windows.empty());
    // An ASSERT, since the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(screen.console.channels.size(), 1u);
    EXPECT_EQ(screen.console.channels[0].name, "Default");
    EXPECT_EQ(screen.console.visible, std::vector<uint32_t> { 0 });
    EXPECT_EQ(screen.console.auto_select_after, 50);
    EXPECT_EQ(screen.automap_view.zoom, 2);
    EXPECT_TRUE(screen.automap_view.follow);
    EXPECT_EQ(screen.walking.avoid_unknown, 1);
    EXPECT_EQ(screen.walking.plan_diagonal, 1);
    EXPECT_FALSE(screen.walking.facing);
    EXPECT_FALSE(screen.pointer->window_drag);
    EXPECT_EQ(screen.pointer->mode, PointerMode::Idle);
    EXPECT_FALSE(screen.pointer->grab);
    EXPECT_FALSE(screen.pointer->hovered);
    EXPECT_TRUE(screen.screen_active);
    EXPECT_TRUE(std::holds_alternative<help_mode::Off>(screen.pointer->help_mode));
    EXPECT_EQ(hint_button_state(screen), 2);
    EXPECT_EQ(clock_ms(screen), 0);
    EXPECT_TRUE(screen.world.tiles.empty());
    ASSERT_TRUE(screen.key_map);
    // Compares the parsed contents through both dereferences. Comparing the holders themselves
    // would not show that the default text was the one parsed.
    EXPECT_EQ(*screen.key_map, *parse_key_map(DEFAULT_KEY_MAP_TEXT));
    EXPECT_EQ(screen.settings, unread_settings());
    EXPECT_EQ(screen.graphics, GraphicsSettings {});
}

// Time is kept as seconds and nanoseconds and cut down to whole milliseconds: 12 s and 345,678,999
// ns give 12,345. Thirty days are 2,592,000,000 ms, which fits 64 bits but not a signed 32-bit
// field, so only saturated_ms clamps it.
TEST(GameClock, MillisecondsDoNotWrapAndSaturateOnlyForThirtyTwoBitFields)
{
    EXPECT_EQ(clock_milliseconds({ 12, 345'678'999 }), 12'345);
    const GameClock month { 30ull * 24 * 3600, 0 };
    EXPECT_EQ(clock_milliseconds(month), int64_t(30) * 24 * 3600 * 1000);
    EXPECT_EQ(saturated_ms(clock_milliseconds(month)), 2'147'483'647);
    EXPECT_EQ(saturated_ms(-5), 0);
    // The largest second count times 1000 would overflow, so the conversion stops at the 64-bit
    // maximum instead of wrapping to a small or negative time.
    EXPECT_EQ(clock_milliseconds({ ~uint64_t(0), 999'999'999 }), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(clock_tenths(12'399), 123u);
    EXPECT_EQ(game_clock_from(std::chrono::milliseconds(1500)), (GameClock { 1, 500'000'000 }));
    // A negative time becomes the zero clock. The seconds are unsigned, so a plain cast would turn
    // -1 ms into a huge time.
    EXPECT_EQ(game_clock_from(std::chrono::milliseconds(-1)), GameClock {});
}

// While clock_held is set the result is the smaller of the clock and hold_ms: 4000 passes through,
// 9000 is cut to 5000. The clock underneath keeps its own value, so clearing the flag jumps
// straight to 9000.
TEST(GameClock, HeldClockStopsAtTheHoldOnceReached)
{
    GameScreen screen = fresh_screen();
    screen.clock_held = true;
    screen.hold_ms = 5000;
    set_clock_ms(screen, 4000);
    EXPECT_EQ(held_clock_ms(screen), 4000);
    set_clock_ms(screen, 9000);
    EXPECT_EQ(held_clock_ms(screen), 5000);
    screen.clock_held = false;
    EXPECT_EQ(held_clock_ms(screen), 9000);
}

// A light that was never set must read as full daylight, otherwise a new screen would start black.
TEST(WorldLight, UnsetIsFullWhite)
{
    EXPECT_EQ(current_world_light(fresh_screen().effects.world_light, 0), (LightValue { 255, 255, 255, 255 }));
}

TEST(WorldLight, FadesOneUnitPerWholeSecondCrossed)
{
    GameScreen screen = fresh_screen();
    // After the set flag come the four starting values, the four targets and the start time. The
    // third pair rises and the second falls, so both directions of the fade are covered, and the
    // last pair is equal and must not move.
    screen.effects.world_light = { true, 100, 10, 200, 50, 110, 0, 210, 50, 10'200 };
    set_clock_ms(screen, 10'999);
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)), (LightValue { 100, 10, 200, 50 }));
    // 2.5 s later the clock has crossed two whole-second boundaries.
    set_clock_ms(screen, 12'700);
    // Steps are whole seconds of now less whole seconds of the start: 12 - 10 = 2. So 100 becomes
    // 102, 10 becomes 8 and 200 becomes 202.
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)), (LightValue { 102, 8, 202, 50 }));
    // Long after, every value has reached its target and stays there.
    set_clock_ms(screen, 10'200 + 3'600'000);
    EXPECT_EQ(current_world_light(screen.effects.world_light, held_clock_ms(screen)), (LightValue { 110, 0, 210, 50 }));
}

// Each component moves on its own by at most the step and never passes its target. With a step of
// 5, 0 stops at 3, 10 comes down to 5, and the 5 that has arrived stays.
TEST(WorldLight, StepTowardStopsAtTheTarget)
{
    EXPECT_EQ(step_toward({ 0, 10, 5 }, { 3, 0, 5 }, 5), (std::array<int32_t, 3> { 3, 5, 5 }));
    EXPECT_EQ(step_toward({ 0, 10, 5 }, { 3, 0, 5 }, 1), (std::array<int32_t, 3> { 1, 9, 5 }));
}

TEST(CreatureSquares, ShownFourWholeSecondsAndBlinkInOddPeriods)
{
    GameScreen screen = fresh_screen();
    // Stored as start time and colour. The age is counted between whole seconds: at 14,999 it is
    // 14 - 10 = 4 and the square still shows, though 4099 ms have passed; at 15,000 it is 5 and
    // the square is gone.
    screen.effects.creature_squares[7] = { 10'900, 180 };
    set_clock_ms(screen, 14'999);
    EXPECT_EQ(creature_square(screen.effects, 7, held_clock_ms(screen)), 180);
    set_clock_ms(screen, 15'000);
    EXPECT_EQ(creature_square(screen.effects, 7, held_clock_ms(screen)), std::nullopt);
    set_clock_ms(screen, 12'000); // 12000 / 300 = 40: even, off
    EXPECT_EQ(creature_square_colour(screen.effects, screen.world, 7, held_clock_ms(screen)), 0);
    set_clock_ms(screen, 12'300); // 41: odd, on
    EXPECT_EQ(creature_square_colour(screen.effects, screen.world, 7, held_clock_ms(screen)), 180);
    EXPECT_EQ(creature_square_colour(screen.effects, screen.world, 8, held_clock_ms(screen)), 0);
    // Creature 8 has no timed square, so its colour was 0 a line earlier. The skull value is used
    // when there is no square to show, and it does not depend on the blinking.
    screen.world.creatures[8].skull = 3;
    EXPECT_EQ(creature_square_colour(screen.effects, screen.world, 8, held_clock_ms(screen)), 3);
}

// A creature with health, standing on a tile of its own.
state::CreatureRecord creature_at(GameScreen& screen, uint32_t id, Position position)
{
    state::CreatureRecord record;
    record.id = id;
    record.position = position;
    record.health = 100;
    protocol::CreatureThing thing;
    thing.id = id;
    thing.health = 100;
    thing.outfit.look_type = 130;
    state::Tile tile;
    tile.creatures.push_back(thing);
    state::put_tile(screen.world, position, tile);
    return record;
}

// Gives the player at (100, 100, 7) two creatures near by, 20 and 50, and two that must be left
// out: 30 is twenty fields east and 40 is on another floor. The gaps between the used slots make
// slot numbers differ from ids and from list positions.
GameScreen screen_with_creatures()
{
    GameScreen screen = fresh_screen();
    screen.world.player_id = 1;
    screen.world.player_position = Position { 100, 100, 7 };
    // Gives the list its full length first, as the indexed writes below need the slots to exist. A
    // 0 marks a slot without a creature.
    screen.world.known_creatures.assign(state::known_creature_slots, 0);
    screen.world.creatures[1] = creature_at(screen, 1, { 100, 100, 7 });
    screen.world.creatures[20] = creature_at(screen, 20, { 103, 99, 7 });
    screen.world.creatures[30] = creature_at(screen, 30, { 120, 100, 7 });
    screen.world.creatures[40] = creature_at(screen, 40, { 101, 101, 6 });
    screen.world.creatures[50] = creature_at(screen, 50, { 93, 105, 7 });
    screen.world.known_creatures[0] = 1;
    screen.world.known_creatures[3] = 20;
    screen.world.known_creatures[4] = 30;
    screen.world.known_creatures[5] = 40;
    screen.world.known_creatures[9] = 50;
    return screen;
}

TEST(SideWindows, TogglingTheBattleWindowFillsTheListFirst)
{
    GameScreen screen = screen_with_creatures();
    toggle_side_window(screen, SideWindowKind::Battle, 0);
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 1u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].kind, SideWindowKind::Battle);
    // The list holds slot numbers, not creature ids: slot 3 is creature 20 and slot 9 is creature
    // 50. Slot 0 is the player, who is not listed.
    EXPECT_EQ(screen.panels.battle_list, (std::vector<uint32_t> { 3, 9 }));
    toggle_side_window(screen, SideWindowKind::Battle, 0);
    EXPECT_TRUE(screen.panels.side_windows.windows.empty());
    // The list is kept for the next time the window opens.
    EXPECT_EQ(screen.panels.battle_list.size(), 2u);
}

// Kind alone does not identify a container window. Toggling number 1 again must close that one and
// leave number 2 open, where matching by kind would close whichever came first.
TEST(SideWindows, ContainersMatchByTheirNumber)
{
    GameScreen screen = fresh_screen();
    toggle_side_window(screen, SideWindowKind::Container, 1);
    toggle_side_window(screen, SideWindowKind::Container, 2);
    EXPECT_EQ(screen.panels.side_windows.windows.size(), 2u);
    toggle_side_window(screen, SideWindowKind::Container, 1);
    ASSERT_EQ(screen.panels.side_windows.windows.size(), 1u);
    EXPECT_EQ(screen.panels.side_windows.windows[0].container_id, 2);
}

// The things are copies of one item, because the tests depend only on how many cells are filled.
TradeOffer offer(size_t things)
{
    TradeOffer result;
    result.partner = "Partner";
    result.things.resize(things, protocol::ItemThing { 3031, 1 });
    return result;
}

// Counts only CloseTrade, so other commands in the outbox do not disturb the result.
size_t cancels(const GameScreen& screen)
{
    return size_t(std::ranges::count_if(screen.outbox.commands, [](const protocol::ClientCommand& command) {
        return std::holds_alternative<protocol::client::CloseTrade>(command);
    }));
}

// Ending a trade drops both offers, but the server is told only if the player had put up an offer.
// The first half closes an open window; the second calls cancel_trade_if_closed on a screen that
// has no trade window, which counts as closed. There the offer and the state are reset and nothing
// is sent.
TEST(Trade, ClosingTheWindowCancelsOnlyWhenThePlayerOfferedSomething)
{
    GameScreen screen = fresh_screen();
    screen.panels.side_windows.windows.push_back({ std::nullopt, 140, 97, 140, 0, SideWindowKind::Trade, 0 });
    screen.panels.own_offer = offer(2);
    screen.panels.partner_offer = offer(1);
    close_trade_window(screen);
    EXPECT_EQ(cancels(screen), 1u);
    EXPECT_FALSE(screen.panels.own_offer);
    EXPECT_FALSE(screen.panels.partner_offer);
    EXPECT_TRUE(screen.panels.side_windows.windows.empty());

    GameScreen partner_only = fresh_screen();
    partner_only.panels.partner_offer = offer(1);
    partner_only.panels.trade_state = TradeState::CounterofferReceived;
    cancel_trade_if_closed(partner_only.panels, partner_only.outbox);
    EXPECT_EQ(cancels(partner_only), 0u);
    EXPECT_FALSE(partner_only.panels.partner_offer);
    EXPECT_EQ(partner_only.panels.trade_state, TradeState::WaitingForCounteroffer);
}

// The counterpart of the test above: with the window still in the list, the same call must leave
// the offer alone and send nothing.
TEST(Trade, NothingEndsWhileTheWindowIsOpen)
{
    GameScreen screen = fresh_screen();
    screen.panels.side_windows.windows.push_back({ std::nullopt, 140, 97, 140, 0, SideWindowKind::Trade, 0 });
    screen.panels.own_offer = offer(1);
    cancel_trade_if_closed(screen.panels, screen.outbox);
    EXPECT_TRUE(screen.panels.own_offer);
    EXPECT_TRUE(screen.outbox.commands.empty());
}

// One click and its expected outcome. handled says whether the trade window claims the click; look
// is empty when no command may be sent. The two are separate because a click on an empty cell or a
// gap is claimed yet asks for nothing.
struct TradeClick {
    int32_t x;
    int32_t y;
    bool handled;
    std::optional<protocol::client::LookInTrade> look;
};

// Three own things fill cells 0 to 2 and one partner thing fills cell 0, so both sides have filled
// and empty cells. In the expected command the flag is true for the partner's side and the number
// is the cell, counted along the row and then down.
TEST(Trade, ClicksOnTheCellsAskForTheItem)
{
    GameScreen base = fresh_screen();
    // A Skills window of 60 above the Trade window of 200: the trade window's top is 60.
    base.panels.side_windows.windows.push_back({ std::nullopt, 60, 57, 249, 0, SideWindowKind::Skills, 0 });
    base.panels.side_windows.windows.push_back({ std::nullopt, 200, 97, 200, 0, SideWindowKind::Trade, 0 });
    base.panels.own_offer = offer(3);
    base.panels.partner_offer = offer(1);
    const int32_t top = 60;
    const std::vector<TradeClick> cases {
        { 10, top + 31, true, protocol::client::LookInTrade { false, 0 } },  // own cell 0
        { 50, top + 31, true, protocol::client::LookInTrade { false, 1 } },  // own cell 1
        { 10, top + 70, true, protocol::client::LookInTrade { false, 2 } },  // own cell 2, second row
        { 50, top + 70, true, std::nullopt },                               // own cell 3 is empty, partner side too
        { 90, top + 31, true, protocol::client::LookInTrade { true, 0 } },   // partner cell 0
        { 130, top + 31, true, std::nullopt },                               // partner cell 1 is empty
        { 10, top + 30 + 35, true, std::nullopt },                           // the gap between rows
        { 7 + 35, top + 31, true, std::nullopt },                            // the gap between own cells
        { 3, top + 31, false, std::nullopt },                                // left of the item area
        { 160, top + 31, false, std::nullopt },                              // right of it
        { 10, top + 26, false, std::nullopt },                               // above it
        { 10, top + 200 - 30, false, std::nullopt },                         // below it
    };
    for (const TradeClick& click : cases) {
        SCOPED_TRACE(::testing::Message() << click.x << "," << click.y);
        // Works on a copy, so the outbox is empty before each click and a command from one case
        // cannot be counted in the next.
        GameScreen screen = base;
        EXPECT_EQ(trade_window_click(screen, 0, 0, click.x, click.y), click.handled);
        if (click.look) {
            ASSERT_EQ(screen.outbox.commands.size(), 1u);
            EXPECT_EQ(std::get<protocol::client::LookInTrade>(screen.outbox.commands[0]), *click.look);
        } else
            EXPECT_TRUE(screen.outbox.commands.empty());
    }
}

TEST(Trade, MinimisedTradeWindowTakesNoClicks)
{
    GameScreen screen = fresh_screen();
    // Minimised here means a saved height of 200 in the first field and a current height of 19. In
    // an open window at this top, the click at (10, 31) would hit own cell 0.
    screen.panels.side_windows.windows.push_back({ 200, 19, 97, 200, 0, SideWindowKind::Trade, 0 });
    screen.panels.own_offer = offer(1);
    EXPECT_FALSE(trade_window_click(screen, 0, 0, 10, 31));
}

// Rows follow the battle list, 22 pixels apart: the first is creature 20, the second creature 50.
// The last argument holds the modifier keys, 0x800 for Alt and 0x200 for Shift.
TEST(BattleWindow, AltAttacksShiftLooksAndAPlainClickOpensTheMenu)
{
    const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);
    GameScreen base = screen_with_creatures();
    toggle_side_window(base, SideWindowKind::Battle, 0);
    base.panels.side_windows.windows[0].height = 200;
    const int32_t x = layout.sidebar.x + 20;
    const int32_t first_row = 349 + 15 + 5;
    const int32_t second_row = first_row + 22;

    GameScreen attack = base;
    // A walk is under way, so the check below can show that starting an attack drops the rest of
    // the path.
    attack.walking.path = { Direction::North };
    EXPECT_TRUE(battle_window_click(attack, testing::generated_assets(), layout, x, second_row, 0x800));
    EXPECT_EQ(attack.combat.attack_id, 50u);
    ASSERT_EQ(attack.outbox.commands.size(), 1u);
    EXPECT_EQ(std::get<protocol::client::Attack>(attack.outbox.commands[0]).creature_id, 50u);
    EXPECT_TRUE(attack.walking.path.empty());
    // A second Alt click on the creature already under attack ends the attack.
    EXPECT_TRUE(battle_window_click(attack, testing::generated_assets(), layout, x, second_row, 0x800));
    EXPECT_EQ(attack.combat.attack_id, std::nullopt);

    GameScreen look = base;
    EXPECT_TRUE(battle_window_click(look, testing::generated_assets(), layout, x, first_row, 0x200));
    ASSERT_EQ(look.outbox.commands.size(), 1u);
    const auto& command = std::get<protocol::client::Look>(look.outbox.commands[0]);
    // A look at a creature is sent as item 99 at the map position where the creature stands; its
    // id is not part of the command.
    EXPECT_EQ(command.item_id, 99);
    EXPECT_EQ(std::get<protocol::ItemPlaceMap>(command.place).position, (Position { 103, 99, 7 }));

    GameScreen menu = base;
    // Starts as if the button were still down, so that the check for Idle shows that opening the
    // menu ends the press.
    menu.pointer->mode = PointerMode::LeftDown;
    EXPECT_TRUE(battle_window_click(menu, testing::generated_assets(), layout, x, first_row, 0));
    ASSERT_TRUE(menu.popup_menu);
    EXPECT_EQ(menu.popup_menu->context.creature, 20u);
    EXPECT_EQ(menu.pointer->mode, PointerMode::Idle);

    GameScreen empty_row = base;
    // One row past the last creature: the click is not claimed and Alt must not attack anything.
    EXPECT_FALSE(battle_window_click(empty_row, testing::generated_assets(), layout, x, second_row + 22, 0x800));
    EXPECT_TRUE(empty_row.outbox.commands.empty());
}

TEST(ScreenMessages, CopyIsAgedToTheHeldClockAndLeavesTheStore)
{
    GameScreen screen = fresh_screen();
    ScreenMessage message;
    message.lines = { "hello" };
    message.remaining_ms = 1000;
    message.shown = true;
    screen.effects.messages.slots[0] = message;
    screen.effects.messages_aged_at = 2000;
    set_clock_ms(screen, 2750);
    const ScreenMessages copy = copy_screen_messages(screen.effects, held_clock_ms(screen));
    ASSERT_TRUE(copy.slots[0]);
    // Messages age in whole tenths of a second. From 2000 to 2750 seven tenths pass, so 1000 - 700
    // = 300 remain, not 250. At 3000 the full 1000 is used up and the slot in the copy is empty.
    EXPECT_EQ(copy.slots[0]->remaining_ms, 300);
    // The stored message keeps its 1000, because it still counts from messages_aged_at. Ageing it
    // here as well would take the same time off twice.
    EXPECT_EQ(screen.effects.messages.slots[0]->remaining_ms, 1000);
    set_clock_ms(screen, 3000);
    EXPECT_FALSE(copy_screen_messages(screen.effects, held_clock_ms(screen)).slots[0]);
}

} // namespace
} // namespace qm::client
