/*
 * Checks the two halves of the appearance code: parse_appearances, which turns text blocks into an
 * AppearanceSet keyed by number, and collect_appearances, which joins such a set with the
 * appearances held by object types into an AppearanceTable. In the table, each kind is a list
 * indexed by number, with blank entries in the gaps. The collecting tests build their input by
 * hand through look and items_with, while the parsing tests go through read_appearances and
 * compare whole Appearance values, so a field changed by mistake shows up too. Refused input is
 * checked by its exact message and position.
 */
#include "content/appearance.h"
#include "content/objects.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qm::content;

namespace {

// Builds the smallest appearance that draws something. All seven shape factors are 1, so their
// product is 1 and matches the single sprite; a default Appearance has zeros there instead. The
// sprite number serves as a marker that tells entries apart in comparisons.
Appearance look(uint16_t sprite)
{
    Appearance appearance;
    appearance.sprites = { sprite };
    appearance.width = appearance.height = appearance.layers = 1;
    appearance.pattern_x = appearance.pattern_y = appearance.pattern_z = appearance.frames = 1;
    return appearance;
}

// Builds a table in which each type sits at the index equal to its number. Indices that are not
// listed hold default ObjectType values, and a number listed twice keeps its last entry. A nullopt
// appearance gives a type that exists but has no look, which is a different case from a gap in the
// numbers.
ObjectTypeTable items_with(std::vector<std::pair<uint16_t, std::optional<Appearance>>> items)
{
    ObjectTypeTable table;
    for (auto& [number, appearance] : items) {
        // The table only grows, so items may come in any order. The sum is done in size_t because
        // number 65535 needs 65536 entries, a length that 16 bits can't hold.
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

// Each list keeps an entry at index 0 even with nothing to collect, so a list is never empty. The
// counts are the highest valid numbers rather than lengths, which is why a list of length 1 goes
// with a count of 0.
TEST(CollectAppearances, EmptyInputsGiveOneBlankEntryEach)
{
    const AppearanceTable table = collect_appearances(ObjectTypeTable {}, AppearanceSet {});
    for (const auto* list : { &table.items, &table.outfits, &table.effects, &table.missiles }) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0], Appearance {});
    }
    // Items are the exception: their count has a floor of 99, so here it is far above the last
    // index of the list. A loop up to item_count must therefore not index the list directly;
    // find_appearance returns null past the end.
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

// The list for a kind ends at the highest number that has an appearance: items at 100 and 250 give
// 251 entries and a count of 250. Item 101 has a type without an appearance and must look the same
// as a number with no type at all.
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
    // Walks every index rather than just the two filled ones, so an appearance that lands in a
    // wrong slot is caught as well as one that is missing.
    for (uint32_t number = 0; number < 251; ++number) {
        const Appearance* appearance = find_appearance(table.items, number);
        ASSERT_NE(appearance, nullptr);
        const Appearance expected = number == 100 ? look(7) : number == 250 ? look(9) : Appearance {};
        EXPECT_EQ(*appearance, expected) << "item " << number;
    }
    // 251 is the first number past the end, and the lookup answers it with null instead of a blank
    // appearance.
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
    // With no missiles given, the list holds just the blank entry 0, so number 1 is already out of
    // range.
    EXPECT_EQ(find_appearance(table.missiles, 1), nullptr);
}

// The floor of 99 applies to the count and not to the length. An item at 99 gives 100 entries and
// a count of 99, and one at 100 is the first to raise the count. Type 500 without an appearance
// does not lengthen the list, which stays at 1 entry. Item 0 may carry a look of its own, so entry
// 0 is blank only when nothing fills it.
TEST(CollectAppearances, ItemCountNeverBelowNinetyNine)
{
    const struct {
        std::vector<std::pair<uint16_t, std::optional<Appearance>>> items;
        size_t length;
        // Same width as the highest number: 65535 still fits, while the matching length of 65536
        // does not, hence size_t for the length above.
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
        // The last entry belongs to the highest item with an appearance. In the nullopt case the
        // last entry is entry 0, which is blank, and value_or supplies the blank to compare with.
        EXPECT_EQ(table.items.back(), c.items[0].second.value_or(Appearance {}));
    }
}

namespace {

// Parses text from memory under a fixed name, so no file is needed. That name is the prefix of the
// messages compared in FaultsNameTheirPlace.
ContentResult<AppearanceSet> read_appearances(std::string text)
{
    return parse_appearances(Source { "appearances.kdl", std::move(text) });
}

} // namespace

// The outfit uses many of the properties and child nodes at once and is compared as a whole value,
// so a number stored in the wrong field fails the test. The light, displacement, ground and other
// values all differ from each other for the same reason.
TEST(ParseAppearances, ReadsEveryPartOfABlock)
{
    const auto set = read_appearances(R"(
outfit 1 {
    sprites 10 11 12 13 exact-size=64 width=2 height=2
    flags top splash container
    light 3 215
    displacement 8 9
    ground 150
    writable-once 100
    elevation 16
    minimap-color 24
    lens-help 1100
}
effect 1 { sprites 7; }
missile 65535 { sprites 1 2 3 4 5 6 frames=2 pattern-x=3 layers=1; writable 50; }
)");
    ASSERT_TRUE(set) << describe_content_error(set.error());

    Appearance outfit;
    outfit.sprites = { 10, 11, 12, 13 };
    outfit.exact_size = 64;
    outfit.width = outfit.height = 2;
    // Factors that the block leaves out become 1, not 0, so width 2 and height 2 alone ask for 2 ×
    // 2 = 4 sprites, the number given.
    outfit.layers = outfit.pattern_x = outfit.pattern_y = outfit.pattern_z = outfit.frames = 1;
    outfit.stack_order = StackOrder::Top;
    outfit.splash = outfit.container = true;
    outfit.light_brightness = 3;
    outfit.light_color = 215;
    outfit.displacement_x = 8;
    outfit.displacement_y = 9;
    // A `ground` node sets both the flag and the speed. The missile below, which has no such node,
    // must keep false and 0.
    outfit.ground = true;
    outfit.ground_speed = 150;
    // `writable-once` sets both flags, whereas plain `writable`, used by the missile, sets only
    // the first. Both store their number in writable_length.
    outfit.writable = outfit.writable_once = true;
    outfit.writable_length = 100;
    outfit.elevation = 16;
    outfit.minimap_color = 24;
    outfit.lens_help = 1100;
    ASSERT_EQ(set->outfits.size(), 1u);
    EXPECT_EQ(set->outfits.at(1), outfit);

    // Without anything but `sprites`, a block is a 1 × 1 thing of one sprite.
    Appearance effect;
    effect.sprites = { 7 };
    effect.width = effect.height = effect.layers = 1;
    effect.pattern_x = effect.pattern_y = effect.pattern_z = effect.frames = 1;
    ASSERT_EQ(set->effects.size(), 1u);
    EXPECT_EQ(set->effects.at(1), effect);

    ASSERT_EQ(set->missiles.size(), 1u);
    // 65535 is the highest number the reader takes. The shape asks for 2 frames × 3 patterns = 6
    // sprites, as many as the block lists.
    const Appearance& missile = set->missiles.at(65535);
    EXPECT_EQ(missile.frames, 2);
    EXPECT_EQ(missile.pattern_x, 3);
    EXPECT_TRUE(missile.writable);
    EXPECT_FALSE(missile.writable_once);
    EXPECT_EQ(missile.writable_length, 50);
    EXPECT_FALSE(missile.ground);
    EXPECT_EQ(missile.ground_speed, 0);
}

// The appearance's yes/no fields by their names, so that a test can name
// a field as the format's description does.
#define QM_FLAG_FIELD(name) { #name, &Appearance::name }
// Each entry pairs a field's name as text with a pointer to that member, both made from one token
// so that they can't disagree. A field added here also needs a line in appearance-flags.txt, since
// the next test compares the two counts.
const std::pair<std::string_view, bool Appearance::*> flag_fields[] = { QM_FLAG_FIELD(container),
    QM_FLAG_FIELD(stackable), QM_FLAG_FIELD(force_use), QM_FLAG_FIELD(multi_use), QM_FLAG_FIELD(chargeable),
    QM_FLAG_FIELD(fluid_container), QM_FLAG_FIELD(splash), QM_FLAG_FIELD(not_walkable), QM_FLAG_FIELD(not_moveable),
    QM_FLAG_FIELD(block_projectile), QM_FLAG_FIELD(not_pathable), QM_FLAG_FIELD(pickupable), QM_FLAG_FIELD(hangable),
    QM_FLAG_FIELD(hook_south), QM_FLAG_FIELD(hook_east), QM_FLAG_FIELD(rotateable), QM_FLAG_FIELD(dont_hide),
    QM_FLAG_FIELD(translucent), QM_FLAG_FIELD(lying_corpse), QM_FLAG_FIELD(animate_always),
    QM_FLAG_FIELD(full_ground), QM_FLAG_FIELD(ignore_look) };
#undef QM_FLAG_FIELD

// Proves a one-to-one match between flag words and fields. Each line of the file gives a word and
// a field name; the name must be known and not yet used, and the final count must equal the number
// of fields, so none can be left out. Each word is then parsed on its own to see that it sets its
// field and no other.
TEST(ParseAppearances, EachFlagWordSetsItsOwnField)
{
    // The words and their fields come from the format's description, kept
    // in a file of its own rather than from the reader's table.
    std::ifstream file(std::string(QM_TEST_INPUTS) + "/appearance-flags.txt");
    ASSERT_TRUE(file) << "appearance-flags.txt";
    struct Case {
        std::string word;
        bool Appearance::*field;
    };
    std::vector<Case> cases;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.starts_with('#'))
            continue;
        std::istringstream words(line);
        std::string word;
        std::string field_name;
        // Both words must be there; a line with only one fails here rather than leaving an empty
        // field name to look up.
        ASSERT_TRUE(words >> word >> field_name) << line;
        // The search compares the first half of each pair. Its result has to be checked against
        // the end before field->second is used below.
        const auto field = std::ranges::find(flag_fields, field_name, [](const auto& entry) { return entry.first; });
        ASSERT_NE(field, std::end(flag_fields)) << "no flag field " << field_name;
        ASSERT_TRUE(std::ranges::none_of(cases, [&](const Case& c) { return c.field == field->second; }))
            << field_name << " named twice";
        cases.push_back({ word, field->second });
    }
    ASSERT_EQ(cases.size(), std::size(flag_fields)) << "every flag field has its word";
    // The baseline is the same block without flags, so after one flag is cleared, a difference can
    // only come from something else the word changed.
    const auto plain = read_appearances("effect 1 { sprites 1; }");
    ASSERT_TRUE(plain);
    for (const auto& c : cases) {
        const auto set = read_appearances(fmt::format("effect 1 {{ sprites 1; flags {}; }}", c.word));
        ASSERT_TRUE(set) << c.word << ": " << describe_content_error(set.error());
        Appearance appearance = set->effects.at(1);
        EXPECT_TRUE(appearance.*(c.field)) << c.word;
        // Clearing the tested flag should give back the baseline exactly, which shows that the
        // word had no side effect on another field.
        appearance.*(c.field) = false;
        EXPECT_EQ(appearance, plain->effects.at(1)) << c.word << " set another field too";
    }
    // These three words share the `flags` node but choose a value of stack_order instead of
    // setting a bool, so they are not in flag_fields and are checked separately.
    for (const auto& [word, order] : { std::pair { "clip", StackOrder::Clip }, { "bottom", StackOrder::Bottom }, { "top", StackOrder::Top } }) {
        const auto set = read_appearances(fmt::format("effect 1 {{ sprites 1; flags {}; }}", word));
        ASSERT_TRUE(set);
        EXPECT_EQ(set->effects.at(1).stack_order, order) << word;
    }
}

// The number of sprites must equal the product of all the shape's factors. For example,
// pattern-y=2, pattern-z=2 and layers=2 give 8, with the other factors at 1. A factor of 0 makes
// the product 0, so a block with no sprites is accepted. exact-size is not a factor, and 0 is
// allowed for it.
TEST(ParseAppearances, ShapesThatHoldTheirSprites)
{
    const struct {
        const char* sprites;
        size_t count;
    } cases[] = {
        { "sprites 1 2 3 4 width=2 height=2", 4 },
        { "sprites frames=0", 0 },
        { "sprites width=0 height=9", 0 },
        { "sprites 1 2 3 4 5 6 7 8 pattern-y=2 pattern-z=2 layers=2", 8 },
        { "sprites 1 exact-size=0", 1 },
    };
    for (const auto& c : cases) {
        const auto set = read_appearances(fmt::format("outfit 3 {{ {}; }}\neffect 3 {{ {}; }}", c.sprites, c.sprites));
        ASSERT_TRUE(set) << c.sprites << ": " << describe_content_error(set.error());
        EXPECT_EQ(set->outfits.at(3).sprites.size(), c.count);
        // The same body under two kinds must give equal appearances, so the shape rules don't
        // depend on the kind.
        EXPECT_EQ(set->effects.at(3), set->outfits.at(3));
    }
}

// Positions are line:column, counted from 1. A bad or surplus argument, property or flag is
// reported where it stands, while something missing is reported at the node that lacks it: `effect
// 5 {}` fails at 1:1. For repeats, the later one is named, as with the second `effect 5` at 2:8.
// The case with seven factors of 255 expects the full product, 70110209207109375, so the
// multiplication has to be done in 64 bits.
TEST(ParseAppearances, FaultsNameTheirPlace)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "item 1 { sprites 1; }", "1:1: `outfit`, `effect` or `missile` expected, not `item`" },
        { "effect 0 { sprites 1; }", "1:8: the numbers start at 1" },
        { "effect 65536 { sprites 1; }", "1:8: 65536 is out of range" },
        { "effect { sprites 1; }", "1:1: `effect` needs another argument" },
        { "effect 5 6 { sprites 1; }", "1:10: `effect` takes no more arguments" },
        { "effect 5 kind=2 { sprites 1; }", "1:10: unknown property `kind`" },
        { "effect 5 { sprites 1; }\neffect 5 { sprites 2; }", "2:8: effect 5 given twice" },
        { "effect 5", "1:1: `effect` needs `sprites`" },
        { "effect 5 {}", "1:1: `effect` needs `sprites`" },
        { "effect 5 { light 1 2; }", "1:1: `effect` needs `sprites`" },
        { "effect 5 { sprites 1; sprites 1; }", "1:23: `sprites` given twice" },
        { "effect 5 { sprites 1 2 3 width=2 height=2; }", "1:12: 3 sprites, the shape holds 4" },
        { "effect 5 { sprites; }", "1:12: 0 sprites, the shape holds 1" },
        { "effect 5 { sprites width=255 height=255 layers=255 pattern-x=255 pattern-y=255 pattern-z=255 frames=255; }",
            "1:12: 0 sprites, the shape holds 70110209207109375" },
        { "effect 5 { sprites 1 width=256; }", "1:22: 256 is out of range" },
        { "effect 5 { sprites 70000; }", "1:20: 70000 is out of range" },
        { "effect 5 { sprites 1 size=2; }", "1:22: unknown property `size`" },
        { "effect 5 { sprites 1 { } }", "1:22: `sprites` has no children" },
        { "effect 5 { sprites 1; flags clip clip; }", "1:34: only one of `clip`, `bottom` and `top`" },
        { "effect 5 { sprites 1; flags top bottom; }", "1:33: only one of `clip`, `bottom` and `top`" },
        { "effect 5 { sprites 1; flags splash splash; }", "1:36: `splash` given twice" },
        { "effect 5 { sprites 1; flags 1; }", "1:29: a string expected, not 1" },
        { "effect 5 { sprites 1; flags rotatable; }", "1:29: unknown flag `rotatable`" },
        { "effect 5 { sprites 1; flags Splash; }", "1:29: unknown flag `Splash`" },
        { "effect 5 { sprites 1; flags; flags; }", "1:30: `flags` given twice" },
        { "effect 5 { sprites 1; writable 1; writable-once 2; }", "1:35: only one of `writable` and `writable-once`" },
        { "effect 5 { sprites 1; light 1; }", "1:23: `light` needs another argument" },
        { "effect 5 { sprites 1; light 1 2 3; }", "1:33: `light` takes no more arguments" },
        { "effect 5 { sprites 1; ground; }", "1:23: `ground` needs another argument" },
        { "effect 5 { sprites 1; elevation -1; }", "1:33: -1 is out of range" },
        { "effect 5 { sprites 1; shine 3; }", "1:23: unknown `shine`" },
        { "effect 5 { sprites 1; lens-help 1.5; }", "1:33: a number expected, not 1.5" },
    };
    for (const auto& c : cases) {
        const auto set = read_appearances(c.text);
        // The result must be a failure before error() may be read; the assertion stops the test
        // otherwise.
        ASSERT_FALSE(set) << c.text;
        EXPECT_EQ(describe_content_error(set.error()), std::string("appearances.kdl:") + c.error) << c.text;
    }
}

// Numbers are unique only within a kind: 5 may be used by an outfit, an effect and a missile at
// once, while a repeat within one kind is a fault. Empty text is valid and gives an empty set,
// which still collects into lists with the blank entry 0.
TEST(ParseAppearances, KindsKeepTheirOwnNumbers)
{
    const auto empty = read_appearances("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->outfits.empty() && empty->effects.empty() && empty->missiles.empty());
    const AppearanceTable table = collect_appearances(ObjectTypeTable {}, *empty);
    EXPECT_EQ(table.outfits.size(), 1u);
    EXPECT_EQ(table.outfit_count, 0);

    const auto set = read_appearances("outfit 5 { sprites 1; }\neffect 5 { sprites 2; }\nmissile 5 { sprites 3; }");
    ASSERT_TRUE(set) << describe_content_error(set.error());
    // Different sprite numbers show which block each entry came from, so kinds that were swapped
    // or shared one map would fail.
    EXPECT_EQ(set->outfits.at(5).sprites, std::vector<uint16_t> { 1 });
    EXPECT_EQ(set->effects.at(5).sprites, std::vector<uint16_t> { 2 });
    EXPECT_EQ(set->missiles.at(5).sprites, std::vector<uint16_t> { 3 });
}
