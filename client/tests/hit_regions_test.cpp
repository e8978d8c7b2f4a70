/*
 * Checks which interface element lies under a pixel and when an element is drawn as pressed. Most
 * tests build a fresh screen, change the state that shows, hides or moves elements, and ask
 * ui_element_at through the small helper at. Their points often sit on the first or last pixel of
 * a region, which pins down its edges. The remaining tests need no screen: they compare elements
 * by value, which is the comparison that decides whether a held element still looks pressed.
 */
#include "client/input/hit_regions.h"

#include "client/screen/game_screen.h"
#include "client/tests/screen_support.h"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

const ScreenLayout layout = compute_screen_layout(1012, 730, 0, Stretching::Allowed);

GameScreen game_screen()
{
    return new_game_screen(testing::generated_assets().appearances);
}

// An empty result means that no element claims the pixel.
std::optional<UiElement> at(const GameScreen& screen, int32_t x, int32_t y)
{
    return ui_element_at(testing::generated_assets(), layout, screen, x, y);
}

TEST(HitRegions, LoginMenuHasFiveButtonsOrSixWithRecordings)
{
    GameScreen screen = game_screen();
    // The login menu's buttons are found only while the game screen is inactive.
    screen.screen_active = false;
    // Buttons are 30 pixels apart and the lowest starts at 730 - 105 = 625. Without recordings,
    // number 4 is left out: the lowest is 5 and the one above it is 3, so the numbers name the
    // button and not its row.
    EXPECT_EQ(at(screen, 80, 730 - 105 + 5), UiElement(element::LoginMenuButton { 5 }));
    EXPECT_EQ(at(screen, 80, 730 - 75 - 150 + 5), UiElement(element::LoginMenuButton { 0 }));
    EXPECT_EQ(at(screen, 80, 730 - 105 - 30 + 5), UiElement(element::LoginMenuButton { 3 }));
    EXPECT_EQ(at(screen, 74, 730 - 105 + 5), std::nullopt);
    EXPECT_EQ(at(screen, 161, 730 - 105 + 5), std::nullopt);

    // A recordings folder brings in button 4 directly above 5. The lowest stays in place and the
    // others move up by 30, so button 0 now starts at 730 - 75 - 180 = 475 instead of 505.
    screen.recordings.folder = "recordings";
    EXPECT_EQ(at(screen, 80, 730 - 105 + 5), UiElement(element::LoginMenuButton { 5 }));
    EXPECT_EQ(at(screen, 80, 730 - 105 - 30 + 5), UiElement(element::LoginMenuButton { 4 }));
    EXPECT_EQ(at(screen, 80, 730 - 75 - 180 + 5), UiElement(element::LoginMenuButton { 0 }));
}

TEST(HitRegions, GameScreenConsoleElements)
{
    const GameScreen screen = game_screen();
    const render::Rect& console = layout.console;
    EXPECT_EQ(at(screen, 300, 615), UiElement(element::ConsoleResize {}));
    EXPECT_EQ(at(screen, 300, 619), UiElement(element::ConsoleResize {}));
    // The first tab covers 96 pixels from x 18: offset 95 is its last column, and offset 96 is
    // already outside while no second tab exists.
    EXPECT_EQ(at(screen, console.x + 18, console.y), UiElement(element::ConsoleTab { 0 }));
    EXPECT_EQ(at(screen, console.x + 18 + 95, console.y + 17), UiElement(element::ConsoleTab { 0 }));
    EXPECT_EQ(at(screen, console.x + 18 + 96, console.y + 5), std::nullopt);
    EXPECT_EQ(at(screen, console.x + 6, console.y + console.h - 19), UiElement(element::VolumeButton {}));
    EXPECT_EQ(at(screen, console.x + console.w - 10, console.y + 4), UiElement(element::IgnoreButton {}));
    EXPECT_EQ(at(screen, console.x + console.w - 30, console.y + 4), UiElement(element::NewChannelButton {}));
    EXPECT_EQ(at(screen, console.x + console.w - 19, console.y + 24),
        UiElement(element::ScrollArrow { 0, scroll_target::Console {} }));
    // The scroll bar starts 24 pixels down and is console.h - 49 high, so the - 1 probes its very
    // last row, which belongs to the lower arrow.
    EXPECT_EQ(at(screen, console.x + console.w - 19, console.y + 24 + (console.h - 49) - 1),
        UiElement(element::ScrollArrow { 1, scroll_target::Console {} }));
}

TEST(HitRegions, ChannelButtonsReplaceTheVolumeButtonOutsideDefault)
{
    GameScreen screen = game_screen();
    Channel channel;
    channel.name = "Help";
    channel.kind = channel_kind::Server { 7 };
    channel.tab_id = 1;
    // The channel is added to the list, made visible and made current. Being current is what
    // exchanges the volume button for the channel's own buttons.
    screen.console.channels.push_back(channel);
    screen.console.visible.push_back(1);
    screen.console.current = 1;
    const render::Rect& console = layout.console;
    EXPECT_EQ(at(screen, console.x + 6, console.y + console.h - 19), std::nullopt);
    EXPECT_EQ(at(screen, console.x + console.w - 60, console.y + 4), UiElement(element::CloseChannelButton {}));
    EXPECT_EQ(at(screen, console.x + console.w - 45, console.y + 4), UiElement(element::ServerMessagesButton {}));
    // Three pixels past the 96 of the first tab, where the console without this channel has
    // nothing.
    EXPECT_EQ(at(screen, console.x + 18 + 96 + 3, console.y + 3), UiElement(element::ConsoleTab { 1 }));
}

TEST(HitRegions, OpenDialogOwnsThePointer)
{
    GameScreen screen = game_screen();
    open_dialog(screen.dialogs, dialog::MessageBox { "Sorry", "No." });
    // These three points hit the resize strip, the first tab and the volume button when no dialog
    // is open, so the misses are due to the dialog alone.
    EXPECT_EQ(at(screen, 300, 617), std::nullopt);
    EXPECT_EQ(at(screen, layout.console.x + 20, layout.console.y + 3), std::nullopt);
    EXPECT_EQ(at(screen, layout.console.x + 6, layout.console.y + layout.console.h - 19), std::nullopt);
}

TEST(HitRegions, HintButtonOnlyWhileHintsWait)
{
    GameScreen screen = game_screen();
    // The button is a square of 32 pixels. Starting 35 from the right edge of the map view, it
    // leaves a gap of 3 there, and offset 31 is its last pixel in both directions.
    const int32_t x = layout.map_view.x + layout.map_view.w - 35;
    const int32_t y = layout.map_view.y + 5;
    // Asked before a hint is queued, to show that the spot is empty without one.
    EXPECT_EQ(at(screen, x + 1, y + 1), std::nullopt);
    screen.pending_hints.hints.push_back(3);
    screen.pending_hints.blink = 0;
    EXPECT_EQ(at(screen, x, y), UiElement(element::HintButton {}));
    EXPECT_EQ(at(screen, x + 31, y + 31), UiElement(element::HintButton {}));
    EXPECT_EQ(at(screen, x + 32, y + 31), std::nullopt);
}

TEST(HitRegions, TradeButtonsUnderTheFirstShownTradeWindow)
{
    GameScreen screen = game_screen();
    screen.panels.side_windows.windows.push_back({ std::nullopt, 100, 57, 249, 0, SideWindowKind::Skills, 0 });
    screen.panels.side_windows.windows.push_back({ std::nullopt, 140, 97, 140, 0, SideWindowKind::Trade, 0 });
    // The window column starts at y 349 here, and the windows above and including the trade window
    // take 100 and 140 pixels, so its lower edge is at 589. The buttons are found by their
    // distance from that edge.
    const int32_t bottom = 349 + 100 + 140;
    const int32_t sidebar = layout.sidebar.x;
    EXPECT_EQ(at(screen, sidebar + 125, bottom - 26), UiElement(element::TradeButton { 1 }));
    EXPECT_EQ(at(screen, sidebar + 80, bottom - 20), std::nullopt);
    screen.panels.trade_state = TradeState::CounterofferReceived;
    // Button 0 can be hit only once a counteroffer has arrived, while button 1 was there before.
    EXPECT_EQ(at(screen, sidebar + 80, bottom - 20), UiElement(element::TradeButton { 0 }));
    screen.panels.inventory_minimised = true;
    // Minimising the inventory moves the whole column up by 106 pixels, and the buttons go with
    // it.
    EXPECT_EQ(at(screen, sidebar + 130, bottom - 106 - 20), UiElement(element::TradeButton { 1 }));
}

TEST(HitRegions, AnElementLooksPressedOnlyWhileHeldAndUnderThePointer)
{
    const UiElement rec = element::RecButton {};
    const UiElement stop = element::StopButton {};
    const UiElement battle_box = element::SideWindowButton { { SideWindowKind::Battle, 0 }, 1 };
    const UiElement other_battle_box = element::SideWindowButton { { SideWindowKind::Battle, 7 }, 1 };
    struct Case {
        std::optional<UiElement> grab;
        std::optional<UiElement> hovered;
        UiElement element;
        bool pressed;
    };
    // Pressed means that the held element, the hovered element and the one being drawn are all
    // equal. Each false row breaks one of these matches.
    const Case cases[] = {
        { rec, rec, rec, true },
        { rec, std::nullopt, rec, false },      // Dragged off the window.
        { std::nullopt, rec, rec, false },      // Only hovering.
        { rec, stop, rec, false },              // Dragged onto another element.
        { stop, rec, rec, false },              // Pressed elsewhere, dragged onto it.
        { rec, rec, stop, false },              // Another element is held.
        { battle_box, other_battle_box, battle_box, true }, // Equal as elements: the number is not a container's.
    };
    for (const Case& c : cases)
        EXPECT_EQ(looks_pressed(c.grab, c.hovered, c.element), c.pressed)
            << ui_element_tag(c.grab) << " " << ui_element_tag(c.hovered) << " " << ui_element_tag(c.element);
}

TEST(HitRegions, ElementEqualityComparesSideWindowContainersOnlyForContainers)
{
    const SideWindowId battle_a { SideWindowKind::Battle, 0 };
    const SideWindowId battle_b { SideWindowKind::Battle, 9 };
    // The number is ignored for kinds other than Container, so battle windows 0 and 9 are the same
    // element. Containers 1 and 2 below stay apart.
    EXPECT_TRUE(ui_element_eq(UiElement(element::SideWindowToggle { battle_a }), UiElement(element::SideWindowToggle { battle_b })));
    const SideWindowId box_a { SideWindowKind::Container, 1 };
    const SideWindowId box_b { SideWindowKind::Container, 2 };
    EXPECT_FALSE(ui_element_eq(UiElement(element::SideWindowFrame { box_a }), UiElement(element::SideWindowFrame { box_b })));
    // The direction is part of an arrow's identity, and a thumb differs from a track even when
    // both scroll the same target.
    EXPECT_FALSE(ui_element_eq(UiElement(element::ScrollArrow { 0, scroll_target::Console {} }),
        UiElement(element::ScrollArrow { 1, scroll_target::Console {} })));
    EXPECT_FALSE(ui_element_eq(UiElement(element::ScrollThumb { scroll_target::Console {} }),
        UiElement(element::ScrollTrack { scroll_target::Console {} })));
    EXPECT_TRUE(ui_element_eq(std::nullopt, std::nullopt));
    // 255 stands for no element, which keeps it apart from the tags of real elements, such as 31
    // for a notice link.
    EXPECT_EQ(ui_element_tag(std::optional<UiElement> {}), 255);
    EXPECT_EQ(ui_element_tag(UiElement(element::NoticeLink { 2 })), 31);
}

} // namespace
} // namespace qm::client
