#pragma once
// The small entry dialogs: how many of a stack to move, a name to add to
// the VIP list, a player to invite to or exclude from the own private
// channel, an automap mark's description and symbol, and a VIP's symbol,
// note and login notice.
//
// The content builders are the kind stage of `build_dialog`, in content
// coordinates; the action rows are these dialogs' part of the dialog
// actions' table.
//
// Rules: an empty name sends nothing; a count of 0 moves nothing. The VIP
// details stay on this computer: nothing of them is sent to the server.

#include "client/dialogs/dialog_action_rows.h"
#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"

#include <cstdint>
#include <span>

namespace qm::state {
struct WorldState;
}

namespace qm::client {

struct PanelState;

// The automap's coordinates of a map position: the map's x and y moved into
// the automap's unsigned range, wrapping at 16 bits.
uint16_t automap_x(const Position&);
uint16_t automap_y(const Position&);

inline constexpr uint8_t mark_type_count = 14;
inline constexpr uint8_t vip_type_count = 11;

DialogContent move_count_content(const dialog::MoveCount&);
DialogContent add_vip_content();
DialogContent channel_member_content(const render::Font&, const dialog::ChannelMember&);
DialogContent mark_edit_content(const dialog::MarkEdit&, const DialogInput&);
DialogContent edit_vip_content(const dialog::EditVip&, const DialogInput&, const state::WorldState&, const PanelState&);

std::span<const ActionRow> entry_dialog_actions();

} // namespace qm::client
