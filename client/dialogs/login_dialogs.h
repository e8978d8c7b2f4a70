#pragma once
// The dialogs on the road of logging in: the account dialog, the character
// list with the account status, the waiting-list countdown, and the
// message-box family (message boxes, wait notices and the leave-game
// question).
//
// The constructors give the dialog values the login flow opens; the content
// builders are the kind stage of `build_dialog`, in content coordinates.
//
// Rules: the account dialog's two fields always start empty and both are
// masked; what the player types lives in the screen's `DialogInput`, never
// in the dialog. The waiting list keeps its width while its count goes down.

#include "client/dialogs/dialog_layout.h"
#include "client/screen/dialog.h"

#include <cstdint>
#include <string>

namespace qm::client {

struct LoginState;

// The widget indices of the account dialog's two fields.
inline constexpr uint64_t account_number_widget = 2;
inline constexpr uint64_t password_widget = 3;
inline constexpr uint64_t account_number_max_length = 8;
inline constexpr uint64_t password_max_length = 29;

// The character list's widget.
inline constexpr uint64_t character_list_widget = 1;
// How long the character list stays open without a key, ms.
inline constexpr ScreenMs character_list_open_ms = 30000;

Dialog account_login_dialog();
// A character list closing `character_list_open_ms` after `now`.
Dialog character_list_dialog(ScreenMs now);
Dialog message_box_dialog(std::string title, std::string text);
Dialog leave_game_dialog();
// "Connecting" / "Your character list is being loaded. Please wait.", untimed.
Dialog character_list_loading_notice();
// "Please wait" / "Please wait for your character list.", closing 2000 ms after `now`.
Dialog character_list_wait_notice(ScreenMs now);
// "Connecting" / "Connecting to the game world. Please wait.", untimed.
Dialog game_world_connecting_notice();
// The server's waiting list: retried `seconds` after `now`.
Dialog waiting_list_dialog(std::string text, uint8_t seconds, ScreenMs now);

// "Trying to reconnect in {} {}{}." for a wait of that many tenths of a second.
std::string reconnect_count_text(int32_t tenths);

// The content stages. Texts from outside are wrapped to `max_width`
// (outside_text_width).
DialogContent message_family_content(const render::Font&, const Dialog&, int32_t max_width);
DialogContent account_login_content();
DialogContent character_list_content(const render::Font&, const LoginState&);
DialogContent waiting_list_content(const render::Font&, const dialog::WaitingList&, ScreenMs now, int32_t max_width);

} // namespace qm::client
