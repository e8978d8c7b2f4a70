#pragma once
// The panels' first reactions to server messages: container windows
// opening and closing, the trade's offers and its end, and the dialogs the
// server puts in front of the player (error and information texts, the
// reconnect wait, texts to read or write, lists to edit, the outfit choice,
// creature information and the channel list).
//
// The server-message applier calls these before the world model applies
// the same message, so a container or an offer here is the message's, not
// the world's. They change only the parts of the screen they take: the
// panels' side-window column and trade block, the outbox a cancelled trade
// is told through, and the dialog slot and queue (through `open_dialog`).
//
// Rules: an error text here only opens its dialog; holding the clock,
// queueing the disconnect and leaving the game are the applier's own steps.
// The trade window always opens at the bottom of the column; a layout step
// never closes it (other windows give way first), so only the player or the
// server ends a trade.

#include "client/clock/screen_time.h"
#include "client/ui/elements.h"
#include "content/appearance.h"
#include "protocol/server_messages.h"

#include <cstdint>
#include <optional>

namespace qm::client {

struct DialogState;
struct Outbox;
struct PanelState;

// The heights of a container window: wanted from the things it holds now,
// the most from its capacity.
int32_t container_window_height(size_t thing_count);
int32_t container_window_max_height(uint8_t capacity);

// The height of the Trade window for the larger of the two offers.
int32_t trade_window_height(size_t larger_offer);

// Opens the container's window at the bottom (an open one keeps its place),
// sets its largest height from the capacity and scrolls it back to the top
// unless its scrollbar thumb is held (`grab`, the pointer's pressed
// element); ends an orphaned trade.
void react_to_container_open(PanelState&, Outbox&, const std::optional<UiElement>& grab, const protocol::server::ContainerOpen&);

// Removes the container's window.
void react_to_container_close(PanelState&, const protocol::server::ContainerClose&);

// The player's own offer reopens the Trade window at the bottom of the
// column and waits for the counteroffer; the partner's offer is stored, and
// marks the counteroffer as received while a Trade window is open.
void react_to_trade_offer(PanelState&, Outbox&, const protocol::server::TradeOffer&);

// The server ended the trade: both offers go, with the Trade window.
void react_to_trade_close(PanelState&);

// The server's dialogs, shown at once or queued behind the open one.
void react_to_error_text(DialogState&, const protocol::server::ErrorText&);
void react_to_info_text(DialogState&, const protocol::server::InfoText&);
// The wait's deadline runs on the game clock as it is (`now_ms`), not as an
// error text holds it.
void react_to_waiting_list(DialogState&, ScreenMs now_ms, const protocol::server::WaitingList&);
// Editable when the item's appearance is writable, and for a write-once
// item only while its text is empty; an unknown item gives a text to read.
void react_to_text_window(DialogState&, const content::AppearanceTable&, const protocol::server::TextWindow&);
void react_to_edit_list(DialogState&, const protocol::server::EditList&);
void react_to_outfit_window(DialogState&, const protocol::server::OutfitWindow&);
void react_to_creature_info(DialogState&, const protocol::server::CreatureInfo&);
void react_to_channel_list(DialogState&, const protocol::server::ChannelList&);

} // namespace qm::client
