/*
 * Checks the layer between KDL text and typed content: error positions, reading files, walking a
 * node, converting values and writing strings. Most tests build a Source, parse it and hand a
 * NodeReader over the first node to a lambda. The reader remembers what it has handed out, so the
 * order of calls inside a lambda matters: finishing a node complains about whatever was not asked
 * for before. Messages are compared word for word, with lines and columns counting from 1. The
 * last test closes the circle by parsing what quote_string writes.
 */
#include "content/format/document.h"
#include "content/format/kdl_characters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

using namespace qm::content;

namespace {

using Position = std::pair<std::uint64_t, std::uint64_t>;

// The fixed name is what the expected messages begin with, as in test.kdl:1:13.
Source source_of(std::string text)
{
    return Source { "test.kdl", std::move(text) };
}

// Parses one node and hands a reader over it to `read`.
template<typename Read>
void read_first_node(const std::string& text, Read read)
{
    // The document views the text it was parsed from, so the source must be a local that outlives
    // both the document and the reader.
    const Source source = source_of(text);
    auto document = parse_source(source);
    EXPECT_TRUE(document) << text << ": " << (document ? "" : describe_content_error(document.error()));
    // After a refused parse the callback does not run, so its expectations are skipped and only
    // the failure above is reported.
    if (!document)
        return;
    // at(0) throws when the text holds no node, so callers must pass at least one; later nodes are
    // ignored.
    NodeReader reader(source, document->nodes().at(0));
    read(reader);
}

std::string write_temporary(std::string_view name, std::string_view bytes)
{
    const auto path = std::filesystem::temp_directory_path() / (std::string("qm-document-test-") + std::string(name));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it. Binary mode keeps the bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

} // namespace

TEST(ContentError, DisplaysWithAndWithoutPosition)
{
    EXPECT_EQ(describe_content_error({ "items.kdl", Position { 3, 14 }, "unknown `foo`" }), "items.kdl:3:14: unknown `foo`");
    EXPECT_EQ(describe_content_error({ "items.kdl", std::nullopt, "no `version`" }), "items.kdl: no `version`");
    EXPECT_EQ(error_in(source_of("x"), "empty"), (ContentError { "test.kdl", std::nullopt, "empty" }));
}

TEST(ErrorAt, CountsLinesByNewlineAndColumnsByCharacter)
{
    const struct {
        std::string text;
        std::size_t offset;
        Position position;
    } cases[] = {
        { "abc", 0, { 1, 1 } },
        { "ab\ncd", 3, { 2, 1 } },
        { "ab\ncd", 2, { 1, 3 } },
        { "ab\ncd", 4, { 2, 2 } },
        // Inside the second byte of U+00E9: the column of the character itself.
        { "x\xC3\xA9y", 2, { 1, 2 } },
        { "x\xC3\xA9y", 3, { 1, 3 } },
        // Inside a four-byte character.
        { "\xF0\x9F\x98\x81z", 3, { 1, 1 } },
        // Past the end: just after the last character.
        { "a\xC3\xA9", 99, { 1, 3 } },
        { "a\n", 99, { 2, 1 } },
        { "", 5, { 1, 1 } },
        // A carriage return is a character like any other.
        { "abc\r\nd", 4, { 1, 5 } },
        { "abc\nd", 3, { 1, 4 } },
    };
    for (const auto& c : cases) {
        const ContentError error = error_at(source_of(c.text), c.offset, "m");
        EXPECT_EQ(error.position, c.position) << c.text << " at " << c.offset;
        EXPECT_EQ(error.name, "test.kdl");
        EXPECT_EQ(error.message, "m");
    }
}

TEST(ParseSource, ReportsTheSyntaxErrorWithItsPosition)
{
    const Source broken = source_of("a 1\nb \"open");
    const auto document = parse_source(broken);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().position, (Position { 2, 3 }));
    EXPECT_FALSE(document.error().message.empty());
    EXPECT_EQ(document.error().name, "test.kdl");
    const Source sound = source_of("a 1\nb 2\n");
    EXPECT_TRUE(parse_source(sound));
}

TEST(ParseSource, SyntaxErrorFallsBackToLabelThenNotKdl)
{
    const Source source = source_of("ab\ncd");
    // Only the first diagnostic counts: its message, else its label, else the fixed words. In the
    // last row the second diagnostic has a message, yet the result is still "not KDL" at the first
    // one's offset. With no diagnostics the position falls back to the start of the text.
    const struct {
        std::vector<kdl::Diagnostic> diagnostics;
        ContentError error;
    } cases[] = {
        { {}, { "test.kdl", Position { 1, 1 }, "not KDL" } },
        { { { 4, "bad thing", "bad" } }, { "test.kdl", Position { 2, 2 }, "bad thing" } },
        { { { 4, "", "bad" } }, { "test.kdl", Position { 2, 2 }, "bad" } },
        { { { 1, "", "" }, { 4, "later", "" } }, { "test.kdl", Position { 1, 2 }, "not KDL" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(syntax_error_in(source, kdl::SyntaxError { c.diagnostics }), c.error);
}

TEST(ReadSource, ReadsFilesAndReportsFailuresWithoutPosition)
{
    const std::string good = write_temporary("good.kdl", "node \xC3\xA9\n");
    const auto source = read_source(good);
    ASSERT_TRUE(source) << describe_content_error(source.error());
    EXPECT_EQ(source->name, good);
    EXPECT_EQ(source->text, "node \xC3\xA9\n");

    // E9 followed by a newline is not valid UTF-8, so this file can be opened and read but must
    // still be refused.
    const std::string latin1 = write_temporary("latin1.kdl", "node \xE9\n");
    const std::string missing = (std::filesystem::temp_directory_path() / "qm-document-test-missing.kdl").string();
    // Three different failures, a bad encoding, a file that does not exist and a directory, have
    // to look alike to the caller: the path as name, no position, some message.
    for (const std::string& path : { latin1, missing, std::filesystem::temp_directory_path().string() }) {
        const auto failed = read_source(path);
        ASSERT_FALSE(failed) << path;
        EXPECT_EQ(failed.error().name, path);
        EXPECT_FALSE(failed.error().position);
        EXPECT_FALSE(failed.error().message.empty());
    }
    // This is the system's own wording for the failure; the path is not repeated in it because the
    // error's name already carries it.
    EXPECT_EQ(read_source(missing).error().message, "No such file or directory");
    std::filesystem::remove(good);
    std::filesystem::remove(latin1);
}

TEST(NodeReader, NextArgumentSkipsPropertiesAndRunsOut)
{
    read_first_node("file path=\"a\" \"data.bin\" 7", [](NodeReader& reader) {
        // The property stands first in the text, yet the first argument handed out is data.bin.
        const auto first = next_argument(reader);
        EXPECT_EQ(expect_string(*first), "data.bin");
        EXPECT_EQ(expect_integer<std::uint8_t>(*next_argument(reader)), 7);
        // Running out is an error rather than an empty result, and since there is no entry to
        // point at, it is placed at the node's name.
        const auto none = next_argument(reader);
        ASSERT_FALSE(none);
        EXPECT_EQ(describe_content_error(none.error()), "test.kdl:1:1: `file` needs another argument");
    });
    // The fault of a node names its name, after its type annotation.
    read_first_node("(t)file a=1", [](NodeReader& reader) {
        EXPECT_EQ(describe_content_error(next_argument(reader).error()), "test.kdl:1:4: `file` needs another argument");
    });
}

TEST(NodeReader, FindPropertyAndFinishNode)
{
    read_first_node("file size=1 blake3=\"x\"", [](NodeReader& reader) {
        // The result has two layers: the outer one fails on a fault such as a repeated property,
        // the inner one is empty when the property is absent. Hence the double dereference below.
        const auto size = find_property(reader, "size");
        ASSERT_TRUE(size && *size);
        EXPECT_EQ(expect_integer<std::uint64_t>(**size), 1u);
        const auto other = find_property(reader, "other");
        ASSERT_TRUE(other);
        EXPECT_FALSE(other->has_value());
        // blake3 has not been asked for yet, so it counts as unknown, and the error points at its
        // key.
        const auto unfinished = finish_node(reader);
        ASSERT_FALSE(unfinished);
        EXPECT_EQ(describe_content_error(unfinished.error()), "test.kdl:1:13: unknown property `blake3`");
        // Asking for the property is what marks it as known. A failed finish does not use up the
        // reader, so the same reader can finish after this call.
        EXPECT_TRUE(find_property(reader, "blake3"));
        EXPECT_TRUE(finish_leaf_node(reader));
    });
    read_first_node("file 1 2", [](NodeReader& reader) {
        EXPECT_TRUE(next_argument(reader));
        EXPECT_EQ(describe_content_error(finish_node(reader).error()), "test.kdl:1:8: `file` takes no more arguments");
    });
}

// The parser keeps both copies of a repeated property, so noticing the repetition is left to the
// reader.
TEST(NodeReader, PropertyGivenTwice)
{
    // Asked for, the second copy is the fault.
    read_first_node("n a=1 b=2 a=3", [](NodeReader& reader) {
        const auto twice = find_property(reader, "a");
        ASSERT_FALSE(twice);
        EXPECT_EQ(describe_content_error(twice.error()), "test.kdl:1:11: `a` given twice");
    });
    // Not asked for, the first copy is an unknown property.
    read_first_node("n a=1 b=2 a=3", [](NodeReader& reader) {
        EXPECT_TRUE(find_property(reader, "b"));
        EXPECT_EQ(describe_content_error(finish_node(reader).error()), "test.kdl:1:3: unknown property `a`");
    });
}

TEST(NodeReader, LeafNodeRefusesAnyChildrenBlock)
{
    // An empty block is refused as well: what counts is that the braces are there, not what they
    // hold.
    for (const std::string text : { "leaf {}", "leaf { child }", "leaf 1 {\n}" }) {
        read_first_node(text, [&](NodeReader& reader) {
            const auto finished = finish_leaf_node(reader);
            ASSERT_FALSE(finished) << text;
            EXPECT_EQ(finished.error().message, "`leaf` has no children");
            EXPECT_EQ(finished.error().position, (Position { 1, text.find('{') + 1 }));
            // finish_node itself accepts a children block. The text with the argument 1 is exempt
            // because that argument was never read; finish_leaf_node above nevertheless reports
            // the block first.
            EXPECT_TRUE(finish_node(reader) || text.find('1') != std::string::npos);
        });
    }
}

TEST(ExpectValue, MessagesShowTheValueInKdlNotation)
{
    // An integer that does not fit is "out of range", while anything that is not written as an
    // integer is "a number expected", even 1.0. Values are shown as the printer writes them, not
    // as typed: 0xFF becomes 255 and 1e3 becomes 1E+3. A type annotation neither affects the
    // conversion nor appears in the message.
    const struct {
        std::string value;
        std::string as_string;  // expect_string's result or message.
        std::string as_u8;      // expect_integer<u8>'s result or message.
    } cases[] = {
        { "300", "a string expected, not 300", "300 is out of range" },
        { "-1", "a string expected, not -1", "-1 is out of range" },
        { "0xFF", "a string expected, not 255", "255" },
        { "1.5", "a string expected, not 1.5", "a number expected, not 1.5" },
        { "1.0", "a string expected, not 1.0", "a number expected, not 1.0" },
        { "1e3", "a string expected, not 1E+3", "a number expected, not 1E+3" },
        { "#inf", "a string expected, not #inf", "a number expected, not #inf" },
        { "#nan", "a string expected, not #nan", "a number expected, not #nan" },
        { "#true", "a string expected, not #true", "a number expected, not #true" },
        { "#null", "a string expected, not #null", "a number expected, not #null" },
        { "\"5\"", "5", "a number expected, not \"5\"" },
        { "word", "word", "a number expected, not word" },
        { "\"two words\"", "two words", "a number expected, not \"two words\"" },
        { "(u8)12", "a string expected, not 12", "12" },
    };
    for (const auto& c : cases) {
        read_first_node("n " + c.value, [&](NodeReader& reader) {
            // Taken once and converted twice, since another next_argument would find nothing left.
            const SourceEntry entry = *next_argument(reader);
            const auto text = expect_string(entry);
            EXPECT_EQ(text ? *text : text.error().message, c.as_string) << c.value;
            const auto number = expect_integer<std::uint8_t>(entry);
            EXPECT_EQ(number ? std::to_string(*number) : number.error().message, c.as_u8) << c.value;
            if (!number) {
                EXPECT_EQ(number.error().position, (Position { 1, 3 }));
            }
        });
    }
}

TEST(ExpectValue, IntegerRangesOfEachType)
{
    // The second parameter only carries a type for decltype; its value is not used. The value must
    // be written in plain decimal, because it is compared with the printed result and with the
    // message.
    const auto check = [](const std::string& value, auto type, bool fits) {
        read_first_node("n " + value, [&](NodeReader& reader) {
            const auto result = expect_integer<decltype(type)>(*next_argument(reader));
            EXPECT_EQ(bool(result), fits) << value << " as " << typeid(type).name();
            if (!result) {
                EXPECT_EQ(result.error().message, value + " is out of range");
            } else {
                // std::to_string promotes a uint8_t to int, so 255 comes out as digits and not as
                // a character.
                EXPECT_EQ(std::to_string(*result), value);
            }
        });
    };
    check("255", std::uint8_t {}, true);
    check("256", std::uint8_t {}, false);
    check("65535", std::uint16_t {}, true);
    check("65536", std::uint16_t {}, false);
    check("4294967295", std::uint32_t {}, true);
    check("4294967296", std::uint32_t {}, false);
    // A negative number is refused for an unsigned type instead of wrapping round to 4294967295.
    check("-1", std::uint32_t {}, false);
    check("-2147483648", std::int32_t {}, true);
    check("-2147483649", std::int32_t {}, false);
    check("2147483648", std::int32_t {}, false);
    // The magnitude here is one more than the largest positive int64_t, so the limit depends on
    // the sign: the same digits without the minus are refused below.
    check("-9223372036854775808", std::int64_t {}, true);
    check("9223372036854775807", std::int64_t {}, true);
    check("9223372036854775808", std::int64_t {}, false);
    check("-9223372036854775809", std::int64_t {}, false);
    check("18446744073709551615", std::uint64_t {}, true);
    check("18446744073709551616", std::uint64_t {}, false);
    check("-1", std::uint64_t {}, false);
    // The magnitude is 2^128 + 1. Cut down to its low 64 bits it would be 1 and pass as -1, so the
    // higher digits must not be dropped.
    check("-340282366920938463463374607431768211457", std::int64_t {}, false);
}

TEST(KebabCase, HyphenatesCapitals)
{
    // Each ASCII capital is lowered and, unless it comes first, gets a hyphen before it, so a run
    // of capitals is split letter by letter: HPBar gives h-p-bar. Letters outside ASCII pass
    // through unchanged.
    const struct {
        std::string_view name;
        std::string_view kebab;
    } cases[] = {
        { "ForceUse", "force-use" },
        { "MultiUse", "multi-use" },
        { "Bank", "bank" },
        { "LightColor", "light-color" },
        { "HPBar", "h-p-bar" },
        { "already-low", "already-low" },
        { "Ünicode\xC3\x9C", "Ünicode\xC3\x9C" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kebab_case(c.name), c.kebab) << c.name;
}

TEST(QuoteString, EscapesWhatKdlCannotHoldLiterally)
{
    const struct {
        std::string_view text;
        std::string_view quoted;
    } cases[] = {
        { "", "\"\"" },
        { "plain text", "\"plain text\"" },
        { "\"\\\t\xC2\x85", "\"\\\"\\\\\\t\\u{85}\"" },
        { "a\nb\rc", "\"a\\nb\\u{d}c\"" },
        { std::string_view("\0\x1f\x7f", 3), "\"\\u{0}\\u{1f}\\u{7f}\"" },
        { "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8E\xE2\x80\xAE\xE2\x81\xA6\xEF\xBB\xBF",
            "\"\\u{2028}\\u{2029}\\u{200e}\\u{202e}\\u{2066}\\u{feff}\"" },
        { "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x81 \xC2\xA0", "\"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x81 \xC2\xA0\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_string(c.text), c.quoted) << c.text;
}

// Whatever text a writer quotes, a reader gets back unchanged: every code
// point, in random mixtures.
TEST(QuoteString, ReadsBackToTheSameText)
{
    // With a fixed seed and plain remainders instead of library distributions, the same texts are
    // produced on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<std::string> texts;
    // Every code point below U+3100 (all the spaces, newlines and marks KDL
    // treats specially) plus U+FEFF and the top of the range, one by one.
    for (char32_t c = 0; c < 0x3100; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string text;
        kdl::append_utf8(text, c);
        texts.push_back(text);
    }
    // emplace_back returns the new empty string, which is then filled in place.
    for (const char32_t c : { 0xFEFFu, 0xFFFDu, 0x10FFFFu })
        kdl::append_utf8(texts.emplace_back(), c);
    const char32_t tricky[] = { '"', '\\', '\n', '\r', '\t', ' ', '#', 0x85, 0xA0, 0x2028, 0x200E, 0xFEFF, 'a', 0x1F601 };
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        // The length is drawn once, from 0 to 11, so empty texts occur too.
        for (int n = random() % 12; n > 0; --n)
            kdl::append_utf8(text, tricky[random() % std::size(tricky)]);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // The newline ends the node; one inside the text cannot end it early, because quote_string
        // escapes it.
        const Source source = source_of("n " + quote_string(text) + "\n");
        const auto document = parse_source(source);
        ASSERT_TRUE(document) << source.text << ": " << describe_content_error(document.error());
        NodeReader reader(source, document->nodes().at(0));
        EXPECT_EQ(expect_string(*next_argument(reader)), text) << source.text;
    }
}
