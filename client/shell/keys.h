#pragma once
// Key translation: the window layer's key events become the game's key
// codes.
//
// A key code is a typed Latin-1 character (32 to 255), a control key (8
// Backspace, 9 Tab, 13 Enter, 27 Escape) or a named key 0x100 | n, with the
// modifier bits 0x200 Shift, 0x400 Ctrl and 0x800 Alt. Characters come from
// the text that the key typed, so that the keyboard layout, Shift and
// compose have shaped them already; Ctrl with a letter is the letter's code
// with the modifier bits instead, since Ctrl types no text.
//
// `KeyEvent` is the window-independent form of one key press, so that the
// rules can be tested without a window; `key_event_from_sdl` makes it from
// SDL's key event and the text input that followed it.

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// The named keys the game knows, and `Other` for every other key that is
// not a character (modifiers, lock keys, F13, ...).
enum class NamedKey : std::uint8_t {
    None, // The key is a character.
    Enter,
    Tab,
    Backspace,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    ArrowUp,
    ArrowLeft,
    ArrowRight,
    ArrowDown,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Other,
};

struct ModifierState {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;

    friend bool operator==(const ModifierState&, const ModifierState&) = default;
};

struct KeyEvent {
    NamedKey named = NamedKey::Other; // None when the key is a character.
    std::string character;            // UTF-8 of the character key, as the layout gives it; empty for named keys.
    bool numpad = false;              // The key sits on the number pad.
    std::string text;                 // UTF-8 that the key typed; empty for none.
    bool repeat = false;              // An auto-repeat of the window layer.
    std::int32_t physical = 0;        // The key's place on the keyboard (a scancode).
};

// The game's modifier bits of the state: Shift 0x200, Ctrl 0x400, Alt 0x800.
std::uint16_t modifier_bits(ModifierState);

// The key codes of one press, in order; empty when the press types nothing
// the game reads.
std::vector<std::uint32_t> key_codes(const KeyEvent&, ModifierState);

// The letter of a character key for hotkeys: 'A' to 'Z' for either case,
// '0' to '9', else 0.
std::uint8_t key_letter(const KeyEvent&);

// One code a character for the characters 32 to 255 of the UTF-8 text.
std::vector<std::uint32_t> keep_latin1_printable(std::string_view text);

ModifierState modifiers_from_sdl(std::uint16_t sdl_modifiers);

// `text` is the text input that followed the key press, or empty.
KeyEvent key_event_from_sdl(const SDL_KeyboardEvent&, std::string text);

} // namespace qm::client
