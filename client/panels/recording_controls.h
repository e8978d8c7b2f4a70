#pragma once
// What the game screen keeps of recordings, and the two small pieces of
// user interface that belong to them: the sidebar's "Rec" button of a live
// game, and the playback bar along the bottom of the map view while a
// recording plays.
//
// The recording state (`RecordingControls`) is set up by the shell on every
// screen, live or played back: the Rec button toggles `wanted`, which the
// tick reads to start and end the recorder; on a played-back screen the
// replay publishes its position into `playback`, and the bar's clicks queue
// `playback_requests`, which the replay carries out. The regions and the
// drawing come from the same geometry functions, so what is drawn and what
// can be clicked cannot drift apart.

#include "client/screen/panel_scene.h"
#include "client/screen/recording_state.h"
#include "client/ui/elements.h"
#include "render/painter.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// The playback bar's controls, in region order.
enum class PlaybackControl : uint8_t {
    PlayPause = 0,
    Slower = 1,
    Faster = 2,
    SeekTrack = 3,
    Exit = 4,
};

inline constexpr size_t playback_control_count = 5;

// The Rec button's 43 x 13 rectangle for the sidebar's rectangle.
render::Rect rec_button_rect(const PanelState&, const render::Rect& sidebar);

// The rectangle of a playback control over the map view's rectangle. The
// seek track is max(w - 282, 0) wide.
render::Rect playback_control_rect(PlaybackControl, const render::Rect& map_view);

// The Rec button's tooltip: none without a recording state.
std::optional<std::string> recording_menu_label(const Recordings&);

// Draws the sidebar's "Rec" button into its 43 x 13 rectangle; nothing
// without a recording state.
void draw_rec_button(render::Painter&, const PanelScene&, const render::Rect&);

// Draws the playback bar over the map view while a recording plays.
void draw_replay_bar(render::Painter&, const PanelScene&, const render::Rect& map_view);

// Appends the "Rec" button's region on a live screen, or the five playback
// controls' regions on a played-back one; nothing without a recording state.
void append_recording_bar_regions(std::vector<HitRegion>&, const Recordings&, const PanelState&,
    const render::Rect& sidebar, const render::Rect& map_view);

// A click on the Rec button: toggles the wish to record.
void click_rec_button(Recordings&);

// A release over a playback control queues its request; on the seek track
// `pointer_x` decides the time.
void click_playback_control(Recordings&, PlaybackControl, const render::Rect& map_view, int32_t pointer_x);

// "{m}:{ss}" of a time in ms.
std::string playback_clock_text(uint64_t ms);

// A speed in its shortest decimal form: 1, 0.5, 0.0625, 64.
std::string speed_text(double speed);

} // namespace qm::client
