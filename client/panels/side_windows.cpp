/*
 * Lays out, draws and hit-tests the windows stacked in the sidebar's column. Each walk over the
 * column starts at its top and adds up the window heights, so drawing, regions and slot lookup
 * agree only if they count alike. A window with a `saved_height` is minimised: it shows its frame
 * alone and has no scrollbar, no resize regions and no slots to hit. `side_window_scroll` is the
 * common source of scroll offsets, and it has to be given the same content rectangle for drawing
 * and for hit testing. Heights of some kinds are also copied into the panel state, from which a
 * window's starting height is derived.
 */
#include "client/panels/side_windows.h"

#include "client-state/state.h"
#include "client/panels/battle.h"
#include "client/panels/icons.h"
#include "client/panels/sidebar.h"
#include "client/panels/trade.h"
#include "client/screen/panel_state.h"
#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"

#include <algorithm>
#include <limits>

namespace qm::client {

namespace {

// Serves both as the height of a minimised window and as what the frame adds around the content,
// so content height plus this is window height.
constexpr int32_t title_strip = minimised_side_window_height;
// The title text: the font list's font 3.
constexpr uint8_t title_font_number = 4;
constexpr render::Color title_colour { 144, 144, 144 };
constexpr render::Color container_icon_key { 56, 56, 56 };
// The column-window numbers under which the settings remember the heights.
constexpr int32_t skills_window_number = 6;
constexpr int32_t battle_window_number = 7;
constexpr int32_t vip_window_number = 9;

// Kinds without a number, containers and trades, have no remembered height.
std::optional<int32_t> column_window_number(SideWindowKind kind)
{
    switch (kind) {
    case SideWindowKind::Skills:
        return skills_window_number;
    case SideWindowKind::Battle:
        return battle_window_number;
    case SideWindowKind::Vip:
        return vip_window_number;
    default:
        return std::nullopt;
    }
}

// Returns 0 when nothing is remembered, and the caller then works out a height from the content. A
// stored 0 is therefore treated in the same way.
int32_t remembered_content(const PanelState& panels, SideWindowKind kind)
{
    const auto number = column_window_number(kind);
    if (!number)
        return 0;
    for (const auto& [window, height] : panels.column_windows)
        if (window == *number)
            return height;
    return 0;
}

// Rounds up to whole rows: 20 slots at 4 per row give 5 rows, 21 give 6. A negative count gives 0.
int32_t ceil_rows(int32_t count, int32_t per_row)
{
    return (std::max(count, 0) + per_row - 1) / per_row;
}

// The longer of the two sides sets the number of rows; an offer that has not arrived counts as
// empty.
size_t larger_offer(const PanelState& panels)
{
    return std::max(panels.own_offer ? panels.own_offer->things.size() : 0,
        panels.partner_offer ? panels.partner_offer->things.size() : 0);
}

// `phase_y` is the row of the pattern to start with; passing the scroll offset lets a background
// move with its content.
void tile(render::Painter& painter, uint64_t piece, int32_t x, int32_t y, int32_t w, int32_t h, int32_t phase_y = 0)
{
    render::push_skin_piece_tiled(painter, piece, x, y, w, h, 0, phase_y);
}

void piece_at(render::Painter& painter, uint64_t piece, int32_t x, int32_t y)
{
    const PiecePlacement placement { piece, 0, 0, 0, 0, 0, 0 };
    render::push_skin_pieces(painter, { &placement, 1 }, x, y);
}

// Null when the world has no such container, which callers have to expect: a window and its
// container are kept in different places. The pointer leads into the world's map.
const state::Container* container_of(const state::WorldState& world, uint8_t id)
{
    const auto found = world.containers.find(id);
    return found == world.containers.end() ? nullptr : &found->second;
}

// Draws nothing when the container is gone, while the column still keeps the window's space.
// Otherwise it paints the frame, then the scrollbar and background, the slots, and last the grip,
// so that the grip lies on top of the slots.
void draw_container_window(render::Painter& painter, const PanelScene& scene, uint32_t clock,
    const SideWindow& window, const render::Rect& rect)
{
    const state::Container* container = container_of(scene.world, window.container_id);
    if (!container)
        return;
    const SideWindowId id = side_window_id(window);
    const std::string title = capitalize_words(container->name);
    const render::Rect content = draw_window_frame(painter, title, { 0, container->item_id }, container->has_parent,
        clock, rect, window.saved_height.has_value(), held_title_button(scene, id));
    if (window.saved_height)
        return;
    const SideWindowScroll scroll = side_window_scroll(scene, window, content);
    render::push_skin_pieces(painter,
        vertical_scrollbar_pieces(content.h, scroll.range, held_window_arrow(scene, id)).span(),
        content.x + content.w - 12, content.y);
    const int32_t offset = scroll.range.current;
    // The scrollbar takes the right 12 pixels; the slots are cut to what is left.
    const render::Rect area { content.x, content.y, content.w - 12, content.h };
    tile(painter, 7, area.x, area.y, area.w, area.h, offset % 96);
    for (int32_t i = 0; i < int32_t(container->capacity); ++i) {
        // Four slots per row, 37 pixels apart and 34 in size. With offset 0, slot 5 is in column 1
        // of row 1, at 44, 41 from the content's corner.
        const render::Rect slot { content.x + 7 + (i % 4) * 37, content.y + 4 - offset + (i / 4) * 37, 34, 34 };
        // Slots come row by row, so once one starts below the area all later ones do too.
        if (slot.y >= area.y + area.h)
            break;
        const render::Rect visible = render::intersect(slot, area);
        // Skips rows that are scrolled out above; the loop has to go on, since later rows may be
        // visible.
        if (visible.w <= 0 || visible.h <= 0)
            continue;
        tile(painter, 125, visible.x, visible.y, visible.w, visible.h);
        // Slots up to the capacity get a background, also those without an item. This test must
        // follow the background and precede the access to `items`.
        if (size_t(i) >= container->items.size())
            continue;
        // The item is placed by the whole slot and cut by the visible part, so a half-scrolled
        // item is cut off, not squeezed.
        if (const auto* item = std::get_if<protocol::ItemThing>(&container->items[size_t(i)]))
            draw_item(painter, item->item_id, item->data, clock, slot.x + 1, slot.y + 1, 32, {}, visible);
    }
    draw_window_grip(painter, rect);
}

void draw_side_window(render::Painter& painter, const PanelScene& scene, uint32_t clock, const SideWindow& window,
    const render::Rect& rect)
{
    const bool minimised = window.saved_height.has_value();
    const HeldTitleButton held = held_title_button(scene, side_window_id(window));
    switch (window.kind) {
    case SideWindowKind::Container:
        draw_container_window(painter, scene, clock, window, rect);
        return;
    case SideWindowKind::Skills:
        draw_skills_window(painter, scene, rect, minimised, held);
        return;
    case SideWindowKind::Battle:
        draw_battle_window(painter, scene, rect, minimised, held);
        return;
    case SideWindowKind::Vip:
        draw_vip_window(painter, scene, rect, minimised, held);
        return;
    case SideWindowKind::Trade:
        draw_trade_window(painter, scene, clock, rect, minimised, held);
        return;
    }
}

} // namespace


// The first number comes from the content, the second is fixed for the kind. For skills, battle
// and VIP a remembered height goes before the computed one, and the content gets at least 38 rows
// either way. The entry counts are capped before the conversion, which keeps the products well
// inside 32 bits.
SideWindowHeights side_window_height(SideWindowKind kind, const PanelScene& scene)
{
    int32_t content = remembered_content(scene.panels, kind);
    switch (kind) {
    case SideWindowKind::Skills:
        // Skills have a fixed content of 230 rows: nothing remembered gives all of it, and a
        // larger remembered value is cut to it.
        if (content == 0 || content >= 230)
            content = 230;
        return { std::max(content, 38) + title_strip, 57 };
    case SideWindowKind::Battle:
        if (content == 0)
            content = 22 * int32_t(std::min<size_t>(battle_entry_count(scene.panels, scene.world), 100000)) + 1;
        return { std::max(content, 38) + title_strip, 57 };
    case SideWindowKind::Vip:
        if (content == 0)
            content = 16 * int32_t(std::min<size_t>(shown_vip_count(scene.world, scene.options), 100000)) + 10;
        return { std::max(content, 38) + title_strip, 57 };
    case SideWindowKind::Trade: {
        // Two things share a row, rounded up: a larger offer of 5 gives 3 rows, so 3 * 36 + 4 =
        // 112 and a window of 169. An empty trade gets 40 + 57 = 97.
        const int32_t rows = int32_t((std::min<size_t>(larger_offer(scene.panels), 65536) + 1) / 2);
        return { std::max(rows * 36 + 4, 40) + 57, 97 };
    }
    case SideWindowKind::Container:
        return { 57, 57 };
    }
    return { 57, 57 };
}

// Fits the column into the space under the top panel first and then notes the heights, so what is
// remembered is the fitted result. Kinds that are not open keep their earlier entry.
void keep_side_windows_fitted(PanelState& panels, int32_t sidebar_height)
{
    fit_side_window_column(panels.side_windows,
        sidebar_height - sidebar_top_panel_height(panels.inventory_minimised));
    for (const SideWindow& window : panels.side_windows.windows) {
        const auto number = column_window_number(window.kind);
        if (!number)
            continue;
        // For a minimised window the height to return to is noted, not the height of the strip.
        // The subtraction mirrors the addition in `side_window_height`.
        const int32_t content = window.saved_height.value_or(window.height) - title_strip;
        auto entry = std::ranges::find_if(panels.column_windows, [&](const auto& pair) { return pair.first == *number; });
        if (entry == panels.column_windows.end())
            panels.column_windows.emplace_back(*number, content);
        else
            entry->second = content;
    }
}

// Works out the content's full height per kind and from it the scroll range, the step and the
// shown amount. It changes nothing in the window: a stored scroll beyond the end is only cut in
// the result, so the offset stays in range when content shrinks or the window grows.
SideWindowScroll side_window_scroll(const PanelScene& scene, const SideWindow& window, const render::Rect& content)
{
    const int32_t visible = content.h;
    int32_t height = 0;
    int32_t step = 10;
    int32_t shown = visible;
    switch (window.kind) {
    case SideWindowKind::Container: {
        const state::Container* container = container_of(scene.world, window.container_id);
        // A capacity of 20 gives 37 * 5 + 7 = 192 rows; with 100 visible, the highest offset is
        // 92. A missing container leaves nothing to scroll.
        height = container ? 37 * ceil_rows(container->capacity, 4) + 7 : 7;
        break;
    }
    case SideWindowKind::Trade: {
        const int32_t rows = int32_t((std::min<size_t>(larger_offer(scene.panels), 65536) + 1) / 2);
        // Never less than the visible height, so a short offer gives a range of 0.
        height = std::max({ rows * 36 + 4, visible, 40 });
        break;
    }
    case SideWindowKind::Battle:
        height = std::max(22 * int32_t(std::min<size_t>(battle_entry_count(scene.panels, scene.world), 100000)) + 1, 38);
        step = 7;
        break;
    case SideWindowKind::Skills:
        height = 230;
        step = 7;
        shown = visible - 20;
        break;
    case SideWindowKind::Vip:
        height = std::max(16 * int32_t(std::min<size_t>(shown_vip_count(scene.world, scene.options), 100000)) + 10, 38);
        step = 8;
        break;
    }
    // Content that fits gives 0, which also keeps the bounds of the clamp in order.
    const int32_t highest = std::max(height - visible, 0);
    return { { 0, highest, std::clamp(window.scroll, 0, highest), shown }, step };
}

int32_t side_window_column_top(int32_t sidebar_y, bool inventory_minimised)
{
    return sidebar_y + sidebar_top_panel_height(inventory_minimised);
}

// Buttons are 0 for up, 1 for minimise or maximise and 2 for close. These numbers have to match
// the ones in the regions and the offsets in `draw_window_frame`.
HeldTitleButton held_title_button(const PanelScene& scene, SideWindowId id)
{
    for (uint8_t button = 0; button < 3; ++button)
        if (looks_pressed(scene.grab, scene.hovered, element::SideWindowButton { id, button }))
            return button;
    return std::nullopt;
}

ArrowState held_window_arrow(const PanelScene& scene, SideWindowId id)
{
    return pressed_arrow(scene.grab, scene.hovered, scroll_target::Window { id });
}

// Draws the border, title, icon and title buttons, and returns the rectangle left for the content,
// also for a minimised window. The caller must not draw content in that case.
render::Rect draw_window_frame(render::Painter& painter, std::string_view title, const TitleIcon& icon,
    bool has_up_button, uint32_t clock, const render::Rect& window, bool minimised, HeldTitleButton held)
{
    const int32_t x = window.x;
    const int32_t y = window.y;
    const int32_t w = window.w;
    const int32_t h = window.h;
    render::push_skin_pieces(painter, frame_placements(w, h, side_window_frame), x, y);
    if (painter.assets) {
        // Without assets the title is left out and the rest of the frame is still drawn.
        const render::Font& font = render::font_by_number(*painter.assets, title_font_number);
        // The title's 10-pixel box, centred in the 15-pixel strip.
        const render::Rect box { x + 20, y + 4, 115, 10 };
        const int32_t top = y + 4 + (10 - font.tallest) / 2;
        render::Painter clipped = painter;
        // The box ends at x + 135, before the up button at x + 137, so a long title is cut and
        // does not run under the buttons.
        clipped.clip = render::intersect(painter.clip, { box.x + painter.origin.x, box.y + painter.origin.y, box.w, box.h });
        render::push_text(clipped, font, title, x + 20, top, title_colour, render::TextAlign::Left);
    }
    // A skin piece goes before an item; 0 in both means no icon.
    if (icon.piece != 0)
        tile(painter, icon.piece, x + 4, y + 2, 12, 12);
    else if (icon.item_id != 0)
        draw_item(painter, icon.item_id, 0, clock, x + 4, y + 2, 12, container_icon_key, { x + 4, y + 2, 12, 12 });
    // A button's pressed picture is the piece right after its normal one, so the offset is added
    // to the piece number. With no button held, `held` is empty and compares unequal to each
    // number.
    const auto held_offset = [&](uint8_t button) { return held == button ? 1 : 0; };
    if (has_up_button)
        piece_at(painter, skin::up_button + uint64_t(held_offset(0)), x + 137, y + 2);
    piece_at(painter, (minimised ? skin::maximise_button : skin::minimise_button) + uint64_t(held_offset(1)), x + 148, y + 2);
    piece_at(painter, skin::close_button + uint64_t(held_offset(2)), x + 161, y + 2);
    // Leaves 4 pixels at the left, right and bottom and 15 for the title. The regions and
    // `container_slot_at` repeat these numbers.
    return { x + 4, y + 15, w - 8, h - 19 };
}

// Its place is repeated in `append_side_window_regions`, where it becomes a 13 x 13 region.
void draw_window_grip(render::Painter& painter, const render::Rect& window)
{
    piece_at(painter, skin::window_grip, window.x + 3, window.y + window.h - 16);
}

// Draws the background and scrollbar for the first window of this kind, and returns the narrowed
// content and the offset by which its drawing has to be moved up. Without such a window nothing is
// drawn and the content comes back whole.
ScrolledContent draw_side_window_scrollbar(render::Painter& painter, const PanelScene& scene, SideWindowKind kind,
    const render::Rect& content)
{
    const SideWindow* window = nullptr;
    for (const SideWindow& candidate : scene.panels.side_windows.windows)
        if (candidate.kind == kind) {
            window = &candidate;
            break;
        }
    if (!window)
        return { content, 0 };
    const SideWindowScroll scroll = side_window_scroll(scene, *window, content);
    const int32_t offset = scroll.range.current;
    tile(painter, skin::panel, content.x, content.y, content.w - 12, content.h, offset % 96);
    render::push_skin_pieces(painter,
        vertical_scrollbar_pieces(content.h, scroll.range, held_window_arrow(scene, side_window_id(*window))).span(),
        content.x + content.w - 12, content.y);
    return { { content.x, content.y, content.w - 12, content.h }, offset };
}

// Returns the height of the whole stack. The window being dragged is drawn after the loop, so it
// lies above the others.
int32_t draw_side_window_column(render::Painter& painter, const PanelScene& scene, int32_t x, int32_t column_top,
    uint32_t clock)
{
    const SideWindow* dragged = nullptr;
    int32_t y = column_top;
    for (const SideWindow& window : scene.panels.side_windows.windows) {
        const render::Rect rect { x, y, side_window_width, window.height };
        if (scene.moved_window && side_window_id(window) == *scene.moved_window) {
            dragged = &window;
            // The dragged window's place is only filled, yet its height still counts, so the
            // windows below it do not jump up during the drag.
            render::push_fill(painter, rect, {});
        } else {
            draw_side_window(painter, scene, clock, window, rect);
        }
        y += window.height;
    }
    if (dragged)
        draw_side_window(painter, scene, clock, *dragged,
            { x, column_top + scene.moved_window_top, side_window_width, dragged->height });
    return y - column_top;
}

// Button places repeat those of `draw_window_frame`, and the sum of the heights repeats that of
// `draw_side_window_column`.
void append_side_window_regions(std::vector<HitRegion>& regions, const PanelState& panels,
    const state::WorldState& world, int32_t x, int32_t column_top)
{
    int32_t y = column_top;
    for (const SideWindow& window : panels.side_windows.windows) {
        const SideWindowId id = side_window_id(window);
        const int32_t h = window.height;
        if (window.kind == SideWindowKind::Container) {
            const state::Container* container = container_of(world, window.container_id);
            // The up region exists only where the up button is drawn: for a container that has a
            // parent.
            if (container && container->has_parent)
                regions.push_back({ { x + 137, y + 2, 12, 12 }, element::SideWindowButton { id, 0 } });
        }
        regions.push_back({ { x + 148, y + 2, 12, 12 }, element::SideWindowButton { id, 1 } });
        regions.push_back({ { x + 161, y + 2, 12, 12 }, element::SideWindowButton { id, 2 } });
        if (!window.saved_height) {
            // Both the bottom edge and the grip stand for the frame. A minimised window gets
            // neither.
            regions.push_back({ { x, y + h - 4, side_window_width, 4 }, element::SideWindowFrame { id } });
            regions.push_back({ { x + 3, y + h - 16, 13, 13 }, element::SideWindowFrame { id } });
        }
        y += h;
    }
}

// Rebuilds each window's content rectangle without drawing it, so that the range equals the drawn
// one. The bar starts at x + 160, which is the content's left edge 4 plus its width 168 less the
// bar's 12.
void append_side_window_scrollbar_regions(std::vector<HitRegion>& regions, const PanelScene& scene, int32_t x,
    int32_t column_top)
{
    int32_t y = column_top;
    for (const SideWindow& window : scene.panels.side_windows.windows) {
        if (!window.saved_height) {
            const bool trade = window.kind == SideWindowKind::Trade;
            // A trade's scrolled part starts lower and leaves 30 rows free below it, 27 + 30 = 57
            // in all.
            const render::Rect scrolled = trade ? render::Rect { x + 4, y + 27, 168, window.height - 57 }
                                                : render::Rect { x + 4, y + 15, 168, window.height - title_strip };
            const SideWindowScroll scroll = side_window_scroll(scene, window, scrolled);
            append_vertical_scrollbar_regions(regions, scroll_target::Window { side_window_id(window) }, x + 160,
                scrolled.y, scrolled.h, scroll.range);
        }
        y += window.height;
    }
}

// Finds the container window under the point, then undoes the layout of `draw_container_window`.
// With `EmptySlots::Allowed`, a point anywhere in the content gives an answer; otherwise only a
// slot that holds something does.
std::optional<ContainerSlot> container_slot_at(const PanelScene& scene, int32_t column_x, int32_t column_top,
    int32_t x, int32_t y, EmptySlots empty)
{
    if (x < column_x + 4 || x >= column_x + 172)
        return std::nullopt;
    int32_t top = column_top;
    const SideWindow* found = nullptr;
    for (const SideWindow& window : scene.panels.side_windows.windows) {
        // The title strip and the bottom 4 rows are not content. Other kinds and minimised windows
        // do not match but still add their height.
        if (window.kind == SideWindowKind::Container && !window.saved_height && y >= top + 15
            && y < top + window.height - 4) {
            found = &window;
            break;
        }
        top += window.height;
    }
    if (!found)
        return std::nullopt;
    const state::Container* container = container_of(scene.world, found->container_id);
    if (!container)
        return std::nullopt;
    // The same content rectangle as in drawing, so the offset is limited in the same way.
    const SideWindowScroll scroll
        = side_window_scroll(scene, *found, { column_x + 4, top + 15, 168, found->height - title_strip });
    const int32_t rx = x - (column_x + 11);
    // The offset is added because drawing subtracted it; 19 is the title's 15 plus the 4 rows
    // above the first slot.
    const int32_t ry = y + scroll.range.current - (top + 19);
    const bool allow = empty == EmptySlots::Allowed;
    // The limit of 148 is four slots of 37, and the remainders leave out the gaps between slots. A
    // point at rx 80, ry 40 has remainders 6 and 3 and gives slot 1 * 4 + 2 = 6.
    if (rx >= 0 && rx < 148 && ry >= 0 && rx % 37 <= 34 && ry % 37 <= 34) {
        const int32_t slot = (ry / 37) * 4 + rx / 37;
        // The result's slot is one byte, so higher numbers become 255.
        if (allow || size_t(slot) < container->items.size())
            return ContainerSlot { found->container_id, uint8_t(std::min(slot, 255)) };
        return std::nullopt;
    }
    // Between slots or over the scrollbar no slot is hit; the answer then names the container with
    // 255.
    if (allow)
        return ContainerSlot { found->container_id, 255 };
    return std::nullopt;
}

// Raises a small letter when the character before it is not a letter, so "brown backpack" becomes
// "Brown Backpack". Only a to z and A to Z count as letters: digits, signs and other bytes pass
// unchanged and start a new word. Capitals already in the text stay.
std::string capitalize_words(std::string_view text)
{
    std::string result(text);
    bool after_letter = false;
    for (char& c : result) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c >= 'a' && c <= 'z' && !after_letter)
            c = char(c - 'a' + 'A');
        after_letter = letter;
    }
    return result;
}

} // namespace qm::client
