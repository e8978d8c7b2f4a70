#pragma once
// The options menu and its five pages: general, console, network, hotkeys
// and graphics.
//
// Each page shows the current values of the client options, the console's
// switches or the graphics settings, overlaid by what the player already
// changed in the dialog's input state; "Ok" writes the widgets' states back.
// The options menu's "Ok", the hotkey page's and the graphics page's "Ok"
// write the settings file; the other pages change only the live values,
// which the menu's "Ok" then saves.
//
// Rules: the pages' widget order is a contract with their actions, which
// read the check boxes by position. The menu comes back behind every page
// it opens, so "Ok" or "Cancel" on a page returns to it.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "client/screen/dialog_state.h"
#include "client/settings/key_map.h"
#include "client/settings/settings.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qm::client {

struct Console;

// Widget indices the common layout stage and the actions share.
inline constexpr uint64_t hotkey_send_widget = 4;     // "Send automatically".
inline constexpr uint64_t graphics_scale_widget = 10; // The interface scale list.
inline constexpr uint64_t graphics_cap_widget = 7;    // The frame-cap slider.

// The slider's right end, which stands for no frame cap.
inline constexpr int32_t frame_cap_slider_unlimited = 241;

// The key map the general page's walking-keys mode installs; empty should
// its built-in text ever fail to parse.
KeyMap wasd_key_map();

// The interface scale list's row for a scale: "Automatic", "1x", "1.5x",
// "2x", "3x"; none for any other factor.
std::optional<uint64_t> scale_row(const GraphicsSettings&);

// The frame cap a slider value stands for: at least 10, and 0 (no cap) at
// the slider's right end.
uint32_t frame_cap_from_slider(int32_t value);

DialogContent options_menu_content(const render::Font&);
DialogContent general_options_content(const Options&, bool walking_keys);
DialogContent console_options_content(const Console&);
DialogContent network_options_content(const Options&);
DialogContent hotkey_options_content(const render::Font&, const DialogInput&, const Options&);
DialogContent graphics_options_content(const DialogState&, const GraphicsSettings&);

std::span<const ActionRow> options_dialog_actions();

} // namespace qm::client
