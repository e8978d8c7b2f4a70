/*
 * Feeds item definitions as text to parse_items and checks the table that comes back: one optional
 * entry per number, with flags, attributes and appearance, and an index from meaning to item.
 * collect_appearances then turns such a table into a list of appearances by number. Faulty text is
 * checked by its whole message, which starts with the source name set in read_items. The hostile
 * files go through parse_appearances as well, and the last test runs the command-line tool on a
 * directory that is rewritten for each case.
 */
#include "content/objects.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qm::content;

namespace {

ContentResult<ObjectTypeTable> read_items(std::string text)
{
    return parse_items(Source { "items.kdl", std::move(text) });
}

} // namespace

TEST(ParseItems, ReadsEveryPartOfAnItem)
{
    const auto table = read_items(R"(
item 102 "a wooden chair" {
    description "It looks comfortable."
    flags multi-use rotate unpass use-event
    legacy 1650
    rotate-target 103
    weight 2000
    keydoor-target -5
    max-length-once 12
    meaning 7
    appearance {
        sprites 55
        flags bottom
    }
}
item 100 "void"
)");
    ASSERT_TRUE(table) << describe_content_error(table.error());
    // The table is indexed by item number, so it is one longer than the highest number, 102, and
    // the gaps hold no value. The higher item comes first in the text, so the order in the file
    // doesn't matter.
    ASSERT_EQ(table->types.size(), 103u);
    for (size_t number = 0; number < 103; ++number)
        EXPECT_EQ(table->types[number].has_value(), number == 100 || number == 102) << number;

    const ObjectType& chair = *table->types[102];
    EXPECT_EQ(chair.number, 102);
    EXPECT_EQ(chair.name, "a wooden chair");
    EXPECT_EQ(chair.description, "It looks comfortable.");
    EXPECT_EQ(chair.legacy, 1650);
    // Every flag is tried, not just the four written, so a word that also set another flag would
    // fail here. The word bottom inside appearance belongs to the appearance and shows up as its
    // stack order, not among these flags.
    for (size_t flag = 0; flag < object_flag_count; ++flag) {
        const ObjectFlag which = ObjectFlag(flag);
        const bool expected = which == ObjectFlag::MultiUse || which == ObjectFlag::Rotate || which == ObjectFlag::Unpass
            || which == ObjectFlag::UseEvent;
        EXPECT_EQ(has_flag(chair, which), expected) << object_flag_name(which);
    }
    // An attribute that was not written reads as 0, so the value alone can't tell a missing
    // attribute from a written 0.
    for (size_t attribute = 0; attribute < object_attribute_count; ++attribute) {
        const ObjectAttribute which = ObjectAttribute(attribute);
        const int32_t expected = which == ObjectAttribute::RotateTarget ? 103
            : which == ObjectAttribute::Weight                          ? 2000
            : which == ObjectAttribute::KeydoorTarget                   ? -5
            : which == ObjectAttribute::MaxLengthOnce                   ? 12
            : which == ObjectAttribute::Meaning                         ? 7
                                                                        : 0;
        EXPECT_EQ(attribute_value(chair, which), expected) << object_attribute_name(which);
    }
    ASSERT_TRUE(chair.appearance);
    EXPECT_EQ(chair.appearance->sprites, std::vector<uint16_t> { 55 });
    EXPECT_EQ(chair.appearance->stack_order, StackOrder::Bottom);
    // The index runs from 0 to max_meaning inclusive and holds the number of the item that claimed
    // each meaning. Entry 0 stays empty, as 0 isn't a valid meaning.
    for (int meaning = 0; meaning <= max_meaning; ++meaning)
        EXPECT_EQ(table->meanings[size_t(meaning)], meaning == 7 ? std::optional<uint16_t>(102) : std::nullopt);

    const ObjectType& empty = *table->types[100];
    EXPECT_EQ(empty.name, "void");
    EXPECT_FALSE(empty.description || empty.legacy || empty.appearance);
    EXPECT_TRUE(empty.flags.none());

    // The list keeps the indexing of the table: item 100, which has no appearance, gets a default
    // one in its place. item_count is the highest number, 102, and neither the 2 items defined nor
    // the 103 entries.
    const AppearanceTable appearances = collect_appearances(*table, AppearanceSet {});
    ASSERT_EQ(appearances.items.size(), 103u);
    EXPECT_EQ(appearances.items[102], *chair.appearance);
    EXPECT_EQ(appearances.items[100], Appearance {});
    EXPECT_EQ(appearances.item_count, 102);
}

TEST(ParseItems, EveryFlagAndAttributeHasItsKebabWord)
{
    // Each name is written with a hyphen before every capital but the
    // first; the words here are spelt out by hand on purpose.
    const struct {
        const char* word;
        ObjectFlag flag;
    } flags[] = {
        { "bank", ObjectFlag::Bank }, { "top", ObjectFlag::Top }, { "use-event", ObjectFlag::UseEvent },
        { "dist-use", ObjectFlag::DistUse }, { "key-door", ObjectFlag::KeyDoor },
        { "write-once", ObjectFlag::WriteOnce }, { "teleport-relative", ObjectFlag::TeleportRelative },
        { "restrict-profession", ObjectFlag::RestrictProfession }, { "hook-east", ObjectFlag::HookEast },
        { "rope-spot", ObjectFlag::RopeSpot }, { "wear-out", ObjectFlag::WearOut },
        { "show-detail", ObjectFlag::ShowDetail }, { "special", ObjectFlag::Special },
    };
    for (const auto& c : flags) {
        const auto table = read_items(fmt::format("item 1 \"x\" {{ flags {}; }}", c.word));
        ASSERT_TRUE(table) << c.word << ": " << describe_content_error(table.error());
        EXPECT_TRUE(has_flag(*table->types[1], c.flag)) << c.word;
        // A count of 1 shows that the word sets its own flag and nothing else.
        EXPECT_EQ(table->types[1]->flags.count(), 1u) << c.word;
    }
    const struct {
        const char* word;
        ObjectAttribute attribute;
    } attributes[] = {
        { "waypoints", ObjectAttribute::Waypoints }, { "keydoor-target", ObjectAttribute::KeydoorTarget },
        { "abs-teleport-effect", ObjectAttribute::AbsTeleportEffect },
        { "rel-teleport-displacement", ObjectAttribute::RelTeleportDisplacement },
        { "protection-damage-types", ObjectAttribute::ProtectionDamageTypes },
        { "wand-mana-consumption", ObjectAttribute::WandManaConsumption },
        { "ammo-effect-strength", ObjectAttribute::AmmoEffectStrength },
        { "disguise-target", ObjectAttribute::DisguiseTarget },
    };
    // The smallest 32-bit number must come back unchanged, so these attributes take negative
    // values. Those with rules of their own, such as meaning and wand-damage-type, would refuse it
    // and can't stand in this table.
    for (const auto& c : attributes) {
        const auto table = read_items(fmt::format("item 1 \"x\" {{ {} -2147483648; }}", c.word));
        ASSERT_TRUE(table) << c.word << ": " << describe_content_error(table.error());
        EXPECT_EQ(attribute_value(*table->types[1], c.attribute), INT32_MIN) << c.word;
    }
    EXPECT_EQ(object_flag_name(ObjectFlag::Special), "Special");
    EXPECT_EQ(object_attribute_name(ObjectAttribute::Meaning), "Meaning");
    // These pin the numeric values: an enumerator added or removed before either one shifts it and
    // fails here.
    EXPECT_EQ(size_t(ObjectFlag::Special), 65u);
    EXPECT_EQ(size_t(ObjectAttribute::Meaning), 61u);
}

// A damage type is 0 or one of certain single bits. 3 combines two bits and is refused, but so are
// the single bits 16 and 1024, so a power-of-two test is not enough. -2147483648 is the sign bit
// alone, which such a test on the unsigned value would let through. Body positions run from 0 to
// 10 and meanings from 1 to 49, with both sides of each edge tried.
TEST(ParseItems, ValueRules)
{
    // Every child starts at column 14 and the error points at its value: wand-damage-type has 16
    // characters and a space follows, so the value is at 14 + 16 + 1 = 31.
    const struct {
        const char* child;
        const char* error; // Empty when the value is accepted.
    } cases[] = {
        { "body-position 0", "" },
        { "body-position 10", "" },
        { "body-position 11", "1:28: unknown body position" },
        { "body-position -1", "1:28: unknown body position" },
        { "wand-damage-type 0", "" },
        { "wand-damage-type 1", "" },
        { "wand-damage-type 8", "" },
        { "wand-damage-type 32", "" },
        { "wand-damage-type 512", "" },
        { "wand-damage-type 16", "1:31: unknown damage type" },
        { "wand-damage-type 3", "1:31: unknown damage type" },
        { "wand-damage-type 1024", "1:31: unknown damage type" },
        { "wand-damage-type -2147483648", "1:31: unknown damage type" },
        { "meaning 1", "" },
        { "meaning 49", "" },
        { "meaning 0", "1:22: meaning 0 isn't 1..=49" },
        { "meaning 50", "1:22: meaning 50 isn't 1..=49" },
        { "meaning -3", "1:22: meaning -3 isn't 1..=49" },
        { "weight 2147483648", "1:21: 2147483648 is out of range" },
        { "weight \"heavy\"", "1:21: a number expected, not heavy" },
    };
    for (const auto& c : cases) {
        const auto table = read_items(fmt::format("item 1 \"x\" {{ {}; }}", c.child));
        if (*c.error == 0) {
            EXPECT_TRUE(table) << c.child << ": " << describe_content_error(table.error());
        } else {
            ASSERT_FALSE(table) << c.child;
            EXPECT_EQ(describe_content_error(table.error()), std::string("items.kdl:") + c.error) << c.child;
        }
    }
}

// Words are matched exactly: multiuse without its hyphen, the enumerator's spelling MultiUse and a
// capital Weight are all unknown. A meaning must be unique across the file; the second item is at
// fault and the message names the first. Within one item the repeated node is reported instead,
// even if its value differs.
TEST(ParseItems, FaultsNameTheirPlace)
{
    // A missing argument or child is placed at the node that lacks it, a surplus or wrong one at
    // itself. In the case of take given twice, flags starts at column 14 and the first take at 20,
    // so the second is at 25.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        { "thing 1 \"x\"", "1:1: `item` expected, not `thing`" },
        { "item", "1:1: `item` needs another argument" },
        { "item 1", "1:1: `item` needs another argument" },
        { "item 1 7", "1:8: a string expected, not 7" },
        { "item 65536 \"x\"", "1:6: 65536 is out of range" },
        { "item -1 \"x\"", "1:6: -1 is out of range" },
        { "item 1 \"x\" \"y\"", "1:12: `item` takes no more arguments" },
        { "item 1 \"x\" weight=3", "1:12: unknown property `weight`" },
        { "item 7 \"x\"\nitem 7 \"y\"", "2:6: item 7 given twice" },
        { "item 1 \"x\" { weight 1; weight 2; }", "1:24: `weight` given twice" },
        { "item 1 \"x\" { flags take take; }", "1:25: `take` given twice" },
        { "item 1 \"x\" { flags multiuse; }", "1:20: unknown flag `multiuse`" },
        { "item 1 \"x\" { flags MultiUse; }", "1:20: unknown flag `MultiUse`" },
        { "item 1 \"x\" { flags 3; }", "1:20: a string expected, not 3" },
        { "item 1 \"x\" { flag take; }", "1:14: unknown attribute `flag`" },
        { "item 1 \"x\" { Weight 3; }", "1:14: unknown attribute `Weight`" },
        { "item 1 \"x\" { description \"a\" { } }", "1:30: `description` has no children" },
        { "item 1 \"x\" { description 5; }", "1:26: a string expected, not 5" },
        { "item 1 \"x\" { description \"a\" \"b\"; }", "1:30: `description` takes no more arguments" },
        { "item 1 \"x\" { legacy 65536; }", "1:21: 65536 is out of range" },
        { "item 1 \"x\" { weight 1 unit=2; }", "1:23: unknown property `unit`" },
        { "item 1 \"x\" { weight; }", "1:14: `weight` needs another argument" },
        { "item 1 \"x\" { appearance; }", "1:14: `appearance` needs `sprites`" },
        { "item 1 \"x\" { appearance { flags top; }; }", "1:14: `appearance` needs `sprites`" },
        { "item 1 \"x\" { appearance 3 { sprites 1; }; }", "1:25: `appearance` takes no more arguments" },
        { "item 1 \"x\" { meaning 4; }\nitem 2 \"y\" { meaning 4; }", "2:22: item 1 already has meaning 4" },
        { "item 1 \"x\" { meaning 4; meaning 5; }", "1:25: `meaning` given twice" },
        { "item 1 \"x\" { flags take; appearance { sprites 1 2; }; }", "1:39: 2 sprites, the shape holds 1" },
    };
    for (const auto& c : cases) {
        const auto table = read_items(c.text);
        ASSERT_FALSE(table) << c.text;
        EXPECT_EQ(describe_content_error(table.error()), std::string("items.kdl:") + c.error) << c.text;
    }
}

TEST(ParseItems, NumbersFromZeroUpAndEmptyFiles)
{
    const auto empty = read_items("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->types.empty());
    const AppearanceTable appearances = collect_appearances(*empty, AppearanceSet {});
    EXPECT_EQ(appearances.items.size(), 1u);
    // An empty table still gives 1 entry, while item_count is 99. item_count is therefore no bound
    // for indexing items.
    EXPECT_EQ(appearances.item_count, 99);

    // 0 and 65535 are the lowest and highest numbers an item can have, and one step further either
    // way is out of range. The table then has 65535 + 1 entries.
    const auto table = read_items("item 0 \"zero\" { appearance { sprites 3; }; }\nitem 65535 \"last\"");
    ASSERT_TRUE(table) << describe_content_error(table.error());
    ASSERT_EQ(table->types.size(), 65536u);
    EXPECT_EQ(table->types[0]->name, "zero");
    EXPECT_EQ(table->types[65535]->name, "last");
    EXPECT_EQ(collect_appearances(*table, AppearanceSet {}).items[0].sprites, std::vector<uint16_t> { 3 });
}

// Hostile and odd files kept from fuzzing and from hand: each must give a
// result or an error with a place, never a crash.
TEST(ParseItems, HostileFiles)
{
    // Each file goes to both readers. Bad nesting and bad UTF-8 come out the same from both,
    // although no node name is valid for both, so faults in the text itself win over a wrong name.
    // A wrong name in turn is reported before the number after it. The wide number is 2^128 + 1,
    // which would turn into 1 if it wrapped at 128 bits; the message repeats its digits in full.
    const struct {
        const char* file;
        const char* items;       // Empty when accepted.
        const char* appearances; // Empty when accepted.
    } cases[] = {
        { "deep-nesting.kdl", "deep-nesting.kdl:1:1045: children nested too deeply",
            "deep-nesting.kdl:1:1045: children nested too deeply" },
        { "invalid-utf8.kdl", "invalid-utf8.kdl:1:9: invalid UTF-8", "invalid-utf8.kdl:1:9: invalid UTF-8" },
        { "wide-item-number.kdl", "wide-item-number.kdl:1:6: 340282366920938463463374607431768211457 is out of range",
            "wide-item-number.kdl:1:1: `outfit`, `effect` or `missile` expected, not `item`" },
        { "wide-effect-number.kdl", "wide-effect-number.kdl:1:1: `item` expected, not `effect`",
            "wide-effect-number.kdl:1:8: -340282366920938463463374607431768211457 is out of range" },
        { "many-items.kdl", "many-items.kdl:50:26: item 65487 already has meaning 49",
            "many-items.kdl:1:1: `outfit`, `effect` or `missile` expected, not `item`" },
    };
    for (const auto& c : cases) {
        // Read as bytes: the readers must cope with text that is not UTF-8.
        std::ifstream file(std::string(QM_TEST_INPUTS) + "/reader-cases/" + c.file, std::ios::binary);
        ASSERT_TRUE(file) << c.file;
        // istreambuf_iterator copies every byte as it is, where istream_iterator would skip white
        // space and so shift the columns.
        const Source source { c.file, std::string(std::istreambuf_iterator<char>(file), {}) };
        const auto items = parse_items(source);
        const auto appearances = parse_appearances(source);
        EXPECT_EQ(items ? std::string() : describe_content_error(items.error()), c.items) << c.file;
        EXPECT_EQ(appearances ? std::string() : describe_content_error(appearances.error()), c.appearances) << c.file;
    }
}

TEST(ContentInfo, CountsWhatTheContentDefinesOrNamesTheFirstFault)
{
    using namespace qm::content::testing;
    const TempFolder folder;
    const auto directory = folder / "content";
    std::filesystem::create_directories(directory);
    // Rewrites all four files, so nothing from the previous case is left over. The manifest lists
    // no files, and the counts below must come out even so.
    const auto write_content = [&](std::string_view items, std::string_view appearances, std::string_view client) {
        write_file(directory / "manifest.kdl", std::string_view("schema 1\n"));
        write_file(directory / "items.kdl", items);
        write_file(directory / "appearances.kdl", appearances);
        write_file(directory / "client.kdl", client);
    };
    const std::string tool = std::string(QM_QMTOOL) + " content-info " + quoted(directory) + " 2>&1";

    // The highest item is 65535 but only 3 are defined, and 3 is what must be printed. Likewise
    // 4000 is the number stated in client.kdl, not the number of sprites the appearances use.
    write_content("item 0 \"a\"\nitem 65535 \"b\" { appearance { sprites 1; }; }\nitem 9 \"c\"",
        "outfit 2 { sprites 1; }\noutfit 1 { sprites 1; }\nmissile 9 { sprites 2; }\neffect 4 { sprites 3; }",
        "signatures dat=1 spr=2 pic=3\nsprites 4000");
    const CommandResult good = run_command(tool);
    EXPECT_EQ(good.exit_code, 0) << good.output;
    EXPECT_NE(good.output.find("\nobject types: 3\noutfits: 2\neffects: 1\nmissiles: 1\nsprites: 4000\n"), std::string::npos)
        << good.output;

    const std::string path = directory.string();
    // Each case has its fault in one file and acceptable text in the others, so the path shows
    // which file is to blame. Empty text is acceptable for items.kdl and appearances.kdl but not
    // for client.kdl.
    const struct {
        const char* items;
        const char* appearances;
        const char* client;
        std::string error;
    } cases[] = {
        { "item 1 \"a\" { flags take take; }", "", "sprites 1; signatures dat=1 spr=2 pic=3",
            path + "/items.kdl:1:25: `take` given twice\n" },
        { "", "effect 0 { sprites 1; }", "sprites 1; signatures dat=1 spr=2 pic=3",
            path + "/appearances.kdl:1:8: the numbers start at 1\n" },
        { "", "", "signatures dat=1 spr=2 pic=3", path + "/client.kdl: no `sprites`\n" },
    };
    for (const auto& c : cases) {
        write_content(c.items, c.appearances, c.client);
        const CommandResult broken = run_command(tool);
        EXPECT_EQ(broken.exit_code, 1) << c.error;
        // The whole output is compared: one error line and no counts before it.
        EXPECT_EQ(broken.output, c.error);
    }
}
