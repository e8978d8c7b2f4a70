/*
 * Draws the record button and the playback bar, reports their clickable regions and turns clicks
 * into changes of the shared recording state. Nothing here starts, stops or moves a recording: a
 * click flips a flag or appends a request for others to act on. The presence of `controls` decides
 * whether anything appears, and the presence of `playback` inside it decides between the button's
 * region and the bar's. The seek track's numbers occur both in its rectangle and in the click
 * handler and have to stay equal.
 */
#include "client/panels/recording_controls.h"

#include "client/screen/panel_state.h"
#include "client/ui/skin_names.h"
#include "render/assets.h"

#include <fmt/format.h>

#include <algorithm>

namespace qm::client {

namespace {

constexpr render::Color white { 255, 255, 255 };

// Gives null both without a recording state and on a live screen. The pointer leads into
// `recordings` and is good only while that state stays in place.
const RecordingControls* playback_controls(const Recordings& recordings)
{
    const auto& controls = recordings.controls;
    return controls && controls->playback ? &*controls : nullptr;
}

// A skin piece's rows [first, first + rows) at (x, y), `width` wide, unless
// the clip leaves nothing of them.
void push_piece_rows(render::Painter& painter, uint64_t piece, int32_t first, int32_t rows, int32_t x, int32_t y, int32_t width)
{
    // The piece number is used as an index without a check, so it has to be a valid one.
    const render::Rect& source = render::skin_pieces[piece];
    // The clip test and the pushed command both take window coordinates, so the origin is added
    // once, here.
    const render::Rect target { x + painter.origin.x, y + painter.origin.y, width, rows };
    if (!render::overlaps(target, painter.clip))
        return;
    render::push_command(painter, render::command::SkinPiece { target.x, target.y, source.x, source.y + first, width, rows });
}

// Centres the text in the rectangle; `shift` moves it right and down by that many pixels, which
// makes a pressed button's label sink with it. Without assets there is no font, and the button
// stays without a label.
void draw_centred_label(render::Painter& painter, const render::Rect& rect, std::string_view label, int32_t shift,
    render::Color colour)
{
    if (!painter.assets)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, 3);
    render::push_text(painter, font, label, rect.x + shift + rect.w / 2, rect.y + shift + (rect.h - font.tallest) / 2,
        colour, render::TextAlign::Centre);
}

} // namespace

// The button moves up by 103 pixels, from 302 to 199, when the inventory is minimised.
render::Rect rec_button_rect(const PanelState& panels, const render::Rect& sidebar)
{
    return { sidebar.x + 126, sidebar.y + (panels.inventory_minimised ? 199 : 302), 43, 13 };
}

// The bar is the bottom 24 rows of the map view: buttons of 20 rows keep 2 rows free above and
// below, the 8-row track keeps 8. The three left buttons repeat every 45 pixels, 43 wide with a
// gap of 2. A value outside the enumeration gives an empty rectangle.
render::Rect playback_control_rect(PlaybackControl control, const render::Rect& map_view)
{
    const auto [x, y, w, h] = map_view;
    switch (control) {
    case PlaybackControl::PlayPause:
        return { x + 2, y + h - 22, 43, 20 };
    case PlaybackControl::Slower:
        return { x + 47, y + h - 22, 43, 20 };
    case PlaybackControl::Faster:
        return { x + 92, y + h - 22, 43, 20 };
    case PlaybackControl::SeekTrack:
        // 141 pixels stay free on each side, hence 282. A view 400 wide has a track of 118, from
        // 141 to 259; at 282 or less the width is 0.
        return { x + 141, y + h - 16, std::max(w - 282, 0), 8 };
    case PlaybackControl::Exit:
        return { x + w - 45, y + h - 22, 43, 20 };
    }
    return {};
}

// The order of the tests matters. A recording name wins even if `wanted` was just switched off, so
// the label offers to stop for as long as the name is set; `wanted` without a name means that the
// recording has not begun yet.
std::optional<std::string> recording_menu_label(const Recordings& recordings)
{
    const auto& controls = recordings.controls;
    if (!controls)
        return std::nullopt;
    if (controls->recording_name)
        return fmt::format("Stop recording ({})", *controls->recording_name);
    if (controls->wanted)
        return "Recording...";
    return "Start recording this game";
}

void draw_rec_button(render::Painter& painter, const PanelScene& scene, const render::Rect& rect)
{
    const auto& controls = scene.recordings.controls;
    if (!controls)
        return;
    // The button stays down and its label red for as long as recording is wanted, not just while
    // the mouse holds it.
    const int32_t state = controls->wanted || looks_pressed(scene.grab, scene.hovered, element::RecButton {}) ? 1 : 0;
    const uint64_t piece = state == 1 ? skin::held(skin::button) : skin::button;
    // The 20-row button squeezed to 13: its top six rows and its bottom seven.
    push_piece_rows(painter, piece, 0, 6, rect.x, rect.y, rect.w);
    push_piece_rows(painter, piece, 13, 7, rect.x, rect.y + 6, rect.w);
    draw_centred_label(painter, rect, "Rec", state, controls->wanted ? render::Color { 255, 64, 64 } : white);
}

// Paints the panel and its black top line first, then the controls, then the clock text. Uses the
// same rectangles and control numbers as the regions, so the pressed look belongs to the button
// under the pointer.
void draw_replay_bar(render::Painter& painter, const PanelScene& scene, const render::Rect& map_view)
{
    const RecordingControls* controls = playback_controls(scene.recordings);
    if (!controls)
        return;
    const PlaybackState& playback = *controls->playback;
    const auto [x, y, w, h] = map_view;
    render::push_skin_piece_tiled(painter, skin::panel, x, y + h - 24, w, 24, 0, 0);
    render::push_fill(painter, { x, y + h - 24, w, 1 }, { 0, 0, 0 });
    for (uint8_t number = 0; number < playback_control_count; ++number) {
        const auto control = PlaybackControl(number);
        const render::Rect rect = playback_control_rect(control, map_view);
        if (control == PlaybackControl::SeekTrack) {
            if (rect.w <= 0)
                continue;
            render::push_fill(painter, rect, { 24, 24, 24 });
            // An empty recording counts as fully played, which also avoids dividing by zero. The
            // product is 64 bits wide so that long recordings do not overflow, and a time past the
            // end is capped. With a track of 118, 30000 of 120000 ms fills 29 pixels.
            const int32_t done = playback.length_ms == 0
                ? rect.w
                : int32_t(uint64_t(rect.w) * std::min(playback.time_ms, playback.length_ms) / playback.length_ms);
            if (done > 0)
                render::push_fill(painter, { rect.x, rect.y, done, rect.h }, { 160, 160, 160 });
            continue;
        }
        const int32_t shift = looks_pressed(scene.grab, scene.hovered, element::ReplayButton { number }) ? 1 : 0;
        render::push_skin_piece_tiled(painter, shift ? skin::held(skin::button) : skin::button, rect.x, rect.y, rect.w, rect.h, 0, 0);
        std::string_view label = "Exit";
        if (control == PlaybackControl::PlayPause)
            label = playback.paused ? "Play" : "Pause";
        else if (control == PlaybackControl::Slower)
            label = "Slower";
        else if (control == PlaybackControl::Faster)
            label = "Faster";
        draw_centred_label(painter, rect, label, shift, white);
    }
    // The bar and its buttons are already drawn at this point; only the clock needs the font.
    if (!painter.assets)
        return;
    const render::Font& font = render::font_by_number(*painter.assets, 3);
    const std::string text = fmt::format("{} / {}  x{}", playback_clock_text(playback.time_ms),
        playback_clock_text(playback.length_ms), speed_text(playback.speed));
    // The text ends 4 pixels left of the Exit button, which starts at w - 45, and grows to the
    // left.
    render::push_text(painter, font, text, x + w - 49, y + h - 24 + (24 - font.tallest) / 2, white, render::TextAlign::Right);
}

// Adds either the one button or the five controls, never both. The seek track keeps its entry even
// when its width is 0.
void append_recording_bar_regions(std::vector<HitRegion>& regions, const Recordings& recordings,
    const PanelState& panels, const render::Rect& sidebar, const render::Rect& map_view)
{
    const auto& controls = recordings.controls;
    if (!controls)
        return;
    if (!controls->playback) {
        regions.push_back({ rec_button_rect(panels, sidebar), element::RecButton {} });
        return;
    }
    for (uint8_t number = 0; number < playback_control_count; ++number)
        regions.push_back({ playback_control_rect(PlaybackControl(number), map_view), element::ReplayButton { number } });
}

// Does nothing without a recording state. A second click before anything has reacted simply takes
// the wish back.
void click_rec_button(Recordings& recordings)
{
    if (auto& controls = recordings.controls)
        controls->wanted = !controls->wanted;
}

// Each click appends one request, so several quick clicks are kept in order and none replaces
// another. `pointer_x` matters only for the seek track.
void click_playback_control(Recordings& recordings, PlaybackControl control, const render::Rect& map_view,
    int32_t pointer_x)
{
    auto& controls = recordings.controls;
    if (!controls)
        return;
    PlaybackRequest request;
    switch (control) {
    case PlaybackControl::PlayPause:
        request.kind = PlaybackRequestKind::PauseOrPlay;
        break;
    case PlaybackControl::Slower:
        request.kind = PlaybackRequestKind::HalfSpeed;
        break;
    case PlaybackControl::Faster:
        request.kind = PlaybackRequestKind::DoubleSpeed;
        break;
    case PlaybackControl::Exit:
        request.kind = PlaybackRequestKind::Stop;
        break;
    case PlaybackControl::SeekTrack: {
        // Without a playback the length counts as 0, and the request seeks to 0.
        const uint64_t length = controls->playback ? controls->playback->length_ms : 0;
        // At least 1, unlike the drawn track, because it is the divisor below.
        const int32_t width = std::max(map_view.w - 282, 1);
        // A pointer beside the track counts as its nearer end.
        const int32_t along = std::clamp(pointer_x - (map_view.x + 141), 0, width);
        request.kind = PlaybackRequestKind::Seek;
        // With a view at 0 that is 400 wide, a pointer at 200 lies 59 along a track of 118; for a
        // length of 120000 ms that asks for 60000.
        request.value = uint64_t(double(length) * double(along) / double(width));
        break;
    }
    }
    controls->playback_requests.push_back(request);
}

// Minutes are not split into hours: 65000 ms gives 1:05 and 3725000 ms gives 62:05. Parts of a
// second are dropped.
std::string playback_clock_text(uint64_t ms)
{
    return fmt::format("{}:{:02}", ms / 60000, ms / 1000 % 60);
}

std::string speed_text(double speed)
{
    // fmt's shortest form of a double: 1, 0.5, 0.0625, 64.
    return fmt::format("{}", speed);
}

} // namespace qm::client
