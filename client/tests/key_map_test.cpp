/*
 * Fixes the text form of key maps and hotkeys in both directions. A map text is split at commas
 * into key=target items, each becoming a binding of target code, key and modifier set, and a bad
 * item refuses the whole map with a message. Round-trip tests write bindings and codes as text and
 * parse that again, so parser and writers must change together. The final test runs the
 * command-line tool on the same grammar.
 */
#include "client/settings/key_map.h"

#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm;
using namespace qm::client;

namespace {

// Gives count items, up to 9 * 36 = 324. The count is checked before each item is added, so 128
// stops after three full prefixes (108 items) and 20 keys of the fourth. The shared target does no
// harm, as only keys must be unique.
std::string many_distinct_entries(int count)
{
    // Letters and digits with each of the eight exact modifier sets give
    // 36 x 8 distinct keys; the any set of a bare key adds 36 more.
    const std::string keys = "abcdefghijklmnopqrstuvwxyz0123456789";
    const char* prefixes[] = { "", "plain+", "shift+", "ctrl+", "alt+", "shift+ctrl+", "shift+alt+", "ctrl+alt+", "shift+ctrl+alt+" };
    std::string text;
    int made = 0;
    for (const char* prefix : prefixes) {
        for (const char key : keys) {
            if (made == count)
                return text;
            if (!text.empty())
                text += ",";
            text += std::string(prefix) + key + "=up";
            ++made;
        }
    }
    return text;
}

} // namespace

TEST(KeyMap, DefaultTextGivesEightBindingsForAnyModifiers)
{
    const auto map = parse_key_map(DEFAULT_KEY_MAP_TEXT);
    ASSERT_TRUE(map) << map.error().message;
    ASSERT_EQ(map->size(), 8u);
    const KeyBinding expected[] = {
        { key::Up, 'W', 128 }, { key::Left, 'A', 128 }, { key::Down, 'S', 128 }, { key::Right, 'D', 128 },
        { key::Pad7, 'Q', 128 }, { key::Pad9, 'E', 128 }, { key::Pad1, 'Z', 128 }, { key::Pad3, 'C', 128 },
    };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ((*map)[i], expected[i]) << i;
    // With the length fixed, an edit to the default text is noticed even if it still parses to the
    // same bindings.
    EXPECT_EQ(DEFAULT_KEY_MAP_TEXT.size(), 46u);
}

TEST(KeyMap, ModifierSetsAndTargets)
{
    struct Case {
        const char* text;
        KeyBinding binding;
    };
    // The modifier bits are 1 for shift, 2 for ctrl and 4 for alt, so ctrl with alt gives 6; 0
    // means none and 128 means any. A bare key gets 128 with a bare direction, but 0 when the
    // target carries modifiers or is client.
    const Case cases[] = {
        { "plain+w=up", { key::Up, 'W', 0 } },
        { "shift+w=up", { key::Up, 'W', 1 } },
        { "Ctrl+Alt+w=up", { key::Up, 'W', 6 } },
        { "w=shift+up", { 0x30C, 'W', 0 } },
        { "w=Left", { key::Left, 'W', 128 } },
        { "w=CTRL+F5", { 0x504, 'W', 0 } },
        { "w=client", { 0, 'W', 0 } },
        { "shift+7=client", { 0, '7', 1 } },
    };
    for (const auto& c : cases) {
        const auto map = parse_key_map(c.text);
        ASSERT_TRUE(map) << c.text << ": " << map.error().message;
        ASSERT_EQ(map->size(), 1u) << c.text;
        EXPECT_EQ(map->front(), c.binding) << c.text;
    }
}

// Duplicates are judged by key and modifier set together: 128 and 0 differ, so both items stand,
// in the order written.
TEST(KeyMap, SameLetterWithOtherModifierSetIsAccepted)
{
    const auto map = parse_key_map("w=up,plain+w=down");
    ASSERT_TRUE(map) << map.error().message;
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ((*map)[0].modifiers, 128);
    EXPECT_EQ((*map)[1].modifiers, 0);
}

TEST(KeyMap, MessagesNameTheItemAsWritten)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Blanks around an item are trimmed but those inside count, so in 'w = up' the key is two
    // characters long. The accented letter fails the same way because it takes two bytes. The
    // quoted item keeps its spelling, while the unknown target is shown in lower case.
    const Case cases[] = {
        { "w=up,W=down", "'W=down': that key is already mapped" },
        { "w = up", "'w = up': the key must be one letter or digit" },
        { "\xC3\xA9=up", "'\xC3\xA9=up': the key must be one letter or digit" },
        { "-=up", "'-=up': the key must be a letter or a digit" },
        { "w=jump", "'w=jump': unknown target 'jump' (one of up, left, right, down, sw, se, nw, ne, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, or client)" },
        { "w=JUMP", "'w=JUMP': unknown target 'jump' (one of up, left, right, down, sw, se, nw, ne, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, or client)" },
        { " wup ", "'wup': expected key=target, e.g. w=up" },
        { "hyper+w=up", "'hyper+w=up': unknown modifier 'hyper' (shift, ctrl, alt, or plain)" },
        { "plain+shift+w=up", "'plain+shift+w=up': plain means no modifiers" },
        { "w=plain+up", "'w=plain+up': plain goes on the key, e.g. plain+r=f1" },
        { "w=shift+client", "'w=shift+client': 'client' takes no modifiers" },
        { "w=up,x=up,ww=up", "'ww=up': the key must be one letter or digit" },
        { many_distinct_entries(129), "at most 128 keys" },
    };
    for (const auto& c : cases) {
        const auto map = parse_key_map(c.text);
        ASSERT_FALSE(map) << c.text;
        EXPECT_EQ(map.error().message, c.message) << c.text;
    }
}

TEST(KeyMap, HundredTwentyEightBindingsAreAccepted)
{
    const auto map = parse_key_map(many_distinct_entries(128));
    ASSERT_TRUE(map) << map.error().message;
    EXPECT_EQ(map->size(), 128u);
}

TEST(KeyMap, EmptyItemsAreSkipped)
{
    const auto map = parse_key_map(" , w=up ,,\t");
    ASSERT_TRUE(map) << map.error().message;
    EXPECT_EQ(map->size(), 1u);
    const auto empty = parse_key_map("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(KeyMap, BindingTextReadsBackToTheSameBinding)
{
    const auto map = parse_key_map("w=up,plain+w=down,shift+a=f3,b=ctrl+alt+left,c=client,shift+c=client,9=ne");
    ASSERT_TRUE(map) << map.error().message;
    for (const auto& binding : *map) {
        const auto text = key_binding_text(binding);
        const auto again = parse_key_map(text);
        ASSERT_TRUE(again) << text << ": " << again.error().message;
        ASSERT_EQ(again->size(), 1u);
        EXPECT_EQ(again->front(), binding) << text;
    }
    // The modifier set goes into the top byte, the key into the next and the target code into the
    // low 16 bits: 0x80, 0x57 for 'W' and 0x010C for Up.
    EXPECT_EQ(pack_key_binding({ key::Up, 'W', 128 }), 0x8057010Cu);
}

TEST(KeyComboText, Forms)
{
    struct Case {
        KeyCode code;
        const char* text;
    };
    // Modifiers are bits above the key code: 0x200 shift, 0x400 ctrl, 0x800 alt. So 0x70C is 0x400
    // + 0x200 + 0x10C. The text names them in the order Ctrl, Alt, Shift.
    const Case cases[] = {
        { 0x70C, "Ctrl+Shift+Up" },
        { 0x441, "Ctrl+A" },
        { 0x20, "Space" },
        { 0xF04, "Ctrl+Alt+Shift+F5" },
        { 0x008, "Backspace" },
        { 0x0E9, "\xC3\xA9" },
        { 0x83B, "Alt+;" },
        { 0x119, "Pad9" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_combo_text(c.code), c.text) << std::hex << c.code;
}

TEST(ParseKeyText, Forms)
{
    struct Case {
        const char* text;
        std::optional<KeyCode> code;
    };
    // Shift is kept with letters, digits and Pad1 but dropped with ';', space and Tab, so
    // Ctrl+Shift+Tab gives 0x400 + 0x09. Two-byte characters are decoded within Latin-1: C3 A9
    // gives 0xC0 + 0x29 = 0xE9.
    const Case cases[] = {
        { " shift+ctrl+f5 ", 0x704 },
        { "alt+q", 0x851 },
        { "shift+;", 0x3B },
        { "Enter", std::nullopt },
        { "CTRL+a", 0x441 },
        { "shift+A", 0x241 },
        { "shift+3", 0x233 },
        { "shift+space", 0x20 },
        { "Ctrl+Shift+Tab", 0x409 },
        { "pageup", 0x114 },
        { "Alt+Shift+Pad1", 0xB16 },
        { "\xC3\xA9", 0xE9 },
        { "ctrl+", std::nullopt },
        { "", std::nullopt },
        { "ab", std::nullopt },
        { "\xE2\x82\xAC", std::nullopt },
        { "\xC3", std::nullopt },
        { "\xC1\xA9", std::nullopt },  // An overlong form of a letter.
        { "\xC3\xA9!", std::nullopt }, // A Latin-1 letter and more.
        { "\xC4\x80", std::nullopt },  // Above Latin-1.
        { "\x1B", std::nullopt },
        { "\r", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_key_text(c.text), c.code) << "'" << c.text << "'";
}

TEST(ParseKeyText, ReadsBackEveryNamedKeyText)
{
    for (const auto& named : KEY_NAMES) {
        for (const KeyCode modifiers : { 0u, key::Shift, key::Ctrl | key::Alt, key::Modifiers }) {
            // The code is normalised first, because Shift is dropped for some keys; a comparison
            // with the raw combination would fail for those.
            const auto canonical = hotkey_code(named.code | modifiers);
            ASSERT_TRUE(canonical);
            EXPECT_EQ(parse_key_text(key_combo_text(*canonical)), canonical) << named.name;
        }
    }
}

TEST(KeyMap, QmtoolPrintsOneBindingALineOrTheMessage)
{
    const std::string qmtool = QM_QMTOOL;
    const auto printed = content::testing::run_command(qmtool + " keymap 'w=up, plain+w=down,shift+1=ctrl+f2'");
    EXPECT_EQ(printed.exit_code, 0);
    EXPECT_EQ(printed.output, "W=up 0x8057010c\nplain+W=down 0x0057010f\nshift+1=ctrl+f2 0x01310501\n");

    // The error stream is merged into the output so that the message is captured either way. The
    // valid first item prints nothing, so the whole text must parse before any binding is printed.
    const auto refused = content::testing::run_command(qmtool + " keymap 'w=up,x' 2>&1");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.output, "'x': expected key=target, e.g. w=up\n");
}
