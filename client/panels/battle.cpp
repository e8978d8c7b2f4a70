/*
 * Maintains, draws and hit-tests the side windows for nearby creatures, VIPs and skills. The
 * battle list holds slots of the world's known_creatures, not creature ids; update_battle_list
 * adds and drops slots while those that stay keep their order. Drawing and pointer lookup each
 * walk that list and turn slots into ids, so their row heights, insets and skipping rules have to
 * agree. The VIP window draws and looks up from one sorted list for the same reason. What is shown
 * of a creature joins its record in the world with the thing standing on its tile.
 */
#include "client/panels/battle.h"

#include "client/panels/icons.h"
#include "client/screen/panel_state.h"
#include "client/settings/settings.h"
#include "client/ui/combat_state.h"
#include "client/ui/skin_names.h"
#include "client/view/world_effects.h"
#include "render/assets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <fmt/format.h>
#include <span>

namespace qm::client {

namespace {

// Names, values and lines: the font list's font 3.
constexpr uint8_t text_font_number = 4;
constexpr render::Color plain_colour { 176, 176, 176 };
constexpr render::Color icon_key { 71, 71, 71 };
// The name widths serve both drawing and tooltips: a tooltip appears when the name is cut at this
// width, so the two uses must share one value.
constexpr int32_t battle_name_width = 110;
constexpr int32_t vip_name_width = 132;
constexpr int32_t vip_row_height = 16;
constexpr ScreenMs vip_highlight_ms = 1000;
// How far from the player, in columns and rows, a creature is in range.
constexpr int32_t battle_range_columns = 7;
// With the player's own square this makes an area of 15 columns by 11 rows.
constexpr int32_t battle_range_rows = 5;

PlacedSideWindow first_shown(const PanelState& panels, SideWindowKind kind, int32_t column_top)
{
    return first_shown_side_window(panels.side_windows, kind, column_top);
}

// Gives the current scroll position, for turning a pointer position into a row. The window pointer
// is used unchecked, so callers test it first.
int32_t window_offset(const PanelScene& scene, const PlacedSideWindow& placed, int32_t column_x)
{
    // The content starts 15 pixels below the window's top and ends 4 above its bottom, hence 19: a
    // window 119 high has 100 pixels of content. The hit tests below repeat these insets.
    const render::Rect content { column_x + 4, placed.top + 15, 168, placed.window->height - 19 };
    return side_window_scroll(scene, *placed.window, content).range.current;
}

// Prefers the record's name, then the thing's. The result refers into the world's data or to the
// static empty string, so it must not be kept past a change of the world.
const std::string& creature_name(const FoundCreature& found)
{
    static const std::string none;
    if (found.creature && !found.creature->name.empty())
        return found.creature->name;
    if (found.thing && found.thing->name)
        return *found.thing->name;
    return found.creature ? found.creature->name : none;
}

// Draws one row with its top left corner at x, y. A creature that can't be found on its tile
// leaves the row blank; the caller has already counted it, so the rows below don't move up.
void draw_battle_row(render::Painter& row_painter, const PanelScene& scene, uint32_t id, int32_t x, int32_t y)
{
    const auto found = find_creature(scene.world, id);
    if (!found)
        return;
    const std::optional<render::Color> mark = battle_mark_colour(scene.panels, scene.combat, id);
    // The four fills outline a square of 20 pixels, from x + 1 to x + 20. The icon of 18 pixels at
    // x + 2 fits exactly inside.
    if (mark) {
        render::push_fill(row_painter, { x + 1, y + 1, 20, 1 }, *mark);
        render::push_fill(row_painter, { x + 1, y + 20, 20, 1 }, *mark);
        render::push_fill(row_painter, { x + 1, y + 1, 1, 20 }, *mark);
        render::push_fill(row_painter, { x + 20, y + 1, 1, 20 }, *mark);
    }
    // The painter's clip less its origin gives the clip in the coordinates this row is drawn in,
    // which is how the icon call gets it.
    const render::Rect row_clip { row_painter.clip.x - row_painter.origin.x, row_painter.clip.y - row_painter.origin.y,
        row_painter.clip.w, row_painter.clip.h };
    draw_creature_icon(row_painter, IconBackground::Skin, creature_outfit(scene.world, *found), x + 2, y + 2, 18,
        icon_key, row_clip);

    const uint8_t skull = creature_square_colour(scene.effects, scene.world, id, scene.now);
    const uint8_t shield = found->creature ? found->creature->shield : found->thing->shield;
    // Shield 1 is left out while the player's own shield is 1, 3 or 4. Shields 2 to 4 are drawn
    // whatever the player has.
    bool own_shield_hides = false;
    if (scene.world.player_id) {
        const auto own = scene.world.creatures.find(*scene.world.player_id);
        own_shield_hides = own != scene.world.creatures.end()
            && (own->second.shield == 1 || own->second.shield == 3 || own->second.shield == 4);
    }
    // Where the next item of the top line goes. Each piece is 9 wide and moves it by 13, so a
    // creature with both shield and skull has its name at x + 49.
    int32_t left = x + 23;
    uint64_t shield_piece = 0;
    if ((shield == 1 && !own_shield_hides) || (shield >= 2 && shield <= 4))
        shield_piece = skin::battle_shields + shield;
    if (shield_piece) {
        render::push_skin_piece_tiled(row_painter, shield_piece, left, y + 2, 9, 9, 0, 0);
        left += 13;
    }
    if (skull >= 1 && skull <= 4) {
        render::push_skin_piece_tiled(row_painter, skin::battle_skulls + skull, left, y + 2, 9, 9, 0, 0);
        left += 13;
    }
    if (row_painter.assets) {
        const render::Font& font = render::font_by_number(*row_painter.assets, text_font_number);
        render::push_text(row_painter, font, render::text_fit(font, creature_name(*found), battle_name_width), left,
            y + 2, mark.value_or(plain_colour), render::TextAlign::Left);
    }
    const uint8_t health = found->creature ? found->creature->health : found->thing->health;
    const render::Color black {};
    render::push_fill(row_painter, { x + 23, y + 14, 122, 1 }, black);
    render::push_fill(row_painter, { x + 23, y + 18, 122, 1 }, black);
    render::push_fill(row_painter, { x + 23, y + 15, 1, 3 }, black);
    render::push_fill(row_painter, { x + 144, y + 15, 1, 3 }, black);
    // The frame is 122 wide and leaves 120 inside, so a percent is 6/5 of a pixel: 50 gives 60, 1
    // gives 1. Health above 100 is capped to stay within the frame, and 0 draws no bar.
    const int32_t length = std::min<int32_t>(health, 100) * 6 / 5;
    if (length > 0)
        render::push_fill(row_painter, { x + 24, y + 15, length, 3 }, health_bar_colour(health));
}

// Writes the label at the left and the value at the right of one line. Only the x and width of
// line_area count; the line's place comes from y and its height is 14. Cutting it to the content
// keeps a half-scrolled line off the frame.
void draw_skill_line(render::Painter& painter, const render::Font& font, const render::Rect& line_area,
    const render::Rect& content, int32_t y, std::string_view label, uint32_t value)
{
    render::Painter drawing = narrowed_painter(painter, render::intersect({ line_area.x, y, line_area.w, 14 }, content));
    render::push_text(drawing, font, label, line_area.x, y, plain_colour, render::TextAlign::Left);
    render::push_text(drawing, font, grouped_number(value), line_area.x + line_area.w - 1, y, plain_colour,
        render::TextAlign::Right);
}

} // namespace

// Joins a creature's record with its thing on the tile the record names. A result has both
// pointers set; they point into the world and last only until it changes. A record without a
// position, an absent tile, or a tile without the creature gives nothing.
std::optional<FoundCreature> find_creature(const state::WorldState& world, uint32_t creature_id)
{
    const auto found = world.creatures.find(creature_id);
    if (found == world.creatures.end() || !found->second.position)
        return std::nullopt;
    const Position position = *found->second.position;
    const state::Tile* tile = state::tile_at(world, position);
    if (!tile)
        return std::nullopt;
    for (const protocol::CreatureThing& thing : tile->creatures)
        if (thing.id == creature_id)
            return FoundCreature { &found->second, &thing, position };
    return std::nullopt;
}

// A thing marked turn_only takes its outfit from the world's looks, if they have one for its id.
// Otherwise the thing's own outfit is used, or a default one when there is no thing.
protocol::Outfit creature_outfit(const state::WorldState& world, const FoundCreature& found)
{
    if (found.thing && found.thing->turn_only) {
        const auto looks = world.looks.find(found.thing->id);
        if (looks != world.looks.end())
            return looks->second.outfit;
    }
    return found.thing ? found.thing->outfit : protocol::Outfit {};
}

// The rule for belonging in the battle list: another creature, alive, on the player's floor, near
// enough and really on its tile. With the player at column 100, columns 93 to 107 are in range and
// 108 is out.
bool in_battle_range(const state::WorldState& world, uint32_t creature_id)
{
    if (!world.player_position || !world.player_id || *world.player_id == creature_id)
        return false;
    // Most known creatures are far away: the record's place and health
    // rule them out before their tile is looked up.
    const auto record = world.creatures.find(creature_id);
    if (record == world.creatures.end() || !record->second.position || record->second.health == 0)
        return false;
    const Position& place = *record->second.position;
    const Position& player = *world.player_position;
    if (place.z != player.z || std::abs(place.x - player.x) > battle_range_columns
        || std::abs(place.y - player.y) > battle_range_rows)
        return false;
    const state::Tile* tile = state::tile_at(world, place);
    if (!tile)
        return false;
    // The record alone is not enough: the tile at its position must hold the creature too.
    const auto thing = std::ranges::find(tile->creatures, creature_id, &protocol::CreatureThing::id);
    if (thing == tile->creatures.end())
        return false;
    // From this id up, a creature with neither a look nor an item to show is left out. Lower ids
    // are listed whatever their outfit.
    if (creature_id >= first_monster_id) {
        const protocol::Outfit outfit = creature_outfit(world, FoundCreature { &record->second, &*thing, place });
        if (outfit.look_type == 0 && outfit_item_id(outfit) == 0)
            return false;
    }
    return true;
}

namespace {

static_assert(state::known_creature_slots < 255, "a slot and one past it fit a byte");

// The world keeps no more slots than that (none, or exactly that many).
std::span<const uint32_t> known_slots(const state::WorldState& world)
{
    return std::span(world.known_creatures).first(std::min(world.known_creatures.size(), state::known_creature_slots));
}

// Chains the slots by the low byte of their ids. Links are stored as slot plus one, so that 0 can
// end a chain. With id 0x101 in slot 3 and 0x201 in slot 9, first[1] is 10, next[9] is 4 and
// next[3] is 0.
void index_known_slots(KnownSlotIndex& index, std::span<const uint32_t> known)
{
    // The copy of the ids is also what update_battle_list compares to see whether the index is
    // still current.
    index.known.assign(known.begin(), known.end());
    // Only the heads need clearing: a chain starts there and reaches just the links written below,
    // so old values in next are never followed.
    index.first.fill(0);
    for (size_t slot = 0; slot < known.size(); ++slot) {
        const uint32_t id = known[slot];
        if (id == 0)
            continue;
        index.next[slot] = index.first[id & 0xff];
        index.first[id & 0xff] = uint8_t(slot + 1);
    }
}

// Calls `visit` with every slot that holds `id`.
template<typename Visit>
void for_each_slot_of(const KnownSlotIndex& index, uint32_t id, Visit&& visit)
{
    // A chain mixes ids that share a low byte, hence the full comparison. Free slots are never
    // linked, so id 0 finds nothing.
    for (uint8_t link = index.first[id & 0xff]; link != 0; link = index.next[link - 1])
        if (index.known[link - 1] == id)
            visit(size_t(link - 1));
}

// A set of slots, visited in ascending order.
class SlotSet {
public:
    // Slot 70 is bit 6 of word 1. Neither method checks its argument, which must be below
    // known_creature_slots; known_slots caps the span the callers take slots from.
    void insert(size_t slot) { m_words[slot / 64] |= uint64_t(1) << slot % 64; }
    bool contains(size_t slot) const { return (m_words[slot / 64] >> slot % 64 & 1) != 0; }

    // Clearing the lowest set bit after each visit steps from one member to the next: bits 10100
    // in binary give 2, then 4.
    template<typename Visit>
    void for_each(Visit&& visit) const
    {
        for (size_t word = 0; word < m_words.size(); ++word)
            for (uint64_t bits = m_words[word]; bits != 0; bits &= bits - 1)
                visit(word * 64 + size_t(std::countr_zero(bits)));
    }

private:
    std::array<uint64_t, (state::known_creature_slots + 63) / 64> m_words {};
};

} // namespace

// Brings the list up to date in place and returns its new length. The caller keeps the index
// between calls, which saves rebuilding it while the known creatures stay the same.
size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState& world, KnownSlotIndex& index)
{
    const std::span<const uint32_t> known = known_slots(world);
    // Only the slots the list holds and those of the creatures standing in
    // the range can change: a creature in range stands on its recorded
    // square, which lies in the range. A free slot is never looked at.
    SlotSet listed;
    // The slots to decide on: those already listed, which may have to go, and those found near the
    // player, which may have to come. An entry whose slot is free or past the end is not among
    // them and stays as it is.
    SlotSet looked_at;
    for (const uint32_t slot : battle_list) {
        if (slot < known.size() && known[slot] != 0) {
            listed.insert(slot);
            looked_at.insert(slot);
        }
    }
    SlotSet standing;
    // Without a player position or id nothing is standing, so the loop at the end drops every slot
    // in looked_at.
    if (world.player_position && world.player_id) {
        if (!std::ranges::equal(index.known, known))
            index_known_slots(index, known);
        const Position& player = *world.player_position;
        // This walk only collects candidates. A thing may stand on a tile other than the one its
        // record names, so in_battle_range still decides.
        world.tiles.for_each_in_area(player.z, player.x - battle_range_columns, player.y - battle_range_rows,
            player.x + battle_range_columns, player.y + battle_range_rows, [&](const Position&, const state::Tile& tile) {
                for (const protocol::CreatureThing& thing : tile.creatures)
                    for_each_slot_of(index, thing.id, [&](size_t slot) {
                        standing.insert(slot);
                        looked_at.insert(slot);
                    });
            });
    }
    // Slot by slot, as the range rule gives: the newcomers are appended in
    // the order of their slots.
    looked_at.for_each([&](size_t slot) {
        // Slots not seen near the player skip the dearer check. Changing battle_list in here is
        // fine because the loop runs over looked_at, and a listed slot is in the list, so the
        // search before the erase finds it.
        const bool in_range = standing.contains(slot) && in_battle_range(world, known[slot]);
        if (!listed.contains(slot) && in_range)
            battle_list.push_back(uint32_t(slot));
        else if (listed.contains(slot) && !in_range)
            battle_list.erase(std::ranges::find(battle_list, uint32_t(slot)));
    });
    return battle_list.size();
}

// For callers without an index of their own: the same outcome, with the index built anew on each
// call.
size_t update_battle_list(std::vector<uint32_t>& battle_list, const state::WorldState& world)
{
    KnownSlotIndex index;
    return update_battle_list(battle_list, world, index);
}

// Counts the rows by the rule of draw_battle_window and battle_creature_at: a slot past the end
// takes no row, a free one does.
size_t battle_entry_count(const PanelState& panels, const state::WorldState& world)
{
    const size_t known = world.known_creatures.size();
    return size_t(std::ranges::count_if(panels.battle_list, [&](uint32_t slot) { return slot < known; }));
}

// Follow is tested before attack and wins if both name this creature. Hovering brightens either
// colour and gives a near white on its own. Id 0 is refused first, or a free slot would match any
// of the three ids that is 0.
std::optional<render::Color> battle_mark_colour(const PanelState& panels, const CombatState& combat, uint32_t id)
{
    if (id == 0)
        return std::nullopt;
    const bool hovered = id == panels.battle_row_hovered;
    if (id == combat.follow_id)
        return hovered ? render::Color { 180, 248, 180 } : render::Color { 64, 224, 64 };
    if (id == combat.attack_id)
        return hovered ? render::Color { 248, 164, 164 } : render::Color { 224, 64, 64 };
    if (hovered)
        return render::Color { 248, 248, 248 };
    return std::nullopt;
}

// Each limit belongs to the band above it: 94 is pale green, 95 full green. Values over 100 are
// full green as well.
render::Color health_bar_colour(uint8_t percent)
{
    if (percent < 4)
        return { 96, 0, 0 };
    if (percent < 10)
        return { 192, 0, 0 };
    if (percent < 30)
        return { 192, 48, 48 };
    if (percent < 60)
        return { 192, 192, 0 };
    if (percent < 95)
        return { 96, 192, 96 };
    return { 0, 192, 0 };
}

// Finds the creature id under the pointer, or nothing outside the rows. Only content columns 0 to
// 155 count. A row whose slot is free gives 0 rather than nothing, so callers look the id up
// before relying on it.
std::optional<uint32_t> battle_creature_at(const PanelScene& scene, int32_t column_x, int32_t column_top, int32_t x,
    int32_t y)
{
    const PlacedSideWindow placed = first_shown(scene.panels, SideWindowKind::Battle, column_top);
    if (!placed.window)
        return std::nullopt;
    const int32_t content_x = x - (column_x + 4);
    const int32_t content_y = y - (placed.top + 15);
    if (content_x < 0 || content_x > 155 || content_y < 0 || content_y >= placed.window->height - 19)
        return std::nullopt;
    // Adding the scroll offset turns the height in the window into a height in the whole list. The
    // loop then counts the drawable slots up to that row, as the drawing does.
    const int32_t row = (content_y + window_offset(scene, placed, column_x)) / battle_row_height;
    const auto& known = scene.world.known_creatures;
    int32_t counted = 0;
    for (const uint32_t slot : scene.panels.battle_list) {
        if (slot >= known.size())
            continue;
        if (counted++ == row)
            return known[slot];
    }
    return std::nullopt;
}

// Gives the full name only when the row shows it cut, that is, when fewer characters fit than it
// has. Font and width must be those of draw_battle_row.
std::optional<std::string> battle_tooltip(const PanelScene& scene, const render::Assets& assets, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y)
{
    const auto id = battle_creature_at(scene, column_x, column_top, x, y);
    if (!id)
        return std::nullopt;
    const auto found = find_creature(scene.world, *id);
    if (!found)
        return std::nullopt;
    const std::string& name = creature_name(*found);
    const render::Font& font = render::font_by_number(assets, text_font_number);
    if (render::text_fit_count(font, name, battle_name_width) < render::char_count(name))
        return name;
    return std::nullopt;
}

// The panel's own details override the type in the world's record; an id in neither has type 0,
// for which no icon is drawn.
uint8_t vip_type(const PanelState& panels, const state::WorldState& world, uint32_t id)
{
    if (const auto details = panels.vip_details.find(id); details != panels.vip_details.end())
        return details->second.type;
    if (const auto record = world.vips.find(id); record != world.vips.end())
        return record->second.vip_type;
    return 0;
}

// Compares by the keys of vip_sort in turn, where the first difference decides: 0 is the name, 1
// the type, 2 puts those online first, and other keys are passed over. With keys 2 then 0, an
// online Zed comes before an offline Anna. Names compare byte by byte, so capitals precede small
// letters.
bool vip_entry_less(const PanelScene& scene, const VipEntryRef& a, const VipEntryRef& b)
{
    for (const uint8_t key : scene.options.vip_sort) {
        int order = 0;
        if (key == 0) {
            const int compared = a.record->name.compare(b.record->name);
            order = compared < 0 ? -1 : compared > 0 ? 1 : 0;
        } else if (key == 1) {
            const uint8_t ta = vip_type(scene.panels, scene.world, a.id);
            const uint8_t tb = vip_type(scene.panels, scene.world, b.id);
            order = ta < tb ? -1 : ta > tb ? 1 : 0;
        } else if (key == 2) {
            order = a.record->online == b.record->online ? 0 : a.record->online ? -1 : 1;
        }
        if (order != 0)
            return order < 0;
    }
    return false;
}

// The entries point at the world's records, so the list is good only while world.vips is
// unchanged. The stable sort leaves entries that tie on every key in the order of world.vips.
std::vector<VipEntryRef> sorted_vip_entries(const PanelScene& scene)
{
    std::vector<VipEntryRef> entries;
    entries.reserve(scene.world.vips.size());
    for (const auto& [id, record] : scene.world.vips)
        if (record.online || !scene.options.vip_hide_offline)
            entries.push_back({ id, &record });
    if (entries.size() > 1)
        std::ranges::stable_sort(entries,
            [&](const VipEntryRef& a, const VipEntryRef& b) { return vip_entry_less(scene, a, b); });
    return entries;
}

// Must equal the length of sorted_vip_entries, so it applies the same offline filter, without
// building or sorting the list.
size_t shown_vip_count(const state::WorldState& world, const Options& options)
{
    if (!options.vip_hide_offline)
        return world.vips.size();
    return size_t(std::ranges::count_if(world.vips, [](const auto& entry) { return entry.second.online; }));
}

// Tells three cases apart: an empty result outside the content, true without an id inside it but
// on no entry, and true with the id on an entry. Columns 157 to 167 are inside but never hit an
// entry.
VipHit vip_entry_at(const PanelScene& scene, int32_t column_x, int32_t column_top, int32_t x, int32_t y)
{
    const PlacedSideWindow placed = first_shown(scene.panels, SideWindowKind::Vip, column_top);
    if (!placed.window)
        return {};
    const int32_t content_x = x - (column_x + 4);
    if (content_x < 0 || content_x > 167 || y < placed.top + 15 || y >= placed.top + placed.window->height - 4)
        return {};
    if (content_x > 156)
        return { true, std::nullopt };
    // An unscrolled point 20 pixels down gives 20 / 16, entry 1. The text is drawn 4 pixels into
    // its band of 16, so the band also takes in the space above it.
    const int32_t index = (y - (placed.top + 15) + window_offset(scene, placed, column_x)) / vip_row_height;
    const auto entries = sorted_vip_entries(scene);
    if (index < 0 || size_t(index) >= entries.size())
        return { true, std::nullopt };
    return { true, entries[size_t(index)].id };
}

// Like battle_tooltip, speaks up only for a name that draw_vip_window cuts short.
std::optional<std::string> vip_tooltip(const PanelScene& scene, const render::Assets& assets, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y)
{
    const VipHit hit = vip_entry_at(scene, column_x, column_top, x, y);
    if (!hit.vip_id)
        return std::nullopt;
    const auto record = scene.world.vips.find(*hit.vip_id);
    if (record == scene.world.vips.end())
        return std::nullopt;
    const render::Font& font = render::font_by_number(assets, text_font_number);
    const std::string& name = record->second.name;
    if (render::text_fit_count(font, name, vip_name_width) < render::char_count(name))
        return name;
    return std::nullopt;
}

// Tests the same box of 168 by height less 19 that window_offset uses. A skills window that isn't
// shown contains no point.
bool in_skills_window(const PanelState& panels, int32_t column_x, int32_t column_top, int32_t x, int32_t y)
{
    const PlacedSideWindow placed = first_shown(panels, SideWindowKind::Skills, column_top);
    return placed.window && x >= column_x + 4 && x < column_x + 172 && y >= placed.top + 15
        && y < placed.top + placed.window->height - 4;
}

std::string grouped_number(uint32_t value)
{
    const std::string digits = fmt::format("{}", value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 has six left
        // at index 1 and three at index 4, giving 1,234,567. The test on i keeps 123456 from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

void draw_battle_window(render::Painter& painter, const PanelScene& scene, const render::Rect& window, bool minimised,
    HeldTitleButton held)
{
    const render::Rect content = draw_window_frame(painter, "Battle", { 144, 0 }, false, 0, window, minimised, held);
    if (minimised)
        return;
    const ScrolledContent area = draw_side_window_scrollbar(painter, scene, SideWindowKind::Battle, content);
    const render::Rect& r = area.rect;
    const auto& known = scene.world.known_creatures;
    int32_t row = 0;
    for (const uint32_t slot : scene.panels.battle_list) {
        if (slot >= known.size())
            continue;
        // The row is counted before the visibility tests, so rows scrolled off the top still take
        // up their height. The first row below the content ends the loop, since later ones lie
        // lower still.
        const int32_t y = r.y - area.offset + battle_row_height * row++;
        if (y + battle_row_height <= r.y)
            continue;
        if (y >= r.y + r.h)
            break;
        // A row partly scrolled out is cut to the content, so it can't paint over the frame.
        const render::Rect visible = render::intersect({ r.x, y, r.w, battle_row_height }, r);
        render::Painter row_painter = narrowed_painter(painter, visible);
        draw_battle_row(row_painter, scene, known[slot], r.x, y);
    }
    draw_window_grip(painter, window);
}

void draw_vip_window(render::Painter& painter, const PanelScene& scene, const render::Rect& window, bool minimised,
    HeldTitleButton held)
{
    const render::Rect content = draw_window_frame(painter, "VIP", { 143, 0 }, false, 0, window, minimised, held);
    if (minimised)
        return;
    const ScrolledContent area = draw_side_window_scrollbar(painter, scene, SideWindowKind::Vip, content);
    const render::Rect& r = area.rect;
    const render::Painter inside = narrowed_painter(painter, r);
    // Caps the clock at the largest signed 32-bit value before it is compared with log-in times.
    const ScreenMs now = std::min<ScreenMs>(scene.live_now, 2147483647);
    const auto entries = sorted_vip_entries(scene);
    for (size_t t = 0; t < entries.size(); ++t) {
        const int32_t y = r.y - area.offset + 4 + vip_row_height * int32_t(t);
        if (y + vip_row_height < r.y)
            continue;
        // The icon starts 2 pixels above the text, so a row is still drawn while only the icon's
        // top is in view.
        if (y - 2 >= r.y + r.h)
            break;
        const VipEntryRef& entry = entries[t];
        render::Color colour { 248, 96, 96 };
        if (entry.record->online) {
            const auto login = scene.panels.vip_logins.find(entry.id);
            // A log-in at 5000 is highlighted from 5000 to 5999. The second test keeps one stamped
            // later than now from counting as fresh.
            const bool fresh = login != scene.panels.vip_logins.end() && now - login->second < vip_highlight_ms
                && now >= login->second;
            colour = fresh ? render::Color { 248, 248, 248 } : render::Color { 96, 248, 96 };
        }
        // Each row draws through its own copy of the clipped painter, so no row alters the one the
        // next starts from.
        render::Painter drawing = inside;
        if (const uint8_t type = vip_type(scene.panels, scene.world, entry.id); type >= 1 && type <= 10)
            render::push_skin_piece_tiled(drawing, skin::vip_icons + uint64_t(type), r.x + 2, y - 2, 12, 12, 0, 0);
        if (painter.assets) {
            const render::Font& font = render::font_by_number(*painter.assets, text_font_number);
            render::push_text(drawing, font, render::text_fit(font, entry.record->name, vip_name_width), r.x + 20, y,
                colour, render::TextAlign::Left);
        }
    }
    draw_window_grip(painter, window);
}

void draw_skills_window(render::Painter& painter, const PanelScene& scene, const render::Rect& window, bool minimised,
    HeldTitleButton held)
{
    const render::Rect content = draw_window_frame(painter, "Skills", { 142, 0 }, false, 0, window, minimised, held);
    if (minimised)
        return;
    const ScrolledContent area = draw_side_window_scrollbar(painter, scene, SideWindowKind::Skills, content);
    const render::Rect& r = area.rect;
    // Every line needs the font, so without assets only the frame, the scrollbar and the grip are
    // drawn.
    if (!painter.assets) {
        draw_window_grip(painter, window);
        return;
    }
    const render::Font& font = render::font_by_number(*painter.assets, text_font_number);
    const int32_t top = r.y - area.offset;
    // Only x and width matter here; draw_skill_line supplies the rest.
    const render::Rect line_area { r.x + 10, 0, r.w - 20, 0 };
    const auto& stats = scene.world.stats;
    const std::array<std::pair<std::string_view, uint32_t>, 7> upper { {
        { "Experience", stats.experience },
        { "Level", stats.level },
        { "Hit Points", stats.health },
        { "Mana", stats.mana },
        { "Soul Points", stats.soul },
        { "Capacity", stats.capacity },
        { "Magic Level", stats.magic_level },
    } };
    // Seven lines of 14 from top + 10 end at top + 108, just above the separator at top + 112.
    // Another line here means moving the separator and the skills below it.
    for (size_t i = 0; i < upper.size(); ++i)
        draw_skill_line(painter, font, line_area, r, top + 10 + 14 * int32_t(i), upper[i].first, upper[i].second);
    render::Painter separator = narrowed_painter(painter, r);
    render::push_fill(separator, { r.x + 10, top + 112, r.w - 20, 1 }, plain_colour);
    static constexpr std::array<std::string_view, 7> skill_names { "Fist Fighting", "Club Fighting",
        "Sword Fighting", "Axe Fighting", "Distance Fighting", "Shielding", "Fishing" };
    // The name and the level are matched by index alone, so skill_names must keep the order of the
    // world's skills array. The last line starts at top + 206.
    for (size_t i = 0; i < skill_names.size(); ++i)
        draw_skill_line(painter, font, line_area, r, top + 122 + 14 * int32_t(i), skill_names[i],
            scene.world.skills.skills[i].level);
    // The grip is drawn last, over the lines.
    draw_window_grip(painter, window);
}

} // namespace qm::client
