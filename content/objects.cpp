/*
 * Builds the table of object types from the `item` nodes of a document. Each item's number and
 * name are read first, then its children go one by one through a dispatcher that fills a local
 * record, which moves into the table slot of its number at the end. Meanings are the exception:
 * they are entered in the shared table while the attributes are still being read. Words of the
 * file become flag and attribute numbers by their position in the name lists. The first fault ends
 * the parse, and the local table is dropped with it.
 */
#include "content/objects.h"

#include "types/error.h"

#include <algorithm>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

namespace qm::content {

namespace {

// The trailing comma makes each list expand into array elements, so a name's index is its place in
// the list.
#define QM_NAME(name) #name,
constexpr std::string_view flag_names[] = { QM_OBJECT_FLAGS(QM_NAME) };
constexpr std::string_view attribute_names[] = { QM_OBJECT_ATTRIBUTES(QM_NAME) };
#undef QM_NAME

// Indexes into these arrays are cast to and from the enums, so a list that changes length stops
// the build here.
static_assert(std::size(flag_names) == 66);
static_assert(std::size(attribute_names) == 62);
static_assert(object_flag_count == 66 && object_attribute_count == 62);

std::vector<std::string> kebab_words(std::span<const std::string_view> names)
{
    std::vector<std::string> words;
    for (std::string_view name : names)
        words.push_back(kebab_case(name));
    return words;
}

// The file's words for the flags and the attributes, in numbering order.
const std::vector<std::string>& flag_words()
{
    // Built once, on the first call; later calls share the same vector.
    static const std::vector<std::string> words = kebab_words(flag_names);
    return words;
}

const std::vector<std::string>& attribute_words()
{
    static const std::vector<std::string> words = kebab_words(attribute_names);
    return words;
}

// The number of the word in `words`, or nothing.
std::optional<size_t> find_word(const std::vector<std::string>& words, std::string_view word)
{
    const auto found = std::find(words.begin(), words.end(), word);
    if (found == words.end())
        return std::nullopt;
    return size_t(found - words.begin());
}

std::unexpected<ContentError> fault_at(const SourceEntry& entry, std::string message)
{
    return std::unexpected(error_at(*entry.source, entry.entry.offset(), std::move(message)));
}

std::unexpected<ContentError> fault_at(const Source& source, kdl::Node node, std::string message)
{
    return std::unexpected(error_at(source, node.name_offset(), std::move(message)));
}

// 0 (none) or one of the single damage bits; bit 4 is no damage type.
bool is_damage_type(int32_t value)
{
    constexpr int32_t damage_bits = 1 | 2 | 4 | 8 | 32 | 64 | 128 | 256 | 512;
    // `value & (value - 1)` clears the lowest set bit, so it is 0 for a single bit: 32 & 31 is 0
    // and 32 passes, while 33 & 32 is 32 and 33 fails. 16 and 1024 are single bits too, but the
    // mask refuses them. Testing `value > 0` first keeps the subtraction from overflowing on the
    // lowest int32_t.
    return value == 0 || (value > 0 && (value & (value - 1)) == 0 && (value & damage_bits) != 0);
}

ContentResult<void> read_flags(NodeReader& reader, ObjectType& type)
{
    const kdl::Node node = reader.node;
    // Properties are left out of the count, so the loop asks for exactly the arguments present.
    // With none, no flag is set and the node is accepted here.
    const size_t count = size_t(std::count_if(node.entries().begin(), node.entries().end(), [](const kdl::Entry e) { return !e.is_property(); }));
    for (size_t i = 0; i < count; ++i) {
        TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
        TRY_ASSIGN(const std::string word, expect_string(entry));
        const std::optional<size_t> flag = find_word(flag_words(), word);
        if (!flag)
            return fault_at(entry, fmt::format("unknown flag `{}`", word));
        if (type.flags.test(*flag))
            return fault_at(entry, fmt::format("`{}` given twice", word));
        type.flags.set(*flag);
    }
    return {};
}

// The node's name selects the attribute and its first argument is the value. Attributes without a
// case in the switch take any int32_t.
ContentResult<void> read_attribute(NodeReader& reader, ObjectType& type, ObjectTypeTable& table)
{
    const kdl::Node node = reader.node;
    const std::optional<size_t> attribute = find_word(attribute_words(), node.name());
    if (!attribute)
        return fault_at(*reader.source, node, fmt::format("unknown attribute `{}`", node.name()));
    TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
    TRY_ASSIGN(const int32_t value, expect_integer<int32_t>(entry));
    switch (ObjectAttribute(*attribute)) {
    case ObjectAttribute::BodyPosition:
        if (value < 0 || value > 10)
            return fault_at(entry, "unknown body position");
        break;
    case ObjectAttribute::WandDamageType:
        if (!is_damage_type(value))
            return fault_at(entry, "unknown damage type");
        break;
    case ObjectAttribute::Meaning: {
        // The range must be checked before the value is used as an index into `meanings`.
        if (value < 1 || value > max_meaning)
            return fault_at(entry, fmt::format("meaning {} isn't 1..={}", value, max_meaning));
        // A meaning belongs to one item in the whole file. If item 5 claims meaning 3, slot 3
        // holds 5, and item 9 claiming it later is refused with item 5 named in the message.
        std::optional<uint16_t>& holder = table.meanings[size_t(value)];
        if (holder)
            return fault_at(entry, fmt::format("item {} already has meaning {}", *holder, value));
        holder = type.number;
        break;
    }
    default:
        break;
    }
    type.attributes[*attribute] = value;
    return {};
}

// The four fixed names are tried first; any other name is taken for an attribute, so a misspelt
// `legacy` is reported as an unknown attribute.
ContentResult<void> read_item_child(NodeReader& reader, ObjectType& type, ObjectTypeTable& table)
{
    const kdl::Node node = reader.node;
    if (node.name() == "flags")
        return read_flags(reader, type);
    if (node.name() == "legacy") {
        TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
        TRY_ASSIGN(type.legacy, expect_integer<uint16_t>(entry));
        return {};
    }
    if (node.name() == "appearance") {
        TRY_ASSIGN(type.appearance, parse_appearance(*reader.source, node));
        return {};
    }
    if (node.name() == "description") {
        TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
        TRY_ASSIGN(type.description, expect_string(entry));
        return {};
    }
    return read_attribute(reader, type, table);
}

} // namespace

std::string_view object_flag_name(ObjectFlag flag)
{
    // There is no range check, so `flag` must be below the flag count. The result is the spelling
    // of the list, not the kebab-case word of the file, and stays valid for the whole program.
    return flag_names[size_t(flag)];
}

std::string_view object_attribute_name(ObjectAttribute attribute)
{
    return attribute_names[size_t(attribute)];
}

ContentResult<ObjectTypeTable> parse_items(const Source& source)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    ObjectTypeTable table;
    // Growing the table leaves default slots for numbers not listed, so a filled slot is told from
    // a gap by this set.
    std::unordered_set<uint16_t> numbers;
    for (const kdl::Node node : document.nodes()) {
        if (node.name() != "item")
            return fault_at(source, node, fmt::format("`item` expected, not `{}`", node.name()));
        NodeReader reader(source, node);
        TRY_ASSIGN(const SourceEntry number_entry, next_argument(reader));
        TRY_ASSIGN(const uint16_t number, expect_integer<uint16_t>(number_entry));
        if (!numbers.insert(number).second)
            return fault_at(number_entry, fmt::format("item {} given twice", number));
        ObjectType type;
        // Must be set before the children are read, because a meaning records this number as its
        // holder.
        type.number = number;
        TRY_ASSIGN(const SourceEntry name_entry, next_argument(reader));
        TRY_ASSIGN(type.name, expect_string(name_entry));
        // Checks the item's own entries, so it has to follow the reading of both arguments.
        TRY(finish_node(reader));

        // Starts empty for each item. Since attributes are children too, this also refuses an
        // attribute given twice.
        std::vector<std::string_view> seen;
        for (const kdl::Node child : node.children()) {
            if (std::find(seen.begin(), seen.end(), child.name()) != seen.end())
                return fault_at(source, child, fmt::format("`{}` given twice", child.name()));
            seen.push_back(child.name());
            NodeReader child_reader(source, child);
            TRY(read_item_child(child_reader, type, table));
            // An appearance's block was read by the block reader; only the
            // node's own entries are left to refuse.
            if (child.name() == "appearance") {
                TRY(finish_node(child_reader));
            } else {
                TRY(finish_leaf_node(child_reader));
            }
        }

        // Items may come in any order: 100 as the first makes 101 slots, and a later 40 fits
        // without growing. The highest number, 65535, makes 65536 slots.
        if (table.types.size() <= number)
            table.types.resize(size_t(number) + 1);
        table.types[number] = std::move(type);
    }
    return table;
}

} // namespace qm::content
