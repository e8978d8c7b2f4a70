#pragma once
// The dialogs that edit or choose from a list: the server's name-list
// editor, the channel chooser, the ignore and white lists, the list of
// tutorial hints and the recordings.
//
// The content builders are the kind stage of `build_dialog`, in content
// coordinates; the action rows are these dialogs' part of the dialog
// actions' table.
//
// Rules: the ignore and white lists share the dialog's one selection. Their
// "Add" and "Delete" buttons keep the dialog open and change nothing: the
// dialog has no field for a new name, and names reach the ignore list
// through the console's menus. A recording is played or deleted only by a
// name the recordings folder's own check accepts.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"

#include <cstdint>
#include <span>

namespace qm::client {

struct Recordings;

// Widget indices the actions and the tests share.
inline constexpr uint64_t channel_list_widget = 1;
inline constexpr uint64_t private_channel_widget = 3;
inline constexpr uint64_t recording_list_widget = 1;

// Reads the recordings folder again into the list; nothing without a folder.
void refresh_recording_list(Recordings&);

DialogContent edit_list_content(const dialog::EditList&);
DialogContent channel_choice_content(const render::Font&, const dialog::ChannelChoice&);
DialogContent ignore_lists_content(const Options&);
DialogContent hint_list_content();
DialogContent recording_list_content(const Recordings&);

std::span<const ActionRow> list_dialog_actions();

} // namespace qm::client
