// The open dialog's pointer and keyboard input, and the actions of the
// log-in dialogs and message boxes.

#include "client/dialogs/dialog_actions.h"
#include "client/dialogs/dialog_draw.h"
#include "client/dialogs/dialog_keyboard.h"
#include "client/dialogs/dialog_layout.h"
#include "client/dialogs/dialog_pointer.h"
#include "client/dialogs/login_dialogs.h"
#include "client/input/dialog_input.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "render/font.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace qm::client {
namespace {

// The pointer helpers take the area's size because a dialog that was not dragged is centred in it.
// Expected positions such as (800 - 236) / 2 depend on these two values, so they must change
// together.
constexpr int32_t area_width = 800;
constexpr int32_t area_height = 600;

const render::Assets& assets()
{
    return testing::generated_assets();
}

// Takes the dialog by value and moves it into the new screen's dialog state, so every call starts
// with its own focus, typed fields, selection and outbox. Nothing carries over from one screen of
// a test to the next.
GameScreen screen_with(Dialog dialog)
{
    GameScreen screen = new_game_screen(content::AppearanceTable {});
    screen.screen_active = false;
    open_dialog(screen.dialogs, std::move(dialog));
    return screen;
}

// Gives the dialog's top left corner in area coordinates. It builds the layout anew on each call,
// because the position follows from the layout's size and from the drag state in the input. Widget
// rectangles are relative to this corner, so tests add the two.
render::Point position_of(const GameScreen& screen)
{
    return dialog_position(build_dialog(assets(), screen.dialogs, dialog_scene(screen)), screen.dialogs.input, area_width,
        area_height);
}

// Feeds the codes one by one through the same entry point. A modifier is part of the code itself,
// as in key::Ctrl | 'c', so one list entry is one complete key press and no releases are sent.
void press_keys(GameScreen& screen, std::initializer_list<KeyCode> keys)
{
    for (const KeyCode code : keys)
        dialog_on_key(screen, assets(), code);
}

// Opens the list at clock 0 and fills in the characters afterwards. That order works because the
// rows are read from the log-in data whenever a layout is built, not when the dialog is opened.
// The names count from "Hero 0", so row i shows "Hero i (Vestra)".
GameScreen character_list_of(size_t count)
{
    GameScreen screen = screen_with(character_list_dialog(0));
    for (size_t i = 0; i < count; ++i)
        screen.login.characters.push_back({ fmt::format("Hero {}", i), "Vestra", 0, 0, std::nullopt });
    return screen;
}

// Checks the key-to-button mapping on bare dialog contents, without a screen. The tests that
// follow press real keys and check what the chosen button does.
TEST(DialogKeys, EnterAndEscapeChooseTheDefaultButtons)
{
    // An empty optional means that the key chooses no button in that kind of dialog.
    struct Case {
        Dialog dialog;
        std::optional<std::string_view> enter;
        std::optional<std::string_view> escape; // With a "Cancel" button where the kind has one.
    };
    // A progress value turns the offer into a running download, which has no buttons at all, so
    // both keys map to nothing. Without progress, Enter chooses "Update".
    dialog::UpdateOffer downloading;
    downloading.progress = 10;
    dialog::TextWindow writable;
    writable.writable = true;
    // The kinds fall into groups: Enter and Escape on different buttons, both on the same one
    // ("Abort", or "Ok" for the options), or just one of them mapped. The message box has no
    // Escape button here, yet the next test shows that Escape closes it.
    const std::vector<Case> cases {
        { dialog::LeaveGame {}, "Yes", "No" },
        { dialog::CloseWarning {}, "Logout", "Cancel" },
        { dialog::ChannelChoice {}, "Open", "Cancel" },
        { dialog::AddVip {}, "Add", "Cancel" },
        { dialog::ChannelMember {}, "Add", "Cancel" },
        { dialog::WaitNotice {}, "Abort", "Abort" },
        { dialog::WaitingList {}, "Abort", "Abort" },
        { dialog::UpdateOffer {}, "Update", std::nullopt },
        { downloading, std::nullopt, std::nullopt },
        { writable, std::nullopt, "Cancel" },
        { dialog::EditList {}, std::nullopt, "Cancel" },
        { dialog::IgnoreLists {}, std::nullopt, "Cancel" },
        { dialog::EditVip {}, std::nullopt, "Cancel" },
        { dialog::BugReport {}, std::nullopt, "Cancel" },
        { dialog::Options {}, "Ok", "Ok" },
        { dialog::MessageBox {}, "Ok", std::nullopt },
        { dialog::AccountLogin {}, "Ok", "Cancel" },
        { dialog::CharacterList {}, "Ok", "Cancel" },
        { dialog::ReportForm {}, "Ok", "Cancel" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(dialog_kind(c.dialog)));
        EXPECT_EQ(enter_button(c.dialog), c.enter);
        // escape_button is told whether the row holds a "Cancel" button, so the flag is derived
        // from the same button list that the layout uses. A kind that gains or loses "Cancel" then
        // changes its Escape result too.
        const bool has_cancel = label_index(dialog_buttons(c.dialog), "Cancel").has_value();
        EXPECT_EQ(escape_button(c.dialog, has_cancel), c.escape);
    }
}

TEST(DialogKeys, EscapeAndEnterInTheMessageFamily)
{
    GameScreen box = screen_with(message_box_dialog("Sorry", "No."));
    press_keys(box, { key::Escape });
    EXPECT_FALSE(box.dialogs.open);

    // Escape answers the question with "No": the dialog closes and no command is queued. An empty
    // outbox is what tells this apart from "Yes", since both close the dialog.
    GameScreen question = screen_with(leave_game_dialog());
    press_keys(question, { key::Escape });
    EXPECT_FALSE(question.dialogs.open);
    EXPECT_TRUE(question.outbox.commands.empty());

    GameScreen leaving = screen_with(leave_game_dialog());
    // The code is compared with its modifier bits included, so Shift+Enter is another key than
    // Enter and leaves the question open.
    press_keys(leaving, { key::Shift | key::Enter }); // Not exactly Enter: nothing.
    EXPECT_TRUE(leaving.dialogs.open);
    press_keys(leaving, { key::Enter });
    EXPECT_FALSE(leaving.dialogs.open);
    // Stops the test if the count is wrong, since the next check reads the first command by index.
    ASSERT_EQ(leaving.outbox.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<protocol::client::Logout>(leaving.outbox.commands[0]));
}

// A dialog opened while another one is open waits in the queue and would normally appear once the
// first closes. Aborting the notice has to remove the waiting character list as well, or the
// player would land in a list after giving up the log-in.
TEST(DialogKeys, AbortingTheTimedNoticeDropsTheCharacterListBehindIt)
{
    // The notice must be opened first: the second open_dialog call then puts the list into the
    // queue instead of showing it.
    GameScreen screen = screen_with(character_list_wait_notice(0));
    open_dialog(screen.dialogs, character_list_dialog(0));
    ASSERT_EQ(screen.dialogs.queue.size(), 1u);
    press_keys(screen, { key::Escape });
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_TRUE(screen.dialogs.queue.empty());
}

// With two fields, stepping forward from the first and stepping back from the second each lead to
// the other one. The test therefore covers both directions in two presses.
TEST(DialogKeys, TabAlternatesBetweenTheLogInFields)
{
    GameScreen screen = screen_with(account_login_dialog());
    press_keys(screen, { key::Tab });
    EXPECT_EQ(screen.dialogs.input.focus, password_widget);
    press_keys(screen, { key::Shift | key::Tab });
    EXPECT_EQ(screen.dialogs.input.focus, account_number_widget);
}

TEST(DialogKeys, TypingGoesIntoTheFocusedFieldAndTheMaskedTextNeverToTheClipboard)
{
    GameScreen screen = screen_with(account_login_dialog());
    press_keys(screen, { '1', '2', '3', key::Tab, 's', 'e', 'c', 'r', 'e', 't' });
    EXPECT_EQ(screen.dialogs.input.field_states.at(account_number_widget).text, "123");
    EXPECT_EQ(screen.dialogs.input.field_states.at(password_widget).text, "secret");
    // Cleared first, so that an empty value afterwards proves that none of the four key presses
    // wrote to the clipboard.
    screen.outbox.clipboard_text.reset();
    // Ctrl+A selects the whole password, so copy and cut have something to act on. Cut must not
    // delete the text either, which the check of the field's text below confirms.
    press_keys(screen, { key::Ctrl | 'a', key::Ctrl | 'c', key::Ctrl | 'x', key::Ctrl | key::Insert });
    EXPECT_EQ(screen.outbox.clipboard_text, std::nullopt);
    EXPECT_EQ(screen.dialogs.input.field_states.at(password_widget).text, "secret");

    // The account number takes eight characters at most.
    press_keys(screen, { key::Tab, '4', '5', '6', '7', '8', '9', '0' });
    // Tab leads back to the field that holds "123". The digits 4 to 8 fill it up to eight
    // characters, and the 9 and the 0 are dropped without disturbing what is there.
    EXPECT_EQ(screen.dialogs.input.field_states.at(account_number_widget).text, "12345678");

    // What is drawn is one star per character.
    const DialogLayout layout = build_dialog(assets(), screen.dialogs, dialog_scene(screen));
    // The layout carries the real text together with a flag, and the stars are a matter of
    // drawing. Code that reads a layout's text input must therefore look at the flag before it
    // shows or copies the text.
    const auto& password = std::get<widget::TextInput>(layout.widgets[password_widget]);
    EXPECT_EQ(password.field.text, "secret");
    EXPECT_TRUE(password.masked);
}

// The typed fields live in the input state, outside the dialog itself. Closing must clear them,
// otherwise the next log-in dialog would pick up the old password under the same widget index.
TEST(DialogKeys, CancelWipesTheTypedFields)
{
    GameScreen screen = screen_with(account_login_dialog());
    press_keys(screen, { '1', key::Tab, 'p', 'w' });
    press_keys(screen, { key::Escape });
    EXPECT_FALSE(screen.dialogs.open);
    EXPECT_TRUE(screen.dialogs.input.field_states.empty());
    // A new log-in dialog starts empty.
    open_dialog(screen.dialogs, account_login_dialog());
    const DialogLayout layout = build_dialog(assets(), screen.dialogs, dialog_scene(screen));
    EXPECT_TRUE(std::get<widget::TextInput>(layout.widgets[account_number_widget]).field.text.empty());
    EXPECT_TRUE(std::get<widget::TextInput>(layout.widgets[password_widget]).field.text.empty());
}

// Walks the selection through fifteen rows of which ten are visible, and checks at the same time
// that a key press puts off the list's automatic closing.
TEST(DialogKeys, CharacterListFollowsTheArrowKeys)
{
    GameScreen screen = character_list_of(15);
    // The deadline is the clock at the last key press plus 30000 ms: 1000 gives 31000, 5000 gives
    // 35000 and 9000 gives 39000.
    set_clock(screen, std::chrono::milliseconds(1000));
    press_keys(screen, { key::Up });
    EXPECT_EQ(screen.dialogs.input.selection, 0u); // Up on the first row keeps it.
    EXPECT_EQ(std::get<dialog::CharacterList>(*screen.dialogs.open).closes_at, 31000);

    set_clock(screen, std::chrono::milliseconds(5000));
    // Twelve steps from row 0 reach row 12. To keep it visible as the last of ten rows, the view
    // has to start at 12 - 10 + 1 = 3.
    for (int i = 0; i < 12; ++i)
        press_keys(screen, { key::Down });
    EXPECT_EQ(screen.dialogs.input.selection, 12u);
    EXPECT_EQ(std::get<dialog::CharacterList>(*screen.dialogs.open).closes_at, 35000);
    // Ten rows are shown: the view follows the selection.
    EXPECT_EQ(screen.dialogs.input.scroll_values.at(character_list_widget), 3);
    // The scroll value is stored in the input state. Building the layout again shows that it
    // arrives in the list as its first visible row.
    const DialogLayout layout = build_dialog(assets(), screen.dialogs, dialog_scene(screen));
    EXPECT_EQ(std::get<widget::ListBox>(layout.widgets[character_list_widget]).first_row, 3);

    // Two of the five presses reach row 14, the last one, and the other three have no effect.
    for (int i = 0; i < 5; ++i)
        press_keys(screen, { key::Down });
    EXPECT_EQ(screen.dialogs.input.selection, 14u); // Down on the last row keeps it.
    // Going back up past the top of the view pulls the view along, so both the selection and the
    // scroll value end at 0.
    for (int i = 0; i < 14; ++i)
        press_keys(screen, { key::Up });
    EXPECT_EQ(screen.dialogs.input.selection, 0u);
    EXPECT_EQ(screen.dialogs.input.scroll_values.at(character_list_widget), 0);

    // Any other key only keeps the list open longer; Enter chooses.
    set_clock(screen, std::chrono::milliseconds(9000));
    press_keys(screen, { 'x' });
    EXPECT_EQ(std::get<dialog::CharacterList>(*screen.dialogs.open).closes_at, 39000);
    press_keys(screen, { key::Enter });
    EXPECT_FALSE(screen.dialogs.open);
}

// The screen position of a list row's middle.
render::Point row_point(const GameScreen& screen, uint64_t row)
{
    const DialogLayout layout = build_dialog(assets(), screen.dialogs, dialog_scene(screen));
    const auto& list = std::get<widget::ListBox>(layout.widgets[character_list_widget]);
    const render::Point at = position_of(screen);
    // Rows are 14 pixels high and start 2 pixels below the list's top edge, and 7 is half a row.
    // With the view at its start, row 1 is hit at 2 + 14 + 7 = 23 pixels below the edge. The row
    // need not exist: a number past the last entry gives a point in the empty part of the list.
    return { at.x + list.rect.x + 20, at.y + list.rect.y + 2 + 14 * int32_t(row - uint64_t(list.first_row)) + 7 };
}

// Calls the double-click handler directly, so no clock or first click is involved. Its return
// value tells whether the list took the press, which is a separate matter from whether the dialog
// closed.
TEST(DialogPointer, DoubleClickOnACharacterChoosesIt)
{
    GameScreen screen = character_list_of(3);
    const render::Point row = row_point(screen, 2);
    EXPECT_TRUE(dialog_list_press(screen, assets(), area_width, area_height, row.x, row.y));
    EXPECT_EQ(screen.dialogs.input.selection, std::nullopt); // Reset: the dialog was closed by its "Ok".
    EXPECT_FALSE(screen.dialogs.open);

    // Outside the rows without a selection: the dialog closes.
    GameScreen empty = character_list_of(3);
    // Ten rows fit and three exist, so row 8 is inside the list but on no entry. The press is
    // still taken by the list.
    const render::Point below = row_point(empty, 8);
    EXPECT_TRUE(dialog_list_press(empty, assets(), area_width, area_height, below.x, below.y));
    EXPECT_FALSE(empty.dialogs.open);

    // Not on the list: not taken.
    GameScreen missed = character_list_of(3);
    // Two pixels in from the corner is on the dialog's frame, outside the list.
    const render::Point at = position_of(missed);
    EXPECT_FALSE(dialog_list_press(missed, assets(), area_width, area_height, at.x + 2, at.y + 2));
    EXPECT_TRUE(missed.dialogs.open);

    // Other kinds do not take double clicks.
    GameScreen box = screen_with(message_box_dialog("a", "b"));
    // The middle of the area is covered by the centred message box, so the press is refused
    // because of the dialog's kind and not because it missed.
    EXPECT_FALSE(dialog_list_press(box, assets(), area_width, area_height, 400, 300));
}

TEST(DialogPointer, ClickingARowSelectsIt)
{
    GameScreen screen = character_list_of(3);
    const render::Point row = row_point(screen, 1);
    const auto regions = dialog_hit_regions(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height);
    std::optional<UiElement> hit;
    // Regions are searched from the back, so where two overlap the later one wins. The loop stops
    // at the first hit.
    for (auto region = regions.rbegin(); region != regions.rend() && !hit; ++region)
        if (rect_contains(region->rect, row.x, row.y))
            hit = region->element;
    ASSERT_TRUE(hit);
    // The element names the widget by its index in the layout and, for a list, the row within it.
    // Buttons and text inputs use 0 as the second value.
    EXPECT_EQ(*hit, UiElement(element::DialogElement { character_list_widget, 1 }));
    activate_dialog_widget(screen, assets(), character_list_widget, 1);
    EXPECT_EQ(screen.dialogs.input.selection, 1u);
    // A row past the list changes nothing.
    activate_dialog_widget(screen, assets(), character_list_widget, 7);
    EXPECT_EQ(screen.dialogs.input.selection, 1u);
}

// A press just records the button as grabbed. The action follows on release, and only if the
// pointer is over that same button, so a player can back out by moving away first.
TEST(DialogPointer, AClickActsOnReleaseOverThePressedButton)
{
    GameScreen screen = screen_with(message_box_dialog("Sorry", "No."));
    const DialogLayout layout = build_dialog(assets(), screen.dialogs, dialog_scene(screen));
    const render::Point at = position_of(screen);
    // Buttons come last in a layout, and a message box has a single one, so the last widget is
    // "Ok".
    const auto& ok = std::get<widget::Button>(layout.widgets.back());
    const int32_t x = at.x + ok.rect.x + 5;
    const int32_t y = at.y + ok.rect.y + 5;
    dialog_left_press(screen, assets(), area_width, area_height, x, y);
    // The grab remembers the widget's index, which the release compares with what is then under
    // the pointer.
    EXPECT_EQ(screen.pointer->grab, UiElement(element::DialogElement { layout.widgets.size() - 1, 0 }));
    // Released elsewhere: nothing.
    dialog_left_release(screen, assets(), area_width, area_height, 0, 0);
    EXPECT_TRUE(screen.dialogs.open);
    EXPECT_FALSE(screen.pointer->grab);
    // Moves the clock well past the double-click time, so the second press counts as a new single
    // click.
    set_clock(screen, std::chrono::milliseconds(2000));
    dialog_left_press(screen, assets(), area_width, area_height, x, y);
    dialog_left_release(screen, assets(), area_width, area_height, x + 1, y);
    EXPECT_FALSE(screen.dialogs.open);
}

// The limits are inclusive: 500 ms and 2 pixels on each axis still count, while 501 ms or 3 pixels
// do not. The negative offset checks that the distance is taken without its sign.
TEST(DialogPointer, DoubleClickNeedsTwoPressesCloseInTimeAndPlace)
{
    struct Case {
        ScreenMs later;
        int32_t dx;
        int32_t dy;
        bool chosen;
    };
    const std::vector<Case> cases { { 500, 2, 2, true }, { 501, 0, 0, false }, { 100, 3, 0, false },
        { 100, 0, -3, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.later);
        GameScreen screen = character_list_of(3);
        // The point is the middle of a 14 pixel row, so offsets of up to 3 pixels stay on the same
        // row. A refused case thus fails because of the distance and not because another row was
        // hit.
        const render::Point row = row_point(screen, 1);
        set_clock(screen, std::chrono::milliseconds(1000));
        dialog_left_press(screen, assets(), area_width, area_height, row.x, row.y);
        dialog_left_release(screen, assets(), area_width, area_height, row.x, row.y);
        set_clock(screen, std::chrono::milliseconds(1000 + c.later));
        dialog_left_press(screen, assets(), area_width, area_height, row.x + c.dx, row.y + c.dy);
        // The choice happens on the second press itself, without waiting for its release.
        EXPECT_EQ(!screen.dialogs.open, c.chosen);
    }
}

// A drag keeps the pointer at the spot of the title where it was grabbed, and the resulting
// position is limited so that the whole dialog stays in the area.
TEST(DialogPointer, TitleDragIsHeldInsideTheArea)
{
    GameScreen screen = screen_with(account_login_dialog()); // 236 x 178.
    const render::Point start = position_of(screen);
    EXPECT_EQ(start, (render::Point { (800 - 236) / 2, (600 - 178) / 2 }));
    // 32 pixels down is where the content begins, below the title, so a press there does not start
    // a drag.
    EXPECT_FALSE(dialog_grab_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, start.x + 10, start.y + 32));
    ASSERT_TRUE(dialog_grab_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, start.x + 10, start.y + 5));

    // The grab was at (10, 5) within the dialog. With the pointer now at (60, 25) from the old
    // corner, the dialog moves by (50, 20).
    dialog_drag_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, start.x + 60, start.y + 25);
    EXPECT_EQ(position_of(screen), (render::Point { start.x + 50, start.y + 20 }));
    dialog_drag_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, -500, -400);
    EXPECT_EQ(position_of(screen), (render::Point { 0, 0 }));
    // The furthest position is the area less the dialog's size, here (564, 422).
    dialog_drag_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, 5000, 4000);
    EXPECT_EQ(position_of(screen), (render::Point { 800 - 236, 600 - 178 }));

    release_pressed_widgets(screen.dialogs.input);
    EXPECT_FALSE(screen.dialogs.input.title_grab);
    // Without a grab the call must leave the position alone, because pointer movement goes on
    // after the button is released.
    dialog_drag_title(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, 0, 0);
    EXPECT_EQ(position_of(screen), (render::Point { 800 - 236, 600 - 178 }));

    // A dialog larger than the area stays at its edge.
    GameScreen large = screen_with(account_login_dialog());
    // For an area of 200 x 100 the upper limit would be negative, 200 - 236 = -36 across. The
    // lower limit of 0 has to win, so that the title stays reachable.
    ASSERT_TRUE(dialog_grab_title(large.dialogs, dialog_scene(large), assets(), 200, 100, 5, 5));
    dialog_drag_title(large.dialogs, dialog_scene(large), assets(), 200, 100, 150, 80);
    EXPECT_EQ(dialog_position(build_dialog(assets(), large.dialogs, dialog_scene(large)), large.dialogs.input, 200, 100),
        (render::Point { 0, 0 }));
}

TEST(DialogPointer, LogInRegionsAndButtons)
{
    GameScreen screen = screen_with(account_login_dialog());
    const render::Point at = position_of(screen);
    // Widgets without a region, such as the labels and the separator, still count in the
    // numbering. That is why the expected indices are 2, 3, 5, 7 and 8 rather than a plain
    // sequence.
    const auto regions = dialog_hit_regions(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height);
    // Both inputs (there are two), then the three buttons.
    std::vector<std::pair<render::Rect, UiElement>> expected {
        { { at.x + 132, at.y + 32, 86, 16 }, element::DialogElement { 2, 0 } },
        { { at.x + 132, at.y + 61, 86, 16 }, element::DialogElement { 3, 0 } },
        { { at.x + 132, at.y + 94, 86, 20 }, element::DialogElement { 5, 0 } },
        { { at.x + 180, at.y + 148, 43, 20 }, element::DialogElement { 7, 0 } },
        { { at.x + 127, at.y + 148, 43, 20 }, element::DialogElement { 8, 0 } },
    };
    // The loop below indexes both lists with one counter, so unequal lengths must end the test
    // here.
    ASSERT_EQ(regions.size(), expected.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].rect, expected[i].first) << i;
        EXPECT_EQ(regions[i].element, expected[i].second) << i;
    }

    // Clicking the password field focuses it; "Create Account" opens the
    // registration page and keeps the dialog.
    activate_dialog_widget(screen, assets(), 3, 0);
    EXPECT_EQ(screen.dialogs.input.focus, password_widget);
    // Set beforehand to show that opening a page leaves fullscreen, which would otherwise cover
    // the browser.
    screen.outbox.fullscreen = true;
    activate_dialog_widget(screen, assets(), 5, 0);
    EXPECT_TRUE(screen.dialogs.open);
    EXPECT_FALSE(screen.outbox.fullscreen);
    ASSERT_EQ(screen.outbox.links.size(), 1u);
    EXPECT_EQ(screen.outbox.links[0], built_in_product_pages().registration);
    activate_dialog_widget(screen, assets(), 7, 0); // "Cancel".
    EXPECT_FALSE(screen.dialogs.open);
}

// Covers press, drag and release of a selection with the mouse. The field is filled through the
// input state, with its cursor at the end, so that the press visibly moves it.
TEST(DialogPointer, MouseSelectionInAMaskedField)
{
    GameScreen screen = screen_with(message_box_dialog("a", "b"));
    // A single-input dialog: build one from the log-in dialog's content.
    screen = screen_with(account_login_dialog());
    TextField typed = new_text_field(29);
    typed.text = "abcdef";
    typed.cursor = 6;
    screen.dialogs.input.field_states[password_widget] = typed;
    const render::Point at = position_of(screen);
    const int32_t left = at.x + 132;
    const int32_t top = at.y + 61;
    // One pixel from the field's left edge lies before the first star, so the selection's anchor
    // becomes 0.
    ASSERT_TRUE(dialog_widget_press(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, left + 1, top + 5));
    const TextField& pressed = screen.dialogs.input.field_states.at(password_widget);
    EXPECT_EQ(pressed.anchor, 0u);
    EXPECT_TRUE(pressed.mouse_selecting);
    EXPECT_EQ(screen.dialogs.input.focus, password_widget);
    // The field is 86 pixels wide, so this point is near its right edge and past the six stars.
    // The cursor goes to the text's end, and the selection runs from 0 to 6.
    dialog_on_cursor_moved(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, left + 85, top + 5);
    EXPECT_EQ(screen.dialogs.input.field_states.at(password_widget).cursor, 6u);
    EXPECT_EQ(screen.dialogs.input.field_states.at(password_widget).selection_length, 6);
    release_pressed_widgets(screen.dialogs.input);
    EXPECT_FALSE(screen.dialogs.input.field_states.at(password_widget).mouse_selecting);
    // The selection of a masked field is never copied.
    screen.outbox.clipboard_text.reset();
    press_keys(screen, { key::Ctrl | 'c' });
    EXPECT_EQ(screen.outbox.clipboard_text, std::nullopt);
    // A press outside every text widget is not taken.
    EXPECT_FALSE(dialog_widget_press(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, at.x + 2, at.y + 100));
}

// Fifteen rows with ten shown leave scroll values from 0 to 5. A step that leads further stops at
// the end: 3 + 30 gives 5, and 5 - 30 gives 0.
TEST(DialogPointer, WheelScrollsTheListWithinItsRange)
{
    GameScreen screen = character_list_of(15);
    const render::Point row = row_point(screen, 0);
    // The call only finds the widget under the pointer. Scrolling it is a second step, which is
    // why the result must be checked before it is dereferenced.
    const auto target = dialog_on_wheel(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, row.x, row.y);
    ASSERT_EQ(target, character_list_widget);
    scroll_dialog_widget(screen.dialogs, dialog_scene(screen), assets(), *target, 3);
    EXPECT_EQ(screen.dialogs.input.scroll_values.at(character_list_widget), 3);
    scroll_dialog_widget(screen.dialogs, dialog_scene(screen), assets(), *target, 30);
    EXPECT_EQ(screen.dialogs.input.scroll_values.at(character_list_widget), 5);
    scroll_dialog_widget(screen.dialogs, dialog_scene(screen), assets(), *target, -30);
    EXPECT_EQ(screen.dialogs.input.scroll_values.at(character_list_widget), 0);
    const auto bar = dialog_scrollbar_at(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, character_list_widget);
    ASSERT_TRUE(bar);
    // The 5 is the fifteen rows less the ten shown, and the 10 is the number of rows shown.
    EXPECT_EQ(bar->range, (ScrollRange { 0, 5, 0, 10 }));
    EXPECT_EQ(dialog_on_wheel(screen.dialogs, dialog_scene(screen), assets(), area_width, area_height, 0, 0), std::nullopt);
}

// A tooltip appears just for a row whose text does not fit the list. A short row gives none, and
// neither does row 2, which does not exist.
TEST(DialogPointer, LongRowsHaveTheirTextAsTooltip)
{
    GameScreen screen = character_list_of(1);
    screen.login.characters.push_back({ std::string(60, 'W'), "Vestra", 0, 0, std::nullopt });
    EXPECT_EQ(dialog_tooltip(screen.dialogs, dialog_scene(screen), assets(), character_list_widget, 0), std::nullopt);
    EXPECT_EQ(dialog_tooltip(screen.dialogs, dialog_scene(screen), assets(), character_list_widget, 1), std::string(60, 'W') + " (Vestra)");
    EXPECT_EQ(dialog_tooltip(screen.dialogs, dialog_scene(screen), assets(), character_list_widget, 2), std::nullopt);
}

TEST(DialogPointer, CharacterUnderAPointInATextArea)
{
    const render::Font& font = dialog_font(assets());
    const std::string text = "aa\nbbb\ncc";
    // The offsets where the lines begin: "aa" and its line feed take 0 to 2, "bbb" and its line
    // feed 3 to 6, and "cc" starts at 7. The whole text is 9 long, which is the result for a point
    // below it.
    const std::vector<uint64_t> starts { 0, 3, 7 };
    // Points are built from the font's line height and a margin of 3, so they follow the font. A
    // click past the end of "bbb" must give 6, the offset of its line feed, since 7 would put the
    // cursor on the next line.
    const int32_t line = font.line_height;
    // Left of or above the margin: the first shown line's start.
    EXPECT_EQ(text_area_index_at(font, text, starts, 100, 60, 1, 3, 0, 10), 3u);
    // On the second line, past its text: that line's end.
    EXPECT_EQ(text_area_index_at(font, text, starts, 100, 60, 0, 3, 90, 3 + line + 2), 6u);
    // At the start of the third line.
    EXPECT_EQ(text_area_index_at(font, text, starts, 100, 60, 0, 3, 3, 3 + 2 * line + 2), 7u);
    // Below the text: the end.
    EXPECT_EQ(text_area_index_at(font, text, starts, 100, 60, 0, 3, 10, 59), 9u);
    // No lines at all.
    EXPECT_EQ(text_area_index_at(font, "", {}, 100, 60, 0, 3, 200, 200), 0u);
}

} // namespace
} // namespace qm::client
