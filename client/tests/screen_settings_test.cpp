#include "client/screen/screen_settings.h"

#include "client/screen/game_screen.h"
#include "client/settings/settings_file.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm;
using namespace qm::client;
using content::testing::TempFolder;

namespace {

GameScreen new_screen()
{
    static const content::AppearanceTable no_items {};
    return new_game_screen(no_items);
}

std::string file_text(const std::filesystem::path& path)
{
    const auto bytes = content::testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The screen as start-up leaves it: the file read and applied.
GameScreen screen_from_file(const std::filesystem::path& path)
{
    GameScreen screen = new_screen();
    const auto loaded = load_settings(path);
    apply_settings(screen, loaded.settings);
    screen.graphics = loaded.graphics;
    screen.settings_path = path;
    return screen;
}

VipEntry vip(std::string note, int32_t creature, int32_t type, bool notify)
{
    return { Latin1String { std::move(note) }, creature, type, notify };
}

} // namespace

TEST(ScreenSettings, ApplyTakesLowBytesAndNormalisesModes)
{
    Settings settings = settings_file_defaults();
    settings.known_hints = { 300, 7 };
    settings.chase_mode = 5;
    settings.attack_mode = 259;
    settings.creature_info = 256;
    settings.secure_mode = false;
    settings.buddy_sort = { 1, 0, 2 };
    settings.console_height = 150;
    settings.messages = { .info = false, .event = true, .status = true, .time_stamps = true, .private_messages = false };
    settings.hotkeys[4] = { Latin1String { "caf\xE9" }, true };
    settings.wasd_hotkeys[2] = { "heal", 0x441, true };
    settings.last_motd = 9;
    GameScreen screen = new_screen();
    apply_settings(screen, settings);

    EXPECT_EQ(screen.options.known_hints, (std::vector<uint8_t> { 44, 7 }));
    EXPECT_EQ(screen.chase, 1);
    EXPECT_EQ(screen.fight_mode, 3);
    EXPECT_EQ(screen.secure, 0);
    EXPECT_EQ(screen.options.creature_info, 0);
    EXPECT_EQ(screen.options.vip_sort, (std::array<uint8_t, 3> { 1, 0, 2 }));
    EXPECT_TRUE(screen.options.classic_control);
    EXPECT_EQ(screen.console_height, 150);
    EXPECT_FALSE(screen.console.show_info);
    EXPECT_TRUE(screen.console.show_status);
    EXPECT_TRUE(screen.console.time_stamps);
    EXPECT_FALSE(screen.console.private_in_view);
    EXPECT_EQ(screen.options.hotkeys[4].text, "caf\xC3\xA9");
    EXPECT_TRUE(screen.options.hotkeys[4].send);
    EXPECT_EQ(screen.options.wasd_hotkeys[2].text, "heal");
    EXPECT_EQ(screen.options.hotkey_keys[2], 0x441u);
    EXPECT_EQ(screen.login.motd_number, 9u);
    EXPECT_EQ(screen.login.motd_text, std::optional<std::string> { "" });
    EXPECT_EQ(screen.settings, settings);

    const Settings back = settings_from_state(screen);
    EXPECT_EQ(back.chase_mode, 1);
    EXPECT_EQ(back.attack_mode, 3);
    EXPECT_EQ(back.known_hints, (std::vector<int32_t> { 44, 7 }));
    EXPECT_EQ(back.hotkeys, settings.hotkeys);
    EXPECT_EQ(back.wasd_hotkeys, settings.wasd_hotkeys);
    EXPECT_EQ(back.last_motd, 9);

    settings.last_motd = 0;
    apply_settings(screen, settings);
    EXPECT_EQ(screen.login.motd_text, std::nullopt);
}

TEST(ScreenSettings, WalkingKeysFlagSetsOrClearsTheKeyMap)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    content::testing::write_file(path, "wasd #false\n");
    GameScreen screen = screen_from_file(path);
    EXPECT_FALSE(screen.key_map);
    save_settings(screen, settings_from_state(screen), std::nullopt);
    EXPECT_NE(file_text(path).find("\nwasd #false\n"), std::string::npos);

    // Switched on: the default map; a map the screen already has stays.
    Settings on = screen.settings;
    on.wasd = true;
    apply_settings(screen, on);
    ASSERT_TRUE(screen.key_map);
    EXPECT_EQ(screen.key_map->size(), 8u);
    screen.key_map->pop_back();
    apply_settings(screen, on);
    EXPECT_EQ(screen.key_map->size(), 7u);
    EXPECT_TRUE(settings_from_state(screen).wasd);
}

TEST(ScreenSettings, ListedNamesAreAllAppliedAndWrittenBackInUse)
{
    Settings settings = default_settings();
    settings.white_list = { { Latin1String { "Used" }, true }, { Latin1String { "Unused" }, false } };
    settings.ignore_list = { { Latin1String { "\xC4rger" }, false } };
    GameScreen screen = new_screen();
    apply_settings(screen, settings);
    EXPECT_EQ(screen.options.white_list, (std::vector<std::string> { "Used", "Unused" }));
    EXPECT_EQ(screen.options.ignore_list, (std::vector<std::string> { "\xC3\x84rger" }));
    const Settings back = settings_from_state(screen);
    EXPECT_EQ(back.white_list, (std::vector<ListedName> { { Latin1String { "Used" }, true }, { Latin1String { "Unused" }, true } }));
    EXPECT_EQ(back.ignore_list, (std::vector<ListedName> { { Latin1String { "\xC4rger" }, true } }));
}

TEST(ScreenSettings, VipEntriesMergeStoredAndLive)
{
    Settings settings = default_settings();
    settings.vip_entries = { vip("kept as stored", 30, 1, true), vip("old note", 10, 2, false), vip("first", 20, 0, false), vip("later", 20, 4, true) };
    GameScreen screen = new_screen();
    apply_settings(screen, settings);
    ASSERT_EQ(screen.vip_details.size(), 3u);
    EXPECT_EQ(screen.vip_details.at(20).note, "later"); // A later entry replaces an earlier one.
    EXPECT_EQ(screen.vip_details.at(20).type, 4);

    screen.vip_details.erase(30);                                    // Removed during play.
    screen.vip_details[10] = VipDetails { 3, "new n\xC3\xB6te", true }; // Edited.
    screen.vip_details[50] = VipDetails { 1, "added second", false };  // Added during play.
    screen.vip_details[5] = VipDetails { 0, "added first", true };

    const Settings back = settings_from_state(screen);
    EXPECT_EQ(back.vip_entries, (std::vector<VipEntry> {
                                    vip("kept as stored", 30, 1, true),
                                    vip("new n\xF6te", 10, 3, true),
                                    vip("later", 20, 4, true),
                                    vip("later", 20, 4, true),
                                    vip("added first", 5, 0, true),
                                    vip("added second", 50, 1, false),
                                }));
}

TEST(ScreenSettings, SidebarAndChannelsAreGatheredOnlyInGame)
{
    Settings settings = default_settings();
    settings.open_dialogs = { 3, 4, 1 };
    settings.open_channels = { 4 };
    settings.automap_zoom = 8;
    GameScreen screen = new_screen();
    apply_settings(screen, settings);
    screen.automap_view.zoom = 1;
    screen.inventory_minimised = true;
    SideWindow skills;
    skills.kind = SideWindowKind::Skills;
    SideWindow container;
    container.kind = SideWindowKind::Container;
    SideWindow vip_window;
    vip_window.kind = SideWindowKind::Vip;
    screen.side_windows.windows = { skills, container, vip_window };
    const auto add_channel = [&](ChannelKind kind, uint32_t tab_id) {
        Channel channel;
        channel.kind = kind;
        channel.tab_id = tab_id;
        screen.console.channels.push_back(channel);
    };
    add_channel(channel_kind::Server { 3 }, 1);
    add_channel(channel_kind::Server { 9 }, 2); // Not a numbered channel of the file.
    add_channel(channel_kind::Private {}, 3);
    add_channel(channel_kind::Server { 5 }, 4);
    add_channel(channel_kind::Server { 1 }, 5);
    screen.console.hidden_left = { 1 };
    screen.console.visible = { 0, 2, 3, 5 };
    screen.console.hidden_right = { 4 };

    // On the login screen, or without a player: what was read at start-up.
    screen.screen_active = false;
    screen.world.player_id = 1;
    Settings back = settings_from_state(screen);
    EXPECT_EQ(back.open_dialogs, settings.open_dialogs);
    EXPECT_EQ(back.open_channels, settings.open_channels);
    EXPECT_EQ(back.automap_zoom, 8);
    screen.screen_active = true;
    screen.world.player_id.reset();
    EXPECT_EQ(settings_from_state(screen).open_dialogs, settings.open_dialogs);

    screen.world.player_id = 1;
    back = settings_from_state(screen);
    EXPECT_EQ(back.open_dialogs, (std::vector<int32_t> { 3, 4, 2, 5, 6, 9 }));
    EXPECT_EQ(back.automap_zoom, 1);
    EXPECT_EQ(back.open_channels, (std::vector<int32_t> { 3, 1, 5 }));
}

TEST(ScreenSettings, SavingOnlyGraphicsKeepsTheStoredSettings)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    content::testing::write_file(path, "engine 4\nlevel-bar #false\n");
    GameScreen screen = screen_from_file(path);
    screen.options.test_server = true; // Live, not to be saved by a graphics dialog.
    GraphicsSettings graphics;
    graphics.renderer = RendererChoice::Cpu;
    save_settings(screen, std::nullopt, graphics);
    const auto saved = load_settings(path);
    EXPECT_EQ(saved.graphics, graphics);
    EXPECT_FALSE(saved.settings.test_server);
    EXPECT_EQ(saved.settings.engine, 4);
    EXPECT_FALSE(saved.settings.level_bar);

    // And the other way round.
    screen.graphics.frame_cap = 30;
    save_settings(screen, settings_from_state(screen), std::nullopt);
    const auto again = load_settings(path);
    EXPECT_EQ(again.graphics, graphics);
    EXPECT_TRUE(again.settings.test_server);
}

TEST(ScreenSettings, SavingAHalfOverAFallbackTakesTheOtherHalfFromTheScreen)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    // No settings file yet, and an older one beside it: the reload at the
    // save falls back to the import, which must not stand in for the
    // player's live settings.
    content::testing::write_file(folder / "Korva.cfg", "Engine = 7\n");
    GameScreen screen = new_screen();
    Settings live = settings_file_defaults();
    live.engine = 3;
    live.level_bar = false;
    apply_settings(screen, live);
    screen.settings_path = path;
    screen.options.test_server = true;
    GraphicsSettings graphics;
    graphics.frame_cap = 0;
    save_settings(screen, std::nullopt, graphics);
    auto saved = load_settings(path);
    EXPECT_EQ(saved.origin, SettingsOrigin::File);
    EXPECT_EQ(saved.settings, settings_from_state(screen));
    EXPECT_EQ(saved.settings.engine, 3);
    EXPECT_TRUE(saved.settings.test_server);
    EXPECT_EQ(saved.graphics, graphics);

    // A broken file: the graphics the screen holds, not the defaults.
    content::testing::write_file(path, "graphics {\n");
    screen.graphics.renderer = RendererChoice::Integrated;
    screen.graphics.scale = 2;
    testing::internal::CaptureStderr();
    save_settings(screen, live, std::nullopt);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.ends_with("; the settings are the defaults\n")) << printed;
    saved = load_settings(path);
    EXPECT_EQ(saved.graphics, screen.graphics);
    EXPECT_EQ(saved.settings, live);
}

TEST(ScreenSettings, FailedSaveIsReportedAndChangesNothing)
{
    TempFolder folder;
    content::testing::write_file(folder / "taken", "not a folder");
    GameScreen screen = new_screen();
    screen.settings_path = folder / "taken" / "config.kdl";
    testing::internal::CaptureStderr();
    save_settings(screen, default_settings(), GraphicsSettings {});
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.starts_with("saving " + (folder / "taken" / "config.kdl").string() + ": ")) << printed;
    EXPECT_EQ(file_text(folder / "taken"), "not a folder");

    // Without a path nothing is written and nothing said.
    screen.settings_path.reset();
    testing::internal::CaptureStderr();
    save_settings(screen, default_settings(), GraphicsSettings {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ScreenSettings, QuitOnTheLoginScreenWritesBackWhatWasRead)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    Settings stored = settings_file_defaults();
    stored.open_dialogs = { 3, 4, 1, 5, 7 };
    stored.open_channels = { 2, 5 };
    stored.automap_zoom = 4;
    stored.window = { 5, 6, 700, 500, false };
    stored.column_windows = { { 6, 100 } };
    ASSERT_TRUE(write_settings_file(path, stored, GraphicsSettings {}));
    GameScreen screen = screen_from_file(path);
    screen.screen_active = false;
    save_settings(screen, settings_from_state(screen), screen.graphics);
    EXPECT_EQ(load_settings(path).settings, stored);
}
