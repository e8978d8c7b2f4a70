#pragma once
// The per-frame tick: the game loop's turn of work between input and
// drawing, and the hand-over of the game screen's queued requests and
// commands to the network.
//
// A live turn moves the clock, drains the network's session events (those
// of earlier connections are dropped), hands each batch first to the
// recording and then to the game screen, runs the watchdog, the dialog
// time-outs and the updater's messages, dispatches the queued requests and
// commands (each command recorded before it is sent), starts and ends the
// recording, and starts the playback of a chosen recording. During a
// playback the turn drives the replay instead and the live screen waits: its
// session events stay in the channel until the playback ends, and whatever
// the replay's screen queues is dropped, never sent.

#include "client/clock/screen_time.h"
#include "protocol/server_messages.h"

#include <chrono>
#include <span>
#include <string>

namespace qm::client {

struct App;

// One turn's work; whether something changed that needs a new frame.
bool tick(App&);

// Sends the live game screen's queued connection requests and commands.
void dispatch_requests(App&);

// Called after input has reached the screen: live, the queues are sent;
// during a playback the replay remembers the viewer's side windows and its
// screen's queues are dropped.
void flush_requests(App&);

// Ends the recording being written: its time span closed, its pending block
// written, a write failure reported on standard error.
void end_recording(App&, std::chrono::steady_clock::time_point now);

// "Quillmere", or with the playback's status line while a recording plays.
std::string window_title(const App&);

// The effects-log line of a batch ("effects: arrived ... taken ...: ..."),
// empty when the batch holds no effect, animated text or missile. Server
// text has its control characters replaced.
std::string effects_log_line(std::span<const protocol::ServerMessage>, ScreenMs arrival_ms, ScreenMs now_ms);

} // namespace qm::client
