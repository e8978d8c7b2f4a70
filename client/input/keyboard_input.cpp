/*
 * Decides what a key press does. on_keyboard_input sees a press first, as a letter with modifiers,
 * and may take it for a hotkey being recorded, a bound hotkey or a key-map rule; the last hands
 * its translated key to on_key_press. on_key_press then passes a key down a fixed chain until
 * something takes it: help mode, popup menu, dialog, bound hotkey, walking-keys mode, shortcuts,
 * movement and at last the input line. The order of that chain is the behaviour, so moving a step
 * changes who gets the key. Much of the outcome is not done here but left in screen.outbox as
 * commands, clipboard text or a fullscreen wish.
 */
#include "client/input/keyboard_input.h"

#include "client/console/console.h"
#include "client/console/console_layout.h"
#include "client/dialogs/dialog_keyboard.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/input/chat_input.h"
#include "client/input/dialog_input.h"
#include "client/input/help_mode.h"
#include "client/input/mouse_input.h"
#include "client/input/panel_actions.h"
#include "client/input/walking.h"
#include "client/panels/side_windows.h"
#include "client/screen/dialog.h"
#include "client/screen/game_screen.h"
#include "client/ui/pointer_state.h"
#include "client/ui/tooltip_wait.h"
#include "client/view/screen_messages.h"
#include "render/assets.h"

#include <algorithm>

namespace qm::client {

namespace {

namespace command = protocol::client;

constexpr uint8_t console_font_number = 4;
// Added to the clock when the dialog opens, so at 5000 ms the character list gets the time 35000.
constexpr ScreenMs character_list_time_ms = 30000;

bool is_diagonal_key(KeyCode target)
{
    return target >= key::Pad1 && target <= key::Pad9;
}

// The key map's answer for a letter with the held modifiers: the rule that
// names exactly those modifiers, and the last rule that takes any.
struct KeyMapAnswer {
    const KeyBinding* exact = nullptr;
    const KeyBinding* any = nullptr;
};

// The first exact rule ends the search, while a later rule for any modifiers replaces an earlier
// one. Both pointers may be set on return, so callers must look at exact first. They point into
// the key map and are good only while it is unchanged.
KeyMapAnswer look_up_key_map(const KeyMap& key_map, uint8_t letter, KeyCode modifiers)
{
    // Moves the three modifier bits, which start at bit 9 of a key code, down to 0 to 7, the form
    // the bindings store.
    const auto held = uint8_t((modifiers >> 9) & 7);
    KeyMapAnswer answer;
    for (const KeyBinding& binding : key_map) {
        if (binding.key != letter)
            continue;
        if (binding.modifiers == held) {
            answer.exact = &binding;
            return answer;
        }
        if (binding.modifiers == key_modifiers::Any)
            answer.any = &binding;
    }
    return answer;
}

// Gives the upper-case letter or the digit the key map is searched by, or 0 for everything else.
// 'w' is 119, and 119 - 97 + 65 = 87 is 'W'. A named key is refused first, because its low byte is
// not a typed character.
uint8_t letter_of(KeyCode code)
{
    if (code & key::Named)
        return 0;
    const auto character = uint8_t(code & 0xFF);
    if (character >= 'a' && character <= 'z')
        return uint8_t(character - 'a' + 'A');
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
        return character;
    return 0;
}

int32_t input_width(const ScreenLayout& layout)
{
    return layout.console.w - 27;
}

// The id alone is not enough: the player's creature must also be among the known creatures before
// the player can walk or turn.
bool player_known(const GameScreen& screen)
{
    return screen.world.player_id && screen.world.creatures.contains(*screen.world.player_id);
}

// The user's walking-keys hotkey bound to a key; only while letters walk.
std::optional<size_t> bound_hotkey(const GameScreen& screen, KeyCode code)
{
    // Code 0 is refused here, as it would otherwise match a list entry that holds 0.
    if (!screen.screen_active || !screen.key_map || screen.keyboard.typing_mode || code == 0)
        return std::nullopt;
    const auto& keys = screen.settings.options.wasd_hotkey_keys;
    const auto found = std::find(keys.begin(), keys.end(), code);
    if (found == keys.end())
        return std::nullopt;
    // The place in the key list is also the number of the hotkey that use_hotkey is given.
    return size_t(found - keys.begin());
}

// Whether the walking-keys mode keeps the key from the game's own keys: a
// typed letter walks (or was taken by the key map already), Enter opens
// typing.
bool walking_keys_take(GameScreen& screen, KeyCode code)
{
    // Enter and Escape end typing but still answer false, so the same press goes on to do its
    // usual work: Enter sends the line, Escape sends Stop.
    if (screen.keyboard.typing_mode) {
        if (code == key::Enter || code == key::Escape)
            screen.keyboard.typing_mode = false;
        return false;
    }
    // Outside typing, Enter only opens it and goes no further, so nothing is sent by this press.
    if (code == key::Enter) {
        screen.keyboard.typing_mode = true;
        return true;
    }
    if (code & key::Named)
        return false;
    // A typed character may come without its modifiers in the code, so those held according to the
    // pointer state are added.
    const KeyCode held = (code | screen.pointer->modifiers) & key::Modifiers;
    // Without Ctrl or Alt, Backspace and every character from 32 up are swallowed, so that walking
    // letters do not appear in the input line.
    if ((held & (key::Ctrl | key::Alt)) == 0) {
        const KeyCode character = code & 0xFF;
        return character == key::Backspace || character >= 32;
    }
    // With Ctrl or Alt the same lookup as in on_keyboard_input is made, so a press the key map has
    // already acted on does not also run as a shortcut. An exact rule with target 0 leaves the key
    // to the game.
    const KeyMapAnswer answer = look_up_key_map(*screen.key_map, letter_of(code), held);
    if (answer.exact)
        return answer.exact->target != 0;
    if (!answer.any)
        return false;
    // The same exception as in on_keyboard_input; the two must stay alike, or Ctrl with a
    // diagonal's letter would do nothing.
    return !((held & key::Ctrl) && is_diagonal_key(answer.any->target));
}

void toggle_window(GameScreen& screen, SideWindowKind kind)
{
    toggle_side_window(screen, kind, 0);
}

// Ctrl and a letter; false for the letters that are no shortcut.
bool run_shortcut(GameScreen& screen, char letter)
{
    // Letters arrive in upper case. A false answer sends the key on to movement_key and the input
    // line, which is how Ctrl+C reaches copying.
    switch (letter) {
    case 'B':
        toggle_window(screen, SideWindowKind::Battle);
        return true;
    case 'D':
        select_channel(screen.console, 0);
        return true;
    case 'E':
        close_current_channel(screen);
        return true;
    case 'F':
        // Flips only the wish in the outbox; Alt+Enter flips the same flag.
        screen.outbox.fullscreen = !screen.outbox.fullscreen;
        return true;
    case 'G':
        open_dialog(screen.dialogs, dialog::CharacterList { clock_ms(screen) + character_list_time_ms });
        return true;
    case 'H':
        screen.pointer->help_mode = help_mode::Waiting {};
        return true;
    case 'I':
        open_dialog(screen.dialogs, dialog::IgnoreLists {});
        return true;
    case 'J':
        // Without a known player the letter counts as no shortcut and goes on down the chain.
        if (!player_known(screen))
            return false;
        push_command(screen.outbox, command::ShortcutJ {});
        return true;
    case 'K':
        open_dialog(screen.dialogs, dialog::HotkeyOptions {});
        return true;
    case 'L':
    case 'Q':
        push_command(screen.outbox, command::Logout {});
        return true;
    case 'M':
        toggle_server_messages(screen.console);
        return true;
    case 'N':
        // Steps through 0, 1, 2 and back to 0.
        screen.settings.options.creature_info = uint8_t((screen.settings.options.creature_info + 1) % 3);
        return true;
    case 'O':
        push_command(screen.outbox, command::RequestChannels {});
        return true;
    case 'P':
        toggle_window(screen, SideWindowKind::Vip);
        return true;
    case 'R':
        open_dialog(screen.dialogs, dialog::ViolationRequest {});
        return true;
    case 'S':
        toggle_window(screen, SideWindowKind::Skills);
        return true;
    case 'T':
        push_command(screen.outbox, command::OpenChannel { 7 });
        return true;
    case 'W':
        // Aged as a batch ages them, by whole 100-ms steps, so that the part
        // of a step already run is not lost at every press.
        age_screen_messages_to(screen.effects.messages, screen.effects.messages_aged_at, held_clock_ms(screen));
        dismiss_oldest_message(screen.effects.messages);
        return true;
    case 'Y':
        // The key is taken even when reporting is not allowed, so it does not fall through to the
        // input line.
        if (may_report_violations(screen))
            open_dialog(screen.dialogs, dialog::ReportForm {});
        return true;
    case 'Z':
        if (!screen.world.can_report_bugs)
            screen.effects.status_line = StatusLine { "You are not authorised to send bug reports.", clock_ms(screen) };
        else if (screen.screen_active)
            open_dialog(screen.dialogs, dialog::BugReport {});
        return true;
    default:
        return false;
    }
}

// Text in the input line is selected before the console's log gets a turn. The log's old selection
// is dropped first, so the two are not selected together.
void select_all(Console& console, const render::Assets& assets)
{
    console.selection.reset();
    console.input_line.first_visible = 0;
    if (!console.input_line.text.empty())
        edit_select_all(console.input_line);
    else
        select_all_console(console, assets);
    console.input_focus = true;
}

// A selection in the input line goes before one in the log. With neither, the clipboard text stays
// as it was.
void copy_selection(GameScreen& screen, const render::Assets& assets)
{
    if (std::optional<std::string> text = edit_selected_text(screen.console.input_line))
        screen.outbox.clipboard_text = std::move(text);
    else if (std::optional<std::string> shown = console_selection_text(screen.console, assets))
        screen.outbox.clipboard_text = std::move(shown);
    screen.console.input_focus = true;
}

// The walking keys: arrows plan a diagonal neighbour, the keypad's
// diagonals step straight there.
struct WalkingKey {
    KeyCode code;
    int32_t dx;
    int32_t dy;
    PlanDiagonal plan;
};

constexpr WalkingKey walking_keys[] = {
    { key::Up, 0, -1, PlanDiagonal::Yes },
    { key::Left, -1, 0, PlanDiagonal::Yes },
    { key::Right, 1, 0, PlanDiagonal::Yes },
    { key::Down, 0, 1, PlanDiagonal::Yes },
    { key::Pad1, -1, 1, PlanDiagonal::No },
    { key::Pad3, 1, 1, PlanDiagonal::No },
    { key::Pad7, -1, -1, PlanDiagonal::No },
    { key::Pad9, 1, -1, PlanDiagonal::No },
};

// Walking, turning, the channel tabs, select-all and copy; false for a key
// that goes on to the input line.
bool movement_key(GameScreen& screen, const render::Assets& assets, KeyCode code)
{
    // Without a known player or while the clock is held, walking and turning are skipped, but the
    // tab, select-all and copy keys below still work.
    const bool can_walk = player_known(screen) && !screen.clock_held;
    if (can_walk) {
        for (const WalkingKey& walking : walking_keys) {
            if (walking.code == code) {
                walk_step(screen, assets.appearances, walking.dx, walking.dy, walking.plan);
                // Remembered for the time the key stays down; on_key_press clears it at the start
                // of the next press.
                screen.keyboard.held_walk_key = HeldWalkKey { code };
                return true;
            }
        }
        // Relies on the arrow codes being consecutive in the order up, left, right, down, the same
        // as the table: Ctrl+Left is 1 past Ctrl+Up and gives West. A change in their order would
        // turn the player the wrong way.
        if (code >= (key::Ctrl | key::Up) && code <= (key::Ctrl | key::Down)) {
            constexpr protocol::Facing facings[] = { protocol::Facing::North, protocol::Facing::West,
                protocol::Facing::East, protocol::Facing::South };
            push_command(screen.outbox, command::Turn { facings[code - (key::Ctrl | key::Up)] });
            return true;
        }
    }
    if (code == key::Tab || code == (key::Shift | key::Tab)) {
        switch_channel_tab(screen.console, code == key::Tab ? TabDirection::Right : TabDirection::Left);
        // False although the tab has switched: the key goes on to input_line_key, which judges it
        // by the channel now current and gives the line the focus if that channel is joined.
        return false;
    }
    if (code == (key::Ctrl | 'a')) {
        select_all(screen.console, assets);
        return true;
    }
    if (code == (key::Ctrl | 'c') || code == (key::Ctrl | key::Insert)) {
        copy_selection(screen, assets);
        return true;
    }
    return false;
}

// Called after the edit, so an empty line here means everything was erased and the typing record
// starts afresh. Otherwise the first key's time is set once and the last key's time at every
// press.
void count_typed_key(GameScreen& screen)
{
    if (screen.console.input_line.text.empty()) {
        reset_typing(screen);
        return;
    }
    const ScreenMs now = clock_ms(screen);
    if (screen.keyboard.typed_keys == 0)
        screen.keyboard.first_key_ms = now;
    // Stops at the largest value; wrapping round to 0 would make the next key count as the first
    // one.
    if (screen.keyboard.typed_keys < UINT16_MAX)
        ++screen.keyboard.typed_keys;
    screen.keyboard.last_key_ms = now;
}

void input_line_key(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, KeyCode code)
{
    TextField& field = screen.console.input_line;
    const KeyCode base = code & key::Base;
    const bool shift = (code & key::Shift) != 0;
    // Comes before the check for a joined channel, so the history can be paged through in any
    // channel.
    if (shift && (base == key::Up || base == key::Down)) {
        const HistoryDirection direction = base == key::Up ? HistoryDirection::Older : HistoryDirection::Newer;
        if (const std::optional<std::string> text = input_history_step(screen.console, direction, field.text))
            replace_line_text(field, *text);
        screen.console.input_focus = true;
        return;
    }
    if (!current_channel(screen.console).joined)
        return;
    const bool arrow = base >= key::Up && base <= key::Down;
    // Plain arrows walk (or do nothing without a player); the line's
    // cursor moves with Shift.
    if ((arrow && !shift) || is_diagonal_key(base))
        return;
    // Only left and right arrive here, with Shift held, as up and down were handled as history
    // above.
    if (arrow) {
        edit_key(field, code);
    } else if (base >= key::F1 && base <= key::F12) {
        // Three banks of twelve: F3 is hotkey 2, Shift+F3 is 14 and Ctrl+F3 is 26. Ctrl is asked
        // first, so Ctrl+Shift uses the Ctrl bank.
        const size_t offset = (code & key::Ctrl) ? 24 : shift ? 12 : 0;
        const size_t index = size_t(base - key::F1) + offset;
        // A hotkey with no text empties the line: F-keys always put their
        // text there, whatever it is.
        if (index < screen.settings.options.hotkeys.size()) {
            const Hotkey& entry = screen.settings.options.hotkeys[index];
            set_input_line(screen, uint8_t(index), entry.text, entry.send_at_once ? SendNow::Yes : SendNow::No);
        }
    } else if (code == key::Enter) {
        send_input_line(screen);
    } else {
        // The edit must come before the count, which looks at the text that results.
        edit_clipboard_key(field, code, screen.outbox.clipboard_text);
        count_typed_key(screen);
    }
    screen.console.input_focus = true;
    // Each branch above may have changed the text or moved the cursor, so the visible part is
    // adjusted once, after all of them.
    edit_scroll_to_cursor(field, render::font_by_number(assets, console_font_number), input_width(layout));
}

} // namespace

// True means the press was dealt with here. Asked in order are a hotkey being recorded, a hotkey
// bound to the key and the key map, so a user's hotkey wins over a walking letter. While another
// dialog is open, or the hotkey dialog is not recording, the press is left alone.
bool on_keyboard_input(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    std::uint8_t letter, KeyCode modifiers)
{
    // Every key press ends the tooltip's rest wait, also one taken here
    // whole or one without a code of its own (a modifier alone).
    hide_tooltip(*screen.pointer);
    const KeyCode held = modifiers & key::Modifiers;
    const KeyCode code = held | letter;
    if (letter != 0 && screen.dialogs.open) {
        // Only the hotkey dialog waiting for a key takes the press whole.
        if (dialog_kind(*screen.dialogs.open) != DialogKind::HotkeyOptions || !screen.dialogs.input.record_key)
            return false;
        store_recorded_hotkey(screen.dialogs.input, screen.settings.options, code);
        return true;
    }
    if (letter != 0) {
        if (const std::optional<size_t> hotkey = bound_hotkey(screen, code)) {
            use_hotkey(screen, assets, layout.console.w, *hotkey);
            return true;
        }
    }
    if (screen.dialogs.open || !screen.key_map || screen.keyboard.typing_mode || letter == 0)
        return false;
    const KeyMapAnswer answer = look_up_key_map(*screen.key_map, letter, held);
    if (answer.exact) {
        // An exact rule with target 0 takes the letter out of the key map for those modifiers,
        // even when a rule for any modifiers exists.
        if (answer.exact->target == 0)
            return false;
        // The target goes alone, since the modifiers were used up in matching the rule. A rule for
        // any modifiers keeps them: a letter mapped to Up then gives Ctrl+Up when Ctrl is held,
        // which turns the player and does not walk.
        on_key_press(screen, assets, layout, answer.exact->target);
        return true;
    }
    if (!answer.any)
        return false;
    // Ctrl with a diagonal's letter keeps its shortcut (Ctrl+Q, Ctrl+E, ...).
    if ((held & key::Ctrl) && is_diagonal_key(answer.any->target))
        return false;
    on_key_press(screen, assets, layout, held | answer.any->target);
    return true;
}

// Every stage either takes the key and returns or lets it fall to the next. Help mode, the popup
// menu and an open dialog come first, so that no key reaches the game behind them.
void on_key_press(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout, KeyCode code)
{
    screen.keyboard.held_walk_key.reset();
    hide_tooltip(*screen.pointer);
    if (help_mode_on(screen)) {
        // Read before the mode is switched off. A key that closes a visible bubble does nothing
        // more, while one pressed during waiting ends the mode and still does its own work.
        const bool showing = std::holds_alternative<HelpBubble>(screen.pointer->help_mode);
        screen.pointer->help_mode = help_mode::Off {};
        if (showing)
            return;
    }
    // An open menu swallows every key, and only Escape closes it; the pointer mode must go back to
    // idle along with it.
    if (screen.popup_menu) {
        if (code == key::Escape) {
            screen.popup_menu.reset();
            screen.pointer->mode = PointerMode::Idle;
        }
        return;
    }
    if (screen.dialogs.open) {
        dialog_on_key(screen, assets, code);
        return;
    }

    const KeyCode character = code & 0xFF;
    const bool named = (code & key::Named) != 0;
    // Characters, except Enter and Escape, and named keys may be hotkeys. A named key's code is
    // used as it stands, while a character gets the modifiers held according to the pointer state.
    if (named || (character != 0 && character != key::Enter && character != key::Escape)) {
        const std::optional<KeyCode> hotkey = hotkey_code(named ? code : code | screen.pointer->modifiers);
        if (const std::optional<size_t> index = hotkey ? bound_hotkey(screen, *hotkey) : std::nullopt) {
            use_hotkey(screen, assets, layout.console.w, *index);
            return;
        }
    }
    // After the hotkeys, so that a bound letter still works in walking-keys mode, and before the
    // shortcuts, so that a letter which walks does not run one.
    if (screen.key_map && walking_keys_take(screen, code))
        return;

    // Drops Shift and raises the letter to upper case, so Ctrl+b and Ctrl+Shift+B are the same
    // shortcut. 'b' is 98, and 98 - 97 + 65 = 66 is 'B'.
    KeyCode plain = code & ~key::Shift;
    if ((plain & key::Ctrl) && character >= 'a' && character <= 'z')
        plain = (plain & ~KeyCode(0xFF)) | (character - 'a' + 'A');
    const KeyCode shortcut_letter = plain & 0xFF;
    // Ctrl must be the only bit above the character, which leaves out named keys and Ctrl+Alt. The
    // range starts at 'B' because Ctrl+A is select-all in movement_key.
    if ((plain & ~KeyCode(0xFF)) == key::Ctrl && shortcut_letter >= 'B' && shortcut_letter <= 'Z') {
        if (run_shortcut(screen, char(shortcut_letter)))
            return;
    } else if (code == key::AltEnter) {
        screen.outbox.fullscreen = !screen.outbox.fullscreen;
        return;
    } else if (code == key::Escape) {
        push_command(screen.outbox, command::Stop {});
        return;
    }
    // The original code is passed on, not the upper-case form, as movement_key compares with
    // lower-case 'a' and 'c'.
    if (movement_key(screen, assets, code))
        return;
    input_line_key(screen, assets, layout, code);
}

void scroll_by_steps(GameScreen& screen, const render::Assets& assets, const ScreenLayout& layout,
    const ScrollTarget& target, int32_t steps)
{
    // The bar the target shows gives its range and its step, so that a
    // step moves what one arrow press shows it moving.
    const std::optional<ScrollbarGeometry> bar = scrollbar_geometry(screen, assets, layout, target);
    // A target without a scrollbar at the moment has nothing to scroll.
    if (!bar)
        return;
    // Worked out in 64 bits and clamped, so a large step count cannot overflow. The result may
    // still lie outside the bar's range: from 10, three steps back of 5 give -5, which is passed
    // on as it is.
    const int64_t moved = int64_t(bar->range.current) + int64_t(steps) * bar->step;
    set_scroll_position(screen, assets, layout, target, int32_t(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX)));
}

} // namespace qm::client
