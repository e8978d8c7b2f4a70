/*
 * Drives the screen's mouse handlers with hand-made presses, moves, releases, wheel turns and
 * clock times, and checks the state they leave on a GameScreen. The pointer state remembers what a
 * press took hold of, and a later move or release acts on it, so the order of calls is the
 * substance of these tests. Held arrows repeat when repeat_held_scroll runs after set_clock has
 * moved the time on. Commands for the server collect in screen.outbox, where a test sees whether a
 * click had an effect.
 */
#include "client/input/mouse_input.h"

#include "client/console/console_layout.h"
#include "client/dialogs/login_dialogs.h"
#include "client/input/hit_regions.h"
#include "client/input/keyboard_input.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::client {
namespace {

const render::Assets& assets() { return testing::generated_assets(); }

// One fixed layout serves all the tests. It is not computed again when a test changes the
// console's wanted height, so coordinates taken from it stay put during a drag.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Off);

constexpr uint16_t grass = 100;
constexpr uint16_t torch = 135;

// Puts the player at 100,100 and a torch on the ground one field east of it. With fields 32 pixels
// wide, torch_point aims at the middle of column 8, row 5 of the map view, which is that eastern
// field.
GameScreen new_screen()
{
    GameScreen screen = new_game_screen(assets().appearances);
    screen.world.player_id = 1;
    screen.world.player_position = Position { 100, 100, 7 };
    testing::put_ground_field(screen.world, *screen.world.player_position, grass);
    state::put_tile(screen.world, { 101, 100, 7 },
        state::tile_from_things(screen.world, { protocol::ItemThing { grass, 0 }, protocol::ItemThing { torch, 0 } }));
    return screen;
}

// The torch one field east of the player.
const PointerPosition torch_point { layout.map_view.x + 8 * 32 + 16, layout.map_view.y + 5 * 32 + 16 };

// One pointer event of a sequence, at the torch unless it says otherwise.
enum class Event { LeftDown, LeftUp, RightDown, RightUp };

// Counts the Look commands waiting in the outbox. Other commands do not count, so a test can tell
// one look from none or two.
size_t looks(const GameScreen& screen)
{
    return size_t(std::ranges::count_if(screen.outbox.commands,
        [](const protocol::ClientCommand& c) { return std::holds_alternative<protocol::client::Look>(c); }));
}

// With classic control, pressing both buttons and releasing both looks at the thing under the
// pointer, and the look is sent at the second release. The mode in between records which button
// came up first. Without classic control the second button is ignored while the first is held, and
// a right click opens the menu.
TEST(MouseInput, ButtonSequencesAsTable)
{
    using enum Event;
    struct Case {
        const char* what;
        bool classic;
        std::vector<Event> events;
        // The mode after the last event of the sequence, not after each one.
        PointerMode mode;
        size_t looked;
        bool menu;
    };
    const Case cases[] = {
        { "classic: right then left, left up first", true, { RightDown, LeftDown, LeftUp }, PointerMode::BothLeftReleased,
            0, false },
        { "classic: ... then right up looks", true, { RightDown, LeftDown, LeftUp, RightUp }, PointerMode::Idle, 1,
            false },
        { "classic: left then right, right up first", true, { LeftDown, RightDown, RightUp },
            PointerMode::BothRightReleased, 0, false },
        { "classic: ... then left up looks", true, { LeftDown, RightDown, RightUp, LeftUp }, PointerMode::Idle, 1,
            false },
        { "other: right while left is held changes nothing", false, { LeftDown, RightDown }, PointerMode::LeftDown, 0,
            false },
        { "other: left while right is held changes nothing", false, { RightDown, LeftDown }, PointerMode::RightDown, 0,
            false },
        { "other: the right click opens the menu", false, { RightDown, RightUp }, PointerMode::Idle, 0, true },
        { "other: a left release without a press does nothing", false, { LeftUp }, PointerMode::Idle, 0, false },
        { "a left press in a menu does nothing; its release chooses", false, { RightDown, RightUp, LeftDown },
            PointerMode::Idle, 0, true },
        { "a right release closes the menu", false, { RightDown, RightUp, RightDown, RightUp }, PointerMode::Idle, 0,
            false },
    };
    for (const Case& c : cases) {
        // Each case gets its own screen, since an open menu or a half-finished button pair would
        // change what the next sequence means.
        GameScreen screen = new_screen();
        screen.settings.options.classic_control = c.classic;
        // on_right_press takes no coordinates, so the pointer has to be moved over the torch
        // before the first event.
        on_cursor_moved(screen, assets(), layout, torch_point.x, torch_point.y);
        for (const Event event : c.events) {
            switch (event) {
            case LeftDown:
                on_left_press(screen, assets(), layout, torch_point.x, torch_point.y);
                break;
            case LeftUp:
                on_left_release(screen, assets(), layout, torch_point.x, torch_point.y);
                break;
            case RightDown:
                on_right_press(screen);
                break;
            case RightUp:
                on_right_release(screen, assets(), layout, torch_point.x, torch_point.y);
                break;
            }
        }
        EXPECT_EQ(screen.pointer->mode, c.mode) << c.what;
        EXPECT_EQ(looks(screen), c.looked) << c.what;
        EXPECT_EQ(screen.popup_menu.has_value(), c.menu) << c.what;
        // None of the sequences is a plain left click, so none may send the player walking.
        EXPECT_FALSE(screen.walking.target) << c.what;
    }
}

// The second press counts as a double click up to 500 ms after the first and up to 2 pixels away
// on each axis. Each limit is tried at its last good value and one past it: 500 and 501 ms, 2 and
// 3 pixels.
TEST(MouseInput, DoubleClicksAsTable)
{
    struct Case {
        ScreenMs gap;
        int32_t dx, dy;
        bool double_click;
    };
    const Case cases[] = {
        { 500, 2, -2, true },
        { 501, 0, 0, false },
        { 100, 3, 0, false },
        { 0, 0, 3, false },
    };
    for (const Case& c : cases) {
        GameScreen screen = new_screen();
        // Beside the map view: nothing lies there.
        const int32_t x = 50;
        const int32_t y = 100;
        on_left_press(screen, assets(), layout, x, y);
        on_left_release(screen, assets(), layout, x, y);
        // The clock is set to the gap itself, as the first press was made at the new screen's
        // starting time.
        set_clock(screen, std::chrono::milliseconds(c.gap));
        on_left_press(screen, assets(), layout, x + c.dx, y + c.dy);
        // A double click is taken whole; a single press starts a new pair.
        EXPECT_EQ(!screen.pointer->last_press.has_value(), c.double_click) << c.gap << " ms, " << c.dx << "," << c.dy;
    }
    // A third press after a double click starts a new pair.
    GameScreen screen = new_screen();
    // The first press is remembered, the second completes the pair and clears it, and the third is
    // remembered again. Were the second kept, a quick third press would make another double click.
    for (int i = 0; i < 3; ++i) {
        on_left_press(screen, assets(), layout, 50, 100);
        on_left_release(screen, assets(), layout, 50, 100);
    }
    EXPECT_TRUE(screen.pointer->last_press.has_value());
}

// A button acts when press and release fall on the same one. The outbox shows whether Stop ran and
// the open dialog whether Options did, so both ends of the mixed click are covered.
TEST(MouseInput, PressAndReleaseOnDifferentButtonsRunsNone)
{
    GameScreen screen = new_screen();
    // The buttons are looked up by element rather than by coordinates, so the test holds when the
    // layout moves them.
    const std::vector<HitRegion> regions = ui_hit_regions(assets(), layout, screen);
    std::optional<render::Rect> stop;
    std::optional<render::Rect> options;
    for (const HitRegion& region : regions) {
        if (std::holds_alternative<element::StopButton>(region.element))
            stop = region.rect;
        if (std::holds_alternative<element::OptionsButton>(region.element))
            options = region.rect;
    }
    // Both are dereferenced below; a missing button has to end the test here.
    ASSERT_TRUE(stop && options);
    on_left_press(screen, assets(), layout, stop->x + 2, stop->y + 2);
    on_cursor_moved(screen, assets(), layout, options->x + 2, options->y + 2);
    on_left_release(screen, assets(), layout, options->x + 2, options->y + 2);
    EXPECT_TRUE(screen.outbox.commands.empty());
    EXPECT_FALSE(screen.dialogs.open);
    // Pressed and released on the same button, it acts.
    on_left_press(screen, assets(), layout, stop->x + 2, stop->y + 2);
    // The release is a pixel off the press but still on the button: the same button counts, not
    // the same point.
    on_left_release(screen, assets(), layout, stop->x + 3, stop->y + 3);
    EXPECT_EQ(screen.outbox.commands.size(), 1u);
}

// While the bar is held, the wanted height is the height at the press plus the distance moved up:
// 50 pixels up gives h + 50. Moving 1000 down would make it negative, so it stops at 106.
TEST(MouseInput, ConsoleBarNeverLeavesTheConsoleBelow106)
{
    GameScreen screen = new_screen();
    const int32_t bar_y = layout.console_bar.y + 2;
    on_left_press(screen, assets(), layout, 100, bar_y);
    on_cursor_moved(screen, assets(), layout, 100, bar_y - 50);
    EXPECT_EQ(screen.console.wanted_height, layout.console.h + 50);
    on_cursor_moved(screen, assets(), layout, 100, bar_y + 1000);
    EXPECT_EQ(screen.console.wanted_height, 106);
    on_left_release(screen, assets(), layout, 100, bar_y + 1000);
    on_cursor_moved(screen, assets(), layout, 100, bar_y - 80);
    // After the release the pointer no longer holds the bar, and moving it 80 pixels above the
    // starting point changes nothing.
    EXPECT_EQ(screen.console.wanted_height, 106);
}

// Ticks are 100 ms long. The arrow is pressed in tick 10 and repeats from tick 17 on; the press
// itself moves nothing, and the release adds one step of its own.
TEST(MouseInput, HeldArrowStepsAtReleaseAndRepeatsFromTheSeventhTick)
{
    GameScreen screen = new_screen();
    // Enough lines to overfill the console, so that there is a range to scroll back through.
    for (int i = 0; i < 200; ++i)
        push_channel_message(screen.console.channels[0], 1, std::nullopt, std::to_string(i), 0, 12, 0);
    const ConsoleScrollbarPlace bar = console_scrollbar_place(layout.console);
    const PointerPosition up { bar.x + 5, bar.y + 5 };
    // Reads the position anew from the scrollbar at each call, so it shows what the last handler
    // left.
    const auto position = [&] {
        return scrollbar_geometry(screen, assets(), layout, scroll_target::Console {})->range.current;
    };
    const int32_t newest = position();
    set_clock(screen, std::chrono::milliseconds(1000)); // Tick 10.
    on_cursor_moved(screen, assets(), layout, up.x, up.y);
    on_left_press(screen, assets(), layout, up.x, up.y);
    set_clock(screen, std::chrono::milliseconds(1690)); // Tick 16: not yet.
    repeat_held_scroll(screen, assets(), layout);
    EXPECT_EQ(position(), newest);
    // One call catches up on the ticks passed since the last one: 17, 18 and 19 make three steps,
    // not one.
    set_clock(screen, std::chrono::milliseconds(1900)); // Ticks 17, 18 and 19.
    repeat_held_scroll(screen, assets(), layout);
    EXPECT_EQ(position(), newest - 3);
    // Off the arrow the repeat pauses.
    on_cursor_moved(screen, assets(), layout, up.x - 40, up.y);
    set_clock(screen, std::chrono::milliseconds(2300));
    repeat_held_scroll(screen, assets(), layout);
    EXPECT_EQ(position(), newest - 3);
    on_cursor_moved(screen, assets(), layout, up.x, up.y);
    on_left_release(screen, assets(), layout, up.x, up.y);
    // Only the release's own step is added. The ticks that passed while the pointer was off the
    // arrow are not made up for.
    EXPECT_EQ(position(), newest - 4);
    set_clock(screen, std::chrono::milliseconds(5000));
    repeat_held_scroll(screen, assets(), layout);
    EXPECT_EQ(position(), newest - 4);
    // The wheel over the lines scrolls them; over the tab row it does not.
    on_wheel(screen, assets(), layout, layout.console.x + 100, layout.console.y + 60, -2);
    // A negative wheel turn goes toward the newest line, so -2 takes newest - 4 to newest - 2.
    EXPECT_EQ(position(), newest - 2);
    on_wheel(screen, assets(), layout, layout.console.x + 100, layout.console.y + 10, 5);
    EXPECT_EQ(position(), newest - 2);
    // Back at the newest line the console follows new lines again.
    on_wheel(screen, assets(), layout, layout.console.x + 100, layout.console.y + 60, -5);
    // An empty scroll means the view follows the newest line. Five steps from newest - 2 run past
    // the end and must leave it empty, not pinned to a fixed line.
    EXPECT_FALSE(screen.console.scroll);
}

// Runs three targets through four ways of scrolling, twelve runs in all, and expects the same
// movement from each way. A change to the step for one kind of target must therefore reach the
// wheel, the arrow's release and its repeat alike.
TEST(MouseInput, OneScrollingStepServesTheWheelTheArrowsAndTheirRepeat)
{
    enum class Way { Direct, Wheel, ArrowRelease, HeldArrow };
    struct Case {
        const char* what;
        // A function and not a screen, because each way needs a fresh one.
        std::function<GameScreen()> setup;
        ScrollTarget target;
        PointerPosition wheel_at; // Over what the target scrolls.
        int32_t step;             // What one step moves.
    };
    const auto console_of_many_lines = [] {
        GameScreen screen = new_screen();
        for (int i = 0; i < 200; ++i)
            push_channel_message(screen.console.channels[0], 1, std::nullopt, std::to_string(i), 0, 12, 0);
        return screen;
    };
    const auto skills_window = [] {
        GameScreen screen = new_screen();
        screen.panels.side_windows.windows.push_back({ std::nullopt, 80, 57, 249, 0, SideWindowKind::Skills, 0 });
        return screen;
    };
    const auto character_list = [] {
        GameScreen screen = new_screen();
        open_dialog(screen.dialogs, character_list_dialog(0));
        for (int i = 0; i < 15; ++i)
            screen.login.characters.push_back({ "Hero " + std::to_string(i), "Vestra", 0, 0, std::nullopt });
        return screen;
    };
    const Case cases[] = {
        { "the console, a line a step", console_of_many_lines, scroll_target::Console {},
            { layout.console.x + 100, layout.console.y + 60 }, 1 },
        { "the Skills window, seven pixels a step", skills_window,
            scroll_target::Window { { SideWindowKind::Skills, 0 } }, { layout.sidebar.x + 60, layout.sidebar.y + 349 + 40 },
            7 },
        { "a dialog's list, a row a step", character_list, scroll_target::DialogList { character_list_widget }, {}, 1 },
    };
    for (const Case& c : cases) {
        for (const Way way : { Way::Direct, Way::Wheel, Way::ArrowRelease, Way::HeldArrow }) {
            SCOPED_TRACE(::testing::Message() << c.what << ", way " << int(way));
            GameScreen screen = c.setup();
            const auto bar = [&] { return scrollbar_geometry(screen, assets(), layout, c.target); };
            ASSERT_TRUE(bar());
            // Starting in the middle leaves room on both sides, so a step is not cut short at the
            // end of the range. The ASSERT below makes sure that even the seven-pixel step fits.
            const int32_t start = (bar()->range.lowest + bar()->range.highest) / 2;
            ASSERT_GE(bar()->range.highest - start, c.step);
            set_scroll_position(screen, assets(), layout, c.target, start);
            ASSERT_EQ(bar()->range.current, start);
            // The end arrow, at the bar's far end.
            const render::Rect rect = bar()->rect;
            const PointerPosition down { rect.x + 5, rect.y + rect.h - 7 };
            // The dialog's place is known only once its scrollbar has been measured, so its table
            // entry is empty and the point is worked out from the bar.
            PointerPosition wheel_at = c.wheel_at;
            if (std::holds_alternative<scroll_target::DialogList>(c.target))
                wheel_at = { rect.x - 20, rect.y + 10 }; // On the list, beside its bar.
            set_clock(screen, std::chrono::milliseconds(1000));
            switch (way) {
            case Way::Direct:
                scroll_by_steps(screen, assets(), layout, c.target, 1);
                break;
            case Way::Wheel:
                on_wheel(screen, assets(), layout, wheel_at.x, wheel_at.y, -1);
                break;
            case Way::ArrowRelease:
                on_cursor_moved(screen, assets(), layout, down.x, down.y);
                on_left_press(screen, assets(), layout, down.x, down.y);
                on_left_release(screen, assets(), layout, down.x, down.y);
                break;
            case Way::HeldArrow:
                on_cursor_moved(screen, assets(), layout, down.x, down.y);
                on_left_press(screen, assets(), layout, down.x, down.y);
                // From tick 10 to tick 17 exactly one repeat is due. The button is not released in
                // this run, so the release's step cannot hide a missing repeat.
                set_clock(screen, std::chrono::milliseconds(1700)); // The seventh tick after the press.
                repeat_held_scroll(screen, assets(), layout);
                break;
            }
            EXPECT_EQ(bar()->range.current, start + c.step);
        }
    }
}

// Both steps go away from the newest line, the direction in which a view that could scroll would
// stay scrolled back.
TEST(MouseInput, AScrollingStepOnAConsoleWhoseLinesAllFitFollowsTheNewestLine)
{
    // Scrolled back, then made tall enough to show every line: any step
    // leaves the view at the newest line, following new lines again.
    GameScreen screen = new_screen();
    for (int i = 0; i < 3; ++i)
        push_channel_message(screen.console.channels[0], 1, std::nullopt, std::to_string(i), 0, 12, 0);
    screen.console.scroll = 1;
    const auto range = scrollbar_geometry(screen, assets(), layout, scroll_target::Console {})->range;
    // The range is empty or reversed when all lines fit; a step must cope with a highest position
    // below the lowest.
    ASSERT_LE(range.highest, range.lowest);
    scroll_by_steps(screen, assets(), layout, scroll_target::Console {}, -1);
    EXPECT_FALSE(screen.console.scroll);
    screen.console.scroll = 1;
    on_wheel(screen, assets(), layout, layout.console.x + 100, layout.console.y + 60, 1);
    EXPECT_FALSE(screen.console.scroll);
}

// The grab and the hover are set by hand, as if left over from an earlier press. The ASSERT makes
// sure that 2,2 hits no element, since a press on one would replace them anyway.
TEST(MouseInput, APressOnADialogOverNothingLetsGoOfTheGrabAndTheHover)
{
    GameScreen screen = new_screen();
    open_dialog(screen.dialogs, character_list_dialog(0));
    const UiElement button = element::DialogElement { 3, 0 };
    screen.pointer->grab = button;
    screen.pointer->hovered = button;
    ASSERT_FALSE(ui_element_at(assets(), layout, screen, 2, 2));
    on_left_press(screen, assets(), layout, 2, 2);
    EXPECT_FALSE(screen.pointer->grab);
    EXPECT_FALSE(screen.pointer->hovered);
}

// The wheel first scrolls the open window, which proves that it reaches this window at all. Only
// then does an unchanged scroll over the minimised one mean something.
TEST(MouseInput, WheelOverAMinimisedWindowDoesNothing)
{
    GameScreen screen = new_screen();
    screen.panels.side_windows.windows.push_back({ std::nullopt, 80, 60, 400, 0, SideWindowKind::Skills, 0 });
    const int32_t x = layout.sidebar.x + 60;
    const int32_t y = layout.sidebar.y + 349 + 60;
    on_wheel(screen, assets(), layout, x, y, -3);
    const int32_t scrolled = screen.panels.side_windows.windows[0].scroll;
    EXPECT_GT(scrolled, 0);
    toggle_side_window_minimised(screen.panels.side_windows, { SideWindowKind::Skills, 0 });
    on_wheel(screen, assets(), layout, x, layout.sidebar.y + 349 + 10, -3);
    EXPECT_EQ(screen.panels.side_windows.windows[0].scroll, scrolled);
}

TEST(MouseInput, DraggingAWindowsTitleMovesIt)
{
    GameScreen screen = new_screen();
    screen.panels.side_windows.windows.push_back({ std::nullopt, 100, 60, 400, 0, SideWindowKind::Skills, 0 });
    screen.panels.side_windows.windows.push_back({ std::nullopt, 100, 60, 400, 0, SideWindowKind::Battle, 0 });
    const int32_t top = layout.sidebar.y + 349;
    on_left_press(screen, assets(), layout, layout.sidebar.x + 60, top + 7);
    ASSERT_TRUE(screen.pointer->window_drag);
    EXPECT_EQ(screen.pointer->window_drag->kind, uint8_t(SideWindowKind::Skills));
    on_cursor_moved(screen, assets(), layout, layout.sidebar.x + 60, top + 7 + 140);
    EXPECT_EQ(screen.panels.side_windows.windows[0].kind, SideWindowKind::Battle);
    on_left_release(screen, assets(), layout, layout.sidebar.x + 60, top + 7 + 140);
    EXPECT_FALSE(screen.pointer->window_drag);
    EXPECT_EQ(screen.pointer->mode, PointerMode::Idle);
    EXPECT_TRUE(screen.outbox.commands.empty());
}

// Three kinds of drag inside the console follow one another on the same screen. Each must be ended
// by its own release, or the next press would continue the earlier drag.
TEST(MouseInput, ConsoleSelectionTabsAndInputLine)
{
    GameScreen screen = new_screen();
    for (int i = 0; i < 20; ++i)
        push_channel_message(screen.console.channels[0], 1, std::nullopt, "line " + std::to_string(i), 0, 12, 0);
    const render::Rect text = console_text_rect(layout.console);
    // A drag over the lines selects them until the release.
    on_left_press(screen, assets(), layout, text.x + 2, text.y + text.h - 40);
    EXPECT_TRUE(screen.console.selecting);
    on_cursor_moved(screen, assets(), layout, text.x + 60, text.y + text.h - 5);
    on_left_release(screen, assets(), layout, text.x + 60, text.y + text.h - 5);
    EXPECT_FALSE(screen.console.selecting);
    // The release ends the selecting but keeps the selection. Anchor and caret differ, so it
    // covers some text.
    ASSERT_TRUE(screen.console.selection);
    EXPECT_NE(screen.console.selection->anchor, screen.console.selection->caret);

    // A tab dragged past its neighbour's middle swaps with it and is chosen.
    const uint32_t second = open_channel(screen.console, channel_kind::Server { 5 }, "Trade", 1000);
    // The rectangles are computed after the new channel has been arranged among the tabs; the
    // ASSERT on two tabs guards the indexing below.
    arrange_console_tabs(screen.console);
    const std::vector<ConsoleTabRect> tabs = console_tab_rects(screen.console, layout.console);
    ASSERT_EQ(tabs.size(), 2u);
    const int32_t tab_y = tabs[0].rect.y + 5;
    on_left_press(screen, assets(), layout, tabs[0].rect.x + 10, tab_y);
    // The press alone chooses the tab; the drag that follows only changes the order.
    EXPECT_EQ(screen.console.current, tabs[0].tab_id);
    on_cursor_moved(screen, assets(), layout, tabs[0].rect.x + 10 + 60, tab_y);
    on_left_release(screen, assets(), layout, tabs[0].rect.x + 10 + 60, tab_y);
    EXPECT_EQ(screen.console.visible, (std::vector<uint32_t> { second, tabs[0].tab_id }));
    EXPECT_FALSE(screen.console.tab_drag.active);

    // A press on the input line puts its cursor under the pointer; a drag selects.
    screen.console.input_line.text = "hello world";
    const render::Rect input = console_input_rect(layout.console);
    on_left_press(screen, assets(), layout, input.x + 3, input.y + 5);
    EXPECT_EQ(screen.console.input_line.cursor, 0u);
    on_cursor_moved(screen, assets(), layout, input.x + 400, input.y + 5);
    // 400 pixels is far beyond the text, so the cursor stops at its end: "hello world" has 11
    // characters, and all of them are selected.
    EXPECT_EQ(screen.console.input_line.cursor, 11u);
    EXPECT_EQ(screen.console.input_line.selection_length, 11);
    on_left_release(screen, assets(), layout, input.x + 400, input.y + 5);
    EXPECT_FALSE(screen.console.input_line.mouse_selecting);
    EXPECT_TRUE(screen.console.input_focus);
}

} // namespace
} // namespace qm::client
