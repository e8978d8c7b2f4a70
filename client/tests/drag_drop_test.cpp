/*
 * Drives the mouse handlers with pixel positions and checks what a drag leaves behind: a move
 * command in the outbox, a dialog asking for the count, a status line, or nothing. A press picks
 * the thing, enough movement turns it into a drag, and the release settles the target and the
 * count. The pointer helpers and the handlers share one fixed layout, so a point computed for a
 * field or slot lands on it. Most of the tests build their own small world around the player for
 * each case.
 */
#include "client/input/drag_drop.h"

#include "client/input/map_clicks.h"
#include "client/input/mouse_input.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

namespace command = protocol::client;

const render::Assets& assets() { return testing::generated_assets(); }

// Object types of the generated content.
constexpr uint16_t grass = 100;
constexpr uint16_t gold = 130;  // Stackable.
constexpr uint16_t pool = 132;  // Not moveable.
constexpr uint16_t bag = 134;
constexpr uint16_t torch = 135;
constexpr uint16_t wall = 110;  // Not moveable.

constexpr uint32_t player_id = 1;
constexpr uint32_t wolf_id = 0x40000005;

// Handlers and point helpers must use this same layout. The fixed steps of 32 and 37 pixels below
// rely on it being unstretched.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Off);

// The middle of a map field, with fields counted from 1. The player stands on field (8, 6), so (9,
// 6) is world.at(1, 0); its middle is 8 * 32 + 16 = 272 pixels right and 5 * 32 + 16 = 176 down
// from the map's corner.
PointerPosition field_point(int32_t fx, int32_t fy)
{
    return { layout.map_view.x + (fx - 1) * 32 + 16, layout.map_view.y + (fy - 1) * 32 + 16 };
}

// The middle of a container slot of the first window in the column.
PointerPosition container_slot_point(int32_t slot)
{
    // Slots run in rows of four, 37 pixels apart, and 17 leads to the middle. Slot 5 is column 1,
    // row 1: 65 right and 422 down from the sidebar's corner.
    return { layout.sidebar.x + 11 + (slot % 4) * 37 + 17, layout.sidebar.y + 349 + 19 + (slot / 4) * 37 + 17 };
}

protocol::Thing item(uint16_t id, uint8_t data = 0) { return protocol::ItemThing { id, data }; }

// A screen with the player standing on grass. The table tests make a new one for each row, so
// commands and dialogs of one row cannot count towards the next.
struct World {
    GameScreen screen = new_game_screen(assets().appearances);
    Position player { 100, 100, 7 };

    World()
    {
        screen.world.player_id = player_id;
        screen.world.player_position = player;
        protocol::CreatureThing me;
        me.id = player_id;
        me.name = "Alba";
        testing::put_ground_field(screen.world, player, grass, me);
    }

    // The sums are int after promotion, and braces refuse to narrow them, hence the casts.
    Position at(int dx, int dy) const { return { int16_t(player.x + dx), int16_t(player.y + dy), player.z }; }

    // The order of the things is their stack order from 0, so in { grass, gold } the gold has
    // stack position 1.
    void put(const Position& position, std::vector<protocol::Thing> things)
    {
        testing::put_things(screen.world, position, things);
    }

    // Both steps are needed: the container holds the items, and the side window gives them a place
    // on the screen to press. Container 2 shows up as 66 in the slot places the tests expect.
    void open_bag(std::vector<protocol::Thing> items)
    {
        screen.world.containers[2] = state::Container { bag, "bag", 8, false, std::move(items) };
        open_side_window(screen.panels.side_windows, SideWindowKind::Container, 2, 150, 60);
    }

    // A press, a move of (dx, dy) pixels and the release there.
    void drag(PointerPosition from, PointerPosition to, uint32_t modifiers = 0)
    {
        // Written on each drag, so keys held in an earlier one do not carry over.
        screen.pointer->modifiers = modifiers;
        // Brings the cursor to the starting point before the button goes down, as a real mouse
        // would.
        on_cursor_moved(screen, assets(), layout, from.x, from.y);
        on_left_press(screen, assets(), layout, from.x, from.y);
        on_cursor_moved(screen, assets(), layout, to.x, to.y);
        on_left_release(screen, assets(), layout, to.x, to.y);
    }
};

TEST(DragDrop, CountRuleAsTable)
{
    struct Case {
        uint16_t id;
        uint8_t count;
        uint32_t modifiers;
        DropCount expected;
    };
    // Without keys a stack of 2 to 100 asks for the count, while 101 does nothing. Ctrl takes the
    // whole stack even above 100, Shift takes one and wins over Ctrl, and Alt changes nothing. A
    // single piece needs no question.
    const Case cases[] = {
        { gold, 2, 0, DropCount::Ask },
        { gold, 100, 0, DropCount::Ask },
        { gold, 101, 0, DropCount::Nothing },
        { gold, 101, key::Ctrl, DropCount::Whole },
        { gold, 50, key::Shift, DropCount::One },
        { gold, 50, key::Shift | key::Ctrl, DropCount::One },
        { gold, 50, key::Alt, DropCount::Ask },
        { gold, 1, 0, DropCount::One },
        { torch, 5, key::Ctrl, DropCount::One }, // Does not stack.
        { 99, 0, key::Ctrl, DropCount::One },    // A creature.
        { 9999, 50, key::Ctrl, DropCount::One }, // Unknown.
    };
    // The message gives id and count but not the keys, so the rows with 50 gold read alike when
    // they fail.
    for (const Case& c : cases)
        EXPECT_EQ(drop_count(assets(), c.id, c.count, c.modifiers), c.expected) << c.id << " x" << int(c.count);
}

TEST(DragDrop, DropOntoTheGroundMovesByTheCountRule)
{
    struct Case {
        uint8_t count;
        uint32_t modifiers;
        std::optional<uint8_t> moved; // None: nothing sent.
        bool asked;
    };
    // Three outcomes: a command at once, a question with no command yet, or neither. The last is
    // 150 gold without keys, which is over the 100 that can be asked for.
    const Case cases[] = {
        { 30, key::Ctrl, 30, false },
        { 30, key::Shift, 1, false },
        { 30, 0, std::nullopt, true },
        { 150, 0, std::nullopt, false },
    };
    for (const Case& c : cases) {
        World world;
        world.put(world.at(1, 0), { item(grass), item(gold, c.count) });
        // From the field right of the player to the one two rows below it, which is world.at(1,
        // 2).
        world.drag(field_point(9, 6), field_point(9, 8), c.modifiers);
        EXPECT_EQ(world.screen.pointer->mode, PointerMode::Idle);
        if (c.moved) {
            ASSERT_EQ(world.screen.outbox.commands.size(), 1u);
            const auto& move = std::get<command::MoveThing>(world.screen.outbox.commands[0]);
            EXPECT_EQ(move.from, protocol::ItemPlace { protocol::ItemPlaceMap { world.at(1, 0) } });
            EXPECT_EQ(move.to, protocol::ItemPlace { protocol::ItemPlaceMap { world.at(1, 2) } });
            EXPECT_EQ(move.item_id, gold);
            EXPECT_EQ(move.stack_pos, 1);
            EXPECT_EQ(move.count, *c.moved);
        } else
            EXPECT_TRUE(world.screen.outbox.commands.empty());
        ASSERT_EQ(world.screen.dialogs.open.has_value(), c.asked);
        if (c.asked) {
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(std::get<dialog::MoveCount>(*world.screen.dialogs.open),
                (dialog::MoveCount { protocol::ItemPlaceMap { world.at(1, 0) },
                    protocol::ItemPlaceMap { world.at(1, 2) }, gold, c.count, 1 }));
        }
    }
}

TEST(DragDrop, ThreePixelsAreAClickFourADrag)
{
    World threshold;
    threshold.put(threshold.at(1, 0), { item(grass), item(torch) });
    const PointerPosition from = field_point(9, 6);
    threshold.screen.pointer->modifiers = 0;
    on_left_press(threshold.screen, assets(), layout, from.x, from.y);
    // Three pixels on both axes is still a click, so the axes are not added up: a sum would give
    // 6, and even the diagonal is above 4.
    on_cursor_moved(threshold.screen, assets(), layout, from.x + 3, from.y - 3);
    EXPECT_EQ(threshold.screen.pointer->mode, PointerMode::LeftDown);
    // Four pixels from the press, though only one further right than the last position: small
    // steps must still add up to a drag.
    on_cursor_moved(threshold.screen, assets(), layout, from.x + 4, from.y);
    EXPECT_EQ(threshold.screen.pointer->mode, PointerMode::Dragging);
    // A right click meanwhile leaves the drag going.
    on_right_press(threshold.screen);
    on_right_release(threshold.screen, assets(), layout, from.x + 4, from.y);
    EXPECT_EQ(threshold.screen.pointer->mode, PointerMode::Dragging);

    // A press on the empty console starts no drag however far it goes.
    World nothing;
    const int32_t console_y = layout.console.y + layout.console.h - 60;
    on_left_press(nothing.screen, assets(), layout, 300, console_y);
    // Forty pixels is ten times the threshold, so distance is not what holds the drag back here.
    on_cursor_moved(nothing.screen, assets(), layout, 340, console_y);
    EXPECT_NE(nothing.screen.pointer->mode, PointerMode::Dragging);
}

TEST(DragDrop, NotMoveableThingsAreRefused)
{
    // A tile of a single thing offers that thing; a wall cannot be moved.
    World world;
    world.put(world.at(1, 0), { item(wall) });
    world.drag(field_point(9, 6), field_point(9, 7));
    EXPECT_TRUE(world.screen.outbox.commands.empty());
    ASSERT_TRUE(world.screen.effects.status_line);
    EXPECT_EQ(world.screen.effects.status_line->text, "You cannot move this object.");

    // The refusal does not hold for creatures.
    GameScreen screen = new_game_screen(assets().appearances);
    // Calls the move directly, without a pointer. Id 99 stands for a creature and has no item type
    // to be found not moveable, so the command goes out.
    move_thing(thing_command_parts(screen), assets(), protocol::ItemPlaceMap { { 1, 1, 7 } }, 99, 1, protocol::ItemPlaceMap { { 1, 2, 7 } }, 1);
    EXPECT_EQ(screen.outbox.commands.size(), 1u);
}

TEST(DragDrop, UnderANotMoveableItemTheThingBelowIsDragged)
{
    World world;
    protocol::CreatureThing wolf;
    wolf.id = wolf_id;
    wolf.name = "Wolf";
    // Stack positions are grass 0, wolf 1, pool 2. The pool on top cannot be moved, so the drag
    // takes the wolf at 1 and sends 99 in place of an item id.
    world.put(world.at(1, 0), { item(grass), wolf, item(pool) });
    world.drag(field_point(9, 6), field_point(10, 6));
    ASSERT_EQ(world.screen.outbox.commands.size(), 1u);
    const auto& move = std::get<command::MoveThing>(world.screen.outbox.commands[0]);
    EXPECT_EQ(move.item_id, 99);
    EXPECT_EQ(move.stack_pos, 1);
    EXPECT_EQ(move.count, 1);
    EXPECT_EQ(move.to, protocol::ItemPlace { protocol::ItemPlaceMap { world.at(2, 0) } });
}

TEST(DragDrop, SlotsAsTable)
{
    struct Case {
        const char* what;
        int32_t from_slot;
        int32_t to_slot;
        std::optional<protocol::ItemPlaceSlot> to; // None: nothing sent.
    };
    // The two items fill slots 0 and 1. An occupied slot and the first free one, 2, are valid
    // targets; slot 5 would leave a gap and sends nothing.
    const Case cases[] = {
        { "onto its own slot", 0, 0, std::nullopt },
        { "onto the other item's slot", 0, 1, protocol::ItemPlaceSlot { 66, 1 } },
        { "onto the free slot after the items", 0, 2, protocol::ItemPlaceSlot { 66, 2 } },
        { "onto a slot past that", 0, 5, std::nullopt },
    };
    for (const Case& c : cases) {
        World world;
        world.open_bag({ protocol::ItemThing { torch, 0 }, protocol::ItemThing { torch, 0 } });
        world.drag(container_slot_point(c.from_slot), container_slot_point(c.to_slot));
        if (!c.to) {
            EXPECT_TRUE(world.screen.outbox.commands.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(world.screen.outbox.commands.size(), 1u) << c.what;
        const auto& move = std::get<command::MoveThing>(world.screen.outbox.commands[0]);
        EXPECT_EQ(move.from, protocol::ItemPlace { (protocol::ItemPlaceSlot { 66, uint8_t(c.from_slot) }) }) << c.what;
        EXPECT_EQ(move.to, protocol::ItemPlace { *c.to }) << c.what;
    }

    // An inventory slot onto itself sends nothing; onto the ground it moves.
    World inventory;
    // An inventory place carries the slot number first and 0 second, unlike a bag place, where the
    // slot within the bag comes second.
    inventory.screen.world.inventory[5] = state::ItemThing { torch, 0 };
    const PointerPosition slot5 { layout.sidebar.x + 84 + 17, layout.sidebar.y + 206 + 17 };
    // Ten pixels is past the drag threshold but still on the same slot, so this tests a real drag
    // and not a click.
    inventory.drag(slot5, { slot5.x + 10, slot5.y + 1 });
    EXPECT_TRUE(inventory.screen.outbox.commands.empty());
    // The same world serves again: the first drag sent nothing, so the single command must come
    // from this one.
    inventory.drag(slot5, field_point(9, 6));
    ASSERT_EQ(inventory.screen.outbox.commands.size(), 1u);
    EXPECT_EQ(std::get<command::MoveThing>(inventory.screen.outbox.commands[0]).from,
        protocol::ItemPlace { (protocol::ItemPlaceSlot { 5, 0 }) });
}

} // namespace
} // namespace qm::client
