/*
 * Checks the settings file from text to disk: parsing and writing config.kdl, then loading and
 * replacing it in a folder. Three outcomes are told apart by the origin. A file that parses gives
 * File; one that is broken or too large gives Defaults and one line on stderr; one that is missing
 * or cannot be read as text gives Imported, taken silently from the two older files beside it.
 * Writing has to keep the old file until the new one is complete. The same records,
 * every_field_changed and graphics_changed, serve the round trip and the disk tests.
 */
#include "client/settings/settings_file.h"

#include "client-state/tests/support.h"
#include "types/tests/fifo_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace qm;
using namespace qm::client;
using qm::state::testing::FileSizeLimit;
using qm::state::testing::TemporaryFolder;
using qm::types::testing::FifoWriter;

namespace {

// The name given here is only a label: it heads the error messages, which is why the expected
// errors below start with it.
content::ContentResult<LoadedSettings> read_text(const std::string& text)
{
    return read_settings({ "config.kdl", text });
}

// Records a failure but returns a default record, so the caller's remaining checks still run. The
// streamed message is evaluated only when the expectation fails, so error() is not asked of a
// result that has a value.
LoadedSettings read_ok(const std::string& text)
{
    auto loaded = read_text(text);
    EXPECT_TRUE(loaded) << text << ": " << content::describe_content_error(loaded.error());
    return loaded ? *loaded : LoadedSettings {};
}

std::string file_text(const std::filesystem::path& path)
{
    const auto bytes = content::testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// A record in which every field differs from both default sets.
Settings every_field_changed()
{
    Settings settings;
    Options& options = settings.options;
    options.hotkeys[0] = { "exura", true };
    // Quotes, a backslash, a tab and a two-byte character, to make the writer's escaping and the
    // reader's unescaping undo each other.
    options.hotkeys[35] = { "say \"\\hi\"\t\xC3\xA9", false };
    settings.column_windows = { { 3, 120 }, { 7, -4 } };
    settings.open_dialogs = { 3, 4, 1, 5 };
    settings.open_channels = { 0, 5 };
    // Notes are Latin-1, unlike the UTF-8 strings of the options. The second entry has an empty
    // note and a negative number, which must not make the writer skip it.
    settings.vip_entries = { { Latin1String { "friend\n" }, 1000, 3, true }, { Latin1String {}, -1, 0, false } };
    options.white_list = { "Al\xC3\xBC" };
    options.ignore_list = { "Spammer", "Other" };
    options.known_hints = { 1, 44, 255 };
    // The euro sign survives here because WASD hotkeys keep all of UTF-8; in a plain hotkey it
    // would come back as a question mark.
    options.wasd_hotkeys[1] = { "exori \xE2\x82\xAC", true };
    options.wasd_hotkey_keys[1] = 0x441;
    // A key without a text, and two lines down a text without a key: either half alone is enough
    // for the entry to be written.
    options.wasd_hotkeys[2] = { "", false };
    options.wasd_hotkey_keys[2] = 0x10C;
    options.wasd_hotkeys[3] = { "no key yet", false };
    settings.window = { -10, 20, 1024, 768, true };
    settings.fullscreen = { 1920, 1080, 32 };
    options.creature_info = 1;
    settings.confine_framerate = 7;
    settings.console_height = 200;
    settings.automap_zoom = -1;
    options.vip_sort = { 0, 2, 1 };
    settings.last_motd = 77;
    settings.attack_mode = 3;
    settings.chase_mode = 1;
    settings.engine = 2;
    options.test_server = true;
    options.windows_mouse_pointer = false;
    options.light_effects = false;
    options.textual_effects = false;
    options.no_stretching = true;
    options.vip_hide_offline = true;
    // The members are named because five booleans in a row are easily swapped.
    settings.messages = { .info = false, .event = false, .status = false, .time_stamps = true, .private_messages = false };
    options.classic_control = false;
    options.auto_chase_off = false;
    settings.secure_mode = false;
    options.show_new_hints = false;
    options.level_bar = false;
    options.magic_level_bar = false;
    settings.wasd = false;
    // The last address carries a query, so its question mark, equals signs and ampersand have to
    // come through unchanged.
    settings.pages = { "https://example.org/help", "https://example.org/", "https://accounts.example.org/new?from=game&step=1" };
    return settings;
}

GraphicsSettings graphics_changed()
{
    // Starts from the defaults, so the same rule holds as for the settings: a new member has to be
    // changed here to be covered by the round trip.
    GraphicsSettings graphics;
    graphics.scale = 1.5;
    graphics.frame_cap = 0;
    graphics.filter = ScaleFilter::Nearest;
    graphics.connection_info = true;
    graphics.framerate = true;
    graphics.renderer = RendererChoice::Integrated;
    graphics.present_mode = PresentMode::Mailbox;
    return graphics;
}

} // namespace

TEST(SettingsFile, EveryFieldRoundTrips)
{
    const Settings settings = every_field_changed();
    // This only proves that the records differ somewhere; that each field differs is up to
    // every_field_changed.
    ASSERT_NE(settings, default_settings());
    const GraphicsSettings graphics = graphics_changed();
    const std::string text = write_settings(settings, graphics);
    const auto loaded = read_ok(text);
    EXPECT_EQ(loaded.settings, settings) << text;
    EXPECT_EQ(loaded.graphics, graphics) << text;
    EXPECT_EQ(loaded.origin, SettingsOrigin::File);

    // Every renderer, present mode and scale form reads back too.
    for (const auto renderer : { RendererChoice::Cpu, RendererChoice::Integrated, RendererChoice::Discrete }) {
        for (const auto present : { PresentMode::Vsync, PresentMode::Mailbox, PresentMode::Unlimited }) {
            // An empty optional is the automatic scale. 1 and 8 are the ends of the accepted
            // range, and 2.75 is a fraction that must not be rounded.
            for (const auto scale : { std::optional<double> {}, std::optional<double> { 1 }, std::optional<double> { 2.75 }, std::optional<double> { 8 } }) {
                GraphicsSettings other;
                other.renderer = renderer;
                other.present_mode = present;
                other.scale = scale;
                EXPECT_EQ(read_ok(write_settings(settings, other)).graphics, other);
            }
        }
    }
}

TEST(SettingsFile, WriterLeavesOutWhatIsEmpty)
{
    // Starts from the defaults and fills just one list, so that its neighbour, the ignore list,
    // shows what an empty one leaves behind.
    Settings settings = default_settings();
    settings.options.white_list = { "Kept" };
    const std::string text = write_settings(settings, GraphicsSettings {});
    EXPECT_EQ(text.find("fullscreen"), std::string::npos);
    // Also rules out the WASD hotkeys, since their node's name contains the same word.
    EXPECT_EQ(text.find("hotkey"), std::string::npos);
    EXPECT_EQ(text.find("ignore"), std::string::npos);
    EXPECT_EQ(text.find("product-pages"), std::string::npos);
    EXPECT_NE(text.find("white \"Kept\"\n"), std::string::npos);
    // The list of open dialogs is an exception: its node is written even when empty, with no
    // arguments.
    EXPECT_NE(text.find("\nopen-dialogs\nlast-motd 0\n"), std::string::npos);
    // Pins the exact head, and the next check the exact tail, so a change in the order of the
    // nodes or in the default values shows up here.
    EXPECT_TRUE(text.starts_with("// The client's settings; it writes them back as it quits.\n\nwindow x=0 y=0 width=600 height=400 maximised=#false\n"));
    EXPECT_TRUE(text.ends_with("engine -1\ngraphics renderer=\"discrete\" present=\"vsync\" frame-cap=60 scale=\"auto\" filter=\"sharp\" connection-info=#false framerate=#false\n"));
}

// The shortest text that still reads back as the same double: 1.1 needs one decimal, while four
// thirds needs sixteen.
TEST(SettingsFile, ScaleIsWrittenInItsShortestForm)
{
    EXPECT_EQ(scale_text(std::nullopt), "auto");
    EXPECT_EQ(scale_text(2.0), "2");
    EXPECT_EQ(scale_text(1.5), "1.5");
    EXPECT_EQ(scale_text(1.1), "1.1");
    EXPECT_EQ(scale_text(1.0 / 3 + 1), "1.3333333333333333");
}

TEST(SettingsFile, EmptyFileGivesTheFileDefaults)
{
    const auto loaded = read_ok("");
    // A file that is present but empty gives settings_file_defaults(), the set used for nodes left
    // out, and not default_settings().
    EXPECT_EQ(loaded.settings, settings_file_defaults());
    EXPECT_EQ(loaded.graphics, GraphicsSettings {});
}

// A frame cap is pulled into 10 to 240, so 5 becomes 10 and 1000 becomes 240, but 0 passes as it
// is. Bad names differ from bad scales: an unknown renderer, filter or present mode goes back to
// the default even after a good one, while a scale outside 1 to 8 is ignored and an earlier 3
// stays. Names are case-sensitive, so CPU is unknown.
TEST(SettingsFile, GraphicsNodeValues)
{
    struct Case {
        const char* node;
        GraphicsSettings expected;
    };
    // Builds the expected record from the defaults plus one change, so each row also checks that
    // nothing else moved.
    const auto with = [](auto change) {
        GraphicsSettings graphics;
        change(graphics);
        return graphics;
    };
    const Case cases[] = {
        { "graphics frame-cap=5", with([](auto& g) { g.frame_cap = 10; }) },
        { "graphics frame-cap=1000", with([](auto& g) { g.frame_cap = 240; }) },
        { "graphics frame-cap=0", with([](auto& g) { g.frame_cap = 0; }) },
        { "graphics frame-cap=144", with([](auto& g) { g.frame_cap = 144; }) },
        { "graphics scale=\"9\"", GraphicsSettings {} },
        { "graphics scale=\"big\"", GraphicsSettings {} },
        { "graphics scale=\"0.5\"", GraphicsSettings {} },
        { "graphics scale=\"nan\"", GraphicsSettings {} },
        { "graphics scale=\"1.5\"", with([](auto& g) { g.scale = 1.5; }) },
        { "graphics scale=\"2\"\ngraphics scale=\"auto\"", GraphicsSettings {} },
        { "graphics scale=\"3\"\ngraphics scale=\"9\"", with([](auto& g) { g.scale = 3; }) },
        { "graphics renderer=\"cpu\"", with([](auto& g) { g.renderer = RendererChoice::Cpu; }) },
        { "graphics renderer=\"integrated\"", with([](auto& g) { g.renderer = RendererChoice::Integrated; }) },
        { "graphics renderer=\"cpu\"\ngraphics renderer=\"CPU\"", GraphicsSettings {} },
        { "graphics filter=\"nearest\"", with([](auto& g) { g.filter = ScaleFilter::Nearest; }) },
        { "graphics filter=\"nearest\"\ngraphics filter=\"blurry\"", GraphicsSettings {} },
        { "graphics present=\"mailbox\"", with([](auto& g) { g.present_mode = PresentMode::Mailbox; }) },
        { "graphics present=\"unlimited\"", with([](auto& g) { g.present_mode = PresentMode::Unlimited; }) },
        { "graphics present=\"mailbox\"\ngraphics present=\"fast\"", GraphicsSettings {} },
        { "graphics connection-info=#true framerate=#true", with([](auto& g) { g.connection_info = g.framerate = true; }) },
        { "graphics unknown=1 { child; }", GraphicsSettings {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_ok(c.node).graphics, c.expected) << c.node;
}

// Nodes with a single value, such as test-server or engine, refuse extra arguments, properties and
// even an empty block. Lists and nodes with properties, such as open-dialogs, window or vip, let
// unknown extras pass, and unknown nodes pass whole. A value of the wrong type is an error in both
// kinds, and so is a property given twice.
TEST(SettingsFile, NodeStrictness)
{
    struct Case {
        const char* text;
        // Only the start of the message, with line and column counted from 1. A bad property is
        // reported at its name and not at its value: in the row with vip and a numeric note that
        // is column 7. A missing argument is reported at the node itself.
        const char* error; // Empty when the text is accepted.
    };
    const Case cases[] = {
        { "test-server #true", "" },
        { "test-server #true x=1", "config.kdl:1:19: unknown property `x`" },
        { "test-server #true #false", "config.kdl:1:19: `test-server` takes no more arguments" },
        { "test-server #true { }", "config.kdl:1:19: `test-server` has no children" },
        { "test-server", "config.kdl:1:1: `test-server` needs another argument" },
        { "test-server 1", "config.kdl:1:13: #true or #false expected" },
        { "\nwasd \"yes\"", "config.kdl:2:6: #true or #false expected" },
        { "engine 2 3", "config.kdl:1:10: `engine` takes no more arguments" },
        { "engine 2.5", "config.kdl:1:8: a number expected, not 2.5" },
        { "engine 4294967296", "config.kdl:1:8: 4294967296 is out of range" },
        { "console-height 10 { x; }", "config.kdl:1:19: `console-height` has no children" },
        { "open-dialogs 1 2 extra=3", "" },
        { "open-dialogs 1 \"two\"", "config.kdl:1:16: a number expected, not two" },
        { "buddy-sort 1 2 3 4 x=#true", "" },
        { "window width=800 extra=1 { child; }", "" },
        { "window width=800 width=900", "config.kdl:1:18: `width` given twice" },
        { "window x=\"1\"", "config.kdl:1:8: a number expected, not \"1\"" },
        { "messages info=1", "config.kdl:1:10: #true or #false expected" },
        { "vip 5 note=\"n\" extra=1 2", "" },
        { "vip", "config.kdl:1:1: `vip` needs another argument" },
        { "vip 5 note=7", "config.kdl:1:7: a string expected, not 7" },
        { "column-window 1 height=2 extra=3", "" },
        { "hotkey -1 \"x\"", "config.kdl:1:8: -1 is out of range" },
        { "hotkey 1", "config.kdl:1:1: `hotkey` needs another argument" },
        { "wasd-hotkey 1 \"x\" key=5", "config.kdl:1:19: a string expected, not 5" },
        { "white 5", "config.kdl:1:7: a string expected, not 5" },
        { "graphics frame-cap=-1", "config.kdl:1:10: -1 is out of range" },
        { "graphics scale=2", "config.kdl:1:10: a string expected, not 2" },
        { "product-pages information=\"https://example.org/help\" other=1", "" },
        { "product-pages front-page=\"http://example.org/\"", "config.kdl:1:15: an https address of at most 2048 bytes" },
        { "product-pages registration=\"javascript:alert(1)\"", "config.kdl:1:15: an https address" },
        { "product-pages information=\"https://\"", "config.kdl:1:15: an https address" },
        { "product-pages information=\"https:///manual\"", "config.kdl:1:15: an https address" },
        { "product-pages information=\"https://example.org/a b\"", "config.kdl:1:15: an https address" },
        { "product-pages information=\"https://example.org/\\n\"", "config.kdl:1:15: an https address" },
        { "product-pages information=5", "config.kdl:1:15: a string expected, not 5" },
        { "something-new 1 2 { x; }", "" },
        { "window {", "config.kdl:1:9: " },
    };
    for (const auto& c : cases) {
        const auto loaded = read_text(c.text);
        // The table uses an empty text instead of a null pointer, so it can be compared and
        // printed without a special case.
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(loaded) << c.text << ": " << content::describe_content_error(loaded.error());
        } else {
            // An assertion and not an expectation, because the next line reads error(), which must
            // not be touched on a success. It leaves the whole test, so later rows are not tried.
            ASSERT_FALSE(loaded) << c.text;
            EXPECT_TRUE(content::describe_content_error(loaded.error()).starts_with(c.error))
                << c.text << ": " << content::describe_content_error(loaded.error());
        }
    }
}

TEST(SettingsFile, NodeEffects)
{
    // The values expected wherever a node is absent or has no effect.
    const Settings defaults = settings_file_defaults();
    {
        const auto settings = read_ok("window width=800").settings;
        // A window node replaces the whole placement: what it leaves out becomes 0, not the
        // default size.
        EXPECT_EQ(settings.window, (WindowPlacement { 0, 0, 800, 0, false }));
    }
    {
        const auto settings = read_ok("fullscreen depth=16").settings;
        EXPECT_EQ(settings.fullscreen, (FullscreenMode { 0, 0, 16 }));
    }
    {
        // Slot 40 lies past the last hotkey and is dropped without an error, unlike a negative
        // slot, which is refused as out of range.
        const auto settings = read_ok("hotkey 40 \"far\"\nhotkey 3 \"near\" send=#true").settings;
        std::array<Hotkey, HOTKEY_COUNT> expected {};
        expected[3] = { "near", true };
        EXPECT_EQ(settings.options.hotkeys, expected);
    }
    {
        const auto settings = read_ok("hotkey 1 \"\xE2\x82\xAC and \xC3\xA9\"").settings;
        // Hotkey texts are limited to Latin-1 characters. The euro sign has no place there and
        // becomes a question mark, while the accented letter stays, still stored as UTF-8.
        EXPECT_EQ(settings.options.hotkeys[1].text, "? and \xC3\xA9");
    }
    {
        // Three cases at once: a readable key with two modifiers, a key name that is not accepted,
        // which leaves the key at 0 but keeps the text, and a slot that does not exist.
        const auto settings = read_ok("wasd-hotkey 4 \"heal\" key=\"shift+ctrl+f5\"\nwasd-hotkey 5 \"x\" key=\"Enter\"\nwasd-hotkey 99 \"y\"").settings;
        EXPECT_EQ(settings.options.wasd_hotkeys[4], (Hotkey { "heal", false }));
        EXPECT_EQ(settings.options.wasd_hotkey_keys[4], 0x704u);
        EXPECT_EQ(settings.options.wasd_hotkeys[5], (Hotkey { "x", false }));
        EXPECT_EQ(settings.options.wasd_hotkey_keys[5], 0u);
    }
    // Fewer than three numbers leave the default order untouched instead of changing part of it.
    EXPECT_EQ(read_ok("buddy-sort 0 1").settings.options.vip_sort, defaults.options.vip_sort);
    EXPECT_EQ(read_ok("buddy-sort 0 2 1").settings.options.vip_sort, (std::array<uint8_t, 3> { 0, 2, 1 }));
    // Each number is cut to its low byte: 256 gives 0, 258 gives 2 and -255 gives 1.
    EXPECT_EQ(read_ok("buddy-sort 256 258 -255").settings.options.vip_sort, (std::array<uint8_t, 3> { 0, 2, 1 }));
    // A repeated node replaces the earlier list; it does not add to it.
    EXPECT_EQ(read_ok("open-dialogs 1 2\nopen-dialogs 3").settings.open_dialogs, std::vector<int32_t> { 3 });
    // The program keeps hints and the creature labels in a byte: the low one.
    EXPECT_EQ(read_ok("known-hints 300 -1").settings.options.known_hints, (std::vector<uint8_t> { 44, 255 }));
    EXPECT_EQ(read_ok("creature-info 257").settings.options.creature_info, 1);
    // Unlike the open dialogs, each of these nodes adds one entry, and a missing height is 0.
    EXPECT_EQ(read_ok("column-window 2\ncolumn-window 5 height=90").settings.column_windows,
        (std::vector<ColumnWindow> { { 2, 0 }, { 5, 90 } }));
    {
        // Flags that are left out keep their defaults here, unlike the window's numbers, which
        // fall to 0.
        const auto messages = read_ok("messages status=#false time-stamps=#true").settings.messages;
        EXPECT_EQ(messages, (MessageFilters { .info = true, .event = true, .status = false, .time_stamps = true, .private_messages = true }));
    }
    {
        const auto settings = read_ok("vip 7\nvip 8 type=2 note=\"\xC3\xA9\" notify=#true").settings;
        // The note arrives as two bytes of UTF-8 and is kept as the single Latin-1 byte E9. The
        // first entry shows what just a number gives: no note, type 0 and no notice.
        EXPECT_EQ(settings.vip_entries, (std::vector<VipEntry> { { {}, 7, 0, false }, { Latin1String { "\xE9" }, 8, 2, true } }));
    }
    {
        // The two lists may be mixed in the file; each keeps its own entries in file order.
        const auto settings = read_ok("ignore \"A\"\nwhite \"B\"\nignore \"C\"").settings;
        EXPECT_EQ(settings.options.white_list, (std::vector<std::string> { "B" }));
        EXPECT_EQ(settings.options.ignore_list, (std::vector<std::string> { "A", "C" }));
    }
    // For a single value the last node wins, and any number that fits is kept, even one that names
    // no known mode.
    EXPECT_EQ(read_ok("engine 5\nengine -7").settings.engine, -7);
    EXPECT_EQ(read_ok("chase-mode 5").settings.chase_mode, 5);
    EXPECT_EQ(read_ok("unknown-node 1\nother { deep; }").settings, defaults);
    {
        // A page the file leaves out stays the built-in one, and one at the
        // length a link may have is taken whole.
        const std::string longest = "https://example.org/" + std::string(web_address_limit - 20, 'a');
        const auto pages = read_ok("product-pages front-page=\"" + longest + "\"").settings.pages;
        EXPECT_EQ(pages, (ProductPages { built_in_product_pages().information, longest, built_in_product_pages().registration }));
        EXPECT_FALSE(read_text("product-pages front-page=\"" + longest + "a\""));
    }
}

TEST(SettingsFile, WriteReplacesTheFileAndMakesItsFolder)
{
    TemporaryFolder folder;
    // Neither of the two inner folders exists yet, so the first write has to create both.
    const auto path = folder.path() / "deeper" / "still" / "config.kdl";
    const Settings settings = every_field_changed();
    ASSERT_TRUE(write_settings_file(path, settings, GraphicsSettings {}));
    // The second record is much shorter than the first, so leftovers of the old text after the new
    // one would break the load.
    ASSERT_TRUE(write_settings_file(path, default_settings(), graphics_changed()));
    const auto loaded = load_settings(path);
    EXPECT_EQ(loaded.settings, default_settings());
    EXPECT_EQ(loaded.graphics, graphics_changed());
    EXPECT_EQ(loaded.origin, SettingsOrigin::File);
    // One entry in the folder means that no temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(SettingsFile, FailedWriteLeavesTheOldFileWhole)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    ASSERT_TRUE(write_settings_file(path, default_settings(), GraphicsSettings {}));
    const std::string before = file_text(path);

    Settings big = every_field_changed();
    // Two thousand entries make the new text far larger than the old, so cutting the write at half
    // its length really stops it part-way.
    for (int32_t number = 0; number < 2000; ++number)
        big.vip_entries.push_back({ Latin1String { "a note long enough to fill the file" }, number, 1, true });
    const std::string wanted = write_settings(big, GraphicsSettings {});
    {
        // The write is cut off half-way, as on a full disk.
        const FileSizeLimit limit(wanted.size() / 2);
        const auto written = write_settings_file(path, big, GraphicsSettings {});
        ASSERT_FALSE(written);
    }
    EXPECT_EQ(file_text(path), before);
    // The half-written temporary has to be removed as well, not just kept away from the real name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    EXPECT_EQ(load_settings(path).origin, SettingsOrigin::File);
}

// A regular file stands where the folder should be, so no folder can be made. The failure has to
// come back as a result and not as an exception.
TEST(SettingsFile, WriteIntoAFileInPlaceOfTheFolderFails)
{
    TemporaryFolder folder;
    content::testing::write_file(folder.path() / "taken", "a file");
    const auto written = write_settings_file(folder.path() / "taken" / "config.kdl", default_settings(), GraphicsSettings {});
    EXPECT_FALSE(written);
}

// A file that exists but does not parse must not fall back to the older files: that would quietly
// bring back old settings. The player gets the defaults and is told why.
TEST(SettingsFile, BrokenFileGivesTheDefaultsAndOneLine)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    // An older file beside it must not be used for a broken settings file.
    content::testing::write_file(folder.path() / "Korva.cfg", "engine = 9\n");
    struct Case {
        std::string text;
        // Where the printed line starts. The path comes twice, once from load_settings and once
        // from the parser's own description of the error.
        std::string line;
    };
    const Case cases[] = {
        { "window {", path.string() + ": " + path.string() + ":1:9: " },
        { "test-server #true x=1\n", path.string() + ": " + path.string() + ":1:19: unknown property `x`; the settings are the defaults\n" },
    };
    for (const auto& c : cases) {
        content::testing::write_file(path, c.text);
        // The capture has to surround just the load, and must be ended before the checks so that
        // their own messages reach the terminal.
        testing::internal::CaptureStderr();
        const auto loaded = load_settings(path);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.settings, settings_file_defaults());
        EXPECT_EQ(loaded.graphics, GraphicsSettings {});
        EXPECT_EQ(loaded.origin, SettingsOrigin::Defaults);
        EXPECT_TRUE(printed.starts_with(c.line)) << printed;
        EXPECT_TRUE(printed.ends_with("; the settings are the defaults\n")) << printed;
        // Together with the check of the ending this makes the output exactly one line.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

TEST(SettingsFile, OversizedFileIsRefusedUnread)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    content::testing::write_file(path, "engine 3\n");
    // Stretches the file to one byte over the limit without writing 16 MiB. It still begins with a
    // valid node, so a reader that took just the start would give engine 3 instead of the
    // defaults.
    ASSERT_EQ(::truncate(path.c_str(), off_t(MAX_SETTINGS_FILE_SIZE) + 1), 0);
    testing::internal::CaptureStderr();
    const auto loaded = load_settings(path);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.origin, SettingsOrigin::Defaults);
    EXPECT_EQ(loaded.settings, settings_file_defaults());
    EXPECT_EQ(printed, path.string() + ": larger than 16 MiB; the settings are the defaults\n");

    // The source reader gives the same message without the tail about the defaults; load_settings
    // adds that part.
    const auto source = read_settings_source(path);
    ASSERT_FALSE(source);
    EXPECT_EQ(content::describe_content_error(source.error()), path.string() + ": larger than 16 MiB");
}

// Opening a FIFO for reading waits for a writer, and a device such as /dev/zero never ends, so the
// kind of file has to be checked before anything is read.
TEST(SettingsFile, WhatIsNotARegularFileIsUnreadableAtOnce)
{
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder");
    // Lets a reader that waits in its open through, to an empty file.
    const FifoWriter writer(folder.path() / "fifo");
    const struct {
        std::filesystem::path path;
        // The first three texts are the reader's own; the last is the system's message for a
        // missing file.
        const char* message;
    } cases[] = {
        { "/dev/zero", "not a regular file" },
        { folder.path() / "fifo", "not a regular file" },
        { folder.path() / "folder", "a folder, not a file" },
        { folder.path() / "missing", "No such file or directory" },
    };
    for (const auto& c : cases) {
        const auto bytes = read_capped_file(c.path);
        ASSERT_FALSE(bytes) << c.path;
        // All four share one fault, which is what lets load_settings treat them like a missing
        // file; only the message tells them apart.
        EXPECT_EQ(bytes.error().fault, FileReadFault::Unreadable) << c.path;
        EXPECT_EQ(bytes.error().message, c.message) << c.path;
    }
}

TEST(SettingsFile, AFifoInPlaceOfAnyOfTheFilesIsOneThatCannotBeRead)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    const auto korva = folder.path() / "Korva.cfg";
    const auto graphics = folder.path() / "quillmere.cfg";
    content::testing::write_file(korva, "Engine = 2\n");
    content::testing::write_file(graphics, "Renderer=cpu\n");
    // Expected after the import: the older file's engine on top of default_settings().
    Settings imported = default_settings();
    imported.engine = 2;

    // The settings file: the older files are imported.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    {
        // Keeps a reader that does open the FIFO from hanging the test; it would see an empty file
        // and give another origin than the one expected.
        const FifoWriter writer(path);
        testing::internal::CaptureStderr();
        const auto loaded = load_settings(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(loaded.origin, SettingsOrigin::Imported);
        EXPECT_EQ(loaded.settings, imported);
        EXPECT_EQ(loaded.graphics.renderer, RendererChoice::Cpu);
    }
    // The older files: each gives what an unreadable one gives.
    std::filesystem::remove(korva);
    // The plain files have to go first, because mkfifo fails on a name that exists.
    std::filesystem::remove(graphics);
    ASSERT_EQ(::mkfifo(korva.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(graphics.c_str(), 0600), 0);
    {
        // One writer for each of the three files, since the load tries the settings file and then
        // both older ones.
        const FifoWriter writer(path);
        const FifoWriter korva_writer(korva);
        const FifoWriter graphics_writer(graphics);
        const auto loaded = load_settings(path);
        EXPECT_EQ(loaded.origin, SettingsOrigin::Imported);
        // A FIFO in place of the older file gives default_settings(), while a file that is not
        // there at all gives settings_file_defaults().
        EXPECT_EQ(loaded.settings, default_settings());
        EXPECT_EQ(loaded.graphics, GraphicsSettings {});
    }

    // qmtool says so at once, without a writer to let it through.
    const auto printed = content::testing::run_command(
        "timeout 10 " + std::string(QM_QMTOOL) + " settings " + content::testing::quoted(path) + " 2>&1");
    // If the tool had hung, timeout would have ended it with 124. An exit code of 1 thus shows
    // that it refused the FIFO by itself.
    EXPECT_EQ(printed.exit_code, 1);
    EXPECT_EQ(printed.output, path.string() + ": not a regular file\n");
}

TEST(SettingsFile, WriteNeverFollowsALinkPlantedAsItsTemporary)
{
    TemporaryFolder folder;
    TemporaryFolder outside;
    const auto path = folder.path() / "config.kdl";
    content::testing::write_file(outside.path() / "victim", "keep me");
    // The link sits at the name the writer uses for its temporary. Opening that name the plain way
    // would follow the link and overwrite the file in the other folder.
    std::filesystem::create_symlink(outside.path() / "victim", folder.path() / "config.kdl.part");
    ASSERT_TRUE(write_settings_file(path, every_field_changed(), graphics_changed()));
    EXPECT_EQ(file_text(outside.path() / "victim"), "keep me");
    // symlink_status looks at the name itself and not at what it points to, so this also fails if
    // the link was merely renamed into place.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    const auto loaded = load_settings(path);
    EXPECT_EQ(loaded.origin, SettingsOrigin::File);
    EXPECT_EQ(loaded.settings, every_field_changed());
    EXPECT_EQ(loaded.graphics, graphics_changed());
}

TEST(SettingsFile, MissingFileImportsTheOlderFilesSilently)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    testing::internal::CaptureStderr();
    // With none of the three files there the origin is still Imported, and nothing is printed: a
    // first start is no error.
    const auto nothing = load_settings(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(nothing.origin, SettingsOrigin::Imported);
    EXPECT_EQ(nothing.settings, settings_file_defaults());
    EXPECT_EQ(nothing.graphics, GraphicsSettings {});

    content::testing::write_file(folder.path() / "Korva.cfg", "Engine = 2\n");
    content::testing::write_file(folder.path() / "quillmere.cfg", "Renderer=cpu\n");
    const auto imported = load_settings(path);
    EXPECT_EQ(imported.origin, SettingsOrigin::Imported);
    // Once an older file is read, the base is default_settings(), not the set for nodes left out.
    Settings expected = default_settings();
    expected.engine = 2;
    EXPECT_EQ(imported.settings, expected);
    EXPECT_EQ(imported.graphics.renderer, RendererChoice::Cpu);

    // A settings file that is not UTF-8 cannot be read as text: imported too.
    content::testing::write_file(path, "engine 1 // \xFF\n");
    // This differs from a syntax error, which gives Defaults: here the bytes are refused before
    // any parsing, and the older files are still in the folder.
    EXPECT_EQ(load_settings(path).origin, SettingsOrigin::Imported);
}

TEST(SettingsFile, QmtoolPrintsAsTheWriterWrites)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "config.kdl";
    // Values that the reader changes, a scale with a needless decimal and a frame cap over the
    // limit, so the output shows the settings as understood and not a copy of the file.
    content::testing::write_file(path, "graphics scale=\"2.0\" frame-cap=1000\nwhite \"Bob\"\n");
    const auto printed = content::testing::run_command(std::string(QM_QMTOOL) + " settings " + content::testing::quoted(path));
    EXPECT_EQ(printed.exit_code, 0);
    const auto expected = read_ok("graphics scale=\"2.0\" frame-cap=1000\nwhite \"Bob\"\n");
    EXPECT_EQ(printed.output, write_settings(expected.settings, expected.graphics));
    // Guards against both sides being wrong alike: the cap of 1000 has become 240 and the scale is
    // down to 2.
    EXPECT_NE(printed.output.find("frame-cap=240 scale=\"2\""), std::string::npos);

    content::testing::write_file(path, "level-bar 1\n");
    // Error output is joined to the normal output here so that the message can be compared. The
    // tool stops at the error, with no fallback to the defaults as in load_settings.
    const auto refused = content::testing::run_command(std::string(QM_QMTOOL) + " settings " + content::testing::quoted(path) + " 2>&1");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.output, path.string() + ":1:11: #true or #false expected\n");
}
