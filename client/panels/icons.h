#pragma once
// Item and creature icons for the panels and dialogs: inventory and
// container slots, the Trade window, the Battle list, title icons and
// outfit previews.
//
// An item is drawn from its appearance's sprites with the pattern its data
// byte picks (a stack's count, a container's fluid) and the animation frame
// of the panels' clock; a creature from its outfit facing south, coloured
// by its mask, or as the item it looks like. At the sprites' own size of 32
// pixels the icons go into the draw list as sprite and outfit commands that
// the renderers draw; at any other size an icon is composed and resampled
// here once, kept in the process-wide `IconCache`, and drawn as a picture.
//
// The pattern arithmetic it shares with the map view (`count_pattern`,
// `fluid_pattern`, `item_sprite_index`) is the map's, in view/things.h.
//
// Rules: a missing appearance, sprite index or sprite draws nothing and
// reports nothing. The cache is the one process-wide state here: it sits
// behind one mutex, held only to look up and to insert, and is emptied
// whole when an insertion finds 4,096 entries. Colour keys are RGB colours.

#include "client/view/things.h"
#include "content/appearance.h"
#include "content/format/pictures.h"
#include "protocol/server_messages.h"
#include "render/draw_list.h"
#include "render/painter.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace qm::client {

struct ItemPattern {
    uint32_t x = 0; // Pattern across.
    uint32_t y = 0; // Pattern down.

    friend bool operator==(const ItemPattern&, const ItemPattern&) = default;
};

// The pattern an icon of the item shows for its data byte: the count
// pattern for a stackable with more than 7 patterns, the fluid pattern for
// a fluid container or splash, else (0, 0). Pattern z is always 0.
ItemPattern item_icon_pattern(const content::Appearance&, uint8_t data);

// The animation frame at the panels' clock (tenths of a second): one frame
// every 500 ms.
uint32_t item_animation_frame(const content::Appearance&, uint32_t clock);

// The tile edge of an appearance drawn into a square of `size` pixels.
int32_t icon_tile_edge(const content::Appearance&, int32_t size);

// What one icon tile is made of.
enum class IconSourceKind : uint16_t {
    OutfitUnmasked = 0, // An outfit tile without a colour mask.
    OutfitMasked = 1,   // An outfit tile coloured by its mask.
    Sprite = 2,         // A plain sprite.
};

struct IconSource {
    IconSourceKind kind = IconSourceKind::Sprite;
    uint16_t sprite = 0;                  // The sprite, or for outfits the mask sprite.
    uint16_t base = 0;                    // The outfit's base sprite.
    render::command::OutfitColors colours; // Head, body, legs, feet for outfits.
};

// Whether a scaled icon stands on the panels' background or on the colour
// key (which then becomes transparent).
enum class IconBackground : uint8_t {
    ColourKey = 0,
    Skin = 1,
};

// Key of a cached icon. Whole outfits use the kind 0xFFFF.
struct IconKey {
    int32_t size = 0;          // The icon's edge, pixels.
    uint16_t kind = 0;         // `IconSourceKind`, or `whole_outfit_kind`.
    uint16_t sprite = 0;       // Plain sprite, or mask sprite (0 for unmasked outfits).
    uint16_t base = 0;         // Base sprite of an outfit tile.
    uint32_t colours = 0;      // Head, body, legs, feet bytes, head lowest.
    uint16_t outfit_type = 0;  // Whole outfits: the outfit's appearance.
    uint8_t addon_mask = 0;    // Whole outfits: the add-ons shown.
    render::Color colour_key;  // The substitute colour.
    IconBackground background = IconBackground::ColourKey;

    friend bool operator==(const IconKey&, const IconKey&) = default;
};

inline constexpr uint16_t whole_outfit_kind = 0xFFFF;

struct IconKeyHash {
    size_t operator()(const IconKey&) const;
};

// The scaled icons of the process. Shared pictures stay alive in the draw
// lists that hold them when the cache is emptied.
class IconCache {
public:
    static constexpr size_t capacity = 4096;

    std::optional<render::SharedPicture> find(const IconKey&) const;
    // Empties the cache first when it holds `capacity` or more icons; an
    // icon already stored under the key is replaced.
    void insert(const IconKey&, render::SharedPicture);
    size_t size() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::unordered_map<IconKey, render::SharedPicture, IconKeyHash> m_icons;
};

// The one cache of the process, made on first use.
IconCache& process_icon_cache();

// Resamples an S x S RGBA picture to N x N. Transparent source pixels and
// those past the edge are replaced by the background's pixel (the skin's
// 96-pixel panel texture) or by the colour key; without a background,
// results within 2 of the key in every channel become transparent.
content::Picture scale_icon(std::span<const uint8_t> rgba, int32_t source_size, int32_t size, render::Color colour_key,
    const content::Picture* background);

// Colours an outfit sprite by its mask exactly as the renderers colour
// outfit commands.
void colour_outfit_sprite(std::span<uint8_t> rgba, std::span<const uint8_t> mask, const render::command::OutfitColors&);

// Draws an item into the size x size square at (x, y), its bottom-right
// tile at the square's bottom-right corner, with the count of a stack of 2
// or more. `clip` is in the painter's coordinates and narrows its clip.
void draw_item(render::Painter&, uint16_t item_id, uint8_t data, uint32_t clock, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, const render::Rect& clip);

// `draw_item` at the first frame with colour key black, and a count label
// wherever `draw_item` gives none: 1 for every item, and any count of an
// item that is not stackable.
void draw_item_with_count(render::Painter&, uint16_t item_id, uint8_t count, int32_t x, int32_t y, int32_t size,
    const render::Rect& clip);

// Draws a creature's outfit facing south, or the item an outfit of type 0
// looks like (item id head + 256 x body).
void draw_creature_icon(render::Painter&, IconBackground, const protocol::Outfit&, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, const render::Rect& clip);

// One tile as a size x size icon at (x, y).
void render_object_icon(render::Painter&, const IconSource&, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, IconBackground, const render::Rect& clip);

// A whole outfit with its add-ons as one size x size icon at (x, y).
void render_outfit_icon(render::Painter&, const protocol::Outfit&, int32_t x, int32_t y, int32_t size,
    render::Color colour_key, IconBackground, const render::Rect& clip);

// The painter with its clip narrowed by a rectangle given in the painter's
// own coordinates.
render::Painter narrowed_painter(const render::Painter&, const render::Rect&);

// A decimal number in a buffer of its own, so that labels allocate nothing.
struct DecimalText {
    std::array<char, 12> digits {};
    size_t length = 0;

    std::string_view view() const { return { digits.data(), length }; }
};
DecimalText decimal_text(uint32_t);

// The item a type-0 outfit looks like.
constexpr uint16_t outfit_item_id(const protocol::Outfit& outfit)
{
    return uint16_t(outfit.head + 256 * outfit.body);
}

} // namespace qm::client
