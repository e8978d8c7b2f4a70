#pragma once
// The chat console: its channels with their lines, the tab row, the typed
// history and the console's own options.
//
// This module holds the records and the console's constructor.
// FIXME: opening and closing channels, routing talk and server texts,
// selecting and moving tabs come with the console work.
//
// Rules: `channels` is never empty (the "Default" channel is first and is
// never removed); every tab id in the three tab lists belongs to a channel
// and each channel's id stands in exactly one list; tab ids are never
// reused. Times here are the panels' clock in tenths of a second.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::client {

// One numbering for creature talk (0-17) and server texts (18-25).
using TalkKind = uint8_t;

// What a channel talks to.
namespace channel_kind {
struct Default {
    friend bool operator==(const Default&, const Default&) = default;
};
struct Server {
    uint16_t id = 0; // The server's channel number.
    friend bool operator==(const Server&, const Server&) = default;
};
struct Private {
    std::string partner; // The other player's name.
    friend bool operator==(const Private&, const Private&) = default;
};
} // namespace channel_kind
using ChannelKind = std::variant<channel_kind::Default, channel_kind::Server, channel_kind::Private>;

struct ChannelLine {
    std::string text;                   // As shown: time stamp, speaker and ": " when there is one, then the message.
    std::string message;                // The message alone.
    std::optional<std::string> speaker; // Who spoke; none for server messages.
    uint64_t stamp_len = 6;             // Bytes of the time stamp at the start of `text`.
    uint32_t statement_id = 0;          // The server's number of the talk line; 0 none.
    TalkKind kind = 0;                  // Colour, indent and menu entries follow from it.

    friend bool operator==(const ChannelLine&, const ChannelLine&) = default;
};

inline constexpr size_t channel_line_limit = 1000;
inline constexpr size_t history_limit = 1000;

struct Channel {
    std::string name;                 // The tab's label; a private channel's partner.
    std::deque<ChannelLine> lines;    // Oldest first, at most 1000.
    ChannelKind kind;                 // What it talks to.
    uint32_t tab_id = 0;              // The console's own number for it; 0 is Default.
    int32_t blink_until = 0;          // Clock (tenths) until which the tab flashes; 0 never.
    int32_t marked_count = -1;        // Lines when the tab was last marked; -1 at creation.
    bool shows_server_messages = false; // Server messages are copied into it too.
    bool joined = true;               // The server keeps the player in it.
    bool own = false;                 // The player owns it (own private chat channel).
    bool fresh = true;                // Lines came since the last frame.
    bool unread = false;              // The tab shows the unread mark.

    friend bool operator==(const Channel&, const Channel&) = default;
};

// A tab being dragged with the mouse.
struct TabDrag {
    bool active = false;     // A drag is under way.
    uint32_t tab_id = 0;     // The dragged tab.
    int32_t x_offset = 0;    // Its drawn left edge from the tab row's start, pixels.
    int32_t grab_offset = 0; // Where in the tab the press was, pixels.

    friend bool operator==(const TabDrag&, const TabDrag&) = default;
};

// A point of the laid-out console text.
struct ConsolePoint {
    int32_t line = 0;      // Display line.
    int32_t character = 0; // Character in that line.

    friend bool operator==(const ConsolePoint&, const ConsolePoint&) = default;
};

struct ConsoleSelection {
    ConsolePoint anchor; // Where the selection began.
    ConsolePoint caret;  // Where it ends now.

    friend bool operator==(const ConsoleSelection&, const ConsoleSelection&) = default;
};

struct TextRect {
    int32_t x = 0; // Pixels.
    int32_t y = 0; // Pixels.
    int32_t w = 0; // Pixels.
    int32_t h = 0; // Pixels.

    friend bool operator==(const TextRect&, const TextRect&) = default;
};

struct Console {
    std::vector<Channel> channels;          // In creation order; Default first.
    std::vector<uint32_t> hidden_left;      // Tabs scrolled out on the left; the last is nearest.
    std::vector<uint32_t> visible { 0 };    // Tabs shown, left to right.
    std::vector<uint32_t> hidden_right;     // Tabs that do not fit on the right; the first is nearest.
    TabDrag tab_drag;                       // A tab being dragged.
    int32_t tab_area_width = 736;           // Pixels for tabs: the console's width minus 100.
    std::deque<std::string> history;        // Typed lines, oldest first, at most 1000.
    int32_t history_cursor = -1;            // -1 editing a new line; n: the (n+1)-th newest entry shown.
    std::optional<int32_t> scroll;          // Display line at the bottom of the view; none follows the newest.
    uint64_t volume_step = 0;               // 0, 1 or 2: the volume button's cycle.
    TextRect text_rect;                     // The text rectangle of the last frame.
    std::optional<ConsoleSelection> selection; // The selected text.
    uint32_t next_tab_id = 1;               // The next channel's tab id.
    uint32_t current = 0;                   // The current tab; 0 Default.
    int32_t auto_select_after = 0;          // Clock (tenths) before which new channels are not selected.
    uint8_t clock_hour = 0;                 // Local time for the time stamps.
    uint8_t clock_minute = 0;               // Local time for the time stamps.
    bool show_info = false;                 // "Show Info Messages in Console": kind 22.
    bool show_events = true;                // "Show Event Messages in Console": kinds 19 and 20.
    bool show_status = false;               // "Show Status Messages in Console": kind 21.
    bool time_stamps = false;               // "Show Timestamp in Console".
    bool private_in_view = true;            // "Show Private Messages in Game Window".
    bool server_messages_button = false;    // The current channel shows server messages.
    bool selecting = false;                 // The button that began a text selection is held.
    uint8_t default_talk_mode = 1;          // Talk kind of a plain Default line: 1 say, 2 whisper, 3 yell.

    friend bool operator==(const Console&, const Console&) = default;
};

// A console with its "Default" channel; channels opened before clock + 50
// (the first five seconds) do not take the focus.
Console new_console(int32_t clock);

// The current channel: the one with the current tab id, else the first.
const Channel& current_channel(const Console&);

// The channel with that tab id, or null.
const Channel* channel_by_tab(const Console&, uint32_t tab_id);

} // namespace qm::client
