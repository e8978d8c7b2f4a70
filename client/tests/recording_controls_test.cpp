/*
 * Checks the record button of a live screen and the playback bar of a replay screen without
 * opening a window or a real recording. The helpers build a GameScreen whose recordings.controls
 * decides which of the two appears. Layout tests compare hit regions, drawing tests paint into a
 * DrawList and read its commands back, and the click test looks at the queued requests. Regions,
 * drawing and seeking use the same 400 by 300 view at (5, 5), so the drawn track and the clickable
 * one must agree.
 */
#include "client/panels/recording_controls.h"

#include "client/input/hit_regions.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "render/draw_list.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// 836 + 176 = 1012, the width of the draw lists below, so the sidebar ends flush with the right
// edge.
const render::Rect sidebar { 836, 0, 176, 730 };

GameScreen live_screen()
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    // A new screen has no controls, and without them no region is added at all, so the live state
    // needs default ones put in.
    screen.recordings.controls = RecordingControls {};
    return screen;
}

GameScreen replay_screen(PlaybackState playback)
{
    GameScreen screen = live_screen();
    screen.recordings.controls->mode = RecordingMode::Playing;
    screen.recordings.controls->playback = playback;
    return screen;
}

std::vector<std::string> texts_of(const render::DrawList& list)
{
    std::vector<std::string> texts;
    // A Text command holds only start and end offsets into the list's shared text buffer, so the
    // characters have to be copied from there.
    for (const render::DrawCommand& command : list.commands)
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            texts.emplace_back(list.text.begin() + text->start, list.text.begin() + text->end);
    return texts;
}

std::vector<render::command::Fill> fills_of(const render::DrawList& list)
{
    std::vector<render::command::Fill> fills;
    for (const render::DrawCommand& command : list.commands)
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind))
            fills.push_back(*fill);
    return fills;
}

TEST(RecordingControls, RegionsOfTheLiveAndTheReplayScreen)
{
    std::vector<HitRegion> none;
    GameScreen without = new_game_screen(testing::generated_assets().appearances);
    append_recording_bar_regions(none, without.recordings, without.panels, sidebar, { 5, 5, 400, 300 });
    EXPECT_TRUE(none.empty());

    GameScreen live = live_screen();
    std::vector<HitRegion> rec;
    append_recording_bar_regions(rec, live.recordings, live.panels, sidebar, { 5, 5, 400, 300 });
    ASSERT_EQ(rec.size(), 1u);
    // The button moves with the inventory panel: y is 302 while the panel is open and 199 once it
    // is minimised, with x fixed at 962.
    EXPECT_EQ(rec[0].rect, (render::Rect { 836 + 126, 302, 43, 13 }));
    EXPECT_EQ(rec[0].element, UiElement(element::RecButton {}));
    live.panels.inventory_minimised = true;
    EXPECT_EQ(rec_button_rect(live.panels, sidebar), (render::Rect { 836 + 126, 199, 43, 13 }));

    const GameScreen replay = replay_screen({});
    std::vector<HitRegion> bar;
    append_recording_bar_regions(bar, replay.recordings, replay.panels, sidebar, { 5, 5, 400, 300 });
    // The view covers x 5 to 405 and y 5 to 305. Buttons are 43 wide with gaps of 2 (7, 52, 97),
    // the last one ends at 403, and the track is centred on their height: 283 + (20 - 8) / 2 =
    // 289. The position in this array is also the index that ReplayButton must carry.
    const render::Rect expected[] = {
        { 7, 283, 43, 20 }, { 52, 283, 43, 20 }, { 97, 283, 43, 20 }, { 146, 289, 118, 8 }, { 360, 283, 43, 20 },
    };
    ASSERT_EQ(bar.size(), 5u);
    for (uint8_t i = 0; i < 5; ++i) {
        // The cast makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(bar[i].rect, expected[i]) << int(i);
        EXPECT_EQ(bar[i].element, UiElement(element::ReplayButton { i }));
    }
    // A 400 wide view has a 118 wide track, so 282 goes to everything else and a view of exactly
    // 282 leaves a track of width zero.
    EXPECT_EQ(playback_control_rect(PlaybackControl::SeekTrack, { 0, 0, 282, 300 }).w, 0);
}

TEST(RecordingControls, TooltipFollowsTheWishAndTheFile)
{
    GameScreen screen = live_screen();
    EXPECT_EQ(recording_menu_label(screen.recordings), "Start recording this game");
    click_rec_button(screen.recordings);
    EXPECT_EQ(recording_menu_label(screen.recordings), "Recording...");
    // The click alone changes the label; the file name arrives separately, so there is a state in
    // between that has no name to show.
    screen.recordings.controls->recording_name = "/r/2026-01-01_00-00-00_Ann.qmrec";
    EXPECT_EQ(recording_menu_label(screen.recordings), "Stop recording (/r/2026-01-01_00-00-00_Ann.qmrec)");
    screen.recordings.controls.reset();
    EXPECT_EQ(recording_menu_label(screen.recordings), std::nullopt);
}

TEST(RecordingControls, RecButtonIsSqueezedAndRedWhileWanted)
{
    GameScreen screen = live_screen();
    screen.recordings.controls->wanted = true;
    render::DrawList list = render::make_draw_list({ 1012, 730 });
    render::Painter painter = render::make_painter(list, &testing::generated_assets());
    draw_rec_button(painter, panel_scene(screen), { 100, 200, 43, 13 });
    std::vector<render::command::SkinPiece> pieces;
    std::optional<render::command::Text> label;
    for (const render::DrawCommand& command : list.commands) {
        if (const auto* piece = std::get_if<render::command::SkinPiece>(&command.kind))
            pieces.push_back(*piece);
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            label = *text;
    }
    ASSERT_EQ(pieces.size(), 2u);
    // The 13 pixel height is made of two slices: 6 rows from skin row 158 and 7 rows from row 171.
    // Rows 164 to 170 are left out, which shortens a 20 row button without scaling it.
    EXPECT_EQ(pieces[0], (render::command::SkinPiece { 100, 200, 2, 158, 43, 6 }));
    EXPECT_EQ(pieces[1], (render::command::SkinPiece { 100, 206, 2, 171, 43, 7 }));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->color, (render::Color { 255, 64, 64 }));
    EXPECT_EQ(texts_of(list), std::vector<std::string> { "Rec" });
}

TEST(RecordingControls, BarShowsTimeLengthSpeedAndProgress)
{
    const GameScreen screen = replay_screen({ 65000, 125000, 0.5, false });
    render::DrawList list = render::make_draw_list({ 1012, 730 });
    render::Painter painter = render::make_painter(list, &testing::generated_assets());
    const render::Rect view { 5, 5, 400, 300 };
    draw_replay_bar(painter, panel_scene(screen), view);
    EXPECT_EQ(texts_of(list), (std::vector<std::string> { "Pause", "Slower", "Faster", "Exit", "1:05 / 2:05  x0.5" }));
    const auto fills = fills_of(list);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].rect, (render::Rect { 5, 281, 400, 1 }));
    EXPECT_EQ(fills[1].rect, (render::Rect { 146, 289, 118, 8 }));
    // Progress is 118 * 65000 / 125000 = 61.36, cut to 61. The fills must stay in this order,
    // since the progress is painted over the track.
    EXPECT_EQ(fills[2].rect, (render::Rect { 146, 289, 61, 8 }));

    const GameScreen paused = replay_screen({ 0, 0, 1, true });
    render::DrawList other = render::make_draw_list({ 1012, 730 });
    render::Painter other_painter = render::make_painter(other, &testing::generated_assets());
    draw_replay_bar(other_painter, panel_scene(paused), view);
    EXPECT_EQ(texts_of(other).front(), "Play");
    // A recording of length 0 shows a full track, so the zero length must not end up as a divisor.
    EXPECT_EQ(fills_of(other)[2].rect.w, 118);

    render::DrawList nothing = render::make_draw_list({ 1012, 730 });
    render::Painter live_painter = render::make_painter(nothing, &testing::generated_assets());
    draw_replay_bar(live_painter, panel_scene(live_screen()), view);
    EXPECT_TRUE(nothing.commands.empty());
}

TEST(RecordingControls, ClicksQueueRequests)
{
    GameScreen screen = replay_screen({ 65000, 125000, 0.5, false });
    const render::Rect view { 5, 5, 400, 300 };
    // 59 is half of the 118 wide track, so the target is half of 125000. The next two clicks lie
    // left and right of the track and are clamped to the start and to the full length.
    click_playback_control(screen.recordings, PlaybackControl::SeekTrack, view, 146 + 59);
    click_playback_control(screen.recordings, PlaybackControl::SeekTrack, view, 0);
    click_playback_control(screen.recordings, PlaybackControl::SeekTrack, view, 1000);
    // Only the track uses the x position; for the buttons it is ignored and the request carries 0.
    click_playback_control(screen.recordings, PlaybackControl::Faster, view, 0);
    click_playback_control(screen.recordings, PlaybackControl::Exit, view, 0);
    const std::deque<PlaybackRequest> expected {
        { PlaybackRequestKind::Seek, 62500 },
        { PlaybackRequestKind::Seek, 0 },
        { PlaybackRequestKind::Seek, 125000 },
        { PlaybackRequestKind::DoubleSpeed, 0 },
        { PlaybackRequestKind::Stop, 0 },
    };
    EXPECT_EQ(screen.recordings.controls->playback_requests, expected);
}

TEST(RecordingControls, SpeedAndClockTexts)
{
    EXPECT_EQ(speed_text(1), "1");
    EXPECT_EQ(speed_text(0.5), "0.5");
    EXPECT_EQ(speed_text(0.0625), "0.0625");
    EXPECT_EQ(speed_text(64), "64");
    EXPECT_EQ(playback_clock_text(0), "0:00");
    // Milliseconds are cut, not rounded, so 59:59 lasts to its final millisecond. After that the
    // minutes run on to 60, as there is no hour field.
    EXPECT_EQ(playback_clock_text(3599999), "59:59");
    EXPECT_EQ(playback_clock_text(3600000), "60:00");
}

} // namespace
} // namespace qm::client
