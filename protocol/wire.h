#pragma once
// The compact binary encoding that every wire message, recording record and
// pack file table is written in.
//
// The encoding is not self-describing: reader and writer agree on the type,
// and the type's declaration is the schema. Integers wider than a byte are
// always LEB128 varints (signed ones zigzag-mapped first); strings, byte
// strings and sequences carry a varint(u64) count; options a 0/1 tag byte;
// enumerations a varint(u32) variant index followed by the variant's fields;
// records are their fields in order with nothing between them.
//
// `WireReader` is a cursor over borrowed bytes and never reads past its end;
// `WireWriter` appends to an owned buffer and cannot fail. Every refusal is
// one of the six `WireError` kinds. The reader never trusts a declared
// count: a string's length is checked against the bytes left before it
// allocates, and a sequence reserves at most 1 MiB of elements ahead of the
// data (nothing when fewer bytes are left than the count).
//
// Records take part in the generic walk by listing their fields once with
// `QM_WIRE_FIELDS`; `decode_value` and `encode_value` walk that one list, so
// the two directions of a record cannot drift apart. The mapping from C++
// types to wire forms is fixed:
//
//     bool -> bool            uint8_t -> u8           int8_t -> i8
//     uint16_t -> varint(u16) uint32_t -> varint(u32) uint64_t -> varint(u64)
//     int16_t -> zigzag(i16)  std::string -> string   Bytes -> bytes
//     std::optional<T> -> option<T>                   std::vector<T> -> sequence<T>
//     std::array<T, N> -> array[N] of T               std::variant<...> -> enumeration
//     an enum with a `WireEnum` trait -> field-less enumeration
//     qm::Position -> x zigzag(i16), y zigzag(i16), z i8

#include "types/panic.h"
#include "types/position.h"
#include "types/try.h"
#include "types/utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The reading of scalars, records and the fields of a record is folded into
// the decoder of each enumeration variant: left to itself the compiler calls
// out for each field of the larger messages, which costs more than the
// reading.
#define QM_WIRE_INLINE [[gnu::always_inline]] inline

namespace qm::protocol {

// Why a reader refused its input.
enum class WireError : uint8_t {
    EndOfInput, // The input ended before the value did.
    BadVarint,  // A varint's last possible byte was above its width's limit.
    BadBool,    // A bool byte other than 0 and 1.
    BadUtf8,    // A string's bytes were not valid UTF-8.
    BadOption,  // An option tag other than 0 and 1.
    BadValue,   // An enumeration index past the last variant, or another refused value.
};

// The sentence shown for the error, e.g. in a recording's read error.
std::string_view wire_error_text(WireError);

template<typename T>
using WireResult = std::expected<T, WireError>;

using WireStatus = WireResult<void>;

// What the reader of an element of a batch hands back: where its copy of
// the cursor stopped (whether or not it succeeded) and its status. The
// cursor goes in by value and comes back in the result, in registers both
// ways: through a reference, each message's last store of the cursor and
// the next message's first load of it lay on the path from one message to
// the next, and a batch of small messages paid for that wait at every one.
struct WireStep {
    const uint8_t* next = nullptr; // The first byte not read.
    WireStatus status;             // The element's success or refusal.
};

// A byte string; as `bytes` or `sequence<u8>` it is a count and the bytes.
using Bytes = std::vector<uint8_t>;

// The four ways a creature faces and the four sides of the map view,
// numbered like the first four values of `Direction`.
enum class Facing : uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
};

// The names of a field-less enumeration's variants, in wire order; their
// number is the number of variants a reader accepts. A trait may add
// `static constexpr uint32_t first`, the value of the variant whose index is
// 0, for enumerations numbered from elsewhere than 0.
template<typename Enum>
struct WireEnum;

template<typename Enum>
constexpr uint32_t wire_enum_first()
{
    if constexpr (requires { WireEnum<Enum>::first; })
        return WireEnum<Enum>::first;
    else
        return 0;
}

template<>
struct WireEnum<Facing> {
    static constexpr std::array<std::string_view, 4> names { "North", "East", "South", "West" };
};

template<>
struct WireEnum<Direction> {
    static constexpr std::array<std::string_view, 8> names {
        "North", "East", "South", "West", "NorthEast", "SouthEast", "SouthWest", "NorthWest"
    };
};

// The most that a sequence reserves before its elements arrive.
inline constexpr size_t sequence_reserve_limit_bytes = size_t(1) << 20;

// How many elements of `element_size` bytes a sequence announcing `count`
// elements reserves when `remaining` input bytes are left: none when the
// input cannot possibly hold them, otherwise at most 1 MiB worth.
constexpr size_t sequence_reserve_count(uint64_t count, size_t remaining, size_t element_size)
{
    if (count > remaining)
        return 0;
    const size_t limit = sequence_reserve_limit_bytes / (element_size ? element_size : 1);
    return count < limit ? size_t(count) : limit;
}

// Wire texts are checked with the program's one UTF-8 decoder.
using qm::is_valid_utf8;

class WireReader {
public:
    WireReader() = default;
    explicit WireReader(std::span<const uint8_t> bytes)
        : m_next(bytes.data())
        , m_end(bytes.data() + bytes.size())
    {
    }
    explicit WireReader(std::string_view bytes)
        : WireReader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    {
    }

    size_t remaining() const { return size_t(m_end - m_next); }
    bool at_end() const { return m_next == m_end; }
    // The bytes not read yet.
    std::span<const uint8_t> rest() const { return { m_next, remaining() }; }
    // Goes on from `next`, a place that a copy of this reader reached (see
    // `WireStep`).
    void resume_at(const uint8_t* next) { m_next = next; }

    [[nodiscard]] QM_WIRE_INLINE WireResult<uint8_t> read_u8()
    {
        if (m_next == m_end)
            return std::unexpected(WireError::EndOfInput);
        return *m_next++;
    }
    [[nodiscard]] QM_WIRE_INLINE WireResult<int8_t> read_i8()
    {
        if (m_next == m_end)
            return std::unexpected(WireError::EndOfInput);
        return int8_t(*m_next++);
    }
    [[nodiscard]] QM_WIRE_INLINE WireResult<bool> read_bool()
    {
        if (m_next == m_end)
            return std::unexpected(WireError::EndOfInput);
        const uint8_t byte = *m_next++;
        if (byte > 1)
            return std::unexpected(WireError::BadBool);
        return byte == 1;
    }
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint16_t> read_varint_u16()
    {
        TRY_ASSIGN(const uint64_t value, (read_varint<3, 3>()));
        return uint16_t(value);
    }
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint32_t> read_varint_u32()
    {
        TRY_ASSIGN(const uint64_t value, (read_varint<5, 15>()));
        return uint32_t(value);
    }
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint64_t> read_varint_u64() { return read_varint<10, 1>(); }
    [[nodiscard]] QM_WIRE_INLINE WireResult<int16_t> read_zigzag_i16()
    {
        TRY_ASSIGN(const uint16_t value, read_varint_u16());
        return unzigzag(value);
    }
    // False for 0, true for 1; the caller then reads the value when true.
    [[nodiscard]] QM_WIRE_INLINE WireResult<bool> read_option_tag()
    {
        if (m_next == m_end)
            return std::unexpected(WireError::EndOfInput);
        const uint8_t byte = *m_next++;
        if (byte > 1)
            return std::unexpected(WireError::BadOption);
        return byte == 1;
    }
    [[nodiscard]] WireResult<std::string> read_string();
    [[nodiscard]] WireResult<Bytes> read_bytes();
    // The same into an existing value, which keeps its buffer; on failure
    // the value is left as it was.
    [[nodiscard]] WireStatus read_string(std::string& text);
    [[nodiscard]] WireStatus read_bytes(Bytes& bytes);
    // Exactly `count` raw bytes, without a count in front, borrowed from the input.
    [[nodiscard]] QM_WIRE_INLINE WireResult<std::span<const uint8_t>> read_raw(size_t count)
    {
        if (count > remaining())
            return std::unexpected(WireError::EndOfInput);
        const std::span<const uint8_t> bytes(m_next, count);
        m_next += count;
        return bytes;
    }
    // A sequence's element count; see `sequence_reserve_count` for what to reserve.
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint64_t> read_count() { return read_varint_u64(); }
    // An enumeration's index; the caller refuses one past its variants with BadValue.
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint32_t> read_variant() { return read_varint_u32(); }
    // A position into `position`, coordinate by coordinate: x and y
    // zigzag(i16), then the floor level as i8. On failure the coordinates
    // read so far are set.
    [[nodiscard]] QM_WIRE_INLINE WireStatus read_position(Position& position)
    {
        // With room for the longest form (3 + 3 + 1 bytes) the three fields
        // are read without an end check: positions make up most of the bytes
        // of moves and effects.
        if (m_end - m_next >= 7) {
            if (!take_position(position))
                return std::unexpected(WireError::BadVarint);
            return {};
        }
        TRY_ASSIGN(position.x, read_zigzag_i16());
        TRY_ASSIGN(position.y, read_zigzag_i16());
        TRY_ASSIGN(position.z, read_i8());
        return {};
    }

    // The readers of a value whose longest form the caller knows to be left
    // (see `wire_bound`): no end checks, only the value's own. A `take_`
    // that returns false refuses the value with BadVarint, consuming what
    // `read_varint` consumes.
    QM_WIRE_INLINE uint8_t take_byte() { return *m_next++; }
    template<int max_bytes, uint8_t last_byte_limit>
    QM_WIRE_INLINE bool take_varint(uint64_t& value)
    {
        const uint8_t* next = m_next;
        value = 0;
        // Unrolled whole, since the bound is a constant: creature ids take
        // all five bytes of a varint(u32).
#pragma GCC unroll 10
        for (int index = 0; index < max_bytes; ++index) {
            const uint8_t byte = next[index];
            if (index == max_bytes - 1 && byte > last_byte_limit) {
                m_next = next + index + 1;
                return false;
            }
            value |= uint64_t(byte & 0x7F) << (7 * index);
            if (!(byte & 0x80)) {
                m_next = next + index + 1;
                return true;
            }
        }
        return true; // Not reached: the last byte either ends the number or is refused.
    }
    QM_WIRE_INLINE bool take_zigzag_i16(int16_t& value)
    {
        uint16_t bits = 0;
        if (!take_u16(bits))
            return false;
        value = unzigzag(bits);
        return true;
    }
    QM_WIRE_INLINE bool take_position(Position& position)
    {
        if (!take_zigzag_i16(position.x) || !take_zigzag_i16(position.y))
            return false;
        position.z = int8_t(*m_next++);
        return true;
    }

    // A varint(u16) when at least three bytes are left; false for a third
    // byte above 3 (BadVarint), which is consumed as `read_varint` does.
    // Its own code rather than `take_varint<3, 3>`: the two-byte form of
    // map coordinates is the common one and takes two loads and one merge.
    QM_WIRE_INLINE bool take_u16(uint16_t& value)
    {
        const uint8_t first = m_next[0];
        if (first < 0x80) {
            value = first;
            m_next += 1;
            return true;
        }
        const uint8_t second = m_next[1];
        if (second < 0x80) {
            value = uint16_t((first & 0x7F) | (second << 7));
            m_next += 2;
            return true;
        }
        const uint8_t third = m_next[2];
        m_next += 3;
        if (third > 3)
            return false;
        value = uint16_t((first & 0x7F) | ((second & 0x7F) << 7) | (third << 14));
        return true;
    }

private:
    static int16_t unzigzag(uint16_t value) { return int16_t(uint16_t((value >> 1) ^ uint16_t(-(value & 1)))); }

    // Unsigned LEB128 of at most `max_bytes` bytes whose last possible byte
    // may be at most `last_byte_limit`. Longer forms than needed are accepted.
    template<int max_bytes, uint8_t last_byte_limit>
    [[nodiscard]] QM_WIRE_INLINE WireResult<uint64_t> read_varint()
    {
        const uint8_t* next = m_next;
        // The common one-byte case first: every tag, count and small number.
        if (next != m_end && *next < 0x80) {
            m_next = next + 1;
            return *next;
        }
        // With room for the longest form the end need not be checked byte by
        // byte.
        if (m_end - next >= max_bytes) {
            uint64_t value = 0;
            if (!take_varint<max_bytes, last_byte_limit>(value))
                return std::unexpected(WireError::BadVarint);
            return value;
        }
        return read_varint_near_end(max_bytes, last_byte_limit);
    }

    // The same, for a varint that may run into the end of the input.
    [[nodiscard]] [[gnu::noinline]] WireResult<uint64_t> read_varint_near_end(int max_bytes, uint8_t last_byte_limit)
    {
        uint64_t value = 0;
        for (int index = 0; index < max_bytes; ++index) {
            if (m_next == m_end)
                return std::unexpected(WireError::EndOfInput);
            const uint8_t byte = *m_next++;
            if (index == max_bytes - 1 && byte > last_byte_limit)
                return std::unexpected(WireError::BadVarint);
            value |= uint64_t(byte & 0x7F) << (7 * index);
            if (!(byte & 0x80))
                return value;
        }
        return value; // Not reached: the last byte either ends the number or is refused.
    }

    const uint8_t* m_next = nullptr; // The next byte to read.
    const uint8_t* m_end = nullptr;  // Just past the last byte.
};

// Reads a position: x and y zigzag(i16), then the floor level as i8.
// Inline: two positions make up most of a move's bytes.
[[nodiscard]] QM_WIRE_INLINE WireResult<Position> decode_position(WireReader& reader)
{
    Position position;
    TRY(reader.read_position(position));
    return position;
}

class WireWriter {
public:
    const Bytes& bytes() const { return m_bytes; }
    Bytes take_bytes() { return std::move(m_bytes); }
    size_t size() const { return m_bytes.size(); }
    void clear() { m_bytes.clear(); }
    void reserve(size_t count) { m_bytes.reserve(count); }

    void write_u8(uint8_t value) { m_bytes.push_back(value); }
    void write_i8(int8_t value) { m_bytes.push_back(uint8_t(value)); }
    void write_bool(bool value) { m_bytes.push_back(value ? 1 : 0); }
    void write_varint_u16(uint16_t value) { write_varint(value); }
    void write_varint_u32(uint32_t value) { write_varint(value); }
    void write_varint_u64(uint64_t value) { write_varint(value); }
    void write_zigzag_i16(int16_t value) { write_varint(uint16_t(uint16_t(value) << 1) ^ uint16_t(value >> 15)); }
    void write_option_tag(bool present) { m_bytes.push_back(present ? 1 : 0); }
    void write_string(std::string_view text)
    {
        write_varint(text.size());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    void write_bytes(std::span<const uint8_t> bytes)
    {
        write_varint(bytes.size());
        write_raw(bytes);
    }
    // Bytes without a count in front.
    void write_raw(std::span<const uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void write_count(uint64_t count) { write_varint(count); }
    void write_variant(uint32_t index) { write_varint(index); }

private:
    // Always the shortest form.
    void write_varint(uint64_t value)
    {
        if (value < 0x80) {
            m_bytes.push_back(uint8_t(value));
            return;
        }
        uint8_t buffer[10];
        size_t length = 0;
        while (value >= 0x80) {
            buffer[length++] = uint8_t(value) | 0x80;
            value >>= 7;
        }
        buffer[length++] = uint8_t(value);
        m_bytes.insert(m_bytes.end(), buffer, buffer + length);
    }

    Bytes m_bytes; // Everything written so far.
};

void encode_position(WireWriter&, const Position&);

// ----------------------------------------------------------------------------
// The generic walk.
//
// A record lists its fields once, inside its declaration:
//
//     struct CreatureSpeed {
//         uint32_t creature_id = 0; // The creature.
//         uint16_t speed = 0;       // Walking speed.
//         QM_WIRE_FIELDS(CreatureSpeed, creature_id, speed)
//     };
//
// The macro gives the record its name (`wire_name`, for readable forms) and
// a `visit_fields` that hands a visitor the comma-separated field names and
// every field in wire order. A field-less record writes QM_WIRE_FIELDS(Name).

#define QM_WIRE_FIELDS(type_name, ...)                                                     \
    static constexpr std::string_view wire_name = #type_name;                              \
    static constexpr std::string_view wire_field_names = #__VA_ARGS__;                     \
    template<typename Visitor>                                                             \
    QM_WIRE_INLINE decltype(auto) visit_fields(Visitor&& visitor)                          \
    {                                                                                      \
        return visitor(wire_field_names __VA_OPT__(, ) __VA_ARGS__);                       \
    }                                                                                      \
    template<typename Visitor>                                                             \
    decltype(auto) visit_fields(Visitor&& visitor) const                                   \
    {                                                                                      \
        return visitor(wire_field_names __VA_OPT__(, ) __VA_ARGS__);                       \
    }                                                                                      \
    friend bool operator==(const type_name&, const type_name&) = default;

namespace detail {

template<typename T>
struct IsVector : std::false_type { };
template<typename T>
struct IsVector<std::vector<T>> : std::true_type { };

template<typename T>
struct IsOptional : std::false_type { };
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type { };

template<typename T>
struct IsArray : std::false_type { };
template<typename T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type { };

template<typename T>
struct IsVariant : std::false_type { };
template<typename... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type { };

template<typename T>
concept WireRecord = requires { T::wire_field_names; };

template<typename T>
concept WireEnumeration = std::is_enum_v<T> && requires { WireEnum<T>::names; };

} // namespace detail

// A large enumeration may have its alternatives' readers, its writer and its
// readable form compiled once, in units of their own, instead of in every
// unit that reads or writes it: with every record inlined into its variant's
// reader, the enumeration of all server messages alone otherwise costs each
// such unit a minute of compile time and a gigabyte of memory. Such a variant
// specializes this with
//
//     static WireStatus decode(WireReader&, Variant&, uint32_t index); // index below the variant size
//     static WireStep append(WireReader, std::vector<Variant>&, uint32_t index);
//     static void encode(WireWriter&, const Variant&);
//     static void describe(std::string&, const Variant&);
//     static Variant& append_element(std::vector<Variant>&); // a new last element holding the first alternative
//
// next to the variant's declaration, and defines them with the range
// helpers below (`decode_alternative_range`, `append_alternative_range`,
// `encode_alternatives`, and `describe_alternatives` of wire_text.h).
template<typename Variant>
struct WireOutOfLine;

// A type whose wire form is that of another shape than its own (a list kept
// flat in memory, say) specializes this with
//
//     static WireStatus decode(WireReader&, T&);
//     static void encode(WireWriter&, const T&);
//     static void describe(std::string&, const T&); // see wire_text.h
//
// and the walk hands it its values whole.
template<typename T>
struct WireCodec;

namespace detail {
template<typename T>
concept OutOfLineVariant = requires { WireOutOfLine<T>::decode; };
template<typename T>
concept CustomWire = requires { WireCodec<T>::decode; };
} // namespace detail

template<typename T>
[[nodiscard]] QM_WIRE_INLINE WireStatus decode_value(WireReader&, T&);

template<typename T>
void encode_value(WireWriter&, const T&);

template<typename Variant>
void encode_alternatives(WireWriter&, const Variant&);

namespace detail {

struct DecodeFields {
    WireReader& reader;
    template<typename... Fields>
    QM_WIRE_INLINE WireStatus operator()(std::string_view, Fields&... fields) const
    {
        WireError error = WireError::EndOfInput;
        // Stops at the first field that fails.
        if (!(decode_field(fields, error) && ...))
            return std::unexpected(error);
        return {};
    }

    template<typename Field>
    QM_WIRE_INLINE bool decode_field(Field& field, WireError& error) const
    {
        const WireStatus status = decode_value(reader, field);
        if (!status)
            error = status.error();
        return status.has_value();
    }
};

// The longest wire form of a value of type T, for the types whose form has
// a bound (scalars, positions, field-less enumerations, and options, arrays
// and records of those); 0 for the others. A field-less record reads
// nothing and has no bound to use.
template<typename T>
constexpr size_t wire_bound();

struct FieldBounds {
    template<typename... Fields>
    auto operator()(std::string_view, Fields&...) const
    {
        constexpr bool unbounded = ((wire_bound<Fields>() == 0) || ...);
        return std::integral_constant<size_t, unbounded ? 0 : (size_t(0) + ... + wire_bound<Fields>())> {};
    }
};

template<typename T>
constexpr size_t wire_bound()
{
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>)
        return 1;
    else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t>)
        return 3;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return 5;
    else if constexpr (std::is_same_v<T, uint64_t>)
        return 10;
    else if constexpr (std::is_same_v<T, Position>)
        return 7;
    else if constexpr (IsOptional<T>::value)
        return wire_bound<typename T::value_type>() ? 1 + wire_bound<typename T::value_type>() : 0;
    else if constexpr (IsArray<T>::value)
        return std::tuple_size_v<T> * wire_bound<typename T::value_type>();
    else if constexpr (WireEnumeration<T>)
        return 5;
    else if constexpr (WireRecord<T>)
        return decltype(std::declval<T&>().visit_fields(FieldBounds {}))::value;
    else
        return 0;
}

// Reads a value of a type with a bound when at least that many bytes are
// left: only the value's own checks remain, each field's end check and the
// passing on of its result fall away. Refuses exactly what `decode_value`
// refuses, with the same error (EndOfInput cannot arise), and leaves the
// same values behind; false with `error` set on a refusal.
template<typename T>
QM_WIRE_INLINE bool decode_bounded(WireReader&, T&, WireError&);

struct DecodeBoundedFields {
    WireReader& reader;
    WireError& error;
    template<typename... Fields>
    QM_WIRE_INLINE bool operator()(std::string_view, Fields&... fields) const
    {
        // Stops at the first field that fails.
        return (decode_bounded(reader, fields, error) && ...);
    }
};

template<typename T>
QM_WIRE_INLINE bool decode_bounded(WireReader& reader, T& value, WireError& error)
{
    const auto varint_taken = [&error](bool taken) {
        if (!taken)
            error = WireError::BadVarint;
        return taken;
    };
    if constexpr (std::is_same_v<T, bool>) {
        const uint8_t byte = reader.take_byte();
        if (byte > 1) {
            error = WireError::BadBool;
            return false;
        }
        value = byte == 1;
        return true;
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        value = reader.take_byte();
        return true;
    } else if constexpr (std::is_same_v<T, int8_t>) {
        value = int8_t(reader.take_byte());
        return true;
    } else if constexpr (std::is_same_v<T, Position>) {
        return varint_taken(reader.take_position(value));
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return varint_taken(reader.take_zigzag_i16(value));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return varint_taken(reader.take_u16(value));
    } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) {
        uint64_t number = 0;
        if (!varint_taken(std::is_same_v<T, uint32_t> ? reader.take_varint<5, 15>(number) : reader.take_varint<10, 1>(number)))
            return false;
        value = T(number);
        return true;
    } else if constexpr (IsOptional<T>::value) {
        const uint8_t tag = reader.take_byte();
        if (tag > 1) {
            error = WireError::BadOption;
            return false;
        }
        if (tag == 0) {
            value.reset();
            return true;
        }
        return decode_bounded(reader, value.emplace(), error);
    } else if constexpr (IsArray<T>::value) {
        for (auto& element : value)
            if (!decode_bounded(reader, element, error))
                return false;
        return true;
    } else if constexpr (WireEnumeration<T>) {
        uint64_t index = 0;
        if (!varint_taken(reader.take_varint<5, 15>(index)))
            return false;
        if (index >= WireEnum<T>::names.size()) {
            error = WireError::BadValue;
            return false;
        }
        value = T(uint32_t(index) + wire_enum_first<T>());
        return true;
    } else {
        static_assert(WireRecord<T> && wire_bound<T>() != 0);
        return value.visit_fields(DecodeBoundedFields { reader, error });
    }
}

// A record with a bound, read by `decode_bounded` when its longest form is
// left (the caller checks). The fields go through a copy of the reader,
// which stays in registers: through the reader itself, every byte stored
// into the record could alias its cursor, which would be stored and loaded
// again around each field.
template<typename T>
QM_WIRE_INLINE WireStatus decode_bounded_record(WireReader& reader, T& value)
{
    WireReader cursor = reader;
    WireError error = WireError::EndOfInput;
    const bool decoded = decode_bounded(cursor, value, error);
    reader = cursor;
    if (!decoded)
        return std::unexpected(error);
    return {};
}

struct EncodeFields {
    WireWriter& writer;
    template<typename... Fields>
    void operator()(std::string_view, const Fields&... fields) const
    {
        (encode_value(writer, fields), ...);
    }
};

template<typename Variant, size_t... Index>
WireStatus decode_alternative(WireReader& reader, Variant& value, uint32_t index, std::index_sequence<Index...>)
{
    using Decoder = WireStatus (*)(WireReader&, Variant&);
    static constexpr Decoder decoders[] = { [](WireReader& inner, Variant& target) -> WireStatus {
        return decode_value(inner, target.template emplace<Index>());
    }... };
    return decoders[index](reader, value);
}

// An enumeration element is made as the alternative its index names, in
// its place at the end of the sequence: no other alternative is made first
// and nothing is moved.
template<typename Variant, size_t... Index>
WireStatus append_alternative(WireReader& reader, std::vector<Variant>& sequence, uint32_t index, std::index_sequence<Index...>)
{
    using Decoder = WireStatus (*)(WireReader&, std::vector<Variant>&);
    static constexpr Decoder decoders[] = { [](WireReader& inner, std::vector<Variant>& target) -> WireStatus {
        Variant& element = target.emplace_back(std::in_place_index<Index>);
        return decode_value(inner, *std::get_if<Index>(&element));
    }... };
    return decoders[index](reader, sequence);
}

// Appends the next element of a sequence and reads it.
template<typename Element>
QM_WIRE_INLINE WireStatus decode_element(WireReader& reader, std::vector<Element>& sequence)
{
    if constexpr (IsVariant<Element>::value) {
        TRY_ASSIGN(const auto index, reader.read_variant());
        if (index >= std::variant_size_v<Element>)
            return std::unexpected(WireError::BadValue);
        if constexpr (OutOfLineVariant<Element>) {
            const WireStep step = WireOutOfLine<Element>::append(reader, sequence, index);
            reader.resume_at(step.next);
            return step.status;
        } else
            return append_alternative(reader, sequence, index, std::make_index_sequence<std::variant_size_v<Element>>());
    } else {
        return decode_value(reader, sequence.emplace_back());
    }
}

// Reads `count` elements onto the end of the sequence.
template<typename Element>
QM_WIRE_INLINE WireStatus decode_elements(WireReader& reader, std::vector<Element>& sequence, uint64_t count)
{
    for (uint64_t index = 0; index < count; ++index) {
        // Every element of our sequences takes at least one byte (only a
        // field-less record takes none, and no sequence holds one), so an
        // exhausted input ends the sequence before a huge count can make
        // it grow or spin.
        if (reader.at_end())
            return std::unexpected(WireError::EndOfInput);
        TRY(decode_element(reader, sequence));
    }
    return {};
}

} // namespace detail

// Reads one value of the type's wire form into `value`. On failure `value`
// holds something partial that the caller must discard.
template<typename T>
[[nodiscard]] QM_WIRE_INLINE WireStatus decode_value(WireReader& reader, T& value)
{
    const auto assign = [&value](auto result) -> WireStatus {
        TRY_ASSIGN(value, std::move(result));
        return {};
    };
    if constexpr (std::is_same_v<T, bool>) {
        return assign(reader.read_bool());
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return assign(reader.read_u8());
    } else if constexpr (std::is_same_v<T, int8_t>) {
        return assign(reader.read_i8());
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return assign(reader.read_varint_u16());
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return assign(reader.read_varint_u32());
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return assign(reader.read_varint_u64());
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return assign(reader.read_zigzag_i16());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return reader.read_string(value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return reader.read_bytes(value);
    } else if constexpr (std::is_same_v<T, Position>) {
        // Into the field: a position put together from 16-bit halves and
        // then copied whole stalls the copy.
        return reader.read_position(value);
    } else if constexpr (detail::IsOptional<T>::value) {
        TRY_ASSIGN(const bool present, reader.read_option_tag());
        if (!present) {
            value.reset();
            return {};
        }
        return decode_value(reader, value.emplace());
    } else if constexpr (detail::IsVector<T>::value) {
        TRY_ASSIGN(const uint64_t count, reader.read_count());
        value.clear();
        value.reserve(sequence_reserve_count(count, reader.remaining(), sizeof(typename T::value_type)));
        if constexpr (detail::OutOfLineVariant<typename T::value_type>) {
            // The elements' readers take the cursor by value and hand it
            // back (see `WireStep`), so it stays in registers from one
            // element to the next.
            WireReader cursor = reader;
            const WireStatus status = detail::decode_elements(cursor, value, count);
            reader = cursor;
            return status;
        } else {
            return detail::decode_elements(reader, value, count);
        }
    } else if constexpr (detail::IsArray<T>::value) {
        for (auto& element : value)
            TRY(decode_value(reader, element));
        return {};
    } else if constexpr (detail::IsVariant<T>::value) {
        TRY_ASSIGN(const auto index, reader.read_variant());
        if (index >= std::variant_size_v<T>)
            return std::unexpected(WireError::BadValue);
        if constexpr (detail::OutOfLineVariant<T>)
            return WireOutOfLine<T>::decode(reader, value, index);
        else
            return detail::decode_alternative(reader, value, index, std::make_index_sequence<std::variant_size_v<T>>());
    } else if constexpr (detail::WireEnumeration<T>) {
        TRY_ASSIGN(const auto index, reader.read_variant());
        if (index >= WireEnum<T>::names.size())
            return std::unexpected(WireError::BadValue);
        value = T(index + wire_enum_first<T>());
        return {};
    } else if constexpr (detail::CustomWire<T>) {
        return WireCodec<T>::decode(reader, value);
    } else {
        static_assert(detail::WireRecord<T>, "type has no wire form: list its fields with QM_WIRE_FIELDS");
        // Most messages of a game turn are records of a few numbers and
        // positions: with room for their longest form they are read without
        // an end check per field.
        if constexpr (constexpr size_t bound = detail::wire_bound<T>(); bound != 0) {
            if (reader.remaining() >= bound)
                return detail::decode_bounded_record(reader, value);
        }
        return value.visit_fields(detail::DecodeFields { reader });
    }
}

// Appends the value's wire form; writes exactly what `decode_value` reads.
template<typename T>
void encode_value(WireWriter& writer, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        writer.write_bool(value);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        writer.write_u8(value);
    } else if constexpr (std::is_same_v<T, int8_t>) {
        writer.write_i8(value);
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        writer.write_varint_u16(value);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        writer.write_varint_u32(value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        writer.write_varint_u64(value);
    } else if constexpr (std::is_same_v<T, int16_t>) {
        writer.write_zigzag_i16(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        writer.write_string(value);
    } else if constexpr (std::is_same_v<T, Bytes>) {
        writer.write_bytes(value);
    } else if constexpr (std::is_same_v<T, Position>) {
        encode_position(writer, value);
    } else if constexpr (detail::IsOptional<T>::value) {
        writer.write_option_tag(value.has_value());
        if (value)
            encode_value(writer, *value);
    } else if constexpr (detail::IsVector<T>::value) {
        writer.write_count(value.size());
        for (const auto& element : value)
            encode_value(writer, element);
    } else if constexpr (detail::IsArray<T>::value) {
        for (const auto& element : value)
            encode_value(writer, element);
    } else if constexpr (detail::OutOfLineVariant<T>) {
        WireOutOfLine<T>::encode(writer, value);
    } else if constexpr (detail::IsVariant<T>::value) {
        encode_alternatives(writer, value);
    } else if constexpr (detail::WireEnumeration<T>) {
        // Values outside the declared variants are a fault of the caller:
        // the writer must never produce what a reader refuses.
        QM_CHECK(uint32_t(value) - wire_enum_first<T>() < WireEnum<T>::names.size());
        writer.write_variant(uint32_t(value) - wire_enum_first<T>());
    } else if constexpr (detail::CustomWire<T>) {
        WireCodec<T>::encode(writer, value);
    } else {
        static_assert(detail::WireRecord<T>, "type has no wire form: list its fields with QM_WIRE_FIELDS");
        value.visit_fields(detail::EncodeFields { writer });
    }
}

// The writer of a variant: its index, then the alternative it holds.
template<typename Variant>
void encode_alternatives(WireWriter& writer, const Variant& value)
{
    writer.write_variant(uint32_t(value.index()));
    std::visit([&writer](const auto& alternative) { encode_value(writer, alternative); }, value);
}

namespace detail {

// One alternative's reader, shared by the whole-variant and the sequence
// tables of an out-of-line variant so that its body is compiled once.
template<typename Variant, size_t Index>
[[gnu::noinline]] WireStatus decode_alternative_fields(WireReader& reader, std::variant_alternative_t<Index, Variant>& alternative)
{
    return decode_value(reader, alternative);
}

template<typename Variant, size_t First, size_t... Offset>
WireStatus decode_alternative_in(WireReader& reader, Variant& value, uint32_t index, std::index_sequence<Offset...>)
{
    using Decoder = WireStatus (*)(WireReader&, Variant&);
    static constexpr Decoder decoders[] = { [](WireReader& inner, Variant& target) -> WireStatus {
        return decode_alternative_fields<Variant, First + Offset>(inner, target.template emplace<First + Offset>());
    }... };
    return decoders[index - First](reader, value);
}

template<typename Variant, size_t First, size_t... Offset>
WireStep append_alternative_in(WireReader reader, std::vector<Variant>& sequence, uint32_t index, std::index_sequence<Offset...>)
{
    using Decoder = WireStep (*)(WireReader, std::vector<Variant>&);
    // The element is appended by the variant's one `append_element` and
    // then made the alternative the index names: growing a sequence of a
    // large variant compiles its relocation, seconds of compile time, which
    // each part of a split reader would otherwise pay (and once more for
    // every alternative appended in its place).
    static constexpr Decoder decoders[] = { [](WireReader inner, std::vector<Variant>& target) -> WireStep {
        Variant& element = WireOutOfLine<Variant>::append_element(target);
        // The new element holds the first alternative. Checking it (a
        // failed check does not return) lets the emplace below skip the
        // generic destruction of whatever it held.
        QM_CHECK(element.index() == 0);
        auto& alternative = element.template emplace<First + Offset>();
        // A record with a longest form is read here, where it is short and
        // compiled twice at little cost: most messages of a batch are moves
        // and changes of a few numbers, and the call to the shared reader
        // cost them about as much as their fields.
        using Alternative = std::variant_alternative_t<First + Offset, Variant>;
        if constexpr (constexpr size_t bound = wire_bound<Alternative>(); bound != 0) {
            if (inner.remaining() >= bound) {
                const WireStatus status = decode_bounded_record(inner, alternative);
                return { inner.rest().data(), status };
            }
        }
        const WireStatus status = decode_alternative_fields<Variant, First + Offset>(inner, alternative);
        return { inner.rest().data(), status };
    }... };
    return decoders[index - First](reader, sequence);
}

} // namespace detail

// The reader of alternatives First to First + Count - 1 of an out-of-line
// variant; `index` lies in that range. Each unit of a split reader
// instantiates one range.
template<typename Variant, size_t First, size_t Count>
WireStatus decode_alternative_range(WireReader& reader, Variant& value, uint32_t index)
{
    static_assert(Count > 0 && First + Count <= std::variant_size_v<Variant>);
    QM_CHECK(index >= First && index - First < Count);
    return detail::decode_alternative_in<Variant, First>(reader, value, index, std::make_index_sequence<Count>());
}

// The same, appending the element to a sequence.
template<typename Variant, size_t First, size_t Count>
WireStep append_alternative_range(WireReader reader, std::vector<Variant>& sequence, uint32_t index)
{
    static_assert(Count > 0 && First + Count <= std::variant_size_v<Variant>);
    QM_CHECK(index >= First && index - First < Count);
    return detail::append_alternative_in<Variant, First>(reader, sequence, index, std::make_index_sequence<Count>());
}

// Decodes one whole value of type T from the front of the reader.
template<typename T>
[[nodiscard]] WireResult<T> decode(WireReader& reader)
{
    // Read in its place in the result, so that a message is never moved
    // after decoding; the single return lets the result be constructed in
    // the caller's storage.
    WireResult<T> result(std::in_place);
    if (const WireStatus status = decode_value(reader, *result); !status)
        result = std::unexpected(status.error());
    return result;
}

// The wire form of one value in a buffer of its own.
template<typename T>
[[nodiscard]] Bytes encode(const T& value)
{
    WireWriter writer;
    encode_value(writer, value);
    return writer.take_bytes();
}

} // namespace qm::protocol
