/*
 * Translates between key text and key codes in two notations. For hotkeys, parse_key_text reads a
 * combination, key_combo_text writes one, and hotkey_code brings codes to one normal form so that
 * the same key compares equal. For key-map rules such as "w=up", parse_key_map splits the
 * comma-separated list, parse_key_combo reads each side of a rule, and key_binding_text writes a
 * finished binding back as a rule. The functions keep no state between calls, and bad input comes
 * back as an empty optional or an error result.
 */
#include "client/settings/key_map.h"

#include "types/utf8.h"

#include <fmt/format.h>

#include <algorithm>

namespace qm::client {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

char lower_ascii(char c)
{
    // Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters survive the lowering; an
    // accented capital does not match its small form.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), [](char c) { return lower_ascii(c); });
    return lowered;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

bool is_ascii_letter(std::uint32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_ascii_digit(std::uint32_t c)
{
    return c >= '0' && c <= '9';
}

// The one character of `text` when it is exactly one well-formed UTF-8
// character of code 0 to 255 (one of the Latin-1 characters a key sends).
std::optional<std::uint32_t> single_latin1_character(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    const Utf8Character character = decode_utf8(text, 0);
    // The size test rejects trailing text: "ab" decodes to "a" with size 1 of 2. A two-byte "é"
    // gives 0xE9 and passes.
    if (!character.valid || character.size != text.size() || character.code > 0xFF)
        return std::nullopt;
    return std::uint32_t(character.code);
}

// The names a key-map rule may bind to, in the order the unknown-target
// message lists them.
struct KeyTarget {
    std::string_view name;
    KeyCode code;
};

// Names must be in lower case, because parse_key_map lowers the typed target before an exact
// lookup. key_target_text searches the same table by code, so a second name for a code would never
// be written.
constexpr std::array<KeyTarget, 20> KEY_TARGETS { {
    { "up", key::Up },
    { "left", key::Left },
    { "right", key::Right },
    { "down", key::Down },
    { "sw", key::Pad1 },
    { "se", key::Pad3 },
    { "nw", key::Pad7 },
    { "ne", key::Pad9 },
    { "f1", 0x100 },
    { "f2", 0x101 },
    { "f3", 0x102 },
    { "f4", 0x103 },
    { "f5", 0x104 },
    { "f6", 0x105 },
    { "f7", 0x106 },
    { "f8", 0x107 },
    { "f9", 0x108 },
    { "f10", 0x109 },
    { "f11", 0x10A },
    { "f12", 0x10B },
} };

std::string target_names_joined()
{
    std::string joined;
    for (const auto& target : KEY_TARGETS) {
        if (!joined.empty())
            joined += ", ";
        joined += target.name;
    }
    return joined;
}

// Key-map modifier bits (Shift 1, Ctrl 2, Alt 4) as KeyCode bits 9-11.
KeyCode key_code_modifiers(std::uint8_t modifiers)
{
    // Ctrl, 2, becomes 0x400. The mask keeps stray higher bits out of the key code.
    return static_cast<KeyCode>(modifiers & 7u) << 9;
}

std::string modifier_prefix(std::uint8_t modifiers)
{
    std::string prefix;
    if (modifiers & key_modifiers::Shift)
        prefix += "shift+";
    if (modifiers & key_modifiers::Ctrl)
        prefix += "ctrl+";
    if (modifiers & key_modifiers::Alt)
        prefix += "alt+";
    return prefix;
}

} // namespace

std::string key_combo_text(KeyCode code)
{
    std::string text;
    if (code & key::Ctrl)
        text += "Ctrl+";
    if (code & key::Alt)
        text += "Alt+";
    if (code & key::Shift)
        text += "Shift+";
    const KeyCode base = code & key::Base;
    const auto named = std::ranges::find(KEY_NAMES, base, &KeyName::code);
    if (named != KEY_NAMES.end())
        text += named->name;
    else
        append_utf8(text, char32_t(base & 0xFF));
    // The low byte is a Latin-1 code, so 0xE9 is written as the two UTF-8 bytes of "é", which
    // single_latin1_character reads back.
    return text;
}

// Gives the normal form of a key code, or none for character codes that cannot be a hotkey: 0,
// Enter and Escape. Named keys keep all their modifiers and are returned before that test.
std::optional<KeyCode> hotkey_code(KeyCode code)
{
    if (code & key::Named)
        return code & (key::Base | key::Modifiers);
    const KeyCode character = code & 0xFF;
    if (character == 0 || character == key::Enter || character == key::Escape)
        return std::nullopt;
    if (is_ascii_letter(character)) {
        // Both cases fold to the capital, so "ctrl+a" and "Ctrl+A" give the same code and Shift is
        // told only by its bit.
        const KeyCode upper = character >= 'a' ? character - 'a' + 'A' : character;
        return upper | (code & key::Modifiers);
    }
    if (is_ascii_digit(character))
        return character | (code & key::Modifiers);
    // Shift is dropped for other characters: "?" gives the same code with or without the Shift
    // bit.
    return character | (code & (key::Ctrl | key::Alt));
}

std::optional<KeyCode> parse_key_text(std::string_view text)
{
    std::string_view rest = trim(text);
    KeyCode modifiers = 0;
    // Prefixes are taken from the front, in any order and repeated if need be, rather than by
    // splitting at each plus. "Ctrl++" therefore leaves "+" as the key.
    for (;;) {
        if (starts_with_ignoring_case(rest, "ctrl+")) {
            modifiers |= key::Ctrl;
            rest.remove_prefix(5);
        } else if (starts_with_ignoring_case(rest, "alt+")) {
            modifiers |= key::Alt;
            rest.remove_prefix(4);
        } else if (starts_with_ignoring_case(rest, "shift+")) {
            modifiers |= key::Shift;
            rest.remove_prefix(6);
        } else {
            break;
        }
    }
    // Names are tried before single characters. Both ways end in hotkey_code, so its rejections
    // apply here as well.
    for (const auto& named : KEY_NAMES) {
        if (equals_ignoring_case(rest, named.name))
            return hotkey_code(named.code | modifiers);
    }
    const auto character = single_latin1_character(rest);
    if (!character)
        return std::nullopt;
    return hotkey_code(*character | modifiers);
}

// Reads one side of a rule; `item` is the whole rule and serves only the error messages.
// Everything before the last plus must be modifiers, and the rest becomes the key unchecked,
// possibly empty. Spaces are not trimmed here, so "ctrl +w" fails on the modifier "ctrl ".
Result<KeyCombo> parse_key_combo(std::string_view item, std::string_view part)
{
    KeyCombo combo;
    for (;;) {
        const auto plus = part.find('+');
        if (plus == std::string_view::npos)
            break;
        const std::string_view piece = part.substr(0, plus);
        part.remove_prefix(plus + 1);
        if (equals_ignoring_case(piece, "plain"))
            combo.plain = true;
        else if (equals_ignoring_case(piece, "shift"))
            combo.modifiers |= key_modifiers::Shift;
        else if (equals_ignoring_case(piece, "ctrl"))
            combo.modifiers |= key_modifiers::Ctrl;
        else if (equals_ignoring_case(piece, "alt"))
            combo.modifiers |= key_modifiers::Alt;
        else
            return fail("'{}': unknown modifier '{}' (shift, ctrl, alt, or plain)", item, piece);
    }
    // Tested after the loop, so "plain+shift+w" and "shift+plain+w" fail alike.
    if (combo.plain && combo.modifiers != 0)
        return fail("'{}': plain means no modifiers", item);
    combo.key = std::string(part);
    return combo;
}

Result<KeyMap> parse_key_map(std::string_view text)
{
    KeyMap map;
    for (;;) {
        const auto comma = text.find(',');
        // Without a comma, substr takes the whole rest. Empty items are skipped: "w=up,,a=left,"
        // gives two bindings and an empty text gives an empty map.
        const std::string_view item = trim(text.substr(0, comma));
        if (!item.empty()) {
            const auto equals = item.find('=');
            if (equals == std::string_view::npos)
                return fail("'{}': expected key=target, e.g. w=up", item);

            TRY_ASSIGN(const KeyCombo left, parse_key_combo(item, item.substr(0, equals)));
            // The size counts bytes, so an accented letter in UTF-8 already fails here.
            if (left.key.size() != 1)
                return fail("'{}': the key must be one letter or digit", item);
            const auto letter = static_cast<unsigned char>(left.key[0]);
            if (!is_ascii_letter(letter) && !is_ascii_digit(letter))
                return fail("'{}': the key must be a letter or a digit", item);

            TRY_ASSIGN(const KeyCombo right, parse_key_combo(item, item.substr(equals + 1)));
            if (right.plain)
                return fail("'{}': plain goes on the key, e.g. plain+r=f1", item);
            const std::string target_name = lower_ascii(right.key);
            // Target 0 stands for "client", the value key_target_text turns back into that word.
            KeyCode target = 0;
            if (target_name == "client") {
                if (right.modifiers != 0)
                    return fail("'{}': 'client' takes no modifiers", item);
            } else {
                const auto found = std::ranges::find(KEY_TARGETS, target_name, &KeyTarget::name);
                if (found == KEY_TARGETS.end())
                    return fail("'{}': unknown target '{}' (one of {}, or client)", item, target_name, target_names_joined());
                // "w=ctrl+f1" gives 0x100 | 0x400 = 0x500.
                target = found->code | key_code_modifiers(right.modifiers);
            }

            KeyBinding binding;
            binding.target = static_cast<std::uint16_t>(target);
            binding.key = static_cast<std::uint8_t>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
            binding.modifiers = left.modifiers;
            // A bare key passes whatever modifiers are held on to its target,
            // so shift+w walks as shift+up would.
            if (left.modifiers == 0 && !left.plain && target != 0 && right.modifiers == 0)
                binding.modifiers = key_modifiers::Any;

            // Only an identical pair of key and modifiers is a duplicate. "w=up,W=down" fails,
            // since both keys are stored as capital W with Any; "w=up,shift+w=f1" passes, because
            // Any and Shift are different values here.
            const bool mapped = std::ranges::any_of(map, [&](const KeyBinding& earlier) {
                return earlier.key == binding.key && earlier.modifiers == binding.modifiers;
            });
            if (mapped)
                return fail("'{}': that key is already mapped", item);
            map.push_back(binding);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // The limit counts finished bindings, so empty items do not use it up, and an error in a
    // single rule is reported first.
    if (map.size() > MAX_KEY_BINDINGS)
        return fail("at most {} keys", MAX_KEY_BINDINGS);
    return map;
}

std::string key_target_text(std::uint16_t target)
{
    if (target == 0)
        return "client";
    // Undoes key_code_modifiers: 0x500 gives 2, Ctrl, and the base 0x100 is then found as "f1".
    const auto modifiers = static_cast<std::uint8_t>((target >> 9) & 7u);
    const KeyCode base = target & key::Base;
    const auto found = std::ranges::find(KEY_TARGETS, base, &KeyTarget::code);
    if (found == KEY_TARGETS.end())
        return fmt::format("{}{:#x}", modifier_prefix(modifiers), base);
    return modifier_prefix(modifiers) + std::string(found->name);
}

// Writes the shortest rule that parse_key_map reads back as the same binding. With key W, "W=up"
// stands for Any, "plain+W=up" for no modifiers, and "W=ctrl+f1" needs no plain because its target
// has modifiers of its own.
std::string key_binding_text(const KeyBinding& binding)
{
    std::string left;
    if (binding.modifiers == key_modifiers::Any) {
        left = "";
    } else if (binding.modifiers == 0) {
        // A bare key bound to a target of its own modifiers, or to the
        // client, already means "no modifiers"; elsewhere plain says so.
        const bool bare_means_none = binding.target == 0 || (binding.target & key::Modifiers) != 0;
        left = bare_means_none ? "" : "plain+";
    } else {
        left = modifier_prefix(binding.modifiers);
    }
    left.push_back(static_cast<char>(binding.key));
    return fmt::format("{}={}", left, key_target_text(binding.target));
}

} // namespace qm::client
