#pragma once
// The Trade window: the player's offer on the left and the partner's on
// the right, each under the name its offer carries, the Accept and
// Reject/Cancel buttons, and the wait text while the other side acts.
//
// The trade lives in the panels' record (panel_state.h: the own and the
// partner's offers and the trade's state). The column owns the window's
// heights and scrolling; this module draws it and answers for its buttons.
//
// Rules: the window's height is fixed when it opens; a larger counteroffer
// scrolls. Ending a trade always drops both offers and goes back to waiting
// for a counteroffer.

#include "client/panels/side_windows.h"
#include "client/screen/panel_state.h"
#include "render/painter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct Outbox;

// The labels and tooltips of the two buttons in a state.
std::string_view trade_button_label(uint8_t button, TradeState);
std::string_view trade_button_tooltip(uint8_t button, TradeState);

// The wait text under the offers; empty when the player may accept.
std::string_view trade_wait_text(TradeState);

// Ends a trade whose window is no longer in the column: cancels it towards
// the server when the player offered something, and drops both offers.
void cancel_trade_if_closed(PanelState&, Outbox&);

// The Accept button: queues the accept command and waits for the partner.
void accept_trade(Outbox&, PanelState&);

void draw_trade_window(render::Painter&, const PanelScene&, uint32_t clock, const render::Rect& window, bool minimised,
    HeldTitleButton);

// The whole name of the offer whose heading is under the point, when the
// heading cuts it.
std::optional<std::string> trade_tooltip(const PanelState&, const render::Assets&, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y);

} // namespace qm::client
