/*
 * Takes settings on the round trip between the config file and the running screen. A file is read
 * into two records, settings and graphics; applying the settings spreads them over the screen's
 * combat, console, panel and login parts, and settings_from_state gathers them again for
 * save_settings. Either record may be left out of a save, and it then comes from the file, or from
 * the screen if the file is missing or unreadable. Open windows, channels and the map zoom are
 * gathered live only with a player in the game. Tests that write use a temporary folder.
 */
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
    // Static, so the table lives until the program ends and outlasts the screens built with it.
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
    // Applying takes only the settings, so the graphics and the path are set here; without a path
    // a save writes nothing.
    screen.graphics = loaded.graphics;
    screen.settings_path = path;
    return screen;
}

// The note is given in Latin-1 bytes, as a stored entry holds it, while the live details keep
// UTF-8.
VipEntry vip(std::string note, int32_t creature, int32_t type, bool notify)
{
    return { Latin1String { std::move(note) }, creature, type, notify };
}

} // namespace

TEST(ScreenSettings, ApplyTakesLowBytesAndNormalisesModes)
{
    // The options the program keeps in a byte are cut to it as the file is
    // read; the fight modes, which the screen holds apart, as they are applied.
    const auto read = read_settings({ "config.kdl",
        "known-hints 300 7\ncreature-info 256\nhotkey 4 \"caf\xC3\xA9\" send=#true\n"
        "wasd-hotkey 2 \"heal\" key=\"Ctrl+A\" send=#true\n" });
    ASSERT_TRUE(read);
    Settings settings = read->settings;
    // Both modes are out of range on purpose. The 5 becomes Chase and is gathered as 1; 259 loses
    // its high bits, 259 - 256 = 3, and becomes Defensive.
    settings.chase_mode = 5;
    settings.attack_mode = 259;
    settings.secure_mode = false;
    settings.options.vip_sort = { 1, 0, 2 };
    settings.console_height = 150;
    settings.messages = { .info = false, .event = true, .status = true, .time_stamps = true, .private_messages = false };
    settings.last_motd = 9;
    GameScreen screen = new_screen();
    apply_settings(screen, settings);

    const Options& options = screen.settings.options;
    // The low byte is what stays: 300 - 256 = 44, and in the same way the 256 of creature-info
    // becomes 0.
    EXPECT_EQ(options.known_hints, (std::vector<uint8_t> { 44, 7 }));
    EXPECT_EQ(screen.combat.chase, ChaseMode::Chase);
    EXPECT_EQ(screen.combat.fight_mode, FightMode::Defensive);
    EXPECT_EQ(screen.combat.secure, SecureMode::Off);
    EXPECT_EQ(options.creature_info, 0);
    EXPECT_EQ(options.vip_sort, (std::array<uint8_t, 3> { 1, 0, 2 }));
    EXPECT_TRUE(options.classic_control);
    EXPECT_EQ(screen.console.wanted_height, 150);
    EXPECT_FALSE(screen.console.show_info);
    EXPECT_TRUE(screen.console.show_status);
    EXPECT_TRUE(screen.console.time_stamps);
    EXPECT_FALSE(screen.console.private_in_view);
    EXPECT_EQ(options.hotkeys[4].text, "caf\xC3\xA9");
    EXPECT_TRUE(options.hotkeys[4].send_at_once);
    EXPECT_EQ(options.wasd_hotkeys[2].text, "heal");
    EXPECT_EQ(options.wasd_hotkey_keys[2], 0x441u);
    EXPECT_EQ(screen.login.motd_number, 9u);
    // A number other than 0 brings a text that is present but empty; with 0, as checked at the
    // end, there is no text at all.
    EXPECT_EQ(screen.login.motd_text, std::optional<std::string> { "" });
    // The screen keeps the record just as it was given, 5 and 259 included. The normalised modes
    // stand in the combat state, and gathering returns those.
    EXPECT_EQ(screen.settings, settings);

    const Settings back = settings_from_state(screen);
    EXPECT_EQ(back.chase_mode, 1);
    EXPECT_EQ(back.attack_mode, 3);
    EXPECT_EQ(back.options.known_hints, (std::vector<uint8_t> { 44, 7 }));
    EXPECT_EQ(back.options.hotkeys, settings.options.hotkeys);
    EXPECT_EQ(back.options.wasd_hotkeys, settings.options.wasd_hotkeys);
    EXPECT_EQ(back.options.wasd_hotkey_keys, settings.options.wasd_hotkey_keys);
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
    // The line feeds on both sides make the search match the whole line and not a part of a longer
    // one.
    EXPECT_NE(file_text(path).find("\nwasd #false\n"), std::string::npos);

    // Switched on: the default map; a map the screen already has stays.
    Settings on = screen.settings;
    on.wasd = true;
    apply_settings(screen, on);
    ASSERT_TRUE(screen.key_map);
    EXPECT_EQ(screen.key_map->size(), 8u);
    // Dropping one of the eight keys marks the map: a second apply that rebuilt it would bring
    // back 8.
    screen.key_map->pop_back();
    apply_settings(screen, on);
    EXPECT_EQ(screen.key_map->size(), 7u);
    EXPECT_TRUE(settings_from_state(screen).wasd);
}

// Repeated nodes add up to one list in file order, and the save must write one node per name in
// that same order.
TEST(ScreenSettings, ListedNamesAreAllAppliedAndWrittenBack)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    content::testing::write_file(path, "white \"Used\"\nwhite \"Also used\"\nignore \"\xC3\x84rger\"\n");
    GameScreen screen = screen_from_file(path);
    EXPECT_EQ(screen.settings.options.white_list, (std::vector<std::string> { "Used", "Also used" }));
    EXPECT_EQ(screen.settings.options.ignore_list, (std::vector<std::string> { "\xC3\x84rger" }));
    save_settings(screen, settings_from_state(screen), std::nullopt);
    EXPECT_NE(file_text(path).find("\nwhite \"Used\"\nwhite \"Also used\"\nignore \"\xC3\x84rger\"\n"), std::string::npos)
        << file_text(path);
}

// Stored entries keep their place, duplicates included, and live details only overwrite their
// content. Hence both entries for 20 come back as "later", and 30, removed from the live details,
// comes back as it was stored. Creatures new in play follow in ascending order, 5 before 50,
// though 50 was added first.
TEST(ScreenSettings, VipEntriesMergeStoredAndLive)
{
    Settings settings = default_settings();
    settings.vip_entries = { vip("kept as stored", 30, 1, true), vip("old note", 10, 2, false), vip("first", 20, 0, false), vip("later", 20, 4, true) };
    GameScreen screen = new_screen();
    apply_settings(screen, settings);
    ASSERT_EQ(screen.panels.vip_details.size(), 3u);
    EXPECT_EQ(screen.panels.vip_details.at(20).note, "later"); // A later entry replaces an earlier one.
    EXPECT_EQ(screen.panels.vip_details.at(20).type, 4);

    screen.panels.vip_details.erase(30);                                       // Removed during play.
    screen.panels.vip_details[10] = VipDetails { 3, "new n\xC3\xB6te", true }; // Edited.
    screen.panels.vip_details[50] = VipDetails { 1, "added second", false };   // Added during play.
    screen.panels.vip_details[5] = VipDetails { 0, "added first", true };

    const Settings back = settings_from_state(screen);
    // The edited note is turned from the UTF-8 bytes C3 B6 back into the single Latin-1 byte F6.
    EXPECT_EQ(back.vip_entries, (std::vector<VipEntry> {
                                    vip("kept as stored", 30, 1, true),
                                    vip("new n\xF6te", 10, 3, true),
                                    vip("later", 20, 4, true),
                                    vip("later", 20, 4, true),
                                    vip("added first", 5, 0, true),
                                    vip("added second", 50, 1, false),
                                }));
}

// Gathering needs both an active screen and a player. With either missing, the values read at
// start-up are returned, so quitting from the login screen does not wipe them.
TEST(ScreenSettings, SidebarAndChannelsAreGatheredOnlyInGame)
{
    Settings settings = default_settings();
    settings.open_dialogs = { 3, 4, 1 };
    settings.open_channels = { 4 };
    settings.automap_zoom = 8;
    GameScreen screen = new_screen();
    apply_settings(screen, settings);
    screen.automap_view.zoom = 1;
    screen.panels.inventory_minimised = true;
    SideWindow skills;
    skills.kind = SideWindowKind::Skills;
    SideWindow container;
    container.kind = SideWindowKind::Container;
    SideWindow vip_window;
    vip_window.kind = SideWindowKind::Vip;
    screen.panels.side_windows.windows = { skills, container, vip_window };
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
    // These lists hold tab ids, not positions in the channel list. They are walked as hidden left,
    // visible, hidden right: tab 1 is channel 3, tabs 2 and 3 hold channel 9 and a private one and
    // are left out, tab 5 is channel 1 and tab 4 is channel 5, giving 3, 1, 5. No channel was
    // added for tab 0, and it is passed over.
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

// Each half is saved alone while the other has been changed on the screen, and that change must
// not reach the file.
TEST(ScreenSettings, SavingOnlyGraphicsKeepsTheStoredSettings)
{
    TempFolder folder;
    const auto path = folder / "config.kdl";
    content::testing::write_file(path, "engine 4\nlevel-bar #false\n");
    GameScreen screen = screen_from_file(path);
    screen.settings.options.test_server = true; // Live, not to be saved by a graphics dialog.
    GraphicsSettings graphics;
    graphics.renderer = RendererChoice::Cpu;
    save_settings(screen, std::nullopt, graphics);
    const auto saved = load_settings(path);
    EXPECT_EQ(saved.graphics, graphics);
    EXPECT_FALSE(saved.settings.options.test_server);
    EXPECT_EQ(saved.settings.engine, 4);
    EXPECT_FALSE(saved.settings.options.level_bar);

    // And the other way round.
    screen.graphics.frame_cap = 30;
    // The frame cap of 30 set on the screen is not written; the graphics stay as the first save
    // put them in the file.
    save_settings(screen, settings_from_state(screen), std::nullopt);
    const auto again = load_settings(path);
    EXPECT_EQ(again.graphics, graphics);
    EXPECT_TRUE(again.settings.options.test_server);
}

// The engine number shows where a value came from: 7 is the import, 3 the live settings.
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
    live.options.level_bar = false;
    apply_settings(screen, live);
    screen.settings_path = path;
    // Set after applying, so it is found only in the live state; its presence in the file shows
    // that the settings were gathered from the screen at the save.
    screen.settings.options.test_server = true;
    GraphicsSettings graphics;
    graphics.frame_cap = 0;
    save_settings(screen, std::nullopt, graphics);
    auto saved = load_settings(path);
    EXPECT_EQ(saved.origin, SettingsOrigin::File);
    EXPECT_EQ(saved.settings, settings_from_state(screen));
    EXPECT_EQ(saved.settings.engine, 3);
    EXPECT_TRUE(saved.settings.options.test_server);
    EXPECT_EQ(saved.graphics, graphics);

    // A broken file: the graphics the screen holds, not the defaults.
    content::testing::write_file(path, "graphics {\n");
    // The graphics node just written is left open, so the file cannot be parsed and the missing
    // half has to come from these values.
    screen.graphics.renderer = RendererChoice::Integrated;
    screen.graphics.scale = 2;
    // The reload inside the save reports the broken file on stderr, so the capture has to start
    // before that call.
    testing::internal::CaptureStderr();
    save_settings(screen, live, std::nullopt);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(printed.ends_with("; the settings are the defaults\n")) << printed;
    // This load succeeds because the save has replaced the broken file as a whole.
    saved = load_settings(path);
    EXPECT_EQ(saved.graphics, screen.graphics);
    EXPECT_EQ(saved.settings, live);
}

// A regular file stands where the path needs a folder, so the save cannot create its file. It must
// not throw or touch what is there, only print the path and a reason.
TEST(ScreenSettings, FailedSaveIsReportedAndChangesNothing)
{
    TempFolder folder;
    content::testing::write_file(folder / "taken", "not a folder");
    GameScreen screen = new_screen();
    screen.settings_path = folder / "taken" / "config.kdl";
    testing::internal::CaptureStderr();
    save_settings(screen, default_settings(), GraphicsSettings {});
    const std::string printed = testing::internal::GetCapturedStderr();
    // The reason after the colon is left unchecked, since its wording may differ between systems.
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
    // With the screen inactive, the dialogs, channels and zoom must come back from the record that
    // was read and not from the screen's panels.
    screen.screen_active = false;
    save_settings(screen, settings_from_state(screen), screen.graphics);
    EXPECT_EQ(load_settings(path).settings, stored);
}

// Whatever the file holds that the screen takes in at start-up comes back
// out at the quit unchanged: no value is lost between the file's record and
// the screen's parts, whichever of them keeps it.
TEST(ScreenSettings, AFileReadIntoTheScreenIsWrittenBackByteForByte)
{
    // The writer's own first line. It is in the input too, because each text is both what is read
    // and what must be written, down to node order, quoting and blanks.
    const std::string header = "// The client's settings; it writes them back as it quits.\n\n";
    const std::string graphics = "graphics renderer=\"cpu\" present=\"mailbox\" frame-cap=30 scale=\"1.5\" filter=\"nearest\" "
                                 "connection-info=#true framerate=#true\n";
    // The first case moves fields away from the defaults, so one lost on the way would come back
    // as its default and show. Its numbers stay in range, since an attack-mode of 259 would return
    // as 3. The second shows what is written with nothing set: empty lists such as open-dialogs
    // and known-hints keep their bare node, while fullscreen, vip and hotkey lines are absent.
    const struct {
        std::string_view name;
        std::string text;
    } cases[] = {
        { "every field away from both default sets",
            header
                + "window x=-10 y=20 width=1024 height=768 maximised=#true\n"
                  "fullscreen width=1920 height=1080 depth=32\n"
                  "test-server #true\n"
                  "windows-mouse-pointer #false\n"
                  "light-effects #false\n"
                  "textual-effects #false\n"
                  "creature-info 1\n"
                  "no-stretching #true\n"
                  "confine-framerate 7\n"
                  "console-height 200\n"
                  "automap-zoom 4\n"
                  "column-window 3 height=120\n"
                  "column-window 7 height=-4\n"
                  "open-dialogs 3 4 2 5 7\n"
                  "last-motd 77\n"
                  "messages info=#false event=#false status=#false time-stamps=#true private=#false\n"
                  "open-channels 0 5\n"
                  "classic-control #false\n"
                  "wasd #false\n"
                  "auto-chase-off #false\n"
                  "attack-mode 3\n"
                  "chase-mode 1\n"
                  "secure-mode #false\n"
                  "buddy-sort 0 2 1\n"
                  "buddy-hide-offline #true\n"
                  "vip 1000 type=3 note=\"friend\" notify=#true\n"
                  "vip 20 type=0 note=\"caf\xC3\xA9\" notify=#false\n"
                  "white \"Al\xC3\xBC\"\n"
                  "ignore \"Spammer\"\n"
                  "ignore \"Other\"\n"
                  "known-hints 1 44 255\n"
                  "show-new-hints #false\n"
                  "level-bar #false\n"
                  "magic-level-bar #false\n"
                  "engine 2\n"
                  "hotkey 0 \"exura\" send=#true\n"
                  "hotkey 35 \"say \\\"hi\\\" \xC3\xA9\" send=#false\n"
                  "wasd-hotkey 1 \"exori \xE2\x82\xAC\" key=\"Ctrl+A\" send=#true\n"
                  "wasd-hotkey 2 \"\" key=\"F5\" send=#false\n"
                  "wasd-hotkey 3 \"no key yet\" key=\"\" send=#false\n"
                + graphics },
        { "the defaults",
            header
                + "window x=0 y=0 width=600 height=400 maximised=#false\n"
                  "test-server #false\n"
                  "windows-mouse-pointer #true\n"
                  "light-effects #true\n"
                  "textual-effects #true\n"
                  "creature-info 2\n"
                  "no-stretching #false\n"
                  "confine-framerate 0\n"
                  "console-height 0\n"
                  "automap-zoom 2\n"
                  "open-dialogs\n"
                  "last-motd 0\n"
                  "messages info=#true event=#true status=#true time-stamps=#false private=#true\n"
                  "open-channels\n"
                  "classic-control #true\n"
                  "wasd #true\n"
                  "auto-chase-off #true\n"
                  "attack-mode 2\n"
                  "chase-mode 0\n"
                  "secure-mode #true\n"
                  "buddy-sort 2 1 0\n"
                  "buddy-hide-offline #false\n"
                  "known-hints\n"
                  "show-new-hints #true\n"
                  "level-bar #true\n"
                  "magic-level-bar #true\n"
                  "engine -1\n"
                  "graphics renderer=\"discrete\" present=\"vsync\" frame-cap=60 scale=\"auto\" filter=\"sharp\" "
                  "connection-info=#false framerate=#false\n" },
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto path = folder / "config.kdl";
        content::testing::write_file(path, c.text);
        GameScreen screen = screen_from_file(path);
        screen.screen_active = false;
        // Both halves are passed, so neither is taken over from the old file, and the bytes match
        // only if each came through the screen whole.
        save_settings(screen, settings_from_state(screen), screen.graphics);
        EXPECT_EQ(file_text(path), c.text) << c.name;
    }
}
