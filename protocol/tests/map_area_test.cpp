/*
 * Checks the order and extent of the map positions that area, slice and description messages
 * cover, and the packing of their contents. Each floor is a block of 18 columns by 14 rows, listed
 * column by column, so a position sits at floor * 252 + column * 14 + row. The slice tests compare
 * slices with the edges of that same block. The last tests cover runs of empty positions and the
 * two ways of building a tile list.
 */
#include "protocol/map_area.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qm;
using namespace qm::protocol;

// Around x 100 the block runs from 92 to 109, and around y 100 from 94 to 107: 8 columns before
// the centre and 9 after, 6 rows above and 7 below. Index 14 is therefore the top of the second
// column.
TEST(MapArea, OneFloorColumnsOutermost)
{
    const std::vector<Position> positions = area_positions({ 100, 100, 0 }, { 0 });
    ASSERT_EQ(positions.size(), 252u);
    EXPECT_EQ(positions[0], (Position { 92, 94, 0 }));
    EXPECT_EQ(positions[1], (Position { 92, 95, 0 }));
    EXPECT_EQ(positions[13], (Position { 92, 107, 0 }));
    EXPECT_EQ(positions[14], (Position { 93, 94, 0 }));
    EXPECT_EQ(positions.back(), (Position { 109, 107, 0 }));
}

// A floor is shifted in x and y by its distance from the centre's floor: floor 2 seen from floor 0
// starts at 92 + 2 and 94 + 2. A full description from floor 0 has 8 floors, 8 * 252 = 2016
// positions, while one from floor -10 has a single floor.
TEST(MapArea, OtherFloorsShiftDiagonally)
{
    const std::vector<Position> positions = area_positions({ 100, 100, 0 }, { 0, 2 });
    ASSERT_EQ(positions.size(), 504u);
    EXPECT_EQ(positions[252], (Position { 94, 96, 2 }));
    EXPECT_EQ(positions.back(), (Position { 111, 109, 2 }));
    EXPECT_EQ(description_positions({ 100, 100, 0 }).size(), 2016u);
    EXPECT_EQ(description_positions({ 100, 100, -10 }).size(), 252u);
    EXPECT_TRUE(area_positions({ 100, 100, 0 }, {}).empty());
}

TEST(MapArea, CoordinatesClampAtTheEdges)
{
    // Columns start at 32765 - 8 = 32757, so column 9 is 32766 and column 10 reaches 32767. Row 6
    // is the centre's own row at -32768, and row 7 is the first to move off it. The block keeps
    // its 252 entries, since clamping repeats positions and does not drop them.
    const std::vector<Position> positions = area_positions({ 32765, -32768, 0 }, { 0 });
    ASSERT_EQ(positions.size(), 252u);
    EXPECT_EQ(positions[0], (Position { 32757, -32768, 0 }));
    // Columns past 32767 repeat the last one; rows above -32768 are clamped.
    for (size_t column = 10; column < 18; ++column)
        EXPECT_EQ(positions[column * 14 + 13], (Position { 32767, -32761, 0 })) << column;
    EXPECT_EQ(positions[9 * 14].x, 32766);
    EXPECT_EQ(positions[0 * 14 + 5].y, -32768);
    EXPECT_EQ(positions[0 * 14 + 6].y, -32768);
    EXPECT_EQ(positions[0 * 14 + 7].y, -32767);
}

TEST(MapArea, SlicesAreTheOutermostRowOrColumn)
{
    const Position centre { 100, 100, 0 };
    const struct {
        Facing side;
        size_t per_floor;
        Position first;
        Position last;
    } cases[] = {
        { Facing::North, 18, { 92, 94, 0 }, { 109, 94, 0 } },
        { Facing::East, 14, { 109, 94, 0 }, { 109, 107, 0 } },
        { Facing::South, 18, { 92, 107, 0 }, { 109, 107, 0 } },
        { Facing::West, 14, { 92, 94, 0 }, { 92, 107, 0 } },
    };
    for (const auto& c : cases) {
        const std::vector<Position> positions = slice_positions(centre, c.side);
        ASSERT_EQ(positions.size(), 8 * c.per_floor);
        EXPECT_EQ(positions.front(), c.first);
        EXPECT_EQ(positions[c.per_floor - 1], c.last);
        // Each floor's slice is the matching edge of that floor's block.
        const std::vector<Position> block = area_positions(centre, { 7 });
        // The floors come in order from 0 to 7, so this is the first position of the eighth. Here
        // it only has to lie in that floor's block; the next test compares whole edges.
        const Position top = positions[7 * c.per_floor];
        EXPECT_NE(std::find(block.begin(), block.end(), top), block.end());
        EXPECT_EQ(top.z, 7);
    }
}

// The centres include both ends of the coordinate range and floors below zero, where the number of
// floors changes.
TEST(MapArea, SlicesMatchTheEdgesOfTheAreaEverywhere)
{
    // The slice of each side is the matching row or column of every floor's
    // block of the full area, at the edges of the coordinates too, where
    // both clamp.
    const Position centres[] = { { 100, 100, 0 }, { 32765, -32768, 7 }, { -32768, 32767, -3 }, { 32767, 32767, -8 },
        { -32760, -32762, 3 }, { 0, 0, -10 } };
    for (const Position& centre : centres) {
        const FloorList floors = floors_for_description(centre.z);
        const std::vector<Position> area = area_positions(centre, floors);
        ASSERT_EQ(area.size(), floors.size() * 252);
        for (const Facing side : { Facing::North, Facing::East, Facing::South, Facing::West }) {
            std::vector<Position> expected;
            for (size_t floor = 0; floor < floors.size(); ++floor) {
                for (size_t column = 0; column < 18; ++column) {
                    for (size_t row = 0; row < 14; ++row) {
                        // The loops visit positions in the order of the area list, columns
                        // outermost, so the expected slice comes out in the order slice_positions
                        // must give: along x for north and south, along y for east and west.
                        const bool edge = side == Facing::North ? row == 0
                            : side == Facing::South             ? row == 13
                            : side == Facing::West              ? column == 0
                                                                : column == 17;
                        if (edge)
                            expected.push_back(area[floor * 252 + column * 14 + row]);
                    }
                }
            }
            EXPECT_EQ(slice_positions(centre, side), expected)
                << centre.x << "," << centre.y << "," << int(centre.z) << " side " << int(side);
        }
    }
}

TEST(MapArea, EmptyPositionsCollapseIntoRuns)
{
    const auto run = [](uint16_t count) { return MapTile(MapTileEmpty { count }); };
    const MapTile tile = MapTileThings { { ItemThing { 3031, 1 } } };
    {
        // A run's count has 16 bits, so 70000 empty positions need two entries: 65535 and the
        // remaining 4465.
        std::vector<MapTile> entries;
        for (int index = 0; index < 70000; ++index)
            push_map_tile(entries, {});
        EXPECT_EQ(entries, (std::vector<MapTile> { run(65535), run(4465) }));
    }
    {
        // A position with things on it ends the run, and the empty one after it starts a new run
        // instead of adding to the first.
        std::vector<MapTile> entries;
        push_map_tile(entries, {});
        push_map_tile(entries, { ItemThing { 3031, 1 } });
        push_map_tile(entries, {});
        EXPECT_EQ(entries, (std::vector<MapTile> { run(1), tile, run(1) }));
    }
    {
        std::vector<MapTile> entries;
        push_map_tile(entries, {});
        push_map_tile(entries, {});
        EXPECT_EQ(entries, (std::vector<MapTile> { run(2) }));
    }
}

// A decoded list keeps every position's things in one list: building one
// position by position gives the list that the entries built the same way
// make, runs collapsed alike and each position's things in their order.
TEST(MapArea, OneListOfThingsIsBuiltAsTheEntriesAre)
{
    const std::vector<Thing> coin = { ItemThing { 3031, 1 } };
    // Items on both sides of a creature show whether the order within one position is kept.
    const std::vector<Thing> stack = { ItemThing { 100, 0 }, CreatureThing { .id = 7 }, ItemThing { 3031, 2 } };
    // The cases cover a run too long for one entry, empties around and between filled positions, a
    // single position and no positions at all.
    const std::vector<std::vector<Thing>> cases[] = {
        std::vector<std::vector<Thing>>(70000),
        { {}, coin, {} },
        { coin, stack, {}, {}, coin },
        { stack },
        {},
    };
    for (const auto& squares : cases) {
        std::vector<MapTile> entries;
        MapTiles tiles;
        for (const std::vector<Thing>& things : squares) {
            push_map_tile(entries, std::vector<Thing>(things));
            push_map_tile(tiles, std::vector<Thing>(things));
        }
        EXPECT_EQ(tiles, MapTiles(entries)) << squares.size() << " positions";
        size_t things = 0;
        for (const std::vector<Thing>& square : squares)
            things += square.size();
        // Empty positions add nothing to the shared list: coin, stack, two empties and coin make 1
        // + 3 + 1 = 5 things.
        EXPECT_EQ(tiles.things.size(), things);
    }
}
