/*
 * Turns SDL key presses into the game's numeric key codes in two stages. `key_event_from_sdl`
 * first sorts a press into a named key or a character, using the scancode, the key symbol and the
 * text that came with it. `key_codes` then combines that event with the modifier state, giving
 * either one code for a key or one code for each accepted character of the text. `key_letter`
 * reads the same event for hotkeys but ignores modifiers. Nothing here keeps state between
 * presses.
 */
#include "client/shell/keys.h"

#include "types/utf8.h"

#include <SDL2/SDL_keyboard.h>

#include <optional>

namespace qm::client {
namespace {

// The modifier bits lie above the highest named code, 281 (0x119), so OR-ing them in never changes
// which key a code names.
constexpr std::uint16_t shift_bit = 0x200;
constexpr std::uint16_t control_bit = 0x400;
constexpr std::uint16_t alt_bit = 0x800;

// The code of a named key; 0 for keys outside the table.
std::uint16_t named_key_code(NamedKey key, bool numpad)
{
    switch (key) {
    case NamedKey::Enter:
        return 13;
    case NamedKey::Tab:
        return 9;
    case NamedKey::Backspace:
        return 8;
    case NamedKey::Escape:
        return 27;
    case NamedKey::ArrowUp:
        return 268;
    case NamedKey::ArrowLeft:
        return 269;
    case NamedKey::ArrowRight:
        return 270;
    case NamedKey::ArrowDown:
        return 271;
    case NamedKey::Insert:
        return 272;
    case NamedKey::Delete:
        return 273;
    // These four keys have separate codes on the number pad; the arrows, Insert and Delete share
    // one code wherever they sit.
    case NamedKey::Home:
        return numpad ? 280 : 274;
    case NamedKey::End:
        return numpad ? 278 : 275;
    case NamedKey::PageUp:
        return numpad ? 281 : 276;
    case NamedKey::PageDown:
        return numpad ? 279 : 277;
    case NamedKey::None:
    case NamedKey::Other:
        return 0;
    default:
        break;
    }
    // Relies on F1 to F12 being consecutive in the enum: F5 gives 256 + 4 = 260, and F12 gives
    // 267, just below ArrowUp.
    if (key >= NamedKey::F1 && key <= NamedKey::F12)
        return std::uint16_t(256 + (int(key) - int(NamedKey::F1)));
    return 0;
}

// The first character of the text; none (no character at all) when it is
// empty or does not start with well-formed UTF-8.
std::optional<char32_t> first_character(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const Utf8Character first = decode_utf8(text, 0);
    if (!first.valid)
        return std::nullopt;
    return first.code;
}

// Keypad keys without Num Lock act as the named keys printed under the digits.
NamedKey keypad_navigation(SDL_Scancode scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_KP_7:
        return NamedKey::Home;
    case SDL_SCANCODE_KP_1:
        return NamedKey::End;
    case SDL_SCANCODE_KP_9:
        return NamedKey::PageUp;
    case SDL_SCANCODE_KP_3:
        return NamedKey::PageDown;
    case SDL_SCANCODE_KP_8:
        return NamedKey::ArrowUp;
    case SDL_SCANCODE_KP_2:
        return NamedKey::ArrowDown;
    case SDL_SCANCODE_KP_4:
        return NamedKey::ArrowLeft;
    case SDL_SCANCODE_KP_6:
        return NamedKey::ArrowRight;
    case SDL_SCANCODE_KP_0:
        return NamedKey::Insert;
    case SDL_SCANCODE_KP_PERIOD:
        return NamedKey::Delete;
    // The 5 has no navigation key under it, so it becomes Other, which has no code of its own.
    default:
        return NamedKey::Other;
    }
}

bool is_keypad_digit_or_point(SDL_Scancode scancode)
{
    // SDL numbers the keypad digits 1 to 9 and then 0, so the range from KP_1 to KP_0 covers all
    // ten.
    return (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) || scancode == SDL_SCANCODE_KP_PERIOD;
}

NamedKey named_key_of(SDL_Keycode key)
{
    switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
        return NamedKey::Enter;
    case SDLK_TAB:
    case SDLK_KP_TAB:
        return NamedKey::Tab;
    case SDLK_BACKSPACE:
    case SDLK_KP_BACKSPACE:
        return NamedKey::Backspace;
    case SDLK_ESCAPE:
        return NamedKey::Escape;
    case SDLK_UP:
        return NamedKey::ArrowUp;
    case SDLK_LEFT:
        return NamedKey::ArrowLeft;
    case SDLK_RIGHT:
        return NamedKey::ArrowRight;
    case SDLK_DOWN:
        return NamedKey::ArrowDown;
    case SDLK_INSERT:
        return NamedKey::Insert;
    case SDLK_DELETE:
        return NamedKey::Delete;
    case SDLK_HOME:
        return NamedKey::Home;
    case SDLK_END:
        return NamedKey::End;
    case SDLK_PAGEUP:
        return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
        return NamedKey::PageDown;
    default:
        break;
    }
    // SDL's symbols for F1 to F12 are consecutive, as are the enum's, so the offset carries over.
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return NamedKey(int(NamedKey::F1) + (key - SDLK_F1));
    return NamedKey::Other;
}

} // namespace

std::uint16_t modifier_bits(ModifierState modifiers)
{
    // Super has no bit in a key code and is dropped.
    return std::uint16_t((modifiers.shift ? shift_bit : 0) | (modifiers.control ? control_bit : 0)
        | (modifiers.alt ? alt_bit : 0));
}

std::vector<std::uint32_t> keep_latin1_printable(std::string_view text)
{
    std::vector<std::uint32_t> codes;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character decoded = decode_utf8(text, at);
        // Malformed input is stepped over by its decoded size and adds nothing, so the text around
        // it survives. From "é€" only 233 is kept, as the euro sign is above 255.
        at += decoded.size;
        if (decoded.valid && decoded.code >= 32 && decoded.code <= 255)
            codes.push_back(std::uint32_t(decoded.code));
    }
    return codes;
}

std::vector<std::uint32_t> key_codes(const KeyEvent& event, ModifierState modifiers)
{
    // Ctrl together with Alt is not treated as a Ctrl shortcut, because AltGr may be reported that
    // way and its typed characters must get through.
    const bool control_only = modifiers.control && !modifiers.alt;
    if (event.named != NamedKey::None) {
        std::uint32_t code = named_key_code(event.named, event.numpad);
        // Enter is the one control key that takes a modifier: 0x80D is 13 with the Alt bit, and
        // Shift or Ctrl held as well adds nothing.
        if (code == 13 && modifiers.alt)
            return { 0x80D };
        // Shift with F1 gives 256 | 0x200 = 768, whereas Tab, Backspace and Escape stay the same
        // under any modifier.
        if (code >= 256)
            code |= modifier_bits(modifiers);
        if (code != 0)
            return { code };
        if (control_only)
            return {};
        // A key outside the table may still have typed text, which is then used as for a character
        // key.
        return keep_latin1_printable(event.text);
    }
    if (control_only) {
        // Missing or malformed text becomes 0, which is in neither letter range, so the press
        // gives no code.
        const char32_t first = first_character(event.character).value_or(0);
        if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')) {
            // Setting bit 0x20 makes an ASCII letter lower case, so Shift shows only in its own
            // bit: Ctrl+Shift+A gives 0x61 | 0x400 | 0x200 = 0x661.
            const auto lower = std::uint16_t(first | 0x20);
            return { std::uint32_t(lower | control_bit | (modifiers.shift ? shift_bit : 0)) };
        }
        return {};
    }
    return keep_latin1_printable(event.text);
}

std::uint8_t key_letter(const KeyEvent& event)
{
    if (event.named != NamedKey::None)
        return 0;
    const char32_t first = first_character(event.character).value_or(0);
    // Folds to upper case by offset: 'q' is 16 places after 'a', giving 'Q'.
    if (first >= 'a' && first <= 'z')
        return std::uint8_t(first - 'a' + 'A');
    if ((first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))
        return std::uint8_t(first);
    return 0;
}

ModifierState modifiers_from_sdl(std::uint16_t sdl_modifiers)
{
    // Each SDL mask covers the left and right key, so either side sets the flag.
    return ModifierState {
        .shift = (sdl_modifiers & KMOD_SHIFT) != 0,
        .control = (sdl_modifiers & KMOD_CTRL) != 0,
        .alt = (sdl_modifiers & KMOD_ALT) != 0,
        .super = (sdl_modifiers & KMOD_GUI) != 0,
    };
}

KeyEvent key_event_from_sdl(const SDL_KeyboardEvent& sdl, std::string text)
{
    KeyEvent event;
    event.physical = std::int32_t(sdl.keysym.scancode);
    event.repeat = sdl.repeat != 0;
    event.text = std::move(text);
    const SDL_Scancode scancode = sdl.keysym.scancode;
    event.numpad = scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_HEXADECIMAL;
    // Must come before the symbol lookup: SDL gives these keys keypad symbols whether or not Num
    // Lock is on, and `named_key_of` does not know them.
    if (is_keypad_digit_or_point(scancode) && (sdl.keysym.mod & KMOD_NUM) == 0) {
        event.named = keypad_navigation(scancode);
        return event;
    }
    const NamedKey named = named_key_of(sdl.keysym.sym);
    if (named != NamedKey::Other) {
        event.named = named;
        return event;
    }
    // A character key: the character as typed when the key typed one (so
    // Shift and the layout apply), else the layout's character of the key.
    if (!event.text.empty()) {
        event.named = NamedKey::None;
        event.character = event.text;
    } else if (sdl.keysym.sym > 0 && (sdl.keysym.sym & SDLK_SCANCODE_MASK) == 0 && sdl.keysym.sym >= 32
        && sdl.keysym.sym != SDLK_DELETE) {
        // Reached by Ctrl+C, for instance, which types no text: the symbol supplies the "c" that
        // `key_codes` needs for Ctrl with a letter. Symbols carrying the scancode mask stand for
        // no character and are left out.
        event.named = NamedKey::None;
        append_utf8(event.character, char32_t(sdl.keysym.sym));
    }
    // A key that matched nothing above, such as Shift alone, keeps the default name Other.
    return event;
}

} // namespace qm::client
