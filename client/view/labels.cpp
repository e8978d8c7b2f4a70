/*
 * Draws what lies over the map picture and works out the label colours it needs.
 * colour_creature_labels has to run before draw_view_overlays, since labels are drawn with the
 * colour stored in them. Label and animated text positions arrive in map pixels and pass through
 * view_x and view_y before they are clamped to the view. The scene is only read, so the messages
 * are aged in a copy.
 */
#include "client/view/labels.h"

#include "client-state/state.h"
#include "client/ui/skin_names.h"
#include "client/view/message_drawing.h"
#include "client/view/screen_messages.h"
#include "render/assets.h"
#include "render/font.h"

#include <algorithm>

namespace qm::client {
namespace {

// A clamp that stays defined when the view is too small for its range.
int32_t clamp_into(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

// Halves rounding down, where plain division rounds towards zero: -3 gives -2, not -1.
int32_t floor_half(int32_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

std::optional<uint64_t> shield_icon(const ViewScene& scene, uint8_t shield)
{
    if (shield == 0 || shield > 4)
        return std::nullopt;
    if (shield == 1 && scene.world.player_id) {
        // A party member's plain shield is left out while the player leads
        // or belongs to a party of its own.
        const auto player = scene.world.creatures.find(*scene.world.player_id);
        // With a player's shield of 0 or 2, or when the player's creature is not found, the icon
        // is still drawn.
        if (player != scene.world.creatures.end()
            && (player->second.shield == 1 || player->second.shield == 3 || player->second.shield == 4))
            return std::nullopt;
    }
    return skin::label_shields + shield;
}

void draw_icons(render::Painter& painter, const ViewScene& scene, const CreatureLabel& label, const ViewSize& view)
{
    uint64_t icons[2];
    size_t count = 0;
    if (const auto shield = shield_icon(scene, label.shield))
        icons[count++] = *shield;
    if (label.skull >= 1 && label.skull <= 4)
        icons[count++] = skin::label_skulls + label.skull;
    if (count == 0)
        return;
    const render::Rect first = render::skin_pieces[icons[0]];
    // Room kept right of the first icon: one pixel of margin, plus the 13 pixel step when a second
    // icon follows. The first icon's size places both.
    const int32_t right_room = count == 1 ? 1 : 14;
    const int32_t x = clamp_into(view_x(label.x + 16, view) + 20 - first.w, 1, view.width - first.w - right_room);
    const int32_t y = clamp_into(view_y(label.y, view) + 1, 1, view.height - first.h - 1);
    for (size_t icon = 0; icon < count; ++icon) {
        const render::SkinPlacement placement { icons[icon], 0, 0, 0, 0, 0, 0 };
        render::push_skin_pieces(painter, std::span(&placement, 1), x + 13 * int32_t(icon), y);
    }
}

void draw_labels(render::Painter& painter, const ViewScene& scene, const std::vector<CreatureLabel>& labels,
    const ViewSize& view)
{
    const int32_t mode = scene.creature_info;
    // Mode 0 leaves out the icons too; 2 adds names, and other modes draw bars and icons only.
    if (mode == 0)
        return;
    const bool names = mode == 2;
    const render::Font& font = painter.assets->default_font;
    for (const CreatureLabel& label : labels) {
        const int32_t cx = view_x(label.x + 16, view);
        const int32_t cy = view_y(label.y, view);
        const int32_t left = clamp_into(cx - 14, 1, view.width - 28);
        // The name goes 12 pixels above the bar, so with names the bar starts at 13 or more, which
        // keeps the name's y at 1 or more.
        const int32_t top = names ? clamp_into(cy - 4, 13, view.height - 17) : clamp_into(cy - 4, 1, view.height - 5);
        render::push_fill(painter, { left, top, 27, 4 }, {});
        const int32_t bar = health_bar_width(label.health);
        if (bar > 0)
            render::push_fill(painter, { left + 1, top + 1, bar, 2 }, label.colour);
        if (names && !label.name.empty()) {
            const int32_t width = render::text_width(font, label.name);
            // Centres the name on the bar's clamped place, so the two move together: left 100 and
            // width 31 give 197 / 2 = 98.
            const int32_t x = clamp_into(floor_half(2 * left + 28 - width), 1, view.width - width - 2);
            render::push_text(painter, font, label.name, x, top - 12, label.colour, render::TextAlign::Left);
        }
        draw_icons(painter, scene, label, view);
    }
}

void draw_status_line(render::Painter& painter, const ViewScene& scene, const ViewSize& view)
{
    if (!scene.effects.status_line || scene.now - scene.effects.status_line->time >= status_line_duration_ms)
        return;
    const render::Font& font = painter.assets->default_font;
    const std::string_view text = scene.effects.status_line->text;
    const std::string_view shown = render::char_range(text, 0, render::text_fit_count(font, text, view.width));
    const int32_t width = render::text_width(font, shown);
    render::push_text(painter, font, shown, (view.width / 2 * 2 - width) / 2, view.height - 12, { 255, 255, 255 },
        render::TextAlign::Left);
}

void draw_animated_texts(render::Painter& painter, const std::vector<AnimatedTextLabel>& texts, const ViewSize& view)
{
    const render::Font& font = painter.assets->default_font;
    for (const AnimatedTextLabel& text : texts) {
        const int32_t half = (render::text_width(font, text.text) + 1) / 2;
        // std::clamp needs low <= high, and a text wider than the view swaps the two ends: half 30
        // in a view 40 wide gives 10 to 30.
        const int32_t low = std::min(half, view.width - half);
        const int32_t high = std::max(half, view.width - half);
        const int32_t centre = std::clamp(view_x(text.x, view), low, high);
        const int32_t y = clamp_into(view_y(text.y, view), 0, view.height - 12);
        render::push_text(painter, font, text.text, centre - half, y, render::color_from_cube(text.colour),
            render::TextAlign::Left);
    }
}

} // namespace

render::Color label_colour(uint8_t health, bool covered, int32_t light)
{
    render::Color base;
    if (covered)
        base = { 192, 192, 192 };
    else if (health <= 3)
        base = { 96, 0, 0 };
    else if (health <= 9)
        base = { 192, 0, 0 };
    else if (health <= 29)
        base = { 192, 48, 48 };
    else if (health <= 59)
        base = { 192, 192, 0 };
    else if (health <= 94)
        base = { 96, 192, 96 };
    else
        base = { 0, 192, 0 };
    // Light falls into steps of 0 to 51: light 100 gives 20, and a channel of 192 becomes 192 * 20
    // / 51 = 75.
    const int32_t scale = std::clamp(light, 0, 255) / 5;
    const auto channel = [&](uint8_t value) { return uint8_t(value * scale / 51); };
    return { channel(base.red), channel(base.green), channel(base.blue) };
}

void colour_creature_labels(std::vector<CreatureLabel>& labels, int32_t top_floor, const ViewTileGrid& grid,
    const render::LightGrid& light)
{
    for (CreatureLabel& label : labels) {
        bool covered = false;
        for (int32_t floor = label.floor + 1; floor <= top_floor && !covered; ++floor)
            covered = first_is_ground(grid, tile_in_view(grid, label.field_x, label.field_y, floor));
        // A label outside the light grid keeps 0, which turns it black unless it is the player's.
        int32_t lit = 0;
        if (label.field_x >= 0 && label.field_x < render::light_grid_columns && label.field_y >= 0
            && label.field_y < render::light_grid_rows)
            lit = light.at(label.field_x, label.field_y).red;
        // The player's own light counts as 2 to 5 steps of 51, so this label never gets less than
        // 102: light 3 gives at least 153.
        if (label.is_player)
            lit = std::max<int32_t>(lit, std::min<int32_t>(std::max<int32_t>(label.light, 2), 5) * 51);
        label.colour = label_colour(label.health, covered, lit);
    }
}

int32_t view_x(int32_t map_x, const ViewSize& view)
{
    // Stretched, the map is scaled; otherwise the view shows its middle. With a map 480 wide, x
    // 240 becomes 480 in a stretched view 960 wide and 200 in a plain one 400 wide.
    return view.stretch ? map_x * view.width / render::map_width : map_x - (render::map_width - view.width) / 2;
}

int32_t view_y(int32_t map_y, const ViewSize& view)
{
    return view.stretch ? map_y * view.height / render::map_height : map_y - (render::map_height - view.height) / 2;
}

// Four health points to a pixel: 50 gives 12, while 1 to 3 give 0, for which draw_labels pushes no
// fill.
int32_t health_bar_width(uint8_t health) { return health >= 100 ? 25 : health / 4; }

void draw_view_overlays(const MapViewResult& result, render::Painter& overlay, const ViewScene& scene,
    const ViewSize& view)
{
    draw_labels(overlay, scene, result.labels, view);
    // The same test as in draw_status_line: the messages keep room at the bottom just when the
    // line is drawn, so change both together.
    const bool status_shown
        = scene.effects.status_line && scene.now - scene.effects.status_line->time < status_line_duration_ms;
    // A scroll is a distance, so it is scaled but gets none of view_x's centring offset.
    const int32_t scroll_x = view.stretch ? result.scroll_x * view.width / render::map_width : result.scroll_x;
    const int32_t scroll_y = view.stretch ? result.scroll_y * view.height / render::map_height : result.scroll_y;
    draw_screen_messages(copy_screen_messages(scene.effects, scene.now), overlay, result.player, status_shown, scroll_x, scroll_y,
        { view.width, view.height, view.stretch });
    draw_status_line(overlay, scene, view);
    draw_animated_texts(overlay, result.animated_texts, view);
}

} // namespace qm::client
