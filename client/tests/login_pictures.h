#pragma once
// What the window tests of the log-in wait for, drawn here as the program
// draws the same state: the login screen once the start-up fetch brought
// the greeting, and the character list that an accepted log-in opens. A
// window that shows the picture is ready for the player's next key.

#include "client/screen/game_screen.h"
#include "client/tests/player_window.h"
#include "content/format/pictures.h"
#include "protocol/session.h"
#include "render/geometry.h"

#include <chrono>
#include <filesystem>
#include <string_view>

namespace qm::client::testing {

// The login screen of a program started with its settings in `folder`
// (and so with its recordings folder there: six menu buttons), once the
// start-up fetch brought `greeting` ("{number}\n{text}", as servers send it).
GameScreen greeted_login_screen(const std::filesystem::path& folder, std::string_view greeting);

// That screen once the login server accepted the log-in: the character
// list open.
GameScreen listed_characters(GameScreen, const protocol::reply::Accepted&);

// A screen outside the game, drawn at the size of the tests' window, as RGBA.
content::Picture drawn_login_window(const GameScreen&);

// Where the open dialog stands in the tests' window.
render::Rect open_dialog_area(const GameScreen&);

// Waits until the window shows `expected` over `area`, at most `limit`.
bool wait_for_picture(const PlayerWindow&, const content::Picture& expected, const render::Rect& area, std::chrono::milliseconds limit);

} // namespace qm::client::testing
