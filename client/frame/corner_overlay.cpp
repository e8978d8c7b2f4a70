/*
 * Draws the corner lines as a filled, framed box sized to its widest line. The screen's overlay
 * lines pass through the same template as any other lines with a text and a level; with no lines,
 * not even the frame is drawn.
 */
#include "client/frame/corner_overlay.h"

#include "client/net/link_monitor.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "render/assets.h"
#include "render/font.h"

#include <algorithm>
#include <array>

namespace qm::client {

namespace {

constexpr render::Color overlay_fill { 24, 24, 24 };
constexpr render::Color overlay_frame { 96, 96, 96 };
// The overlay writes in the font list's first font.
constexpr uint8_t overlay_font_number = 1;
constexpr std::array<render::Color, 3> level_colours { { { 192, 192, 192 }, { 255, 255, 0 }, { 255, 64, 64 } } };

} // namespace

template<typename Line>
void draw_link_info(render::Painter& painter, std::span<const Line> lines)
{
    if (lines.empty())
        return;
    const render::Font& font = render::font_by_number(*painter.assets, overlay_font_number);
    int32_t widest = 0;
    // The width counts the gap after the last glyph too, so it is taken off to keep both side
    // margins equal.
    for (const Line& line : lines)
        widest = std::max(widest, line.text.empty() ? 0 : render::text_width(font, line.text) - font.spacing);
    const int32_t width = 6 + widest;
    const auto count = int32_t(lines.size());
    // Two lines give a box 27 high, rows 2 to 28: the bottom edge lies on row 28 and the texts
    // start at 5 and 16.
    render::push_fill(painter, { 2, 2, width, 5 + 11 * count }, overlay_fill);
    render::push_fill(painter, { 2, 2, width, 1 }, overlay_frame);
    render::push_fill(painter, { 2, 6 + 11 * count, width, 1 }, overlay_frame);
    render::push_fill(painter, { 2, 2, 1, 5 + 11 * count }, overlay_frame);
    render::push_fill(painter, { 1 + width, 2, 1, 5 + 11 * count }, overlay_frame);
    for (int32_t i = 0; i < count; ++i) {
        const Line& line = lines[size_t(i)];
        // Levels above 2 share the last colour, which keeps the index inside the table.
        render::push_text(painter, font, line.text, 5, 5 + 11 * i, level_colours[std::min<size_t>(line.level, 2)],
            render::TextAlign::Left);
    }
}

void draw_connection_info(render::Painter& painter, const GameScreen& screen, int32_t, int32_t)
{
    if (const auto lines = overlay_texts(screen))
        draw_link_info<OverlayLine>(painter, *lines);
}

// The template's body is visible only here, so a further line type needs its own instantiation to
// link.
template void draw_link_info<LinkLine>(render::Painter&, std::span<const LinkLine>);
template void draw_link_info<OverlayLine>(render::Painter&, std::span<const OverlayLine>);

} // namespace qm::client
