/*
 * Checks what a mouse click on the client's screen turns into: a queued command, a walk, an opened
 * menu or a change of the pointer's mode. Apart from the stack table, which needs no world, the
 * tests build a World around one player, lay things on fields near it, and then send presses and
 * releases through the mouse handlers or call the picking functions directly. The outcome is read
 * from the GameScreen: outbox, walking state, popup menu, pointer and messages. View fields count
 * from 1 and the player stands on (8, 6), so the field (dx, dy) away from the player is
 * field_point(8 + dx, 6 + dy).
 */
#include "client/input/map_clicks.h"

#include "client/input/mouse_input.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/view/game_view.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

namespace command = protocol::client;

const render::Assets& assets() { return testing::generated_assets(); }

// Object types of the generated content.
constexpr uint16_t grass = 100;
constexpr uint16_t roof = 104;
constexpr uint16_t wall = 110;
constexpr uint16_t gold = 130;
constexpr uint16_t vial = 131; // Used with another thing.
constexpr uint16_t torch = 135;

constexpr uint32_t player_id = 1;
constexpr uint32_t friend_id = 7;
// creature() builds the wolf and the friend alike except for id and name, yet a trade is accepted
// with friend_id and refused with this one. Keep the two ids as they are, or the tests that tell
// players from other creatures lose their meaning.
constexpr uint32_t wolf_id = 0x40000005;

// The unstretched 480 x 352 view at (178, 5) of a 1012 x 730 window.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Off);

// The window point at the middle of a view field.
PointerPosition field_point(int32_t fx, int32_t fy)
{
    // Fields are 32 pixels wide and high here and count from 1, hence the (fx - 1); the 16 moves
    // from the corner to the middle. The player's field (8, 6) gives x = 178 + 7 * 32 + 16 = 418
    // and y = 5 + 5 * 32 + 16 = 181.
    return { layout.map_view.x + (fx - 1) * 32 + 16, layout.map_view.y + (fy - 1) * 32 + 16 };
}

protocol::Thing item(uint16_t id, uint8_t data = 0) { return protocol::ItemThing { id, data }; }

protocol::Thing creature(uint32_t id, std::string name)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.name = std::move(name);
    thing.health = 100;
    thing.outfit.look_type = 1;
    return thing;
}

// A screen with one player on it. The click methods leave their results in `screen`, and nothing
// here clears them between clicks, so a test that needs a clean start makes a new World or resets
// those parts itself.
struct World {
    GameScreen screen = new_game_screen(assets().appearances);
    Position player;

    // The player on a meadow, in full light.
    explicit World(Position where = { 100, 100, 7 })
        : player(where)
    {
        screen.world.player_id = player_id;
        screen.world.player_position = player;
        // Light matters to clicks: under a world light of level 0, a Shift click two fields away
        // queues no look. Full light keeps that rule out of the tests that are about something
        // else.
        screen.effects.world_light = { true, 255, 255, 255, 255, 255, 255, 255, 255, 0 };
        testing::put_ground_field(screen.world, player, grass, std::get<protocol::CreatureThing>(creature(player_id, "Alba")));
    }

    Position at(int dx, int dy, int dz = 0) const
    {
        // A positive dz goes up, as floor 7 lies above floor 6 in these tests. The casts are
        // needed because the sums are int and braces do not allow narrowing.
        return { int16_t(player.x + dx), int16_t(player.y + dy), int8_t(player.z + dz) };
    }

    void put(const Position& position, std::vector<protocol::Thing> things)
    {
        // The list runs from the bottom of the stack, so the ground comes first and has index 0;
        // the thing after it is at index 1, which is the stack position the commands report.
        testing::put_things(screen.world, position, things);
    }

    // A left click with the modifiers held.
    void left_click(PointerPosition point, uint32_t modifiers = 0)
    {
        // The handlers take no modifiers as arguments, so they have to be on the pointer before
        // the first event. They stay there after the click until the next left_click() or
        // right_click() sets them again.
        screen.pointer->modifiers = modifiers;
        on_cursor_moved(screen, assets(), layout, point.x, point.y);
        on_left_press(screen, assets(), layout, point.x, point.y);
        on_left_release(screen, assets(), layout, point.x, point.y);
    }

    void right_click(PointerPosition point, uint32_t modifiers = 0)
    {
        screen.pointer->modifiers = modifiers;
        on_cursor_moved(screen, assets(), layout, point.x, point.y);
        // The press is given no point, so the cursor has to be moved to the field beforehand; only
        // the release carries the coordinates.
        on_right_press(screen);
        on_right_release(screen, assets(), layout, point.x, point.y);
    }

    // Both buttons: the right one first, then the left, released left first.
    void both_buttons(PointerPosition point)
    {
        // Sets no modifiers, so those already on the pointer apply. The two presses overlap on
        // purpose: the left button goes down and up while the right one is still held, which is
        // what makes this one click of both buttons.
        on_cursor_moved(screen, assets(), layout, point.x, point.y);
        on_right_press(screen);
        on_left_press(screen, assets(), layout, point.x, point.y);
        on_left_release(screen, assets(), layout, point.x, point.y);
        on_right_release(screen, assets(), layout, point.x, point.y);
    }
};

// A short name for the commands a click queued.
std::vector<std::string> command_names(const GameScreen& screen)
{
    // Each name carries just the ids that the table tests compare. Places, stack positions,
    // container numbers and traces are left out, so a test about those takes the command itself
    // out of the outbox. Commands without a name here, such as those for walking, become "other"
    // and still count as entries.
    std::vector<std::string> names;
    for (const protocol::ClientCommand& c : screen.outbox.commands)
        names.push_back(std::visit(
            [](const auto& v) -> std::string {
                using C = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<C, command::Look>)
                    return "look " + std::to_string(v.item_id);
                else if constexpr (std::is_same_v<C, command::UseItem>)
                    return "use " + std::to_string(v.item_id);
                else if constexpr (std::is_same_v<C, command::Attack>)
                    return "attack " + std::to_string(v.creature_id);
                else if constexpr (std::is_same_v<C, command::UseWith>)
                    return "use-with " + std::to_string(v.from_item_id) + " on " + std::to_string(v.to_item_id);
                else if constexpr (std::is_same_v<C, command::UseOnCreature>)
                    return "use-on " + std::to_string(v.creature_id);
                else if constexpr (std::is_same_v<C, command::MoveThing>)
                    return "move " + std::to_string(v.item_id) + " x" + std::to_string(v.count);
                else if constexpr (std::is_same_v<C, command::RequestTrade>)
                    return "trade " + std::to_string(v.partner_id);
                else
                    return "other";
            },
            c));
    return names;
}

using Names = std::vector<std::string>;

// Where a click sends the player: the destination still to be reached,
// else the end of the path planned there.
std::optional<Position> walk_destination(const GameScreen& screen)
{
    // A target that is still set wins over the path. Without one, the path's steps are added up
    // from the player's position: two steps of (1, 0) and one of (0, 1) from (100, 100, 7) end at
    // (102, 101, 7). The floor is not changed by any step.
    if (screen.walking.target)
        return screen.walking.target;
    // An empty path means that the player is not walking, and not that the destination is the
    // player's own field. The tests rely on this when they expect no walk at all.
    if (screen.walking.path.empty() || !screen.world.player_position)
        return std::nullopt;
    Position end = *screen.world.player_position;
    for (const Direction direction : screen.walking.path) {
        const Step step = direction_step(direction);
        end = { int16_t(end.x + step.dx), int16_t(end.y + step.dy), end.z };
    }
    return end;
}

// The player one floor below the top, with nothing over him: floor index 7
// is drawn.
World lower_world()
{
    return World({ 100, 100, 6 });
}

// A hand-made appearance table for the stack rules.
namespace hand {
constexpr uint16_t ground = 1;
constexpr uint16_t border = 2; // Stack order clip.
// The object type `wall` further up has the same name, so a test that opens this namespace must
// write hand::wall; the bare name would be ambiguous.
constexpr uint16_t wall = 3;   // Stack order bottom.
constexpr uint16_t plain = 4;
constexpr uint16_t forced = 5; // Force-use.
constexpr uint16_t splash = 6;
constexpr uint16_t unknown = 40; // No appearance.
} // namespace hand

content::AppearanceTable hand_table()
{
    content::AppearanceTable table;
    // Ids index this table directly. Seven entries cover the ids 0 to 6, with 0 left unused, so
    // hand::unknown (40) lies past the end and has no appearance. An item added above needs a
    // larger size and a larger item_count.
    table.items.resize(7);
    table.items[hand::ground].ground = true;
    table.items[hand::border].stack_order = content::StackOrder::Clip;
    table.items[hand::wall].stack_order = content::StackOrder::Bottom;
    table.items[hand::forced].force_use = true;
    table.items[hand::splash].splash = true;
    table.item_count = 6;
    return table;
}

// These make state things, the form the picking functions read from a stack, while item() and
// creature() make the protocol things that World::put() takes.
state::Thing stack_item(uint16_t id) { return state::ItemThing { id, 0 }; }
state::Thing stack_creature(uint32_t id)
{
    state::CreatureThing thing;
    thing.id = id;
    return thing;
}

// "item N@index", "creature N@index" or "none".
std::string describe(const MenuThing& thing)
{
    // The kind decides which id is valid to print: object_id for an item, creature_id for a
    // creature. Nothing picked has neither id nor index, so the result is the bare word.
    switch (thing.kind) {
    case MenuThing::Kind::Item:
        return "item " + std::to_string(thing.object_id) + "@" + std::to_string(thing.stack_position);
    case MenuThing::Kind::Creature:
        return "creature " + std::to_string(thing.creature_id) + "@" + std::to_string(thing.stack_position);
    case MenuThing::Kind::None:
        break;
    }
    return "none";
}

TEST(MapClicks, StackPicksAsTable)
{
    using namespace hand;
    const content::AppearanceTable table = hand_table();
    // One stack is given to three pickers, and their answers may differ: what a look shows, what a
    // use acts on, and what a "use with" is aimed at. The expected texts are in the form that
    // describe() prints.
    struct Case {
        const char* what;
        std::vector<state::Thing> stack;
        const char* look;
        const char* use;
        const char* target;
    };
    // The rows differ where the pickers do. With ground, creature 9 and item 4, look and target
    // take the creature at index 1 while use passes over it to item 4 at index 2. With a splash at
    // index 1, look takes the splash, but use and target go down to the ground at index 0. A
    // force-use item is taken by all three ahead of the creature, and an unknown item is taken
    // even though a plain item follows it.
    const Case cases[] = {
        { "empty", {}, "none", "none", "none" },
        { "ground alone", { stack_item(ground) }, "item 1@0", "item 1@0", "item 1@0" },
        { "ground and border", { stack_item(ground), stack_item(border) }, "item 2@1", "item 2@1", "item 2@1" },
        { "a thing on the ground", { stack_item(ground), stack_item(border), stack_item(plain) }, "item 4@2",
            "item 4@2", "item 4@2" },
        { "a creature over a thing", { stack_item(ground), stack_creature(9), stack_item(plain) }, "creature 9@1",
            "item 4@2", "creature 9@1" },
        { "a creature alone on the ground", { stack_item(ground), stack_creature(9) }, "creature 9@1", "item 1@0",
            "creature 9@1" },
        { "a splash under a creature", { stack_item(ground), stack_item(splash), stack_creature(9) }, "item 6@1",
            "item 1@0", "item 1@0" },
        { "force-use under a creature", { stack_item(ground), stack_item(forced), stack_creature(9) }, "item 5@1",
            "item 5@1", "item 5@1" },
        { "an unknown item stops the walks", { stack_item(ground), stack_item(unknown), stack_item(plain) },
            "item 40@1", "item 40@1", "item 40@1" },
        { "a wall on the ground", { stack_item(ground), stack_item(hand::wall) }, "item 3@1", "item 3@1", "item 3@1" },
    };
    // describe() prints no place, so this position is not part of what the rows compare.
    const Position here { 5, 5, 7 };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(look_thing(table, c.stack, here)), c.look) << c.what;
        EXPECT_EQ(describe(top_use_thing(table, c.stack, here)), c.use) << c.what;
        EXPECT_EQ(describe(use_target_on_tile(table, c.stack, here)), c.target) << c.what;
    }
}

TEST(MapClicks, FloorPickedThroughAnOpenRoof)
{
    // The player one floor below the top, nothing over the player: floor
    // index 7 is drawn, and a roof over a field is what a click there picks.
    World world = lower_world();
    // A floor above the player's is drawn one field to the left and one up. The offset (4, 1)
    // would be field (12, 7) on the player's own floor, and one floor up it shows at (11, 6). The
    // wall at (6, 0) moves from (14, 6) to (13, 5) in the same way.
    world.put(world.at(4, 1, 1), { item(roof) });    // Shows at field (11, 6) of floor 7.
    world.put(world.at(6, 0, 1), { item(wall) });    // A wall alone shows too, at (13, 5).
    world.put(world.at(-20, 0, 0), { item(grass) }); // Nothing else changes.
    const MapViewLayout view = map_view_layout(view_scene(world.screen), assets());
    ASSERT_EQ(view.top_floor, 7);
    struct Case {
        int32_t fx, fy;
        int32_t floor;
    };
    // The first two fields have something on floor 7 and give that floor. The last two have
    // nothing above them, so the pick falls through to the player's floor 6; (12, 7) is where the
    // roof would show without the shift.
    const Case cases[] = { { 11, 6, 7 }, { 13, 5, 7 }, { 12, 7, 6 }, { 8, 6, 6 } };
    for (const Case& c : cases) {
        const PointerPosition p = field_point(c.fx, c.fy);
        const PickedField field = screen_to_field(
            world.screen, assets(), layout, view, p.x - layout.map_view.x, p.y - layout.map_view.y);
        EXPECT_EQ(field, (PickedField { c.fx, c.fy, c.floor })) << c.fx << "," << c.fy;
    }
    // A field past the known tiles shows no floor at all.
    world.screen.world.tiles.clear();
    const PointerPosition p = field_point(3, 3);
    // The view layout is worked out again, because `view` was made while the tiles were still
    // there. Floor 0 is the answer for a field without a known tile.
    EXPECT_EQ(screen_to_field(world.screen, assets(), layout, map_view_layout(view_scene(world.screen), assets()),
                  p.x - layout.map_view.x, p.y - layout.map_view.y)
                  .floor,
        0);
}

TEST(MapClicks, AFieldsCentrePicksThatField)
{
    // Cut to 480 x 352, stretched a little, stretched a lot, and squeezed.
    const ScreenLayout layouts[] = {
        layout,
        compute_screen_layout(1012, 730, 0, Stretching::Allowed),
        compute_screen_layout(1920, 1080, 0, Stretching::Allowed),
        compute_screen_layout(1920, 1080, 0, Stretching::Off),
        compute_screen_layout(800, 480, 0, Stretching::Allowed),
    };
    World world;
    // The view depends on the scene and not on the window's size, so one serves for all the
    // layouts below.
    const MapViewLayout view = map_view_layout(view_scene(world.screen), assets());
    for (const ScreenLayout& each : layouts)
        for (int32_t fx = 1; fx <= 15; ++fx)
            for (int32_t fy = 1; fy <= 11; ++fy) {
                // In a stretched view a field need not be a whole number of pixels wide, so
                // rounding could push a point into the next field. Going from field to point and
                // back for all 15 * 11 = 165 fields of each layout shows that the two conversions
                // agree.
                const PointerPosition p = view_field_centre(each, fx, fy);
                ASSERT_TRUE(rect_contains(each.map_view, p.x, p.y)) << each.map_view.w << " " << fx << "," << fy;
                const PickedField field
                    = screen_to_field(world.screen, assets(), each, view, p.x - each.map_view.x, p.y - each.map_view.y);
                EXPECT_EQ(field.x, fx) << each.map_view.w << "x" << each.map_view.h;
                EXPECT_EQ(field.y, fy) << each.map_view.w << "x" << each.map_view.h;
            }
    // Ties the client's own function to the test's field_point(): in the unstretched view both
    // must give the same pixel.
    EXPECT_EQ(view_field_centre(layout, 8, 6), field_point(8, 6));
}

TEST(MapClicks, CreatureUnderAHigherGroundCannotBeClicked)
{
    World world = lower_world();
    world.put(world.at(3, 0), { item(grass), creature(wolf_id, "Wolf") });
    const PointerPosition p = field_point(11, 6);
    // The view layout is computed inside the lambda, so each call sees the tiles as they are then.
    // A layout kept from before the roof was put there could miss the change.
    const auto hit = [&] {
        return creature_at_point(world.screen, layout, map_view_layout(view_scene(world.screen), assets()), assets(),
            p.x - layout.map_view.x, p.y - layout.map_view.y);
    };
    EXPECT_EQ(hit(), std::optional<uint32_t>(wolf_id));
    // A roof one floor up over that field hides the wolf from the pointer.
    world.put(world.at(4, 1, 1), { item(roof) });
    EXPECT_EQ(hit(), std::nullopt);
}

TEST(MapClicks, SchemesAsTable)
{
    enum class Button { Left, Right, Both };
    struct Case {
        const char* what;
        bool classic;
        Button button;
        uint32_t modifiers;
        // Offset (1, 0) holds the torch, (0, 1) the wolf and (0, 0) the player.
        int dx, dy; // The clicked field from the player's.
        Names commands;
        bool menu;
    };
    const std::string torch_id = std::to_string(torch);
    const std::string wolf = std::to_string(wolf_id);
    // The commands and the menu exclude each other: a row that opens the menu queues nothing. The
    // "look 99" row is a look at the wolf, since a creature on a field is sent as item id 99 and
    // not by its own id.
    const Case cases[] = {
        { "other: Shift looks", false, Button::Left, key::Shift, 1, 0, { "look " + torch_id }, false },
        { "other: Ctrl uses", false, Button::Left, key::Ctrl, 1, 0, { "use " + torch_id }, false },
        { "other: Alt attacks", false, Button::Left, key::Alt, 0, 1, { "attack " + wolf }, false },
        { "other: Alt on the own field attacks nobody", false, Button::Left, key::Alt, 0, 0, {}, false },
        { "other: a right click opens the menu", false, Button::Right, 0, 1, 0, {}, true },
        { "other: both buttons are a right click", false, Button::Both, 0, 1, 0, {}, true },
        { "classic: a right click uses", true, Button::Right, 0, 1, 0, { "use " + torch_id }, false },
        { "classic: a right click attacks", true, Button::Right, 0, 0, 1, { "attack " + wolf }, false },
        { "classic: Ctrl and left open the menu", true, Button::Left, key::Ctrl, 1, 0, {}, true },
        { "classic: both buttons look", true, Button::Both, 0, 1, 0, { "look " + torch_id }, false },
        { "classic: Shift looks", true, Button::Left, key::Shift, 0, 1, { "look 99" }, false },
    };
    for (const Case& c : cases) {
        // A new World for each row, so that no command, menu or walk of one row is counted in the
        // next.
        World world;
        world.screen.settings.options.classic_control = c.classic;
        world.put(world.at(1, 0), { item(grass), item(torch) });
        world.put(world.at(0, 1), { item(grass), creature(wolf_id, "Wolf") });
        const PointerPosition point = field_point(8 + c.dx, 6 + c.dy);
        if (c.button == Button::Left)
            world.left_click(point, c.modifiers);
        else if (c.button == Button::Right)
            world.right_click(point, c.modifiers);
        else
            world.both_buttons(point);
        EXPECT_EQ(command_names(world.screen), c.commands) << c.what;
        EXPECT_EQ(world.screen.popup_menu.has_value(), c.menu) << c.what;
        // Whatever the click did, it has to end with the pointer at rest. For both buttons this
        // also shows that the second release does not start another action.
        EXPECT_EQ(world.screen.pointer->mode, PointerMode::Idle) << c.what;
        EXPECT_FALSE(walk_destination(world.screen)) << c.what;
    }
}

TEST(MapClicks, ClassicShiftAndCtrlWithNothingToLookAtAttackOrUse)
{
    // A grass that must be used, under a place of the stack that shows
    // nothing: the field offers a use and nothing to look at.
    static const render::Assets forced = [] {
        // A table of its own, loaded afresh, because the change below must not reach the assets()
        // that the other tests share. Being static, it is loaded once, when the test first runs.
        render::Assets assets = testing::load_generated_assets();
        assets.appearances.items.at(grass).force_use = true;
        return assets;
    }();
    struct Case {
        const char* what;
        bool classic;
        uint32_t modifiers;
        Names commands;
        bool menu;
    };
    const std::string grass_id = std::to_string(grass);
    const Case cases[] = {
        { "classic: Shift uses", true, key::Shift, { "use " + grass_id }, false },
        { "classic: Ctrl uses", true, key::Ctrl, { "use " + grass_id }, false },
        { "other: Shift has nothing to look at", false, key::Shift, {}, false },
        { "other: Ctrl uses", false, key::Ctrl, { "use " + grass_id }, false },
    };
    for (const Case& c : cases) {
        World world;
        world.screen.settings.options.classic_control = c.classic;
        // The NoThing is pushed onto the finished tile, which gives a stack of grass at index 0
        // and nothing at index 1. That empty top is why a look finds no thing, while the force-use
        // grass below can still be used.
        state::Tile tile = state::tile_from_things(world.screen.world, { item(grass) });
        tile.stack.push_back(state::NoThing {});
        state::put_tile(world.screen.world, world.at(1, 0), tile);
        const PointerPosition point = field_point(9, 6);
        // Called directly, as the click methods of World pass the shared assets() and not
        // `forced`. It takes its point relative to the map view, so the view's corner is
        // subtracted first.
        click_map_thing(world.screen, forced, layout, point.x - layout.map_view.x, point.y - layout.map_view.y,
            c.modifiers);
        EXPECT_EQ(command_names(world.screen), c.commands) << c.what;
        EXPECT_EQ(world.screen.popup_menu.has_value(), c.menu) << c.what;
    }
}

TEST(MapClicks, PlainLeftClickWalksThere)
{
    World world;
    // Field (13, 9) is 13 - 8 = 5 to the right of the player and 9 - 6 = 3 down, which makes the
    // destination (105, 103, 7).
    world.left_click(field_point(13, 9));
    EXPECT_EQ(walk_destination(world.screen), world.at(5, 3));
    for (const std::string& name : command_names(world.screen))
        EXPECT_EQ(name, "other"); // Walking only: no look, use or attack.
    // The same click with a modifier follows the scheme instead.
    World looked;
    looked.left_click(field_point(13, 9), key::Shift);
    EXPECT_FALSE(walk_destination(looked.screen));
    EXPECT_EQ(command_names(looked.screen), Names { "look " + std::to_string(grass) });
}

TEST(MapClicks, AttackTogglesAndStopsFollowing)
{
    World world;
    world.put(world.at(0, 1), { item(grass), creature(wolf_id, "Wolf") });
    // Following is set by hand, to show that an attack on the same creature ends it.
    world.screen.combat.follow_id = wolf_id;
    world.left_click(field_point(8, 7), key::Alt);
    EXPECT_EQ(world.screen.combat.attack_id, wolf_id);
    EXPECT_EQ(world.screen.combat.follow_id, std::nullopt);
    // The same click again ends the attack. The server is told with creature id 0, which is the
    // "attack 0" expected below.
    world.left_click(field_point(8, 7), key::Alt);
    EXPECT_EQ(world.screen.combat.attack_id, std::nullopt);
    EXPECT_EQ(command_names(world.screen), (Names { "attack " + std::to_string(wolf_id), "attack 0" }));
}

TEST(MapClicks, DarkFieldsCannotBeSeenButTheNeighboursCan)
{
    World world;
    world.screen.effects.world_light = {};
    world.screen.effects.world_light.set = true; // A world light of level 0: darkness.
    // The first heap is two fields away, at (10, 6); the second touches the player's field at a
    // corner, at (9, 7). In darkness only the second can be looked at.
    world.put(world.at(2, 0), { item(grass), item(gold, 3) });
    world.put(world.at(1, 1), { item(grass), item(gold, 3) });
    world.left_click(field_point(10, 6), key::Shift);
    EXPECT_TRUE(world.screen.outbox.commands.empty());
    bool told = false;
    // A slot may be empty, so it is tested before its kind is read. The refusal may be in any
    // slot; one message of kind 22 is enough.
    for (const auto& slot : world.screen.effects.messages.slots)
        told = told || (slot && slot->kind == 22);
    EXPECT_TRUE(told);
    world.left_click(field_point(9, 7), key::Shift);
    EXPECT_EQ(command_names(world.screen), Names { "look " + std::to_string(gold) });
}

TEST(MapClicks, FreeContainerNumberIsFifteenWhenAllAreUsed)
{
    World world;
    EXPECT_EQ(free_container_number(world.screen), 0);
    // With 0 and 2 taken the answer is 1: the lowest gap is used, and not the number after the
    // highest.
    world.screen.world.containers[0] = {};
    world.screen.world.containers[2] = {};
    EXPECT_EQ(free_container_number(world.screen), 1);
    for (uint8_t n = 0; n < 15; ++n)
        world.screen.world.containers[n] = {};
    EXPECT_EQ(free_container_number(world.screen), 15);
    // A torch used from the inventory opens in number 15 then.
    world.screen.world.inventory[5] = state::ItemThing { torch, 0 };
    // In this scheme a right click uses the item at once; in the other one it would open the menu
    // and queue nothing.
    world.screen.settings.options.classic_control = true;
    world.right_click({ layout.sidebar.x + 84 + 10, layout.sidebar.y + 206 + 10 });
    ASSERT_EQ(world.screen.outbox.commands.size(), 1u);
    // The lookup is valid because the ASSERT above stops the test unless there is one command.
    // std::get throws if that command is of another kind.
    const auto& use = std::get<command::UseItem>(world.screen.outbox.commands[0]);
    EXPECT_EQ(use.container, 15);
    EXPECT_EQ(use.place, protocol::ItemPlace { (protocol::ItemPlaceSlot { 5, 0 }) });
}

TEST(MapClicks, UseWithFromAContainerSlotCarriesItsStartAndTime)
{
    World world;
    world.screen.settings.options.classic_control = true;
    world.screen.world.containers[3] = state::Container { 134, "bag", 8, false, { protocol::ItemThing { vial, 0 } } };
    open_side_window(world.screen.panels.side_windows, SideWindowKind::Container, 3, 120, 60);
    world.put(world.at(1, 0), { item(grass), item(torch) });
    // The container is the only side window open, so it starts at the top of their area, 349
    // pixels down the sidebar. The Battle window in the next test is measured from the same
    // height.
    const int32_t top = layout.sidebar.y + 349;
    const PointerPosition slot0 { layout.sidebar.x + 11 + 17, top + 19 + 17 };
    world.right_click(slot0);
    ASSERT_EQ(world.screen.pointer->mode, PointerMode::UseWith);
    // Has to come between the two clicks: the trace's elapsed time runs from the click on the vial
    // to the click on the target, and is expected to be 750.
    set_clock(world.screen, std::chrono::milliseconds(750));
    world.left_click(field_point(9, 6));
    ASSERT_EQ(world.screen.outbox.commands.size(), 1u);
    const auto& use = std::get<command::UseWith>(world.screen.outbox.commands[0]);
    // An item in container 3 is addressed with 67, followed by its slot in the container.
    const protocol::ItemPlace slot = protocol::ItemPlaceSlot { 67, 0 };
    EXPECT_EQ(use.from, slot);
    EXPECT_EQ(use.from_item_id, vial);
    EXPECT_EQ(use.to_item_id, torch);
    EXPECT_EQ(use.to_stack_pos, 1);
    ASSERT_TRUE(use.trace);
    EXPECT_EQ(use.trace->first, (protocol::ClickSpot { protocol::ClickSpotPlace { slot } }));
    // The start is named by its place, but the end by its offset from the player: field (9, 6) is
    // (1, 0) away.
    EXPECT_EQ(use.trace->second, (protocol::ClickSpot { protocol::ClickSpotOffset { 1, 0 } }));
    EXPECT_EQ(use.trace->elapsed_ms, 750u);
    EXPECT_EQ(world.screen.pointer->mode, PointerMode::Idle);
}

TEST(MapClicks, UseWithAimedAtAPlayer)
{
    // On the map a player is a target thing like any other.
    World world;
    world.put(world.at(1, 0), { item(grass), creature(friend_id, "Brant") });
    world.screen.pointer->menu_context.use_thing
        = MenuThing { MenuThing::Kind::Item, 0, protocol::ItemPlaceSlot { 3, 0 }, vial, 0, 1 };
    // Stands in for the right click on the item: the mode and the remembered thing are all that
    // the release needs to finish the use.
    world.screen.pointer->mode = PointerMode::UseWith;
    on_left_release(world.screen, assets(), layout, field_point(9, 6).x, field_point(9, 6).y);
    // On the map the target is the thing on the field, sent as item id 99. A command aimed at the
    // creature itself would read "use-on 7".
    EXPECT_EQ(command_names(world.screen), Names { "use-with " + std::to_string(vial) + " on 99" });

    // In the Battle window it is refused.
    World battle;
    battle.put(battle.at(1, 0), { item(grass), creature(friend_id, "Brant") });
    battle.screen.world.known_creatures.assign(150, 0);
    // The battle list holds indexes into known_creatures and not creature ids, so entry 4 has to
    // be filled with the friend for the list's 4 to mean that player.
    battle.screen.world.known_creatures[4] = friend_id;
    battle.screen.panels.battle_list = { 4 };
    open_side_window(battle.screen.panels.side_windows, SideWindowKind::Battle, 0, 120, 57);
    battle.screen.pointer->menu_context.use_thing = world.screen.pointer->menu_context.use_thing;
    battle.screen.pointer->mode = PointerMode::UseWith;
    const int32_t row_y = layout.sidebar.y + 349 + 15 + 5;
    on_left_release(battle.screen, assets(), layout, layout.sidebar.x + 30, row_y);
    EXPECT_TRUE(battle.screen.outbox.commands.empty());
    ASSERT_TRUE(battle.screen.effects.status_line);
    EXPECT_EQ(battle.screen.effects.status_line->text, "You are not allowed to shoot directly on players.");
}

TEST(MapClicks, TradeNeedsAnotherPlayer)
{
    World world;
    world.put(world.at(1, 0), { item(grass), creature(friend_id, "Brant") });
    world.put(world.at(0, 1), { item(grass), creature(wolf_id, "Wolf") });
    // A trade takes its item from look_thing, while "use with" reads use_thing.
    const MenuThing offered { MenuThing::Kind::Item, 0, protocol::ItemPlaceSlot { 3, 0 }, gold, 0, 5 };
    for (auto [dx, dy, expected] : { std::tuple { 1, 0, Names { "trade " + std::to_string(friend_id) } },
             std::tuple { 0, 1, Names {} }, std::tuple { 0, 0, Names {} } }) {
        // One World serves all three rounds, so what the last one queued or reported is cleared
        // first. The mode is set again below because each release returns it to Idle.
        world.screen.outbox.commands.clear();
        world.screen.effects.status_line.reset();
        world.screen.pointer->menu_context.look_thing = offered;
        world.screen.pointer->mode = PointerMode::ChooseTradePartner;
        const PointerPosition p = field_point(8 + dx, 6 + dy);
        on_left_release(world.screen, assets(), layout, p.x, p.y);
        EXPECT_EQ(command_names(world.screen), expected) << dx << "," << dy;
        // Each round has one of two outcomes: a trade command and no status line, or a status line
        // and no command. The wolf and the player's own field give the second.
        EXPECT_EQ(world.screen.effects.status_line.has_value(), expected.empty()) << dx << "," << dy;
        EXPECT_EQ(world.screen.pointer->mode, PointerMode::Idle);
    }
}

TEST(MapClicks, MinimapClickWalksOnThePlayersLevel)
{
    World world;
    // The mini-map's middle is the player; at zoom 2 a pixel is a field.
    world.left_click({ layout.sidebar.x + 64 + 10, layout.sidebar.y + 60 - 4 });
    // Ten pixels right of the middle and four above it give (110, 96), and the floor stays 7, the
    // player's own.
    EXPECT_EQ(walk_destination(world.screen), world.at(10, -4));
}

} // namespace
} // namespace qm::client
