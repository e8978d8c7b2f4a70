/*
 * Checks how a key event becomes the numbers that the input code works with. key_codes turns an
 * event and its modifiers into zero or more codes, key_letter gives the physical letter or 0, and
 * keep_latin1_printable picks the usable characters out of UTF-8 text. The events are first built
 * by hand and later from SDL events, so the last test covers the whole path from SDL to codes. In
 * the expected codes Shift adds 0x200, Ctrl 0x400 and Alt 0x800.
 */
#include "client/shell/keys.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// An event for a key known by name, with character and text left empty. The numpad flag separates
// keys that share a name: Home gives 274, and 280 on the number pad.
KeyEvent named(NamedKey key, bool numpad = false)
{
    KeyEvent event;
    event.named = key;
    event.numpad = numpad;
    return event;
}

// The key's own character and the text it typed are passed separately because they can differ:
// with Ctrl held, a key still has its character but types nothing.
KeyEvent character(std::string key, std::string text)
{
    KeyEvent event;
    event.named = NamedKey::None;
    event.character = std::move(key);
    event.text = std::move(text);
    return event;
}

// Designated initialisers must follow the order in which the members are declared, so
// control_shift names shift first.
constexpr ModifierState none {};
constexpr ModifierState shift { .shift = true };
constexpr ModifierState control { .control = true };
constexpr ModifierState alt { .alt = true };
constexpr ModifierState control_shift { .shift = true, .control = true };
constexpr ModifierState control_alt { .control = true, .alt = true };

using Codes = std::vector<std::uint32_t>;

// Function keys and arrows carry their modifiers: F5 is 0x104, and with Shift 0x304. Enter,
// Escape, Tab and Backspace keep their plain code under Shift or Ctrl, but Alt+Enter becomes
// 0x80D.
TEST(KeyCodes, Table)
{
    struct Case {
        KeyEvent event;
        ModifierState modifiers;
        Codes expected;
    };
    // Ctrl with a letter builds the code from the lower-case character, so "v" and "V" both give
    // 0x476, while Ctrl+1 gives none. Ctrl and Alt together count as typing, so the text decides.
    // The bytes c3 a9 decode to 3 * 64 + 41 = 233.
    const Case cases[] = {
        { named(NamedKey::F5), shift, { 0x304 } },
        { named(NamedKey::F1), none, { 256 } },
        { named(NamedKey::F12), none, { 267 } },
        { named(NamedKey::ArrowUp), control, { 0x50C } },
        { named(NamedKey::Enter), alt, { 0x80D } },
        { named(NamedKey::Enter), shift, { 13 } },
        { named(NamedKey::Escape), control_shift, { 27 } },
        { named(NamedKey::Tab), shift, { 9 } },
        { named(NamedKey::Backspace), control, { 8 } },
        { named(NamedKey::Home), none, { 274 } },
        { named(NamedKey::Home, true), none, { 280 } },
        { named(NamedKey::End, true), none, { 278 } },
        { named(NamedKey::PageUp, true), none, { 281 } },
        { named(NamedKey::PageDown, true), none, { 279 } },
        { named(NamedKey::Insert), shift, { 0x310 } },
        { named(NamedKey::Delete), none, { 273 } },
        { character("a", ""), control_shift, { 0x661 } },
        { character("v", ""), control, { 0x476 } },
        { character("V", ""), control, { 0x476 } },
        { character("1", "1"), control, {} },
        { character("a", "a"), alt, { 97 } },
        { character("a", "a"), control_alt, { 97 } },
        { character("A", "A"), shift, { 65 } },
        { character("\xc3\xa9", "\xc3\xa9"), none, { 233 } },
        // Keypad 7 with Num Lock is a character.
        { character("7", "7"), none, { 55 } },
    };
    for (const Case& each : cases)
        EXPECT_EQ(key_codes(each.event, each.modifiers), each.expected)
            << int(each.event.named) << " " << each.event.character;
}

// A named key without a code of its own falls back to its text. Ctrl suppresses that text, and
// without text the result is empty.
TEST(KeyCodes, OtherNamedKeysTypeTheirText)
{
    KeyEvent other = named(NamedKey::Other);
    other.text = "x";
    EXPECT_EQ(key_codes(other, none), Codes { 'x' });
    EXPECT_EQ(key_codes(other, control), Codes {});
    EXPECT_EQ(key_codes(named(NamedKey::Other), none), Codes {});
}

TEST(KeyCodes, OnlyPrintableLatin1CharactersOfTheText)
{
    // A control character, a euro sign and a character above the BMP are left out.
    EXPECT_EQ(keep_latin1_printable("a\tb\xe2\x82\xac\xc3\xbf\xf0\x9f\x98\x80 "), (Codes { 'a', 'b', 255, ' ' }));
    // A lone ff byte is not valid UTF-8 and yields nothing, whereas the same character properly
    // encoded as c3 bf gives 255 above.
    EXPECT_EQ(keep_latin1_printable("\xff"), Codes {});
}

// Letters come back in upper case and digits unchanged. 0 means that the key has no physical
// letter, whether it is a sign, an accented letter or a named key.
TEST(KeyCodes, Letters)
{
    EXPECT_EQ(key_letter(character("a", "a")), 'A');
    EXPECT_EQ(key_letter(character("Z", "Z")), 'Z');
    EXPECT_EQ(key_letter(character("5", "5")), '5');
    EXPECT_EQ(key_letter(character("!", "!")), 0);
    EXPECT_EQ(key_letter(character("\xc3\xa9", "")), 0);
    EXPECT_EQ(key_letter(named(NamedKey::F1)), 0);
}

SDL_KeyboardEvent sdl_key(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers = 0)
{
    // Zeroed first, so fields that a test does not set have a fixed value.
    SDL_KeyboardEvent event {};
    event.type = SDL_KEYDOWN;
    event.keysym.scancode = scancode;
    event.keysym.sym = key;
    event.keysym.mod = modifiers;
    return event;
}

TEST(KeyCodes, FromSdl)
{
    // Keypad 7: Home of the number pad without Num Lock, the digit with it.
    const KeyEvent home = key_event_from_sdl(sdl_key(SDL_SCANCODE_KP_7, SDLK_KP_7), "");
    // The same 280 as for the number pad's Home in the table.
    EXPECT_EQ(key_codes(home, none), Codes { 280 });
    const KeyEvent seven = key_event_from_sdl(sdl_key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM), "7");
    EXPECT_EQ(key_codes(seven, none), Codes { 55 });

    // Ctrl+a types no text: the key's own character is used.
    const KeyEvent control_a = key_event_from_sdl(sdl_key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), "");
    // 0x400 for Ctrl plus 0x61 for the lower-case 'a'.
    EXPECT_EQ(key_codes(control_a, modifiers_from_sdl(KMOD_LCTRL)), Codes { 0x461 });
    EXPECT_EQ(key_letter(control_a), 'A');

    const KeyEvent shifted = key_event_from_sdl(sdl_key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), "A");
    // Shift is already in the typed text, so its bit is not added to the code.
    EXPECT_EQ(key_codes(shifted, modifiers_from_sdl(KMOD_LSHIFT)), Codes { 'A' });

    const KeyEvent enter = key_event_from_sdl(sdl_key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "");
    EXPECT_EQ(key_codes(enter, none), Codes { 13 });
    const KeyEvent f5 = key_event_from_sdl(sdl_key(SDL_SCANCODE_F5, SDLK_F5, KMOD_RSHIFT), "");
    EXPECT_EQ(key_codes(f5, modifiers_from_sdl(KMOD_RSHIFT)), Codes { 0x304 });
    const KeyEvent shift_alone = key_event_from_sdl(sdl_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), "");
    // A modifier pressed alone gives no code, yet the event keeps its physical key.
    EXPECT_EQ(key_codes(shift_alone, modifiers_from_sdl(KMOD_LSHIFT)), Codes {});
    EXPECT_EQ(shift_alone.physical, SDL_SCANCODE_LSHIFT);
}

} // namespace
} // namespace qm::client
