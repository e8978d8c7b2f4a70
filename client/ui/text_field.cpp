/*
 * Edits a UTF-8 text through character indices and works out which part of it shows and at which
 * pixel. A key enters at edit_area_key or edit_clipboard_key and falls through to edit_key when
 * nothing more specific takes it. Edits turn indices into byte offsets just before they touch the
 * string, and read the cursor clamped to the text. The selection is an anchor plus a signed
 * length; a length of 0 ends it while the anchor stays. Most edit_* geometry works out the first
 * shown character anew on each call, whereas edit_char_at_x reads the stored one.
 */
#include "client/ui/text_field.h"

#include "render/font.h"
#include "types/utf8.h"

#include <algorithm>

namespace qm::client {

namespace {

// The exact codes of the keys that are not matched on their low bits.
constexpr KeyCode ctrl_a = key::Ctrl | 'a';
constexpr KeyCode ctrl_c = key::Ctrl | 'c';
constexpr KeyCode ctrl_v = key::Ctrl | 'v';
constexpr KeyCode ctrl_x = key::Ctrl | 'x';
constexpr KeyCode ctrl_delete = key::Ctrl | key::Delete;
constexpr KeyCode ctrl_insert = key::Ctrl | key::Insert;
constexpr KeyCode shift_insert = key::Shift | key::Insert;
constexpr KeyCode shift_delete = key::Shift | key::Delete;

// In UTF-8 é takes two bytes, so in "éa" character 1 starts at byte 2.
size_t byte_at(const TextField& field, uint64_t index)
{
    return render::char_to_byte_offset(field.text, size_t(index));
}

// The view points into the field's text, so it must be used before the next edit.
std::string_view text_from(const TextField& field, uint64_t index)
{
    return std::string_view(field.text).substr(byte_at(field, index));
}

std::string_view characters(const TextField& field, uint64_t start, uint64_t end)
{
    return render::char_range(field.text, size_t(start), size_t(end));
}

// The drawn extent of a run: its width less the spacing after its last
// character; 0 for an empty run.
int32_t ink_width(const render::Font& font, std::string_view text)
{
    return text.empty() ? 0 : render::text_width(font, text) - font.spacing;
}

// Covers a cursor left behind by a longer text: cursor 9 over 4 characters reads as 4.
uint64_t clamped_cursor(const TextField& field)
{
    return std::min(field.cursor, edit_char_count(field));
}

void remove_characters(TextField& field, uint64_t start, uint64_t end)
{
    // Both offsets come from the text before the erase: removing character 1 of "aéb" erases the
    // two bytes from byte 1.
    const size_t first = byte_at(field, start);
    field.text.erase(first, byte_at(field, end) - first);
}

void insert_text(TextField& field, uint64_t at, std::string_view text)
{
    field.text.insert(byte_at(field, at), text);
}

// How many characters from `start` fit between the margins.
uint64_t fit_from(const TextField& field, const render::Font& font, int32_t width, uint64_t start)
{
    // The margin comes off both sides, so a 100-pixel field has 94 pixels for text.
    return render::text_fit_count(font, text_from(field, start), width - 2 * text_field_margin);
}

// Outside text in a form the field can hold: UTF-8 without control
// characters other than line feeds. Text that is not UTF-8 is taken as
// Latin-1, one character a byte, as the clipboard of older programs gives it.
std::string cleaned_paste(std::string_view text)
{
    const bool utf8 = is_valid_utf8(text);
    std::string cleaned;
    cleaned.reserve(text.size());
    for (size_t offset = 0; offset < text.size();) {
        // next_char advances `offset` itself. The uint8_t cast keeps bytes from 0x80 up from
        // becoming huge values where char is signed.
        const char32_t c = utf8 ? render::next_char(text, offset) : char32_t(uint8_t(text[offset++]));
        // Carriage returns go too, so a CR LF pair leaves one line feed.
        if (c < 0x20 && c != U'\n')
            continue;
        append_utf8(cleaned, c);
    }
    return cleaned;
}

// The low eight bits of the code are a Latin-1 character, whose number is the same in Unicode:
// 0xE9 becomes é, two bytes long. The cursor still moves by one, because it counts characters.
void insert_typed(TextField& field, KeyCode code)
{
    if (edit_char_count(field) >= field.max_length)
        return;
    edit_delete_selection(field);
    std::string character;
    append_utf8(character, char32_t(code & 0xFF));
    // Read after the deletion, which moves the cursor to the selection's start.
    const uint64_t cursor = clamped_cursor(field);
    insert_text(field, cursor, character);
    field.cursor = cursor + 1;
}

// The last line whose start is at or before the cursor.
size_t line_of(const std::vector<uint64_t>& line_starts, uint64_t cursor)
{
    size_t line = 0;
    for (size_t i = 0; i < line_starts.size(); ++i)
        if (line_starts[i] <= cursor)
            line = i;
    return line;
}

// The last position of a wrapped line the cursor may stand on: before the
// next line's first character, or the end of the text on the last line.
uint64_t line_end(const std::vector<uint64_t>& line_starts, size_t line, uint64_t count)
{
    if (line + 1 >= line_starts.size())
        return count;
    return line_starts[line + 1] > 0 ? line_starts[line + 1] - 1 : 0;
}

// Line and page keys move the view here, not the cursor. Select-all and copy still work; other
// keys come back unused and leave the view alone.
bool read_only_area_key(TextField& field, KeyCode code, int32_t lines, int32_t visible_lines, int32_t& first_line,
    std::optional<std::string>& clipboard)
{
    switch (code) {
    case ctrl_a:
        edit_select_all(field);
        return true;
    case ctrl_c:
    case ctrl_insert:
        if (auto selected = edit_selected_text(field))
            clipboard = std::move(*selected);
        return true;
    case key::Up:
        first_line -= 1;
        break;
    case key::Down:
        first_line += 1;
        break;
    case key::PageUp:
        first_line -= visible_lines;
        break;
    case key::PageDown:
        first_line += visible_lines;
        break;
    default:
        return false;
    }
    first_line = std::max(0, std::min(first_line, lines - visible_lines));
    return true;
}

} // namespace

TextField new_text_field(uint64_t max_length)
{
    TextField field;
    field.max_length = max_length;
    return field;
}

uint64_t edit_char_count(const TextField& field)
{
    return render::char_count(field.text);
}

// The length is signed, so a selection may run backwards from its anchor: anchor 5 and length -3
// give start 2 and end 5.
std::optional<CharacterRange> edit_selection_range(const TextField& field)
{
    if (!field.anchor || field.selection_length == 0)
        return std::nullopt;
    const int64_t count = int64_t(edit_char_count(field));
    // Capping the anchor at half the range leaves room to add a 32-bit length without signed
    // overflow.
    const int64_t anchor = int64_t(std::min<uint64_t>(*field.anchor, uint64_t(INT64_MAX / 2)));
    const int64_t other = anchor + field.selection_length;
    const int64_t start = std::clamp<int64_t>(std::min(anchor, other), 0, count);
    const int64_t end = std::clamp<int64_t>(std::max(anchor, other), 0, count);
    return CharacterRange { uint64_t(start), uint64_t(end) };
}

std::optional<std::string> edit_selected_text(const TextField& field)
{
    const auto range = edit_selection_range(field);
    if (!range)
        return std::nullopt;
    return std::string(characters(field, range->start, range->end));
}

void edit_delete_selection(TextField& field)
{
    const auto range = edit_selection_range(field);
    if (!range)
        return;
    // The cursor goes to the start of the gap, where typing and pasting then insert.
    field.cursor = range->start;
    remove_characters(field, range->start, range->end);
    field.selection_length = 0;
}

void edit_select_all(TextField& field)
{
    const uint64_t count = edit_char_count(field);
    field.anchor = 0;
    field.cursor = count;
    // An empty text gives length 0, which counts as no selection.
    field.selection_length = int32_t(std::min<uint64_t>(count, INT32_MAX));
}

bool edit_key(TextField& field, KeyCode code)
{
    if (code == ctrl_a) {
        edit_select_all(field);
        return true;
    }
    if (code == ctrl_delete) {
        edit_delete_selection(field);
        return true;
    }
    const uint64_t count = edit_char_count(field);
    const uint64_t cursor = clamped_cursor(field);
    // Movement keys and Backspace are matched without their modifiers, while Delete below needs
    // its exact code.
    const KeyCode base = code & key::Base;
    switch (base) {
    case key::Left:
        // Movement drops the selection and steps from the cursor, not from the selection's edge.
        field.cursor = cursor > 0 ? cursor - 1 : 0;
        field.selection_length = 0;
        return true;
    case key::Right:
        field.cursor = std::min(cursor + 1, count);
        field.selection_length = 0;
        return true;
    case key::Home:
        field.cursor = 0;
        field.selection_length = 0;
        return true;
    case key::End:
        field.cursor = count;
        field.selection_length = 0;
        return true;
    case key::Backspace:
        if (edit_selection_range(field))
            edit_delete_selection(field);
        else if (cursor > 0) {
            field.cursor = cursor - 1;
            remove_characters(field, cursor - 1, cursor);
        }
        return true;
    default:
        break;
    }
    if (code == key::Delete) {
        // Without a selection the cursor index stays as it is, and the next character slides into
        // its place.
        if (edit_selection_range(field))
            edit_delete_selection(field);
        else if (cursor < count)
            remove_characters(field, cursor, cursor + 1);
        return true;
    }
    // Ctrl together with Alt still types, because Windows reports AltGr as that pair.
    const bool ctrl_without_alt = (code & key::Ctrl) && !(code & key::Alt);
    if (base >= 32 && base <= 255 && !ctrl_without_alt) {
        insert_typed(field, code);
        return true;
    }
    return false;
}

// The clipboard keys count as used even when there is nothing to paste or copying is refused, so
// they don't end up as hotkeys. Refusal covers copy and cut; pasting into a masked field still
// works.
bool edit_clipboard_key(TextField& field, KeyCode code, std::optional<std::string>& clipboard, ClipboardCopy copy)
{
    switch (code) {
    case shift_insert:
    case ctrl_v:
        if (clipboard)
            edit_paste(field, *clipboard);
        return true;
    case shift_delete:
    case ctrl_x:
        // A masked field keeps its text: cutting would hand the password on.
        if (copy == ClipboardCopy::Allowed)
            if (auto selected = edit_selected_text(field)) {
                // The selected text is a string of its own, so it outlives the deletion that
                // follows.
                clipboard = std::move(*selected);
                edit_delete_selection(field);
            }
        return true;
    case ctrl_c:
    case ctrl_insert:
        if (copy == ClipboardCopy::Allowed)
            if (auto selected = edit_selected_text(field))
                clipboard = std::move(*selected);
        return true;
    default:
        return edit_key(field, code);
    }
}

// Deleting the selection first frees its room. With a limit of 10 and 8 characters, 3 of them
// selected, 5 remain, so a paste of 7 is cut to 5. The selection goes even if nothing is left to
// insert.
void edit_paste(TextField& field, std::string_view text)
{
    edit_delete_selection(field);
    std::string pasted = cleaned_paste(text);
    if (!field.multi_line)
        if (const size_t line_feed = pasted.find('\n'); line_feed != std::string::npos)
            pasted.resize(line_feed);
    const uint64_t count = edit_char_count(field);
    // The comparison keeps the unsigned subtraction from wrapping when the text is already over
    // the limit.
    const uint64_t room = field.max_length > count ? field.max_length - count : 0;
    const uint64_t taken = std::min<uint64_t>(room, render::char_count(pasted));
    const uint64_t cursor = clamped_cursor(field);
    insert_text(field, cursor, render::char_range(pasted, 0, size_t(taken)));
    field.cursor = cursor + taken;
}

// Anchor and cursor start together with length 0, so a press alone selects nothing.
uint64_t edit_press_at(TextField& field, uint64_t index)
{
    const uint64_t count = edit_char_count(field);
    const uint64_t at = std::min(index, count);
    field.anchor = at;
    field.cursor = at;
    field.selection_length = 0;
    field.mouse_selecting = true;
    return count;
}

// A point in the left margin gives the first shown character. One beyond the text's right limit
// gives the end of the whole text, not the last character shown. In between, the characters that
// fit before the point are counted on from `first_visible`.
uint64_t edit_char_at_x(const TextField& field, const render::Font& font, int32_t width, int32_t x)
{
    const int32_t inner = x - text_field_margin;
    const uint64_t count = edit_char_count(field);
    if (inner < 0)
        return field.first_visible;
    if (inner > width - 2 * text_field_margin)
        return count;
    return std::min(count, field.first_visible + render::text_fit_count(font, text_from(field, field.first_visible), inner));
}

uint64_t edit_first_visible(const TextField& field, const render::Font& font, int32_t width)
{
    const uint64_t cursor = clamped_cursor(field);
    uint64_t first = std::min(cursor, field.first_visible);
    // Drops one character on the left until the cursor fits. With the cursor at 12, a stored first
    // of 0 and room for 10 characters, this ends at 2. It stops at the cursor at the latest.
    while (first + fit_from(field, font, width, first) < cursor)
        ++first;
    return first;
}

void edit_scroll_to_cursor(TextField& field, const render::Font& font, int32_t width)
{
    field.first_visible = edit_first_visible(field, font, width);
}

std::string_view edit_visible_text(const TextField& field, const render::Font& font, int32_t width)
{
    const uint64_t first = edit_first_visible(field, font, width);
    return characters(field, first, first + fit_from(field, font, width, first));
}

int32_t edit_cursor_x(const TextField& field, const render::Font& font, int32_t width)
{
    const uint64_t first = edit_first_visible(field, font, width);
    return text_field_margin + ink_width(font, characters(field, first, clamped_cursor(field)));
}

void draw_edit_field(render::Painter& painter, const render::Font& font, const TextField& field, const render::Rect& box)
{
    const auto range = edit_selection_range(field);
    if (!range)
        return;
    const uint64_t first = edit_first_visible(field, font, box.w);
    const uint64_t shown = fit_from(field, font, box.w, first);
    // Keeps the part of the selection that is in view: a selection from 2 to 8, with 3 characters
    // shown from 4, is highlighted from 4 to 7.
    const uint64_t a = std::max(range->start, first);
    const uint64_t b = std::min(range->end, first + shown);
    if (a >= b)
        return;
    const int32_t left = std::max(box.x, box.x + text_field_margin + ink_width(font, characters(field, first, a)));
    const int32_t right = std::min(box.x + box.w, left + ink_width(font, characters(field, a, b)));
    const int32_t top = box.y + text_field_margin;
    const int32_t bottom = std::min(box.y + box.h, top + font.tallest);
    if (right <= left || bottom <= top)
        return;
    render::push_fill(painter, { left, top, right - left, bottom - top }, { 128, 128, 128 });
}

TextField edit_masked_copy(const TextField& field)
{
    TextField masked = field;
    // One "*" per character, not per byte, keeps the copied cursor, anchor and first visible
    // character pointing at the same places.
    masked.text.assign(edit_char_count(field), '*');
    return masked;
}

// Measures the cursor's x from the start of its old line, then counts how many characters of the
// new line fit in that width. A shorter line stops the cursor at its end. A target above the first
// line means the start of the text, and one below the last means the last line.
void edit_move_to_line(const std::vector<uint64_t>& line_starts, const render::Font& font, TextField& field,
    int64_t from_line, int64_t to_line)
{
    if (line_starts.empty())
        return;
    if (to_line < 0) {
        field.cursor = 0;
        return;
    }
    const size_t last = line_starts.size() - 1;
    const size_t from = size_t(std::clamp<int64_t>(from_line, 0, int64_t(last)));
    const size_t to = size_t(std::min<int64_t>(to_line, int64_t(last)));
    const uint64_t count = edit_char_count(field);
    const uint64_t cursor = clamped_cursor(field);
    const int32_t x = cursor > line_starts[from] ? ink_width(font, characters(field, line_starts[from], cursor)) : 0;
    const uint64_t start = std::min(line_starts[to], count);
    const uint64_t end = std::max(start, std::min(line_end(line_starts, to, count), count));
    const uint64_t fit = render::text_fit_count(font, characters(field, start, end), x);
    field.cursor = std::clamp(start + fit, start, end);
}

// Handles Enter and the unmodified line keys itself and passes other keys to edit_clipboard_key.
// Home and End there act on the whole text, not on the wrapped line.
bool edit_area_key(TextField& field, KeyCode code, AreaEditing editing, const std::vector<uint64_t>& line_starts,
    int32_t visible_lines, int32_t& first_line, const render::Font& font, std::optional<std::string>& clipboard)
{
    const int32_t lines = int32_t(std::min<size_t>(line_starts.size(), INT32_MAX));
    if (editing == AreaEditing::ReadOnly)
        return read_only_area_key(field, code, lines, visible_lines, first_line, clipboard);

    if (code == key::Enter) {
        if (edit_char_count(field) < field.max_length) {
            edit_delete_selection(field);
            const uint64_t cursor = clamped_cursor(field);
            insert_text(field, cursor, "\n");
            field.cursor = cursor + 1;
        }
        return true;
    }
    const bool line_key = code == key::Up || code == key::Down || code == key::Home || code == key::End
        || code == key::PageUp || code == key::PageDown;
    if (!line_key || line_starts.empty())
        return edit_clipboard_key(field, code, clipboard);

    const uint64_t count = edit_char_count(field);
    const size_t line = line_of(line_starts, clamped_cursor(field));
    const int64_t last = int64_t(line_starts.size()) - 1;
    // At least 1, so a page key still moves when no line is shown.
    const int64_t page = std::max(1, visible_lines);
    field.selection_length = 0;
    switch (code) {
    case key::Up:
        if (line > 0)
            edit_move_to_line(line_starts, font, field, int64_t(line), int64_t(line) - 1);
        break;
    case key::Down:
        if (int64_t(line) < last)
            edit_move_to_line(line_starts, font, field, int64_t(line), int64_t(line) + 1);
        break;
    case key::Home:
        field.cursor = std::min(line_starts[line], count);
        break;
    case key::End:
        // If the next line has the same start, line_end falls one before it; the larger value
        // keeps the cursor on this line.
        field.cursor = std::max(std::min(line_starts[line], count), line_end(line_starts, line, count));
        break;
    case key::PageUp:
        // A page keeps the cursor's x and moves the view with it; the
        // area's owner keeps the cursor's line in view afterwards.
        edit_move_to_line(line_starts, font, field, int64_t(line), std::max<int64_t>(0, int64_t(line) - page));
        first_line = int32_t(std::max<int64_t>(0, first_line - page));
        break;
    case key::PageDown:
        edit_move_to_line(line_starts, font, field, int64_t(line), std::min(last, int64_t(line) + page));
        first_line = int32_t(std::min<int64_t>(first_line + page, std::max<int64_t>(0, last + 1 - page)));
        break;
    default:
        break;
    }
    return true;
}

std::string_view text_field_visible_text(const TextField& field, const render::Font& font, int32_t width)
{
    // Starts at the stored first character, so the owner must keep that current.
    const std::string_view tail = text_from(field, field.first_visible);
    const size_t fit = render::text_fit_count(font, tail, width);
    return tail.substr(0, render::char_to_byte_offset(tail, fit));
}

int32_t text_field_cursor_x(const TextField& field, const render::Font& font, int32_t)
{
    // A cursor at or before the first shown character sits at the left edge.
    if (field.cursor <= field.first_visible)
        return 0;
    return render::text_width(font, characters(field, field.first_visible, clamped_cursor(field)));
}

void draw_text_field_selection(render::Painter& painter, const TextField& field, const render::Font& font,
    const render::Rect& box)
{
    draw_edit_field(painter, font, field, box);
}

} // namespace qm::client
