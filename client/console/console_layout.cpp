/*
 * Works out where the console's parts lie, wraps the current channel's texts into display lines,
 * draws them and maps pointer positions back to lines and characters. layout_console is the
 * centre: it runs wrap_channel_line on the channel's lines and picks the bottom display line, and
 * drawing, hit tests, selecting and copying work from its result. The selection is stored as
 * display-line positions, which valid_selection checks against a layout before they are drawn or
 * copied. place_console has to store the text rectangle first, since selecting all and copying
 * take none of their own.
 */
#include "client/console/console_layout.h"

#include "render/assets.h"
#include "render/font.h"

#include <algorithm>

namespace qm::client {

// A console of 400 x 200 at 0, 0 gives 9, 26, 370, 147: the right edge at 379 stays clear of the
// scrollbar at 381, the bottom at 173 clear of the input line at 180.
render::Rect console_text_rect(const render::Rect& console)
{
    return { console.x + 9, console.y + 26, console.w - 30, console.h - 53 };
}

ConsoleScrollbarPlace console_scrollbar_place(const render::Rect& console)
{
    return { console.x + console.w - 19, console.y + 24, std::max(38, console.h - 49) };
}

render::Rect console_input_rect(const render::Rect& console)
{
    return { console.x + 23, console.y + console.h - 20, console.w - 27, 16 };
}

namespace {

constexpr uint8_t console_font_number = 4;
constexpr render::Color selection_colour { 128, 128, 128 };
constexpr int32_t continuation_indent = 10;

// Space and the control characters 9 to 13. All are ASCII, one byte long in UTF-8, which lets
// wrap_channel_line step over a break with + 1.
bool is_blank(char32_t c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

const render::Font& console_font(const render::Assets& assets)
{
    return render::font_by_number(assets, console_font_number);
}

render::Rect to_rect(const TextRect& rect)
{
    return { rect.x, rect.y, rect.w, rect.h };
}

// The drawn width of a text: its advance less the last spacing.
int32_t ink_width(const render::Font& font, std::string_view text)
{
    return text.empty() ? 0 : render::text_width(font, text) - font.spacing;
}

struct Span {
    ConsolePoint start;
    ConsolePoint end;
};

// The selection in order, when it is drawn, copied and offered at all.
std::optional<Span> valid_selection(const Console& console, const ConsoleLayout& layout)
{
    if (!console.selection || console.selection->anchor == console.selection->caret)
        return std::nullopt;
    // A stored position can outlive its layout when lines or width change, so both ends are tested
    // against this one. A character equal to the count is allowed: it is the position after the
    // last.
    const auto valid = [&](const ConsolePoint& point) {
        return point.line >= 0 && size_t(point.line) < layout.lines.size() && point.character >= 0
            && size_t(point.character) <= render::char_count(layout.lines[size_t(point.line)].text);
    };
    const ConsolePoint a = console.selection->anchor;
    const ConsolePoint b = console.selection->caret;
    if (!valid(a) || !valid(b))
        return std::nullopt;
    // Dragging up or left puts the caret before the anchor; sorting here lets the users of Span
    // rely on start coming first.
    const bool a_first = a.line < b.line || (a.line == b.line && a.character < b.character);
    return a_first ? Span { a, b } : Span { b, a };
}

// The characters of display line i that the selection covers.
std::pair<size_t, size_t> selected_characters(const Span& span, int32_t i, const DisplayLine& line)
{
    const size_t from = i == span.start.line ? size_t(span.start.character) : 0;
    const size_t to = i == span.end.line ? size_t(span.end.character) : render::char_count(line.text);
    return { from, std::max(from, to) };
}

std::optional<ConsolePoint> point_at(const Console& console, const render::Assets& assets,
    const render::Rect& text_rect, int32_t x, int32_t y)
{
    const ConsoleLayout layout = layout_console(assets, console, text_rect);
    const auto hit = console_char_at(console_font(assets), layout.lines, layout.range.current, text_rect, x, y);
    if (!hit)
        return std::nullopt;
    return ConsolePoint { hit->line, hit->character };
}

} // namespace

render::Color console_line_colour(LineKind kind)
{
    switch (kind) {
    case line_kind::say:
    case line_kind::whisper:
    case line_kind::yell:
    case line_kind::channel:
    case 7:
    case 8:
        return { 240, 240, 0 };
    case line_kind::private_message:
        return { 96, 248, 248 };
    case 6:
    case line_kind::event_on_screen:
    case line_kind::event_on_status_line:
    case line_kind::status:
    case line_kind::failure:
        return { 240, 240, 240 };
    case 12:
        return { 240, 180, 0 };
    case 16:
    case 17:
        return { 255, 102, 0 };
    case line_kind::information:
        return { 0, 240, 0 };
    case line_kind::private_echo:
        return { 160, 160, 255 };
    default:
        return { 248, 96, 96 };
    }
}

// Each pass cuts one piece from start: up to a line feed, else the rest of the text if it fits,
// else up to the last blank that fits, else as many characters as fit. The line feed or blank at
// the cut goes into no piece. With room for 8 characters "hello world" gives "hello" and "world";
// with room for 5 the second pass begins at the blank.
std::vector<LinePiece> wrap_channel_line(const render::Font& font, const ChannelLine& line, int32_t width,
    StampShown stamp)
{
    const std::string_view text = channel_line_text(line, stamp);
    const int32_t continuation = (line.kind >= line_kind::announcement && line.kind <= line_kind::information) ? 0 : continuation_indent;
    std::vector<LinePiece> pieces;
    int32_t indent = 0;
    size_t start = 0;
    while (start < text.size()) {
        // This count is in characters while start and at are byte offsets, so the scan below
        // decodes one character at a time to turn one into the other.
        const size_t fitting = render::text_fit_count(font, text.substr(start), width - indent);
        // Only the characters that fit are looked at: a blank just after
        // them is no break.
        size_t at = start;
        size_t scanned = 0;
        std::optional<size_t> last_break;
        std::optional<size_t> line_feed;
        while (scanned < fitting && at < text.size()) {
            const size_t character_start = at;
            const char32_t c = render::next_char(text, at);
            ++scanned;
            if (c == '\n') {
                line_feed = character_start;
                break;
            }
            if (is_blank(c))
                last_break = character_start;
        }
        LinePiece piece;
        size_t next = at;
        size_t end = at;
        if (line_feed) {
            end = *line_feed;
            next = *line_feed + 1;
            piece.ends_line = true;
        } else if (at >= text.size()) {
            piece.ends_line = true;
        } else if (last_break) {
            end = *last_break;
            next = *last_break + 1;
        }
        piece.first_byte = start;
        piece.byte_count = end - start;
        piece.character_count = render::char_count(text.substr(start, end - start));
        piece.indent = indent;
        // A blank or line feed right at start, or a width where nothing fits, makes an empty
        // piece. It is dropped, so no display line is ever empty.
        if (piece.byte_count > 0)
            pieces.push_back(piece);
        indent = continuation;
        // Nothing fits: wrapping stops rather than loop.
        if (next <= start)
            break;
        start = next;
    }
    return pieces;
}

ConsoleLayout layout_console(const render::Assets& assets, const Console& console, const render::Rect& text_rect)
{
    const render::Font& font = console_font(assets);
    const Channel& channel = current_channel(console);
    const StampShown stamp = stamps_of(console);
    ConsoleLayout layout;
    layout.lines.reserve(channel.lines.size());
    for (size_t index = 0; index < channel.lines.size(); ++index) {
        const ChannelLine& line = channel.lines[index];
        // wrap_channel_line gets the same stamp setting, because the byte offsets of its pieces
        // count in the text which that setting produces.
        const std::string_view text = channel_line_text(line, stamp);
        const render::Color colour = console_line_colour(line.kind);
        for (const LinePiece& piece : wrap_channel_line(font, line, text_rect.w, stamp))
            layout.lines.push_back(
                { text.substr(piece.first_byte, piece.byte_count), index, piece.indent, colour, piece.ends_line });
    }
    const auto count = int32_t(layout.lines.size());
    // The lines that fit above the bottom one, which needs the full glyph height. A height of 147,
    // glyphs of 14 and a step of 12 give 133 / 12 = 11, so twelve lines show.
    const int32_t fitting = (text_rect.h - font.tallest) / font.line_height;
    // A stored scroll is held between fitting and the newest line, and fitting wins: with 5 lines
    // and 11 fitting, a scroll of 3 becomes 11, past the last line. Without a scroll an empty
    // channel gives -1.
    const int32_t bottom = console.scroll ? std::max(std::min(*console.scroll, count - 1), fitting) : count - 1;
    layout.range = { fitting, count - 1, bottom, fitting };
    return layout;
}

void draw_console(render::Painter& painter, const Console& console, const ConsoleLayout& layout,
    const render::Rect& text_rect)
{
    if (layout.lines.empty())
        return;
    const render::Font& font = console_font(*painter.assets);
    // A copy, so that narrowing the clip leaves the caller's painter as it was. The clip has the
    // origin added, unlike the positions passed to the push functions.
    render::Painter clipped = painter;
    clipped.clip = render::intersect(painter.clip,
        { text_rect.x + painter.origin.x, text_rect.y + painter.origin.y, text_rect.w, text_rect.h });
    const std::optional<Span> selection = valid_selection(console, layout);
    const int32_t step = font.line_height;
    int32_t top = text_rect.y + text_rect.h - font.tallest;
    // A scrolled view of few lines keeps its bottom index above the lines
    // that exist: the missing ones stay empty.
    for (int32_t i = layout.range.current; i >= 0; --i, top -= step) {
        if (top < text_rect.y)
            break;
        if (size_t(i) >= layout.lines.size())
            continue;
        const DisplayLine& line = layout.lines[size_t(i)];
        const int32_t left = text_rect.x + line.indent;
        if (selection && i >= selection->start.line && i <= selection->end.line) {
            const auto [from, to] = selected_characters(*selection, i, line);
            const int32_t before = ink_width(font, render::char_range(line.text, 0, from));
            const int32_t width = ink_width(font, render::char_range(line.text, from, to));
            // Down to the next line's top, so the highlight has no gaps;
            // the last selected line only as high as the glyphs.
            const int32_t height = i == selection->end.line ? font.tallest : step;
            if (width > 0)
                render::push_fill(clipped, { left + before, top, width, height }, selection_colour);
        }
        render::push_text(clipped, font, line.text, left, top, line.colour, render::TextAlign::Left);
    }
}

bool place_console(Console& console, const render::Rect& area, int32_t clock)
{
    const render::Rect text = console_text_rect(area);
    console.text_rect = { text.x, text.y, text.w, text.h };
    return mark_console_tabs(console, area.w, clock);
}

std::optional<size_t> console_line_at(const render::Assets& assets, const Console& console,
    const render::Rect& text_rect, int32_t y)
{
    if (y < text_rect.y || y >= text_rect.y + text_rect.h)
        return std::nullopt;
    const render::Font& font = console_font(assets);
    const ConsoleLayout layout = layout_console(assets, console, text_rect);
    const int32_t step = font.line_height;
    // The distance up from the bottom row, shifted so that the bottom line owns its glyph height
    // and each line above it one step. With a step of 12 and glyphs of 10 the lowest row gives 2
    // and the tenth 11, both 0 lines up; the eleventh gives 12, one line up.
    const int32_t below = text_rect.y + text_rect.h - 1 - y + step - font.tallest;
    // Floor division: the offset can be negative when glyphs are taller
    // than a line step.
    const int32_t lines_up = below >= 0 ? below / step : -((-below + step - 1) / step);
    const int32_t index = std::max(0, layout.range.current - lines_up);
    // True for an empty channel and for a scrolled view whose bottom index lies past the lines.
    if (size_t(index) >= layout.lines.size())
        return std::nullopt;
    return layout.lines[size_t(index)].line_index;
}

std::optional<ConsoleCharHit> console_char_at(const render::Font& font, const std::vector<DisplayLine>& lines,
    int32_t bottom, const render::Rect& text_rect, int32_t x, int32_t y)
{
    if (lines.empty())
        return std::nullopt;
    if (bottom < 0)
        return ConsoleCharHit { 0, 0, int32_t(render::char_count(lines.front().text)) };
    const int32_t step = font.line_height;
    const int32_t y_in = std::clamp(y - text_rect.y, 0, std::max(0, text_rect.h));
    const int32_t x_in = std::clamp(x - text_rect.x, 0, std::max(0, text_rect.w));
    int32_t top = text_rect.h - font.tallest;
    int32_t line = bottom;
    // At or below top the pointer is on the bottom line. Otherwise each turn tests the step above
    // line k: with top 133 and a step of 12, a y_in of 110 misses 121 to 133 and matches 109 to
    // 121, two lines above the bottom.
    if (y_in < top) {
        for (int32_t k = bottom;; --k, top -= step) {
            if (k >= 1 && top - step <= y_in && y_in <= top) {
                line = k - 1;
                break;
            }
            if (top < 0 || k < 2) {
                line = -1;
                break;
            }
        }
    }
    if (line < 0)
        return ConsoleCharHit { 0, 0, int32_t(render::char_count(lines.front().text)) };
    // Past the lines (a scrolled view of few lines): a position that
    // selects nothing.
    if (size_t(line) >= lines.size())
        return ConsoleCharHit { line, 0, 0 };
    const DisplayLine& shown = lines[size_t(line)];
    const auto count = int32_t(render::char_count(shown.text));
    // Counts the characters that fit left of the pointer, so a press in the middle of one gives
    // the position before it. A press inside the indent gives 0.
    const auto fitting = int32_t(render::text_fit_count(font, shown.text, std::max(0, x_in - shown.indent)));
    return ConsoleCharHit { line, std::min(fitting, count), count };
}

void begin_console_selection(Console& console, const render::Assets& assets, const render::Rect& text_rect,
    int32_t x, int32_t y)
{
    console.selecting = true;
    // Anchor and caret start equal, which valid_selection counts as no selection, so nothing is
    // highlighted or copied until the pointer reaches another position.
    if (const auto point = point_at(console, assets, text_rect, x, y))
        console.selection = ConsoleSelection { *point, *point };
}

void extend_console_selection(Console& console, const render::Assets& assets, const render::Rect& text_rect,
    int32_t x, int32_t y)
{
    if (!console.selecting || !console.selection)
        return;
    // console_char_at clamps the point, so a drag outside the rectangle goes on selecting at the
    // nearest edge. The anchor keeps the place of the press.
    if (const auto point = point_at(console, assets, text_rect, x, y))
        console.selection->caret = *point;
}

void select_all_console(Console& console, const render::Assets& assets)
{
    const ConsoleLayout layout = layout_console(assets, console, to_rect(console.text_rect));
    if (layout.lines.empty())
        return;
    // The end lies after the last character. Since no display line is empty, even a single line
    // gives a selection that is not empty.
    const auto last = int32_t(layout.lines.size()) - 1;
    console.selection = ConsoleSelection { { 0, 0 },
        { last, int32_t(render::char_count(layout.lines.back().text)) } };
}

bool console_has_selection(const Console& console, const render::Assets& assets)
{
    return valid_selection(console, layout_console(assets, console, to_rect(console.text_rect))).has_value();
}

std::optional<std::string> console_selection_text(const Console& console, const render::Assets& assets)
{
    const ConsoleLayout layout = layout_console(assets, console, to_rect(console.text_rect));
    const std::optional<Span> span = valid_selection(console, layout);
    if (!span)
        return std::nullopt;
    std::string text;
    for (int32_t i = span->start.line; i <= span->end.line; ++i) {
        const DisplayLine& line = layout.lines[size_t(i)];
        const auto [from, to] = selected_characters(*span, i, line);
        text += render::char_range(line.text, from, to);
        // ends_line is false where the width cut a channel line, so wrapping adds no line feeds to
        // the copy.
        if (i != span->end.line && line.ends_line)
            text += '\n';
    }
    return text;
}

ConsoleButtons console_regions(const Console& console, const render::Rect& area)
{
    const int32_t x = area.x;
    const int32_t y = area.y;
    const int32_t w = area.w;
    const int32_t h = area.h;
    ConsoleButtons buttons;
    const auto add = [&](UiElement element, render::Rect rect, uint64_t piece, uint64_t pressed) {
        // The index is not tested here: the default channel adds at most 5 buttons and another
        // channel at most 6, within the 7 places of items. A new button has to keep to that.
        buttons.items[buttons.count++] = { element, rect, piece, pressed };
    };
    if (std::holds_alternative<channel_kind::Default>(current_channel(console).kind)) {
        // The volume pieces show the talk mode the next line will use.
        static constexpr std::array<std::array<uint64_t, 2>, 3> volume_pieces { { { 197, 198 }, { 201, 202 }, { 199, 200 } } };
        const auto& pieces = volume_pieces[console.volume_step % 3];
        add(element::VolumeButton {}, { x + 5, y + h - 20, 16, 16 }, pieces[0], pieces[1]);
    } else {
        add(element::CloseChannelButton {}, { x + w - 64, y, 16, 16 }, 188, 189);
        add(element::ServerMessagesButton {}, { x + w - 48, y, 16, 16 }, 190, 191);
    }
    add(element::IgnoreButton {}, { x + w - 16, y, 16, 16 }, 192, 194);
    add(element::NewChannelButton {}, { x + w - 32, y, 16, 16 }, 195, 196);
    if (!console.hidden_left.empty())
        add(element::TabsLeftButton {}, { x, y, 18, 18 }, 203, 204);
    if (!console.hidden_right.empty())
        add(element::TabsRightButton {}, { x + w - 82, y, 18, 18 }, 205, 206);
    return buttons;
}

int32_t console_tab_offset(const Console& console, size_t index)
{
    // The dragged tab is known by its tab id, so it keeps the drag position even when its index in
    // visible changes.
    if (console.tab_drag.active && index < console.visible.size() && console.visible[index] == console.tab_drag.tab_id)
        return console.tab_drag.x_offset;
    return int32_t(index) * console_tab_width;
}

std::vector<ConsoleTabRect> console_tab_rects(const Console& console, const render::Rect& area)
{
    std::vector<ConsoleTabRect> tabs;
    tabs.reserve(console.visible.size());
    // The 18 pixels leave room for the button at the left end of the row: the third tab, when not
    // dragged, starts at area.x + 18 + 192.
    for (size_t i = 0; i < console.visible.size(); ++i)
        tabs.push_back({ { area.x + 18 + console_tab_offset(console, i), area.y, console_tab_width, console_tab_height },
            console.visible[i] });
    return tabs;
}

} // namespace qm::client
