#pragma once
// Appearances: how a thing looks on the map and how it stacks on a tile.
//
// The appearances of outfits, effects and missiles come from
// "appearances.kdl", each under its own number; an item's appearance is the
// `appearance` block of its entry in "items.kdl", read by the same block
// reader. `collect_appearances` gathers both into the `AppearanceTable`,
// four lists indexed directly by number so that drawing and stacking look an
// appearance up in constant time. Numbers are never packed or renumbered:
// every number without an appearance holds the blank appearance, which
// draws nothing.


#include "content/format/document.h"
#include "content/format/kdl.h"

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

namespace qm::content {

struct ObjectTypeTable;

// The stacking class of an item on a tile, below the creatures.
enum class StackOrder : uint8_t {
    None = 0,   // An ordinary item (or ground, or a splash: see `ground` and `splash`).
    Clip = 1,   // Borders and similar things lying right on the ground.
    Bottom = 2, // Walls, doors and other things below the top items.
    Top = 3,    // Things drawn over everything else, such as archways.
};

// One thing's look. A default-constructed `Appearance` is the blank one: no
// sprites, a shape of 0 in every direction. A parsed block starts from a
// shape of 1 in every direction instead.
struct Appearance {
    std::vector<uint16_t> sprites; // Sprite ids; width * height * layers * pattern_x * pattern_y * pattern_z * frames of them.
    uint8_t exact_size = 32;       // Pixels an icon of it is divided by when scaled; 0 counts as 1.
    uint8_t width = 0;             // Tiles it covers towards the left.
    uint8_t height = 0;            // Tiles it covers upwards.
    uint8_t layers = 0;            // Drawing layers (outfits: base and colour masks, addons).
    uint8_t pattern_x = 0;         // Variants across (facing, stack count, fluid kind).
    uint8_t pattern_y = 0;         // Variants down (outfit addons).
    uint8_t pattern_z = 0;         // Variants in depth (mounts).
    uint8_t frames = 0;            // Animation frames.
    StackOrder stack_order = StackOrder::None; // Stacking class of an item.
    bool ground = false;           // It is a ground tile.
    uint16_t ground_speed = 0;     // Walking cost of the ground; 0 when not ground.
    bool writable = false;         // Its text can be written (`writable` or `writable-once`).
    bool writable_once = false;    // Its text can be written only once.
    uint16_t writable_length = 0;  // Characters its text may hold.
    uint16_t light_brightness = 0; // Strength of the light it gives; 0 gives none.
    uint16_t light_color = 0;      // Low 8 bits: index into the 6 × 6 × 6 colour cube.
    uint16_t displacement_x = 0;   // Pixels its sprites are drawn further left.
    uint16_t displacement_y = 0;   // Pixels its sprites are drawn further up.
    uint16_t elevation = 0;        // Pixels the things drawn after it on its tile are raised.
    uint16_t minimap_color = 0;    // Colour on the automap; 0 for none.
    uint16_t lens_help = 0;        // Help topic number when looked at; 0 for none.
    bool container = false;        // Holds other items.
    bool stackable = false;        // Has a count; its pattern shows the count.
    bool force_use = false;        // Is used as soon as it is seen.
    bool multi_use = false;        // Is used on another thing.
    bool chargeable = false;       // Has charges.
    bool fluid_container = false;  // Holds a fluid; its pattern shows the fluid.
    bool splash = false;           // A splash of fluid on the ground; its pattern shows the fluid.
    bool not_walkable = false;     // Blocks walking.
    bool not_moveable = false;     // Cannot be moved.
    bool block_projectile = false; // Stops missiles.
    bool not_pathable = false;     // Path finding avoids it.
    bool pickupable = false;       // Can be carried.
    bool hangable = false;         // Can hang on a wall.
    bool hook_south = false;       // A wall hook facing south.
    bool hook_east = false;        // A wall hook facing east.
    bool rotateable = false;       // Can be turned.
    bool dont_hide = false;        // Stays visible over the floors above.
    bool translucent = false;      // Drawn see-through.
    bool lying_corpse = false;     // A corpse lying on the ground.
    bool animate_always = false;   // Animated even while not moving.
    bool full_ground = false;      // Ground that covers its whole tile.
    bool ignore_look = false;      // Looking at its tile looks through it.

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

// What "appearances.kdl" yields: the appearances by number (1 to 65535).
struct AppearanceSet {
    std::map<uint16_t, Appearance> outfits;  // By look type.
    std::map<uint16_t, Appearance> effects;  // By effect type.
    std::map<uint16_t, Appearance> missiles; // By missile type.
};

// Every appearance of the content, each list indexed directly by number.
// Entry 0 and every number without an appearance hold the blank appearance.
struct AppearanceTable {
    std::vector<Appearance> items;    // By object-type number.
    std::vector<Appearance> outfits;  // By look type.
    std::vector<Appearance> effects;  // By effect type.
    std::vector<Appearance> missiles; // By missile type.
    uint16_t item_count = 99;         // Highest item number (length - 1), never below 99.
    uint16_t outfit_count = 0;        // Highest outfit number (length - 1).
    uint16_t effect_count = 0;        // Highest effect number (length - 1).
    uint16_t missile_count = 0;       // Highest missile number (length - 1).
};

// The entry of `number` in one of the table's lists; nothing for a number
// at or past its end, which names no known thing.
inline const Appearance* find_appearance(const std::vector<Appearance>& list, uint32_t number)
{
    return number < list.size() ? &list[number] : nullptr;
}

// Reads "appearances.kdl": `outfit`, `effect` and `missile` nodes, each with
// its number and an appearance block.
[[nodiscard]] ContentResult<AppearanceSet> parse_appearances(const Source& source);

// Reads the children block of `node` (a node of "appearances.kdl" or an
// item's `appearance` node) into an appearance. The node's own arguments and
// properties are its caller's to check.
[[nodiscard]] ContentResult<Appearance> parse_appearance(const Source& source, kdl::Node node);

// Copies every item's appearance and every appearance of the set into a
// table; cannot fail. Both inputs may be dropped afterwards.
AppearanceTable collect_appearances(const ObjectTypeTable& object_types, const AppearanceSet& appearances);

} // namespace qm::content
