#pragma once
// The outfit dialog: the player picks an outfit and the colours of its four
// body parts, and, where the server's list offers them, its add-ons.
//
// The content stage lays out one of two forms: the plain one ("Next" cycles
// the outfit type) and the extended one, taken when any listed outfit names
// its add-ons, which adds "Prev", the outfit's name and two add-on boxes.
// The preview, the palette and the buttons all work on the open dialog's
// own `look`, which the actions and the widgets change in place.
//
// Rules: an add-on is offered only when the list entry allows it and the
// outfit has the layers to show it (`allowed_addons`); a change of outfit
// drops the add-ons the new one cannot wear, so the look sent is always one
// the player may wear.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"
#include "content/appearance.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qm::client {

// Widget indices the pointer and the actions rely on.
inline constexpr uint64_t outfit_preview_widget = 0;
inline constexpr uint64_t outfit_next_widget = 1;
inline constexpr uint64_t outfit_palette_widget = 6;
inline constexpr uint64_t outfit_first_addon_widget = 8;
inline constexpr uint64_t outfit_second_addon_widget = 9;
inline constexpr uint64_t outfit_name_widget = 10;
inline constexpr uint64_t outfit_prev_widget = 11;

// Whether the list names add-ons for any outfit: the extended form.
bool outfit_list_has_addons(const std::vector<dialog::OutfitOption>&);

// The add-on bits the outfit type may wear: the list entry's add-ons (none
// when it names none or the type is not listed), kept to as many bits as
// the outfit has layers beyond its first, at most two. A type past the
// appearance table allows none.
uint8_t allowed_addons(const std::vector<content::Appearance>& outfit_appearances, uint16_t outfit_type,
    const std::vector<dialog::OutfitOption>&);

// The outfit after `current`: the next list entry (wrapping) when the list
// names add-ons, else the next type of the consecutive run starting at the
// first entry's type.
uint16_t next_outfit_type(uint16_t current, const std::vector<dialog::OutfitOption>&);
// The list entry before `current`, wrapping; the last entry when `current`
// is not listed.
uint16_t previous_outfit_type(uint16_t current, const std::vector<dialog::OutfitOption>&);

// The content stage of the outfit dialog.
DialogContent outfit_choice_content(const render::Font&, const std::vector<content::Appearance>& outfit_appearances,
    const dialog::OutfitChoice&);

// The outfit dialog's buttons: the body parts, "Next", "Prev" and "Ok".
std::span<const ActionRow> outfit_action_rows();

} // namespace qm::client
