/*
 * Pins the starting values that the rest of the client builds on, and the limits of the frame cap.
 * There are three sets of defaults: default_settings(), settings_file_defaults(), which differs
 * from it in messages and classic controls, and unread_settings() for a screen without a settings
 * file. Changing one of them should leave the differences tested here intact.
 */
#include "client/settings/settings.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::client;

TEST(Settings, FileDefaultsShowMoreMessagesAndUseClassicControls)
{
    // Comparing whole settings also shows that the two sets differ in nothing else that is
    // compared.
    Settings expected = default_settings();
    expected.messages = { .info = true, .event = true, .status = true, .time_stamps = false, .private_messages = true };
    expected.options.classic_control = true;
    EXPECT_EQ(settings_file_defaults(), expected);
}

TEST(Settings, DefaultsHaveFullHotkeyTables)
{
    const Settings settings = default_settings();
    EXPECT_EQ(settings.options.hotkeys.size(), HOTKEY_COUNT);
    EXPECT_EQ(settings.options.wasd_hotkeys.size(), HOTKEY_COUNT);
    EXPECT_EQ(settings.window, (WindowPlacement { 0, 0, 600, 400, false }));
    EXPECT_EQ(settings.options.vip_sort, (std::array<uint8_t, 3> { 2, 1, 0 }));
    EXPECT_TRUE(settings.wasd);
    EXPECT_EQ(settings.engine, -1);
}

TEST(Settings, OptionsOfAScreenNoFileWasReadFor)
{
    const Options options = unread_settings().options;
    EXPECT_TRUE(options.ignore_active);
    EXPECT_TRUE(options.white_list_active);
    EXPECT_TRUE(options.ignore_list.empty());
    EXPECT_TRUE(options.white_list.empty());
    EXPECT_TRUE(options.auto_chase_off);
    EXPECT_EQ(options.creature_info, 2);
    EXPECT_EQ(options.vip_sort, (std::array<uint8_t, 3> { 2, 1, 0 }));
    EXPECT_TRUE(options.textual_effects);
    EXPECT_FALSE(options.classic_control);
    // Index 35 is the last hotkey slot, and it starts out as an empty Hotkey.
    EXPECT_EQ(options.hotkeys[35], Hotkey {});
    // No hint windows until a file asks for them.
    EXPECT_FALSE(options.show_new_hints);
    EXPECT_TRUE(default_settings().options.show_new_hints);
}

TEST(Settings, FrameCapIsClampedExceptNoCap)
{
    // 0 means no cap, so it must pass unchanged and not be raised to the lower limit of 10.
    EXPECT_EQ(clamp_frame_cap(0), 0u);
    EXPECT_EQ(clamp_frame_cap(5), 10u);
    EXPECT_EQ(clamp_frame_cap(75), 75u);
    EXPECT_EQ(clamp_frame_cap(1000), 240u);
    EXPECT_EQ(clamp_frame_cap(UINT64_MAX), 240u);
    const GraphicsSettings graphics;
    // An unset scale is also what InterfaceScale=auto leads to.
    EXPECT_FALSE(graphics.scale);
    EXPECT_EQ(graphics.frame_cap, 60u);
    EXPECT_EQ(graphics.renderer, RendererChoice::Discrete);
}
