#pragma once
// The player's preferences as the settings file holds them.
//
// `Settings` is the record of the settings file: hotkeys, lists, option
// flags, window placement, message filters, the VIP list. `GraphicsSettings`
// is the graphics part kept beside it: renderer, present mode, frame cap,
// scale, filter and two overlays. Both are plain values; the file's reader
// and writer, the imports of older files and the bridge to the game screen
// are modules of their own in this folder.
//
// There are two default sets of `Settings`: `default_settings`, what a new
// game screen and the import of the older client's file start from, and
// `settings_file_defaults`, what the settings file's reader starts from and
// what a missing or broken file falls back to (more message kinds shown, and
// the classic controls). The graphics defaults are the member initialisers
// of `GraphicsSettings`.

#include "client/settings/key_map.h"
#include "types/latin1.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// The hotkey tables have one entry per key: F1 to F12 alone, with Shift
// and with Ctrl.
inline constexpr std::size_t HOTKEY_COUNT = 36;

struct Hotkey {
    Latin1String text;         // What the key says or does; empty for an unused key.
    bool send_at_once = false; // Sent as soon as the key is pressed, instead of put on the input line.

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// A hotkey of the walking-keys mode, which names its own key.
struct WasdHotkey {
    std::string text;          // UTF-8; empty for an unused entry.
    KeyCode key = 0;           // The key in hotkey canonical form; 0 for none.
    bool send_at_once = false; // Sent as soon as the key is pressed.

    friend bool operator==(const WasdHotkey&, const WasdHotkey&) = default;
};

// A side window kept in the sidebar's column.
struct ColumnWindow {
    std::int32_t window = 0; // The window's number.
    std::int32_t height = 0; // Its height in pixels.

    friend bool operator==(const ColumnWindow&, const ColumnWindow&) = default;
};

struct VipEntry {
    Latin1String note;         // The player's note on the VIP.
    std::int32_t creature = 0; // The creature number.
    std::int32_t type = 0;     // The VIP's mark (an icon number).
    bool notify = false;       // Tell the player when the VIP logs in.

    friend bool operator==(const VipEntry&, const VipEntry&) = default;
};

// An entry of the white list or the ignore list.
struct ListedName {
    Latin1String name;  // The character's name.
    bool in_use = true; // Entries not in use are not written to the file.

    friend bool operator==(const ListedName&, const ListedName&) = default;
};

struct WindowPlacement {
    std::int32_t x = 0;        // Outer position, physical pixels.
    std::int32_t y = 0;        // Outer position, physical pixels.
    std::int32_t width = 600;  // Inner size, physical pixels.
    std::int32_t height = 400; // Inner size, physical pixels.
    bool maximised = false;    // The window was maximised.

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The full-screen mode; a width of 0 means none was chosen, and it is then
// not written.
struct FullscreenMode {
    std::int32_t width = 0;  // Pixels.
    std::int32_t height = 0; // Pixels.
    std::int32_t depth = 0;  // Bits per pixel.

    friend bool operator==(const FullscreenMode&, const FullscreenMode&) = default;
};

// Which kinds of message the console shows.
struct MessageFilters {
    bool info = false;            // Information messages.
    bool event = true;            // Event messages.
    bool status = false;          // Status messages.
    bool time_stamps = false;     // A time stamp before each line.
    bool private_messages = true; // Private messages in the default channel.

    friend bool operator==(const MessageFilters&, const MessageFilters&) = default;
};

struct Settings {
    std::vector<Hotkey> hotkeys = std::vector<Hotkey>(HOTKEY_COUNT);              // The hotkey table, HOTKEY_COUNT entries.
    std::vector<ColumnWindow> column_windows;                                     // Side windows of the column, in order.
    std::vector<std::int32_t> open_dialogs;                                       // Side windows open at quit (3 and 4, 1 or 2, 5, then kinds + 5).
    std::vector<std::int32_t> open_channels;                                      // Numbered chat channels open at quit, below 8.
    std::vector<VipEntry> vip_entries;                                            // The VIP list.
    std::vector<ListedName> white_list;                                           // Names whose messages always come through.
    std::vector<ListedName> ignore_list;                                          // Names whose messages are dropped.
    std::vector<std::int32_t> known_hints;                                        // Tutorial hints already given (numbers below 256 in use).
    std::vector<WasdHotkey> wasd_hotkeys = std::vector<WasdHotkey>(HOTKEY_COUNT); // The walking-keys hotkey table, HOTKEY_COUNT entries.
    WindowPlacement window;                                                       // Window position and size at quit.
    FullscreenMode fullscreen;                                                    // The full-screen mode, if any.
    std::int32_t creature_info = 2;                                               // What is drawn over creatures (names, bars).
    std::int32_t confine_framerate = 0;                                           // Kept from the older client; not used.
    std::int32_t console_height = 0;                                              // Wanted console height, logical pixels; 0 for the default.
    std::int32_t automap_zoom = 2;                                                // The automap view's zoom step.
    std::array<std::int32_t, 3> buddy_sort { 2, 1, 0 };                           // The VIP list's three sort keys, most significant first.
    std::int32_t last_motd = 0;                                                   // Number of the last message of the day seen.
    std::int32_t attack_mode = 2;                                                 // 1 offensive, 2 balanced, 3 defensive.
    std::int32_t chase_mode = 0;                                                  // 0 stand while fighting, 1 chase.
    std::int32_t engine = -1;                                                     // Kept from the older client; not used.
    bool test_server = false;                                                     // Connect to the test server.
    bool windows_mouse_pointer = true;                                            // The desktop's pointer instead of the game's.
    bool light_effects = true;                                                    // Draw light and darkness.
    bool textual_effects = true;                                                  // Draw animated texts over the map.
    bool no_stretching = false;                                                   // Keep the map view at 480 x 352.
    bool buddy_hide_offline = false;                                              // Hide VIPs that are not logged in.
    MessageFilters messages;                                                      // Which messages the console shows.
    bool classic_control = false;                                                 // Right click uses, both buttons look.
    bool auto_chase_off = true;                                                   // Attacking does not switch chasing on.
    bool secure_mode = true;                                                      // Unmarked characters cannot be attacked.
    bool show_new_hints = true;                                                   // Show tutorial hints not yet given.
    bool level_bar = true;                                                        // Show the level progress bar.
    bool magic_level_bar = true;                                                  // Show the magic level progress bar.
    bool wasd = true;                                                             // Walking-keys mode: letters walk, chat needs Enter.

    friend bool operator==(const Settings&, const Settings&) = default;
};

// What a new game screen and the older client's import start from.
[[nodiscard]] Settings default_settings();

// What the settings file's reader starts from, and what a missing or broken
// settings file gives: `default_settings` with info, event, status and
// private messages shown and the classic controls.
[[nodiscard]] Settings settings_file_defaults();

enum class RendererChoice : std::uint8_t {
    Cpu,        // Draw on the CPU.
    Integrated, // The first integrated GPU adapter.
    Discrete,   // The first discrete GPU adapter.
};

enum class PresentMode : std::uint8_t {
    Vsync,     // Wait for the display's refresh.
    Mailbox,   // Replace a waiting frame, never tear.
    Unlimited, // Present at once; may tear.
};

enum class ScaleFilter : std::uint8_t {
    Nearest, // Plain nearest-neighbour at fractional scales.
    Sharp,   // Sharp bilinear at fractional scales.
};

inline constexpr double MIN_SCALE = 1.0;
inline constexpr double MAX_SCALE = 8.0;
inline constexpr std::uint32_t MIN_FRAME_CAP = 10;  // Frames per second; caps below are raised to it.
inline constexpr std::uint32_t MAX_FRAME_CAP = 240; // Frames per second; caps above are lowered to it.

struct GraphicsSettings {
    std::optional<double> scale;                        // The presentation scale, MIN_SCALE to MAX_SCALE; none for the window's own scale factor ("auto").
    std::uint32_t frame_cap = 60;                       // Frames per second at most; 0 for no cap.
    ScaleFilter filter = ScaleFilter::Sharp;            // How the GPU path presents fractional scales.
    bool connection_info = false;                       // Show the connection-quality overlay.
    bool framerate = false;                             // Show the frame rate in the corner.
    RendererChoice renderer = RendererChoice::Discrete; // Where frames are drawn.
    PresentMode present_mode = PresentMode::Vsync;      // The GPU present mode.

    friend bool operator==(const GraphicsSettings&, const GraphicsSettings&) = default;
};

// The frame cap as stored: 0 stays "no cap", anything else is clamped to
// MIN_FRAME_CAP..MAX_FRAME_CAP.
[[nodiscard]] std::uint32_t clamp_frame_cap(std::uint64_t frames_per_second);

} // namespace qm::client
