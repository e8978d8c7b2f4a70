#pragma once
// The chat console: its channels with their lines, the tab row, the input
// line with its focus, the typed history, the height the player dragged the
// console area to and the console's own options.
//
// This module holds the records and everything that changes them as
// channels: creating the console, putting lines into channels and deciding
// which channel a server text or a creature's talk goes to, opening,
// selecting, switching, re-flowing, dragging and closing tabs, the unread
// marks, the send target of the input line with the volume button's cycle,
// and the typed history. Wrapping and drawing are console_layout's, the
// menus and saved channels console_menus', the typed line chat_input's.
//
// Rules: `channels` is never empty (the "Default" channel is first and is
// never removed); every tab id in the three tab lists belongs to a channel
// and each channel's id stands in exactly one list; tab ids are never
// reused. Times here are the panels' clock in tenths of a second. Nothing
// here fails: an unknown tab id does nothing, or falls back to the first
// channel.

#include "client/ui/text_field.h"
#include "protocol/client_commands.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::client {

// What a line is: `protocol::kind_number` of its talk or text kind.
using LineKind = uint8_t;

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
    LineKind kind = 0;                  // Colour, indent and menu entries follow from it.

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
    TextField input_line = new_text_field(input_line_max_length); // The line being typed.
    bool input_focus = false;               // The input line has the keyboard focus.
    int32_t wanted_height = 0;              // Height of the console area the player asked for; the layout clamps it.

    friend bool operator==(const Console&, const Console&) = default;
};

// The kinds of line the console names.
namespace line_kind {
inline constexpr LineKind say = protocol::kind_number(protocol::TalkKind::Say);
inline constexpr LineKind whisper = protocol::kind_number(protocol::TalkKind::Whisper);
inline constexpr LineKind yell = protocol::kind_number(protocol::TalkKind::Yell);
inline constexpr LineKind private_message = protocol::kind_number(protocol::TalkKind::PrivateMessage);
inline constexpr LineKind channel = protocol::kind_number(protocol::TalkKind::Channel);
inline constexpr LineKind announcement = protocol::kind_number(protocol::server::TextKind::Announcement);
inline constexpr LineKind event_on_screen = protocol::kind_number(protocol::server::TextKind::EventOnScreen);
inline constexpr LineKind event_on_status_line = protocol::kind_number(protocol::server::TextKind::EventOnStatusLine);
inline constexpr LineKind status = protocol::kind_number(protocol::server::TextKind::Status);
inline constexpr LineKind information = protocol::kind_number(protocol::server::TextKind::Information);
inline constexpr LineKind failure = protocol::kind_number(protocol::server::TextKind::Failure);
inline constexpr LineKind private_echo = protocol::kind_number(protocol::server::TextKind::PrivateEcho);
inline constexpr LineKind default_channel = protocol::kind_number(protocol::server::TextKind::DefaultChannel);
} // namespace line_kind

// ----------------------------------------------------------------------------
// The console and its lines.

// A console with its "Default" channel; channels opened before clock + 50
// (five seconds from now) do not take the focus. Pass the clock of the
// moment the console is made (a console made on entering the game must
// not count from the screen's start, or the channels the server restores
// at login take the focus).
Console new_console(int32_t clock);

// A new console that keeps the five options the console options dialog
// and the settings file set.
Console new_console_keeping_options(const Console& old, int32_t clock);

// The current channel: the one with the current tab id, else the first.
const Channel& current_channel(const Console&);
Channel& current_channel(Console&);

// The channel with that tab id, or null.
const Channel* channel_by_tab(const Console&, uint32_t tab_id);
Channel* channel_by_tab(Console&, uint32_t tab_id);

// The newest server channel with that id, or null.
Channel* newest_server_channel(Console&, uint16_t channel_id);

// Appends a line stamped "HH:MM " (the stamp is made whether or not stamps
// are shown), dropping the oldest line beyond 1000, and sets `fresh`.
void push_channel_message(Channel&, LineKind, std::optional<std::string_view> speaker, std::string_view message,
    uint32_t statement_id, uint8_t hour, uint8_t minute);

// A server text: kind 18 always, 19 and 20 with `show_events`, 21 with
// `show_status`, 22 with `show_info`, into Default and every channel that
// shows server messages; 24 and 25 into Default alone whatever the options;
// other kinds nowhere.
void route_server_message(Console&, LineKind, std::string_view message);

// A creature's talk into its channel: private messages to the partner's
// newest private tab (names folded) or Default, channel talk to the newest
// server channel with that id (dropped without one), kinds 6-8 dropped,
// the rest to Default. The caller leaves out what the ignore list hides.
void route_talk_message(Console&, LineKind, std::optional<std::string_view> speaker, std::string_view message,
    std::optional<uint16_t> channel_id, uint32_t statement_id);

// The server closed a channel: the newest server channel with that id gets
// the closing line and is no longer joined; its tab stays. False when the
// console has no such channel.
bool close_server_channel(Console&, uint16_t channel_id);

// The line as shown, or without its time stamp.
enum class StampShown : uint8_t { No = 0, Yes = 1 };
std::string_view channel_line_text(const ChannelLine&, StampShown);
StampShown stamps_of(const Console&);

// ----------------------------------------------------------------------------
// Tabs.

// Opens a tab for the kind, or finds the one there (a private partner's
// name compared byte for byte, a server channel by id, Default); the
// channel is joined again. Selects it once `now` reaches
// `auto_select_after`. The help channel (7) starts with its greeting.
uint32_t open_channel(Console&, const ChannelKind&, std::string_view name, int32_t now);

// Makes the tab current, bringing it into view in place of the rightmost
// visible tab; the view follows the newest line and the selection goes.
// Nothing happens for an id without a channel.
void select_channel(Console&, uint32_t tab_id);

enum class TabDirection : uint8_t { Left = 0, Right = 1 };

// Tab and Shift+Tab: the neighbouring tab, scrolling the row at its ends
// and wrapping round past the first and the last of all tabs.
void switch_channel_tab(Console&, TabDirection);

// The tab row's arrow buttons; the current tab may end up hidden.
void scroll_tabs_left(Console&);
void scroll_tabs_right(Console&);

// Re-flows the three tab lists for `tab_area_width`.
void arrange_console_tabs(Console&);

// Closes the current tab and selects its neighbour; returns the closed
// channel (its owner tells the server). Nothing for Default.
std::optional<Channel> remove_current_channel(Console&);

// Drops every line of the current channel; the view follows the newest
// line again and the selection goes.
void clear_channel(Console&);

// Tab dragging: a press on the visible tab at `index` whose left edge is
// at `tab_left`, pointer moves (at most one swap each) and the release.
void begin_tab_drag(Console&, size_t index, int32_t pointer_x, int32_t tab_left);
void drag_console_tab(Console&, int32_t pointer_x, int32_t console_x);
void end_tab_drag(Console&);

// Ctrl+M and the server-messages button toggle; the tab menu sets.
void toggle_server_messages(Console&);
void set_server_messages(Console&, bool shown);

// Once a frame: the tab area follows the console's width, and channels
// with new lines get the unread mark and, with a changed line count, blink
// for a second from `clock` (tenths). True when the tab row changed.
bool mark_console_tabs(Console&, int32_t console_width, int32_t clock);

// ----------------------------------------------------------------------------
// The input line's target, the volume button and the history.

namespace send_to {
struct None {
    friend bool operator==(const None&, const None&) = default;
};
struct Default {
    LineKind mode = line_kind::say; // Say, whisper or yell.
    friend bool operator==(const Default&, const Default&) = default;
};
struct Server {
    uint16_t id = 0;
    friend bool operator==(const Server&, const Server&) = default;
};
struct Private {
    std::string partner;
    friend bool operator==(const Private&, const Private&) = default;
};
} // namespace send_to
using SendTarget = std::variant<send_to::None, send_to::Default, send_to::Server, send_to::Private>;

// Where the typed line goes; None once the server closed the channel.
// Taking a Default target resets the talk mode to say, so a whisper or a
// yell chosen with the volume button lasts one line.
SendTarget send_target(Console&);

// The volume button: yell, whisper, say, yell, ...
void cycle_talk_volume(Console&);

// Stores a sent line: empty lines and a repeat of the newest entry are not
// stored; the history keeps 1000 entries; the cursor goes back to a new
// line.
void push_input_history(Console&, std::string_view text);

enum class HistoryDirection : uint8_t { Older = 0, Newer = 1 };

// Shift+Up and Shift+Down: the text the input line shows next, or none
// when nothing changes. The line being edited is never lost: stepping
// older from a new line keeps it as the newest entry, and stepping newer
// from a new line stores it and clears the input line.
std::optional<std::string> input_history_step(Console&, HistoryDirection, std::string_view current);

// The web addresses in a text, as slices of it in text order: each line is
// split at blanks, a word counts when it begins with "http://" or
// "https://" (lower case, nothing before it), and the characters , . ! ) :
// ; ? are trimmed off its end. The one link finder of the program: the
// console and the login screen's notice box both use it.
std::vector<std::string_view> url_words(std::string_view text);

// Channel ids from 8 on are channels players open for themselves (private
// chats); the ones below are the server's public channels.
inline constexpr uint16_t first_own_channel_id = 8;

// The ids below 8 of the server channels with a tab, in the order of the
// tab row, for the settings file's open channels.
std::vector<uint32_t> open_channel_numbers(const Console&);

// UTF-8 names equal with A-Z and the characters 192-222 folded to small
// letters; nothing else is folded.
bool names_equal_ignore_case(std::string_view, std::string_view);

} // namespace qm::client
