#pragma once
// The reading dialogs: the help menu, the book and sign window, the
// creature journal (bestiary) and one tutorial hint page.
//
// The content stages lay each of them out in content coordinates; the help
// menu's and the text window's buttons are rows of the dialog actions'
// table. A hint page is laid out from the hint's marked-up text
// (hint_pages.h) and is as large as its text, within 400 x 340 pixels.
//
// Rules: a text window never shows more of its text than its maximum length
// allows, so what the player sees is what the server would accept back; the
// bestiary's details come from the entry the list selection names, and a
// selection past the list shows no details.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qm::render {
struct Assets;
}

namespace qm::client {

// The largest hint page, pixels; a longer text is cut by it.
inline constexpr int32_t hint_page_width = 400;
inline constexpr int32_t hint_page_height = 340;

// The kill counts at which the server sends a creature's values, and its
// immunities and loot; the bestiary announces them.
inline constexpr uint32_t bestiary_values_kills = 25;
inline constexpr uint32_t bestiary_details_kills = 250;

// The hint a number shows: 0 shows the first, numbers past the last the last.
uint8_t shown_hint(uint8_t hint);

// The line over a text window's text.
std::string text_window_header(const dialog::TextWindow&);

// What the bestiary tells of one creature beside its picture.
std::string bestiary_details(const protocol::BestiaryEntry&);

// The content stages.
DialogContent help_menu_content(const render::Font&);
DialogContent text_window_content(const render::Font&, const dialog::TextWindow&);
DialogContent bestiary_content(const render::Font&, const dialog::Bestiary&, std::optional<uint64_t> selection);
DialogContent hint_content(const render::Assets&, const dialog::Hint&);

// The help menu's entries and the text window's "Ok".
std::span<const ActionRow> help_action_rows();

} // namespace qm::client
