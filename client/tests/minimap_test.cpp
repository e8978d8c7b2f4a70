/*
 * Checks the automap view, its picture and the lookup from a pointer position to a field or mark.
 * An AutomapView holds a zoom, a centre and a follow flag; while it follows, the player's
 * position, passed as an optional, serves as the centre. The picture is 106 pixels wide with the
 * centre at pixel 53. A pixel covers 2 / zoom fields: two at zoom 1, one at zoom 2, a quarter at
 * zoom 8.
 */
#include "client/panels/minimap.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

const Position player { 1000, 1001, 7 };

GameScreen game_screen()
{
    GameScreen screen = new_game_screen(testing::generated_assets().appearances);
    screen.world.player_position = player;
    return screen;
}

// A new view follows the player. Three doublings lead from zoom 1 through 2 and 4 to 8, so the
// fourth press in the loop checks the upper limit.
TEST(ChangeAutomapView, ZoomLimitsAndFloors)
{
    AutomapView view;
    change_automap_view(view, 0, player);
    EXPECT_EQ(view.zoom, 1);
    change_automap_view(view, 0, player);
    EXPECT_EQ(view.zoom, 1);
    for (int i = 0; i < 4; ++i)
        change_automap_view(view, 1, player);
    EXPECT_EQ(view.zoom, 8);
    // Button 2 is one floor up; it stops following at the player first.
    change_automap_view(view, 2, player);
    // The press that ends following leaves the centre on the player's own field, floor included,
    // so button 3 below starts from z 7 and gives 6.
    EXPECT_FALSE(view.follow);
    EXPECT_EQ(view.centre, player);
    change_automap_view(view, 3, player);
    EXPECT_EQ(view.centre.z, 6);
    change_automap_view(view, 4, player);
    EXPECT_TRUE(view.follow);
    // Without a player position the floor buttons do nothing while following.
    AutomapView lost;
    change_automap_view(lost, 3, std::nullopt);
    EXPECT_TRUE(lost.follow);
    EXPECT_EQ(lost.centre, Position {});
    // At the top floor it still stops following.
    AutomapView top;
    change_automap_view(top, 2, Position { 5, 5, 7 });
    EXPECT_FALSE(top.follow);
    EXPECT_EQ(top.centre.z, 7);
}

// A click moves the centre by 24 / zoom fields: 12 at the default zoom 2, 3 at zoom 8. A following
// view starts from the player. In the corners the horizontal arm wins, so 16,16 and 26,26 leave y
// at 1001.
TEST(CompassClick, ArmsAndCentre)
{
    const struct {
        int32_t dx;
        int32_t dy;
        int16_t x;
        int16_t y;
        // Where this is true, x and y are the centre of a fresh view, 0,0, which the click left
        // alone.
        bool follow;
    } cases[] = {
        { 16, 16, 1000 - 12, 1001, false },
        { 26, 16, 1000 + 12, 1001, false },
        { 26, 26, 1000 + 12, 1001, false },
        { 20, 16, 1000, 1001 - 12, false },
        { 20, 26, 1000, 1001 + 12, false },
        { 20, 20, 0, 0, true },
        { 5, 5, 0, 0, true },
    };
    for (const auto& c : cases) {
        AutomapView view;
        compass_click(view, c.dx, c.dy, player);
        EXPECT_EQ(view.follow, c.follow) << c.dx << "," << c.dy;
        EXPECT_EQ(view.centre.x, c.x) << c.dx << "," << c.dy;
        EXPECT_EQ(view.centre.y, c.y) << c.dx << "," << c.dy;
    }
    AutomapView close;
    close.zoom = 8;
    compass_click(close, 30, 20, player);
    EXPECT_EQ(close.centre.x, 1003);
    AutomapView far;
    far.zoom = 1;
    far.follow = false;
    // 32760 + 24 is 32784, past the largest int16_t, so the centre must stop at 32767 and not wrap
    // to a negative x.
    far.centre = { 32760, 0, 7 };
    compass_click(far, 30, 20, player);
    EXPECT_EQ(far.centre.x, 32767);
}

// Colours are numbers in a 6 x 6 x 6 cube with 51 per level: 215 is 5*36 + 5*6 + 5, white; 36 is
// one level of red; 37 adds one of blue. A field that was not set is opaque black.
TEST(MinimapPicture, SampledFieldsAndCacheReuse)
{
    Automap automap;
    set_automap_tile(automap, player, 215, 100);
    set_automap_tile(automap, { 1001, 1001, 7 }, 36, 100);
    AutomapView view;
    const render::SharedPicture picture = minimap_picture(automap, view, player);
    ASSERT_EQ(picture->width, 106u);
    // Pixel 53,53 starts at byte (53 * 106 + 53) * 4 = 22684. The row length is fixed here, hence
    // the ASSERT on the width above.
    const auto pixel = [&](const render::SharedPicture& p, int32_t x, int32_t y) {
        const uint8_t* q = p->pixels.data() + (size_t(y) * 106 + size_t(x)) * 4;
        return std::array<uint8_t, 4> { q[0], q[1], q[2], q[3] };
    };
    // Zoom 2: the player's field at column and row 53, one pixel a field.
    EXPECT_EQ(pixel(picture, 53, 53), (std::array<uint8_t, 4> { 255, 255, 255, 255 }));
    EXPECT_EQ(pixel(picture, 54, 53), (std::array<uint8_t, 4> { 51, 0, 0, 255 }));
    EXPECT_EQ(pixel(picture, 52, 53), (std::array<uint8_t, 4> { 0, 0, 0, 255 }));
    // The same key gives the same picture object; a renewed stamp with the
    // same pixels keeps it too.
    EXPECT_EQ(minimap_picture(automap, view, player), picture);
    // About 2000 fields from the centre: the automap changes, the pixels shown do not.
    set_automap_tile(automap, { 3000, 3000, 7 }, 1, 100);
    EXPECT_EQ(minimap_picture(automap, view, player), picture);
    set_automap_tile(automap, { 1001, 1001, 7 }, 37, 100);
    const render::SharedPicture changed = minimap_picture(automap, view, player);
    // The old picture is still held, so the new one cannot have reused its address.
    EXPECT_NE(changed, picture);
    EXPECT_EQ(pixel(changed, 54, 53), (std::array<uint8_t, 4> { 51, 0, 51, 255 }));
    // Zoom 1 samples every second field from an even centre: column 53 shows
    // the even field at or below an odd x.
    view.zoom = 1;
    set_automap_tile(automap, { 1000, 1000, 7 }, 215, 100);
    // A decoy: sampling the player's odd x would show this red instead of the white of 1000,1000.
    set_automap_tile(automap, { 1001, 1000, 7 }, 36, 100);
    const render::SharedPicture halved = minimap_picture(automap, view, { 1001, 1001, 7 });
    EXPECT_EQ(pixel(halved, 53, 53), (std::array<uint8_t, 4> { 255, 255, 255, 255 }));
    // The next column is two fields on: (1002, 1000), not seen.
    EXPECT_EQ(pixel(halved, 54, 53), (std::array<uint8_t, 4> { 0, 0, 0, 255 }));
}

// The picture starts 11 pixels right of and 7 below the origin passed in, so at zoom 2 its first
// pixel is 53 fields left of and above the player.
TEST(MinimapPositionAt, FieldUnderThePointer)
{
    GameScreen screen = game_screen();
    const int32_t sx = 836;
    const int32_t sy = 0;
    EXPECT_EQ(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 11 + 53, sy + 7 + 53), player);
    EXPECT_EQ(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 11, sy + 7), (Position { 1000 - 53, 1001 - 53, 7 }));
    screen.automap_view.zoom = 8;
    // At zoom 8 a field is four pixels wide. Pixel 105 lies 52 right of the centre, and 52 / 4 is
    // 13 fields.
    EXPECT_EQ(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 11 + 105, sy + 7 + 53), (Position { 1000 + 13, 1001, 7 }));
    EXPECT_FALSE(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 10, sy + 7));
    EXPECT_FALSE(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 11 + 106, sy + 7));
    screen.world.player_position.reset();
    EXPECT_FALSE(minimap_position_at(screen.automap_view, screen.world.player_position, sx, sy, sx + 11 + 53, sy + 7 + 53));
}

// Both marks sit on one field, so only their order decides which is found: the one added last. A
// mark is hit up to 5 pixels from its middle; 6 is a miss.
TEST(MinimapMarks, VisibleAndFoundLastFirst)
{
    GameScreen screen = game_screen();
    load_map_sector(screen.automap, sector_key_of(player));
    const AutomapPoint at = automap_point(player);
    add_automap_mark(screen.automap, 7, { "first", 1, at.x, at.y });
    add_automap_mark(screen.automap, 7, { "second", 2, at.x, at.y });
    const std::vector<VisibleMark> marks = visible_minimap_marks(screen.automap, screen.automap_view, screen.world.player_position);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].x, 53);
    EXPECT_EQ(marks[0].y, 53);
    const AutomapMark* found = minimap_mark_at(screen.automap, screen.automap_view, screen.world.player_position, 0, 0, 11 + 53 + 5, 7 + 53 - 5);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text, "second");
    EXPECT_EQ(minimap_mark_hit(screen.automap, screen.automap_view, screen.world.player_position, 0, 0, 11 + 53, 7 + 53), (AutomapPoint { at.x, at.y }));
    EXPECT_EQ(minimap_mark_at(screen.automap, screen.automap_view, screen.world.player_position, 0, 0, 11 + 53 + 6, 7 + 53), nullptr);
    // At zoom 1 a mark one field left of the map's left edge (L = -1) is
    // listed at pixel 0.
    screen.automap_view.zoom = 1;
    // At zoom 1 the left edge is 53 * 2 = 106 fields from the centre. For the field beyond it, -1
    // / 2 rounds toward zero and gives pixel 0.
    const AutomapPoint edge = automap_point({ int16_t(1000 - 106), 1001, 7 });
    add_automap_mark(screen.automap, 7, { "edge", 3, uint16_t(edge.x - 1), edge.y });
    const std::vector<VisibleMark> wide = visible_minimap_marks(screen.automap, screen.automap_view, screen.world.player_position);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide[0].mark->text, "edge");
    EXPECT_EQ(wide[0].x, 0);
    screen.world.player_position.reset();
    EXPECT_TRUE(visible_minimap_marks(screen.automap, screen.automap_view, screen.world.player_position).empty());
}

} // namespace
} // namespace qm::client
