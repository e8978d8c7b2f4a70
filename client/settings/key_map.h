#pragma once
// Key codes, key names and the walking-keys key map.
//
// A `KeyCode` is the game's own code for a key press: a typed Latin-1
// character or control key in the low byte, bit 8 for a named key (F1, the
// arrows, ...), and three modifier bits above it. The hotkey dialog and the
// settings file show a code as text ("Ctrl+Shift+Up") and read it back;
// both directions live here so the two stay inverse.
//
// The key map of the walking-keys mode binds letter and digit keys to other
// keys ("w=up"): it is read from a rule text by `parse_key_map`, whose
// messages name the offending item exactly as written. A text is either read
// whole or refused whole.

#include "types/error.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::client {

// Bits 0-7: a character (Latin-1 32-255) or a control key (8, 9, 13, 27);
// bit 8: a named key, bits 0-7 then hold its number; bits 9-11: Shift,
// Ctrl, Alt.
using KeyCode = std::uint32_t;

namespace key {

inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Tab = 9;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Escape = 27;
inline constexpr KeyCode Space = 32;

inline constexpr KeyCode Named = 0x100; // Set for every named key.
inline constexpr KeyCode F1 = 0x100;    // F1 to F12 are 0x100 to 0x10B.
inline constexpr KeyCode F12 = 0x10B;
inline constexpr KeyCode Up = 0x10C;
inline constexpr KeyCode Left = 0x10D;
inline constexpr KeyCode Right = 0x10E;
inline constexpr KeyCode Down = 0x10F;
inline constexpr KeyCode Insert = 0x110;
inline constexpr KeyCode Delete = 0x111;
inline constexpr KeyCode Home = 0x112;
inline constexpr KeyCode End = 0x113;
inline constexpr KeyCode PageUp = 0x114;
inline constexpr KeyCode PageDown = 0x115;
inline constexpr KeyCode Pad1 = 0x116; // Keypad 1: south-west.
inline constexpr KeyCode Pad3 = 0x117; // Keypad 3: south-east.
inline constexpr KeyCode Pad7 = 0x118; // Keypad 7: north-west.
inline constexpr KeyCode Pad9 = 0x119; // Keypad 9: north-east.

inline constexpr KeyCode Shift = 0x200;
inline constexpr KeyCode Ctrl = 0x400;
inline constexpr KeyCode Alt = 0x800;
inline constexpr KeyCode Modifiers = Shift | Ctrl | Alt;

inline constexpr KeyCode AltEnter = Alt | Enter; // 0x80D: the full-screen switch.

// The key itself without modifiers: the character or the named key.
inline constexpr KeyCode Base = 0x1FF;

} // namespace key

// The function keys as a code: F1 is 1.
[[nodiscard]] constexpr KeyCode function_key(int number) { return key::F1 + static_cast<KeyCode>(number - 1); }

struct KeyName {
    KeyCode code;          // Without modifiers.
    std::string_view name; // As shown and as read, e.g. "PageUp".
};

// The keys that have a name instead of a character, in the order the hotkey
// dialog lists them.
inline constexpr std::array<KeyName, 29> KEY_NAMES { {
    { key::Backspace, "Backspace" },
    { key::Tab, "Tab" },
    { key::Space, "Space" },
    { 0x100, "F1" },
    { 0x101, "F2" },
    { 0x102, "F3" },
    { 0x103, "F4" },
    { 0x104, "F5" },
    { 0x105, "F6" },
    { 0x106, "F7" },
    { 0x107, "F8" },
    { 0x108, "F9" },
    { 0x109, "F10" },
    { 0x10A, "F11" },
    { 0x10B, "F12" },
    { key::Up, "Up" },
    { key::Left, "Left" },
    { key::Right, "Right" },
    { key::Down, "Down" },
    { key::Insert, "Insert" },
    { key::Delete, "Delete" },
    { key::Home, "Home" },
    { key::End, "End" },
    { key::PageUp, "PageUp" },
    { key::PageDown, "PageDown" },
    { key::Pad1, "Pad1" },
    { key::Pad3, "Pad3" },
    { key::Pad7, "Pad7" },
    { key::Pad9, "Pad9" },
} };

// The modifier set of a key-map binding: the modifiers that must be held
// exactly, or `any`.
namespace key_modifiers {

inline constexpr std::uint8_t Shift = 1;
inline constexpr std::uint8_t Ctrl = 2;
inline constexpr std::uint8_t Alt = 4;
inline constexpr std::uint8_t Any = 128; // Any modifiers; the held ones are passed on to the target.

} // namespace key_modifiers

// One rule of the key map. Laid out as the packed 32-bit entry it is
// (target in bits 0-15, key in 16-23, modifier set in 24-31), so a map of
// 128 rules stays half a kilobyte.
struct KeyBinding {
    std::uint16_t target = 0;   // The KeyCode the key stands for, its own modifier bits included; 0 leaves the key to the client.
    std::uint8_t key = 0;       // The key's letter, 'A'-'Z' (upper case) or '0'-'9'.
    std::uint8_t modifiers = 0; // A set of key_modifiers bits held exactly, or key_modifiers::Any.

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};
static_assert(sizeof(KeyBinding) == 4);

// The rules in the order they were written.
using KeyMap = std::vector<KeyBinding>;

inline constexpr std::size_t MAX_KEY_BINDINGS = 128;

// The walking-keys rules the game uses.
inline constexpr std::string_view DEFAULT_KEY_MAP_TEXT = "w=up,a=left,s=down,d=right,q=nw,e=ne,z=sw,c=se";

// The packed 32-bit form of a binding.
[[nodiscard]] constexpr std::uint32_t pack_key_binding(const KeyBinding& binding)
{
    return binding.target | (std::uint32_t { binding.key } << 16) | (std::uint32_t { binding.modifiers } << 24);
}

// "Ctrl+Alt+Shift+" as set, then the key's name or its character (UTF-8).
[[nodiscard]] std::string key_combo_text(KeyCode);

// A key as the hotkey dialog and the settings file write it, in any case
// and with its modifiers in any order, as a hotkey code in canonical form
// (see `hotkey_code`); none for anything that is not a key.
[[nodiscard]] std::optional<KeyCode> parse_key_text(std::string_view);

// The canonical form hotkeys keep: a letter upper case with all its
// modifiers, a digit or named key with all, any other character with only
// Ctrl and Alt. None for 0, Enter and Escape, which never form a hotkey.
[[nodiscard]] std::optional<KeyCode> hotkey_code(KeyCode);

// One side of a key-map rule split into its modifiers and its key text.
struct KeyCombo {
    bool plain = false;         // "plain+" was given: no modifiers allowed.
    std::uint8_t modifiers = 0; // key_modifiers bits named.
    std::string key;            // The last piece, as written.

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// Splits `part` of the rule `item` at "+"; errors name the item.
[[nodiscard]] Result<KeyCombo> parse_key_combo(std::string_view item, std::string_view part);

// Reads "key=target, ..." rules; the first fault refuses the whole text with
// a message naming the item as written.
[[nodiscard]] Result<KeyMap> parse_key_map(std::string_view text);

// The name of a binding's target as the rule text writes it ("up", "f5",
// "client"), with its modifiers in front ("shift+up").
[[nodiscard]] std::string key_target_text(std::uint16_t target);

// One rule as text that `parse_key_map` reads back to the same binding.
[[nodiscard]] std::string key_binding_text(const KeyBinding&);

} // namespace qm::client
