/*
 * Pins the wire format down byte by byte: tables pair values with their bytes in hexadecimal, and
 * the rows go through a reader, a writer or both. Malformed rows must fail with one particular
 * error kind. Many inputs are read twice, alone and with filler behind them, because a read may
 * take another path once its longest form fits in what is left, and both paths must agree on the
 * value, the error and the stopping point. Two small records declared here stand for the case with
 * such a longest form and the case without.
 */
#include "protocol/wire.h"

#include "protocol/tests/wire_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace qm;
using namespace qm::protocol;
using wire_test::hex;
using wire_test::to_hex;

namespace {

// Picks the reader method for a table row. The widths differ in how many bytes a varint may take
// (three, five or ten) and in the highest value its last byte may have.
enum class Width { U16, U32, U64 };

// Reads a varint at the row's width and widens it to 64 bits, so that one table can hold all three
// widths. An error passes through unchanged, which lets the test compare its kind.
WireResult<uint64_t> read_width(WireReader& reader, Width width)
{
    switch (width) {
    case Width::U16: {
        auto value = reader.read_varint_u16();
        return value ? WireResult<uint64_t>(*value) : std::unexpected(value.error());
    }
    case Width::U32: {
        auto value = reader.read_varint_u32();
        return value ? WireResult<uint64_t>(*value) : std::unexpected(value.error());
    }
    case Width::U64: return reader.read_varint_u64();
    }
    // Reached only by a value outside the three enumerators, as each case above returns.
    return std::unexpected(WireError::BadValue);
}

// Decodes a T and keeps only the status. The signature is the same whatever T is, so a table can
// hold plain function pointers to readers of quite different types.
template<typename T>
WireStatus decode_only(WireReader& reader)
{
    T value {};
    return decode_value(reader, value);
}

// The string and the vector have no longest form, so the wire bound of this record is asserted to
// be 0 below. The fields go out in the order the macro lists them.
struct Sample {
    uint8_t kind = 0;
    std::optional<std::string> name;
    std::vector<Position> path;
    std::variant<Facing, uint16_t> where;
    QM_WIRE_FIELDS(Sample, kind, name, path, where)
};

// A record of fields that each have a longest form, the kind a game turn is
// made of.
struct BoundedSample {
    Position from;
    uint8_t stack_pos = 0;
    Facing facing = Facing::North;
    // Takes one tag byte, and up to five more for the number when the tag is 1.
    std::optional<uint32_t> creature;
    bool running = false;
    std::array<int16_t, 2> offset {};
    uint64_t stamp = 0;
    QM_WIRE_FIELDS(BoundedSample, from, stack_pos, facing, creature, running, offset, stamp)
};

} // namespace

// A varint carries seven bits per byte, lowest first, and a set top bit means that another byte
// follows: AC 02 is 44 + (2 << 7) = 300. The last byte a width allows may hold only the bits left
// over: a u16 has 16 - 14 = 2 bits for its third byte, so 03 is the highest value there and 04 is
// refused. A set top bit in that last byte is BadVarint even at the end of the input, since no
// further byte could make the number fit.
TEST(WireReader, VarintLimitsPerWidth)
{
    const struct {
        Width width;
        const char* bytes;
        std::optional<uint64_t> value; // Absent: refused with `error`.
        WireError error;
    } cases[] = {
        { Width::U32, "AC 02", 300, {} },
        { Width::U32, "7F", 127, {} },
        { Width::U32, "80 01", 128, {} },
        { Width::U32, "80 80 01", 16384, {} },
        { Width::U16, "FF FF 03", 65535, {} },
        { Width::U16, "FF FF 04", {}, WireError::BadVarint },
        { Width::U16, "FF FF 83", {}, WireError::BadVarint },
        { Width::U16, "FF FF", {}, WireError::EndOfInput },
        { Width::U16, "", {}, WireError::EndOfInput },
        { Width::U32, "FF FF FF FF 0F", 4294967295u, {} },
        { Width::U32, "FF FF FF FF 10", {}, WireError::BadVarint },
        { Width::U32, "FF FF FF FF 8F", {}, WireError::BadVarint },
        { Width::U64, "FF FF FF FF FF FF FF FF FF 01", 18446744073709551615ull, {} },
        { Width::U64, "80 80 80 80 80 80 80 80 80 01", 1ull << 63, {} },
        { Width::U64, "FF FF FF FF FF FF FF FF FF 02", {}, WireError::BadVarint },
        { Width::U64, "FF FF FF FF FF FF FF FF FF 81", {}, WireError::BadVarint },
        { Width::U64, "FF FF FF FF FF FF FF FF FF", {}, WireError::EndOfInput },
        // Longer forms than needed are read as long as they fit the width.
        { Width::U32, "80 00", 0, {} },
        { Width::U32, "80 80 80 80 00", 0, {} },
        { Width::U16, "80 80 00", 0, {} },
        { Width::U16, "80 80 80 00", {}, WireError::BadVarint },
    };
    // Each case alone and with more input after it: a varint reads the same
    // and stops at the same byte whether or not its longest form would fit.
    for (const size_t following : { size_t(0), size_t(10) }) {
        for (const auto& c : cases) {
            Bytes input = hex(c.bytes);
            const size_t length = input.size();
            // The filler has its top bit set, so a reader that runs past its varint does not end
            // there by luck. Ten bytes are the longest form of a u64, so that form has room even
            // behind the empty case.
            input.resize(length + following, 0x81);
            WireReader reader(input);
            const auto result = read_width(reader, c.width);
            if (c.value) {
                ASSERT_TRUE(result) << c.bytes << " + " << following;
                EXPECT_EQ(*result, *c.value) << c.bytes << " + " << following;
                EXPECT_EQ(reader.remaining(), following) << c.bytes << " + " << following;
            } else if (c.error == WireError::BadVarint) {
                // These rows are refused on their own bytes, so both rounds must agree. A row cut
                // short is different: FF FF with 0x81 behind it gets a third byte that goes on,
                // which is BadVarint and no longer EndOfInput.
                ASSERT_FALSE(result) << c.bytes << " + " << following;
                EXPECT_EQ(result.error(), c.error) << c.bytes << " + " << following;
            } else if (following == 0) {
                // Cut short only when nothing follows.
                ASSERT_FALSE(result) << c.bytes;
                EXPECT_EQ(result.error(), c.error) << c.bytes;
            }
        }
    }
}

// The writer uses no more bytes than the value needs, although the reader also takes longer forms.
// The rows sit at the steps: 127 is the last value in one byte, 128 the first in two, and 16384 (1
// << 14) the first in three.
TEST(WireWriter, VarintsAreShortest)
{
    const struct {
        uint64_t value;
        const char* bytes;
    } cases[] = {
        { 0, "00" },
        { 127, "7F" },
        { 128, "80 01" },
        { 300, "AC 02" },
        { 16384, "80 80 01" },
        { 65535, "FF FF 03" },
        { 4294967295u, "FF FF FF FF 0F" },
        { 18446744073709551615ull, "FF FF FF FF FF FF FF FF FF 01" },
    };
    for (const auto& c : cases) {
        WireWriter writer;
        writer.write_varint_u64(c.value);
        EXPECT_EQ(to_hex(writer.bytes()), c.bytes) << c.value;
        WireReader reader(writer.bytes());
        // A result equals a plain value only when it holds one, so a failed read fails this check
        // too.
        EXPECT_EQ(reader.read_varint_u64(), c.value);
    }
}

// Zigzag moves the sign into the lowest bit, which keeps small negative numbers short: n becomes
// 2n, or -2n - 1 when it is negative. So 100 gives 200, written C8 01, and -100 gives 199, written
// C7 01. The extremes -32768 and 32767 become 65535 and 65534 and still fit in 16 bits.
TEST(WireWriter, ZigzagExtremes)
{
    const struct {
        int16_t value;
        const char* bytes;
    } cases[] = {
        { 0, "00" },
        { -1, "01" },
        { 1, "02" },
        { -2, "03" },
        { 100, "C8 01" },
        { -100, "C7 01" },
        { -32768, "FF FF 03" },
        { 32767, "FE FF 03" },
    };
    for (const auto& c : cases) {
        WireWriter writer;
        writer.write_zigzag_i16(c.value);
        EXPECT_EQ(to_hex(writer.bytes()), c.bytes) << c.value;
        WireReader reader(writer.bytes());
        EXPECT_EQ(reader.read_zigzag_i16(), c.value) << c.bytes;
    }
}

// The error tells which check refused the input. 84 80 80 80 00 is a valid long form of 4, so the
// facing fails on its range and not as a varint. In 02 41 E2 both counted bytes are present, so
// the unfinished character is BadUtf8 and not EndOfInput. ED A0 80 would be U+D800, C0 AF is a
// two-byte form of the slash 0x2F, and F4 90 80 80 would be U+110000.
TEST(WireReader, RefusesBadBytesWithTheirKind)
{
    const struct {
        const char* what;
        const char* bytes;
        WireError error;
        WireStatus (*read)(WireReader&);
    } cases[] = {
        { "bool 02", "02", WireError::BadBool, &decode_only<bool> },
        { "option tag 02", "02 05", WireError::BadOption,
            &decode_only<std::optional<uint8_t>> },
        { "string cut short", "05 68 69", WireError::EndOfInput,
            &decode_only<std::string> },
        { "string count past 64 bits", "FF FF FF FF FF FF FF FF FF 7F", WireError::BadVarint,
            &decode_only<std::string> },
        { "invalid utf-8", "02 C3 28", WireError::BadUtf8,
            &decode_only<std::string> },
        { "surrogate", "03 ED A0 80", WireError::BadUtf8,
            &decode_only<std::string> },
        { "overlong slash", "02 C0 AF", WireError::BadUtf8,
            &decode_only<std::string> },
        { "past U+10FFFF", "04 F4 90 80 80", WireError::BadUtf8,
            &decode_only<std::string> },
        { "utf-8 cut inside a character", "02 41 E2", WireError::BadUtf8,
            &decode_only<std::string> },
        { "facing 4", "04", WireError::BadValue, &decode_only<Facing> },
        { "direction 8", "08", WireError::BadValue,
            &decode_only<Direction> },
        { "facing as a five-byte index", "84 80 80 80 00", WireError::BadValue,
            &decode_only<Facing> },
        { "variant index 2 of 2", "02 00", WireError::BadValue,
            &decode_only<std::variant<Facing, uint16_t>> },
        { "array cut short", "01 02", WireError::EndOfInput,
            &decode_only<std::array<uint8_t, 3>> },
        { "position without its level", "00 00", WireError::EndOfInput,
            &decode_only<Position> },
    };
    for (const auto& c : cases) {
        const Bytes input = hex(c.bytes);
        WireReader reader(input);
        const WireStatus status = c.read(reader);
        ASSERT_FALSE(status) << c.what;
        EXPECT_EQ(status.error(), c.error) << c.what;
    }
}

// Counts are in bytes, not characters, so the euro sign has the count 3. FF occurs nowhere in
// UTF-8, which shows that read_bytes does not check its content as text.
TEST(WireReader, StringsAndBytes)
{
    const Bytes input = hex("00 02 68 69 03 E2 82 AC 02 FF 00");
    WireReader reader(input);
    EXPECT_EQ(reader.read_string(), "");
    EXPECT_EQ(reader.read_string(), "hi");
    EXPECT_EQ(reader.read_string(), "\u20AC");
    EXPECT_EQ(reader.read_bytes(), (Bytes { 0xFF, 0x00 }));
    EXPECT_TRUE(reader.at_end());
}

TEST(WireReader, HugeSequenceCountReservesNothing)
{
    // A count of 1,000,000,000 and three bytes of elements.
    const Bytes input = hex("80 94 EB DC 03 01 02 03");
    WireReader reader(input);
    auto result = decode<Bytes>(reader);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), WireError::EndOfInput);

    WireReader elements(input);
    // The three bytes could make three elements, but the count asks for more, so the decode fails
    // as a whole and returns no partial vector.
    auto sequence = decode<std::vector<uint32_t>>(elements);
    ASSERT_FALSE(sequence);
    EXPECT_EQ(sequence.error(), WireError::EndOfInput);

    // The arguments are the count, the bytes left and the element size. A count above the bytes
    // left reserves nothing. Otherwise the result is the count, held to what fits in 1048576
    // bytes: for elements of 24 bytes that is 1048576 / 24 = 43690, rounded down.
    EXPECT_EQ(sequence_reserve_count(1'000'000'000, 3, 4), 0u);
    EXPECT_EQ(sequence_reserve_count(3, 3, 4), 3u);
    EXPECT_EQ(sequence_reserve_count(5'000'000, 10'000'000, 24), 43690u);
    EXPECT_EQ(sequence_reserve_count(5'000'000, 10'000'000, 1), 1048576u);
    EXPECT_EQ(sequence_reserve_count(5'000'000, 10'000'000, 64), 16384u);
}

TEST(WireReader, EmptySequence)
{
    const Bytes input = hex("00");
    WireReader reader(input);
    auto result = decode<std::vector<std::string>>(reader);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    EXPECT_EQ(encode(*result), input);
}

// A position is x and y as zigzag varints, then the level as one signed byte: -1 is FF and -8 is
// F8. The third row has the longest form, 3 + 3 + 1 = 7 bytes.
TEST(WirePosition, Examples)
{
    const struct {
        Position position;
        const char* bytes;
    } cases[] = {
        { { 100, -100, 7 }, "C8 01 C7 01 07" },
        { { 0, 0, -1 }, "00 00 FF" },
        { { -32768, 32767, -8 }, "FF FF 03 FE FF 03 F8" },
    };
    for (const auto& c : cases) {
        WireWriter writer;
        encode_position(writer, c.position);
        EXPECT_EQ(to_hex(writer.bytes()), c.bytes);
        WireReader reader(writer.bytes());
        EXPECT_EQ(decode_position(reader), c.position) << c.bytes;
        EXPECT_TRUE(reader.at_end());
        // The same with the next message's bytes behind it.
        Bytes followed = writer.bytes();
        // Seven bytes are as long as the longest position, so one fits however short the row is.
        // Their top bits are set, so a varint that ran on into them would not end there.
        followed.insert(followed.end(), { 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 });
        WireReader followed_reader(followed);
        EXPECT_EQ(decode_position(followed_reader), c.position) << c.bytes;
        EXPECT_EQ(followed_reader.remaining(), 7u) << c.bytes;
    }
}

TEST(WirePosition, RefusalsDoNotDependOnWhatFollows)
{
    const struct {
        const char* bytes;
        WireError error;
    } cases[] = {
        { "FF FF 04 00 00", WireError::BadVarint },    // x past 16 bits
        { "00 FF FF 04 00", WireError::BadVarint },    // y past 16 bits
        { "FF FF 83 00 00", WireError::BadVarint },    // x's third byte goes on
        { "80 80 80 00 00 00", WireError::BadVarint }, // x in four bytes
        { "FF FF", WireError::EndOfInput },
        { "C8 01 C7", WireError::EndOfInput },
        { "C8 01 C7 01", WireError::EndOfInput },
    };
    for (const auto& c : cases) {
        const Bytes alone = hex(c.bytes);
        WireReader reader(alone);
        const auto result = decode_position(reader);
        ASSERT_FALSE(result) << c.bytes;
        EXPECT_EQ(result.error(), c.error) << c.bytes;
        // A row cut short is not repeated, since more bytes would complete it: C8 01 C7 with zeros
        // behind it reads as x 100, y -36 and level 0.
        if (c.error == WireError::BadVarint) {
            Bytes followed = alone;
            // A zero ends a varint at once, so a reader that let the bad byte pass would find the
            // rest of a position here and return a value.
            followed.insert(followed.end(), 8, 0x00);
            WireReader followed_reader(followed);
            const auto again = decode_position(followed_reader);
            ASSERT_FALSE(again) << c.bytes;
            EXPECT_EQ(again.error(), c.error) << c.bytes;
            // Both stop just past the refused byte.
            EXPECT_EQ(followed_reader.remaining() - 8, reader.remaining()) << c.bytes;
        }
    }
}

// The texts are compared word for word. The one for BadVarint also stands for numbers that do end
// but exceed their width, such as FF FF 04 read as a u16.
TEST(WireError, Texts)
{
    const struct {
        WireError error;
        const char* text;
    } cases[] = {
        { WireError::EndOfInput, "Hit the end of buffer, expected more data" },
        { WireError::BadVarint, "Found a varint that didn't terminate" },
        { WireError::BadBool, "Found a bool that wasn't 0 or 1" },
        { WireError::BadUtf8, "Tried to parse invalid utf-8" },
        { WireError::BadOption, "Found an Option discriminant that wasn't 0 or 1" },
        { WireError::BadValue, "Found a value that couldn't be decoded" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire_error_text(c.error), c.text);
}

// The bytes split into 07 for kind; 01 02 61 62 for the option tag, the length and "ab"; 01 for
// one position and 02 01 00 for its x, y and level; then 01 for the variant's second alternative
// and AC 02 for 300.
TEST(WireRecord, FieldsInDeclarationOrder)
{
    const Sample sample { 7, "ab", { { 1, -1, 0 } }, uint16_t(300) };
    const Bytes bytes = encode(sample);
    EXPECT_EQ(to_hex(bytes), "07 01 02 61 62 01 02 01 00 01 AC 02");
    WireReader reader(bytes);
    EXPECT_EQ(decode<Sample>(reader), sample);
    EXPECT_TRUE(reader.at_end());
    // Each cut of the record fails with the end of input, never with a value.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // The bytes behind the cut are still in memory, so a reader that ignored its end could
        // return a value here instead of crashing.
        WireReader cut(std::span<const uint8_t>(bytes).first(length));
        auto result = decode<Sample>(cut);
        ASSERT_FALSE(result) << length;
        EXPECT_EQ(result.error(), WireError::EndOfInput) << length;
    }
}

// A record whose longest form is left is read without an end check per
// field; what it reads and what it refuses must not depend on what follows.
TEST(WireRecord, BoundedRecordsReadAlikeWithAndWithoutRoomBehind)
{
    // The terms follow the fields: 3 + 3 + 1 for the position, one byte for stack_pos, five for
    // the facing's index, 1 + 5 for the optional number, one for the bool, 3 + 3 for the two
    // offsets and ten for the u64. The sum is 36.
    static_assert(detail::wire_bound<BoundedSample>() == 7 + 1 + 5 + 6 + 1 + 6 + 10);
    static_assert(detail::wire_bound<Sample>() == 0);
    // Both good rows hold the same values. In the short one, 01 90 4E is the tag and 16 + (78 <<
    // 7) = 10000, and 03 04 are the offsets -2 and 2. The long one pads each varint to its full
    // width. The width is checked before the range: facing 4 is BadValue, but a facing past 32
    // bits is BadVarint.
    const struct {
        const char* what;
        const char* bytes;
        std::optional<WireError> error; // None: reads `BoundedSample` below.
    } cases[] = {
        { "short forms", "C8 01 C7 01 07 02 01 01 90 4E 01 03 04 05", std::nullopt },
        { "longest forms", "C8 81 00 C7 81 00 07 02 81 80 80 80 00 01 90 CE 80 80 00 01 83 80 00 84 80 00 85 80 80 80 80 80 80 80 80 00",
            std::nullopt },
        { "x past 16 bits", "FF FF 04 00 00", WireError::BadVarint },
        { "y's third byte goes on", "00 FF FF 83 00", WireError::BadVarint },
        { "facing 4", "00 00 00 00 04", WireError::BadValue },
        { "facing past 32 bits", "00 00 00 00 FF FF FF FF 1F", WireError::BadVarint },
        { "option tag 2", "00 00 00 00 00 02", WireError::BadOption },
        { "creature past 32 bits", "00 00 00 00 00 01 FF FF FF FF 10", WireError::BadVarint },
        { "bool 2", "00 00 00 00 00 00 02", WireError::BadBool },
        { "offset past 16 bits", "00 00 00 00 00 00 00 80 80 04", WireError::BadVarint },
        { "stamp past 64 bits", "00 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF FF 02", WireError::BadVarint },
    };
    const BoundedSample expected { { 100, -100, 7 }, 2, Facing::East, 10000, true, { -2, 2 }, 5 };
    for (const auto& c : cases) {
        const Bytes alone = hex(c.bytes);
        Bytes followed = alone;
        // Forty bytes exceed the bound of 36, so the longest form has room behind every row.
        // Alone, the short row has 14 bytes and stays below the bound, while the long row reaches
        // it exactly.
        followed.insert(followed.end(), 40, 0x80);
        for (const Bytes* input : std::array<const Bytes*, 2> { &alone, &followed }) {
            WireReader reader(*input);
            const auto result = decode<BoundedSample>(reader);
            if (c.error) {
                ASSERT_FALSE(result) << c.what;
                EXPECT_EQ(result.error(), *c.error) << c.what;
                continue;
            }
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(*result, expected) << c.what;
            // Counted from the front, because the two inputs differ in length: both reads must use
            // up the row's own bytes and nothing of the filler.
            EXPECT_EQ(input->size() - reader.remaining(), alone.size()) << c.what;
        }
    }
    // Cut anywhere, the short form ends in EndOfInput, never in a value.
    const Bytes whole = hex(cases[0].bytes);
    for (size_t length = 0; length < whole.size(); ++length) {
        WireReader cut(std::span<const uint8_t>(whole).first(length));
        const auto result = decode<BoundedSample>(cut);
        ASSERT_FALSE(result) << length;
        EXPECT_EQ(result.error(), WireError::EndOfInput) << length;
    }
}

// Texts are checked in blocks of bytes, the last one overlapping: a byte
// that is not ASCII is found at every place of every length, and decides
// by the full check.
TEST(WireReader, TextsOfEveryLengthAreCheckedThroughout)
{
    for (size_t length = 0; length <= 40; ++length) {
        const std::string ascii(length, 'a');
        for (size_t at = 0; at <= length; ++at) {
            // at == length: ASCII throughout.
            for (const std::string& odd : { std::string("\xFF"), std::string("\xC3\xA9") }) {
                std::string text = ascii;
                // Cut short when it does not fit: a lead byte at the end.
                const size_t fits = std::min(odd.size(), length - at);
                // Overwrites instead of inserting, so the length stays what the loop chose. With
                // length 5 and at 4, only the lead byte C3 of the two-byte character goes in; with
                // at 5 nothing is replaced.
                text.replace(at, fits, odd.substr(0, fits));
                WireWriter writer;
                writer.write_string(text);
                WireReader reader(writer.bytes());
                // The earlier content shows that a refused read leaves the caller's string as it
                // was.
                std::string read = "before";
                const WireStatus status = reader.read_string(read);
                // FF is valid nowhere, so a changed text passes only when the two-byte character
                // fits whole: for length 5 that is at 0 to 3.
                const bool valid = at == length || (odd.size() == 2 && at + 2 <= length);
                EXPECT_EQ(status.has_value(), valid) << length << " " << at << " " << odd.size();
                EXPECT_EQ(read, valid ? text : "before") << length << " " << at;
                if (!valid) {
                    EXPECT_EQ(status.error(), WireError::BadUtf8) << length << " " << at;
                }
            }
        }
    }
}
