#pragma once
// What the console offers beyond its lines: the tab menu and the text menu
// with the actions of their entries (codes 35 to 50), saving a channel to
// a text file, the open public channels the settings file keeps, the local
// date and time of the time stamps and the saved files (the program's
// one finder of web addresses, `url_words`, is console.h's).
//
// Saved channels go into a "chats" folder beside the settings file, under
// a name made of safe characters only; the file is opened relative to
// that folder without following links, created 0600 and appended to, so a
// channel name can never reach another file. A failed save says why on
// the status line.
//
// Rules: menus are built from the console as it is and opened at the
// pointer; an action looks its line up again by ring index and acts as if
// there were no line when that index is gone.

#include "client/console/console.h"
#include "client/ui/layout.h"
#include "client/ui/popup_menu.h"
#include "types/error.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::render {
struct Assets;
}

namespace qm::client {

struct GameScreen;

// The local civil time in the system's time zone.
struct LocalTime {
    int16_t year = 1970;
    uint8_t month = 1;   // 1-12.
    uint8_t day = 1;     // 1-31.
    uint8_t weekday = 4; // 0 Sunday, ... 6 Saturday.
    uint8_t hour = 0;    // 0-23.
    uint8_t minute = 0;  // 0-59.
    uint8_t second = 0;  // 0-59.

    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

LocalTime local_now();
// The local time of a second of the system clock.
LocalTime local_time_at(std::time_t);

// "Tue Mar  4 07:05:09 2025": the date line of a saved channel.
std::string format_save_date(const LocalTime&);
std::string channel_save_date();


// The console's menu codes.
namespace console_action {
inline constexpr uint8_t message_to = 35;
inline constexpr uint8_t invite_to_private_chat = 36;
inline constexpr uint8_t exclude_from_private_chat = 37;
inline constexpr uint8_t add_to_vip_list = 38;
inline constexpr uint8_t ignore_player = 39;
inline constexpr uint8_t copy = 40;
inline constexpr uint8_t copy_name = 41;
inline constexpr uint8_t copy_message = 42;
inline constexpr uint8_t select_all = 43;
inline constexpr uint8_t rule_violation = 44;
inline constexpr uint8_t invite_player = 45;
inline constexpr uint8_t exclude_player = 46;
inline constexpr uint8_t close = 47;
inline constexpr uint8_t server_messages = 48;
inline constexpr uint8_t save_window = 49;
inline constexpr uint8_t clear_window = 50;
} // namespace console_action

// The tab menu of the current channel.
PopupMenu channel_tab_menu(const Console&);
// The text menu for the current channel's line under the pointer, if any.
PopupMenu console_text_menu(const GameScreen&, const render::Assets&, std::optional<size_t> line);

// Build the menus and open them at the pointer.
void open_channel_tab_menu(GameScreen&, const render::Assets&, const ScreenLayout&);
void open_console_text_menu(GameScreen&, const render::Assets&, const ScreenLayout&, std::optional<size_t> line);

// Runs a console menu entry (codes 35 to 50) with the menu's context; false
// for any other code, which is not the console's.
bool run_console_menu_action(GameScreen&, const render::Assets&, uint8_t action, uint8_t argument,
    const MenuContext&);

// The file name a channel is saved under: its name in [A-Za-z0-9 _.-]
// (other characters become "_"), leading dots and blanks dropped, at most
// 100 bytes, "channel" when nothing is left; then ".txt".
std::string saved_channel_file_name(std::string_view channel_name);

// The folder saved channels go to: "chats" beside the settings file, or in
// the working directory without one.
std::filesystem::path chats_folder(const std::optional<std::filesystem::path>& settings_path);

// Appends the channel (a date line, then every line) to its file in the
// folder, which is made (0700) when missing; the file's path.
[[nodiscard]] Result<std::filesystem::path> save_channel(const Channel&, StampShown, const std::filesystem::path& folder);

// "Save Window": saves the current channel and says so, or why not, on the
// status line.
void save_current_channel(GameScreen&);

} // namespace qm::client
