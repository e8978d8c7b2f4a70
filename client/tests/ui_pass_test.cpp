/*
 * Renders screens into draw lists and checks the commands in them, not pixels. Small helpers pull
 * the skin pieces, fills and texts out of a list, and the tests change one part of the screen's
 * state at a time and compare what is drawn. The frame tests call the layout functions directly
 * and check positions and pattern phases. The last test renders twice into one list to show that a
 * frame of a known size needs no new memory.
 */
#include "client/frame/ui_pass.h"

#include "client/console/console_layout.h"
#include "client/screen/game_screen.h"
#include "client/testing/allocation_count.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/ui/skin_names.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

// The numbers in the tests follow from this size: the console is 836 wide and 110 high and starts
// at y = 620, so it ends at the window's lower edge, 730.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);

GameScreen game_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

render::DrawList draw(const GameScreen& screen, uint32_t clock = 0)
{
    return render_screen(testing::generated_assets(), layout, screen, clock, 0);
}

// How many skin-piece commands draw from that piece of the skin.
size_t piece_count(const render::DrawList& list, uint64_t piece)
{
    // A command counts when the top left corner of its source lies inside the piece. Parts of a
    // piece therefore count too, and a piece drawn in several steps counts several times. The
    // right and lower edges are excluded, so a neighbouring piece that starts there is not
    // counted.
    const render::Rect& source = render::skin_pieces[piece];
    return size_t(std::ranges::count_if(list.commands, [&](const render::DrawCommand& command) {
        const auto* skin = std::get_if<render::command::SkinPiece>(&command.kind);
        return skin && skin->src_x >= source.x && skin->src_x < source.x + source.w && skin->src_y >= source.y
            && skin->src_y < source.y + source.h;
    }));
}

std::vector<render::command::Fill> fills(const render::DrawList& list)
{
    std::vector<render::command::Fill> result;
    for (const auto& command : list.commands)
        if (const auto* fill = std::get_if<render::command::Fill>(&command.kind))
            result.push_back(*fill);
    return result;
}

// Gives the texts in drawing order, which the tests use to tell what lies on top. The strings are
// copies, because callers pass in temporary lists that are gone when the result is read.
std::vector<std::pair<std::string, render::Color>> texts(const render::DrawList& list)
{
    std::vector<std::pair<std::string, render::Color>> result;
    for (const auto& command : list.commands)
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            result.emplace_back(std::string(list.text.begin() + text->start, list.text.begin() + text->end), text->color);
    return result;
}

auto fields(const PiecePlacement& p)
{
    // A tuple of values lets one comparison cover all seven fields and shows them together on
    // failure. It holds copies, so it may outlive the temporary placement it is made from.
    return std::tuple { p.piece, p.x, p.y, p.w, p.h, p.phase_x, p.phase_y };
}

TEST(UiPass, MapFramePiecesAtTheDefaultSize)
{
    // The order is fixed: four inner lines one pixel thick, then four border strips four pixels
    // thick. The strips meet without overlapping: the sides run from y = 4 to 615, and the lower
    // strip fills x = 4 to 832 between them.
    const auto pieces = map_frame_pieces(layout.map_area, layout.map_view);
    EXPECT_EQ(fields(pieces[0]), fields({ 9, 4, 4, 828, 1, 0, 0 }));
    EXPECT_EQ(fields(pieces[1]), fields({ 11, 4, 5, 1, 606, 0, 0 }));
    EXPECT_EQ(fields(pieces[2]), fields({ 10, 831, 5, 1, 606, 0, 0 }));
    EXPECT_EQ(fields(pieces[3]), fields({ 8, 5, 610, 826, 1, 0, 0 }));
    EXPECT_EQ(fields(pieces[4]), fields({ 7, 0, 0, 836, 4, 0, 0 }));
    EXPECT_EQ(fields(pieces[5]), fields({ 7, 0, 4, 4, 611, 0, 4 }));
    EXPECT_EQ(fields(pieces[6]), fields({ 7, 832, 4, 4, 611, 832 % 96, 4 }));
    // The border pattern repeats after 96 pixels and its phase is the strip's own position modulo
    // 96, here 4 and 611 % 96 = 35. Starting each strip at phase 0 would break the pattern where
    // strips meet.
    EXPECT_EQ(fields(pieces[7]), fields({ 7, 4, 611, 828, 4, 4, 611 % 96 }));
}

TEST(UiPass, ConsoleFramePieces)
{
    // These positions count from the console's own corner, not from the window's: 18 for the tab
    // row, 90 for the body and 2 for the lower edge make up the height of 110.
    const auto pieces = console_frame_pieces(layout.console);
    EXPECT_EQ(fields(pieces[0]), fields({ 177, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(fields(pieces[2]), fields({ 183, 2, 0, 832, 18, 0, 0 }));
    EXPECT_EQ(fields(pieces[4]), fields({ 182, 834, 18, 2, 90, 0, 0 }));
    EXPECT_EQ(fields(pieces[7]), fields({ 184, 2, 108, 832, 2, 0, 0 }));
    // The body's vertical phase comes from the console's place in the window, 620 % 96 = 44, and
    // not from the body's own y of 18.
    EXPECT_EQ(fields(pieces[8]), fields({ 185, 2, 18, 832, 90, 0, 620 % 96 }));
}

TEST(UiPass, GameScreenDrawsTheDefaultTabAndTheConsole)
{
    const render::DrawList list = draw(game_screen());
    EXPECT_EQ(list.size, (render::Size { 1012, 730 }));
    EXPECT_EQ(piece_count(list, 186), 1u); // the current tab
    EXPECT_EQ(piece_count(list, 187), 0u);
    const auto labels = texts(list);
    ASSERT_FALSE(labels.empty());
    // The tab's label is the first text drawn, so index 0 is the first tab here and index 1 the
    // second one in the next test.
    EXPECT_EQ(labels[0], (std::pair<std::string, render::Color> { "Default", tab_current_colour }));
    // At least one, since other parts of the screen may draw from the same piece.
    EXPECT_GE(piece_count(list, 197), 1u); // the volume button at rest
    EXPECT_GE(piece_count(list, 157), 1u); // the console scrollbar's up arrow
}

TEST(UiPass, TabColoursShowUnreadAndBlink)
{
    GameScreen screen = game_screen();
    Channel channel;
    channel.name = "Trade";
    channel.kind = channel_kind::Server { 5 };
    channel.tab_id = 1;
    channel.unread = true;
    screen.console.channels.push_back(channel);
    // The tab needs an entry in both lists, `channels` and `visible`, before its label turns up as
    // the second text.
    screen.console.visible.push_back(1);
    EXPECT_EQ(texts(draw(screen))[1].second, tab_unread_colour);
    screen.console.channels[1].blink_until = 40;
    EXPECT_EQ(texts(draw(screen, 40))[1].second, tab_blink_colour);
    // The end of the blinking is inclusive: at clock 40 the tab still has the blink colour, at 41
    // it is back to the unread one.
    EXPECT_EQ(texts(draw(screen, 41))[1].second, tab_unread_colour);
    screen.console.channels[1].unread = false;
    // The clock is again at 40, where the tab blinked before, so blinking counts only while the
    // channel is unread.
    EXPECT_EQ(texts(draw(screen, 40))[1].second, tab_plain_colour);
}

TEST(UiPass, DraggedTabIsDrawnAtItsDragPosition)
{
    GameScreen screen = game_screen();
    // The tab moves by x alone: 18 + 50 = 68. The 10 shows up nowhere in the expected place, and y
    // stays at the console's top.
    screen.console.tab_drag = { true, 0, 50, 10 };
    const render::DrawList list = draw(screen);
    const render::Rect& source = render::skin_pieces[186];
    const bool at_drag = std::ranges::any_of(list.commands, [&](const render::DrawCommand& command) {
        const auto* skin = std::get_if<render::command::SkinPiece>(&command.kind);
        return skin && skin->src_x == source.x && skin->src_y == source.y && skin->dst_x == 18 + 50
            && skin->dst_y == layout.console.y;
    });
    EXPECT_TRUE(at_drag);
    // The tab rectangles must agree with the drawing during a drag, or the tab would be seen in
    // one place and found in another.
    const auto tabs = console_tab_rects(screen.console, layout.console);
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].rect, (render::Rect { 18 + 50, layout.console.y, 96, 18 }));
}

TEST(UiPass, ChatLineIsFilledOnlyWhenActiveAndItsCursorBlinksAfterTheFirstInput)
{
    GameScreen screen = game_screen();
    // Without a key map the chat line is active from the start, so the fill is expected before any
    // input.
    screen.key_map.reset();
    // In numbers this is x = 23, y = 710, 809 wide and 16 high, which leaves 4 pixels free at the
    // console's right edge.
    const render::Rect box { 23, 730 - 20, 836 - 27, 16 };
    // The rectangle must match exactly, so other fills on the screen can't pass for the box or the
    // cursor.
    const auto has_fill = [&](const render::DrawList& list, const render::Rect& rect) {
        return std::ranges::any_of(fills(list), [&](const render::command::Fill& fill) { return fill.rect == rect; });
    };
    const render::Rect cursor { 22, 730 - 17, 1, 10 };
    EXPECT_TRUE(has_fill(draw(screen), box));
    EXPECT_FALSE(has_fill(draw(screen), cursor));
    screen.input_seen = true;
    EXPECT_TRUE(has_fill(draw(screen, 10), cursor));
    // Clock 5 falls into the dark part of the blinking and 10 into the lit part. The checks
    // further down use 10, so a missing cursor there isn't just a blink.
    EXPECT_FALSE(has_fill(draw(screen, 5), cursor));
    // The walking-keys mode with chat off: no fill, no cursor.
    screen.key_map = KeyMap {};
    EXPECT_FALSE(has_fill(draw(screen, 10), box));
    EXPECT_FALSE(has_fill(draw(screen, 10), cursor));
    // Typing mode makes the line active again although the key map is still set.
    screen.keyboard.typing_mode = true;
    EXPECT_TRUE(has_fill(draw(screen, 10), cursor));
}

TEST(UiPass, HintButtonLooksPressedOnlyWhilePressedAndHovered)
{
    GameScreen screen = game_screen();
    EXPECT_EQ(piece_count(draw(screen), 61), 0u);
    screen.pending_hints.blink = 1;
    EXPECT_EQ(piece_count(draw(screen), 63), 1u);
    // The grab alone changes nothing: piece 63 is still drawn, as it is for a button that nobody
    // touches. Piece 64 takes its place once the pointer is over the grabbed button as well.
    screen.pointer->grab = element::HintButton {};
    EXPECT_EQ(piece_count(draw(screen), 63), 1u);
    screen.pointer->hovered = element::HintButton {};
    EXPECT_EQ(piece_count(draw(screen), 64), 1u);
}

TEST(UiPass, ConsoleScrollArrowsLookPressedOnlyWhilePressedAndHovered)
{
    const element::ScrollArrow up { 0, scroll_target::Console {} };
    const element::ScrollArrow down { 1, scroll_target::Console {} };
    struct Case {
        std::optional<UiElement> grab;
        std::optional<UiElement> hovered;
        size_t up_pressed;   // Piece 158 drawn.
        size_t down_pressed; // Piece 160 drawn.
    };
    // The row with `up` grabbed and `down` hovered is the telling one: both are set but differ, so
    // neither arrow looks pressed. It isn't enough that something is grabbed and something
    // hovered.
    const Case cases[] = {
        { std::nullopt, std::nullopt, 0, 0 },
        { up, std::nullopt, 0, 0 },
        { up, down, 0, 0 },
        { std::nullopt, up, 0, 0 },
        { up, up, 1, 0 },
        { down, std::nullopt, 0, 0 },
        { down, down, 0, 1 },
    };
    for (const Case& c : cases) {
        // A new screen for each case keeps the grab and hover of one row from reaching the next.
        GameScreen screen = game_screen();
        screen.screen_active = true;
        screen.pointer->grab = c.grab;
        screen.pointer->hovered = c.hovered;
        const render::DrawList list = draw(screen);
        EXPECT_EQ(piece_count(list, 158), c.up_pressed) << c.grab.has_value() << c.hovered.has_value();
        EXPECT_EQ(piece_count(list, 160), c.down_pressed) << c.grab.has_value() << c.hovered.has_value();
    }
}

TEST(UiPass, LoginScreenDrawsNoConsole)
{
    GameScreen screen = game_screen();
    screen.screen_active = false;
    const render::DrawList list = render_screen(testing::generated_assets(), layout, screen, 0, std::nullopt);
    EXPECT_EQ(piece_count(list, 186), 0u);
    // Five button pieces go with the five labels counted below.
    EXPECT_EQ(piece_count(list, 18), 5u);
    const auto labels = texts(list);
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels.front().first, "Enter Game");
    EXPECT_EQ(labels.back().first, "Exit Game");
}

TEST(UiPass, PopupMenuIsDrawnOverThePanels)
{
    GameScreen screen = game_screen();
    PopupMenu menu;
    push_menu_item(menu, 1, 0, "Look", "");
    screen.popup_menu = layout_popup_menu(menu, testing::generated_assets(), 900, 300, 1012, 730, {});
    const render::DrawList list = draw(screen);
    const auto labels = texts(list);
    // Commands are drawn in list order, so the menu's label being the last text means that no
    // panel's text is written over it.
    EXPECT_EQ(labels.back().first, "Look");
}

TEST(UiPass, WarmFrameAllocatesNothing)
{
    const GameScreen screen = game_screen();
    for (const auto& size : { std::pair { 1012, 730 }, std::pair { 1920, 1080 } }) {
        const ScreenLayout big = compute_screen_layout(size.first, size.second, 0, Stretching::Allowed);
        // A new list for each size, so each size has its own first frame in which the buffers
        // grow.
        render::DrawList list;
        render_screen_into(list, testing::generated_assets(), big, screen, 0, 0);
        const uint64_t before = testing::allocation_count();
        // The second frame uses the same list and size but other clock values, so it has to be
        // drawn anew within the memory already there. An allocation anywhere in the drawing makes
        // the difference below non-zero.
        render_screen_into(list, testing::generated_assets(), big, screen, 7, 7);
        EXPECT_EQ(testing::allocation_count() - before, 0u) << size.first << "x" << size.second;
    }
}

} // namespace
} // namespace qm::client
