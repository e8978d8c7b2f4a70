#pragma once
// The text-editing field behind the chat line and every text input and
// text area of the dialogs.
//
// This module owns the field's record and everything done to it: cursor
// movement, deletion, typing within a length limit, the clipboard keys,
// the mouse-selection protocol, the horizontal scroll of a one-line field,
// the pixel geometry of cursor and characters, the selection highlight,
// the masked copy of password fields and the keys of multi-line text
// areas. Drawing the field's frame, text and cursor is the owner's (the
// chat line, the dialogs); both use the geometry functions here.
//
// Rules: `cursor`, `anchor` and `first_visible` are character indices, never
// byte offsets; the text is UTF-8. No operation fails: every position is
// clamped to the text. A key the field cannot use is reported as not
// handled so that the caller may treat it as a hotkey. One-line fields keep
// 3 pixels of margin on each side.

#include "client/settings/key_map.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

struct TextField {
    std::optional<uint64_t> anchor; // Where the selection started; none before any press or select-all.
    std::string text;               // The content, UTF-8.
    uint64_t cursor = 0;            // Character index, 0 to the character count.
    uint64_t first_visible = 0;     // First character shown in a one-line field.
    uint64_t max_length = 0;        // Most characters that typing and pasting may produce.
    int32_t selection_length = 0;   // Cursor minus anchor at the last selection change; 0: nothing selected.
    bool mouse_selecting = false;   // A drag selection is under way.
    bool multi_line = false;        // Belongs to a text area: pasted line breaks are kept.

    friend bool operator==(const TextField&, const TextField&) = default;
};

// An empty one-line field of that length limit.
TextField new_text_field(uint64_t max_length);

// The chat line's limit.
inline constexpr uint64_t input_line_max_length = 255;

// The inner margin of a one-line field, pixels on each side.
inline constexpr int32_t text_field_margin = 3;

// Whether the clipboard keys may put the field's text on the clipboard. A
// masked (password) field never does: copy and cut do nothing there.
enum class ClipboardCopy : uint8_t {
    Allowed = 0,
    Refused = 1,
};

struct CharacterRange {
    uint64_t start = 0; // First character.
    uint64_t end = 0;   // One past the last character.

    friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The number of characters of the field's text.
uint64_t edit_char_count(const TextField&);

// The editing keys: movement, select-all, deletion and typing of Latin-1
// characters. Whether the key was used.
bool edit_key(TextField&, KeyCode);

// Paste, cut and copy by their exact key codes (always handled); any other
// key goes to `edit_key`. `clipboard` is the owner's clipboard text, read
// by paste and written by cut and copy.
bool edit_clipboard_key(TextField&, KeyCode, std::optional<std::string>& clipboard,
    ClipboardCopy = ClipboardCopy::Allowed);

// Inserts text at the cursor in place of the selection: control characters
// other than line feeds are dropped, a one-line field keeps only what comes
// before the first line feed, and only as many characters as the length
// limit leaves room for are taken.
void edit_paste(TextField&, std::string_view text);

void edit_delete_selection(TextField&);
void edit_select_all(TextField&);

// The clamped selection, when there is one.
std::optional<CharacterRange> edit_selection_range(const TextField&);
std::optional<std::string> edit_selected_text(const TextField&);

// The start of a mouse selection at a character; returns the character count.
uint64_t edit_press_at(TextField&, uint64_t index);

// The character under a point `x` pixels from the field's left edge, by the
// stored first visible character (keep it current with
// `edit_scroll_to_cursor`).
uint64_t edit_char_at_x(const TextField&, const render::Font&, int32_t width, int32_t x);

// The first character shown so that the cursor is in view: the field
// scrolls left at once to a cursor before the shown part, and right just
// far enough for the cursor to fit after it. Computed, not stored.
uint64_t edit_first_visible(const TextField&, const render::Font&, int32_t width);
void edit_scroll_to_cursor(TextField&, const render::Font&, int32_t width);

// The characters a box of that width shows.
std::string_view edit_visible_text(const TextField&, const render::Font&, int32_t width);

// The cursor's x from the field's left edge (margin included).
int32_t edit_cursor_x(const TextField&, const render::Font&, int32_t width);

// Fills the selection's highlight inside the field's box; the owner draws
// the text over it.
void draw_edit_field(render::Painter&, const render::Font&, const TextField&, const render::Rect& box);

// A copy whose text is one "*" per character, for drawing and measuring a
// password field; never stored.
TextField edit_masked_copy(const TextField&);

// Whether a text area's text may be changed.
enum class AreaEditing : uint8_t {
    ReadOnly = 0,
    Editable = 1,
};

// The keys of a multi-line text area, given the start of each wrapped line
// (the first is 0), the number of lines the area shows and its first shown
// line, which a read-only area scrolls. Whether the key was used.
bool edit_area_key(TextField&, KeyCode, AreaEditing, const std::vector<uint64_t>& line_starts, int32_t visible_lines,
    int32_t& first_line, const render::Font&, std::optional<std::string>& clipboard);

// Moves the cursor from one wrapped line to another, keeping its x.
void edit_move_to_line(const std::vector<uint64_t>& line_starts, const render::Font&, TextField&, int64_t from_line,
    int64_t to_line);

// The chat line's reads over the stored first visible character. The chat
// line has a geometry of its own, kept as it draws: no margin, widths with
// each character's spacing (not the ink), and a first visible character that
// its input moves (chat_input), where the edit_* reads above compute theirs.
// Drawing it through those would move its text and cursor by pixels.
std::string_view text_field_visible_text(const TextField&, const render::Font&, int32_t width);
int32_t text_field_cursor_x(const TextField&, const render::Font&, int32_t width);
void draw_text_field_selection(render::Painter&, const TextField&, const render::Font&, const render::Rect& box);

} // namespace qm::client
