#pragma once
// The panels' part of the game screen: the column of side windows and the
// content heights it remembers, the battle list and its hovered row, the
// trade's two offers and its state, what the player knows and set of the
// VIPs, and whether the inventory panel is minimised.
//
// Records only; the panels (client/panels/), the input handlers and the
// server-message applier work on them.

#include "client/clock/screen_time.h"
#include "client/ui/side_window_column.h"
#include "protocol/server_messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm::client {

// One side of a trade.
struct TradeOffer {
    std::string partner;                 // The other player's name.
    std::vector<protocol::Thing> things; // What is offered.
};

// Where a trade stands once the player made an offer.
enum class TradeState : uint8_t {
    WaitingForCounteroffer = 0,
    CounterofferReceived = 1,
    Accepted = 2, // The player accepted and waits for the partner.
};

// What the player set for a VIP.
struct VipDetails {
    uint8_t type = 0;    // The VIP's icon.
    std::string note;    // The player's note.
    bool notify = false; // Tell when the VIP logs in.
};

struct PanelState {
    SideWindowColumn side_windows;                           // The sidebar's stacked windows.
    std::vector<std::pair<int32_t, int32_t>> column_windows; // (window number, content height) of Skills 6, Battle 7, VIP 9.
    bool inventory_minimised = false;                        // The inventory panel is minimised.

    std::vector<uint32_t> battle_list;          // Battle rows: slots of the known-creature list.
    std::optional<uint32_t> battle_row_hovered; // The Battle row's creature under the pointer.

    std::optional<TradeOffer> own_offer;                         // The player's side of a trade.
    std::optional<TradeOffer> partner_offer;                     // The partner's side.
    TradeState trade_state = TradeState::WaitingForCounteroffer; // Where the trade stands.

    std::unordered_map<uint32_t, ScreenMs> vip_logins;    // When each VIP last came online.
    std::unordered_map<uint32_t, VipDetails> vip_details; // What the player set for each VIP.
};

} // namespace qm::client
