#include "client/applier/server_reactions.h"

#include "client/input/panel_actions.h"
#include "client/panels/side_windows.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"

#include <algorithm>

namespace qm::client {

namespace {

constexpr int32_t container_min_height = 60;
constexpr int32_t trade_min_height = 97;

void remove_trade_windows(SideWindowColumn& column)
{
    std::erase_if(column.windows, [](const SideWindow& window) { return window.kind == SideWindowKind::Trade; });
}

size_t offer_size(const std::optional<TradeOffer>& offer)
{
    return offer ? offer->things.size() : 0;
}

bool holds_thumb_of(const GameScreen& screen, SideWindowId id)
{
    if (!screen.pointer.grab)
        return false;
    const auto* thumb = std::get_if<element::ScrollThumb>(&*screen.pointer.grab);
    if (!thumb)
        return false;
    const auto* target = std::get_if<scroll_target::Window>(&thumb->target);
    return target && target->window == id;
}

} // namespace

int32_t container_window_height(size_t thing_count)
{
    const int64_t rows = (int64_t(std::min<size_t>(thing_count, 65536)) + 3) / 4;
    return int32_t(std::max<int64_t>(rows * 37 + 26, container_min_height));
}

int32_t container_window_max_height(uint8_t capacity)
{
    const int32_t rows = (int32_t(capacity) + 3) / 4;
    return std::max(rows * 37, 34) + 26;
}

int32_t trade_window_height(size_t larger_offer)
{
    const int64_t rows = (int64_t(std::min<size_t>(larger_offer, 65536)) + 1) / 2;
    return int32_t(std::max<int64_t>(rows * 36 + 4, 40)) + 57;
}

void react_to_container_open(GameScreen& screen, const protocol::server::ContainerOpen& message)
{
    const SideWindowId id { SideWindowKind::Container, message.container };
    open_side_window(screen.panels.side_windows, SideWindowKind::Container, message.container,
        container_window_height(message.items.size()), container_min_height);
    if (SideWindow* window = find_side_window(screen.panels.side_windows, id)) {
        window->max_height = container_window_max_height(message.capacity);
        // A player dragging the thumb keeps the place being dragged to.
        if (!holds_thumb_of(screen, id))
            window->scroll = 0;
    }
    cancel_trade_if_closed(screen);
}

void react_to_container_close(GameScreen& screen, const protocol::server::ContainerClose& message)
{
    remove_side_window(screen.panels.side_windows, { SideWindowKind::Container, message.container });
}

void react_to_trade_offer(GameScreen& screen, const protocol::server::TradeOffer& message)
{
    TradeOffer offer { message.name, message.items };
    if (message.first_list) {
        screen.panels.own_offer = std::move(offer);
        screen.panels.trade_state = TradeState::WaitingForCounteroffer;
        remove_trade_windows(screen.panels.side_windows);
        const int32_t height = trade_window_height(std::max(offer_size(screen.panels.own_offer), offer_size(screen.panels.partner_offer)));
        open_side_window(screen.panels.side_windows, SideWindowKind::Trade, 0, height, trade_min_height);
        cancel_trade_if_closed(screen);
    } else {
        screen.panels.partner_offer = std::move(offer);
        if (has_side_window_kind(screen.panels.side_windows, SideWindowKind::Trade))
            screen.panels.trade_state = TradeState::CounterofferReceived;
    }
    // The window keeps the height it opened with as its greatest: a larger
    // counteroffer scrolls instead of growing the window.
}

void react_to_trade_close(GameScreen& screen)
{
    screen.panels.own_offer.reset();
    screen.panels.partner_offer.reset();
    screen.panels.trade_state = TradeState::WaitingForCounteroffer;
    remove_trade_windows(screen.panels.side_windows);
}

void react_to_error_text(GameScreen& screen, const protocol::server::ErrorText& message)
{
    open_dialog(screen.dialogs, dialog::MessageBox { "Sorry", message.text });
}

void react_to_info_text(GameScreen& screen, const protocol::server::InfoText& message)
{
    open_dialog(screen.dialogs, dialog::MessageBox { "For Your Information", message.text });
}

void react_to_waiting_list(GameScreen& screen, const protocol::server::WaitingList& message)
{
    open_dialog(screen.dialogs,
        dialog::WaitingList { message.text, clock_ms(screen) + ScreenMs(message.seconds) * 1000, message.seconds });
}

void react_to_text_window(GameScreen& screen, const content::AppearanceTable& appearances,
    const protocol::server::TextWindow& message)
{
    const content::Appearance* look = content::find_appearance(appearances.items, message.item_id);
    const bool writable = look && look->writable && (!look->writable_once || message.text.empty());
    open_dialog(screen.dialogs,
        dialog::TextWindow {
            message.text, message.author, message.window_id, message.item_id, message.max_length, writable });
}

void react_to_edit_list(GameScreen& screen, const protocol::server::EditList& message)
{
    open_dialog(screen.dialogs, dialog::EditList { message.text, message.list_id, message.list_kind });
}

void react_to_outfit_window(GameScreen& screen, const protocol::server::OutfitWindow& message)
{
    dialog::OutfitChoice choice;
    choice.outfits.reserve(message.choices.size());
    for (const protocol::OutfitChoice& offered : message.choices)
        choice.outfits.push_back({ offered.name, offered.addons, offered.look_type });
    const protocol::Outfit& outfit = message.outfit;
    choice.look = { { outfit.head, outfit.body, outfit.legs, outfit.feet }, outfit.look_type, outfit.addons };
    open_dialog(screen.dialogs, std::move(choice));
}

void react_to_creature_info(GameScreen& screen, const protocol::server::CreatureInfo& message)
{
    open_dialog(screen.dialogs, dialog::Bestiary { message.entries });
}

void react_to_channel_list(GameScreen& screen, const protocol::server::ChannelList& message)
{
    dialog::ChannelChoice choice;
    choice.channels.reserve(message.channels.size());
    for (const protocol::ChannelEntry& channel : message.channels)
        choice.channels.push_back({ channel.channel_id, channel.name });
    open_dialog(screen.dialogs, std::move(choice));
}

} // namespace qm::client
