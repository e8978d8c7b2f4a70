// The game screen's copies, in a unit of their own: they are the most
// costly functions of the screen to compile, and only tests and tools take
// copies, so no other unit waits on them.

#include "client/screen/game_screen.h"

namespace qm::client {

GameScreen::GameScreen(const GameScreen&) = default;
GameScreen& GameScreen::operator=(const GameScreen&) = default;

} // namespace qm::client
