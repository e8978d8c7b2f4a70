/*
 * Builds small tile worlds and checks what the map view makes of them: which floors and fields are
 * seen, where creatures, effects and messages land, and how light and label colours come out. Most
 * drawing tests go through World, which fills a GameScreen's world tile by tile; view_scene then
 * turns the screen into the input for a draw into a DrawList, and the test reads back labels,
 * commands or the light grid. The clock inside the screen decides the moment drawn, so it must be
 * set before the scene is taken. Effects, colours and message boxes are also tested directly
 * through their own functions.
 */
#include "client/view/game_view.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/view/labels.h"
#include "client/view/message_drawing.h"
#include "client/view/view_grid.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::client {
namespace {

// Object types of the generated content.
constexpr uint16_t grass = 100;
constexpr uint16_t roof = 104;
// Roof and wall both hide the floor below when they lie over the player, while a tree does not.
// The top floor tests depend on that difference.
constexpr uint16_t wall = 110;
constexpr uint16_t tree = 120;
constexpr uint16_t torch = 135;
// A translucent thing: it sets field_translucent on its field and lets part of the light from
// below through.
constexpr uint16_t pane = 137;

// One shared, read-only set. A test that needs other values copies the table first, as the magic
// effect test does.
const render::Assets& assets() { return testing::generated_assets(); }

// The look type is not empty, so the creature is drawn. Tests for invisible creatures clear the
// outfit afterwards.
protocol::CreatureThing creature(uint32_t id, std::string name, uint8_t health = 100)
{
    protocol::CreatureThing thing;
    thing.id = id;
    thing.name = std::move(name);
    thing.health = health;
    thing.outfit.look_type = 1;
    thing.facing = protocol::Facing::South;
    return thing;
}

// A screen with a player position and no tiles yet. The position is held twice, here and in
// screen.world, and the constructor copies it only once. A test that moves the player must assign
// both, or the grid and the drawing would use different centres. Copies are independent, so one
// base can serve several variants.
struct World {
    GameScreen screen = new_game_screen(assets().appearances);
    Position player { 100, 100, 7 };

    World()
    {
        screen.world.player_id = 1;
        screen.world.player_position = player;
    }

    // Takes the full content of the tile from the bottom up, which is why callers name the grass
    // again when they put something on the meadow. Creatures are also registered with their
    // position, since the tile alone does not fill the creature records.
    void put(const Position& position, std::vector<protocol::Thing> things)
    {
        state::put_tile(screen.world, position, state::tile_from_things(screen.world, things));
        for (const auto& thing : things)
            if (const auto* c = std::get_if<protocol::CreatureThing>(&thing))
                state::see_creature(screen.world, *c, position);
    }

    // A meadow of grass around the player on its floor.
    void meadow() { testing::put_ground_field(screen.world, player, grass); }

    ViewTileGrid grid() const
    {
        return view_tile_grid(screen.world, assets().appearances, player, view_world_light(view_scene(screen)));
    }

    // The top floor, found from the whole view and from the world alone,
    // which must agree.
    int32_t top_floor() const
    {
        const int32_t from_view = top_visible_floor(grid());
        EXPECT_EQ(top_visible_floor_around(screen.world, assets().appearances, player), from_view);
        return from_view;
    }
};

protocol::Thing item(uint16_t id) { return protocol::ItemThing { id, 0 }; }

// The player stands on field (8, 6) of the view. Each floor up adds one to x and y of the position
// that a field shows: from (10, 10, 0), field (8, 6) of floor 1 is (11, 11, 1). From ground level
// up the floor index equals the level; underground the player's index is 2, which leaves room for
// two floors below.
TEST(ViewGrid, FloorsAboveShiftSouthEast)
{
    const Position player { 100, 100, 7 };
    EXPECT_EQ(player_floor_index(7), 7);
    EXPECT_EQ(player_floor_index(0), 0);
    EXPECT_EQ(player_floor_index(-1), 2);
    EXPECT_EQ(view_field_position(player, 7, 8, 6, 7), player);
    const Position ground { 10, 10, 0 };
    EXPECT_EQ(view_field_position(ground, 0, 8, 6, 1), (Position { 11, 11, 1 }));
    EXPECT_EQ(view_field_position(ground, 0, 0, 0, 0), (Position { 2, 4, 0 }));
    // Index 0 is two levels below the player's index 2, so from level -8 it would be -10, which is
    // out of range. Index 2 is level -8 itself and is still valid.
    EXPECT_FALSE(floor_in_range({ 0, 0, -8 }, 2, 0));
    EXPECT_TRUE(floor_in_range({ 0, 0, -8 }, 2, 2));
    // Column 17 would be x 32767 + 9 and row 0 would be y -32768 - 6. Both stop at the end of the
    // 16-bit range instead of wrapping to the far side of the world.
    EXPECT_EQ(view_field_position({ 32767, -32768, 0 }, 0, 17, 0, 0), (Position { 32767, -32768, 0 }));
}

// The player is on floor 6, so floor 7 is drawn unless something on it covers the player. Each
// variant changes a copy of the same open meadow, and a result of 6 means that floor 7 is left
// out.
TEST(ViewGrid, TopFloorFollowsWhatCoversThePlayer)
{
    World world;
    world.player = { 100, 100, 6 };
    world.screen.world.player_position = world.player;
    world.meadow();
    EXPECT_EQ(world.top_floor(), 7);

    // A roof straight above the player.
    World above = world;
    above.put({ 100, 100, 7 }, { item(roof) });
    EXPECT_EQ(above.top_floor(), 6);

    // A roof one field south-east on the floor above, drawn over the player.
    World south_east = world;
    // A thing one floor up is drawn one field up and left: x gives 101 - 100 + 8 - 1 = 8 and y
    // gives 6, exactly the player's field.
    south_east.put({ 101, 101, 7 }, { item(roof) });
    EXPECT_EQ(south_east.top_floor(), 6);

    // A wall there (stack order bottom) covers as well; a tree does not hide.
    World walled = world;
    walled.put({ 101, 101, 7 }, { item(wall) });
    EXPECT_EQ(walled.top_floor(), 6);
    World treed = world;
    treed.put({ 101, 101, 7 }, { item(tree) });
    EXPECT_EQ(treed.top_floor(), 7);

    // A wall beside the player makes its probe ignored: a roof above the
    // west field alone no longer limits the floors.
    World window = world;
    window.put({ 99, 100, 6 }, { item(grass), item(wall) });
    window.put({ 99, 100, 7 }, { item(roof) });
    EXPECT_EQ(window.top_floor(), 7);
    // The same roof without the wall does limit the floors, which shows that the wall alone made
    // the difference above.
    World no_window = world;
    no_window.put({ 99, 100, 7 }, { item(roof) });
    EXPECT_EQ(no_window.top_floor(), 6);
}

TEST(ViewGrid, FieldFlagsMarkGroundsPanesAndTheFieldsAroundACreature)
{
    World world;
    // Turns view fields into map positions, so that the tiles below can be placed by the same
    // field numbers as the checks use.
    const auto at = [&](int32_t fx, int32_t fy, int32_t floor) {
        return view_field_position(world.player, 7, fx, fy, floor);
    };
    // Creatures in two corners and the middle of the player's floor, one on
    // the floor below; grass, a pane on grass, and a creature on no ground.
    world.put(at(0, 0, 7), { item(grass), creature(0x40000001, "A") });
    world.put(at(17, 13, 7), { creature(0x40000002, "B") });
    world.put(at(9, 4, 7), { item(grass), item(pane), creature(0x40000003, "C") });
    world.put(at(3, 10, 6), { item(grass), creature(0x40000004, "D") });
    world.put(at(12, 2, 7), { item(grass), item(torch), item(torch) });
    const ViewTileGrid grid = world.grid();

    struct Spot {
        int32_t fx;
        int32_t fy;
        int32_t floor;
    };
    // Must list the same fields as the creatures put down above; the expected flags are worked out
    // from it.
    const Spot creatures[] = { { 0, 0, 7 }, { 17, 13, 7 }, { 9, 4, 7 }, { 3, 10, 6 } };
    for (int32_t floor = 5; floor <= 7; ++floor)
        for (int32_t fx = 0; fx < view_fields_x; ++fx)
            for (int32_t fy = 0; fy < view_fields_y; ++fy) {
                bool near = false;
                // Near means the creature's own field and the eight around it, on the same floor
                // only. At the corner (0, 0) just four of those nine fields exist, so this also
                // checks the clipping at the edges.
                for (const Spot& spot : creatures)
                    near = near || (spot.floor == floor && std::abs(spot.fx - fx) <= 1 && std::abs(spot.fy - fy) <= 1);
                EXPECT_EQ((field_flags_in_view(grid, fx, fy, floor) & field_creatures_near) != 0, near)
                    << fx << "," << fy << " floor " << floor;
            }

    const auto ground_bits = [&](int32_t fx, int32_t fy, int32_t floor) {
        return field_flags_in_view(grid, fx, fy, floor) & (field_ground_first | field_translucent);
    };
    EXPECT_EQ(ground_bits(0, 0, 7), field_ground_first);
    EXPECT_EQ(ground_bits(9, 4, 7), field_ground_first | field_translucent);
    // A tile that holds only a creature has no ground, and the next field has no tile at all.
    // Neither may claim a ground.
    EXPECT_EQ(ground_bits(17, 13, 7), 0);
    EXPECT_EQ(ground_bits(5, 5, 7), 0);
    // The last column is 17 and the last floor 7. Beyond them the answer is no flags, so callers
    // may ask about neighbours without checking the range first.
    EXPECT_EQ(field_flags_in_view(grid, 18, 0, 7), 0);
    EXPECT_EQ(field_flags_in_view(grid, 0, 0, 8), 0);
    // Counts grounds, items and creatures alike: grass and A, B alone, grass with pane and C, and
    // grass with two torches.
    EXPECT_EQ(grid.things_on_floor[7], 2u + 1u + 3u + 3u);
    EXPECT_EQ(grid.things_on_floor[6], 2u);
    EXPECT_EQ(grid.things_on_floor[5], 0u);
}

// Frames last 100 ms. Started at 1000, the effect shows frame (1420 - 1000) / 100 = 4, the last of
// five, and is over at 1500. It is not shown before its start either.
TEST(Effects, MagicEffectFrames)
{
    // A copy, so that setting the frame count does not change the assets for other tests.
    content::AppearanceTable table = assets().appearances;
    table.effects[5].frames = 5;
    TimedEffects effects { { 1000, timed_effect::MagicEffect { { 100, 100, 7 }, 5 } } };
    const Position player { 100, 100, 7 };
    const auto at = [&](ScreenMs now) { return effects_in_view(effects, now, table, player, 7); };
    ASSERT_EQ(at(1420).size(), 1u);
    EXPECT_EQ(std::get<view_effect::Magic>(at(1420)[0].kind).frame, 4);
    EXPECT_EQ(at(1420)[0].field_x, 8);
    EXPECT_EQ(at(1420)[0].field_y, 6);
    EXPECT_TRUE(at(1500).empty());
    EXPECT_TRUE(at(999).empty());
}

// Three fields are 96 pixels, flown in 150 ms. Halfway the missile is at 256 + 48 = 304 pixels,
// which is given as field 10 with an offset of -16: it belongs to the field it is nearing, not the
// one it left.
TEST(Effects, MissileFlight)
{
    const Position player { 100, 100, 7 };
    TimedEffects effects { { 0, timed_effect::Missile { { 100, 100, 7 }, { 103, 100, 7 }, 1 } } };
    struct Case {
        ScreenMs now;
        int32_t field_x;
        int32_t offset_x;
    };
    // From field (8, 6) to (11, 6) in 150 ms.
    const Case cases[] = { { 0, 8, 0 }, { 75, 10, -16 }, { 150, 11, 0 } };
    for (const Case& c : cases) {
        const auto shown = effects_in_view(effects, c.now, assets().appearances, player, 7);
        ASSERT_EQ(shown.size(), 1u) << c.now;
        const auto& missile = std::get<view_effect::Missile>(shown[0].kind);
        EXPECT_EQ(shown[0].field_x, c.field_x) << c.now;
        EXPECT_EQ(missile.offset_x, c.offset_x) << c.now;
        // Field and offset together must give a straight line in time, wherever the change of
        // field falls.
        EXPECT_EQ(shown[0].field_x * 32 + missile.offset_x, 256 + 2 * int32_t(c.now) * 96 / 300) << c.now;
        EXPECT_EQ(missile.direction, 2);
    }
    // The missile is still shown at exactly 150 ms, on its target, and gone one millisecond later.
    EXPECT_TRUE(effects_in_view(effects, 151, assets().appearances, player, 7).empty());
    EXPECT_EQ(missile_pattern(assets().appearances.missiles[1], 2), (std::pair<int32_t, int32_t> { 2, 1 }));

    // Between two floors, or with an end outside the view: not drawn.
    TimedEffects floors { { 0, timed_effect::Missile { { 100, 100, 7 }, { 102, 100, 6 }, 1 } } };
    EXPECT_TRUE(effects_in_view(floors, 10, assets().appearances, player, 7).empty());
    // The target is twenty fields east, which would be column 28. One end out of view is enough to
    // leave the whole flight out.
    TimedEffects far { { 0, timed_effect::Missile { { 100, 100, 7 }, { 120, 100, 7 }, 1 } } };
    EXPECT_TRUE(effects_in_view(far, 10, assets().appearances, player, 7).empty());
}

// The time goes by the longer axis: 150 ms for each started group of three fields, so 3 takes 150,
// 4 takes 300 and (6, 6) also 300. Directions run clockwise from north as 0, with y growing to the
// south. A flight far from the diagonal counts as straight, so (5, 1) is east.
TEST(Effects, MissileTimesAndDirections)
{
    const std::pair<std::pair<int32_t, int32_t>, int32_t> flights[] = {
        { { 0, 0 }, 0 }, { { 1, 0 }, 150 }, { { 3, 0 }, 150 }, { { 4, 0 }, 300 }, { { 6, 6 }, 300 }, { { 9, 0 }, 450 },
    };
    for (const auto& [d, time] : flights)
        EXPECT_EQ(missile_flight_ms(d.first, d.second), time) << d.first << "," << d.second;
    const std::pair<std::pair<int32_t, int32_t>, uint8_t> directions[] = {
        { { 0, -1 }, 0 }, { { 1, -1 }, 1 }, { { 1, 0 }, 2 }, { { 1, 1 }, 3 }, { { 0, 1 }, 4 }, { { -1, 1 }, 5 },
        { { -1, 0 }, 6 }, { { -1, -1 }, 7 }, { { 5, 1 }, 2 }, { { 1, 5 }, 4 }, { { -5, -1 }, 6 },
    };
    for (const auto& [d, direction] : directions)
        EXPECT_EQ(missile_direction(d.first, d.second), direction) << d.first << "," << d.second;
}

TEST(Effects, AnimatedTextRises)
{
    const Position player { 100, 100, 7 };
    TimedEffects effects { { 0, timed_effect::AnimatedText { "12", { 101, 100, 7 }, 180 } } };
    const auto shown = effects_in_view(effects, 1099, assets().appearances, player, 7);
    ASSERT_EQ(shown.size(), 1u);
    // The text has risen 20 by the last millisecond it is shown; at 1100 it is removed.
    EXPECT_EQ(std::get<view_effect::Text>(shown[0].kind).rise, 20);
    EXPECT_TRUE(effects_in_view(effects, 1100, assets().appearances, player, 7).empty());
    EXPECT_EQ(active_effect_items(effects, 500, assets().appearances, MissileCount::Include).size(), 1u);
    TimedEffects missile { { 0, timed_effect::Missile { player, { 102, 100, 7 }, 1 } } };
    EXPECT_EQ(active_effect_items(missile, 0, assets().appearances, MissileCount::Include).size(), 1u);
    // Skip leaves missiles out of the result, even one that is in flight at that moment.
    EXPECT_TRUE(active_effect_items(missile, 0, assets().appearances, MissileCount::Skip).empty());
}

// Returns the labels of one full draw, or none if nothing could be drawn. The moment comes from
// the clock in world.screen, so a test about movement has to set that clock first. The map
// measures 480 by 352 pixels, 15 by 11 fields of 32.
std::vector<CreatureLabel> draw_labels_of(const World& world, ScreenMs)
{
    render::DrawList list = render::make_draw_list({ 480, 352 });
    MapPainter map { render::make_painter(list, &assets()), {} };
    const auto result = draw_map_view(map, view_scene(world.screen), assets());
    return result ? result->labels : std::vector<CreatureLabel> {};
}

// The tile already holds the creature at its goal, field (9, 6), and the step only shifts where it
// is drawn. While it straddles two fields it must still give exactly one label.
TEST(FieldDrawing, WalkingCreatureIsDrawnOnceOnTheFieldItReached)
{
    World world;
    world.meadow();
    world.put(world.player, { item(grass), creature(1, "Me") });
    // Creature 5 stepped east from (99, 100) onto (100 + 0, ...): it stands
    // on field (8, 6) of the view once moved; start with its tile at x 100.
    world.put({ 101, 100, 7 }, { item(grass), creature(5, "Walker") });
    // One field east, taking 320 ms from time 0.
    world.screen.effects.steps[5] = StepAnimation { 1, 0, 320, 0, 0, false };
    for (const ScreenMs now : { 0, 100, 160, 200, 319, 320 }) {
        set_clock(world.screen, std::chrono::milliseconds(now));
        const auto labels = draw_labels_of(world, now);
        int count = 0;
        for (const auto& label : labels)
            if (label.creature == 5) {
                ++count;
                // Drawn left of its own field by the offset still to go.
                const int32_t offset = now >= 320 ? 0 : -int32_t(32 * (320 - now) / 320);
                // The map's left edge is column 1 of the view, hence the 32 taken off. At rest on
                // column 9 the label is at 256.
                EXPECT_EQ(label.x, 9 * 32 - 32 + offset) << now;
                EXPECT_EQ(label.field_x, 9);
            }
        EXPECT_EQ(count, 1) << now;
    }
}

// Ids 10 to 20 are eleven creatures on one field, one more than is drawn. The player stands
// elsewhere, so its label shows that the limit holds per field and not for the whole view.
TEST(FieldDrawing, AtMostTenCreaturesOnAField)
{
    World world;
    world.meadow();
    std::vector<protocol::Thing> things { item(grass) };
    for (uint32_t id = 10; id < 21; ++id)
        things.push_back(creature(id, "C" + std::to_string(id)));
    world.put({ 102, 100, 7 }, things);
    world.put(world.player, { item(grass), creature(1, "Me") });
    const auto labels = draw_labels_of(world, 0);
    EXPECT_EQ(labels.size(), 11u); // The player and ten of the eleven.
}

// Following gives green, attacking red, and hovering the battle row makes either lighter. Hovering
// alone gives white. The steps build on each other: each changes only part of the state, so the
// row hovered earlier still counts until it is reset.
TEST(FieldDrawing, TargetSquareColours)
{
    World world;
    GameScreen& screen = world.screen;
    screen.combat.follow_id = 5;
    screen.panels.battle_row_hovered = 5;
    EXPECT_EQ(target_square_colour(view_scene(screen), 5), (render::Color { 0xB4, 0xF8, 0xB4 }));
    screen.panels.battle_row_hovered.reset();
    EXPECT_EQ(target_square_colour(view_scene(screen), 5), (render::Color { 0x40, 0xE0, 0x40 }));
    screen.combat.follow_id.reset();
    screen.combat.attack_id = 6;
    screen.panels.battle_row_hovered = 6;
    EXPECT_EQ(target_square_colour(view_scene(screen), 6), (render::Color { 0xF8, 0xA4, 0xA4 }));
    screen.combat.attack_id.reset();
    EXPECT_EQ(target_square_colour(view_scene(screen), 6), (render::Color { 0xF8, 0xF8, 0xF8 }));
    screen.panels.battle_row_hovered.reset();
    screen.combat.attack_id = 6;
    EXPECT_EQ(target_square_colour(view_scene(screen), 6), (render::Color { 0xE0, 0x40, 0x40 }));
    // A creature that is not followed, attacked or hovered gets no square, and neither does id 0.
    EXPECT_EQ(target_square_colour(view_scene(screen), 7), std::nullopt);
    EXPECT_EQ(target_square_colour(view_scene(screen), 0), std::nullopt);
}

// The cases sit on both sides of each health limit: 95, 60, 30, 10 and 4 still belong to the
// brighter band, and one less falls to the next.
TEST(Labels, ColourByHealthAndLight)
{
    const std::pair<uint8_t, render::Color> cases[] = {
        { 100, { 0, 192, 0 } }, { 95, { 0, 192, 0 } }, { 94, { 96, 192, 96 } }, { 60, { 96, 192, 96 } },
        { 59, { 192, 192, 0 } }, { 30, { 192, 192, 0 } }, { 29, { 192, 48, 48 } }, { 10, { 192, 48, 48 } },
        { 9, { 192, 0, 0 } }, { 4, { 192, 0, 0 } }, { 3, { 96, 0, 0 } },
    };
    for (const auto& [health, colour] : cases)
        EXPECT_EQ(label_colour(health, false, 255), colour) << int(health);
    EXPECT_EQ(label_colour(100, false, 4), (render::Color {}));
    // The second argument marks a creature under a roof. Its label is grey whatever its health, so
    // the colour does not give the health away.
    EXPECT_EQ(label_colour(100, true, 255), (render::Color { 192, 192, 192 }));
    EXPECT_EQ(label_colour(100, false, 102), (render::Color { 0, 75, 0 }));
    // The width is 25 * health / 100, rounded down: 50 gives 12, and 3 leaves no bar at all.
    EXPECT_EQ(health_bar_width(50), 12);
    EXPECT_EQ(health_bar_width(100), 25);
    EXPECT_EQ(health_bar_width(3), 0);
}

TEST(Labels, PlayerNeverDarkerThanItsOwnLight)
{
    World world;
    world.meadow();
    // The first field marks the light as set, to complete darkness. Leaving it unset would mean
    // full white, and both labels would be bright.
    world.screen.effects.world_light = { true, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    world.put(world.player, { item(grass), creature(1, "Me") });
    world.put({ 102, 100, 7 }, { item(grass), creature(9, "Other") });
    const auto labels = draw_labels_of(world, 0);
    // Both labels have to be there, otherwise the loop could pass without checking either case.
    ASSERT_EQ(labels.size(), 2u);
    for (const auto& label : labels) {
        if (label.is_player)
            EXPECT_GT(label.colour.green, 0);
        else
            EXPECT_EQ(label.colour, (render::Color {}));
    }
}

// Checks both sides of the rule. On floor 7 nothing lies above, so no label may be grey. On floor
// 6 a roof over the other creature greys its label, while the player's is left out of the check.
TEST(Labels, CreatureUnderARoofIsGrey)
{
    World world;
    world.meadow();
    world.put(world.player, { item(grass), creature(1, "Me") });
    world.put({ 103, 100, 7 }, { item(grass), creature(9, "Inside") });
    // The roof over the creature's field, one floor up (drawn one field up and left).
    const auto labels = draw_labels_of(world, 0);
    // Floor 7 is the top: nothing can cover the player's floor.
    for (const auto& label : labels)
        EXPECT_NE(label.colour, (render::Color { 192, 192, 192 }));

    World lower;
    lower.player = { 100, 100, 6 };
    lower.screen.world.player_position = lower.player;
    lower.meadow();
    lower.put(lower.player, { item(grass), creature(1, "Me") });
    lower.put({ 103, 100, 6 }, { item(grass), creature(9, "Inside") });
    // One floor up, x 104 is drawn on column 104 - 100 + 8 - 1 = 11, the column of the creature at
    // x 103. The roof is clear of the player, so floor 7 stays visible and can cover the creature.
    lower.put({ 104, 101, 7 }, { item(roof) });
    for (const auto& label : draw_labels_of(lower, 0))
        if (!label.is_player) {
            EXPECT_EQ(label.colour, (render::Color { 192, 192, 192 }));
        }
}

// map_view_layout has to reach the same creatures, light and top floor as a real draw. The scene
// mixes dim light, a torch, a translucent pane, a walking creature and an effect, so that a change
// made to only one of the two paths is likely to show up here.
TEST(MapView, LayoutMatchesARealDraw)
{
    World world;
    world.meadow();
    world.screen.effects.world_light = { true, 40, 255, 255, 255, 40, 255, 255, 255, 0 };
    world.put(world.player, { item(grass), creature(1, "Me") });
    world.put({ 103, 101, 7 }, { item(grass), creature(9, "Other") });
    world.put({ 97, 99, 7 }, { item(grass), item(torch) });
    world.put({ 98, 102, 7 }, { item(grass), item(pane) });
    world.screen.effects.steps[9] = StepAnimation { -1, 0, 400, 0, 0, false };
    world.screen.effects.timed.push_back({ 0, timed_effect::MagicEffect { { 101, 100, 7 }, 4 } });
    set_clock(world.screen, std::chrono::milliseconds(150));

    render::DrawList list = render::make_draw_list({ 480, 352 });
    MapPainter map { render::make_painter(list, &assets()), {} };
    ASSERT_TRUE(draw_map_view(map, view_scene(world.screen), assets()));
    EXPECT_FALSE(list.commands.empty());

    const MapViewLayout layout = map_view_layout(view_scene(world.screen), assets());
    // The draw leaves its results in map.state, which is what the layout is compared with.
    EXPECT_EQ(layout.drawn_creatures, map.state.drawn_creatures);
    EXPECT_EQ(layout.light, map.state.light);
    EXPECT_EQ(layout.top_floor, map.state.top_floor);
    EXPECT_EQ(layout.drawn_creatures.size(), 2u);
    // The torch lit its surroundings above the dim world light.
    EXPECT_GT(layout.light.at(5, 5).red, layout.light.at(15, 12).red);
}

// Without a player position there is no centre to draw around, yet the frame must stay well
// formed. A size of 0 by 0 is raised to 1 by 1, and the map is begun, ended and put on the frame
// with nothing drawn between.
TEST(MapView, NoPlayerDrawsABlackMap)
{
    GameScreen screen = new_game_screen(assets().appearances);
    const render::DrawList frame = build_view_only_frame(view_scene(screen), assets(), 0, { 0, 0, false });
    EXPECT_EQ(frame.size, (render::Size { 1, 1 }));
    ASSERT_EQ(frame.commands.size(), 3u); // Map begin, map end, put-map.
    EXPECT_TRUE(std::holds_alternative<render::command::PutMap>(frame.commands[2].kind));
}

TEST(MapView, DarknessCarriesTheLightGrid)
{
    World world;
    world.meadow();
    world.put(world.player, { item(grass), creature(1, "Me") });
    const render::DrawList frame = build_view_only_frame(view_scene(world.screen), assets(), 0, { 480, 352, false });
    int darkness = 0;
    for (const auto& command : frame.commands)
        darkness += std::holds_alternative<render::command::Darkness>(command.kind);
    // Exactly one, even though the world light is unset and therefore full white: the light grid
    // goes along with bright frames too.
    EXPECT_EQ(darkness, 1);
}

// At level -1 the player's floor index is 2, so index 0 is -1 - 2 = -3. The world light is set to
// full white on purpose, to show that it has no effect below ground.
TEST(MapView, UndergroundFloorsAreDarkAndDrawnFromTwoBelow)
{
    World world;
    world.player = { 100, 100, -1 };
    world.screen.world.player_position = world.player;
    world.screen.effects.world_light = { true, 255, 255, 255, 255, 255, 255, 255, 255, 0 };
    world.meadow();
    world.put(world.player, { item(grass), creature(1, "Me") });
    const ViewTileGrid grid = world.grid();
    EXPECT_EQ(grid.player_floor, 2);
    // Floor index 0 holds level -3.
    EXPECT_EQ(view_field_position(world.player, 2, 8, 6, 0).z, -3);
    const MapViewLayout layout = map_view_layout(view_scene(world.screen), assets());
    // No world light underground: only the player's own small light.
    EXPECT_EQ(layout.light.at(1, 1), (render::LightField {}));
    EXPECT_GT(layout.light.at(8, 6).red, 0);
}

TEST(MapView, ARoofAboveHidesOnlyTheLightItCovers)
{
    World world;
    world.player = { 100, 100, 6 };
    world.screen.world.player_position = world.player;
    world.meadow();
    // The first value keeps the world dim at 40. At full brightness a torch could add nothing and
    // the comparisons below would prove little.
    world.screen.effects.world_light = { true, 40, 255, 255, 255, 40, 255, 255, 255, 0 };
    // A roof one floor up over the view's six western columns (a position
    // one floor up is drawn one field up and to the left), clear of the
    // player, so the floor above is drawn.
    for (int16_t x = 93; x <= 98; ++x)
        for (int16_t y = 95; y <= 108; ++y)
            world.put({ x, y, 7 }, { item(roof) });
    // Returns the light with torches added to a copy of the roofed world. The check on the top
    // floor guards the set-up: if floor 7 were left out, the roof would cover nothing and the
    // results would mean something else.
    const auto light_with = [&](const std::vector<Position>& torches) {
        World lit = world;
        for (const Position& at : torches)
            lit.put(at, { item(grass), item(torch) });
        const MapViewLayout layout = map_view_layout(view_scene(lit.screen), assets());
        EXPECT_EQ(layout.top_floor, 7);
        return layout.light;
    };
    // View field (0, 6): every field its light reaches lies under the roof.
    const Position deep { 92, 100, 6 };
    // View field (3, 6): its light reaches past the roof's edge.
    const Position edge { 95, 100, 6 };
    const render::LightGrid dark = light_with({});
    // A light wholly under the roof must leave no trace, so the grids are equal in full and not
    // only at one field.
    EXPECT_EQ(light_with({ deep }), dark);
    const render::LightGrid lit = light_with({ edge });
    EXPECT_NE(lit, dark);
    EXPECT_EQ(lit.at(3, 6), dark.at(3, 6)) << "under the roof the roof's own light";
    EXPECT_GT(lit.at(6, 6).red, dark.at(6, 6).red) << "past the edge the torch's";
    // Adding the hidden torch to the visible one changes nothing either, so it does not leak in
    // through the other's light.
    EXPECT_EQ(light_with({ deep, edge }), lit);
}

// The rule is a factor of four fifths, once for going up to the player's floor and once more for a
// translucent thing in the way. If the torch gave 200 on the player's own floor, it would give 160
// from below and 128 through the pane. No creature is put down, so the torch is the only light
// source.
TEST(MapView, LightBelowThePlayersFloorIsDimmedOnce)
{
    // A torch one floor below the player lies on field (9, 7) of floor 0;
    // the field of floor 1 drawn over it shows (101, 101, 1).
    World world;
    world.player = { 100, 100, 1 };
    world.screen.world.player_position = world.player;
    world.screen.effects.world_light = { true, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    world.put({ 100, 100, 0 }, { item(grass), item(torch) });
    const int32_t below = map_view_layout(view_scene(world.screen), assets()).light.at(9, 7).red;
    // The later checks are fractions of this value and would hold trivially if it were 0.
    EXPECT_GT(below, 0);

    // A ground over it resets the field to the (black) ambient light.
    World covered = world;
    covered.put({ 101, 101, 1 }, { item(grass) });
    EXPECT_EQ(map_view_layout(view_scene(covered.screen), assets()).light.at(9, 7).red, 0);

    // A translucent thing there lets four fifths through.
    World glass = world;
    glass.put({ 101, 101, 1 }, { item(grass), item(pane) });
    EXPECT_EQ(map_view_layout(view_scene(glass.screen), assets()).light.at(9, 7).red, below * 4 / 5);

    // The light gathered below was dimmed once on the player's floor: the
    // same torch on the player's own floor is brighter.
    World level = world;
    // Removes the torch below, so that only the one on the player's floor is measured.
    level.screen.world.tiles.clear();
    level.put({ 101, 101, 1 }, { item(grass), item(torch) });
    EXPECT_EQ(map_view_layout(view_scene(level.screen), assets()).light.at(9, 7).red * 4 / 5, below);
}

TEST(FieldDrawing, LyingCorpseRedrawsTheFieldsAboveAndLeft)
{
    World world;
    world.meadow();
    world.put(world.player, { item(grass), creature(1, "Me") });
    constexpr uint16_t corpse = 136;
    // The corpse lies south-east of the player: the player's field is
    // drawn again after it, so the player's outfit comes twice.
    world.put({ 101, 101, 7 }, { item(grass), item(corpse) });
    const render::DrawList frame = build_view_only_frame(view_scene(world.screen), assets(), 0, { 480, 352, false });
    int outfits = 0;
    for (const auto& command : frame.commands)
        outfits += std::holds_alternative<render::command::Outfit>(command.kind);
    World plain;
    plain.meadow();
    plain.put(plain.player, { item(grass), creature(1, "Me") });
    const render::DrawList before = build_view_only_frame(view_scene(plain.screen), assets(), 0, { 480, 352, false });
    int plain_outfits = 0;
    for (const auto& command : before.commands)
        plain_outfits += std::holds_alternative<render::command::Outfit>(command.kind);
    // Compares with a scene without the corpse instead of a fixed number, so the test does not
    // depend on how many outfit commands one creature takes.
    EXPECT_EQ(outfits, 2 * plain_outfits);
}

// The three outfits are empty. The rogue's small id is treated as a player's and the ghost's
// 0x40000005 as a monster's, which decides who keeps a label.
TEST(FieldDrawing, InvisibleCreatures)
{
    World world;
    world.meadow();
    protocol::CreatureThing me = creature(1, "Me");
    me.outfit = {};
    protocol::CreatureThing ghost = creature(0x40000005, "Ghost");
    ghost.outfit = {};
    protocol::CreatureThing rogue = creature(7, "Rogue");
    rogue.outfit = {};
    world.put(world.player, { item(grass), me });
    world.put({ 102, 100, 7 }, { item(grass), ghost });
    world.put({ 104, 100, 7 }, { item(grass), rogue });
    const auto labels = draw_labels_of(world, 0);
    std::vector<uint32_t> labelled;
    for (const auto& label : labels)
        labelled.push_back(label.creature);
    // Invisible players are shown (and named); an invisible monster is not.
    EXPECT_EQ(labelled, (std::vector<uint32_t> { 1, 7 }));
}

// The speaker is on column 10, so the anchor is the middle of that field: (10 - 1) * 32 + 16 =
// 304. The box is centred on the field's top edge at (6 - 1) * 32 = 160, so its y is 160 less half
// its height.
TEST(ScreenMessagePlacement, SpeechOverTheSpeaker)
{
    ScreenMessages messages;
    speech_message(messages, 1, "Anna", Position { 102, 100, 7 }, "hi");
    const auto boxes = place_screen_messages(messages, assets().default_font, { 100, 100, 7 }, false,
        { 480, 352, false });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].anchor_x, 304);
    EXPECT_EQ(boxes[0].height, 30); // Header and one line.
    EXPECT_EQ(boxes[0].y, 160 - 15);

    // An empty name gives no header, so the box is a single line of 15 pixels, and 160 - 15 / 2 =
    // 153 in whole numbers.
    ScreenMessages one_line;
    speech_message(one_line, 16, "", Position { 102, 100, 7 }, "x");
    EXPECT_EQ(place_screen_messages(one_line, assets().default_font, { 100, 100, 7 }, false, { 480, 352, false })[0].y,
        153);

    // A speaker one floor up on the player's own x and y: column 6, row 4.
    ScreenMessages above;
    speech_message(above, 16, "", Position { 100, 100, 7 }, "x");
    const auto box = place_screen_messages(above, assets().default_font, { 100, 100, 6 }, false, { 480, 352, false });
    EXPECT_EQ(box[0].anchor_x, 32 * 6 + 16);
    EXPECT_EQ(box[0].y, 32 * 4 - 7);
}

// Boxes that share an anchor move apart sideways only and keep the same y. With equal widths
// neither has a reason to give way more than the other.
TEST(ScreenMessagePlacement, BoxesOnOneTileMoveApart)
{
    ScreenMessages messages;
    // Two speakers' texts of one width on one tile.
    speech_message(messages, 16, "", Position { 100, 100, 7 }, "same");
    speech_message(messages, 17, "", Position { 100, 100, 7 }, "same");
    messages.slots[0]->lines = { "same" };
    messages.slots[1]->shown = true;
    const auto boxes = place_screen_messages(messages, assets().default_font, { 100, 100, 7 }, false,
        { 480, 352, false });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].y, boxes[1].y);
    // Each rests at the end of its range, half its width from the anchor.
    EXPECT_EQ(boxes[0].x, boxes[0].x_lo);
    EXPECT_EQ(boxes[1].x, boxes[1].x_hi);
    // On the player's own tile the anchor is (8 - 1) * 32 + 16 = 240, so a box 40 wide would come
    // to rest at 220.
    EXPECT_EQ(boxes[0].x, 240 - boxes[0].width / 2);
}

// These messages belong to no tile and are placed by the size of the map. The first is centred 5
// pixels above the middle, 352 / 2 - 5 = 171; the second may be no lower than 22 pixels from the
// bottom edge.
TEST(ScreenMessagePlacement, MiddleKindsAndTheStatusLine)
{
    ScreenMessages messages;
    add_screen_message(messages, 22, "advance");
    const auto boxes = place_screen_messages(messages, assets().default_font, {}, true, { 480, 352, false });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].y + boxes[0].height / 2, 176 - 5);

    ScreenMessages low;
    add_screen_message(low, 19, "x");
    const auto box = place_screen_messages(low, assets().default_font, {}, true, { 480, 352, false });
    EXPECT_LE(box[0].y + box[0].height / 2, 352 - 22);

    ScreenMessages private_message;
    // Without a position there is no speaker to hang the text over, so it goes to half the width,
    // 240, and a quarter of the height, 88.
    speech_message(private_message, 4, "Anna", std::nullopt, "psst");
    const auto quarter = place_screen_messages(private_message, assets().default_font, {}, false, { 480, 352, false });
    EXPECT_EQ(quarter[0].x, 240);
    EXPECT_EQ(quarter[0].y, 88);
    EXPECT_EQ(message_colour(4), (render::Color { 96, 248, 248 }));
    EXPECT_EQ(message_colour(1), (render::Color { 240, 240, 0 }));
}

// The range is one field wider than the view on each side: x from 91 to 110 and y from 93 to 108
// around (100, 100). Each limit is tried with the last value inside, and three with the first one
// outside.
TEST(PositionInView, RangeAndFloorOffset)
{
    const Position centre { 100, 100, 7 };
    EXPECT_TRUE(position_in_view(centre, 7, 7, { 100, 100, 7 }));
    EXPECT_TRUE(position_in_view(centre, 7, 7, { 91, 93, 7 }));
    EXPECT_TRUE(position_in_view(centre, 7, 7, { 110, 108, 7 }));
    EXPECT_FALSE(position_in_view(centre, 7, 7, { 90, 100, 7 }));
    EXPECT_FALSE(position_in_view(centre, 7, 7, { 111, 100, 7 }));
    EXPECT_FALSE(position_in_view(centre, 7, 7, { 100, 109, 7 }));
    // Another floor is drawn shifted by one field per floor of difference.
    EXPECT_TRUE(position_in_view(centre, 7, 6, { 90, 92, 6 }));
    EXPECT_FALSE(position_in_view(centre, 7, 6, { 110, 100, 6 }));
    // Only the drawn floors count.
    EXPECT_FALSE(position_in_view(centre, 7, 7, { 101, 101, 8 }));
    EXPECT_FALSE(position_in_view(centre, 7, 0, { 99, 99, 6 }));
}

} // namespace
} // namespace qm::client
