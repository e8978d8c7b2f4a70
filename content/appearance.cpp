/*
 * Turns appearance blocks of a parsed source into numbered lists that are indexed directly.
 * parse_appearances reads top-level nodes into one map per kind, and parse_appearance reads a
 * node's children, handing each to a reader chosen by its name. The first fault ends the parse and
 * is returned with its place in the source, so no half-read set comes out. collect_appearances
 * runs afterwards: it spreads the maps, and the appearances held by object types, into vectors
 * whose index is the appearance's number, with entry 0 kept in front.
 */
#include "content/appearance.h"

#include "content/objects.h"
#include "types/error.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

namespace qm::content {

namespace {

// The yes/no properties set by a word among an appearance's `flags`.
struct FlagWord {
    std::string_view word;   // As written in the file.
    bool Appearance::*field; // What it sets.
};

// A plain yes/no property needs just a row here, as read_flags finds both its word and its member
// in this table. Properties with a value, such as `ground`, and the stack order words are handled
// in code instead.
constexpr FlagWord flag_words[] = {
    { "container", &Appearance::container },
    { "stackable", &Appearance::stackable },
    { "force-use", &Appearance::force_use },
    { "multi-use", &Appearance::multi_use },
    { "chargeable", &Appearance::chargeable },
    { "fluid-container", &Appearance::fluid_container },
    { "splash", &Appearance::splash },
    { "not-walkable", &Appearance::not_walkable },
    { "not-moveable", &Appearance::not_moveable },
    { "block-projectile", &Appearance::block_projectile },
    { "not-pathable", &Appearance::not_pathable },
    { "pickupable", &Appearance::pickupable },
    { "hangable", &Appearance::hangable },
    { "hook-south", &Appearance::hook_south },
    { "hook-east", &Appearance::hook_east },
    { "rotateable", &Appearance::rotateable },
    { "dont-hide", &Appearance::dont_hide },
    { "translucent", &Appearance::translucent },
    { "lying-corpse", &Appearance::lying_corpse },
    { "animate-always", &Appearance::animate_always },
    { "full-ground", &Appearance::full_ground },
    { "ignore-look", &Appearance::ignore_look },
};

// Properties such as `width=2` are entries of the node too, so they are left out to get the number
// of plain arguments.
size_t argument_count(kdl::Node node)
{
    return size_t(std::count_if(node.entries().begin(), node.entries().end(), [](const kdl::Entry entry) { return !entry.is_property(); }));
}

std::unexpected<ContentError> fault_at(const Source& source, size_t offset, std::string message)
{
    return std::unexpected(error_at(source, offset, std::move(message)));
}

// Takes the reader's next argument, so successive calls read a node's numbers in the order
// written. A missing argument or one that does not fit 16 bits comes back as an error.
ContentResult<uint16_t> next_u16(NodeReader& reader)
{
    TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
    return expect_integer<uint16_t>(entry);
}

// Reads the shape first, then the sprite numbers, and accepts them only if their number matches
// the shape.
ContentResult<void> read_sprites(NodeReader& reader, Appearance& appearance)
{
    const struct {
        std::string_view key;
        uint8_t Appearance::*field;
    } shape[] = {
        { "exact-size", &Appearance::exact_size },
        { "width", &Appearance::width },
        { "height", &Appearance::height },
        { "layers", &Appearance::layers },
        { "pattern-x", &Appearance::pattern_x },
        { "pattern-y", &Appearance::pattern_y },
        { "pattern-z", &Appearance::pattern_z },
        { "frames", &Appearance::frames },
    };
    for (const auto& [key, field] : shape) {
        // A property left out keeps the value the appearance came with, which parse_appearance has
        // set to 1 for the counts multiplied below.
        TRY_ASSIGN(const std::optional<SourceEntry> property, find_property(reader, key));
        if (property) {
            TRY_ASSIGN(appearance.*field, expect_integer<uint8_t>(*property));
        }
    }
    const size_t count = argument_count(reader.node);
    appearance.sprites.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        TRY_ASSIGN(const uint16_t sprite, next_u16(reader));
        appearance.sprites.push_back(sprite);
    }
    // The sprite count must be the product of the seven counts; exact-size takes no part. For
    // example width=2 height=2 frames=3, with the rest at 1, needs 12 sprites. The cast makes the
    // whole chain 64-bit, which seven factors of at most 255 cannot overflow.
    const uint64_t holds = uint64_t(appearance.width) * appearance.height * appearance.layers * appearance.pattern_x
        * appearance.pattern_y * appearance.pattern_z * appearance.frames;
    if (holds != appearance.sprites.size())
        return fault_at(*reader.source, reader.node.name_offset(),
            fmt::format("{} sprites, the shape holds {}", appearance.sprites.size(), holds));
    return {};
}

ContentResult<void> read_flags(NodeReader& reader, Appearance& appearance)
{
    const size_t count = argument_count(reader.node);
    for (size_t i = 0; i < count; ++i) {
        TRY_ASSIGN(const SourceEntry entry, next_argument(reader));
        TRY_ASSIGN(const std::string word, expect_string(entry));
        const size_t offset = entry.entry.offset();
        // StackOrder::None here means the word is not a stack order word, and it is then looked up
        // among the flags.
        const StackOrder order = word == "clip" ? StackOrder::Clip
            : word == "bottom"                  ? StackOrder::Bottom
            : word == "top"                     ? StackOrder::Top
                                                : StackOrder::None;
        if (order != StackOrder::None) {
            // The order already stored serves as the record of an earlier word, so `clip clip` is
            // refused just like `clip top`.
            if (appearance.stack_order != StackOrder::None)
                return fault_at(*reader.source, offset, "only one of `clip`, `bottom` and `top`");
            appearance.stack_order = order;
            continue;
        }
        const auto flag = std::find_if(std::begin(flag_words), std::end(flag_words), [&](const FlagWord& f) { return f.word == word; });
        if (flag == std::end(flag_words))
            return fault_at(*reader.source, offset, fmt::format("unknown flag `{}`", word));
        // The member itself shows a repeat. This works because parse_appearance allows one `flags`
        // child and no other child sets a member named in flag_words.
        if (appearance.*(flag->field))
            return fault_at(*reader.source, offset, fmt::format("`{}` given twice", word));
        appearance.*(flag->field) = true;
    }
    return {};
}

// Handles one child of an appearance block by its name.
ContentResult<void> read_block_child(NodeReader& reader, Appearance& appearance, bool& writable_seen)
{
    const std::string_view name = reader.node.name();
    if (name == "sprites")
        return read_sprites(reader, appearance);
    if (name == "flags")
        return read_flags(reader, appearance);
    if (name == "light") {
        TRY_ASSIGN(appearance.light_brightness, next_u16(reader));
        TRY_ASSIGN(appearance.light_color, next_u16(reader));
        return {};
    }
    if (name == "displacement") {
        TRY_ASSIGN(appearance.displacement_x, next_u16(reader));
        TRY_ASSIGN(appearance.displacement_y, next_u16(reader));
        return {};
    }
    if (name == "ground") {
        // Kept apart from the speed, so a ground with speed 0 still counts as a ground.
        appearance.ground = true;
        TRY_ASSIGN(appearance.ground_speed, next_u16(reader));
        return {};
    }
    if (name == "writable" || name == "writable-once") {
        // The caller's check for repeated names cannot catch this pair, as the two names differ.
        // The flag lives in the caller because it must last from one child to the next.
        if (writable_seen)
            return fault_at(*reader.source, reader.node.name_offset(), "only one of `writable` and `writable-once`");
        writable_seen = true;
        appearance.writable = true;
        appearance.writable_once = name == "writable-once";
        TRY_ASSIGN(appearance.writable_length, next_u16(reader));
        return {};
    }
    const struct {
        std::string_view name;
        uint16_t Appearance::*field;
    } numbers[] = {
        { "elevation", &Appearance::elevation },
        { "minimap-color", &Appearance::minimap_color },
        { "lens-help", &Appearance::lens_help },
    };
    for (const auto& number : numbers) {
        if (name == number.name) {
            TRY_ASSIGN(appearance.*(number.field), next_u16(reader));
            return {};
        }
    }
    return fault_at(*reader.source, reader.node.name_offset(), fmt::format("unknown `{}`", name));
}

// Puts `appearance` at `number`, growing the list with blank entries.
void place(std::vector<Appearance>& list, uint16_t number, const Appearance& appearance)
{
    // Placing number 5 in a list of one entry makes it six long, with 1 to 4 blank. Growing may
    // move the entries, so pointers into the list do not survive it. An entry already at the
    // number is overwritten.
    if (number >= list.size())
        list.resize(size_t(number) + 1);
    list[number] = appearance;
}

std::vector<Appearance> list_of(const std::map<uint16_t, Appearance>& appearances)
{
    // Entry 0 is present even for an empty map, so the size less one is the highest number and
    // never wraps around.
    std::vector<Appearance> list(1);
    for (const auto& [number, appearance] : appearances)
        place(list, number, appearance);
    return list;
}

} // namespace

ContentResult<Appearance> parse_appearance(const Source& source, kdl::Node node)
{
    Appearance appearance;
    // A shape count left out of `sprites` means 1. Starting from 0 would make the product of the
    // counts 0 and refuse a node that lists sprites.
    appearance.width = appearance.height = appearance.layers = 1;
    appearance.pattern_x = appearance.pattern_y = appearance.pattern_z = appearance.frames = 1;
    std::vector<std::string_view> seen;
    bool writable_seen = false;
    for (const kdl::Node child : node.children()) {
        // Repeats are refused before the child is read, so a second block cannot overwrite or add
        // to what the first one set.
        if (std::find(seen.begin(), seen.end(), child.name()) != seen.end())
            return fault_at(source, child.name_offset(), fmt::format("`{}` given twice", child.name()));
        seen.push_back(child.name());
        NodeReader reader(source, child);
        TRY(read_block_child(reader, appearance, writable_seen));
        TRY(finish_leaf_node(reader));
    }
    // The match of sprites and shape is tested only while reading `sprites`, so a block without it
    // would otherwise pass untested.
    if (std::find(seen.begin(), seen.end(), "sprites") == seen.end())
        return fault_at(source, node.name_offset(), fmt::format("`{}` needs `sprites`", node.name()));
    return appearance;
}

ContentResult<AppearanceSet> parse_appearances(const Source& source)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    AppearanceSet set;
    for (const kdl::Node node : document.nodes()) {
        std::map<uint16_t, Appearance>* kind = node.name() == "outfit" ? &set.outfits
            : node.name() == "effect"                                 ? &set.effects
            : node.name() == "missile"                                ? &set.missiles
                                                                    : nullptr;
        if (!kind)
            return fault_at(source, node.name_offset(),
                fmt::format("`outfit`, `effect` or `missile` expected, not `{}`", node.name()));
        NodeReader reader(source, node);
        TRY_ASSIGN(const SourceEntry number_entry, next_argument(reader));
        TRY_ASSIGN(const uint16_t number, expect_integer<uint16_t>(number_entry));
        // Number 0 is refused because list_of keeps entry 0 blank.
        if (number == 0)
            return fault_at(source, number_entry.entry.offset(), "the numbers start at 1");
        TRY(finish_node(reader));
        // The reader above handles the node's own number; the children are read from the node
        // itself.
        TRY_ASSIGN(Appearance appearance, parse_appearance(source, node));
        // emplace leaves an existing entry alone and reports false, which reveals the repeat.
        // Numbers are unique per kind, so `effect 3` and `missile 3` can stand together.
        if (!kind->emplace(number, std::move(appearance)).second)
            return fault_at(source, number_entry.entry.offset(), fmt::format("{} {} given twice", node.name(), number));
    }
    return set;
}

AppearanceTable collect_appearances(const ObjectTypeTable& object_types, const AppearanceSet& appearances)
{
    AppearanceTable table;
    table.items.resize(1);
    // Object types without an appearance place nothing, so their numbers are blank entries or lie
    // past the end of the list. The types need not come in order of number.
    for (const std::optional<ObjectType>& type : object_types.types)
        if (type && type->appearance)
            place(table.items, type->number, *type->appearance);
    table.outfits = list_of(appearances.outfits);
    table.effects = list_of(appearances.effects);
    table.missiles = list_of(appearances.missiles);

    // Lists never outgrow 65536 entries: every number is 16-bit.
    const auto highest = [](const std::vector<Appearance>& list) { return uint16_t(list.size() - 1); };
    // The item count is never below 99: a highest item of 5 gives 99, while 100 gives 100. It can
    // therefore exceed the last index of `items`, and the size of the list remains the bound for
    // indexing.
    table.item_count = table.items.size() - 1 < 100 ? 99 : highest(table.items);
    table.outfit_count = highest(table.outfits);
    table.effect_count = highest(table.effects);
    table.missile_count = highest(table.missiles);
    return table;
}

} // namespace qm::content
