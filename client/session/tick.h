#pragma once
// The per-frame tick: the game loop's turn of work between input and
// drawing, and the hand-over of the game screen's queued requests and
// commands to the network.
//
// FIXME: the session events, the watchdog, dialog time-outs, walking, the
// update messages, recording and playback; until then the tick moves the
// clock and sends what the screen queued.

#include <string>

namespace qm::client {

struct App;

// One turn's work; whether something changed that needs a new frame.
bool tick(App&);

// Sends the live game screen's queued connection requests and commands.
void dispatch_requests(App&);

// Called after input has reached the screen.
void flush_requests(App&);

// "Quillmere", or with the playback's status line while a recording plays.
std::string window_title(const App&);

} // namespace qm::client
