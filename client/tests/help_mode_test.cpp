/*
 * Checks which help area lies under a pixel and how the help state follows the pointer. Each test
 * builds a fresh screen, changes its panels, world or light, and probes points offset from a
 * computed layout. Three tests ask help_area_at directly and look at the code and rectangle it
 * returns. The other goes through update_help_area, which works on the state kept in the screen's
 * pointer: start_help_mode has to come first, or the update leaves that state at Off.
 */
#include "client/input/help_mode.h"

#include "client/panels/side_windows.h"
#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"
#include "client/ui/help_bubble.h"
#include "client/ui/pointer_state.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

using testing::generated_assets;

// Shared by the sidebar and console tests. The map test computes its own layout, because it relies
// on fields of exactly 32 pixels.
const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);

GameScreen game_screen()
{
    return new_game_screen(generated_assets().appearances);
}

// Takes offsets from the sidebar's top left corner and drops the rectangle, so a hit and a miss
// can both be compared with one optional code.
std::optional<uint32_t> code_at(const GameScreen& screen, int32_t dx, int32_t dy)
{
    const auto area = help_area_at(screen, generated_assets(), layout, layout.sidebar.x + dx, layout.sidebar.y + dy);
    return area ? std::optional(area->code) : std::nullopt;
}

TEST(HelpMode, SidebarBands)
{
    GameScreen screen = game_screen();
    struct Case {
        bool minimised;
        int32_t dx;
        int32_t dy;
        std::optional<uint32_t> code;
    };
    // Misses count as much as hits here: x 1 is the sidebar's edge, and x 122 falls in the gap
    // between area 12 at 50 and area 14 at 140. Minimised, the probe for area 16 moves from y 330
    // to 330 - 106 = 224, and y 330 then hits nothing.
    const Case cases[] = {
        { false, 50, 50, 10 },
        { false, 1, 50, std::nullopt },
        { false, 50, 130, 11 },
        { false, 50, 200, 12 },
        { false, 140, 200, 14 },
        { false, 122, 200, std::nullopt },
        { false, 50, 330, 16 },
        { true, 50, 180, 13 },
        { true, 100, 180, 15 },
        { true, 50, 224, 16 }, // The button band starts 106 pixels higher.
        { true, 50, 330, std::nullopt },
    };
    for (const Case& c : cases) {
        screen.panels.inventory_minimised = c.minimised;
        EXPECT_EQ(code_at(screen, c.dx, c.dy), c.code) << c.minimised << " " << c.dx << "," << c.dy;
    }
}

TEST(HelpMode, SideWindowsAndConsole)
{
    GameScreen screen = game_screen();
    open_side_window(screen.panels.side_windows, SideWindowKind::Battle, 0, 100, 60);
    // Made relative to the sidebar, because code_at adds sidebar.y again.
    const int32_t top = side_window_column_top(layout.sidebar.y, false) - layout.sidebar.y;
    EXPECT_EQ(code_at(screen, 50, top + 20), 18u);
    EXPECT_EQ(code_at(screen, 50, top + 5), std::nullopt) << "the title strip";
    EXPECT_EQ(code_at(screen, 2, top + 20), std::nullopt) << "the column's edge";

    const render::Rect& console = layout.console;
    const auto tabs = help_area_at(screen, generated_assets(), layout, console.x + 30, console.y + 5);
    ASSERT_TRUE(tabs);
    // The tabs report the whole console as their rectangle, not just the strip they occupy.
    EXPECT_EQ(*tabs, (HelpArea { 23, console }));
    const auto lines = help_area_at(screen, generated_assets(), layout, console.x + 30, console.y + 40);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->code, 22u);
}

TEST(HelpMode, FollowsThePointer)
{
    GameScreen screen = game_screen();
    const int32_t x = layout.sidebar.x + 50;
    update_help_area(screen, generated_assets(), layout, x, 50);
    EXPECT_TRUE(std::holds_alternative<help_mode::Off>(screen.pointer->help_mode)) << "nothing while off";

    start_help_mode(*screen.pointer);
    update_help_area(screen, generated_assets(), layout, x, 50);
    // Fetched again after each update: an update may put another alternative into the variant, and
    // a pointer from before would then dangle.
    auto* bubble = std::get_if<HelpBubble>(&screen.pointer->help_mode);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->area, 10u);

    // Moving within the area keeps the shown bubble as it is.
    bubble->runs.clear();
    // The emptied runs act as a marker. Both (50, 50) and (55, 60) lie in area 10, so a rebuilt
    // bubble would show up as runs that are filled again.
    update_help_area(screen, generated_assets(), layout, x + 5, 60);
    bubble = std::get_if<HelpBubble>(&screen.pointer->help_mode);
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->runs.empty());

    update_help_area(screen, generated_assets(), layout, x, 130);
    bubble = std::get_if<HelpBubble>(&screen.pointer->help_mode);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->area, 11u);
    EXPECT_FALSE(bubble->runs.empty());

    update_help_area(screen, generated_assets(), layout, layout.sidebar.x + 1, 130);
    // Leaving the areas only drops the bubble. The mode stays on, as Waiting, until end_help_mode
    // turns it off.
    EXPECT_TRUE(std::holds_alternative<help_mode::Waiting>(screen.pointer->help_mode));
    end_help_mode(*screen.pointer);
    EXPECT_TRUE(std::holds_alternative<help_mode::Off>(screen.pointer->help_mode));
}

TEST(HelpMode, ThingsOnTheMap)
{
    // The unstretched view: field (fx, fy) starts at map pixel ((fx - 1) * 32, (fy - 1) * 32).
    const ScreenLayout flat = compute_screen_layout(1012, 730, 0, Stretching::Off);
    GameScreen screen = game_screen();
    screen.world.player_id = 1;
    screen.world.player_position = Position { 100, 100, 7 };
    screen.effects.world_light = { true, 255, 255, 255, 255, 255, 255, 255, 255, 0 };
    const auto put = [&](int dx, int dy, const std::vector<protocol::Thing>& things) {
        testing::put_things(screen.world, { int16_t(100 + dx), int16_t(100 + dy), 7 }, things);
    };
    const protocol::ItemThing grass { 100, 0 };
    // Every creature gets the same name, so the player's code 1001 and the other creature's 1000
    // can only come from comparing the id with player_id.
    const auto creature = [](uint32_t id) {
        protocol::CreatureThing thing;
        thing.id = id;
        thing.name = "Someone";
        return thing;
    };
    put(0, 0, { grass, creature(1) });
    put(1, 0, { grass, protocol::ItemThing { 134, 0 } }); // A bag.
    put(0, 1, { grass, creature(0x40000002) });
    put(-1, 0, { grass });
    struct Case {
        int32_t fx, fy;
        std::optional<uint32_t> code;
    };
    // The player stands in field (8, 6), so put(1, 0) is field (9, 6) and put(0, 1) is field (8,
    // 7). Bare grass at (7, 6) and the field without things at (3, 3) give no area.
    const Case cases[] = { { 8, 6, 1001 }, { 9, 6, 1002 }, { 8, 7, 1000 }, { 7, 6, std::nullopt }, { 3, 3, std::nullopt } };
    for (const Case& c : cases) {
        // The 5 pixels move the probe inside the field. For field 9 that is 8 * 32 + 5 = 261
        // pixels into the map view, while the returned rectangle must still start at the field's
        // corner, 256.
        const int32_t x = flat.map_view.x + (c.fx - 1) * 32 + 5;
        const int32_t y = flat.map_view.y + (c.fy - 1) * 32 + 5;
        const auto area = help_area_at(screen, generated_assets(), flat, x, y);
        EXPECT_EQ(area ? std::optional(area->code) : std::nullopt, c.code) << c.fx << "," << c.fy;
        if (area) {
            EXPECT_EQ(area->rect, (render::Rect { flat.map_view.x + (c.fx - 1) * 32, flat.map_view.y + (c.fy - 1) * 32, 32, 32 }));
        }
    }
    // In darkness only the fields next to the player can be asked about.
    put(3, 0, { grass, protocol::ItemThing { 134, 0 } });
    screen.effects.world_light = {};
    // Resetting the light clears the whole struct, so the flag is turned on again and the light
    // values are what differs from the bright half. The bag three fields away, in field 11, is
    // then not found, while the one beside the player in field 9 still is.
    screen.effects.world_light.set = true;
    const auto dark = help_area_at(screen, generated_assets(), flat, flat.map_view.x + 10 * 32 + 5, flat.map_view.y + 5 * 32 + 5);
    EXPECT_FALSE(dark);
    const auto near = help_area_at(screen, generated_assets(), flat, flat.map_view.x + 8 * 32 + 5, flat.map_view.y + 5 * 32 + 5);
    ASSERT_TRUE(near);
    EXPECT_EQ(near->code, 1002u);
}

} // namespace
} // namespace qm::client
