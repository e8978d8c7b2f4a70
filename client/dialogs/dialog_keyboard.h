#pragma once
// The open dialog's answer to the keyboard.
//
// While a dialog is open (and no popup menu), every key code goes to
// `dialog_on_key` and nothing else sees it. In this order a key may be
// taken by: the hotkey dialog's key recording, the move-count slider's
// keys, the character list's arrows (every key keeps that list open 30 s
// longer), Tab between text inputs, Enter and Escape as the dialog's
// default buttons (by kind), and typing into the focused text input or the
// dialog's text area.
//
// Rules: a key that no step takes does nothing. Masked inputs never give
// their text to the clipboard.

#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"
#include "client/ui/text_field.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// Handles one key of the open dialog. What its action asks of the whole
// screen is added to the parts' steps.
void dialog_on_key(DialogParts&, const render::Assets&, KeyCode);

// The hotkey dialog's key recording: the hotkey code (canonical form)
// becomes the chosen row's key and no other row keeps it. Without a chosen
// row the dialog goes on waiting.
void store_recorded_hotkey(DialogInput&, const Options&, KeyCode recorded);

// The label Enter presses in a dialog of that kind; none where Enter is
// typed into the dialog's text instead.
std::optional<std::string_view> enter_button(const Dialog&);

// The label Escape presses; none closes the dialog.
std::optional<std::string_view> escape_button(const Dialog&, bool has_cancel);

// One key for a text area of that size; returns the new first shown line,
// which keeps an editable area's cursor line in view.
int32_t text_area_key(TextField&, KeyCode, AreaEditing, int32_t width, int32_t height, int32_t first_line,
    const render::Font&, std::optional<std::string>& clipboard);

// The longest text of a dialog kind's text area.
uint64_t text_limit_for_kind(DialogKind, uint16_t text_window_max_length);

// The hotkey table being edited on the page shown, copied from the options
// when first touched.
std::vector<Hotkey>& hotkey_texts_for_edit(DialogInput&, const Options&);

} // namespace qm::client
