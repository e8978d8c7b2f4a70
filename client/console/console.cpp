/*
 * Changes a console held in one `Console` value and keeps nothing of its own between calls.
 * Incoming text is routed to a channel and stored by `push_channel_message`, which raises `fresh`;
 * the per-frame `mark_console_tabs` turns that into the unread mark and the blink. Tabs are ids
 * moving between three lists, and code that adds, removes or shifts them then calls
 * `arrange_console_tabs` to make the row fit again. `select_channel` handles the switch to another
 * tab, while `send_target` and the history functions serve the input line. Channel pointers point
 * into the `channels` vector, so opening or removing a channel can invalidate them.
 */
#include "client/console/console.h"

#include "render/font.h"
#include "types/strings.h"

#include <algorithm>

namespace qm::client {

namespace {

// Takes a decoded code point, not a byte. Both ranges lie 32 below their small letters: 'A' (65)
// becomes 97 and 192 becomes 224, while 223 is just outside and stays as it is.
char32_t fold_name_character(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 222))
        return c + 32;
    return c;
}


constexpr std::string_view help_channel_greeting
    = "Welcome to the help channel! Feel free to ask questions concerning client controls, general game play, use of "
      "accounts and the official homepage. In-depth questions about the content of the game will not be answered. "
      "Experienced players will be glad to help you to the best of their knowledge. Keep in mind that this is not a "
      "chat channel for general conversations. Therefore please limit your statements to relevant questions and "
      "answers.";
constexpr std::string_view channel_closed_line
    = "The channel has been closed. You need to re-join the channel if you get invited.";
constexpr uint16_t help_channel_id = 7;
// Tabs all have the same width, so the tab at visible index k has its left edge at k * 96. The
// default tab area of 736 pixels holds seven of them (672); an eighth would need 768.
constexpr int32_t tab_width = 96;
// The first five seconds after a console is made, channels the server
// opens do not take the focus.
constexpr int32_t auto_select_delay = 50;

// The remaining fields keep their defaults, and two of them matter: `fresh` starts true and
// `marked_count` starts at -1, so the next `mark_console_tabs` marks and blinks even a channel
// without lines (0 differs from -1).
Channel new_channel(std::string_view name, ChannelKind kind, uint32_t tab_id)
{
    Channel channel;
    channel.name = std::string(name);
    channel.kind = std::move(kind);
    channel.tab_id = tab_id;
    return channel;
}

bool is_default(const Channel& channel)
{
    return std::holds_alternative<channel_kind::Default>(channel.kind);
}

void erase_id(std::vector<uint32_t>& list, uint32_t id)
{
    std::erase(list, id);
}

// Searches the shown tabs alone, so a tab hidden on either side gives no index, just like an
// unknown id.
std::optional<size_t> visible_index(const Console& console, uint32_t id)
{
    const auto found = std::ranges::find(console.visible, id);
    if (found == console.visible.end())
        return std::nullopt;
    return size_t(found - console.visible.begin());
}

// `visible` must not be empty, which callers check first. The tab goes to the back of
// `hidden_left` because that end is nearest to the row: left {0}, visible {1, 2} becomes left {0,
// 1}, visible {2}.
void move_first_visible_to_left(Console& console)
{
    console.hidden_left.push_back(console.visible.front());
    console.visible.erase(console.visible.begin());
}

// The reverse of `move_first_visible_to_left`; `hidden_left` must not be empty. The row may now
// hold one tab more than fits, which is why the scrolling and switching code re-flows straight
// after it.
void move_last_left_to_visible(Console& console)
{
    console.visible.insert(console.visible.begin(), console.hidden_left.back());
    console.hidden_left.pop_back();
}

// Where the line goes; null drops it.
Channel* talk_channel(Console& console, LineKind kind, std::optional<std::string_view> speaker,
    std::optional<uint16_t> channel_id)
{
    // These three kinds choose their channel as channel talk does. The mapping serves the lookup
    // alone; the stored line keeps its own kind.
    const LineKind lookup = (kind == 10 || kind == 12 || kind == 14) ? line_kind::channel : kind;
    switch (lookup) {
    case 9:
    case 11:
        return &console.channels.front();
    case line_kind::private_message:
        // A private message that carries a channel id, or has no speaker, skips the search and
        // lands in Default.
        if (speaker && !channel_id) {
            // Channels stand in creation order, so walking backwards finds the newest match.
            // Because `open_channel` compares partners byte for byte, tabs for "Anna" and "anna"
            // can exist side by side, and the later one gets the message.
            for (auto channel = console.channels.rbegin(); channel != console.channels.rend(); ++channel) {
                const auto* partner = std::get_if<channel_kind::Private>(&channel->kind);
                if (partner && names_equal_ignore_case(partner->partner, *speaker))
                    return &*channel;
            }
        }
        return &console.channels.front();
    case line_kind::channel:
        return channel_id ? newest_server_channel(console, *channel_id) : nullptr;
    case 6:
    case 7:
    case 8:
        return nullptr;
    default:
        return &console.channels.front();
    }
}

} // namespace

Console new_console(int32_t clock)
{
    Console console;
    console.channels.push_back(new_channel("Default", channel_kind::Default {}, 0));
    // With a clock of 1000 this is 1050: a channel opened at 1049 stays in the background, one
    // opened at 1050 is selected.
    console.auto_select_after = clock + auto_select_delay;
    return console;
}

// Channels, lines, tab lists and typed history all start anew, and the delay before channels take
// the focus counts from `clock` again.
Console new_console_keeping_options(const Console& old, int32_t clock)
{
    Console console = new_console(clock);
    console.show_info = old.show_info;
    console.show_events = old.show_events;
    console.show_status = old.show_status;
    console.time_stamps = old.time_stamps;
    console.private_in_view = old.private_in_view;
    return console;
}

const Channel* channel_by_tab(const Console& console, uint32_t tab_id)
{
    for (const Channel& channel : console.channels)
        if (channel.tab_id == tab_id)
            return &channel;
    return nullptr;
}

Channel* channel_by_tab(Console& console, uint32_t tab_id)
{
    // `std::as_const` picks the const overload; without it this function would call itself without
    // end. Casting the const away is allowed because the console passed in is not const.
    return const_cast<Channel*>(channel_by_tab(std::as_const(console), tab_id));
}

const Channel& current_channel(const Console& console)
{
    if (const Channel* channel = channel_by_tab(console, console.current))
        return *channel;
    // Relies on `channels` never being empty, which holds because `remove_current_channel` refuses
    // to remove Default.
    return console.channels.front();
}

Channel& current_channel(Console& console)
{
    return const_cast<Channel&>(current_channel(std::as_const(console)));
}

Channel* newest_server_channel(Console& console, uint16_t channel_id)
{
    for (auto channel = console.channels.rbegin(); channel != console.channels.rend(); ++channel) {
        const auto* server = std::get_if<channel_kind::Server>(&channel->kind);
        if (server && server->id == channel_id)
            return &*channel;
    }
    return nullptr;
}

void push_channel_message(Channel& channel, LineKind kind, std::optional<std::string_view> speaker,
    std::string_view message, uint32_t statement_id, uint8_t hour, uint8_t minute)
{
    // A full channel drops its oldest line for the new one: its strings are
    // written over in place, so that a busy channel's lines cost no memory
    // requests of their own. The line moves straight to the back (a deque's
    // elements stay where they are while it grows) and is written there.
    if (channel.lines.size() >= channel_line_limit) {
        // The line has to be moved to the back before the front is popped, or its strings would be
        // destroyed together with their buffers.
        channel.lines.push_back(std::move(channel.lines.front()));
        channel.lines.pop_front();
    } else {
        channel.lines.emplace_back();
    }
    // This may be a recycled line still holding the oldest line's values, so each field of
    // `ChannelLine` is written below. A field added to the struct must be set here too, or it
    // would carry over old data.
    ChannelLine& line = channel.lines.back();
    // Hour 9 and minute 5 give "09:05 ". The array has no terminating zero, so its `sizeof` is
    // exactly the six bytes that are later stored as `stamp_len`.
    const char stamp[] = { char('0' + hour % 100 / 10), char('0' + hour % 10), ':', char('0' + minute % 100 / 10),
        char('0' + minute % 10), ' ' };
    // The shown text is written in one go instead of growing by appends (a
    // busy channel takes a line for every speech).
    const std::string_view stamp_text(stamp, sizeof stamp);
    if (speaker)
        assign_parts(line.text, { stamp_text, *speaker, ": ", message });
    else
        assign_parts(line.text, { stamp_text, message });
    if (speaker) {
        // Assigning into the string already there reuses its buffer; `emplace` is for a line that
        // had no speaker before.
        if (line.speaker)
            line.speaker->assign(*speaker);
        else
            line.speaker.emplace(*speaker);
    } else {
        line.speaker.reset();
    }
    line.message.assign(message);
    line.stamp_len = sizeof stamp;
    line.statement_id = statement_id;
    line.kind = kind;
    channel.fresh = true;
}

void route_server_message(Console& console, LineKind kind, std::string_view message)
{
    if (kind == line_kind::private_echo || kind == line_kind::default_channel) {
        push_channel_message(console.channels.front(), kind, std::nullopt, message, 0, console.clock_hour,
            console.clock_minute);
        return;
    }
    bool shown = false;
    switch (kind) {
    case line_kind::announcement:
        shown = true;
        break;
    case line_kind::event_on_screen:
    case line_kind::event_on_status_line:
        shown = console.show_events;
        break;
    case line_kind::status:
        shown = console.show_status;
        break;
    case line_kind::information:
        shown = console.show_info;
        break;
    default:
        break;
    }
    if (!shown)
        return;
    // Each receiving channel stores its own copy of the line. Default receives it whatever its
    // `shows_server_messages` flag says.
    for (Channel& channel : console.channels)
        if (is_default(channel) || channel.shows_server_messages)
            push_channel_message(channel, kind, std::nullopt, message, 0, console.clock_hour, console.clock_minute);
}

void route_talk_message(Console& console, LineKind kind, std::optional<std::string_view> speaker,
    std::string_view message, std::optional<uint16_t> channel_id, uint32_t statement_id)
{
    if (Channel* channel = talk_channel(console, kind, speaker, channel_id))
        push_channel_message(*channel, kind, speaker, message, statement_id, console.clock_hour,
            console.clock_minute);
}

bool close_server_channel(Console& console, uint16_t channel_id)
{
    Channel* channel = newest_server_channel(console, channel_id);
    if (!channel)
        return false;
    push_channel_message(*channel, line_kind::announcement, std::nullopt, channel_closed_line, 0,
        console.clock_hour, console.clock_minute);
    // From here on `send_target` gives None for this channel, until `open_channel` is called with
    // the same kind and sets the flag again.
    channel->joined = false;
    return true;
}

// The result is a view into `line.text`. It must not be kept past the next message, since a full
// channel overwrites its oldest line in place.
std::string_view channel_line_text(const ChannelLine& line, StampShown stamp)
{
    const std::string_view text = line.text;
    if (stamp == StampShown::Yes)
        return text;
    // `substr` throws when the start lies beyond the end, and a default-made line has `stamp_len`
    // 6 with an empty text; the minimum turns that case into an empty view.
    return text.substr(std::min<size_t>(line.stamp_len, text.size()));
}

StampShown stamps_of(const Console& console)
{
    return console.time_stamps ? StampShown::Yes : StampShown::No;
}

uint32_t open_channel(Console& console, const ChannelKind& kind, std::string_view name, int32_t now)
{
    // Private partners are matched byte for byte here: the server names the
    // partner of the channel it opens.
    const auto same = std::ranges::find_if(console.channels, [&](const Channel& channel) { return channel.kind == kind; });
    uint32_t tab_id = 0;
    if (same != console.channels.end()) {
        tab_id = same->tab_id;
        // For a channel already there `name` is ignored and the tab stays in its list, even a
        // hidden one, unless the selection below brings it into view.
        same->joined = true;
    } else {
        tab_id = console.next_tab_id++;
        Channel channel = new_channel(name, kind, tab_id);
        const auto* server = std::get_if<channel_kind::Server>(&kind);
        if (server && server->id == help_channel_id) {
            // Written before the channel joins the console, so the greeting is its first line.
            push_channel_message(channel, line_kind::announcement, std::nullopt, help_channel_greeting, 0,
                console.clock_hour, console.clock_minute);
            // The greeting alone does not mark the tab.
            channel.fresh = false;
        }
        console.channels.push_back(std::move(channel));
        // The new tab goes to the right end of the shown ones. If the row is full, the re-flow
        // puts it at the front of `hidden_right`, ahead of tabs hidden earlier: with {9} hidden
        // there, new tab 10 gives {10, 9}.
        console.visible.push_back(tab_id);
        arrange_console_tabs(console);
    }
    if (now >= console.auto_select_after)
        select_channel(console, tab_id);
    return tab_id;
}

void select_channel(Console& console, uint32_t tab_id)
{
    Channel* channel = channel_by_tab(console, tab_id);
    if (!channel)
        return;
    channel->unread = false;
    // The tab being left is cleared as well, because `mark_console_tabs` sets the unread mark on
    // the current channel too.
    if (Channel* previous = channel_by_tab(console, console.current))
        previous->unread = false;
    if (!visible_index(console, tab_id)) {
        // The id must leave its hidden list before it enters `visible`, so that it never stands in
        // two lists.
        erase_id(console.hidden_left, tab_id);
        erase_id(console.hidden_right, tab_id);
        // Inserting before the last tab lets the re-flow push out that last tab and not the
        // selected one. With room for three, selecting 5 turns {1, 2, 3} into {1, 2, 5, 3} and
        // then {1, 2, 5}, with 3 first in `hidden_right`.
        const auto at = console.visible.empty() ? console.visible.begin() : console.visible.end() - 1;
        console.visible.insert(at, tab_id);
        arrange_console_tabs(console);
    }
    console.current = tab_id;
    console.scroll.reset();
    console.selection.reset();
    if (!is_default(*channel))
        console.server_messages_button = channel->shows_server_messages;
}

// Works from the left end of `visible`: surplus tabs spill to the right, and spare room is filled
// from `hidden_right`. Tabs hidden on the left come back here only when nothing else is shown.
void arrange_console_tabs(Console& console)
{
    const int64_t width = console.tab_area_width;
    const size_t old_count = console.visible.size();
    size_t fitting = 0;
    // A width of 300 fits three tabs (288), as a fourth would need 384. The 64-bit product cannot
    // overflow for large counts.
    while (fitting < old_count && int64_t(fitting + 1) * tab_width <= width)
        ++fitting;
    if (fitting < old_count) {
        // The surplus goes in as one block at the front, which keeps the tabs in order: with room
        // for three, {1, 2, 3, 4, 5} and hidden {6} become {1, 2, 3} and {4, 5, 6}.
        console.hidden_right.insert(console.hidden_right.begin(), console.visible.begin() + ptrdiff_t(fitting),
            console.visible.end());
        console.visible.resize(fitting);
    } else {
        // `x` is the right edge the next tab would have, so a tab is taken only while it fits
        // whole.
        for (int64_t x = int64_t(old_count + 1) * tab_width; x <= width && !console.hidden_right.empty();
             x += tab_width) {
            console.visible.push_back(console.hidden_right.front());
            console.hidden_right.erase(console.hidden_right.begin());
        }
    }
    // Keeps one tab in view even when the area is narrower than a tab, provided one is hidden on
    // the left.
    if (console.visible.empty() && !console.hidden_left.empty())
        move_last_left_to_visible(console);
}

void switch_channel_tab(Console& console, TabDirection direction)
{
    // When the arrow buttons have scrolled the current tab out of view, there is no starting point
    // and the key does nothing.
    const auto index = visible_index(console, console.current);
    if (!index)
        return;
    const size_t i = *index;
    if (direction == TabDirection::Left) {
        if (i > 0) {
            select_channel(console, console.visible[i - 1]);
        } else if (!console.hidden_left.empty()) {
            move_last_left_to_visible(console);
            arrange_console_tabs(console);
            // The shift and the re-flow change positions, so the current tab's index is looked up
            // again before its left neighbour is taken.
            if (const auto now = visible_index(console, console.current); now && *now > 0)
                select_channel(console, console.visible[*now - 1]);
        } else {
            // The first of all tabs: wrap round to the last.
            while (!console.hidden_right.empty() && !console.visible.empty()) {
                // Each step hides the first tab and lets the re-flow take the next from the right.
                // With room for two, {0, 1} and hidden {2} become {1, 2}, and 2 is selected.
                move_first_visible_to_left(console);
                arrange_console_tabs(console);
            }
            if (!console.visible.empty())
                select_channel(console, console.visible.back());
        }
        return;
    }
    if (i + 1 < console.visible.size()) {
        select_channel(console, console.visible[i + 1]);
    } else if (!console.hidden_right.empty()) {
        // The row moves one place to bring the next tab in. With room for two and tab 1 current,
        // {0, 1} and hidden {2} become {1, 2}; tab 1 is now at index 0 and 2 is selected.
        move_first_visible_to_left(console);
        arrange_console_tabs(console);
        if (const auto now = visible_index(console, console.current); now && *now + 1 < console.visible.size())
            select_channel(console, console.visible[*now + 1]);
    } else {
        // The last of all tabs: wrap round to the first.
        while (!console.hidden_left.empty()) {
            // Tabs return one at a time from the nearest, so the first of all tabs ends at the
            // front while the overflow goes to `hidden_right`.
            move_last_left_to_visible(console);
            arrange_console_tabs(console);
        }
        if (!console.visible.empty())
            select_channel(console, console.visible.front());
    }
}

void scroll_tabs_left(Console& console)
{
    if (console.hidden_left.empty())
        return;
    move_last_left_to_visible(console);
    arrange_console_tabs(console);
}

void scroll_tabs_right(Console& console)
{
    // The second check guards `move_first_visible_to_left`, which reads the front of `visible`.
    if (console.hidden_right.empty() || console.visible.empty())
        return;
    move_first_visible_to_left(console);
    arrange_console_tabs(console);
}

std::optional<Channel> remove_current_channel(Console& console)
{
    const auto found = std::ranges::find_if(console.channels,
        [&](const Channel& channel) { return channel.tab_id == console.current; });
    if (found == console.channels.end() || is_default(*found))
        return std::nullopt;
    // The id is copied because erasing the channel invalidates `found`.
    const uint32_t id = found->tab_id;
    std::optional<uint32_t> neighbour;
    // The neighbour has to be chosen while the tab still has a place in the row. The right one is
    // preferred: from {0, 3, 4}, closing 3 selects 4, and closing 4 selects 3.
    if (const auto index = visible_index(console, id)) {
        if (*index + 1 < console.visible.size())
            neighbour = console.visible[*index + 1];
        else if (*index > 0)
            neighbour = console.visible[*index - 1];
    }
    Channel removed = std::move(*found);
    console.channels.erase(found);
    erase_id(console.hidden_left, id);
    erase_id(console.visible, id);
    erase_id(console.hidden_right, id);
    arrange_console_tabs(console);
    // There is no neighbour when the closed tab was hidden or stood alone in the row; then the
    // first tab shown after the re-flow is taken, or Default (0) if none is.
    const uint32_t next = neighbour.value_or(console.visible.empty() ? 0 : console.visible.front());
    // An id no channel has, so that only the selected tab's mark is cleared.
    console.current = console.next_tab_id;
    select_channel(console, next);
    return removed;
}

void clear_channel(Console& console)
{
    if (Channel* channel = channel_by_tab(console, console.current)) {
        channel->lines.clear();
        // Without this reset, a channel cleared at one line would not blink for its next line, as
        // the count would be 1 both times.
        channel->marked_count = 0;
    }
    console.scroll.reset();
    console.selection.reset();
}

void begin_tab_drag(Console& console, size_t index, int32_t pointer_x, int32_t tab_left)
{
    if (index >= console.visible.size())
        return;
    // The drag remembers the tab's id and not its index, because swaps during the drag change the
    // index.
    console.tab_drag = { true, console.visible[index], int32_t(index) * tab_width, pointer_x - tab_left };
}

void drag_console_tab(Console& console, int32_t pointer_x, int32_t console_x)
{
    TabDrag& drag = console.tab_drag;
    if (!drag.active)
        return;
    // The furthest left edge that keeps the tab inside the area, 640 for a width of 736. The lower
    // bound of 0 is needed because `std::clamp` requires its limits in order.
    const int32_t high = std::max(0, console.tab_area_width - tab_width);
    // With the pointer at 300, the console at 10 and a grab offset of 20, the offset is 300 - 30 -
    // 18 = 252.
    drag.x_offset = std::clamp(pointer_x - (console_x + drag.grab_offset) - 18, 0, high);
    const auto index = visible_index(console, drag.tab_id);
    if (!index)
        return;
    const size_t k = *index;
    // A swap needs the tab to be more than half a width away from its slot. At offset 252 a tab in
    // slot 1 (home 96) passes 144 and moves to slot 2; the next call compares with 192 + 48 = 240
    // and swaps again if a tab follows.
    const int32_t home = int32_t(k) * tab_width;
    if (k > 0 && drag.x_offset < home - tab_width / 2)
        std::swap(console.visible[k], console.visible[k - 1]);
    else if (k + 1 < console.visible.size() && drag.x_offset > home + tab_width / 2)
        std::swap(console.visible[k], console.visible[k + 1]);
}

void end_tab_drag(Console& console)
{
    console.tab_drag.active = false;
    arrange_console_tabs(console);
}

void toggle_server_messages(Console& console)
{
    set_server_messages(console, !console.server_messages_button);
}

// Button and channel flag are written together so that they agree; the channel's flag is the one
// `route_server_message` reads.
void set_server_messages(Console& console, bool shown)
{
    console.server_messages_button = shown;
    current_channel(console).shows_server_messages = shown;
}

bool mark_console_tabs(Console& console, int32_t console_width, int32_t clock)
{
    bool changed = false;
    const int32_t width = console_width - 100;
    if (width != console.tab_area_width) {
        console.tab_area_width = width;
        arrange_console_tabs(console);
        changed = true;
    }
    for (Channel& channel : console.channels) {
        if (!channel.fresh)
            continue;
        changed = true;
        // Cleared once handled, so a batch of lines is marked once, however many arrived since the
        // last call.
        channel.fresh = false;
        channel.unread = true;
        const auto count = int32_t(std::min<size_t>(channel.lines.size(), channel_line_limit));
        // A full channel stays at 1000 lines when a new one replaces the oldest, so it gets the
        // unread mark but does not blink again.
        if (count != channel.marked_count) {
            channel.blink_until = clock + 10;
            channel.marked_count = count;
        }
    }
    return changed;
}

SendTarget send_target(Console& console)
{
    const Channel& channel = current_channel(console);
    // Checked before the visit, so a closed channel never uses up the chosen talk mode.
    if (!channel.joined)
        return send_to::None {};
    // The branches build different types, so the lambda names `SendTarget` as its return type;
    // `std::visit` needs the same one for every kind.
    return std::visit(
        [&](const auto& kind) -> SendTarget {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, channel_kind::Default>) {
                // The mode is copied before the reset. Setting the step back to 0 as well makes
                // the next press of the volume button start at yell again.
                const LineKind mode = console.default_talk_mode;
                console.default_talk_mode = line_kind::say;
                console.volume_step = 0;
                return send_to::Default { mode };
            } else if constexpr (std::is_same_v<Kind, channel_kind::Server>) {
                return send_to::Server { kind.id };
            } else {
                return send_to::Private { kind.partner };
            }
        },
        channel.kind);
}

void cycle_talk_volume(Console& console)
{
    static constexpr std::array<LineKind, 3> modes { line_kind::yell, line_kind::whisper, line_kind::say };
    // The step names the mode the next press will set, not the present one: from say at step 0,
    // the first press gives yell and leaves step 1.
    console.default_talk_mode = modes[console.volume_step % 3];
    console.volume_step = (console.volume_step + 1) % 3;
}

void push_input_history(Console& console, std::string_view text)
{
    // Done before the early return, so a line that is not stored also ends browsing. Only the
    // newest entry counts as a repeat: "a", "b", "a" stores all three.
    console.history_cursor = -1;
    if (text.empty() || (!console.history.empty() && console.history.back() == text))
        return;
    if (console.history.size() >= history_limit)
        console.history.pop_front();
    console.history.emplace_back(text);
}

std::optional<std::string> input_history_step(Console& console, HistoryDirection direction, std::string_view current)
{
    // Counts back from the newest entry: with three entries, 0 reads index 2 and 2 reads index 0.
    // The argument must be below the history's size. It returns a copy, which outlasts later
    // changes to the history.
    const auto entry = [&](int32_t from_newest) { return console.history[console.history.size() - 1 - size_t(from_newest)]; };
    if (direction == HistoryDirection::Older && console.history_cursor == -1 && !current.empty()) {
        // The line being edited stays as the newest entry; the step shows
        // the one before it.
        push_input_history(console, current);
        if (console.history.size() < 2)
            return std::nullopt;
        // Set after `push_input_history`, which puts the cursor back to -1. Entry 0 is the line
        // just typed, so the step shows entry 1.
        console.history_cursor = 1;
        return entry(1);
    }
    const auto count = int32_t(console.history.size());
    int32_t& cursor = console.history_cursor;
    if (direction == HistoryDirection::Older) {
        // With an empty history `count` is 0 and the cursor -1, so this returns before `entry`
        // could read anything.
        if (cursor >= count - 1)
            return std::nullopt;
        ++cursor;
    } else {
        if (cursor < -1)
            return std::nullopt;
        --cursor;
    }
    if (cursor >= 0)
        return entry(cursor);
    // From entry 0 a newer step lands on -1 and just clears the input line. From -1 it reaches -2,
    // which stores the typed line, and the push returns the cursor to -1.
    if (cursor == -2)
        push_input_history(console, current);
    return std::string();
}

// The results are views into `text`, so its characters must outlive them.
std::vector<std::string_view> url_words(std::string_view text)
{
    std::vector<std::string_view> words;
    size_t line_start = 0;
    while (line_start <= text.size()) {
        // Without a further line break `find` gives `npos`, which the minimum turns into the end
        // of the text; the start then moves past the end and stops the loop.
        const size_t line_end = std::min(text.find('\n', line_start), text.size());
        const std::string_view line = text.substr(line_start, line_end - line_start);
        size_t word_start = 0;
        while (word_start <= line.size()) {
            const size_t word_end = std::min(line.find(' ', word_start), line.size());
            std::string_view word = line.substr(word_start, word_end - word_start);
            if (word.starts_with("http://") || word.starts_with("https://")) {
                // Trims one character at a time, so a closing ")." goes entirely. It stops at the
                // latest at the slashes of the prefix.
                while (!word.empty() && std::string_view(",.!):;?").find(word.back()) != std::string_view::npos)
                    word.remove_suffix(1);
                words.push_back(word);
            }
            // Skips the one blank. Two blanks in a row give an empty word, which fails the prefix
            // test.
            word_start = word_end + 1;
        }
        line_start = line_end + 1;
    }
    return words;
}

std::vector<uint32_t> open_channel_numbers(const Console& console)
{
    std::vector<uint32_t> numbers;
    const auto add = [&](uint32_t tab_id) {
        const Channel* channel = channel_by_tab(console, tab_id);
        if (!channel)
            return;
        // Default and private tabs give null here and are passed over. A channel the server closed
        // still counts while its tab stands.
        const auto* server = std::get_if<channel_kind::Server>(&channel->kind);
        if (server && server->id < first_own_channel_id)
            numbers.push_back(server->id);
    };
    // Left, visible, right is the order of the whole row, as `hidden_left` ends and `hidden_right`
    // begins next to the shown tabs.
    for (const auto* list : { &console.hidden_left, &console.visible, &console.hidden_right })
        for (const uint32_t tab_id : *list)
            add(tab_id);
    return numbers;
}

bool names_equal_ignore_case(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size())
        if (fold_name_character(render::next_char(a, i)) != fold_name_character(render::next_char(b, j)))
            return false;
    // Both names must be used up: "Ann" and "Anna" agree in every compared character and are told
    // apart only here.
    return i == a.size() && j == b.size();
}

} // namespace qm::client
