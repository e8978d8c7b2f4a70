/*
 * Finds which part of a one-line field a box shows and where its cursor stands. Both start from
 * the same tail, cut at `first_visible`, so glyphs and cursor line up.
 */
#include "client/dialogs/text_field.h"

#include "render/font.h"

#include <algorithm>

namespace qm::client {

namespace {

// Characters can take several bytes, so the index becomes a byte offset first: in "äbc", character
// 1 starts at byte 2.
std::string_view tail_from(std::string_view text, uint64_t first)
{
    return text.substr(render::char_to_byte_offset(text, size_t(first)));
}

} // namespace

TextField new_text_field(uint64_t max_length)
{
    TextField field;
    field.max_length = max_length;
    return field;
}

std::string_view text_field_visible_text(const TextField& field, const render::Font& font, int32_t width)
{
    const std::string_view tail = tail_from(field.text, field.first_visible);
    const size_t fit = render::text_fit_count(font, tail, width);
    return tail.substr(0, render::char_to_byte_offset(tail, fit));
}

int32_t text_field_cursor_x(const TextField& field, const render::Font& font, int32_t)
{
    // A cursor left of the shown part stands at the edge; the unsigned subtraction below would
    // wrap for it.
    if (field.cursor <= field.first_visible)
        return 0;
    const std::string_view tail = tail_from(field.text, field.first_visible);
    const size_t shown = size_t(field.cursor - field.first_visible);
    return render::text_width(font, tail.substr(0, render::char_to_byte_offset(tail, shown)));
}

void draw_text_field_selection(render::Painter&, const TextField&, const render::Font&, const render::Rect&)
{
    // FIXME: the selection highlight comes with the text-field editing.
}

} // namespace qm::client
