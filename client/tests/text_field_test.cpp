/*
 * Drives the text field through its free functions: keys, clipboard, paste, mouse, scrolling, the
 * selection highlight and the line movement of text areas. A test fills a TextField directly,
 * calls one or more edit functions on it and compares the state left behind. Positions count
 * characters, not bytes, and a selection is an anchor plus a signed length to the cursor. The
 * clipboard, the line starts and the first visible line belong to the caller and are passed into
 * each call that needs them.
 */
#include "client/ui/text_field.h"

#include "client/tests/screen_support.h"
#include "render/assets.h"
#include "render/font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::client {
namespace {

const render::Font& dialog_font()
{
    return render::font_by_number(testing::generated_assets(), 4);
}

// The text is stored as given, without the length check that typing goes through, so a test can
// begin with a full field or even one whose max_length is 0. The cursor is a character index: for
// two Latin-1 letters of two bytes each, the end is 2, not 4.
TextField field_with(std::string text, uint64_t cursor, uint64_t max_length = 20)
{
    TextField field = new_text_field(max_length);
    field.text = std::move(text);
    field.cursor = cursor;
    return field;
}

constexpr KeyCode ctrl(char c) { return key::Ctrl | KeyCode(c); }

struct KeyCase {
    const char* name;
    std::string text;                // Before the keys.
    uint64_t cursor;                 // Before the keys.
    std::optional<uint64_t> anchor;  // Before the keys.
    // Signed distance from anchor to cursor: anchor 1 and cursor 3 give 2, anchor 3 and cursor 1
    // give -2. A length of 0 means nothing is selected, even when an anchor is still set.
    int32_t selection;               // Before the keys.
    std::vector<KeyCode> keys;       // Given to edit_clipboard_key in turn.
    std::string expected_text;
    uint64_t expected_cursor;
    std::optional<uint64_t> expected_anchor;
    int32_t expected_selection;
    bool handled;                    // What the last key returned.
};

// Unhandled keys must leave the field as it was, because the caller then acts on them. A key that
// has no effect at an edge, such as Left at 0, still counts as handled and does not reach the
// caller.
TEST(TextField, KeySequences)
{
    // In "home and end", Home moves to 0, 'x' gives "xabc" with the cursor at 1, End moves to 4
    // and 'y' gives "xabcy" with the cursor at 5. Deleting a selection puts the cursor at its
    // lower end, whichever way it was made: cursor 1 with length -2 removes characters 1 and 2 of
    // "abcd" and leaves "ad" with the cursor at 1. The anchor stays where it was, and only the
    // length goes back to 0.
    const std::vector<KeyCase> cases {
        { "typing appends", "", 0, {}, 0, { 'a', 'b', 'C' }, "abC", 3, {}, 0, true },
        { "typing inserts at the cursor", "ac", 1, {}, 0, { 'b' }, "abc", 2, {}, 0, true },
        { "Latin-1 becomes two bytes", "", 0, {}, 0, { 0xE9, 'x' }, "\xC3\xA9x", 2, {}, 0, true },
        { "left stops at 0", "ab", 1, {}, 0, { key::Left, key::Left, key::Left }, "ab", 0, {}, 0, true },
        { "right stops at the end", "ab", 1, {}, 0, { key::Right, key::Right }, "ab", 2, {}, 0, true },
        { "home and end", "abc", 1, {}, 0, { key::Home, 'x', key::End, 'y' }, "xabcy", 5, {}, 0, true },
        { "cursor moves count characters", "\xC3\xA9\xC3\xA9", 2, {}, 0, { key::Left, key::Backspace },
            "\xC3\xA9", 0, {}, 0, true },
        { "backspace removes before the cursor", "abc", 2, {}, 0, { key::Backspace }, "ac", 1, {}, 0, true },
        { "backspace at 0 does nothing", "abc", 0, {}, 0, { key::Backspace }, "abc", 0, {}, 0, true },
        { "backspace with modifiers", "abc", 3, {}, 0, { key::Ctrl | key::Backspace }, "ab", 2, {}, 0, true },
        { "delete removes at the cursor", "abc", 1, {}, 0, { key::Delete }, "ac", 1, {}, 0, true },
        { "delete at the end does nothing", "abc", 3, {}, 0, { key::Delete }, "abc", 3, {}, 0, true },
        { "select all", "abc", 1, {}, 0, { ctrl('a') }, "abc", 3, 0, 3, true },
        { "typing replaces the selection", "abcd", 3, 1, 2, { 'x' }, "axd", 2, 1, 0, true },
        { "backspace deletes the selection", "abcd", 1, 3, -2, { key::Backspace }, "ad", 1, 3, 0, true },
        { "delete deletes the selection", "abcd", 3, 1, 2, { key::Delete }, "ad", 1, 1, 0, true },
        { "ctrl+delete deletes the selection", "abcd", 4, 0, 4, { key::Ctrl | key::Delete }, "", 0, 0, 0, true },
        { "shift+left moves and clears the selection", "abcd", 3, 1, 2, { key::Shift | key::Left }, "abcd", 2, 1, 0,
            true },
        { "ctrl+shift+a is not select all", "abc", 1, {}, 0, { key::Ctrl | key::Shift | 'a' }, "abc", 1, {}, 0,
            false },
        { "ctrl+letter reaches the caller", "abc", 1, {}, 0, { ctrl('q') }, "abc", 1, {}, 0, false },
        { "ctrl+alt types its character", "", 0, {}, 0, { key::Ctrl | key::Alt | '@' }, "@", 1, {}, 0, true },
        { "named keys reach the caller", "abc", 1, {}, 0, { key::F1 }, "abc", 1, {}, 0, false },
        { "enter reaches the caller", "abc", 1, {}, 0, { key::Enter }, "abc", 1, {}, 0, false },
        { "alt+delete is not delete", "abc", 1, {}, 0, { key::Alt | key::Delete }, "abc", 1, {}, 0, false },
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextField field = field_with(c.text, c.cursor);
        field.anchor = c.anchor;
        field.selection_length = c.selection;
        // Begins without a value and is new for each case, so no case can paste what an earlier
        // one copied.
        std::optional<std::string> clipboard;
        bool handled = false;
        for (const KeyCode code : c.keys)
            handled = edit_clipboard_key(field, code, clipboard);
        EXPECT_EQ(field.text, c.expected_text);
        EXPECT_EQ(field.cursor, c.expected_cursor);
        EXPECT_EQ(field.anchor, c.expected_anchor);
        EXPECT_EQ(field.selection_length, c.expected_selection);
        EXPECT_EQ(handled, c.handled);
    }
}

TEST(TextField, TypingIntoAFullFieldIsIgnoredEvenWithASelection)
{
    TextField field = field_with("abc", 3, 3);
    field.anchor = 0;
    field.selection_length = 2;
    // Room is judged with the selected characters still in the text, so a selection frees no space
    // for a typed character. The key is handled all the same, so the caller doesn't try to use it.
    EXPECT_TRUE(edit_key(field, 'x'));
    EXPECT_EQ(field.text, "abc");
    EXPECT_EQ(field.selection_length, 2);
}

TEST(TextField, ClipboardKeys)
{
    std::optional<std::string> clipboard;
    TextField field = field_with("hello world", 11);
    field.anchor = 6;
    field.selection_length = 5;
    // Anchor 6 and length 5 cover characters 6 to 10, "world". Copying leaves the text and the
    // selection alone, which lets the cut below work on the same range.
    EXPECT_TRUE(edit_clipboard_key(field, ctrl('c'), clipboard));
    EXPECT_EQ(clipboard, "world");
    EXPECT_EQ(field.text, "hello world");

    EXPECT_TRUE(edit_clipboard_key(field, key::Shift | key::Delete, clipboard));
    EXPECT_EQ(field.text, "hello ");
    EXPECT_EQ(field.cursor, 6u);

    // A word other than the one just cut shows that the paste reads the caller's clipboard and not
    // something kept in the field.
    clipboard = "there";
    EXPECT_TRUE(edit_clipboard_key(field, key::Shift | key::Insert, clipboard));
    EXPECT_EQ(field.text, "hello there");
    EXPECT_EQ(field.cursor, 11u);

    // Nothing selected: copy and cut leave the clipboard alone.
    EXPECT_TRUE(edit_clipboard_key(field, key::Ctrl | key::Insert, clipboard));
    EXPECT_TRUE(edit_clipboard_key(field, ctrl('x'), clipboard));
    EXPECT_EQ(clipboard, "there");
    EXPECT_EQ(field.text, "hello there");

    // An empty clipboard pastes nothing.
    std::optional<std::string> empty;
    EXPECT_TRUE(edit_clipboard_key(field, ctrl('v'), empty));
    EXPECT_EQ(field.text, "hello there");
}

TEST(TextField, MaskedFieldNeverReachesTheClipboard)
{
    TextField password = field_with("secret", 6);
    // The selection stays through the four refused keys. Without it they would have nothing to
    // take, and the checks in the loop would pass for the wrong reason.
    edit_select_all(password);
    std::optional<std::string> clipboard = "before";
    for (const KeyCode code : { ctrl('c'), key::Ctrl | key::Insert, ctrl('x'), key::Shift | key::Delete }) {
        // The keys count as handled though they do nothing. A refused cut must also keep the text,
        // since deleting it without filling the clipboard would lose it.
        EXPECT_TRUE(edit_clipboard_key(password, code, clipboard, ClipboardCopy::Refused));
        EXPECT_EQ(clipboard, "before");
        EXPECT_EQ(password.text, "secret");
    }
    // Pasting into it still works.
    EXPECT_TRUE(edit_clipboard_key(password, ctrl('v'), clipboard, ClipboardCopy::Refused));
    // The result is not "secretbefore", because everything is still selected and the paste
    // replaces it.
    EXPECT_EQ(password.text, "before");
}

// The text has five bytes but four characters, so it gives four stars. That keeps the cursor index
// valid in the copy, and measuring or drawing can use the copy while the real text stays in the
// field.
TEST(TextField, MaskedCopyShowsOneStarPerCharacter)
{
    TextField field = field_with("p\xC3\xA4ss", 2);
    const TextField masked = edit_masked_copy(field);
    EXPECT_EQ(masked.text, "****");
    EXPECT_EQ(masked.cursor, 2u);
    EXPECT_EQ(field.text, "p\xC3\xA4ss");
}

TEST(TextField, PasteRules)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t max_length;
        bool multi_line;
        std::string pasted;
        std::string expected;
    };
    // With "ab" and a limit of 5 there is room for 5 - 2 = 3 characters, so "cdefg" is cut to
    // "cde". The byte 0xE9 followed by 'z' is not valid UTF-8, so the text is read as Latin-1 and
    // the letter is stored as two bytes.
    const std::vector<Case> cases {
        { "three characters of room", "ab", 5, false, "cdefg", "abcde" },
        { "a one-line field stops at the line feed", "", 20, false, "one\ntwo", "one" },
        { "a text area keeps line feeds", "", 20, true, "one\ntwo", "one\ntwo" },
        { "control characters are dropped", "", 20, true, "a\tb\rc\x01\n", "abc\n" },
        { "text that is not UTF-8 is Latin-1", "", 20, false, "a\xE9z", "a\xC3\xA9z" },
        { "a full field takes nothing", "abc", 3, false, "x", "abc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cursor starts behind the existing text, so after the paste it must equal the
        // character count of the whole result.
        TextField field = field_with(c.text, render::char_count(c.text), c.max_length);
        field.multi_line = c.multi_line;
        edit_paste(field, c.pasted);
        EXPECT_EQ(field.text, c.expected);
        EXPECT_EQ(field.cursor, render::char_count(c.expected));
    }
}

TEST(TextField, PasteReplacesTheSelection)
{
    TextField field = field_with("abcdef", 4);
    field.anchor = 1;
    field.selection_length = 3;
    // Anchor 1 and cursor 4 select "bcd". It is removed first, "XY" goes in at 1, and the cursor
    // ends behind it at 1 + 2 = 3.
    edit_paste(field, "XY");
    EXPECT_EQ(field.text, "aXYef");
    EXPECT_EQ(field.cursor, 3u);
}

// edit_key gets neither font nor width, so it can't know what fits. The caller has to run
// edit_scroll_to_cursor after a change, before it asks for the cursor's x or the visible text.
TEST(TextField, ScrollFollowsTheCursor)
{
    const render::Font& font = dialog_font();
    constexpr int32_t width = 60;
    TextField field = new_text_field(100);
    for (int i = 0; i < 40; ++i) {
        edit_key(field, KeyCode('a' + i % 26));
        edit_scroll_to_cursor(field, font, width);
        const int32_t x = edit_cursor_x(field, font, width);
        EXPECT_GE(x, text_field_margin);
        EXPECT_LE(x, width - text_field_margin);
    }
    EXPECT_GT(field.first_visible, 0u);
    // Scrolled just far enough: one character less would not fit.
    TextField earlier = field;
    earlier.first_visible -= 1;
    // Counts the characters that fit when the view starts one character earlier. That start plus
    // the count is the furthest cursor position in view, and it has to fall short of the real
    // cursor; otherwise the field scrolled further than needed.
    const auto shown = render::text_fit_count(font, render::char_range(earlier.text, earlier.first_visible, 40), width - 6);
    EXPECT_LT(earlier.first_visible + shown, earlier.cursor);

    // A cursor left of the shown part becomes the first visible character.
    const uint64_t first = field.first_visible;
    for (uint64_t i = 0; i <= 3; ++i)
        edit_key(field, key::Left);
    // Set directly, so the position doesn't depend on where the Left keys ended. The indices are
    // unsigned, so first has to be at least 2 or the subtraction would wrap around.
    field.cursor = first - 2;
    edit_scroll_to_cursor(field, font, width);
    EXPECT_EQ(field.first_visible, first - 2);
    EXPECT_EQ(edit_cursor_x(field, font, width), text_field_margin);

    edit_key(field, key::Home);
    edit_scroll_to_cursor(field, font, width);
    EXPECT_EQ(field.first_visible, 0u);
    EXPECT_EQ(std::string(edit_visible_text(field, font, width)).front(), 'a');
}

// The x is measured from the field's left edge, and the result is an index into the whole text,
// with the scrolled-off characters included. With first_visible at 2, the left margin therefore
// gives 2 and not 0.
TEST(TextField, CharacterAtX)
{
    const render::Font& font = dialog_font();
    TextField field = field_with("abcdefghij", 0);
    field.first_visible = 2;
    EXPECT_EQ(edit_char_at_x(field, font, 80, 1), 2u);    // Left of the margin: the first visible.
    EXPECT_EQ(edit_char_at_x(field, font, 80, 79), 10u);  // Right of the text area: the end.
    EXPECT_EQ(edit_char_at_x(field, font, 80, 3), 2u);
    const int32_t two = render::text_width(font, "cd");
    // Past "cd", two characters after the first visible one: 2 + 2 = 4.
    EXPECT_EQ(edit_char_at_x(field, font, 200, 3 + two + font.spacing), 4u);
}

TEST(TextField, MouseSelection)
{
    TextField field = field_with("abcdef", 0);
    // Position 9 lies past the six characters and is held at 6. A press sets the anchor and the
    // cursor to the same place, so there is no selection until the cursor moves away.
    EXPECT_EQ(edit_press_at(field, 9), 6u);
    EXPECT_EQ(field.anchor, 6u);
    EXPECT_EQ(field.cursor, 6u);
    EXPECT_TRUE(field.mouse_selecting);
    EXPECT_EQ(edit_selection_range(field), std::nullopt);
    field.cursor = 2;
    // Stands in for a drag to the left: 2 - 6 = -4. The range comes out in ascending order with
    // its end excluded, so { 2, 6 } covers characters 2 to 5, "cdef".
    field.selection_length = int32_t(field.cursor) - int32_t(*field.anchor);
    EXPECT_EQ(edit_selection_range(field), (CharacterRange { 2, 6 }));
    EXPECT_EQ(edit_selected_text(field), "cdef");
}

TEST(TextField, SelectionHighlightLiesUnderTheSelectedCharacters)
{
    const render::Font& font = dialog_font();
    render::DrawList list = render::make_draw_list({ 400, 100 });
    render::Painter painter = render::make_painter(list, &testing::generated_assets());
    TextField field = field_with("abcdef", 4);
    field.anchor = 1;
    field.selection_length = 3;
    draw_edit_field(painter, font, field, { 10, 20, 200, 16 });
    // The highlight is the single command: draw_edit_field adds no text to the list here.
    ASSERT_EQ(list.commands.size(), 1u);
    const auto& fill = std::get<render::command::Fill>(list.commands[0].kind);
    // The field's left edge 10, a margin of 3, then the width of "a", the one character before the
    // selection.
    EXPECT_EQ(fill.rect.x, 10 + 3 + render::text_width(font, "a") - font.spacing);
    EXPECT_EQ(fill.rect.y, 23);
    EXPECT_EQ(fill.rect.w, render::text_width(font, "bcd") - font.spacing);
    EXPECT_EQ(fill.rect.h, std::min(13, font.tallest));
    EXPECT_EQ(fill.color, (render::Color { 128, 128, 128 }));

    // Nothing is drawn without a selection.
    render::DrawList empty = render::make_draw_list({ 400, 100 });
    render::Painter other = render::make_painter(empty, &testing::generated_assets());
    // The anchor stays at 1, so it is the length alone that decides whether a highlight is drawn.
    field.selection_length = 0;
    draw_edit_field(other, font, field, { 10, 20, 200, 16 });
    EXPECT_TRUE(empty.commands.empty());
}

// Lines of "aaa\naaaaa\naa": starts 0, 4, 10 (one letter, so columns keep their x).
TEST(TextField, AreaKeysMoveByLines)
{
    const render::Font& font = dialog_font();
    // The caller supplies the line starts, and edit_area_key doesn't update them. After Enter
    // below they describe the old text, which does no harm to Left because it moves by characters.
    const std::vector<uint64_t> starts { 0, 4, 10 };
    std::optional<std::string> clipboard;
    // Cursor 7 is column 3 of the middle line, which starts at 4. Home goes to 4, and End goes to
    // 9, in front of the line feed.
    TextField field = field_with("aaa\naaaaa\naa", 7, 100);
    field.multi_line = true;
    int32_t first = 0;
    EXPECT_TRUE(edit_area_key(field, key::Home, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.cursor, 4u);
    EXPECT_TRUE(edit_area_key(field, key::End, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.cursor, 9u);
    // Down onto a last line without a line break reaches the end of the text.
    EXPECT_TRUE(edit_area_key(field, key::Down, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.cursor, 12u);
    EXPECT_TRUE(edit_area_key(field, key::Up, AreaEditing::Editable, starts, 2, first, font, clipboard));
    // Column 2 of the last line (12 - 10) is kept: 4 + 2 = 6, and the next Up gives 0 + 2 = 2.
    EXPECT_EQ(field.cursor, 6u);
    EXPECT_TRUE(edit_area_key(field, key::Up, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.cursor, 2u);
    EXPECT_TRUE(edit_area_key(field, key::Enter, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.text, "aa\na\naaaaa\naa");
    EXPECT_EQ(field.cursor, 3u);
    // Left and right still move by characters.
    EXPECT_TRUE(edit_area_key(field, key::Left, AreaEditing::Editable, starts, 2, first, font, clipboard));
    EXPECT_EQ(field.cursor, 2u);
}

TEST(TextField, EnterInAFullAreaDoesNothing)
{
    const render::Font& font = dialog_font();
    std::optional<std::string> clipboard;
    TextField field = field_with("abc", 1, 3);
    field.multi_line = true;
    int32_t first = 0;
    // The line feed counts towards max_length like a typed character, and the key is still
    // reported as handled.
    EXPECT_TRUE(edit_area_key(field, key::Enter, AreaEditing::Editable, { 0 }, 2, first, font, clipboard));
    EXPECT_EQ(field.text, "abc");
}

TEST(TextField, ReadOnlyAreaScrollsAndCopies)
{
    const render::Font& font = dialog_font();
    const std::vector<uint64_t> starts { 0, 2, 4, 6, 8, 10 };
    std::optional<std::string> clipboard;
    TextField field = field_with("a\nb\nc\nd\ne\nf", 0, 0);
    int32_t first = 0;
    // In a read-only area the arrow and page keys change the first visible line instead of moving
    // the cursor. Six lines with four visible allow 0 to 6 - 4 = 2.
    EXPECT_TRUE(edit_area_key(field, key::Down, AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(edit_area_key(field, key::PageDown, AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_EQ(first, 2); // Held at lines - visible lines.
    EXPECT_TRUE(edit_area_key(field, key::PageUp, AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_EQ(first, 0);
    // Typed characters go back to the caller, while select all and copy still work on the text.
    EXPECT_FALSE(edit_area_key(field, 'x', AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_TRUE(edit_area_key(field, ctrl('a'), AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_TRUE(edit_area_key(field, ctrl('c'), AreaEditing::ReadOnly, starts, 4, first, font, clipboard));
    EXPECT_EQ(clipboard, "a\nb\nc\nd\ne\nf");
    EXPECT_EQ(field.text, "a\nb\nc\nd\ne\nf");
}

} // namespace
} // namespace qm::client
