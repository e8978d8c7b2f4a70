/*
 * Turns the shown messages into boxes and pushes their lines as text. place_screen_messages gives
 * each box a wanted centre and a range to move in, then separate shifts the centres within those
 * ranges. draw_screen_messages calls it for every drawing, finds each message again by the box's
 * slot, and compares the final centre with the anchor and the view's sides to choose alignment and
 * scrolling.
 */
#include "client/view/message_drawing.h"

#include "protocol/client_commands.h"
#include "render/assets.h"
#include "render/font.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qm::client {
namespace {

using protocol::kind_number;
using protocol::TalkKind;
using protocol::server::TextKind;

constexpr int32_t line_step = 15; // Pixels from one line to the next.
constexpr int32_t air = 10;       // Kept between two boxes.

int32_t line_width(const render::Font& font, const std::string& line)
{
    return line.empty() ? 0 : render::text_width(font, line) + 1;
}

// A true result promises a place, which place_screen_messages reads without a test of its own. The
// kinds listed stay off the tile even when they have one.
bool anchors_on_tile(const ScreenMessage& message)
{
    if (!message.place)
        return false;
    switch (message.kind) {
    case kind_number(TalkKind::PrivateMessage):
    case 9:
    case 11:
    case kind_number(TextKind::Announcement):
    case kind_number(TextKind::EventOnScreen):
    case kind_number(TextKind::Information): return false;
    default: return true;
    }
}

// Takes its ends in either order, since std::clamp needs low <= high and a range can come out
// reversed in a small view or for an anchor outside it.
int32_t clamp_between(int32_t value, int32_t a, int32_t b) { return std::clamp(value, std::min(a, b), std::max(a, b)); }

int32_t sign(int32_t value) { return (value > 0) - (value < 0); }

// Each pass works out all forces from the same positions, then moves each box by at most one pixel
// on each axis. The total overlap is a whole number of 0 or more that has to fall for another
// pass, so the loop ends. The moves of the last pass are kept.
void separate(std::vector<MessagePlacement>& boxes)
{
    int64_t previous = std::numeric_limits<int64_t>::max();
    std::vector<int32_t> force_x(boxes.size());
    std::vector<int32_t> force_y(boxes.size());
    for (;;) {
        std::fill(force_x.begin(), force_x.end(), 0);
        std::fill(force_y.begin(), force_y.end(), 0);
        int64_t total = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t k = 0; k < boxes.size(); ++k) {
                if (i == k)
                    continue;
                const MessagePlacement& a = boxes[i];
                const MessagePlacement& b = boxes[k];
                const int32_t dx = b.x - a.x;
                const int32_t dy = b.y - a.y;
                const int32_t hwa = a.width / 2, hwb = b.width / 2, hha = a.height / 2, hhb = b.height / 2;
                // Boxes count as overlapping until `air` lies between them on one axis: widths 100
                // and 60 need centres 50 + 30 + 10 = 90 apart.
                if (std::abs(dx) >= hwa + hwb + air || std::abs(dy) >= hha + hhb + air)
                    continue;
                int32_t ox;
                // When one box spans the other, the push is the narrower width plus 20, whatever
                // the offset; else it is the distance still missing, such as 90 - 70 = 20.
                if (hwb >= hwa + std::abs(dx))
                    ox = a.width + 2 * air;
                else if (hwa >= hwb + std::abs(dx))
                    ox = b.width + 2 * air;
                else
                    ox = hwa + hwb + air - std::abs(dx);
                int32_t oy;
                if (hhb >= hha + std::abs(dy))
                    oy = a.height + 2 * air;
                else if (hha >= hhb + std::abs(dy))
                    oy = b.height + 2 * air;
                else
                    oy = hha + hhb + air - std::abs(dy);
                force_x[i] += -sign(dx) * ox;
                force_y[i] += -sign(dy) * oy;
                // Boxes on the same centre have no direction to part in, so their order decides:
                // of 0 and 2, box 0 is pushed left and box 2 right.
                if (dx == 0 && dy == 0)
                    force_x[i] += int32_t(i) - int32_t(k);
                total += int64_t(ox) * oy;
            }
        for (size_t i = 0; i < boxes.size(); ++i) {
            MessagePlacement& box = boxes[i];
            if (force_x[i] < 0 && box.x > box.x_lo)
                --box.x;
            else if (force_x[i] > 0 && box.x < box.x_hi)
                ++box.x;
            if (force_y[i] < 0 && box.y > box.y_lo)
                --box.y;
            else if (force_y[i] > 0 && box.y < box.y_hi)
                ++box.y;
        }
        if (total >= previous)
            return;
        previous = total;
    }
}

} // namespace

render::Color message_colour(uint8_t kind)
{
    switch (kind) {
    case kind_number(TalkKind::PrivateMessage): return { 96, 248, 248 };
    case 6:
    case kind_number(TextKind::EventOnScreen):
    case kind_number(TextKind::EventOnStatusLine):
    case kind_number(TextKind::Status):
    case kind_number(TextKind::Failure): return { 240, 240, 240 };
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case kind_number(TextKind::Announcement):
    case kind_number(TextKind::DefaultChannel): return { 248, 96, 96 };
    case 12: return { 240, 180, 0 };
    case 16:
    case 17: return { 255, 102, 0 };
    case kind_number(TextKind::Information): return { 0, 240, 0 };
    case kind_number(TextKind::PrivateEcho): return { 160, 160, 255 };
    default: return { 240, 240, 0 };
    }
}

std::vector<MessagePlacement> place_screen_messages(const ScreenMessages& messages, const render::Font& font,
    const Position& player, bool status_shown, const MessageView& view)
{
    const int32_t W = view.width;
    const int32_t H = view.height;
    // Pixels kept free at the bottom for the status line; draw_screen_messages has to use the same
    // value.
    const int32_t margin = status_shown ? 22 : 0;
    std::vector<MessagePlacement> boxes;
    for (size_t slot = 0; slot < messages.slots.size(); ++slot) {
        const auto& message = messages.slots[slot];
        if (!message || !message->shown)
            continue;
        MessagePlacement box;
        box.slot = slot;
        for (const std::string& line : message->lines)
            box.width = std::max(box.width, line_width(font, line));
        box.height = line_step * int32_t(message->lines.size());
        const int32_t hw = box.width / 2;
        const int32_t hh = box.height / 2;
        int32_t wanted_y = 0;
        box.on_tile = anchors_on_tile(*message);
        if (box.on_tile) {
            const Position& place = *message->place;
            // Each floor of difference shifts the place by one field on both axes: with dz 1 the
            // player's own x and y land on column 8, row 6 instead of 7, 5.
            const int32_t dz = player.z - place.z;
            const int32_t column = (place.x - player.x) + dz + 7;
            const int32_t row = (place.y - player.y) + dz + 5;
            int32_t edge;
            if (view.stretched) {
                box.anchor_x = column * W / 15 + W / 30;
                edge = row * H / 11;
            } else {
                box.anchor_x = 32 * column + 16 - (480 - W) / 2;
                edge = 32 * row - (352 - H) / 2;
            }
            // Rests the box's bottom on the field's top edge: two lines over row 5 at H 352 give
            // 160 - 15 = 145. The range below lets it move down from there by its height, but not
            // up.
            wanted_y = edge - hh;
            box.y_lo = std::max(wanted_y, hh + 1);
            box.y_hi = std::min(wanted_y + box.height, H - hh - margin);
        } else {
            box.anchor_x = W / 2;
            if (message->kind == kind_number(TalkKind::PrivateMessage))
                wanted_y = H / 4;
            else if (message->kind == kind_number(TextKind::Information))
                wanted_y = H / 2 - hh - 5;
            else
                wanted_y = H / 2 + hh + 5;
            box.y_lo = std::max(wanted_y - box.height, hh + 1);
            box.y_hi = std::min(wanted_y + box.height, H - hh - margin);
        }
        box.x_lo = std::max(box.anchor_x - hw, hw + 1);
        box.x_hi = std::min(box.anchor_x + hw, W - hw);
        // An anchor outside the view can reverse the range, so a second clamp brings the box back:
        // W 480, anchor -100 and hw 40 give the ends 41 and -60, so x becomes -60, then 41.
        box.x = clamp_between(clamp_between(box.anchor_x, box.x_lo, box.x_hi), hw + 1, W - hw);
        box.y = clamp_between(clamp_between(wanted_y, box.y_lo, box.y_hi), hh + 1, H - hh - margin);
        boxes.push_back(box);
    }
    separate(boxes);
    return boxes;
}

void draw_screen_messages(const ScreenMessages& messages, render::Painter& painter, const Position& player,
    bool status_shown, int32_t scroll_x, int32_t scroll_y, const MessageView& view)
{
    const render::Font& font = painter.assets->default_font;
    const int32_t margin = status_shown ? 22 : 0;
    for (const MessagePlacement& box : place_screen_messages(messages, font, player, status_shown, view)) {
        const ScreenMessage& message = *messages.slots[box.slot];
        const int32_t hw = box.width / 2;
        const int32_t hh = box.height / 2;
        enum class Align { Left, Centre, Right } align = Align::Centre;
        int32_t reference = box.x;
        // A box moved left by more than a quarter of its width aligns its lines right, towards the
        // anchor, and the other way round: width 80 at anchor 240 does so below 220 and above 260.
        if (box.x < box.anchor_x - box.width / 4) {
            align = Align::Right;
            reference = box.x + hw;
        } else if (box.x > box.anchor_x + box.width / 4) {
            align = Align::Left;
            reference = box.x - hw;
        }
        int32_t top = box.y - hh;
        if (box.on_tile) {
            // A box held at a side keeps still while the map scrolls. These tests repeat the view
            // limits of place_screen_messages, so the two have to agree.
            if (box.x != hw + 1 && box.x != view.width - hw)
                reference -= scroll_x;
            if (box.y != hh + 1 && box.y != view.height - margin - hh)
                top -= scroll_y;
        }
        const render::Color colour = message_colour(message.kind);
        for (size_t line = 0; line < message.lines.size(); ++line) {
            const std::string& text = message.lines[line];
            // An empty line pushes nothing, but its index still counts, so later lines keep their
            // height.
            if (text.empty())
                continue;
            const int32_t width = line_width(font, text);
            int32_t x = reference;
            if (align == Align::Centre)
                x = reference - width / 2;
            else if (align == Align::Right)
                x = reference - width;
            render::push_text(painter, font, text, x, top + line_step * int32_t(line), colour, render::TextAlign::Left);
        }
    }
}

} // namespace qm::client
