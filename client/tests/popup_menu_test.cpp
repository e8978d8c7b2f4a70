/*
 * Checks the popup menu in three stages: how items and separators are collected, how the menu is
 * measured and placed on the screen, and how a pointer position becomes a choice or a highlight.
 * Most tests build a menu, pass it through the layout and compare the result with sizes taken from
 * the same generated font, so they hold whatever that font's metrics are. Choice and drawing both
 * work on the laid-out menu.
 */
#include "client/ui/popup_menu.h"

#include "client/tests/screen_support.h"
#include "render/font.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

const render::Font& menu_font()
{
    return render::font_by_number(testing::generated_assets(), 2);
}

// Takes one letter spacing off the measured width, so that the gap after the last glyph does not
// count.
int32_t ink(std::string_view text)
{
    return render::text_width(menu_font(), text) - menu_font().spacing;
}

OpenPopupMenu lay_out(PopupMenu menu, int32_t x, int32_t y, int32_t right = 1000, int32_t bottom = 800)
{
    return layout_popup_menu(std::move(menu), testing::generated_assets(), x, y, right, bottom, {});
}

PopupMenu look_and_use()
{
    PopupMenu menu;
    push_menu_item(menu, 1, 0, "Look", "(Ctrl)");
    push_menu_item(menu, 2, 0, "Use", "(Ctrl)");
    return menu;
}

TEST(PopupMenu, WidthIsTheWidestEntryPlusMargins)
{
    const OpenPopupMenu open = lay_out(look_and_use(), 10, 10);
    const int32_t widest = std::max(ink("Look"), ink("Use")) + ink("(Ctrl)");
    // Both entries carry the same "(Ctrl)", so only the labels decide the widest. The 8 is a
    // margin of 4 on each side.
    EXPECT_EQ(open.width, 44 + widest + 8);
}

TEST(PopupMenu, SeparatorsNeverLeadNorDouble)
{
    PopupMenu menu;
    menu.separator_pending = true;
    push_menu_item(menu, 1, 0, "First", "");
    menu.separator_pending = true;
    menu.separator_pending = true;
    push_menu_item(menu, 2, 0, "Second", "");
    menu.separator_pending = true;
    // A pending separator becomes an item only when another entry follows: the one before "First"
    // is dropped, the doubled one counts once and the trailing one is never added.
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_TRUE(menu.items[0].label);
    EXPECT_FALSE(menu.items[1].label);
    EXPECT_TRUE(menu.items[2].label);
}

TEST(PopupMenu, RowsAreLineHighExceptTheLastEntrysGlyphHighAndSeparatorsEight)
{
    PopupMenu menu = look_and_use();
    menu.separator_pending = true;
    push_menu_item(menu, 3, 0, "Trade", "");
    const OpenPopupMenu open = lay_out(std::move(menu), 0, 0);
    ASSERT_EQ(open.entries.size(), 4u);
    const int32_t line = menu_font().line_height + 4;
    EXPECT_EQ(open.entries[0].row_top, 4);
    EXPECT_EQ(open.entries[0].row_height, line);
    EXPECT_EQ(open.entries[2].row_height, 8);
    EXPECT_EQ(open.entries[3].row_height, menu_font().tallest + 4);
    // Top margin 4, two full lines, the separator's 8, the last entry's glyph height plus 4, then
    // bottom margin 4.
    EXPECT_EQ(open.height, 4 + 2 * line + 8 + menu_font().tallest + 4 + 4);

    PopupMenu trailing;
    push_menu_item(trailing, 1, 0, "Look", "");
    // Pushed directly, since push_menu_item would not leave a separator at the end. Being last
    // does not change its height of 8.
    trailing.items.push_back(MenuItem {});
    const OpenPopupMenu with_separator = lay_out(std::move(trailing), 0, 0);
    EXPECT_EQ(with_separator.entries[1].row_height, 8);
}

TEST(PopupMenu, FlipsAtTheScreensEdgesAndStaysOnTheScreen)
{
    const OpenPopupMenu plain = lay_out(look_and_use(), 100, 100);
    EXPECT_EQ(plain.x, 100);
    EXPECT_EQ(plain.y, 100);
    const OpenPopupMenu right = lay_out(look_and_use(), 990, 100);
    // The menu is at least 44 + 8 = 52 wide, so from 990 it would pass 1000 and opens leftwards
    // instead.
    EXPECT_EQ(right.x, 990 - right.width);
    const OpenPopupMenu low = lay_out(look_and_use(), 100, 790);
    EXPECT_EQ(low.y, 790 - low.height);
    // A small screen: pushed to the corner rather than off it.
    const OpenPopupMenu cramped = lay_out(look_and_use(), 20, 10, 40, 30);
    EXPECT_EQ(cramped.x, 0);
    EXPECT_EQ(cramped.y, 0);
}

TEST(PopupMenu, ReleaseChoosesInsideTheMarginsOnly)
{
    PopupMenu menu = look_and_use();
    menu.separator_pending = true;
    push_menu_item(menu, 3, 7, "Trade", "");
    const OpenPopupMenu open = lay_out(std::move(menu), 100, 100);
    // Pointer positions are in screen coordinates, while row_top counts from the menu's top.
    const int32_t first_row = 100 + 4;
    ASSERT_NE(popup_menu_choice(open, 100 + 4, first_row), nullptr);
    EXPECT_EQ(popup_menu_choice(open, 100 + 4, first_row)->action, 1);
    EXPECT_EQ(popup_menu_choice(open, 100 + 3, first_row), nullptr);
    EXPECT_EQ(popup_menu_choice(open, 100 + open.width - 4, first_row), nullptr);
    // Columns from 4 up to, but not including, width - 4 choose an entry, so width - 5 is the last
    // that does.
    EXPECT_EQ(popup_menu_choice(open, 100 + open.width - 5, first_row)->action, 1);
    const int32_t separator = 100 + open.entries[2].row_top;
    EXPECT_EQ(popup_menu_choice(open, 110, separator), nullptr);
    const MenuItem* last = popup_menu_choice(open, 110, 100 + open.entries[3].row_top);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->argument, 7);
    EXPECT_EQ(popup_menu_choice(open, 110, 100 + open.height - 2), nullptr);
}

TEST(PopupMenu, EmptyMenuIsAnEightByEightFrame)
{
    const OpenPopupMenu open = lay_out(PopupMenu {}, 5, 5);
    EXPECT_EQ(open.width, 8);
    EXPECT_EQ(open.height, 8);
    // The point lies just past the top and left margins, where a first row would begin.
    EXPECT_EQ(popup_menu_choice(open, 9, 9), nullptr);
}

TEST(PopupMenu, HighlightOnlyWithThePointerInsideTheWindow)
{
    const OpenPopupMenu open = lay_out(look_and_use(), 100, 100);
    // Counts fill commands only; without a pointer there are none, so a single fill is the
    // highlight.
    const auto fills = [&](std::optional<render::Point> pointer) {
        render::DrawList list = render::make_draw_list({ 400, 400 });
        render::Painter painter = render::make_painter(list, &testing::generated_assets());
        draw_popup_menu(painter, open, pointer);
        return std::ranges::count_if(list.commands,
            [](const render::DrawCommand& command) { return std::holds_alternative<render::command::Fill>(command.kind); });
    };
    EXPECT_EQ(fills(std::nullopt), 0);
    EXPECT_EQ(fills(render::Point { 110, 106 }), 1);
    EXPECT_EQ(fills(render::Point { 50, 50 }), 0);
}

} // namespace
} // namespace qm::client
