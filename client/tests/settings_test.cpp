#include "client/settings/settings.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::client;

TEST(Settings, FileDefaultsShowMoreMessagesAndUseClassicControls)
{
    Settings expected = default_settings();
    expected.messages = { .info = true, .event = true, .status = true, .time_stamps = false, .private_messages = true };
    expected.classic_control = true;
    EXPECT_EQ(settings_file_defaults(), expected);
}

TEST(Settings, DefaultsHaveFullHotkeyTables)
{
    const Settings settings = default_settings();
    EXPECT_EQ(settings.hotkeys.size(), HOTKEY_COUNT);
    EXPECT_EQ(settings.wasd_hotkeys.size(), HOTKEY_COUNT);
    EXPECT_EQ(settings.window, (WindowPlacement { 0, 0, 600, 400, false }));
    EXPECT_EQ(settings.buddy_sort, (std::array<int32_t, 3> { 2, 1, 0 }));
    EXPECT_TRUE(settings.wasd);
    EXPECT_EQ(settings.engine, -1);
}

TEST(Settings, FrameCapIsClampedExceptNoCap)
{
    EXPECT_EQ(clamp_frame_cap(0), 0u);
    EXPECT_EQ(clamp_frame_cap(5), 10u);
    EXPECT_EQ(clamp_frame_cap(75), 75u);
    EXPECT_EQ(clamp_frame_cap(1000), 240u);
    EXPECT_EQ(clamp_frame_cap(UINT64_MAX), 240u);
    const GraphicsSettings graphics;
    EXPECT_FALSE(graphics.scale);
    EXPECT_EQ(graphics.frame_cap, 60u);
    EXPECT_EQ(graphics.renderer, RendererChoice::Discrete);
}
