/*
 * Checks the store of texts shown on screen: ten slots, each holding wrapped lines, a remaining
 * time and whether it is shown yet. Adding a text or speech lays it out, works out its time from
 * its length and takes a free slot, or that of the oldest when the store is full. Some texts start
 * hidden behind an earlier one and appear once that one expires, is removed or is evicted. Time
 * passes in whole steps of 100 ms. The tests start from an empty store and read slots by index, so
 * the order of adding matters.
 */
#include "client/view/screen_messages.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <string_view>
#include <vector>

namespace qm::client {
namespace {

std::vector<std::string> wrap(std::string_view text, std::vector<std::string> header = {})
{
    ScreenMessages messages;
    return layout_screen_message(messages, 18, std::nullopt, text, std::move(header)).lines;
}

// Hidden messages count too, as only the slot being filled matters.
size_t stored(const ScreenMessages& messages)
{
    size_t count = 0;
    for (const auto& slot : messages.slots)
        count += slot.has_value();
    return count;
}

// The time is 3000 ms plus 100 ms for every two whole characters: 45 characters give 22 pairs and
// so 5200. The UTF-8 cases are picked so that counting bytes would give another result: eight
// narrow and one wide character are 9 characters and 3400 ms, but 10 bytes would make it 3500.
TEST(ScreenMessages, DurationCountsCharactersNotBytes)
{
    struct Case {
        std::string text;
        int32_t duration;
    };
    const Case cases[] = {
        { "", 3000 },
        { "a", 3000 },
        { "ab", 3100 },
        { std::string(45, 'x'), 5200 },
        { "\xc3\xa4\xc3\xb6", 3100 }, // Two characters of two bytes each.
        // A wide character after eight narrow ones, and amid forty.
        { std::string(8, 'a') + "\xc3\xa4", 3400 },
        { std::string(20, 'a') + "\xc3\xa4" + std::string(20, 'a'), 5000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_message_duration(c.text), c.duration) << c.text;
}

TEST(ScreenMessages, WrapsAtThirtyNineCharacters)
{
    // A line holds 39 characters. Forty without a blank are cut after 38 to leave room for the
    // hyphen, and the other two go on the next line.
    EXPECT_EQ(wrap(std::string(39, 'a')), std::vector<std::string> { std::string(39, 'a') });
    EXPECT_EQ(wrap(std::string(40, 'a')), (std::vector<std::string> { std::string(38, 'a') + "-", "aa" }));

    // The last blank among the first forty characters is at position 35.
    const std::string long_text = std::string(35, 'b') + " " + std::string(9, 'c');
    EXPECT_EQ(wrap(long_text), (std::vector<std::string> { std::string(35, 'b'), std::string(9, 'c') }));

    // A line feed breaks even with a later blank; two in a row give an empty line.
    EXPECT_EQ(wrap("one\n\ntwo three"), (std::vector<std::string> { "one", "", "two three" }));

    // A text of forty or more whose only early blank is the first character.
    EXPECT_EQ(wrap(" " + std::string(45, 'd')).front(), "");

    // Wide characters count once.
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 39; ++i)
            text += "\xc3\xa4";
        return text;
    }();
    EXPECT_EQ(wrap(umlauts).size(), 1u);
}

TEST(ScreenMessages, WrapsByCharactersAndShowsMalformedBytesAsReplacements)
{
    const auto repeated = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // U+FFFD in UTF-8. In the cases below each malformed byte gives one, so the two bytes of the
    // cut sequence become two replacements and two characters of the line.
    const std::string replacement = "\xef\xbf\xbd";
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // The literal with \x80 is split before the b because a hex escape swallows all hex digits
    // that follow, and b is one. In the last case 37 letters and three bad bytes make 40
    // characters, so the break comes after 38, with one replacement on the first line.
    const Case cases[] = {
        // Forty wide characters break after thirty-eight, as narrow ones do.
        { repeated("\xc3\xa4", 40), { repeated("\xc3\xa4", 38) + "-", repeated("\xc3\xa4", 2) } },
        // Four-byte characters before a blank and a line feed.
        { repeated("\xf0\x9f\x98\x80", 3) + " x\ny", { repeated("\xf0\x9f\x98\x80", 3) + " x", "y" } },
        // A stray continuation byte and a cut sequence count as one
        // character each and show as the replacement character.
        { "a\x80" "b\xe2\x82", { "a" + replacement + "b" + replacement + replacement } },
        { std::string(37, 'a') + "\xff\xfe\xfd", { std::string(37, 'a') + replacement + "-", replacement + replacement } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrap(c.text), c.lines) << c.text;
}

TEST(ScreenMessages, TextsBreakAlikeWhateverTheirCharacters)
{
    // Each text breaks where it does with its e's written as two-byte
    // characters, all of them or only those of its last line: lines are
    // measured in characters, however wide.
    const auto widened = [](std::string_view text) {
        std::string wide;
        for (const char character : text)
            wide += character == 'e' ? std::string("\xc3\xa9") : std::string(1, character);
        return wide;
    };
    // The last text has blanks at 4, 9 and so on up to 39, so one falls on the fortieth character
    // and the first line is exactly 39 long. The runs of 40 and 120 e's have no blank and break
    // with a hyphen.
    const std::string texts[] = {
        "Selling runes, cheap, come to the depot!",
        std::string(38, 'e') + " " + std::string(50, 'e'),
        "the end\nof one line\n\nand another line that is rather longer than the rest",
        std::string(39, 'e'),
        std::string(40, 'e'),
        std::string(120, 'e'),
        "eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee eeee",
    };
    for (const std::string& text : texts) {
        const std::vector<std::string> lines = wrap(text);
        // The expected lines are widened after the break, so they match only if the wide text
        // breaks at the same characters.
        std::vector<std::string> all_wide;
        for (const std::string& line : lines)
            all_wide.push_back(widened(line));
        EXPECT_EQ(wrap(widened(text)), all_wide) << text;

        // The last line is what is left of the text after the others.
        std::vector<std::string> last_wide = lines;
        last_wide.back() = widened(lines.back());
        // Cutting the last line's bytes off the end works because none of these texts ends in a
        // line feed or runs past the ten lines, and a last line has no hyphen added.
        const std::string text_last_wide = text.substr(0, text.size() - lines.back().size()) + last_wide.back();
        EXPECT_EQ(wrap(text_last_wide), last_wide) << text;
    }
}

// Header lines count towards the ten: one header leaves room for nine lines of the text, and a
// header of ten leaves none.
TEST(ScreenMessages, KeepsAtMostTenLines)
{
    std::string text;
    for (int line = 0; line < 15; ++line)
        text += "line\n";
    EXPECT_EQ(wrap(text).size(), 10u);
    const auto with_header = wrap(text, { "Someone says:" });
    ASSERT_EQ(with_header.size(), 10u);
    EXPECT_EQ(with_header.front(), "Someone says:");
    EXPECT_TRUE(wrap("text", std::vector<std::string>(10, "h")).size() == 10u);
}

// A queued text is given half its time plus what the shown one has left, 7000 / 2 + 4000 = 7500.
// It ages while hidden, so when the first runs out after 4000 ms it still has its own 3500 to be
// seen.
TEST(ScreenMessages, MiddleTextWaitsBehindTheMiddleGroup)
{
    ScreenMessages messages;
    add_screen_message(messages, 19, "x"); // 6000 ms.
    messages.slots[0]->remaining_ms = 4000;
    add_screen_message(messages, 18, "0123456789"); // 7000 ms, halved and queued.
    ASSERT_TRUE(messages.slots[1]);
    EXPECT_FALSE(messages.slots[1]->shown);
    EXPECT_EQ(messages.slots[1]->remaining_ms, 3500 + 4000);
    age_screen_messages(messages, 4000);
    EXPECT_FALSE(messages.slots[0]);
    ASSERT_TRUE(messages.slots[1]);
    EXPECT_TRUE(messages.slots[1]->shown);
    EXPECT_EQ(messages.slots[1]->remaining_ms, 3500);
}

// The second text takes over slot 1, is shown at once and gets a full time of its own. The text of
// kind 19 in slot 0 neither holds it back nor is replaced.
TEST(ScreenMessages, KindTwentyTwoReplacesItsOwnKindOnly)
{
    ScreenMessages messages;
    add_screen_message(messages, 19, "middle");
    add_screen_message(messages, 22, "first");
    add_screen_message(messages, 22, "second");
    // The first kind-22 text made room for the second in its own slot.
    EXPECT_TRUE(messages.slots[0]);
    ASSERT_TRUE(messages.slots[1]);
    EXPECT_FALSE(messages.slots[2]);
    EXPECT_TRUE(messages.slots[1]->shown);
    EXPECT_EQ(messages.slots[1]->lines, std::vector<std::string> { "second" });
    EXPECT_EQ(messages.slots[1]->remaining_ms, screen_message_duration("second"));
}

// Speeches belong together when speaker and square match. The second is then kept twice: its line
// joins the shown message, and it also gets a hidden message of its own that appears when the
// first goes away.
TEST(ScreenMessages, SpeechOfOneSpeakerJoinsAndWaits)
{
    ScreenMessages messages;
    const Position square { 100, 100, 7 };
    speech_message(messages, 1, "Anna", square, "hello");
    speech_message(messages, 1, "Anna", square, "again");
    ASSERT_TRUE(messages.slots[0] && messages.slots[1]);
    EXPECT_EQ(messages.slots[0]->lines, (std::vector<std::string> { "Anna says:", "hello", "again" }));
    EXPECT_TRUE(messages.slots[0]->shown);
    EXPECT_FALSE(messages.slots[1]->shown);
    EXPECT_EQ(messages.slots[1]->lines, (std::vector<std::string> { "Anna says:", "again" }));

    // Another square or another speaker is shown at once, on its own.
    speech_message(messages, 1, "Anna", Position { 101, 100, 7 }, "there");
    speech_message(messages, 1, "Bert", square, "me");
    EXPECT_TRUE(messages.slots[2]->shown);
    EXPECT_TRUE(messages.slots[3]->shown);

    remove_screen_message(messages, 0);
    EXPECT_TRUE(messages.slots[1]->shown);
}

TEST(ScreenMessages, HeadersByKind)
{
    const std::pair<uint8_t, std::string> cases[] = {
        { 1, "Anna says:" }, { 2, "Anna whispers:" }, { 3, "Anna yells:" }, { 4, "Anna:" }, { 9, "Anna:" },
        { 11, "Anna:" },
    };
    for (const auto& [kind, header] : cases) {
        ScreenMessages messages;
        speech_message(messages, kind, "Anna", Position { 1, 1, 7 }, "hi");
        ASSERT_TRUE(messages.slots[0]);
        EXPECT_EQ(messages.slots[0]->lines.front(), header) << int(kind);
    }
    ScreenMessages tile;
    speech_message(tile, 16, "Anna", Position { 1, 1, 7 }, "hi");
    EXPECT_EQ(tile.slots[0]->lines, std::vector<std::string> { "hi" });
}

// Slot 0 holds the first speech and slot 1 the second, hidden. Eight fillers take the rest, so the
// next text goes into slot 0 in place of the oldest, and the loss of the first speech must bring
// out the one waiting for it.
TEST(ScreenMessages, FullStoreEvictsTheOldestAndShowsItsSuccessor)
{
    ScreenMessages messages;
    const Position square { 5, 5, 7 };
    speech_message(messages, 1, "Anna", square, "first");
    speech_message(messages, 1, "Anna", square, "second"); // Waits behind the first.
    for (int i = 0; i < 8; ++i)
        add_screen_message(messages, 20, "filler");
    EXPECT_EQ(stored(messages), 10u);
    add_screen_message(messages, 20, "one too many");
    EXPECT_EQ(stored(messages), 10u);
    ASSERT_TRUE(messages.slots[0] && messages.slots[1]);
    EXPECT_EQ(messages.slots[0]->lines, std::vector<std::string> { "one too many" });
    EXPECT_TRUE(messages.slots[1]->shown);
}

// Age does not follow the slot number. The text put into the freed slot 0 is the youngest, so the
// next eviction takes "filler 1" in slot 1.
TEST(ScreenMessages, AnEmptiedSlotIsTakenBeforeTheOldestIsEvicted)
{
    ScreenMessages messages;
    for (int i = 0; i < 10; ++i)
        add_screen_message(messages, 20, "filler " + std::to_string(i));
    remove_screen_message(messages, 0);
    add_screen_message(messages, 20, "into the emptied slot");
    EXPECT_EQ(stored(messages), 10u);
    ASSERT_TRUE(messages.slots[0] && messages.slots[1]);
    EXPECT_EQ(messages.slots[0]->lines, std::vector<std::string> { "into the emptied slot" });
    // The oldest now stands in the second slot.
    add_screen_message(messages, 20, "evicting");
    EXPECT_EQ(messages.slots[0]->lines, std::vector<std::string> { "into the emptied slot" });
    EXPECT_EQ(messages.slots[1]->lines, std::vector<std::string> { "evicting" });
    EXPECT_EQ(messages.slots[2]->lines, std::vector<std::string> { "filler 2" });
}

TEST(ScreenMessages, AMessageTakingAnEvictedSlotHasOnlyItsOwnLines)
{
    // The evicted message is the oldest of a full store; the new one must
    // come out as it does in an empty store, whatever lines the evicted
    // one had.
    using Put = std::function<void(ScreenMessages&)>;
    const std::string long_text = "Selling runes, cheap, come to the depot! Cheaper than anywhere else, and more of them";
    const Put long_speech = [&](ScreenMessages& m) { speech_message(m, 1, "Anna", Position { 5, 5, 7 }, long_text); };
    const Put short_text = [](ScreenMessages& m) { add_screen_message(m, 20, "short"); };
    const Put tile_speech = [](ScreenMessages& m) { speech_message(m, 16, "Anna", Position { 6, 6, 7 }, "hi"); };
    const Put malformed = [](ScreenMessages& m) { add_screen_message(m, 20, "a\x80" "b"); };
    const Put yell = [](ScreenMessages& m) { speech_message(m, 3, "Bert", Position { 7, 7, 7 }, "x\ny\nz"); };
    // Each pair is the message to be evicted and the one that takes its slot. Lengths change both
    // ways and a header gives way to a text without one, so a line left over from before would
    // show up.
    const std::pair<Put, Put> cases[] = {
        { long_speech, short_text },
        { short_text, long_speech },
        { long_speech, tile_speech },
        { long_speech, malformed },
        { yell, long_speech },
        { long_speech, yell },
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        const auto& [evicted, added] = cases[c];
        ScreenMessages alone;
        added(alone);
        ASSERT_TRUE(alone.slots[0]);

        ScreenMessages full;
        // The message to evict goes in first, which makes it the oldest once nine fillers have
        // taken the other slots.
        evicted(full);
        for (int i = 0; i < 9; ++i)
            add_screen_message(full, 20, "filler");
        added(full);
        ASSERT_TRUE(full.slots[0]) << c;
        EXPECT_EQ(full.slots[0]->lines, alone.slots[0]->lines) << c;
    }
}

// Only full steps are taken off: 99 ms change nothing, and 250 ms take 200 with the rest
// forgotten. A message with 101 left therefore needs a second step for its last millisecond.
TEST(ScreenMessages, AgesInWholeSteps)
{
    ScreenMessages messages;
    add_screen_message(messages, 20, "a");
    add_screen_message(messages, 20, "b");
    messages.slots[0]->remaining_ms = 100;
    messages.slots[1]->remaining_ms = 101;
    age_screen_messages(messages, 99);
    EXPECT_EQ(messages.slots[0]->remaining_ms, 100);
    age_screen_messages(messages, 100);
    EXPECT_FALSE(messages.slots[0]);
    EXPECT_EQ(messages.slots[1]->remaining_ms, 1);
    age_screen_messages(messages, 100);
    EXPECT_FALSE(messages.slots[1]);

    ScreenMessages two;
    add_screen_message(two, 20, "c");
    const int32_t start = two.slots[0]->remaining_ms;
    age_screen_messages(two, 250);
    EXPECT_EQ(two.slots[0]->remaining_ms, start - 200);
}

// One call of 12345 ms must equal 123 steps of 100, the 45 left over having no effect. Hidden
// messages are in the store too, so any that appear during the long call have to come out the
// same.
TEST(ScreenMessages, LongAgeingMatchesStepByStep)
{
    ScreenMessages messages;
    add_screen_message(messages, 19, "a long text to keep it a while on screen");
    add_screen_message(messages, 18, "queued");
    speech_message(messages, 1, "Anna", Position { 1, 1, 7 }, "hi");
    speech_message(messages, 1, "Anna", Position { 1, 1, 7 }, "more");
    ScreenMessages stepped = messages;
    for (int step = 0; step < 123; ++step)
        age_screen_messages(stepped, 100);
    age_screen_messages(messages, 12345);
    EXPECT_EQ(messages, stepped);
}

// The clock of the last ageing is carried from call to call and moves on by whole steps, so what
// is left of one batch counts in the next. Without that no batch of 60 ms would reach a step of
// 100 and the message would stay for good.
TEST(ScreenMessages, AgeingToAClockKeepsTheLeftoverOfAStep)
{
    ScreenMessages messages;
    add_screen_message(messages, 20, "x"); // 3000 ms.
    ScreenMs aged_at = 0;
    // Batches 60 ms apart: the message still runs out after its time.
    ScreenMs now = 0;
    while (messages.slots[0] && now < 10000) {
        now += 60;
        age_screen_messages_to(messages, aged_at, now);
    }
    EXPECT_GE(now, 3000);
    EXPECT_LT(now, 3100);
}

// Times are counted in steps rounded up: 250 ms last 3 steps, as 50 are left after two. A count
// includes messages that end exactly at the given step, while the next expiry looks strictly
// later, so from 3 it finds 7 and from 7 nothing.
TEST(ScreenMessages, ExpiryCounts)
{
    ScreenMessages messages;
    add_screen_message(messages, 20, "a");
    add_screen_message(messages, 20, "b");
    messages.slots[0]->remaining_ms = 250; // 3 steps.
    messages.slots[1]->remaining_ms = 700; // 7 steps.
    EXPECT_EQ(count_expiring_messages(messages, 2), 0u);
    EXPECT_EQ(count_expiring_messages(messages, 3), 1u);
    EXPECT_EQ(count_expiring_messages(messages, 7), 2u);
    EXPECT_EQ(next_message_expiry(messages, 0), 3);
    EXPECT_EQ(next_message_expiry(messages, 3), 7);
    EXPECT_EQ(next_message_expiry(messages, 7), std::nullopt);
}

// Dismissal empties the slot of the oldest message and leaves the others where they are; they do
// not move up.
TEST(ScreenMessages, DismissTakesTheOldest)
{
    ScreenMessages messages;
    add_screen_message(messages, 20, "a");
    add_screen_message(messages, 20, "b");
    dismiss_oldest_message(messages);
    EXPECT_FALSE(messages.slots[0]);
    EXPECT_TRUE(messages.slots[1]);
    remove_screen_message(messages, 9);  // Empty: nothing happens.
    remove_screen_message(messages, 42); // Past the slots: nothing happens.
    EXPECT_TRUE(messages.slots[1]);
}

} // namespace
} // namespace qm::client
