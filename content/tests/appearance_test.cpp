#include "content/appearance.h"
#include "content/objects.h"

#include <gtest/gtest.h>

using namespace qm::content;

namespace {

Appearance look(uint16_t sprite)
{
    Appearance appearance;
    appearance.sprites = { sprite };
    appearance.width = appearance.height = appearance.layers = 1;
    appearance.pattern_x = appearance.pattern_y = appearance.pattern_z = appearance.frames = 1;
    return appearance;
}

ObjectTypeTable items_with(std::vector<std::pair<uint16_t, std::optional<Appearance>>> items)
{
    ObjectTypeTable table;
    for (auto& [number, appearance] : items) {
        if (table.types.size() <= number)
            table.types.resize(size_t(number) + 1);
        ObjectType type;
        type.number = number;
        type.appearance = appearance;
        table.types[number] = type;
    }
    return table;
}

} // namespace

TEST(CollectAppearances, EmptyInputsGiveOneBlankEntryEach)
{
    const AppearanceTable table = collect_appearances(ObjectTypeTable {}, AppearanceSet {});
    for (const auto* list : { &table.items, &table.outfits, &table.effects, &table.missiles }) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0], Appearance {});
    }
    EXPECT_EQ(table.item_count, 99);
    EXPECT_EQ(table.outfit_count, 0);
    EXPECT_EQ(table.effect_count, 0);
    EXPECT_EQ(table.missile_count, 0);
    // The blank appearance draws nothing.
    EXPECT_TRUE(table.items[0].sprites.empty());
    EXPECT_EQ(table.items[0].width, 0);
    EXPECT_EQ(table.items[0].frames, 0);
    EXPECT_EQ(table.items[0].exact_size, 32);
    EXPECT_EQ(table.items[0].stack_order, StackOrder::None);
}

TEST(CollectAppearances, NumbersAreIndicesAndGapsStayBlank)
{
    const ObjectTypeTable items = items_with({ { 100, look(7) }, { 101, std::nullopt }, { 250, look(9) } });
    AppearanceSet set;
    set.outfits[5] = look(11);
    set.effects[1] = look(12);
    set.effects[3] = look(13);
    const AppearanceTable table = collect_appearances(items, set);

    ASSERT_EQ(table.items.size(), 251u);
    EXPECT_EQ(table.item_count, 250);
    for (uint32_t number = 0; number < 251; ++number) {
        const Appearance* appearance = find_appearance(table.items, number);
        ASSERT_NE(appearance, nullptr);
        const Appearance expected = number == 100 ? look(7) : number == 250 ? look(9) : Appearance {};
        EXPECT_EQ(*appearance, expected) << "item " << number;
    }
    EXPECT_EQ(find_appearance(table.items, 251), nullptr);

    ASSERT_EQ(table.outfits.size(), 6u);
    EXPECT_EQ(table.outfit_count, 5);
    EXPECT_EQ(table.outfits[5], look(11));
    EXPECT_EQ(table.outfits[4], Appearance {});
    ASSERT_EQ(table.effects.size(), 4u);
    EXPECT_EQ(table.effect_count, 3);
    EXPECT_EQ(table.effects[1], look(12));
    EXPECT_EQ(table.effects[2], Appearance {});
    EXPECT_EQ(table.effects[3], look(13));
    EXPECT_EQ(table.missile_count, 0);
    EXPECT_EQ(find_appearance(table.missiles, 1), nullptr);
}

TEST(CollectAppearances, ItemCountNeverBelowNinetyNine)
{
    const struct {
        std::vector<std::pair<uint16_t, std::optional<Appearance>>> items;
        size_t length;
        uint16_t count;
    } cases[] = {
        { { { 0, look(1) } }, 1, 99 },
        { { { 99, look(1) } }, 100, 99 },
        { { { 100, look(1) } }, 101, 100 },
        { { { 500, std::nullopt } }, 1, 99 },
        { { { 65535, look(1) } }, 65536, 65535 },
    };
    for (const auto& c : cases) {
        const AppearanceTable table = collect_appearances(items_with(c.items), AppearanceSet {});
        EXPECT_EQ(table.items.size(), c.length);
        EXPECT_EQ(table.item_count, c.count);
        EXPECT_EQ(table.items.back(), c.items[0].second.value_or(Appearance {}));
    }
}
