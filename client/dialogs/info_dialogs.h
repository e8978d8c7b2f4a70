#pragma once
// The single-purpose dialogs: the warning when the window is closed while
// in the game, the client information box, and the update offer with its
// download progress.
//
// The content builders are the kind stage of `build_dialog`, in content
// coordinates; the action rows are these dialogs' part of the dialog
// actions' table.
//
// Rules: the update offer has no buttons while its download runs (Escape
// still closes it, and the download goes on); its texts and bar are read
// from the dialog's own progress, which the shell replaces as bytes come.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "client/update/product_site.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm::client {

// Bytes as megabytes with one decimal: 12 345 678 bytes are "12.3".
std::string megabytes_text(uint64_t bytes);

// The texts of the warning and the update offer are wrapped to
// `max_width` (outside_text_width).
DialogContent close_warning_content(const render::Font&, int32_t max_width);
DialogContent about_content();
DialogContent update_offer_content(const render::Font&, const dialog::UpdateOffer&, int32_t max_width);

std::span<const ActionRow> info_dialog_actions();

} // namespace qm::client
