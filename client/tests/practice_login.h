#pragma once
// Into the practice world through the program's window, as a player comes
// in: the start-up greeting, the log-in dialog from the login menu, the
// account and password typed, the first character of the list taken, and
// the new player's first hint closed. Shared by the window tests that play
// in the practice world, each with a server and a window of its own.
//
// Every step waits for what the player would see or what the server
// received, with limits generous enough for a loaded machine; a step that
// does not come fails the test fatally (call it inside
// ASSERT_NO_FATAL_FAILURE).

#include "client/tests/player_window.h"
#include "client/ui/layout.h"
#include "render/painter.h"
#include "content/format/pictures.h"
#include "tools/practice-server/tests/running_server.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::client::testing {

// What the log-in went through.
struct PracticeArrival {
    content::Picture login; // The login screen before the log-in.
    content::Picture world; // The world, once the hint is closed.
};

// Logs the window in as "Aldric" with account 4711 and "practice".
void enter_practice_world(const PlayerWindow&, const practice::testing::RunningServer&, PracticeArrival* arrival = nullptr);

// A player of the practice world: a server, a folder and a window of its
// own, so that such tests run side by side.
struct PracticeSession {
    explicit PracticeSession(const std::string& name);

    // Starts the window and enters the world; the player stands at the
    // arrival point, the square's middle.
    void enter();

    practice::testing::RunningServer server;
    Scratch scratch;
    std::optional<PlayerWindow> window;
    PracticeArrival arrival;
};

// The fixture of the tests that play in a session: entered before each
// test, and the program ended cleanly after it.
class PracticeTest : public ::testing::Test {
protected:
    explicit PracticeTest(const std::string& name)
        : session(name)
    {
    }
    void SetUp() override;
    void TearDown() override;

    PracticeSession session;
};

// Presses a walking key until the server has moved the player one step
// more: the program drops a key that comes while it still waits for the
// server's answer to a step the same way, so the key is pressed again, at
// most `presses` times. Whether the player moved.
bool step_by_key(const PlayerWindow&, const practice::testing::RunningServer&, std::string_view key, int presses = 3);

// The times `text` stands in `log`.
std::size_t lines_holding(const std::string& log, std::string_view text);

// The pixels that differ over the whole window.
long screen_change(const content::Picture& before, const content::Picture& after);

// The screen layout of the window at the tests' size.
const ScreenLayout& window_layout();

// The middle of a rectangle, where a test clicks it.
render::Point middle(const render::Rect&);

} // namespace qm::client::testing
