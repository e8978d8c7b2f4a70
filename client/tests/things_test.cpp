/*
 * Checks how map things become draw commands: which sprite an appearance gives for a layer,
 * pattern and frame, which pattern an item takes from its count, fluid, position or hook, and how
 * a tile's items stack. Appearances are built with numbered sprites, so a sprite id in the draw
 * list tells which index was chosen. The draw functions write through a MapPainter into a
 * DrawList, and the tests read the commands back in drawing order. Settings in the painter's
 * state, such as drawing off, the map size and the animation tick, change what comes out.
 */
#include "client/view/things.h"

#include <gtest/gtest.h>

#include <numeric>

namespace qm::client {
namespace {

// The sprite at index i gets id i + 1, so an expected id can be worked out from the index formula.
// Starting at 1 keeps 0 free, which sprite_at returns for an index past the end. The ids are 16
// bits wide, so a shape with more than 65535 sprites would repeat them.
content::Appearance shape(uint8_t width, uint8_t height, uint8_t layers, uint8_t px, uint8_t py, uint8_t pz,
    uint8_t frames)
{
    content::Appearance appearance;
    appearance.width = width;
    appearance.height = height;
    appearance.layers = layers;
    appearance.pattern_x = px;
    appearance.pattern_y = py;
    appearance.pattern_z = pz;
    appearance.frames = frames;
    appearance.sprites.resize(size_t(width) * height * layers * px * py * pz * frames);
    std::iota(appearance.sprites.begin(), appearance.sprites.end(), uint16_t(1));
    return appearance;
}

// The list has to be declared before the map: members are initialised in declaration order, and
// the painter is made from the list. The painter has no assets, which is enough as long as a test
// looks at commands and not at pixels.
struct MapFixture {
    render::DrawList list = render::make_draw_list({ 480, 352 });
    MapPainter map { render::make_painter(list, nullptr), {} };

    // Copies out the plain sprites in drawing order and passes over other kinds, such as the
    // Outfit commands of draw_outfit.
    std::vector<render::command::Sprite> sprites() const
    {
        std::vector<render::command::Sprite> found;
        for (const auto& command : list.commands)
            if (const auto* sprite = std::get_if<render::command::Sprite>(&command.kind))
                found.push_back(*sprite);
        return found;
    }
};

// Ids must be below 200, since the slots are indexed without a check; a test that needs a higher
// id resizes the table itself. Slots that aren't given hold a default appearance.
content::AppearanceTable table_with(std::vector<std::pair<uint16_t, content::Appearance>> items)
{
    content::AppearanceTable table;
    table.items.resize(200);
    for (auto& [id, appearance] : items)
        table.items[id] = std::move(appearance);
    return table;
}

TEST(Things, SpriteIndexFormula)
{
    // Each dimension has its own size, so most swapped factors would show. One step of layer moves
    // 2 * 2 = 4 sprites, of pattern x 4 * 2 = 8, of y 8 * 3 = 24, and of z 24 * 2 = 48.
    const content::Appearance a = shape(2, 2, 2, 3, 2, 2, 4);
    // ((((f PZ + pz) PY + py) PX + px) L + l) W H + r W + c
    EXPECT_EQ(sprite_index(a, { 0, { 0, 0, 0 }, 0, 0, 0 }), 0u);
    EXPECT_EQ(sprite_index(a, { 0, { 0, 0, 0 }, 0, 0, 1 }), 1u);
    EXPECT_EQ(sprite_index(a, { 0, { 0, 0, 0 }, 0, 1, 0 }), 2u);
    EXPECT_EQ(sprite_index(a, { 1, { 0, 0, 0 }, 0, 0, 0 }), 4u);
    EXPECT_EQ(sprite_index(a, { 0, { 1, 0, 0 }, 0, 0, 0 }), 8u);
    EXPECT_EQ(sprite_index(a, { 0, { 0, 1, 0 }, 0, 0, 0 }), 24u);
    EXPECT_EQ(sprite_index(a, { 0, { 0, 0, 1 }, 0, 0, 0 }), 48u);
    // The highest value in each dimension: 7, 15, 47, 95, then 95 * 4 + 3 = 383, the last of the
    // 384 sprites.
    EXPECT_EQ(sprite_index(a, { 1, { 2, 1, 1 }, 3, 1, 1 }), uint64_t(((((3 * 2 + 1) * 2 + 1) * 3 + 2) * 2 + 1) * 4 + 3));
    // One past the end gives sprite 0 instead of reading outside the vector.
    EXPECT_EQ(sprite_at(a, a.sprites.size()), 0);
}

TEST(Things, StackCountPatterns)
{
    content::Appearance coins = shape(1, 1, 1, 4, 2, 1, 1);
    coins.stackable = true;
    struct Case {
        uint8_t count;
        Pattern pattern;
    };
    // The eight patterns lie in two rows of four. Counts 1 to 4 take the first row in order, and
    // larger counts share the second: 7 and 9 its first pattern, 10 and 24 its second, 30 and 49
    // its third, 50 and 100 its last. A count of 0 looks like 1.
    const Case cases[] = {
        { 0, { 0, 0, 0 } }, { 1, { 0, 0, 0 } }, { 2, { 1, 0, 0 } }, { 3, { 2, 0, 0 } }, { 4, { 3, 0, 0 } },
        { 7, { 0, 1, 0 } }, { 9, { 0, 1, 0 } }, { 10, { 1, 1, 0 } }, { 24, { 1, 1, 0 } }, { 30, { 2, 1, 0 } },
        { 49, { 2, 1, 0 } }, { 50, { 3, 1, 0 } }, { 100, { 3, 1, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pattern_of(&coins, c.count, { 3, 5, 7 }, HookSelector::None), c.pattern) << int(c.count);

    // Seven patterns or fewer follow the position instead.
    content::Appearance few = shape(1, 1, 1, 2, 2, 1, 1);
    few.stackable = true;
    // The count of 50 is ignored: 3 mod 2 = 1 and 5 mod 2 = 1, and with a single z pattern z stays
    // 0.
    EXPECT_EQ(pattern_of(&few, 50, { 3, 5, 7 }, HookSelector::None), (Pattern { 1, 1, 0 }));
}

TEST(Things, FluidPatterns)
{
    content::Appearance vial = shape(1, 1, 1, 4, 2, 1, 1);
    vial.fluid_container = true;
    // The number passed is the fluid and not an amount, so 10 doesn't select the pattern that a
    // stack of 10 would. Values 0 and 29 both fall back to the first pattern.
    EXPECT_EQ(pattern_of(&vial, 10, {}, HookSelector::None), (Pattern { 2, 0, 0 }));
    EXPECT_EQ(pattern_of(&vial, 7, {}, HookSelector::None), (Pattern { 3, 1, 0 }));
    EXPECT_EQ(pattern_of(&vial, 0, {}, HookSelector::None), (Pattern {}));
    EXPECT_EQ(pattern_of(&vial, 29, {}, HookSelector::None), (Pattern {}));
    content::Appearance splash = shape(1, 1, 1, 2, 1, 1, 1);
    splash.splash = true;
    EXPECT_EQ(pattern_of(&splash, 3, {}, HookSelector::None), (Pattern { 1, 0, 0 }));
}

TEST(Things, PositionAndHookPatterns)
{
    const content::Appearance floor = shape(1, 1, 1, 4, 4, 2, 1);
    EXPECT_EQ(pattern_of(&floor, 0, { 5, 6, 7 }, HookSelector::None), (Pattern { 1, 2, 0 }));
    // Negative coordinates must wrap upwards: -1 gives 3 and -6 gives 2 with four patterns, where
    // the plain C++ remainder would be negative. Z doesn't follow its own remainder: 7 gives
    // pattern 0 and 6 gives pattern 1.
    EXPECT_EQ(pattern_of(&floor, 0, { -1, -6, 6 }, HookSelector::None), (Pattern { 3, 2, 1 }));
    EXPECT_EQ(pattern_of(nullptr, 0, { 5, 6, 7 }, HookSelector::None), (Pattern {}));

    content::Appearance torch = shape(1, 1, 1, 3, 1, 1, 1);
    torch.hangable = true;
    EXPECT_EQ(pattern_of(&torch, 0, {}, HookSelector::South).x, 1);
    EXPECT_EQ(pattern_of(&torch, 0, {}, HookSelector::East).x, 2);
    EXPECT_EQ(pattern_of(&torch, 0, {}, HookSelector::None).x, 0);
    // Two patterns are too few for the east hook, whose pattern is 2, so the first one is used
    // instead of an index out of range.
    torch.pattern_x = 2;
    EXPECT_EQ(pattern_of(&torch, 0, {}, HookSelector::East).x, 0);
}

TEST(Things, LargeThingGrowsUpAndLeft)
{
    MapFixture fixture;
    const content::Appearance big = shape(2, 2, 1, 1, 1, 1, 1);
    // The given point places the bottom right tile. A step in column moves 32 pixels left and a
    // step in row 32 pixels up, so sprite 2 lands at 64 - 32 = 32 on the same row.
    push_thing_tiles(fixture.map, big, 0, {}, 0, 64, 64);
    const auto sprites = fixture.sprites();
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_EQ(sprites[0], (render::command::Sprite { 1, 64, 64 }));
    EXPECT_EQ(sprites[1], (render::command::Sprite { 2, 32, 64 }));
    EXPECT_EQ(sprites[2], (render::command::Sprite { 3, 64, 32 }));
    EXPECT_EQ(sprites[3], (render::command::Sprite { 4, 32, 32 }));
    EXPECT_EQ(fixture.list.commands[0].clip, (render::Rect { 0, 0, 480, 352 }));

    // Tiles wholly outside the map are left out.
    MapFixture edge;
    // Sprite 1 covers -16 to 16 and is partly visible. The others start at -48 in at least one
    // direction and end at -16, outside the map.
    push_thing_tiles(edge.map, big, 0, {}, 0, -16, -16);
    EXPECT_EQ(edge.sprites().size(), 1u);
}

TEST(Things, ElevationStacksAndIsCapped)
{
    content::Appearance ground = shape(1, 1, 1, 1, 1, 1, 1);
    ground.ground = true;
    ground.elevation = 8;
    content::Appearance box = shape(1, 1, 1, 1, 1, 1, 1);
    box.elevation = 8;
    content::Appearance high = ground;
    high.elevation = 30;
    const content::AppearanceTable table = table_with({ { 100, ground }, { 101, box }, { 102, high } });

    state::Tile tile;
    tile.ground = protocol::ItemThing { 100, 0 };
    tile.ordinary_items = { { 101, 0 }, { 101, 0 } };
    MapFixture fixture;
    // A thing is shifted by the elevation collected below it, before its own is added: the ground
    // at 100, the first box at 100 - 8, the second at 100 - 16. The result includes the last box,
    // 3 * 8 = 24.
    const StackResult result = draw_tile_stack(fixture.map, table, tile, {}, 100, 100, StackDrawing::Draw);
    EXPECT_EQ(result.elevation, 24);
    const auto sprites = fixture.sprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0].x, 100);
    EXPECT_EQ(sprites[1].x, 92);
    EXPECT_EQ(sprites[2].x, 84);

    state::Tile tall;
    tall.ground = protocol::ItemThing { 102, 0 };
    MapFixture measure;
    // The ground alone has 30 and is held at 24. Measuring gives the same limit as drawing but
    // adds no commands.
    EXPECT_EQ(draw_tile_stack(measure.map, table, tall, {}, 0, 0, StackDrawing::ElevationOnly).elevation, 24);
    EXPECT_TRUE(measure.list.commands.empty());
}

TEST(Things, StackOrderOfDrawing)
{
    content::Appearance plain = shape(1, 1, 1, 1, 1, 1, 1);
    content::AppearanceTable table = table_with({});
    for (uint16_t id = 100; id < 106; ++id) {
        table.items[id] = plain;
        // The sprite id equals the item id, so the drawn order can be read directly as item ids.
        table.items[id].sprites = { uint16_t(id) };
    }
    state::Tile tile;
    tile.ground = protocol::ItemThing { 100, 0 };
    tile.top_items = { { 101, 0, content::StackOrder::Clip }, { 102, 0, content::StackOrder::Top },
        { 103, 0, content::StackOrder::Bottom } };
    tile.ordinary_items = { { 104, 0 }, { 105, 0 } };
    MapFixture fixture;
    draw_tile_stack(fixture.map, table, tile, {}, 0, 0, StackDrawing::Draw);
    std::vector<uint16_t> order;
    for (const auto& sprite : fixture.sprites())
        order.push_back(sprite.sprite_id);
    // Item 102 is missing because things of order Top are not drawn by this call. Ordinary items
    // are drawn from the back of their list, so the first entry, 104, ends up on top.
    EXPECT_EQ(order, (std::vector<uint16_t> { 100, 101, 103, 105, 104 }));
}

TEST(Things, LyingCorpseOfTheGroundCounts)
{
    content::Appearance corpse = shape(1, 1, 1, 1, 1, 1, 1);
    corpse.lying_corpse = true;
    const content::AppearanceTable table = table_with({ { 100, corpse } });
    state::Tile tile;
    tile.ground = protocol::ItemThing { 100, 0 };
    MapFixture fixture;
    EXPECT_TRUE(draw_tile_stack(fixture.map, table, tile, {}, 0, 0, StackDrawing::Draw).lying_corpse);
    // The flag is set only while drawing; a caller that just measures elevation can't rely on it.
    EXPECT_FALSE(draw_tile_stack(fixture.map, table, tile, {}, 0, 0, StackDrawing::ElevationOnly).lying_corpse);
}

TEST(Things, HangingThingTakesTheWallsHook)
{
    content::Appearance wall = shape(1, 1, 1, 1, 1, 1, 1);
    wall.hook_south = true;
    content::Appearance east_wall = wall;
    east_wall.hook_south = false;
    east_wall.hook_east = true;
    content::Appearance torch = shape(1, 1, 1, 3, 1, 1, 1);
    torch.hangable = true;
    const content::AppearanceTable table = table_with({ { 100, wall }, { 101, torch }, { 102, east_wall } });

    state::Tile tile;
    tile.top_items = { { 100, 0, content::StackOrder::Bottom } };
    tile.ordinary_items = { { 101, 0 } };
    // The hook comes from the wall among the top items, while the place and index name the thing
    // that hangs, the first ordinary item.
    EXPECT_EQ(top_thing(table, tile), (HangingThing { HangingThing::Place::Ordinary, 0, HookSelector::South }));
    MapFixture fixture;
    draw_tile_stack(fixture.map, table, tile, {}, 0, 0, StackDrawing::Draw);
    // The south hook selects pattern x 1, so the torch's second sprite is drawn. It is last
    // because ordinary items follow the wall.
    EXPECT_EQ(fixture.sprites().back().sprite_id, torch.sprites[1]);

    tile.top_items[0].item_id = 102;
    EXPECT_EQ(top_thing(table, tile).selector, HookSelector::East);
    tile.top_items.clear();
    EXPECT_EQ(top_thing(table, tile).selector, HookSelector::None);
    tile.ordinary_items.clear();
    EXPECT_EQ(top_thing(table, tile).place, HangingThing::Place::None);
}

TEST(Things, ItemLightsAreAddedEvenWithDrawingOff)
{
    content::Appearance torch = shape(1, 1, 1, 1, 1, 1, 1);
    torch.light_brightness = 3;
    torch.light_color = 215;
    const content::AppearanceTable table = table_with({ { 100, torch } });
    MapFixture fixture;
    fixture.map.state.drawing = MapDrawing::Off;
    fixture.map.state.ground_covered.fill(1);
    draw_thing(fixture.map, table, 100, 0, {}, 224, 160, ThingLight::On, HookSelector::None);
    EXPECT_TRUE(fixture.list.commands.empty());
    // Light is added apart from the sprite, so it appears though nothing is drawn. Pixel 224, 160
    // is tile 7, 5, and its light cell is one further in both directions: 8, 6.
    EXPECT_GT(fixture.map.state.light.at(8, 6).red, 0);

    MapFixture custom;
    custom.map.state.size = MapSize::Custom;
    draw_thing(custom.map, table, 100, 0, {}, 224, 160, ThingLight::On, HookSelector::None);
    // A custom map size has it the other way round: the sprite is drawn, but no light is added.
    EXPECT_EQ(custom.map.state.light.at(8, 6).red, 0);
    EXPECT_EQ(custom.sprites().size(), 1u);
}

TEST(Things, AnimationFrameFollowsTheTick)
{
    const content::Appearance flame = shape(1, 1, 1, 1, 1, 1, 3);
    const content::AppearanceTable table = table_with({ { 100, flame } });
    // Each frame lasts five ticks: 4 / 5 = 0 gives the first sprite, 5 / 5 = 1 the second, and 15
    // / 5 = 3 wraps around the three frames to the first.
    const std::pair<int32_t, uint16_t> cases[] = { { 0, 1 }, { 4, 1 }, { 5, 2 }, { 10, 3 }, { 15, 1 } };
    for (const auto& [tick, sprite] : cases) {
        MapFixture fixture;
        fixture.map.state.animation_tick = tick;
        draw_thing(fixture.map, table, 100, 0, {}, 0, 0, ThingLight::Off, HookSelector::None);
        ASSERT_EQ(fixture.sprites().size(), 1u);
        EXPECT_EQ(fixture.sprites()[0].sprite_id, sprite) << tick;
    }
}

TEST(Things, OutfitAddonsAndMask)
{
    content::AppearanceTable table = table_with({});
    table.outfits.resize(200);
    table.outfits[130] = shape(1, 1, 2, 4, 3, 1, 3);
    table.outfits[130].displacement_x = 8;
    MapFixture fixture;
    // The last value holds addon bits: 2 sets the second bit alone, which adds pattern row 2 to
    // the body in row 0 and skips row 1.
    protocol::Outfit outfit { 130, 1, 2, 3, 4, 2 };
    draw_outfit(fixture.map, table, outfit, 1, 2, 100, 100);
    ASSERT_EQ(fixture.list.commands.size(), 2u); // Pattern rows 0 and 2, not 1.
    const auto& body = std::get<render::command::Outfit>(fixture.list.commands[0].kind);
    const content::Appearance& look = table.outfits[130];
    // Direction 1 is pattern x and phase 2 is the frame: ((2 * 3 + 0) * 4 + 1) * 2 = 50, so the
    // body is sprite 51. The mask is the same picture in layer 1, sprite 52.
    EXPECT_EQ(body.sprite_id, sprite_at(look, sprite_index(look, { 0, { 1, 0, 0 }, 2, 0, 0 })));
    EXPECT_EQ(body.mask, sprite_at(look, sprite_index(look, { 1, { 1, 0, 0 }, 2, 0, 0 })));
    EXPECT_EQ(body.x, 92);
    EXPECT_EQ(body.colors, (render::command::OutfitColors { 1, 2, 3, 4 }));
    const auto& addon = std::get<render::command::Outfit>(fixture.list.commands[1].kind);
    EXPECT_EQ(addon.sprite_id, sprite_at(look, sprite_index(look, { 0, { 1, 2, 0 }, 2, 0, 0 })));

    // A phase past the frames draws nothing.
    MapFixture past;
    // Phase 3 is one past the last of three frames; it isn't wrapped as the animation tick of an
    // item is.
    draw_outfit(past.map, table, outfit, 1, 3, 100, 100);
    EXPECT_TRUE(past.list.commands.empty());

    // One layer: no mask.
    table.outfits[131] = shape(1, 1, 1, 4, 1, 1, 1);
    MapFixture plain;
    draw_outfit(plain.map, table, { 131, 0, 0, 0, 0, 0 }, 0, 0, 0, 0);
    ASSERT_EQ(plain.list.commands.size(), 1u);
    EXPECT_FALSE(std::get<render::command::Outfit>(plain.list.commands[0].kind).mask);
}

TEST(Things, ItemLookOfAnOutfit)
{
    content::Appearance barrel = shape(1, 1, 1, 1, 1, 1, 1);
    barrel.sprites = { 77 };
    content::AppearanceTable table = table_with({});
    table.items.resize(400);
    table.items[300] = barrel;
    MapFixture fixture;
    // Look type 0 means an item, whose id is carried in the first two colour bytes, low byte
    // first: 44 + 1 * 256 = 300. It comes out as a plain Sprite command without colours.
    draw_outfit(fixture.map, table, { 0, uint8_t(300 % 256), uint8_t(300 / 256), 0, 0, 0 }, 0, 0, 10, 20);
    ASSERT_EQ(fixture.sprites().size(), 1u);
    EXPECT_EQ(fixture.sprites()[0], (render::command::Sprite { 77, 10, 20 }));
}

} // namespace
} // namespace qm::client
