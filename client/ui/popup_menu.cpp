/*
 * Turns a list of menu entries into fixed pixel rows, then draws those rows and finds the one
 * under a point. The layout moves the entries out of the builder's list and records tops relative
 * to the menu's corner, so moving an open menu needs no new row sums. The pointer highlight and
 * the choice test the same row bounds and must change together.
 */
#include "client/ui/popup_menu.h"

#include "client/ui/skin_frame.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"

#include <algorithm>

namespace qm::client {

namespace {

// Popup menus are set in the font list's font 1.
const render::Font& menu_font(const render::Assets& assets)
{
    return render::font_by_number(assets, 2);
}

int32_t ink_width(const render::Font& font, std::string_view text)
{
    // The measured width counts the spacing after the last glyph, which is taken off here. An
    // empty text has no such glyph and would come out negative.
    return text.empty() ? 0 : render::text_width(font, text) - font.spacing;
}

} // namespace

void push_menu_item(PopupMenu& menu, uint8_t action, uint8_t argument, std::string_view label, std::string_view key_hint)
{
    if (menu.separator_pending && !menu.items.empty())
        menu.items.push_back(MenuItem {});
    menu.separator_pending = false;
    // The label is copied, but the hint stays a view, so its characters must outlive the open menu
    // too. An empty label still makes an entry, not a separator.
    menu.items.push_back(MenuItem { std::string(label), key_hint, action, argument });
}

OpenPopupMenu layout_popup_menu(PopupMenu menu, const render::Assets& assets, int32_t x, int32_t y,
    int32_t screen_right, int32_t screen_bottom, MenuContext context)
{
    const render::Font& font = menu_font(assets);
    OpenPopupMenu open;
    open.context = std::move(context);
    int32_t widest = 0;
    int32_t row = 4;
    const size_t count = menu.items.size();
    for (size_t i = 0; i < count; ++i) {
        MenuItem& item = menu.items[i];
        int32_t height = 8;
        if (item.label) {
            // Measure before the move below empties the label.
            widest = std::max(widest, 44 + ink_width(font, *item.label) + ink_width(font, item.key_hint));
            // The last entry's row ends at its glyphs, the others at the line.
            height = (i + 1 == count ? font.tallest : font.line_height) + 4;
        }
        // With a line height of 14 and tallest glyph of 12, entry, separator, entry get tops 4,
        // 22, 30 and heights 18, 8, 16, for a menu 50 high.
        open.entries.push_back({ std::move(item), row, height });
        row += height;
    }
    open.width = widest + 8;
    open.height = count == 0 ? 8 : row + 4;
    // Touching the edge already flips: at x 540, a 100-wide menu on a 640-wide screen moves to
    // 440.
    open.x = x + open.width < screen_right ? x : x - open.width;
    open.y = y + open.height < screen_bottom ? y : y - open.height;
    open.x = std::max(open.x, 0);
    open.y = std::max(open.y, 0);
    return open;
}

void draw_popup_menu(render::Painter& painter, const OpenPopupMenu& menu, std::optional<render::Point> pointer)
{
    const int32_t x = menu.x;
    const int32_t y = menu.y;
    const int32_t w = menu.width;
    const int32_t h = menu.height;
    const auto tile = [&](uint64_t piece, int32_t px, int32_t py, int32_t pw, int32_t ph) {
        render::push_skin_piece_tiled(painter, piece, px, py, pw, ph, 0, 0);
    };
    render::push_skin_pieces(painter, frame_placements(w, h, popup_menu_frame, skin::menu_centre), x, y);
    if (!painter.assets)
        return;
    const render::Font& font = menu_font(*painter.assets);
    constexpr render::Color text_colour { 224, 224, 224 };
    for (const MenuEntry& entry : menu.entries) {
        const int32_t row = y + entry.row_top;
        if (!entry.item.label) {
            tile(skin::shadow_row, x + 4, row, w - 8, 1);
            tile(skin::highlight_row, x + 4, row + 1, w - 8, 1);
            continue;
        }
        if (pointer && pointer->x >= x + 4 && pointer->x < x + w - 4 && pointer->y >= row
            && pointer->y < row + entry.row_height)
            render::push_fill(painter, { x + 4, row, w - 8, font.tallest + 4 }, { 128, 128, 128 });
        render::push_text(painter, font, *entry.item.label, x + 6, row + 2, text_colour, render::TextAlign::Left);
        if (!entry.item.key_hint.empty())
            render::push_text(painter, font, entry.item.key_hint, x + w - 7, row + 2, text_colour,
                render::TextAlign::Right);
    }
}

// The result points into the menu's entries and lasts only as long as they do.
const MenuItem* popup_menu_choice(const OpenPopupMenu& menu, int32_t x, int32_t y)
{
    if (x < menu.x + 4 || x >= menu.x + menu.width - 4)
        return nullptr;
    const int32_t offset = y - menu.y;
    for (const MenuEntry& entry : menu.entries)
        if (entry.item.label && offset >= entry.row_top && offset < entry.row_top + entry.row_height)
            return &entry.item;
    return nullptr;
}

} // namespace qm::client
