/*
 * Turns server messages into changes of the side-window column, the trade block and the dialog
 * slot, working from the message alone and keeping nothing between calls. Container and own-offer
 * messages size a window from its thing count, open it in the column and then let
 * `cancel_trade_if_closed` check the trade against the column as it now stands. The remaining
 * messages close windows, store the partner's offer, or copy their fields into a dialog value for
 * `open_dialog`.
 */
#include "client/applier/server_reactions.h"

#include "client/panels/side_windows.h"
#include "client/panels/trade.h"
#include "client/screen/dialog_state.h"
#include "client/screen/panel_state.h"

#include <algorithm>

namespace qm::client {

namespace {

// The height formulas below never go under these two values: an empty container gives 60, and a
// trade with no things gives 40 + 57 = 97. A change to one side needs the same change to the
// other.
constexpr int32_t container_min_height = 60;
constexpr int32_t trade_min_height = 97;

void remove_trade_windows(SideWindowColumn& column)
{
    std::erase_if(column.windows, [](const SideWindow& window) { return window.kind == SideWindowKind::Trade; });
}

// An offer not yet received counts as zero things, so the height can be worked out with one side
// missing.
size_t offer_size(const std::optional<TradeOffer>& offer)
{
    return offer ? offer->things.size() : 0;
}

// Kind and number must both match, so dragging the thumb of one container does not stop another
// from scrolling back to its top.
bool holds_thumb_of(const std::optional<UiElement>& grab, SideWindowId id)
{
    if (!grab)
        return false;
    const auto* thumb = std::get_if<element::ScrollThumb>(&*grab);
    if (!thumb)
        return false;
    const auto* target = std::get_if<scroll_target::Window>(&thumb->target);
    return target && target->window == id;
}

} // namespace

int32_t container_window_height(size_t thing_count)
{
    // Four things fill a row and a started row counts whole: 5 things give (5 + 3) / 4 = 2 rows,
    // so 2 * 37 + 26 = 100. Capping the count at 65536 keeps the result well inside int32_t.
    const int64_t rows = (int64_t(std::min<size_t>(thing_count, 65536)) + 3) / 4;
    return int32_t(std::max<int64_t>(rows * 37 + 26, container_min_height));
}

int32_t container_window_max_height(uint8_t capacity)
{
    const int32_t rows = (int32_t(capacity) + 3) / 4;
    // The floor of 34 keeps the greatest height from falling below the least: capacity 0 gives 34
    // + 26 = 60, and capacity 20 gives 5 * 37 + 26 = 211.
    return std::max(rows * 37, 34) + 26;
}

int32_t trade_window_height(size_t larger_offer)
{
    // Things stand two to a row: a larger offer of 5 gives 3 rows, so 3 * 36 + 4 + 57 = 169. Up to
    // 2 things give the minimum of 97.
    const int64_t rows = (int64_t(std::min<size_t>(larger_offer, 65536)) + 1) / 2;
    return int32_t(std::max<int64_t>(rows * 36 + 4, 40)) + 57;
}

void react_to_container_open(PanelState& panels, Outbox& outbox, const std::optional<UiElement>& grab,
    const protocol::server::ContainerOpen& message)
{
    const SideWindowId id { SideWindowKind::Container, message.container };
    open_side_window(panels.side_windows, SideWindowKind::Container, message.container,
        container_window_height(message.items.size()), container_min_height);
    // The window is looked up again by its id, and a failed lookup skips the height and scroll
    // changes.
    if (SideWindow* window = find_side_window(panels.side_windows, id)) {
        window->max_height = container_window_max_height(message.capacity);
        // A player dragging the thumb keeps the place being dragged to.
        if (!holds_thumb_of(grab, id))
            window->scroll = 0;
    }
    cancel_trade_if_closed(panels, outbox);
}

void react_to_container_close(PanelState& panels, const protocol::server::ContainerClose& message)
{
    remove_side_window(panels.side_windows, { SideWindowKind::Container, message.container });
}

void react_to_trade_offer(PanelState& panels, Outbox& outbox, const protocol::server::TradeOffer& message)
{
    TradeOffer offer { message.name, message.items };
    if (message.first_list) {
        panels.own_offer = std::move(offer);
        panels.trade_state = TradeState::WaitingForCounteroffer;
        // The old window goes first so that the new one opens at the bottom instead of keeping its
        // place. The own offer is already stored by now, so the height counts it, along with a
        // partner's offer that arrived earlier.
        remove_trade_windows(panels.side_windows);
        const int32_t height = trade_window_height(std::max(offer_size(panels.own_offer), offer_size(panels.partner_offer)));
        open_side_window(panels.side_windows, SideWindowKind::Trade, 0, height, trade_min_height);
        cancel_trade_if_closed(panels, outbox);
    } else {
        panels.partner_offer = std::move(offer);
        if (has_side_window_kind(panels.side_windows, SideWindowKind::Trade))
            panels.trade_state = TradeState::CounterofferReceived;
    }
    // The window keeps the height it opened with as its greatest: a larger
    // counteroffer scrolls instead of growing the window.
}

void react_to_trade_close(PanelState& panels)
{
    // Nothing goes to the outbox, since the server itself ended the trade. The state returns to
    // waiting so that the next trade does not start as already answered.
    panels.own_offer.reset();
    panels.partner_offer.reset();
    panels.trade_state = TradeState::WaitingForCounteroffer;
    remove_trade_windows(panels.side_windows);
}

void react_to_error_text(DialogState& dialogs, const protocol::server::ErrorText& message)
{
    open_dialog(dialogs, dialog::MessageBox { "Sorry", message.text });
}

void react_to_info_text(DialogState& dialogs, const protocol::server::InfoText& message)
{
    open_dialog(dialogs, dialog::MessageBox { "For Your Information", message.text });
}

void react_to_waiting_list(DialogState& dialogs, ScreenMs now_ms, const protocol::server::WaitingList& message)
{
    // The seconds are converted before multiplying, so the product is formed in ScreenMs: 20
    // seconds at 5000 ms give a deadline of 25000.
    open_dialog(dialogs, dialog::WaitingList { message.text, now_ms + ScreenMs(message.seconds) * 1000, message.seconds });
}

void react_to_text_window(DialogState& dialogs, const content::AppearanceTable& appearances,
    const protocol::server::TextWindow& message)
{
    const content::Appearance* look = content::find_appearance(appearances.items, message.item_id);
    // `look` is tested first because an unknown item leaves it null.
    const bool writable = look && look->writable && (!look->writable_once || message.text.empty());
    open_dialog(dialogs,
        dialog::TextWindow {
            message.text, message.author, message.window_id, message.item_id, message.max_length, writable });
}

void react_to_edit_list(DialogState& dialogs, const protocol::server::EditList& message)
{
    open_dialog(dialogs, dialog::EditList { message.text, message.list_id, message.list_kind });
}

void react_to_outfit_window(DialogState& dialogs, const protocol::server::OutfitWindow& message)
{
    dialog::OutfitChoice choice;
    choice.outfits.reserve(message.choices.size());
    for (const protocol::OutfitChoice& offered : message.choices)
        choice.outfits.push_back({ offered.name, offered.addons, offered.look_type });
    const protocol::Outfit& outfit = message.outfit;
    // The four colours are passed by position, as head, body, legs and feet; a swapped pair could
    // still compile and would colour the wrong parts.
    choice.look = { { outfit.head, outfit.body, outfit.legs, outfit.feet }, outfit.look_type, outfit.addons };
    open_dialog(dialogs, std::move(choice));
}

void react_to_creature_info(DialogState& dialogs, const protocol::server::CreatureInfo& message)
{
    open_dialog(dialogs, dialog::Bestiary { message.entries });
}

void react_to_channel_list(DialogState& dialogs, const protocol::server::ChannelList& message)
{
    dialog::ChannelChoice choice;
    // Channels keep the server's order, and an empty list still opens the dialog.
    choice.channels.reserve(message.channels.size());
    for (const protocol::ChannelEntry& channel : message.channels)
        choice.channels.push_back({ channel.channel_id, channel.name });
    open_dialog(dialogs, std::move(choice));
}

} // namespace qm::client
