/*
 * Tests the small shared types: boxes, floor lists, Latin-1 text, positions, directions and
 * errors. The floor tables pin single cases, while a further test derives the floors of a change
 * from two descriptions and so holds both functions to each other. The error test runs through
 * three helpers that call one another, each passing a failure up to its caller.
 */
#include "types/boxed.h"
#include "types/error.h"
#include "types/latin1.h"
#include "types/position.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace qm;

namespace {

// Defaults other than zero and empty show that a new box holds a record built with its own
// initializers.
struct BoxedRecord {
    int count = 7;
    std::string name = "start";
};

} // namespace

TEST(Boxed, StartsWithDefaultAndCopiesDeeply)
{
    Boxed<BoxedRecord> original;
    EXPECT_EQ(original->count, 7);
    EXPECT_EQ(original->name, "start");
    Boxed<BoxedRecord> copy = original;
    copy->name = "changed";
    EXPECT_EQ(original->name, "start");
    original = copy;
    // Assignment must copy the record too: this write must not reach `original`, which keeps its
    // 7.
    copy->count = 1;
    EXPECT_EQ(original->name, "changed");
    EXPECT_EQ(original->count, 7);
}

TEST(Boxed, MovedFromBoxStaysUsable)
{
    Boxed<BoxedRecord> from;
    from->count = 3;
    from->name = "moved";
    Boxed<BoxedRecord> to = std::move(from);
    EXPECT_EQ(to->count, 3);
    EXPECT_EQ(to->name, "moved");
    EXPECT_EQ(from->count, 3); // A moved-from int keeps its value, as it would in the record itself.
    // A box that was moved from must also take a new value by assignment.
    from = to;
    EXPECT_EQ(from->name, "moved");
    Boxed<BoxedRecord> other;
    other = std::move(to);
    EXPECT_EQ(other->name, "moved");
    // `to` was moved from by assignment this time, and writing through it must still work.
    to->count = 4;
    EXPECT_EQ(to->count, 4);
}

TEST(FloorList, DescriptionTable)
{
    // From level -7 down, the cut at -8 takes one more floor at each level, until -11, whose
    // highest floor would be -9, has none left.
    const struct {
        int32_t level;
        FloorList floors;
    } cases[] = {
        { 0, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 5, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 7, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { -1, { 1, 0, -1, -2, -3 } },
        { -6, { -4, -5, -6, -7, -8 } },
        { -7, { -5, -6, -7, -8 } },
        { -8, { -6, -7, -8 } },
        { -9, { -7, -8 } },
        { -10, { -8 } },
        { -11, {} },
        { -200, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(floors_for_description(c.level), c.floors) << "level " << c.level;
}

TEST(FloorList, ChangeTable)
{
    // Levels from 0 up share the same eight floors, so nothing enters between them, as at level 3
    // going up.
    const struct {
        int32_t level;
        bool up;
        FloorList floors;
    } cases[] = {
        { -1, true, { 1 } },
        { -5, true, { -3 } },
        { 0, true, { 2, 3, 4, 5, 6, 7 } },
        { 3, true, {} },
        { -1, false, { -1, -2, -3 } },
        { -2, false, { -4 } },
        { -6, false, { -8 } },
        { -7, false, {} },
        { 0, false, {} },
        { 4, false, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(floors_for_change(c.level, c.up), c.floors) << "level " << c.level << " up " << c.up;
}

// A change by one floor brings exactly the floors that enter the view.
TEST(FloorList, ChangeBringsTheFloorsEnteringTheView)
{
    for (int32_t level = -8; level <= 7; ++level) {
        for (const bool up : { true, false }) {
            const int32_t old_level = up ? level - 1 : level + 1;
            // Both ends have a neighbour outside the map: level -8 going up would come from -9,
            // and level 7 going down from 8.
            if (old_level < -8 || old_level > 7)
                continue;
            const FloorList before = floors_for_description(old_level);
            // Filled in the order of the new description, so the order of the floors is checked
            // too. At level 0 going up, -1 had shown 1 down to -3, which leaves 2 to 7.
            FloorList entering;
            for (const int32_t floor : floors_for_description(level))
                if (std::find(before.begin(), before.end(), floor) == before.end())
                    entering.push_back(floor);
            EXPECT_EQ(floors_for_change(level, up), entering) << "level " << level << " up " << up;
        }
    }
}

TEST(Latin1, Conversions)
{
    // U+00E9 fits in one byte; U+20AC does not and becomes a single '?', although it takes three
    // bytes in UTF-8.
    EXPECT_EQ(string_to_latin1("\xC3\xA9\xE2\x82\xAC").bytes, "\xE9?");
    // U+0100 is the first character past the one-byte range.
    EXPECT_EQ(string_to_latin1("\xC4\x80\xC4\x81\xF0\x9F\x98\x80").bytes, "???");
    EXPECT_EQ(string_to_latin1("").bytes, "");
    EXPECT_EQ(latin1_to_string(Latin1String { "\xE9" }), "\xC3\xA9");
    EXPECT_EQ(latin1_to_string(Latin1String { "\x80" }), "\xC2\x80");
    // Malformed UTF-8 still gives one byte per byte it could not read.
    EXPECT_EQ(string_to_latin1("a\xFF" "b").bytes, "a?b");
}

TEST(Latin1, RoundTripOfEveryCharacterBelow256)
{
    Latin1String all;
    // Starts at 0, so a zero byte inside the text must survive both conversions as well.
    for (int c = 0; c < 256; ++c)
        all.bytes.push_back(char(c));
    const std::string utf8 = latin1_to_string(all);
    EXPECT_EQ(string_to_latin1(utf8), all);
}

TEST(Latin1, TruncateChars)
{
    // Five characters in six bytes: a count of 2 keeps three bytes, where a cut by bytes would
    // split the second character.
    const std::string hello = "h\xC3\xA9llo";
    const struct {
        size_t count;
        std::string expected;
    } cases[] = {
        { 0, "" },
        { 1, "h" },
        { 2, "h\xC3\xA9" },
        { 5, hello },
        { 6, hello },
        { 1000, hello },
    };
    for (const auto& c : cases) {
        std::string text = hello;
        truncate_chars(text, c.count);
        EXPECT_EQ(text, c.expected) << "count " << c.count;
    }
}

TEST(Position, EqualityAndHashing)
{
    std::unordered_set<Position> set;
    set.insert({ 100, -100, 7 });
    set.insert({ 100, -100, 7 });
    set.insert({ 100, -100, 6 });
    // The second insert equals the first and adds nothing; the third differs in its floor alone
    // and counts.
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains(Position { 100, -100, 6 }));
    EXPECT_FALSE(set.contains(Position { -100, 100, 7 }));
}

TEST(Direction, Steps)
{
    EXPECT_EQ(direction_step(Direction::North).dy, -1);
    EXPECT_EQ(direction_step(Direction::SouthWest).dx, -1);
    EXPECT_EQ(direction_step(Direction::SouthWest).dy, 1);
}

namespace {

Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9')
        return fail("`{}` is not a digit", c);
    return c - '0';
}

Result<int> parse_two(const char* text)
{
    // A failed first digit returns at once, so for an empty string the byte after its terminator
    // is not read.
    TRY_ASSIGN(const int tens, with_context(parse_digit(text[0]), "tens"));
    TRY_ASSIGN(const int ones, with_context(parse_digit(text[1]), "ones"));
    return tens * 10 + ones;
}

Status check_two(const char* text)
{
    // The number itself is dropped; only success or the error, with one more layer of context,
    // goes on.
    TRY(with_context(parse_two(text), fmt::format("reading {}", text)));
    return {};
}

} // namespace

TEST(Error, ContextIsShownOutermostFirst)
{
    ASSERT_EQ(parse_two("42").value(), 42);
    // The '4' reads, so the failure comes from the 'x' and carries the context of the ones, not of
    // the tens.
    const Status status = check_two("4x");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "reading 4x: ones: `x` is not a digit");
}
