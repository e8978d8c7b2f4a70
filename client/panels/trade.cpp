/*
 * Draws the two offers of a trade side by side and handles accepting and ending it. Drawing and
 * tooltips only read the panels' state; accept_trade and cancel_trade_if_closed change it and
 * queue commands in the outbox. The trade state picks the button words, whether Accept is drawn,
 * and the wait text. Headings are cut to a fixed width, and trade_tooltip repeats their geometry
 * to give a cut name whole.
 */
#include "client/panels/trade.h"

#include "client/net/outbox.h"
#include "client/panels/icons.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"

#include <algorithm>

namespace qm::client {

namespace {

// Headings, buttons and the wait text: the font list's font 2.
constexpr uint8_t label_font_number = 3;
constexpr render::Color white { 255, 255, 255 };
constexpr int32_t heading_width = 71;

const std::string& offer_name(const std::optional<TradeOffer>& offer)
{
    // Static, because the function returns a reference: an empty string local to the call would be
    // gone before the caller read it.
    static const std::string none;
    return offer ? offer->partner : none;
}

// Lays the offer out in two columns at a step of 36 pixels, so index 5 sits at left + 36, top +
// 72. The caller has already taken the scroll position off `top`, so squares can start above the
// list.
void draw_offer(render::Painter& painter, const std::optional<TradeOffer>& offer, uint32_t clock, int32_t left,
    int32_t top, const render::Rect& list)
{
    if (!offer)
        return;
    for (size_t i = 0; i < offer->things.size(); ++i) {
        const render::Rect square { left + int32_t(i % 2) * 36, top + int32_t(i / 2) * 36, 34, 34 };
        // Rows only go down, so once one starts below the list no later square can show.
        if (square.y >= list.y + list.h)
            break;
        const render::Rect visible = render::intersect(square, list);
        // A square scrolled wholly above the list is skipped without ending the loop, since later
        // rows may still be visible.
        if (visible.w <= 0 || visible.h <= 0)
            continue;
        render::push_skin_piece_tiled(painter, skin::container_slot, visible.x, visible.y, visible.w, visible.h, 0, 0);
        if (const auto* item = std::get_if<protocol::ItemThing>(&offer->things[i]))
            draw_item(painter, item->item_id, item->data, clock, square.x + 1, square.y + 1, 32, {}, list);
    }
}

} // namespace

std::string_view trade_button_label(uint8_t button, TradeState state)
{
    if (button == 0)
        return "Accept";
    // Before a counteroffer there is nothing to reject, so the button cancels; in both other
    // states, Accepted included, it reads Reject.
    return state == TradeState::WaitingForCounteroffer ? "Cancel" : "Reject";
}

std::string_view trade_button_tooltip(uint8_t button, TradeState state)
{
    if (button == 0)
        return "Accept offer";
    return state == TradeState::WaitingForCounteroffer ? "Cancel offer" : "Reject offer";
}

std::string_view trade_wait_text(TradeState state)
{
    switch (state) {
    case TradeState::WaitingForCounteroffer:
        return "Please wait for a\ncounteroffer";
    case TradeState::Accepted:
        return "Please wait for \nyour partner to accept.";
    case TradeState::CounterofferReceived:
        break;
    }
    return {};
}

void cancel_trade_if_closed(PanelState& panels, Outbox& outbox)
{
    if (has_side_window_kind(panels.side_windows, SideWindowKind::Trade))
        return;
    // Nothing is left to end. A repeated call stops here too, because the first one leaves exactly
    // this state, so CloseTrade is queued once.
    if (!panels.own_offer && !panels.partner_offer && panels.trade_state == TradeState::WaitingForCounteroffer)
        return;
    // This must be asked before the resets below, which lose the answer. A trade with only the
    // partner's offer is dropped without a command.
    if (panels.own_offer && !panels.own_offer->things.empty())
        push_command(outbox, protocol::client::CloseTrade {});
    panels.own_offer.reset();
    panels.partner_offer.reset();
    panels.trade_state = TradeState::WaitingForCounteroffer;
}

void accept_trade(Outbox& outbox, PanelState& panels)
{
    push_command(outbox, protocol::client::AcceptTrade {});
    // Leaving CounterofferReceived takes the Accept button away at the next drawing, and the wait
    // text shows instead.
    panels.trade_state = TradeState::Accepted;
}

void draw_trade_window(render::Painter& painter, const PanelScene& scene, uint32_t clock, const render::Rect& window,
    bool minimised, HeldTitleButton held_button)
{
    const render::Rect content
        = draw_window_frame(painter, "Trade", { 145, 0 }, false, clock, window, minimised, held_button);
    if (minimised || !painter.assets)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, label_font_number);
    const int32_t x = content.x;
    const int32_t y = content.y;
    const int32_t w = content.w;
    const int32_t bottom = y + content.h;
    // The 38 pixels are the 12 of the heading strip and the 26 of the button strip: a content
    // height of 138 leaves a list of 100.
    const int32_t list_height = content.h - 38;

    render::push_skin_piece_tiled(painter, skin::panel, x, y, w, 12, 0, 0);
    const auto heading = [&](const std::optional<TradeOffer>& offer, int32_t left) {
        render::Painter clipped = narrowed_painter(painter, { left, y + 2, heading_width, 9 });
        render::push_text(clipped, font, render::text_fit(font, offer_name(offer), heading_width), left, y + 2, white,
            render::TextAlign::Left);
    };
    heading(scene.panels.partner_offer, x + 82);
    heading(scene.panels.own_offer, x + 3);
    render::push_skin_piece_tiled(painter, skin::shadow_row, x, y + 10, w, 1, 0, 0);
    render::push_skin_piece_tiled(painter, skin::highlight_row, x, y + 11, w, 1, 0, 0);

    const SideWindow* trade = find_side_window(scene.panels.side_windows, { SideWindowKind::Trade, 0 });
    const render::Rect list { x, y + 12, w, list_height };
    const SideWindowScroll scroll = trade ? side_window_scroll(scene, *trade, { x, y + 12, w, list_height })
                                          : SideWindowScroll { { 0, 0, 0, list_height }, 10 };
    const int32_t current = scroll.range.current;
    if (list_height > 0) {
        render::push_skin_piece_tiled(painter, skin::panel, x, y + 12, w - 12, list_height, 0, current % 96);
        render::push_skin_piece_tiled(painter, skin::shadow_column, x + 77, y + 12, 1, list_height, 0, 0);
        render::push_skin_piece_tiled(painter, skin::highlight_column, x + 78, y + 12, 1, list_height, 0, 0);
        render::push_skin_pieces(painter,
            vertical_scrollbar_pieces(list_height, scroll.range,
                held_window_arrow(scene, { SideWindowKind::Trade, 0 }))
                .span(),
            x + w - 12, y + 12);
        // The first row rests 3 pixels below the list's top and moves up with scrolling. At 36 it
        // spans y - 21 to y + 13, so one pixel row still shows in the list, which begins at y +
        // 12.
        draw_offer(painter, scene.panels.own_offer, clock, x + 3, y + 15 - current, list);
        draw_offer(painter, scene.panels.partner_offer, clock, x + 82, y + 15 - current, list);
    }

    const TradeState state = scene.panels.trade_state;
    render::push_skin_piece_tiled(painter, skin::panel, x, bottom - 26, w, 26, 0, 0);
    const auto button = [&](uint8_t number, int32_t left) {
        const int32_t d = looks_pressed(scene.grab, scene.hovered, element::TradeButton { number }) ? 1 : 0;
        render::push_skin_piece_tiled(painter, skin::button + uint64_t(d), left, bottom - 22, 43, 20, 0, 0);
        render::push_text(painter, font, trade_button_label(number, state), left + 21 + d,
            bottom - 22 + (20 - font.tallest) / 2 + d, white, render::TextAlign::Centre);
    };
    if (state == TradeState::CounterofferReceived)
        button(0, x + 74);
    button(1, x + 121);
    render::push_skin_piece_tiled(painter, skin::shadow_row, x, bottom - 26, w, 1, 0, 0);
    render::push_skin_piece_tiled(painter, skin::highlight_row, x, bottom - 25, w, 1, 0, 0);

    const std::string_view wait = trade_wait_text(state);
    if (!wait.empty()) {
        const int32_t lines = int32_t(std::ranges::count(wait, '\n')) + 1;
        // The clip ends at x + 117, short of the second button at x + 121. It overlaps the Accept
        // button's place at x + 74, but that button is drawn only in the state whose wait text is
        // empty.
        render::Painter clipped = narrowed_painter(painter, { x + 4, bottom - 22, 113, 20 });
        size_t start = 0;
        for (int32_t k = 0; k < lines; ++k) {
            // The last line has no break: find gives npos, which min turns into the text's end.
            // `start` then passes the end, but the loop stops before using it.
            const size_t end = std::min(wait.find('\n', start), wait.size());
            render::push_text(clipped, font, wait.substr(start, end - start), x + 60,
                bottom + (20 - lines * font.line_height) / 2 - 22 + k * font.line_height, white,
                render::TextAlign::Centre);
            start = end + 1;
        }
    }
    draw_window_grip(painter, window);
}

std::optional<std::string> trade_tooltip(const PanelState& panels, const render::Assets& assets, int32_t column_x,
    int32_t column_top, int32_t x, int32_t y)
{
    const std::optional<TradeOffer>* offer = nullptr;
    // These offsets are the headings' 3 and 82 in draw_trade_window plus 4, and each span is
    // heading_width wide, so a change there must be made here too.
    if (x >= column_x + 7 && x < column_x + 78)
        offer = &panels.own_offer;
    else if (x >= column_x + 86 && x < column_x + 157)
        offer = &panels.partner_offer;
    else
        return std::nullopt;
    const PlacedSideWindow trade = first_shown_side_window(panels.side_windows, SideWindowKind::Trade, column_top);
    if (!trade.window || y < trade.top + 17 || y >= trade.top + 26 || !*offer)
        return std::nullopt;
    const render::Font& font = render::font_by_number(assets, label_font_number);
    const std::string& name = (*offer)->partner;
    if (render::text_fit_count(font, name, heading_width) < render::char_count(name))
        return name;
    return std::nullopt;
}

} // namespace qm::client
