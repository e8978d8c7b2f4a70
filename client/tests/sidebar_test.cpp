/*
 * Checks the sidebar's look and its clickable areas through recorded draw commands instead of
 * pixels. The drawing tests change fields on a fresh GameScreen, draw the sidebar into a DrawList
 * and read it back with piece_rects() and has_text(), so a look is proved by which skin piece was
 * drawn and where. The region and tooltip tests call their functions directly with a position. A
 * list is a snapshot: after a change to the screen it has to be drawn again before it is read.
 */
#include "client/panels/sidebar.h"

#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/pointer_state.h"
#include "client/ui/skin_names.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm::client {
namespace {

GameScreen game_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

// The painter records into list, so the list is made first and returned once drawing is done. The
// origin stays at 0, 0 and the width at 176, which lets the tests compare target rectangles with
// plain sidebar coordinates. Only the height varies, to shrink or stretch the area below the
// panels.
render::DrawList draw_sidebar_list(const GameScreen& screen, int32_t height = 730)
{
    render::DrawList list = render::make_draw_list({ 176, height });
    render::Painter painter = render::make_painter(list, &testing::generated_assets());
    draw_sidebar(painter, panel_scene(screen), 0, 0, 0, height);
    return list;
}

// The skin-piece commands whose source lies in that piece, with their target rectangles.
std::vector<render::Rect> piece_rects(const render::DrawList& list, uint64_t piece)
{
    const render::Rect& source = render::skin_pieces[piece];
    std::vector<render::Rect> rects;
    for (const render::DrawCommand& command : list.commands) {
        const auto* skin = std::get_if<render::command::SkinPiece>(&command.kind);
        // Only the top-left corner of the command's source is compared, so a cropped part still
        // counts and a tiled piece gives one rectangle per tile. The upper bounds are exclusive: a
        // source that starts at source.x + source.w belongs to the neighbouring piece.
        if (skin && skin->src_x >= source.x && skin->src_x < source.x + source.w && skin->src_y >= source.y
            && skin->src_y < source.y + source.h)
            rects.push_back({ skin->dst_x, skin->dst_y, skin->w, skin->h });
    }
    return rects;
}

// Text commands hold start and end offsets into the list's shared text. Each range is copied out,
// so the strings stay valid after a temporary list is gone.
std::vector<std::string> texts(const render::DrawList& list)
{
    std::vector<std::string> result;
    for (const auto& command : list.commands)
        if (const auto* text = std::get_if<render::command::Text>(&command.kind))
            result.emplace_back(list.text.begin() + text->start, list.text.begin() + text->end);
    return result;
}

// Compares whole texts, so a search for "7" is not met by a text "72".
bool has_text(const render::DrawList& list, std::string_view text)
{
    const auto all = texts(list);
    return std::ranges::find(all, text) != all.end();
}

// The position in the list is part of what is tested: both layouts give the same buttons at the
// same indices and only the rectangles move. The logout button, for example, stays at index 0
// while its y goes from 324 to 218.
TEST(SidebarRegions, TwentyButtonsInOrderForBothLayouts)
{
    GameScreen screen = game_screen();
    for (const bool minimised : { false, true }) {
        screen.panels.inventory_minimised = minimised;
        std::vector<HitRegion> regions;
        append_sidebar_regions(regions, screen.panels, 836, 0);
        ASSERT_EQ(regions.size(), 20u);
        EXPECT_TRUE(std::holds_alternative<element::LogoutButton>(regions[0].element));
        EXPECT_EQ(regions[1].element, UiElement(element::SideWindowToggle { { SideWindowKind::Vip, 0 } }));
        EXPECT_EQ(regions[3].element, UiElement(element::SideWindowToggle { { SideWindowKind::Skills, 0 } }));
        EXPECT_TRUE(std::holds_alternative<element::HelpButton>(regions[4].element));
        EXPECT_EQ(regions[7].element, UiElement(element::FightModeButton { FightMode::Offensive }));
        EXPECT_EQ(regions[12].element, UiElement(element::SecureModeButton {}));
        EXPECT_EQ(regions[13].element, UiElement(element::AutomapButton { 0 }));
        EXPECT_EQ(regions[17].element, UiElement(element::AutomapButton { 4 }));
        EXPECT_TRUE(std::holds_alternative<element::InventoryToggle>(regions[18].element));
        EXPECT_TRUE(std::holds_alternative<element::CompassButton>(regions[19].element));
        EXPECT_EQ(regions[0].rect, (render::Rect { 836 + 126, minimised ? 218 : 324, 43, 20 }));
        const render::Rect help = minimised ? render::Rect { 836 + 148, 177, 20, 20 } : render::Rect { 836 + 126, 278, 43, 20 };
        const render::Rect fight = minimised ? render::Rect { 836 + 58, 155, 20, 20 } : render::Rect { 836 + 126, 170, 20, 20 };
        EXPECT_EQ(regions[4].rect, help);
        EXPECT_EQ(regions[7].rect, fight);
        // None overlap.
        for (size_t i = 0; i < regions.size(); ++i)
            for (size_t j = i + 1; j < regions.size(); ++j)
                EXPECT_FALSE(render::overlaps(regions[i].rect, regions[j].rect)) << i << " " << j;
    }
}

TEST(Sidebar, VitalsBarsAndNumbers)
{
    // A full bar is 90 pixels wide, so 50 of 100 gives 50 * 90 / 100 = 45. Health above the
    // maximum is held at 90, and a maximum of zero also gives the full bar, so it must not be used
    // as a divisor. No width means that no bar piece is drawn.
    const struct {
        uint16_t health;
        uint16_t max_health;
        std::optional<int32_t> width;
    } cases[] = { { 0, 100, std::nullopt }, { 50, 100, 45 }, { 150, 100, 90 }, { 7, 0, 90 } };
    for (const auto& c : cases) {
        GameScreen screen = game_screen();
        screen.world.stats.health = c.health;
        screen.world.stats.max_health = c.max_health;
        const auto bars = piece_rects(draw_sidebar_list(screen), 121);
        if (!c.width) {
            EXPECT_TRUE(bars.empty()) << c.health;
            continue;
        }
        // The bar may be drawn as several tiles, so their widths are summed instead of expecting
        // one rectangle.
        int32_t covered = 0;
        for (const render::Rect& rect : bars)
            covered += rect.w;
        EXPECT_EQ(covered, *c.width) << c.health << "/" << c.max_health;
        EXPECT_TRUE(has_text(draw_sidebar_list(screen), std::to_string(c.health)));
    }
}

TEST(Sidebar, HeldLooksOfModeAndToggleButtons)
{
    GameScreen screen = game_screen();
    screen.combat.secure = SecureMode::Off;
    screen.combat.fight_mode = FightMode::Defensive;
    // An entry in the window list is enough to count as open; the Battle window itself need not be
    // drawn here.
    screen.panels.side_windows.windows.push_back({ std::nullopt, 100, 57, 2147483647, 0, SideWindowKind::Battle, 0 });
    const render::DrawList list = draw_sidebar_list(screen);
    EXPECT_EQ(piece_rects(list, 114).size(), 1u);
    EXPECT_TRUE(piece_rects(list, 113).empty());
    EXPECT_EQ(piece_rects(list, 108).size(), 1u);
    EXPECT_EQ(piece_rects(list, 103).size(), 1u);
    // The Battle toggle shows held while its window is open; the others rest.
    const auto toggles = piece_rects(list, 15);
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0].x, 47);
    // A pressed button looks held only while the pointer stays on it.
    screen.pointer->grab = element::StopButton {};
    // The grab alone is not enough: the held look needs grab and hovered to name the same button.
    // Moving hovered to another button while the grab stays brings back the resting look.
    screen.pointer->hovered = element::StopButton {};
    EXPECT_EQ(piece_rects(draw_sidebar_list(screen), 13).size(), 1u);
    screen.pointer->hovered = element::HelpButton {};
    EXPECT_TRUE(piece_rects(draw_sidebar_list(screen), 13).empty());
}

TEST(Sidebar, SunkenFreeAreaBySize)
{
    GameScreen screen = game_screen();
    // The panels above take 349 pixels and free is what remains. The top edge uses the first two
    // rows and the bottom edge the next two, so the bottom appears at 3 and the sides at 5, the
    // first size with a row left between them. A negative size draws none of them.
    const struct {
        int32_t free;
        size_t top;
        size_t bottom;
        size_t sides;
    } cases[] = { { -10, 0, 0, 0 }, { 1, 1, 0, 0 }, { 2, 1, 0, 0 }, { 3, 1, 1, 0 }, { 4, 1, 1, 0 }, { 5, 1, 1, 1 },
        { 200, 1, 1, 1 } };
    for (const auto& c : cases) {
        const render::DrawList list = draw_sidebar_list(screen, 349 + c.free);
        // Below the top panel: piece 28 is the free area's bottom-left
        // corner, 30 its left edge, 26 its top-left corner.
        const auto below = [&](uint64_t piece) {
            size_t count = 0;
            for (const render::Rect& rect : piece_rects(list, piece))
                count += rect.y >= 349;
            return count;
        };
        EXPECT_EQ(below(28), c.bottom) << c.free;
        // A tall area may repeat the side piece, so only its presence is compared, not its count.
        EXPECT_EQ(below(30) > 0 ? 1u : 0u, c.sides) << c.free;
        size_t tops = 0;
        for (const render::Rect& rect : piece_rects(list, 26))
            tops += rect.y == 349;
        EXPECT_EQ(tops, c.top) << c.free;
    }
}

TEST(StatusIconTooltip, IconsInOrderAndSharedColumns)
{
    GameScreen screen = game_screen();
    // Three flag bits and the skull on the player's own creature make four icons. The skull is
    // found through player_id, so the id and the creature's key must agree.
    screen.world.icons = 0x01 | 0x80 | 0x40;
    screen.world.player_id = 9;
    screen.world.creatures[9].skull = 2;
    // Maximised: the row box at (10, 302); icons from x 12.
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 12, 304), 228u);
    // Neighbouring icons share a column and the earlier one wins: x 22 still answers for the first
    // icon, x 23 for the second.
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 22, 304), 228u);
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 23, 304), 237u);
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 33, 304), 235u);
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 43, 304), 234u);
    EXPECT_FALSE(status_icon_tooltip(panel_scene(screen), 0, 0, 54, 304));
    EXPECT_FALSE(status_icon_tooltip(panel_scene(screen), 0, 0, 11, 304));
    EXPECT_FALSE(status_icon_tooltip(panel_scene(screen), 0, 0, 12, 315));
    screen.panels.inventory_minimised = true;
    // Minimising moves the row, so the old position must stop answering.
    EXPECT_EQ(status_icon_tooltip(panel_scene(screen), 0, 0, 26, 201), 228u);
    EXPECT_FALSE(status_icon_tooltip(panel_scene(screen), 0, 0, 12, 304));
}

TEST(Sidebar, InventorySlotsShowItemsOrTheirEmptyPiece)
{
    GameScreen screen = game_screen();
    // Slots 1 and 10, the two ends of the range, are filled. Their empty pieces are 88 and 97, one
    // piece per slot in slot order, so 89 for the untouched slot 2 must still appear.
    screen.world.inventory[1] = protocol::ItemThing { 133, 0 };
    screen.world.inventory[10] = protocol::ItemThing { 130, 64 };
    const render::DrawList list = draw_sidebar_list(screen);
    EXPECT_TRUE(piece_rects(list, 88).empty());
    EXPECT_EQ(piece_rects(list, 89).size(), 1u);
    EXPECT_TRUE(piece_rects(list, 97).empty());
    // Piece 102 is drawn for all ten slots, filled or not.
    EXPECT_EQ(piece_rects(list, 102).size(), 10u);
    EXPECT_TRUE(has_text(list, "64"));
    screen.panels.inventory_minimised = true;
    EXPECT_TRUE(piece_rects(draw_sidebar_list(screen), 102).empty());
}

} // namespace
} // namespace qm::client
