/*
 * Feeds key presses to the keyboard input functions on screens that exist only in memory and
 * checks what they leave behind: commands queued in the outbox, the console's input line, the
 * dialogs and windows, and the keyboard's own state. The press helper offers a key to
 * on_keyboard_input as a physical letter first and to on_key_press only when that declines. Each
 * screen is built fresh, so no state leaks from one case to the next. Where time matters, the
 * tests set the clock or pass the tick themselves and never wait for real time to pass.
 */
#include "client/input/keyboard_input.h"

#include "client-state/state.h"
#include "client/console/console.h"
#include "client/frame/frame_build.h"
#include "client/frame/tooltip.h"
#include "client/panels/side_windows.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/screen/redraw_key.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/ui/tooltip_wait.h"
#include "client/view/screen_messages.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

namespace qm::client {
namespace {

namespace command = protocol::client;

// The same layout goes into every press, tooltip update and scroll, and the frames below are built
// at the same 1012 by 730, so positions taken from it match what is drawn.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);
constexpr uint32_t player_id = 5;

const render::Assets& assets()
{
    return testing::generated_assets();
}

// A logged-in player in the middle of unknown fields; without the
// walking-keys mode unless asked.
GameScreen playing_screen()
{
    GameScreen screen = new_game_screen(assets().appearances);
    // An empty key_map is what turns the walking keys off: letters then go to the input line.
    // walking_keys_screen fills it again.
    screen.key_map.reset();
    screen.world.player_id = player_id;
    screen.world.player_position = Position { 100, 100, 7 };
    // The creature is stored under the same id as world.player_id, so looking up the player finds
    // this entry.
    screen.world.creatures[player_id].id = player_id;
    screen.world.creatures[player_id].speed = 220;
    screen.world.creatures[player_id].name = "Walker";
    screen.world.stats.health = 100;
    return screen;
}

GameScreen walking_keys_screen()
{
    GameScreen screen = playing_screen();
    // The dereference needs the default text to parse; a result without a map here would break
    // every walking-keys test, not just one.
    screen.key_map = *parse_key_map(DEFAULT_KEY_MAP_TEXT);
    return screen;
}

// A key as the shell hands it: first the physical key with its letter,
// then, when that did not take it, its code.
void press(GameScreen& screen, KeyCode code, uint8_t letter = 0)
{
    // Letter 0 means the key has no physical letter, so on_keyboard_input is skipped. Otherwise it
    // gets the letter and only the modifier bits of the code: Ctrl+B arrives there as 'B' and
    // key::Ctrl, and on_key_press sees the full code only if the first call returned false.
    if (letter == 0 || !on_keyboard_input(screen, assets(), layout, letter, code & key::Modifiers))
        on_key_press(screen, assets(), layout, code);
}

// Types a text one press at a time, so it takes the same path as single keys and depends on the
// mode the screen is in: with the walking keys on, the letters are typed only after Enter has
// opened typing.
void type(GameScreen& screen, std::string_view text)
{
    for (const char c : text) {
        // Physical letters are upper case whatever was typed: 'h' becomes 'H'. Digits and other
        // characters pass unchanged.
        const auto upper = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // Only A to Z and 0 to 9 have a physical letter. A space, as in "copy me", gets letter 0
        // and goes straight to on_key_press.
        const bool letter = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9');
        press(screen, uint8_t(c), letter ? upper : 0);
    }
}

// Reduces the outbox to the variant index of each command, in queue order. The fields are dropped,
// so a test that cares about a direction or a text must read the command itself.
std::vector<size_t> command_kinds(const GameScreen& screen)
{
    std::vector<size_t> kinds;
    for (const auto& queued : screen.outbox.commands)
        kinds.push_back(queued.index());
    return kinds;
}

// The index is taken from a default-made command instead of being written as a number, so
// reordering the variant's alternatives does not break the tests. T must be default constructible.
template<typename T>
const size_t kind_of = protocol::ClientCommand(T {}).index();

TEST(KeyboardInput, KeysGiveCommandsAndStateChanges)
{
    // One row of the table: a starting screen, the keys pressed on it in order, the exact list of
    // command kinds they must queue, and further checks on the final state. An empty command list
    // demands that nothing was queued; it does not mean the list goes unchecked.
    struct Case {
        const char* name;
        // A function and not a finished screen, so that the screen is made when its case runs.
        std::function<GameScreen()> setup;
        std::vector<std::pair<KeyCode, uint8_t>> keys; // Code and physical letter.
        std::vector<size_t> commands;
        std::function<void(const GameScreen&)> check = [](const GameScreen&) {};
    };
    // Makes a setup function that builds the base screen and then applies one change to it. The
    // inner lambda captures by copy because it is stored in the case and runs after this call has
    // returned, when references to the parameters would dangle.
    const auto with = [](std::function<void(GameScreen&)> change, std::function<GameScreen()> base = playing_screen) {
        return [=] {
            GameScreen screen = base();
            change(screen);
            return screen;
        };
    };
    // Needs the last queued command to be a Step: std::get throws on another kind.
    const auto step_direction = [](const GameScreen& screen) {
        return std::get<command::Step>(screen.outbox.commands.back()).direction;
    };
    const Case cases[] = {
        { "an arrow walks and repeats", playing_screen, { { key::Up, 0 } }, { kind_of<command::Step> },
            [&](const GameScreen& s) {
                EXPECT_EQ(step_direction(s), Direction::North);
                // Besides the queued step, the key is remembered as held. The ASSERT guards the
                // dereference below and leaves only this lambda, so the remaining cases still run.
                ASSERT_TRUE(s.keyboard.held_walk_key);
                EXPECT_EQ(s.keyboard.held_walk_key->key, key::Up);
            } },
        { "a keypad diagonal steps straight there", playing_screen, { { key::Pad7, 0 } },
            { kind_of<command::Step> },
            [&](const GameScreen& s) { EXPECT_EQ(step_direction(s), Direction::NorthWest); } },
        { "Ctrl and an arrow turns", playing_screen, { { key::Ctrl | key::Left, 0 } }, { kind_of<command::Turn> },
            [](const GameScreen& s) { EXPECT_EQ(std::get<command::Turn>(s.outbox.commands[0]).facing, protocol::Facing::West); } },
        { "no walking while the clock is held", with([](GameScreen& s) { s.clock_held = true; }),
            { { key::Up, 0 }, { key::Ctrl | key::Up, 0 } }, {} },
        { "Escape stops", playing_screen, { { key::Escape, 0 } }, { kind_of<command::Stop> } },
        { "a popup menu takes every key and Escape only closes it",
            with([](GameScreen& s) { s.popup_menu = OpenPopupMenu {}; }), { { key::Up, 0 } }, {},
            [](const GameScreen& s) { EXPECT_TRUE(s.popup_menu); } },
        { "Escape closes the popup menu without stopping",
            with([](GameScreen& s) { s.popup_menu = OpenPopupMenu {}; }), { { key::Escape, 0 } }, {},
            [](const GameScreen& s) { EXPECT_FALSE(s.popup_menu); } },
        { "a key only closes a shown help text",
            with([](GameScreen& s) { s.pointer->help_mode = HelpBubble {}; }), { { key::Up, 0 } }, {},
            [](const GameScreen& s) { EXPECT_TRUE(std::holds_alternative<help_mode::Off>(s.pointer->help_mode)); } },
        { "with help on and nothing shown the key also acts",
            with([](GameScreen& s) { s.pointer->help_mode = help_mode::Waiting {}; }), { { key::Up, 0 } },
            { kind_of<command::Step> } },
        { "Ctrl+B opens the Battle window", playing_screen, { { key::Ctrl | 'b', 'B' } }, {},
            [](const GameScreen& s) { EXPECT_TRUE(has_side_window_kind(s.panels.side_windows, SideWindowKind::Battle)); } },
        { "Ctrl+Shift+B toggles it too", playing_screen,
            { { key::Ctrl | 'b', 'B' }, { key::Ctrl | key::Shift | 'b', 'B' } }, {},
            [](const GameScreen& s) { EXPECT_FALSE(has_side_window_kind(s.panels.side_windows, SideWindowKind::Battle)); } },
        { "Ctrl+Alt+B is no shortcut", playing_screen, { { key::Ctrl | key::Alt | 'b', 0 } }, {},
            [](const GameScreen& s) { EXPECT_FALSE(has_side_window_kind(s.panels.side_windows, SideWindowKind::Battle)); } },
        { "Ctrl+L and Ctrl+Q log out", playing_screen, { { key::Ctrl | 'l', 'L' }, { key::Ctrl | 'q', 'Q' } },
            { kind_of<command::Logout>, kind_of<command::Logout> } },
        { "Ctrl+T opens the help channel", playing_screen, { { key::Ctrl | 't', 'T' } },
            { kind_of<command::OpenChannel> },
            [](const GameScreen& s) { EXPECT_EQ(std::get<command::OpenChannel>(s.outbox.commands[0]).channel_id, 7); } },
        { "Ctrl+N steps the creature information", playing_screen, { { key::Ctrl | 'n', 'N' } }, {},
            [](const GameScreen& s) { EXPECT_EQ(s.settings.options.creature_info, 0); } },
        { "Ctrl+K opens the hotkey dialog", playing_screen, { { key::Ctrl | 'k', 'K' } }, {},
            [](const GameScreen& s) {
                // Checked before the dereference; an ASSERT in a lambda ends the lambda, not the
                // test.
                ASSERT_TRUE(s.dialogs.open);
                EXPECT_EQ(dialog_kind(*s.dialogs.open), DialogKind::HotkeyOptions);
            } },
        { "Ctrl+Z without the right", playing_screen, { { key::Ctrl | 'z', 'Z' } }, {},
            [](const GameScreen& s) {
                // The refusal shows as a status line, and the dialog must stay closed: both halves
                // are checked, since a message over an open dialog would be wrong too.
                ASSERT_TRUE(s.effects.status_line);
                EXPECT_EQ(s.effects.status_line->text, "You are not authorised to send bug reports.");
                EXPECT_FALSE(s.dialogs.open);
            } },
        { "Alt+Enter flips full screen", playing_screen, { { key::AltEnter, 0 } }, {},
            [](const GameScreen& s) { EXPECT_TRUE(s.outbox.fullscreen); } },
        { "letters type into the line without the walking keys", playing_screen, { { 'w', 'W' }, { 'a', 'A' } },
            {},
            [](const GameScreen& s) {
                // Each letter adds one to the typing counter, so two letters give 2, and the first
                // one also moves the focus to the input line.
                EXPECT_EQ(s.console.input_line.text, "wa");
                EXPECT_EQ(s.keyboard.typed_keys, 2);
                EXPECT_TRUE(s.console.input_focus);
            } },
        { "the typing counter stops at its top",
            with([](GameScreen& s) {
                s.console.input_line.text = "x";
                s.console.input_line.cursor = 1;
                // 65535 is the largest value of 16 bits. One more key must leave it there;
                // wrapping round would make it 0.
                s.keyboard.typed_keys = 65535;
            }),
            { { 'y', 'Y' } }, {}, [](const GameScreen& s) { EXPECT_EQ(s.keyboard.typed_keys, 65535); } },
        { "walking keys: w walks north", walking_keys_screen, { { 'w', 'W' } }, { kind_of<command::Step> },
            [&](const GameScreen& s) {
                // The same 'w' that types without a key map becomes a step here, and it must not
                // do both: the line stays empty.
                EXPECT_EQ(step_direction(s), Direction::North);
                EXPECT_TRUE(s.console.input_line.text.empty());
            } },
        { "walking keys: Shift+W steps the history instead of walking", walking_keys_screen,
            { { key::Shift | 'W', 'W' } }, {}, [](const GameScreen& s) { EXPECT_TRUE(s.console.input_focus); } },
        { "walking keys: Ctrl+W turns north", walking_keys_screen, { { key::Ctrl | 'w', 'W' } },
            { kind_of<command::Turn> },
            [](const GameScreen& s) { EXPECT_EQ(std::get<command::Turn>(s.outbox.commands[0]).facing, protocol::Facing::North); } },
        { "walking keys: Ctrl+Q is left to the shortcut", walking_keys_screen, { { key::Ctrl | 'q', 'Q' } },
            { kind_of<command::Logout> } },
        { "walking keys: letters outside the map type nothing", walking_keys_screen, { { 'h', 'H' } }, {},
            [](const GameScreen& s) { EXPECT_TRUE(s.console.input_line.text.empty()); } },
        { "walking keys: Enter opens typing, letters reach the line", walking_keys_screen,
            { { key::Enter, 0 }, { 'w', 'W' }, { 'e', 'E' } }, {},
            [](const GameScreen& s) {
                // Enter switches to typing before the letters arrive, so 'w' is typed instead of
                // walking north and the case expects no command at all.
                EXPECT_TRUE(s.keyboard.typing_mode);
                EXPECT_EQ(s.console.input_line.text, "we");
            } },
        { "walking keys: Escape leaves typing and stops",
            with([](GameScreen& s) { s.keyboard.typing_mode = true; }, walking_keys_screen), { { key::Escape, 0 } },
            { kind_of<command::Stop> }, [](const GameScreen& s) { EXPECT_FALSE(s.keyboard.typing_mode); } },
        { "a bound hotkey key puts its text on the line",
            with(
                [](GameScreen& s) {
                    // The key and its text sit in two arrays that are matched by index: the key in
                    // row 2 triggers the text in row 2.
                    s.settings.options.wasd_hotkey_keys[2] = 'G';
                    // The flag after the text tells whether the hotkey sends at once. With false
                    // the text is only put on the line, and no Say is queued.
                    s.settings.options.wasd_hotkeys[2] = { "heal me", false };
                },
                walking_keys_screen),
            { { 'g', 'G' } }, {},
            [](const GameScreen& s) {
                EXPECT_EQ(s.console.input_line.text, "heal me");
                EXPECT_TRUE(s.keyboard.typing_mode) << "a hotkey that does not send waits for more typing";
            } },
        { "a named hotkey key sends at once",
            with(
                [](GameScreen& s) {
                    // The modifier is part of the binding, so the stored value must equal the
                    // whole pressed code. Home has no physical letter, so this binding is reached
                    // through on_key_press.
                    s.settings.options.wasd_hotkey_keys[0] = key::Shift | key::Home;
                    s.settings.options.wasd_hotkeys[0] = { "hello", true };
                },
                walking_keys_screen),
            { { key::Shift | key::Home, 0 } }, { kind_of<command::Say> } },
        { "Shift+F3 uses the plain hotkey 14",
            with([](GameScreen& s) { s.settings.options.hotkeys[14] = { "exura", false }; }), { { key::Shift | 0x102, 0 } },
            {},
            [](const GameScreen& s) {
                // F1 has the code 0x100, so 0x102 is F3, with index 2. Shift selects the second
                // dozen of hotkeys: 12 + 2 = 14.
                EXPECT_EQ(s.console.input_line.text, "exura");
                EXPECT_TRUE(s.keyboard.line_from_hotkey);
            } },
        { "an F-key with an empty hotkey empties the line", with([](GameScreen& s) { s.console.input_line.text = "gone"; }),
            { { key::Shift | 0x102, 0 } }, {},
            [](const GameScreen& s) {
                // An empty hotkey still replaces the line, so the old text is lost, and the line
                // counts as coming from row 14.
                EXPECT_EQ(s.console.input_line.text, "");
                EXPECT_TRUE(s.keyboard.line_from_hotkey);
                EXPECT_EQ(s.keyboard.line_hotkey, 14);
            } },
        { "an F-key with an empty hotkey that sends sends nothing",
            with([](GameScreen& s) {
                s.console.input_line.text = "gone";
                // Empty text together with the send flag: the old line is cleared, and neither it
                // nor an empty message is sent.
                s.settings.options.hotkeys[0] = { "", true };
            }),
            { { 0x100, 0 } }, {}, [](const GameScreen& s) { EXPECT_EQ(s.console.input_line.text, ""); } },
    };
    // The trace names the case in each failure, since all cases share the same few EXPECT lines.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        GameScreen screen = each.setup();
        for (const auto& [code, letter] : each.keys)
            press(screen, code, letter);
        // The whole list is compared, so a command too many fails as well as a missing one. This
        // comes before the case's own check, which may read the first or last command.
        EXPECT_EQ(command_kinds(screen), each.commands);
        each.check(screen);
    }
}

// Follows one round from walking to typing and back. The first Enter opens typing, the second
// sends the line, and after it a letter must walk again.
TEST(KeyboardInput, WalkingKeysTypingSendsTheLineAndReturnsToWalking)
{
    GameScreen screen = walking_keys_screen();
    press(screen, key::Enter);
    type(screen, "hi");
    press(screen, key::Enter);
    // One Say and nothing else: had "hi" or the first Enter queued anything, the list would be
    // longer.
    ASSERT_EQ(command_kinds(screen), std::vector { kind_of<command::Say> });
    EXPECT_EQ(std::get<command::Say>(screen.outbox.commands[0]).text, "hi");
    EXPECT_FALSE(screen.keyboard.typing_mode);
    // Emptied so that the comparison below sees only what the next key queues.
    screen.outbox.commands.clear();
    press(screen, 'd', 'D');
    ASSERT_EQ(command_kinds(screen), std::vector { kind_of<command::Step> });
    EXPECT_EQ(std::get<command::Step>(screen.outbox.commands[0]).direction, Direction::East);
}

// Sends one line so that the history has an entry, leaves a second one unsent, and steps back and
// forth between them.
TEST(KeyboardInput, InputHistoryStepsWithShiftAndArrows)
{
    GameScreen screen = playing_screen();
    type(screen, "first");
    // Sending stores "first" in the history and empties the line, so the next text starts from
    // nothing.
    press(screen, key::Enter);
    type(screen, "draft");
    press(screen, key::Shift | key::Up);
    EXPECT_EQ(screen.console.input_line.text, "first");
    // The cursor lands behind the last of the five characters, ready for more typing.
    EXPECT_EQ(screen.console.input_line.cursor, 5u);
    press(screen, key::Shift | key::Down);
    EXPECT_EQ(screen.console.input_line.text, "draft") << "the line being written is kept";
}

// A key may belong to one hotkey row only. Capturing Ctrl+A for row 3 while row 5 holds it must
// move it, and only in the dialog's working copy.
TEST(KeyboardInput, CapturedHotkeyKeyLeavesItsOldRow)
{
    GameScreen screen = playing_screen();
    screen.settings.options.wasd_hotkey_keys[5] = key::Ctrl | 'A';
    open_dialog(screen.dialogs, dialog::HotkeyOptions {});
    // With record_key set, the next key is taken as a binding for the selected row instead of
    // acting on the dialog.
    screen.dialogs.input.record_key = true;
    screen.dialogs.input.selection = 3;
    // Called directly and not through press, because the return value is under test: true says the
    // key was used up, so its code must not be handled a second time.
    EXPECT_TRUE(on_keyboard_input(screen, assets(), layout, 'A', key::Ctrl));
    ASSERT_TRUE(screen.dialogs.input.hotkey_keys_edit);
    // The edit copy holds all rows, not just the changed one, which is why row 5 can be read from
    // it below.
    EXPECT_EQ((*screen.dialogs.input.hotkey_keys_edit)[3], key::Ctrl | 'A');
    // 0 stands for a row without a key.
    EXPECT_EQ((*screen.dialogs.input.hotkey_keys_edit)[5], 0u);
    // Recording takes a single key and then switches itself off.
    EXPECT_FALSE(screen.dialogs.input.record_key);
    EXPECT_EQ(screen.settings.options.wasd_hotkey_keys[5], key::Ctrl | 'A') << "the options change only when the dialog is confirmed";

    // Not waiting for a key, the dialog gets the key codes instead.
    EXPECT_FALSE(on_keyboard_input(screen, assets(), layout, 'A', 0));
}

TEST(KeyboardInput, CopyTakesTheLinesSelection)
{
    GameScreen screen = playing_screen();
    type(screen, "copy me");
    // Ctrl+A selects the whole line first; the copy takes the selection. The text ends up in the
    // outbox, where the test can read it without a system clipboard.
    press(screen, key::Ctrl | 'a', 'A');
    press(screen, key::Ctrl | 'c', 'C');
    EXPECT_EQ(screen.outbox.clipboard_text, "copy me");
}

// Ctrl+W ages the messages as a batch does, by whole 100-ms steps, and then
// dismisses the oldest.
TEST(KeyboardInput, CtrlWAgesByWholeStepsAndDismissesTheOldest)
{
    // Shift makes no difference to this shortcut, so both codes go through the same checks, each
    // on a new screen.
    for (const KeyCode code : { key::Ctrl | 'w', key::Ctrl | key::Shift | 'w' }) {
        GameScreen screen = playing_screen();
        // The two messages must land in slots 0 and 1, in the order they are added, because the
        // checks below read the slots by number.
        add_screen_message(screen.effects.messages, 19, "first");
        add_screen_message(screen.effects.messages, 22, "second");
        // Read from the message instead of written as a number, so the test does not depend on how
        // long a message stays.
        const int32_t second_left = screen.effects.messages.slots[1]->remaining_ms;
        // 199 ms hold one whole step of 100 and a rest of 99. Only the whole step may be taken
        // off; dropping the rest would make messages last longer with each press.
        set_clock(screen, std::chrono::milliseconds(199));
        on_key_press(screen, assets(), layout, code);
        EXPECT_EQ(screen.effects.messages_aged_at, 100) << "the 99 ms of the next step are still to run";
        EXPECT_FALSE(screen.effects.messages.slots[0]) << "the oldest message is dismissed";
        ASSERT_TRUE(screen.effects.messages.slots[1]);
        // The message that stays loses 100 ms, not 199.
        EXPECT_EQ(screen.effects.messages.slots[1]->remaining_ms, second_left - 100);
    }
}

// A screen whose pointer has just come to rest over the hint button, at
// tick 100.
GameScreen resting_over_the_hint_button()
{
    GameScreen screen = playing_screen();
    screen.screen_active = true;
    screen.pending_hints.blink = 0; // Shows the hint button.
    // A point 20 pixels in from the top right corner of the map view. With its view at 5, 5 and
    // 826 wide, that is x = 5 + 826 - 20 = 811 and y = 25.
    const int32_t x = layout.map_view.x + layout.map_view.w - 20;
    const int32_t y = layout.map_view.y + 20;
    screen.pointer->position = PointerPosition { x, y };
    // The position and the noted move must name the same point. The tick passed here starts the
    // rest that the tests measure from.
    note_tooltip_pointer_move(*screen.pointer, x, y, 100);
    return screen;
}

// A key pressed while the pointer rests ends the wait: the tooltip does not
// come up when the second runs out.
TEST(KeyboardInput, AKeyPressCancelsTheTooltipsRestWait)
{
    // The three presses use both input functions, as a letter, as a modifier without a letter and
    // as an arrow code, because each route has to end the wait by itself.
    const std::vector<std::pair<std::string_view, std::function<void(GameScreen&)>>> presses {
        { "a letter", [](GameScreen& screen) { press(screen, 'a', 'A'); } },
        { "Shift alone", [](GameScreen& screen) { on_keyboard_input(screen, assets(), layout, 0, key::Shift); } },
        { "an arrow", [](GameScreen& screen) { on_key_press(screen, assets(), layout, key::Left); } },
    };
    for (const auto& [name, key_press] : presses) {
        GameScreen screen = resting_over_the_hint_button();
        key_press(screen);
        // Ten ticks after the pointer came to rest. The last part of the test shows that this is
        // long enough for the tooltip to appear when no key is pressed.
        update_tooltip(screen, assets(), layout, 110);
        EXPECT_FALSE(screen.pointer->tooltip) << name;
        EXPECT_FALSE(screen.pointer->rest_pending) << name;
    }
    // The counterpart without a key. If the tooltip never came up on this screen, the loop above
    // would pass without proving anything.
    GameScreen screen = resting_over_the_hint_button();
    update_tooltip(screen, assets(), layout, 110);
    EXPECT_EQ(screen.pointer->tooltip, "Receive hint") << "without a key the same rest shows it";
}

// The step of a walking key shows in the first frame drawn after the
// press: the player turns to the step at once, the frame is not skipped
// (a step animates, so the screen has no redraw key), and the map scrolls
// as the step goes on.
TEST(KeyboardInput, AnArrowShowsItsStepInTheNextFrame)
{
    constexpr uint16_t grass = 100; // Ground of the generated content.
    GameScreen screen = playing_screen();
    screen.session_phase = SessionPhase::InGame;
    protocol::CreatureThing walker;
    // The walker carries the player's own id, so the creature drawn on the field is the one that
    // the arrow key moves.
    walker.id = player_id;
    walker.name = "Walker";
    walker.health = 100;
    walker.outfit.look_type = 1;
    // Facing south, so the step north has to turn the figure and the next frame must differ.
    walker.facing = protocol::Facing::South;
    testing::put_ground_field(screen.world, *screen.world.player_position, grass, walker);
    screen.world.creatures[player_id].speed = 220;
    // The clock stays at 5000 for the first two frames, so any difference between them comes from
    // the key and not from time passing.
    set_clock(screen, std::chrono::milliseconds(5000));
    const Frame before = build_frame(screen, assets(), layout, 1012, 730, 1);
    // The idle screen must have a redraw key first; otherwise its absence after the press would
    // prove nothing about the step.
    ASSERT_TRUE(redraw_key(screen, assets())) << "an idle screen is drawn only when it changes";

    on_key_press(screen, assets(), layout, key::Up);
    ASSERT_EQ(command_kinds(screen), std::vector { kind_of<command::Step> });
    EXPECT_FALSE(redraw_key(screen, assets())) << "the step animates: every frame is drawn";
    const Frame next = build_frame(screen, assets(), layout, 1012, 730, 1);
    EXPECT_FALSE(same_frame(next, before)) << "the frame drawn right after the press shows the turn to the step";

    // Nothing is pressed in between; only the clock moves on by 100 ms, so the change must come
    // from the step's animation.
    set_clock(screen, std::chrono::milliseconds(5000 + 100));
    const Frame later = build_frame(screen, assets(), layout, 1012, 730, 1);
    EXPECT_FALSE(same_frame(later, next)) << "the map follows the step";
}

// An empty scroll value means the view follows the newest line; a number holds it in place. The
// test goes back to the oldest line and down again, overshooting at both ends.
TEST(KeyboardInput, ConsoleScrollsByLinesAndFollowsTheNewestAtTheBottom)
{
    GameScreen screen = playing_screen();
    Channel& channel = current_channel(screen.console);
    // Sixty lines leave room to scroll back from the newest one.
    for (int line = 0; line < 60; ++line)
        push_channel_message(channel, line_kind::say, "Walker", fmt::format("line {}", line), 0, 12, 0);
    const ScrollTarget console = scroll_target::Console {};
    // Negative steps go back to older lines, positive ones towards the newest.
    scroll_by_steps(screen, assets(), layout, console, -5);
    ASSERT_TRUE(screen.console.scroll) << "scrolled back from the newest line";
    const int32_t back = *screen.console.scroll;
    scroll_by_steps(screen, assets(), layout, console, -1000);
    ASSERT_TRUE(screen.console.scroll);
    // Smaller values lie further back, so the oldest line has the smallest value that can be
    // reached.
    EXPECT_LT(*screen.console.scroll, back) << "held at the oldest line";
    const int32_t oldest = *screen.console.scroll;
    scroll_by_steps(screen, assets(), layout, console, -1);
    // A step past the oldest line changes nothing. The comparison also fails if the value has been
    // emptied, since an empty optional never equals a number.
    EXPECT_EQ(screen.console.scroll, oldest);
    scroll_by_steps(screen, assets(), layout, console, 3);
    // One step moves the value by exactly one.
    EXPECT_EQ(screen.console.scroll, oldest + 3);
    scroll_by_steps(screen, assets(), layout, console, 1000);
    EXPECT_FALSE(screen.console.scroll) << "at the bottom the view follows new lines again";
}

} // namespace
} // namespace qm::client
