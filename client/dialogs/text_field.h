#pragma once
// The text-editing field behind the chat line and every text input and
// text area of the dialogs.
//
// This module holds the field's record and the few reads that drawing
// needs (the visible text, the cursor's x, the selection's pixels).
// FIXME: editing (keys, clipboard, mouse selection) comes with the
// text-field work; until then the reads below are the simplest sound
// versions over `first_visible`.
//
// Rules: `cursor`, `anchor` and `first_visible` are character indices (not
// bytes); the text is UTF-8.

#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The part of a one-line field's text that a box of that width shows, from
// `first_visible` on.
std::string_view text_field_visible_text(const TextField&, const render::Font&, int32_t width);

// The cursor's x from the left edge of the visible text.
int32_t text_field_cursor_x(const TextField&, const render::Font&, int32_t width);

// Draws the selection's highlight inside the box (the field's line).
void draw_text_field_selection(render::Painter&, const TextField&, const render::Font&, const render::Rect& box);

} // namespace qm::client
