// The game screen's copy, in a unit of its own: it is the most costly
// function of the screen to compile, and only tests and tools take copies,
// so no other unit waits on it.

#include "client/screen/game_screen.h"

namespace qm::client {

GameScreen::GameScreen(const GameScreen&) = default;

} // namespace qm::client
