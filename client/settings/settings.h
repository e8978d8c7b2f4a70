#pragma once
// The player's preferences as the game screen holds them and the settings
// file keeps them.
//
// `Options` is the one record of what the player sets: hotkeys, the white
// and ignore lists with their switches, the option flags, the VIP list's
// order, the tutorial hints given. The game screen reads and edits it where
// it is kept, in its `Settings`, and the file keeps it under the same names.
// `Settings` is the record of the settings file: the options, and what the
// file keeps of the game screen's other parts (window placement, message
// filters, fight modes, open side windows and channels, the VIP entries),
// which the game screen holds in those parts and gathers back to save
// (screen_settings.h). `GraphicsSettings` is the graphics part kept beside
// it: renderer, present mode, frame cap, scale, filter and two overlays.
// All are plain values; the file's reader and writer, the imports of older
// files and the bridge to the game screen are modules of their own.
//
// The record holds each value in the type the program uses; the file's
// reader and the import convert what the file holds (numbers, Latin-1 text)
// on the way in, and the writer on the way out.
//
// There are three default sets of `Settings`: `default_settings`, what the
// import of the older client's file starts from; `settings_file_defaults`,
// what the settings file's reader starts from and what a missing or broken
// file falls back to (more message kinds shown, and the classic controls);
// and `unread_settings`, what a game screen holds until a settings file is
// applied to it. The graphics defaults are the member initialisers of
// `GraphicsSettings`.

#include "client/settings/key_map.h"
#include "client/update/product_site.h"
#include "types/latin1.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The hotkey tables have 36 entries; those of the "Always" table are F1 to
// F12 alone, with Shift and with Ctrl.
inline constexpr std::size_t HOTKEY_COUNT = 36;

// A hotkey of either table; the keys of the walking-keys mode's table are
// kept beside it in `Options`.
struct Hotkey {
    std::string text;          // UTF-8: what the key says or does; empty for an unused key.
    bool send_at_once = false; // Sent as soon as the key is pressed, instead of put on the input line.

    friend bool operator==(const Hotkey&, const Hotkey&) = default;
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

// What the player sets. The names follow the settings file's nodes
// (`show-new-hints` is `show_new_hints`), except that the VIP list's two say
// `vip_` where the file says `buddy-`.
struct Options {
    std::array<Hotkey, HOTKEY_COUNT> hotkeys {};           // The "Always" table.
    std::array<Hotkey, HOTKEY_COUNT> wasd_hotkeys {};      // The walking-keys mode's table.
    std::array<KeyCode, HOTKEY_COUNT> wasd_hotkey_keys {}; // The keys of the walking-keys mode's table, in hotkey canonical form; 0 for none.
    std::vector<std::string> white_list;                   // UTF-8 names whose messages always come through.
    std::vector<std::string> ignore_list;                  // UTF-8 names whose messages are dropped.
    std::vector<std::uint8_t> known_hints;                 // Tutorial hints already given.
    std::array<std::uint8_t, 3> vip_sort { 2, 1, 0 };      // The VIP list's sort keys, most significant first: 0 name, 1 type, 2 online status.
    std::uint8_t creature_info = 2;                        // Over creatures: 0 nothing, 2 names and bars, other values bars only.
    bool test_server = false;                              // Connect to the test server.
    bool windows_mouse_pointer = true;                     // The desktop's pointer instead of the game's.
    bool light_effects = true;                             // Draw light and darkness.
    bool textual_effects = true;                           // Draw animated texts over the map.
    bool no_stretching = false;                            // Keep the map view at 480 x 352.
    bool vip_hide_offline = false;                         // The VIP list hides VIPs that are not logged in.
    bool classic_control = false;                          // Right click uses, both buttons look.
    bool auto_chase_off = true;                            // Attacking does not switch chasing on.
    bool show_new_hints = true;                            // Show tutorial hints not yet given.
    bool level_bar = true;                                 // Show the level progress bar.
    bool magic_level_bar = true;                           // Show the magic level progress bar.
    // The switches of the ignore and white lists; the file does not keep
    // them, so every start begins with these.
    bool ignore_active = true;            // "Activate Ignore List".
    bool white_list_active = true;        // "Activate White List".
    bool ignore_permanently = false;      // "Ignore Permanently".
    bool allow_permanently = false;       // "Allow Permanently".
    bool ignore_yelling = false;          // "Ignore Yelling".
    bool ignore_private_messages = false; // "Ignore Private Messages".
    bool allow_vips = false;              // "Allow VIPs to message you".

    friend bool operator==(const Options&, const Options&) = default;
};

// The settings file's record: the options, what the file keeps of the game
// screen's other parts, and two values of the older client kept unused.
struct Settings {
    Options options;                          // What the player sets.
    std::vector<ColumnWindow> column_windows; // Side windows of the column, in order.
    std::vector<std::int32_t> open_dialogs;   // Side windows open at quit (3 and 4, 1 or 2, 5, then kinds + 5).
    std::vector<std::int32_t> open_channels;  // Numbered chat channels open at quit, below 8.
    std::vector<VipEntry> vip_entries;        // The VIP list.
    WindowPlacement window;                   // Window position and size at quit.
    FullscreenMode fullscreen;                // The full-screen mode, if any.
    std::int32_t confine_framerate = 0;       // Kept from the older client; not used.
    std::int32_t console_height = 0;          // Wanted console height, logical pixels; 0 for the default.
    std::int32_t automap_zoom = 2;            // The automap view's zoom step.
    std::int32_t last_motd = 0;               // Number of the last message of the day seen.
    std::int32_t attack_mode = 2;             // 1 offensive, 2 balanced, 3 defensive.
    std::int32_t chase_mode = 0;              // 0 stand while fighting, 1 chase.
    std::int32_t engine = -1;                 // Kept from the older client; not used.
    MessageFilters messages;                  // Which messages the console shows.
    ProductPages pages = built_in_product_pages(); // The web pages the menus and dialogs open.
    bool secure_mode = true;                  // Unmarked characters cannot be attacked.
    bool wasd = true;                         // Walking-keys mode: letters walk, chat needs Enter.

    friend bool operator==(const Settings&, const Settings&) = default;
};

// What the older client's import starts from.
[[nodiscard]] Settings default_settings();

// What the settings file's reader starts from, and what a missing or broken
// settings file gives: `default_settings` with info, event, status and
// private messages shown and the classic controls.
[[nodiscard]] Settings settings_file_defaults();

// What a game screen holds until a settings file is applied to it:
// `default_settings` without tutorial hints, so that a screen no file was
// read for (a tool's, a test's) never opens a hint window by itself.
[[nodiscard]] Settings unread_settings();

// The text as the settings file keeps hotkeys and names: one byte per
// character, so that characters from U+0100 on become '?'.
[[nodiscard]] std::string latin1_form(std::string_view utf8);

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
