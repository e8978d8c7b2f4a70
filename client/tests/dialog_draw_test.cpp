/*
 * Draws dialogs into a draw list and checks the recorded commands instead of pixels. One way in
 * starts from a screen with an open dialog and includes its placement in an 800 by 600 area; the
 * other takes a layout built by hand and draws it at the origin. The helpers then pick skin
 * pieces, texts and filled rectangles out of the list, and the tests compare their places, colours
 * and number. Where a dialog is placed, the expected coordinates start from dialog_position.
 */
#include "client/dialogs/dialog_draw.h"

#include "client/dialogs/login_dialogs.h"
#include "client/screen/game_screen.h"
#include "client/tests/dialog_support.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/ui/skin_names.h"
#include "render/font.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::client {
namespace {

constexpr int32_t area_width = 800;
constexpr int32_t area_height = 600;

const render::Assets& assets()
{
    return testing::generated_assets();
}

const render::Font& font()
{
    return dialog_font(assets());
}

render::DrawList draw(const GameScreen& screen, int32_t width = area_width, int32_t height = area_height)
{
    render::DrawList list = render::make_draw_list({ width, height });
    render::Painter painter = render::make_painter(list, &assets());
    draw_dialog(painter, screen.dialogs, dialog_scene(screen), width, height);
    return list;
}

// Drawn at the origin, so a widget's rectangle in the layout is also its place in the list.
render::DrawList draw_layout(const GameScreen& screen, const DialogLayout& layout)
{
    render::DrawList list = render::make_draw_list({ area_width, area_height });
    render::Painter painter = render::make_painter(list, &assets());
    draw_dialog_layout(painter, dialog_scene(screen), layout, { 0, 0 });
    return list;
}

// Looks only at the corner where the source begins, so a piece drawn in part still counts. The
// right and bottom edges are exclusive, which keeps neighbouring pieces apart.
bool from_piece(const render::command::SkinPiece& skin, uint64_t piece)
{
    const render::Rect& source = render::skin_pieces[piece];
    return skin.src_x >= source.x && skin.src_x < source.x + source.w && skin.src_y >= source.y
        && skin.src_y < source.y + source.h;
}

std::vector<render::command::SkinPiece> pieces_of(const render::DrawList& list, uint64_t piece)
{
    std::vector<render::command::SkinPiece> found;
    for (const auto& command : list.commands)
        if (const auto* skin = std::get_if<render::command::SkinPiece>(&command.kind); skin && from_piece(*skin, piece))
            found.push_back(*skin);
    return found;
}

struct DrawnText {
    std::string text;
    render::Color colour;
    int32_t x = 0;
    int32_t y = 0;
};

std::vector<DrawnText> texts(const render::DrawList& list)
{
    std::vector<DrawnText> result;
    // A command holds only offsets into the list's shared text. The characters are copied, so the
    // result stays good when the list was a temporary, as in text_of(draw(screen), "Ok").
    for (const auto& command : list.commands)
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            result.push_back({ std::string(list.text.begin() + text->start, list.text.begin() + text->end),
                text->color, text->x, text->y });
    return result;
}

std::optional<DrawnText> text_of(const render::DrawList& list, std::string_view wanted)
{
    for (const DrawnText& text : texts(list))
        if (text.text == wanted)
            return text;
    return std::nullopt;
}

std::vector<render::command::Fill> fills(const render::DrawList& list)
{
    std::vector<render::command::Fill> result;
    for (const auto& command : list.commands)
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind))
            result.push_back(*fill);
    return result;
}

TEST(DialogDraw, NothingWithoutADialog)
{
    const GameScreen screen = new_game_screen(content::AppearanceTable {});
    EXPECT_TRUE(draw(screen).commands.empty());
}

TEST(DialogDraw, FrameCornersAndTitle)
{
    const GameScreen screen = testing::screen_with_dialog(message_box_dialog("Sorry", "Nothing here."));
    const DialogLayout layout = testing::open_layout(screen);
    const render::Point at = dialog_position(layout, screen.dialogs.input, area_width, area_height);
    const render::DrawList list = draw(screen);
    const auto top_left = pieces_of(list, 43);
    ASSERT_EQ(top_left.size(), 1u);
    EXPECT_EQ(top_left[0].dst_x, at.x);
    EXPECT_EQ(top_left[0].dst_y, at.y);
    const auto bottom_right = pieces_of(list, 46);
    ASSERT_EQ(bottom_right.size(), 1u);
    // A piece is placed by its top left, so this corner begins 4 pixels in from the right and
    // bottom edges.
    EXPECT_EQ(bottom_right[0].dst_x, at.x + layout.width - 4);
    EXPECT_EQ(bottom_right[0].dst_y, at.y + layout.height - 4);
    const auto title = text_of(list, "Sorry");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->colour, (render::Color { 144, 144, 144 }));
    const auto text = text_of(list, "Nothing here.");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->colour, (render::Color { 192, 192, 192 }));
    EXPECT_EQ(text->x, at.x + 18);
}

TEST(DialogDraw, ADialogLargerThanTheAreaSitsAtItsEdge)
{
    const GameScreen screen = testing::screen_with_dialog(account_login_dialog());
    const DialogLayout layout = testing::open_layout(screen);
    // A 200 by 100 area is smaller than the dialog, and its top left corner is what stays in view.
    EXPECT_EQ(dialog_position(layout, screen.dialogs.input, 200, 100), (render::Point { 0, 0 }));
    DialogInput dragged;
    dragged.drag_x = 1000;
    dragged.drag_y = -1000;
    // The drag is cut at the edges: 1000 to the right ends at 800 less the dialog's width of 236,
    // that is 564, and 1000 upwards ends at 0.
    EXPECT_EQ(dialog_position(layout, dragged, area_width, area_height), (render::Point { 800 - 236, 0 }));
}

TEST(DialogDraw, AButtonLooksPressedOnlyWhilePressedAndHovered)
{
    GameScreen screen = testing::screen_with_dialog(message_box_dialog("a", "b"));
    const DialogLayout layout = testing::open_layout(screen);
    // Ok is the last widget of a message box, and this index is how the pointer state names it.
    const uint64_t ok = layout.widgets.size() - 1;
    const auto unpressed = text_of(draw(screen), "Ok");
    ASSERT_TRUE(unpressed);
    EXPECT_EQ(pieces_of(draw(screen), 13).size(), 0u);

    screen.pointer->grab = element::DialogElement { ok, 0 };
    EXPECT_EQ(pieces_of(draw(screen), 13).size(), 0u); // Pressed but the pointer left it.
    // Both have to name the same element: grab is where the press began, hovered where the pointer
    // is now.
    screen.pointer->hovered = screen.pointer->grab;
    const render::DrawList pressed = draw(screen);
    // Piece 13 replaces 12 and is not laid over it; the label moves along by one pixel right and
    // down.
    EXPECT_EQ(pieces_of(pressed, 13).size(), 1u);
    EXPECT_EQ(pieces_of(pressed, 12).size(), 0u);
    const auto shifted = text_of(pressed, "Ok");
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->x, unpressed->x + 1);
    EXPECT_EQ(shifted->y, unpressed->y + 1);

    // A button built held always looks held.
    DialogLayout held;
    held.width = 200;
    held.height = 100;
    // The 19 is the piece the button asks for itself; no press is set up on this screen.
    held.widgets = { widget::Button { "Now", { 10, 10, 86, 20 }, 19 } };
    const render::DrawList always = draw_layout(new_game_screen(content::AppearanceTable {}), held);
    EXPECT_EQ(pieces_of(always, 19).size(), 1u);
}

TEST(DialogDraw, PasswordsShowStarsAndTheFocusedFieldItsCursor)
{
    GameScreen screen = testing::screen_with_dialog(account_login_dialog());
    TextField typed = new_text_field(29);
    typed.text = "secret";
    typed.cursor = 6;
    screen.dialogs.input.field_states[password_widget] = typed;
    screen.dialogs.input.focus = password_widget;
    const render::DrawList list = draw(screen);
    EXPECT_TRUE(text_of(list, "******"));
    // Searches inside every text, so the password may not show as part of a longer one either.
    for (const DrawnText& text : texts(list))
        EXPECT_EQ(text.text.find("secret"), std::string::npos);
    // A white bar 1 wide and 10 high is the cursor; exactly one means that the account field,
    // without focus, draws none.
    const auto white = std::ranges::count_if(fills(list), [](const render::command::Fill& fill) {
        return fill.color == render::Color { 255, 255, 255 } && fill.rect.w == 1 && fill.rect.h == 10;
    });
    EXPECT_EQ(white, 1);
}

TEST(DialogDraw, DisabledInputIsAnEmptyPanel)
{
    TextField field = new_text_field(10);
    field.text = "hidden";
    DialogLayout layout;
    layout.width = 200;
    layout.height = 100;
    layout.widgets = { widget::TextInput { field, { 10, 10, 80, 16 }, true, false } };
    layout.disabled = { 0 };
    const render::DrawList list = draw_layout(new_game_screen(content::AppearanceTable {}), layout);
    EXPECT_TRUE(texts(list).empty());
    const auto panel = fills(list);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_EQ(panel[0].color, (render::Color { 71, 71, 71 }));
}

TEST(DialogDraw, ProgressBarFill)
{
    const auto bar_with = [](int32_t value, int32_t maximum) {
        DialogLayout layout;
        layout.width = 200;
        layout.height = 100;
        layout.widgets = { widget::ProgressBar { { 10, 10, 100, 11 }, value, maximum } };
        return draw_layout(new_game_screen(content::AppearanceTable {}), layout);
    };
    // A maximum of 0 has to give an empty bar and no division by zero.
    const render::DrawList empty = bar_with(0, 0);
    EXPECT_EQ(pieces_of(empty, 256).size(), 1u);
    EXPECT_TRUE(pieces_of(empty, 259).empty());
    const render::DrawList full = bar_with(7, 7);
    EXPECT_FALSE(pieces_of(full, 259).empty());
    EXPECT_FALSE(pieces_of(full, 260).empty());
    EXPECT_FALSE(pieces_of(full, 261).empty());
    // Half full, the bar has the inner piece 260 but not 261, which the full bar above does have.
    const render::DrawList half = bar_with(1, 2);
    EXPECT_FALSE(pieces_of(half, 260).empty());
    EXPECT_TRUE(pieces_of(half, 261).empty());
}

TEST(DialogDraw, ListRowsSelectionAndColours)
{
    GameScreen screen = testing::screen_with_dialog(character_list_dialog(0));
    // The rows come from the login state, so the characters are filled in before the layout is
    // taken.
    screen.login.characters = { { "Aldo", "Vestra", 0, 0, std::nullopt }, { "Brin", "Oskar", 0, 0, std::nullopt } };
    const DialogLayout layout = testing::open_layout(screen);
    const render::Point at = dialog_position(layout, screen.dialogs.input, area_width, area_height);
    const render::DrawList list = draw(screen);
    const auto first = text_of(list, "Aldo (Vestra)");
    const auto second = text_of(list, "Brin (Oskar)");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->colour, (render::Color { 255, 255, 255 })); // Selected, list not active.
    EXPECT_EQ(second->colour, (render::Color { 176, 176, 176 }));
    EXPECT_EQ(second->y, first->y + 14);
    // Kept in a variable because bar is an iterator into it and would dangle on a temporary.
    const auto all = fills(list);
    const auto bar = std::ranges::find_if(all,
        [](const render::command::Fill& fill) { return fill.color == render::Color { 112, 112, 112 }; });
    ASSERT_NE(bar, all.end());
    // The bar lies 2 pixels inside the list and is 200 - 16 = 184 wide; at 12 high it leaves 2 of
    // the 14 pixels between rows free.
    EXPECT_EQ(bar->rect, (render::Rect { at.x + 18 + 2, at.y + 32 + 15 + 2, 200 - 16, 12 }));

    // Flags colour every row.
    screen.login.characters[0].flag = true;
    // The flag has three states: unset keeps the usual colours, true gives green and false red,
    // the selected row included.
    screen.login.characters[1].flag = false;
    const render::DrawList flagged = draw(screen);
    EXPECT_EQ(text_of(flagged, "Aldo (Vestra)")->colour, (render::Color { 96, 248, 96 }));
    EXPECT_EQ(text_of(flagged, "Brin (Oskar)")->colour, (render::Color { 248, 96, 96 }));
}

TEST(DialogDraw, LabelsOfOneLineAreCentred)
{
    DialogLayout layout;
    layout.width = 200;
    layout.height = 100;
    layout.widgets = { widget::Label { "one", { 0, 10, 100, 30 } }, widget::Label { "two\nthree", { 0, 50, 100, 30 } } };
    const render::DrawList list = draw_layout(new_game_screen(content::AppearanceTable {}), layout);
    // One line is centred by the font's tallest value: were it 10, the text would start at 10 +
    // (30 - 10) / 2 = 20. Two lines start at the top of their rectangle instead.
    EXPECT_EQ(text_of(list, "one")->y, 10 + (30 - font().tallest) / 2);
    EXPECT_EQ(text_of(list, "two")->y, 50);
    EXPECT_EQ(text_of(list, "three")->y, 50 + font().line_height);
}

TEST(DialogDraw, TextAreaCursorRectangle)
{
    widget::TextArea area;
    area.text = "ab\n";
    area.rect = { 10, 20, 100, 62 };
    area.cursor = 3; // On the empty last line.
    const auto cursor = text_cursor_rect(area, { 100, 200 }, font());
    ASSERT_TRUE(cursor);
    // Across, 100 + 10 + 2 = 112; down, 200 + 20 + 3 and one line of 14 give 237, since the cursor
    // is on the second line.
    EXPECT_EQ(*cursor, (render::Rect { 100 + 10 + 2, 200 + 20 + 3 + 14, 1, 10 }));
    area.first_line = 2; // The cursor's line is scrolled away.
    EXPECT_EQ(text_cursor_rect(area, { 100, 200 }, font()), std::nullopt);
    widget::TextInput unfocused;
    EXPECT_EQ(text_cursor_rect(unfocused, { 0, 0 }, font()), std::nullopt);
}

} // namespace
} // namespace qm::client
