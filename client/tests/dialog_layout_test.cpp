/*
 * Checks where a dialog's widgets are placed and what they say, along with the functions that wrap
 * and format their texts. Most tests open a dialog on a screen, set its log-in data, input state,
 * clock or window size, and build a layout from it. A layout is a snapshot, so it has to be built
 * again after a change. Expected rectangles follow the frame's rules: content starts at (18, 32),
 * the frame adds 36 to its width and 92 to its height, and no frame is narrower than 162. Widths
 * that depend on text are measured with the dialogs' own font instead of being written down.
 */
#include "client/dialogs/dialog_layout.h"

#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/login_dialogs.h"
#include "client/screen/game_screen.h"
#include "client/tests/dialog_support.h"
#include "client/tests/screen_support.h"
#include "render/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ranges>

namespace qm::client {
namespace {

const render::Assets& assets()
{
    return testing::generated_assets();
}

// The font that the dialogs are measured with. Expected widths must come from the same one, or
// they would not match the layout.
const render::Font& font()
{
    return dialog_font(assets());
}

// Returns a reference into the layout, so the layout must outlive it and must not be reassigned
// while it is used. An index past the end throws, while a widget of another kind records a failure
// and lets the test go on.
template<typename W>
const W& widget_at(const DialogLayout& layout, size_t index)
{
    const W* found = std::get_if<W>(&layout.widgets.at(index));
    EXPECT_NE(found, nullptr) << "widget " << index << " is of another kind";
    // A blank widget to refer to after a mismatch. It is static because the function returns a
    // reference, which a plain local would leave dangling.
    static const W none {};
    return found ? *found : none;
}

// Collects the buttons in widget order, which is from right to left on the screen. The labels are
// string views, so the result must not outlive the text they point to.
std::vector<std::pair<std::string_view, render::Rect>> buttons_of(const DialogLayout& layout)
{
    std::vector<std::pair<std::string_view, render::Rect>> buttons;
    for (const DialogWidget& widget : layout.widgets)
        if (const auto* button = std::get_if<widget::Button>(&widget))
            buttons.emplace_back(button->label, button->rect);
    return buttons;
}

// The content of 200 x 86 gives the frame of 236 x 178. "Create Account" belongs to the content,
// which is why it comes before the row at the bottom and has a width of its own.
TEST(DialogLayout, AccountLoginSizeAndButtons)
{
    const GameScreen screen = testing::screen_with_dialog(account_login_dialog());
    const DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.title, "Enter Game");
    EXPECT_EQ(layout.width, 236);
    EXPECT_EQ(layout.height, 178);
    const auto buttons = buttons_of(layout);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].first, "Create Account");
    EXPECT_EQ(buttons[0].second, (render::Rect { 132, 94, 86, 20 }));
    EXPECT_EQ(buttons[1].first, "Cancel");
    // The row ends 13 pixels from the right edge: 180 + 43 = 223 = 236 - 13. The next button
    // stands 10 pixels further left, at 180 - 10 - 43 = 127.
    EXPECT_EQ(buttons[1].second, (render::Rect { 180, 148, 43, 20 }));
    EXPECT_EQ(buttons[2].first, "Ok");
    EXPECT_EQ(buttons[2].second, (render::Rect { 127, 148, 43, 20 }));

    const auto& account = widget_at<widget::TextInput>(layout, account_number_widget);
    const auto& password = widget_at<widget::TextInput>(layout, password_widget);
    EXPECT_EQ(account.rect, (render::Rect { 132, 32, 86, 16 }));
    // The account number is masked just like the password. With nothing typed yet, the focus is on
    // this field.
    EXPECT_TRUE(account.masked);
    EXPECT_TRUE(account.focused);
    EXPECT_EQ(account.field.max_length, 8u);
    EXPECT_TRUE(account.field.text.empty());
    EXPECT_TRUE(password.masked);
    EXPECT_FALSE(password.focused);
    EXPECT_EQ(password.field.max_length, 29u);
    EXPECT_TRUE(password.field.text.empty());
}

TEST(DialogLayout, TypedTextAndFocusComeFromTheInputState)
{
    GameScreen screen = testing::screen_with_dialog(account_login_dialog());
    TextField typed = new_text_field(29);
    typed.text = "hunter2";
    typed.cursor = 7;
    // Typed fields are stored by widget index. A field without an entry is built empty, as the
    // test above shows, and one with an entry is taken over whole, with its cursor and length
    // limit.
    screen.dialogs.input.field_states[password_widget] = typed;
    screen.dialogs.input.focus = password_widget;
    const DialogLayout layout = testing::open_layout(screen);
    const auto& password = widget_at<widget::TextInput>(layout, password_widget);
    EXPECT_EQ(password.field, typed);
    EXPECT_TRUE(password.focused);
    EXPECT_TRUE(password.masked);
    EXPECT_EQ(password.rect, (render::Rect { 132, 61, 86, 16 }));
    // The focus is a single index, so giving it to the password takes it from the account number.
    EXPECT_FALSE(widget_at<widget::TextInput>(layout, account_number_widget).focused);
    // Building twice gives equal layouts.
    EXPECT_EQ(testing::open_layout(screen), layout);
}

// Without content the width falls back to the minimum of 162, and the height is the 92 of the
// frame alone.
TEST(DialogLayout, EmptyContentGivesTheSmallestFrame)
{
    DialogContent content;
    content.buttons = { "a", "b", "c" };
    const DialogLayout layout = frame_dialog(content);
    EXPECT_EQ(layout.width, 162);
    EXPECT_EQ(layout.height, 92);
    // The line starts 13 pixels from the left and ends 13 from the right: 162 - 26 = 136. It is
    // the first widget here only because there is no content before it.
    EXPECT_EQ(widget_at<widget::Separator>(layout, 0), (widget::Separator { 13, 52, 136 }));
    const auto buttons = buttons_of(layout);
    ASSERT_EQ(buttons.size(), 3u);
    // From right to left the buttons start at 149 - 43 = 106, then 53, then 0. Three buttons with
    // their gaps take 149 pixels, so in the narrowest frame the third one touches the left edge.
    EXPECT_EQ(buttons[0].second, (render::Rect { 106, 62, 43, 20 }));
    EXPECT_EQ(buttons[1].second, (render::Rect { 53, 62, 43, 20 }));
    EXPECT_EQ(buttons[2].second, (render::Rect { 0, 62, 43, 20 }));
}

// When the minimum width makes the frame wider than its content needs, a label that spans the
// content is stretched to the new inner width, 162 - 36 = 126. Being exactly as wide as the
// content is what marks it: 40 of 40 is stretched, 39 of 40 is not.
TEST(DialogLayout, NarrowContentLabelsSpanTheFrame)
{
    DialogContent content;
    content.width = 40;
    content.height = 14;
    content.widgets = { widget::Label { "x", { 0, 0, 40, 14 } }, widget::Label { "y", { 0, 0, 39, 14 } } };
    const DialogLayout layout = frame_dialog(content);
    EXPECT_EQ(layout.width, 162);
    EXPECT_EQ(widget_at<widget::Label>(layout, 0).rect, (render::Rect { 18, 32, 126, 14 }));
    EXPECT_EQ(widget_at<widget::Label>(layout, 1).rect, (render::Rect { 18, 32, 39, 14 }));
}

TEST(DialogLayout, MessageBoxIsAsLargeAsItsText)
{
    const std::string longest = "A rather longer line of the message, wide enough";
    const GameScreen screen = testing::screen_with_dialog(message_box_dialog("Sorry", "One\n" + longest + "\nthree"));
    const DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.title, "Sorry");
    // text_width counts the spacing after the last character too, which has to come off to get the
    // visible width. The margins then add 36, and the minimum frame width still applies.
    EXPECT_EQ(layout.width, std::max(162, render::text_width(font(), longest) - font().spacing + 36));
    EXPECT_EQ(layout.height, 3 * font().line_height + 92);
    const auto buttons = buttons_of(layout);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].first, "Ok");

    const DialogLayout question = testing::open_layout(testing::screen_with_dialog(leave_game_dialog()));
    const auto answers = buttons_of(question);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, "No");
    EXPECT_EQ(answers[1].first, "Yes");
    // The list of buttons starts at the right, so "No" comes first in it although it stands to the
    // right of "Yes".
    EXPECT_LT(answers[1].second.x, answers[0].second.x); // "Yes" stands left of "No".
}

// Texts from outside never make their dialog wider than the window: a
// long line wraps at a blank, and a word without one is cut; a text that
// fits keeps its lines.
TEST(DialogLayout, TextsFromOutsideStayInsideTheWindow)
{
    std::string sentence;
    while (sentence.size() < 169)
        sentence += sentence.empty() ? "The server said" : " something rather long";
    // Cut to an exact length, so the text may end in the middle of a word. That does not matter to
    // the check, which compares the characters before and after wrapping.
    sentence.resize(169);
    const std::string word(120, 'w');
    const std::string fits = "One\nA rather longer line of the message, wide enough\nthree";
    // Each case is laid out twice, first without a window size and then with one. The flag says
    // whether the two results should differ.
    struct Case {
        std::string_view what;
        Dialog dialog;
        int32_t window_width;
        bool wraps;
    };
    const Case cases[] = {
        { "a long line", message_box_dialog("Sorry", "First line.\n" + sentence), 1012, true },
        { "a long line, narrow window", message_box_dialog("Sorry", sentence), 362, true },
        { "a word without a blank", message_box_dialog("Sorry", "Look at " + word + " now"), 362, true },
        { "the close warning, narrow window", dialog::CloseWarning {}, 362, true },
        { "a long wait notice", dialog::WaitNotice { "Connecting", sentence, std::nullopt }, 700, true },
        { "an update text", dialog::UpdateOffer { std::nullopt, sentence, 1000 }, 500, true },
        { "a text that fits", message_box_dialog("Sorry", fits), 1012, false },
        { "the close warning", dialog::CloseWarning {}, 1012, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameScreen screen = testing::screen_with_dialog(c.dialog);
        // Taken before the window size is set, this layout serves as the unwrapped reference for
        // the checks below.
        const DialogLayout unlimited = testing::open_layout(screen);
        screen.ui_area = { c.window_width, 730 };
        const DialogLayout layout = testing::open_layout(screen);
        EXPECT_LE(layout.width, c.window_width);
        // A dialog within the limit is not enough: a button row wider than its frame would still
        // stick out, so each button's right edge is checked too.
        for (const auto& [label, rect] : buttons_of(layout))
            EXPECT_LE(rect.x + rect.w, c.window_width) << label;
        const auto& text = widget_at<widget::Label>(layout, 0);
        // Every line must fit the window less the 36 pixels of margins. For a window of 362 that
        // leaves 326.
        for (const std::string_view line : std::views::split(std::string_view(text.text), '\n')
                | std::views::transform([](auto part) { return std::string_view(part.begin(), part.end()); }))
            EXPECT_LE(ink_width(font(), line), c.window_width - 36) << line;
        // A text that fits must give exactly the same layout, so the limit has no side effects on
        // ordinary dialogs.
        if (!c.wraps) {
            EXPECT_EQ(layout, unlimited);
            continue;
        }
        EXPECT_GT(layout.height, unlimited.height);
        // Wrapping only turns blanks into line feeds, unless a word is cut.
        const auto& whole = widget_at<widget::Label>(unlimited, 0).text;
        // A cut word loses its rest and ends in three dots, and the text after it continues on a
        // new line. The characters no longer match the original, so this case skips the comparison
        // below.
        if (c.what == "a word without a blank") {
            EXPECT_NE(text.text.find("www...\nnow"), std::string::npos) << text.text;
            continue;
        }
        std::string joined = text.text;
        std::string original = whole;
        // The original can contain line feeds of its own, as after "First line.", so both texts
        // are changed the same way. What remains must be equal, which shows that no character was
        // lost or added.
        std::replace(joined.begin(), joined.end(), '\n', ' ');
        std::replace(original.begin(), original.end(), '\n', ' ');
        EXPECT_EQ(joined, original);
    }
}

// The first part takes a list alone, the second a whole dialog whose stored scroll value no longer
// suits its rows.
TEST(DialogLayout, ListScrollRangeAndClamping)
{
    widget::ListBox list;
    list.rect = { 0, 0, 100, 104 };
    list.rows.resize(5);
    const auto bar = dialog_scrollbar(list, font());
    ASSERT_TRUE(bar);
    // Seven rows of 14 pixels fit into the height of 104. With five rows there is nothing to
    // scroll, so the range is 0 to 0, but the bar is still there.
    EXPECT_EQ(bar->range, (ScrollRange { 0, 0, 0, 7 }));
    // The bar is 12 pixels wide and lies one pixel inside the list's border: 100 - 12 - 1 = 87
    // across, and 104 - 2 = 102 high.
    EXPECT_EQ(bar->rect, (render::Rect { 87, 1, 12, 102 }));

    GameScreen screen = testing::screen_with_dialog(character_list_dialog(0));
    screen.login.characters.resize(5, CharacterEntry { "Name", "World", 0, 0, std::nullopt });
    // A value like this remains when a list gets shorter. The layout limits it to the valid range,
    // here 0 since all five rows fit, and so shows no empty space below the last row.
    screen.dialogs.input.scroll_values[character_list_widget] = 4;
    const DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(widget_at<widget::ListBox>(layout, character_list_widget).first_row, 0);
}

TEST(DialogLayout, CharacterListRowsColoursAndSelection)
{
    GameScreen screen = testing::screen_with_dialog(character_list_dialog(0));
    screen.login.characters = { { "Aldo", "Vestra", 0, 0, true }, { "Brin", "Oskar", 0, 0, false } };
    DialogLayout layout = testing::open_layout(screen);
    EXPECT_EQ(layout.title, "Select Character");
    EXPECT_EQ(layout.width, 236);
    EXPECT_EQ(layout.height, 294);
    const auto& list = widget_at<widget::ListBox>(layout, character_list_widget);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].text, "Aldo (Vestra)");
    EXPECT_EQ(list.rows[1].text, "Brin (Oskar)");
    // The input state has no selection at this point; row 0 is filled in by the layout.
    EXPECT_EQ(list.selection, 0u); // Row 0 until the player chooses.
    // A true flag gives the green row and a false one the red row, in the order of the characters.
    EXPECT_EQ(list.row_colours, (std::vector<render::Color> { { 96, 248, 96 }, { 248, 96, 96 } }));

    // One character without a flag is enough to drop the colours of the whole list, including the
    // row that still has its flag.
    screen.login.characters[1].flag.reset();
    screen.dialogs.input.selection = 1;
    // This replaces the widgets that the earlier reference points into, so the list is fetched
    // again from here on.
    layout = testing::open_layout(screen);
    EXPECT_TRUE(widget_at<widget::ListBox>(layout, character_list_widget).row_colours.empty());
    EXPECT_EQ(widget_at<widget::ListBox>(layout, character_list_widget).selection, 1u);

    screen.login.characters.clear();
    screen.dialogs.input.selection.reset();
    layout = testing::open_layout(screen);
    // The fallback to row 0 needs a row, so an empty list has no selection.
    EXPECT_EQ(widget_at<widget::ListBox>(layout, character_list_widget).selection, std::nullopt);
}

// Collects the pieces of the status line with their colours. Widget 2 is the caption "Account
// Status:", so the search starts after it and skips widgets of other kinds, such as buttons.
std::vector<std::pair<std::string, render::Color>> status_runs(const DialogLayout& layout)
{
    std::vector<std::pair<std::string, render::Color>> runs;
    for (size_t i = 3; i < layout.widgets.size(); ++i)
        if (const auto* text = std::get_if<widget::ClippedText>(&layout.widgets[i]))
            runs.emplace_back(text->text, text->colour);
    return runs;
}

TEST(DialogLayout, AccountStatusLines)
{
    constexpr render::Color grey { 192, 192, 192 };
    constexpr render::Color red { 248, 96, 96 };
    using Runs = std::vector<std::pair<std::string, render::Color>>;
    // The edges are what matters: 0 is a free account, 65535 an unlimited one, and from 13 days
    // down the remaining time turns red. One line holds one colour per piece, so the red cases
    // need three pieces. A single day is written without the plural.
    const std::vector<std::pair<uint16_t, Runs>> cases {
        { 0, { { "Free Account", grey } } },
        { 65535, { { "Unlimited Premium Account", grey } } },
        { 14, { { "Premium Account (14 days left)", grey } } },
        { 13, { { "Premium Account (", grey }, { "13 days left", red }, { ")", grey } } },
        { 1, { { "Premium Account (", grey }, { "1 day left", red }, { ")", grey } } },
    };
    for (const auto& [days, expected] : cases) {
        SCOPED_TRACE(days);
        GameScreen screen = testing::screen_with_dialog(character_list_dialog(0));
        screen.login.premium_days = days;
        const DialogLayout layout = testing::open_layout(screen);
        EXPECT_EQ(widget_at<widget::ClippedText>(layout, 2).text, "Account Status:");
        EXPECT_EQ(status_runs(layout), expected);
    }
    // The three runs stand side by side.
    GameScreen screen = testing::screen_with_dialog(character_list_dialog(0));
    // Any value in the red range will do, since it is the one that splits the line into three
    // widgets.
    screen.login.premium_days = 5;
    const DialogLayout layout = testing::open_layout(screen);
    const auto& first = widget_at<widget::ClippedText>(layout, 3);
    const auto& second = widget_at<widget::ClippedText>(layout, 4);
    const auto& third = widget_at<widget::ClippedText>(layout, 5);
    EXPECT_EQ(first.clip.x, 18);
    EXPECT_EQ(first.clip.y, 32 + 188);
    // Each piece starts where the one before it ends, so the pieces read as one sentence whatever
    // the font's widths are.
    EXPECT_EQ(second.clip.x, 18 + first.clip.w);
    EXPECT_EQ(third.clip.x, second.clip.x + second.clip.w);
}

// The argument is the remaining time in tenths of a second. Below the change to minutes, the
// number shown is tenths / 10 + 1: 590 gives 60, 10 gives 2, and 9 and 0 both give 1, so the text
// does not count down to zero. At 591 the text already speaks of 2 minutes.
TEST(DialogLayout, ReconnectCountTexts)
{
    const std::vector<std::pair<int32_t, std::string>> cases {
        { 599, "Trying to reconnect in 2 minutes." },
        { 591, "Trying to reconnect in 2 minutes." },
        { 590, "Trying to reconnect in 60 seconds." },
        { 10, "Trying to reconnect in 2 seconds." },
        { 9, "Trying to reconnect in 1 second." },
        { 0, "Trying to reconnect in 1 second." },
        { 1200, "Trying to reconnect in 3 minutes." },
    };
    for (const auto& [tenths, text] : cases)
        EXPECT_EQ(reconnect_count_text(tenths), text) << tenths;
}

TEST(DialogLayout, WaitingListCountsDownAtAFixedWidth)
{
    // The wait is given in seconds and starts at clock 0. The bar counts tenths, so 60 seconds
    // make a maximum of 600.
    GameScreen screen = testing::screen_with_dialog(waiting_list_dialog("You are at place 3.", 60, 0));
    set_clock(screen, std::chrono::milliseconds(100));
    const DialogLayout start = testing::open_layout(screen);
    EXPECT_EQ(start.title, "Please wait");
    EXPECT_EQ(widget_at<widget::ProgressBar>(start, 1).maximum, 600);
    // After 100 ms one tenth has passed and 599 remain, which is the "2 minutes" case of the count
    // text.
    EXPECT_EQ(widget_at<widget::ProgressBar>(start, 1).value, 1);
    EXPECT_EQ(widget_at<widget::Label>(start, 2).text, "Trying to reconnect in 2 minutes.");

    set_clock(screen, std::chrono::milliseconds(59'100));
    const DialogLayout late = testing::open_layout(screen);
    // The text has become shorter, from "2 minutes" to "1 second", but the dialog must not shrink
    // or jump while it counts.
    EXPECT_EQ(late.width, start.width);
    EXPECT_EQ(widget_at<widget::Label>(late, 2).text, "Trying to reconnect in 1 second.");

    set_clock(screen, std::chrono::milliseconds(70'000));
    const DialogLayout past = testing::open_layout(screen);
    // 70 seconds would be 700 tenths. The bar stops at its maximum, and the text stays at its last
    // step.
    EXPECT_EQ(widget_at<widget::ProgressBar>(past, 1).value, 600);
    EXPECT_EQ(widget_at<widget::Label>(past, 2).text, "Trying to reconnect in 1 second.");

    // A wait of zero gives a bar with the maximum 0, so code that draws it must be ready for that
    // value.
    const GameScreen none = testing::screen_with_dialog(waiting_list_dialog("", 0, 0));
    const DialogLayout empty = testing::open_layout(none);
    EXPECT_EQ(widget_at<widget::ProgressBar>(empty, 1).maximum, 0);
    EXPECT_EQ(widget_at<widget::Label>(empty, 2).text, "Trying to reconnect in 1 second.");
}

// Only the first character changes, and it is decoded as UTF-8, so it may take several bytes. The
// literals are split in places because a hex escape would otherwise swallow a following letter
// such as "a".
TEST(DialogLayout, CapitalizeFirst)
{
    EXPECT_EQ(capitalize_first(""), "");
    EXPECT_EQ(capitalize_first("rat"), "Rat");
    EXPECT_EQ(capitalize_first("Rat"), "Rat");
    EXPECT_EQ(capitalize_first("1 rat"), "1 rat");
    EXPECT_EQ(capitalize_first("\xC3\xA4rger"), "\xC3\x84rger");     // ä
    // One letter becomes two, so the result can have more characters than the input.
    EXPECT_EQ(capitalize_first("\xC3\x9F" "a"), "SSa");               // ß
    EXPECT_EQ(capitalize_first("\xC3\xBF"), "\xC5\xB8");              // ÿ
    EXPECT_EQ(capitalize_first("\xC2\xB0" "x"), "\xC2\xB0" "x");      // 176 stays.
    // The full mapping of the first character, which may be longer.
    const std::pair<std::string_view, std::string_view> full[] = {
        { "\xC5\x89" "a", "\xCA\xBC" "Na" },          // ŉ: apostrophe and N
        { "\xC5\xBF" "a", "Sa" },                        // long s
        { "\xCF\x82" "a", "\xCE\xA3" "a" },            // final sigma
        { "\xC4\xB1" "a", "Ia" },                        // dotless i
        { "\xC2\xB5" "a", "\xCE\x9C" "a" },            // micro sign: capital mu
        { "\xC4\xB0" "a", "\xC4\xB0" "a" },            // İ is a capital already
        { "\xC5\x88" "a", "\xC5\x87" "a" },            // ň
        { "\xCE\x90" "a", "\xCE\x99\xCC\x88\xCC\x81" "a" }, // ΐ: three characters
        { "\xEF\xAC\x83" "x", "FFIx" },                 // the ffi ligature
        { "\xE1\xBE\xA3" "x", "\xE1\xBD\xAB\xCE\x99" "x" },  // ᾣ: omega with its iota
        { "\xD5\xA1" "x", "\xD4\xB1" "x" },            // Armenian ayb
    };
    // The byte length can go either way: the long s shrinks from two bytes to one, while other
    // characters expand to several. Text without an upper case form, or already in it, comes back
    // unchanged.
    for (const auto& [text, capital] : full)
        EXPECT_EQ(capitalize_first(text), capital) << text;
}

// A wrapped line is a pair of offsets, the second one just past its end. The line feed or blank at
// which a line breaks belongs to that line, so each line starts where the one before it ended and
// no character is skipped.
TEST(DialogLayout, WrapTextLines)
{
    // Even an empty text has one line, which gives a cursor somewhere to stand. For the same
    // reason a final line feed opens an empty line, {3, 3} for "ab\n".
    EXPECT_EQ(wrap_text_lines(font(), "", 100), (std::vector<WrappedLine> { { 0, 0 } }));
    EXPECT_EQ(wrap_text_lines(font(), "ab\n", 100), (std::vector<WrappedLine> { { 0, 3 }, { 3, 3 } }));
    EXPECT_EQ(wrap_text_lines(font(), "ab\ncd", 100), (std::vector<WrappedLine> { { 0, 3 }, { 3, 5 } }));
    // Broken after the space, which stays at the line's end.
    const int32_t width = render::text_width(font(), "aaaa bb") - font().spacing;
    // The width would hold "aaaa bb", but a word is kept together if possible, so the break goes
    // back to just after the blank, at 5.
    EXPECT_EQ(wrap_text_lines(font(), "aaaa bbbb", width), (std::vector<WrappedLine> { { 0, 5 }, { 5, 9 } }));
    // A word without a break is cut where it stops fitting.
    const int32_t three = render::text_width(font(), "aaa") - font().spacing;
    // Three letters fit each time, so seven of them end at 3, 6 and 7.
    EXPECT_EQ(wrap_text_lines(font(), "aaaaaaa", three),
        (std::vector<WrappedLine> { { 0, 3 }, { 3, 6 }, { 6, 7 } }));
    // Umlauts are letters, not breaks.
    const int32_t five = render::text_width(font(), "aaaaa") - font().spacing;
    EXPECT_EQ(wrap_text_lines(font(), "a\xC3\xA4" "aaaa", five).front(), (WrappedLine { 0, 5 }));
    // A width that holds nothing ends the wrapping.
    EXPECT_EQ(wrap_text_lines(font(), "abc", 0), (std::vector<WrappedLine> { { 0, 0 } }));
}

TEST(DialogLayout, RowFormatters)
{
    EXPECT_EQ(fkey_row_label(0, "hi"), "F1: hi");
    // Twelve labels make a group, and the groups are plain, Shift and Control. Index 35 is 2 * 12
    // + 11, the last key of the Control group.
    EXPECT_EQ(fkey_row_label(11, "x"), "F12: x");
    EXPECT_EQ(fkey_row_label(12, "x"), "Shift+F1: x");
    EXPECT_EQ(fkey_row_label(35, "x"), "Control+F12: x");
    // A code of 0 stands for no key. Index 2 is past the end of this list and is treated the same
    // way, so a key list shorter than the rows is allowed.
    const std::vector<KeyCode> keys { 0, key::Ctrl | 'Q' };
    EXPECT_EQ(key_row_label(0, "a", keys), "(no key): a");
    EXPECT_EQ(key_row_label(1, "b", keys), key_combo_text(key::Ctrl | 'Q') + ": b");
    EXPECT_EQ(key_row_label(2, "c", keys), "(no key): c");
    // The second value of a hotkey is carried over to its row, and an empty text still gets its
    // key label.
    const std::vector<Hotkey> hotkeys { { "one", true }, { "", false } };
    EXPECT_EQ(format_hotkey_rows(hotkeys, HotkeyPage::Always, keys),
        (std::vector<ListRow> { { "F1: one", true }, { "F2: ", false } }));

    // Sizes are rounded up to whole kilobytes of 1024: 1025 gives 2, 2048 gives 2 and 0 stays 0.
    // Both file endings are removed, while a name without one is left alone.
    const std::vector<RecordingEntry> recordings { { "a.qmrec.jsonl", 1025 }, { "b.qmrec", 0 }, { "c", 2048 } };
    EXPECT_EQ(format_recording_entries(recordings),
        (std::vector<ListRow> { { "a (2 kB)", false }, { "b (0 kB)", false }, { "c (2 kB)", false } }));

    protocol::BestiaryEntry rat;
    rat.name = "rat";
    rat.kills = 12;
    EXPECT_EQ(format_bestiary_rows({ rat }), (std::vector<ListRow> { { "Rat (12)", false } }));

    // An entry with a caption becomes a button and a label, and an empty entry becomes a
    // separator, which makes five widgets for three entries.
    const MenuColumn column = menu_button_column(font(), { { "General", "Change general\noptions" }, {}, { "Motd", "x" } });
    EXPECT_EQ(column.width, 250);
    // The two entries take 33 pixels each and the separator 17. The 13 that come off are the gap
    // after the last entry, which nothing follows.
    EXPECT_EQ(column.height, 33 + 17 + 33 - 13);
    ASSERT_EQ(column.widgets.size(), 5u);
    // The second button starts below the first entry and the separator: 33 + 17 = 50.
    EXPECT_EQ(std::get<widget::Button>(column.widgets[3]).rect, (render::Rect { 0, 50, 86, 20 }));
    EXPECT_EQ(std::get<widget::Separator>(column.widgets[2]), (widget::Separator { 0, 33, 250 }));
    EXPECT_EQ(fkey_hint_label(10).rect, (render::Rect { 0, 217, 200, 14 }));
}

// The rows are listed from right to left, the order in which the frame places them, so the first
// label here is the rightmost button.
TEST(DialogLayout, ButtonRowsOfTheKinds)
{
    using Labels = std::vector<std::string_view>;
    EXPECT_EQ(dialog_buttons(dialog::CloseWarning {}), (Labels { "Cancel", "Logout", "Exit" }));
    EXPECT_EQ(dialog_buttons(dialog::TextWindow {}), (Labels { "Ok" }));
    dialog::TextWindow writable;
    writable.writable = true;
    EXPECT_EQ(dialog_buttons(writable), (Labels { "Cancel", "Ok" }));
    dialog::UpdateOffer downloading;
    // A progress of 0 already counts as a running download. What matters is that the value is set,
    // so testing it for being nonzero would bring the buttons back at the start.
    downloading.progress = 0;
    EXPECT_EQ(dialog_buttons(downloading), (Labels {}));
    EXPECT_EQ(dialog_buttons(dialog::WaitNotice {}), (Labels { "Abort" }));
    EXPECT_EQ(dialog_buttons(dialog::RecordingList {}), (Labels { "Cancel", "Play", "Delete" }));
}

} // namespace
} // namespace qm::client
