#include "client/shell/held_keys.h"
#include "client/shell/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qm::client {
namespace {

using namespace std::chrono_literals;

TEST(Window, InitialPlacement)
{
    const SavedPlacement saved { 10, 20, 800, 600, true };
    const MonitorSize monitor { 1280, 1024 };
    struct Case {
        SavedPlacement saved;
        bool has_settings_path;
        std::optional<MonitorSize> monitor;
        std::int32_t width, height;
        bool restored;
    };
    const Case cases[] = {
        { saved, false, monitor, 1012, 730, false },
        { saved, true, monitor, 800, 600, true },
        { saved, true, std::nullopt, 800, 600, true },
        { { -1, 20, 800, 600, false }, true, monitor, 600, 450, false },
        { { 10, -1, 800, 600, false }, true, monitor, 600, 450, false },
        { { 10, 20, 0, 600, false }, true, monitor, 600, 450, false },
        { { 500, 20, 800, 600, false }, true, monitor, 600, 450, false }, // Off the monitor's right edge.
        { { 480, 424, 800, 600, false }, true, monitor, 800, 600, true }, // Exactly on it.
        { { 2000, 20, 800, 600, false }, true, std::nullopt, 800, 600, true },
    };
    for (const Case& each : cases) {
        const InitialPlacement placement = initial_placement(each.saved, each.has_settings_path, each.monitor);
        EXPECT_EQ(placement.width, each.width) << each.saved.x;
        EXPECT_EQ(placement.height, each.height) << each.saved.x;
        EXPECT_EQ(placement.restored, each.restored) << each.saved.x;
        EXPECT_EQ(placement.position.has_value(), each.restored);
        EXPECT_EQ(placement.maximised, each.restored && each.saved.maximised);
    }
    EXPECT_EQ(centred_position(monitor, 600, 451), (std::pair<std::int32_t, std::int32_t> { 340, 286 }));
}

TEST(Window, AScaleTooLargeForTheMonitorIsLoweredToAWholeOneThatFits)
{
    struct Case {
        double scale;
        MonitorSize monitor;
        std::optional<double> fitting;
    };
    const Case cases[] = {
        { 3, { 1920, 1080 }, 2 },           // 1920 x 1440 is too tall; 1280 x 960 fits.
        { 2, { 1920, 1080 }, std::nullopt }, // Fits as it is.
        { 2.25, { 1440, 1080 }, std::nullopt }, // 1440 x 1080 exactly.
        { 2.5, { 1440, 1080 }, 2 },
        { 8, { 3840, 2160 }, 4 },
        { 1.5, { 800, 600 }, 1 },
        { 2, { 600, 400 }, 1 },             // Nothing fits: the smallest scale.
        { 1, { 600, 400 }, std::nullopt },  // Nothing lower to take.
    };
    for (const Case& each : cases)
        EXPECT_EQ(scale_that_fits(each.scale, each.monitor), each.fitting) << each.scale << " on " << each.monitor.width;
    EXPECT_TRUE(size_fits(1920, 1080, MonitorSize { 1920, 1080 }));
    EXPECT_FALSE(size_fits(1920, 1440, MonitorSize { 1920, 1080 }));
    EXPECT_FALSE(size_fits(1921, 1000, MonitorSize { 1920, 1080 }));
    EXPECT_TRUE(size_fits(5000, 5000, std::nullopt));
}

TEST(Window, WheelRemainder)
{
    std::int32_t remainder = 0;
    EXPECT_EQ(take_wheel_steps(remainder, wheel_amount_of_lines(0.5)), 0);
    EXPECT_EQ(take_wheel_steps(remainder, wheel_amount_of_lines(0.5)), 1);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(take_wheel_steps(remainder, 39 * 3), 0);
    EXPECT_EQ(remainder, 117);
    remainder = 0;
    EXPECT_EQ(take_wheel_steps(remainder, -121), -1);
    EXPECT_EQ(remainder, -1);
    EXPECT_EQ(take_wheel_steps(remainder, 241), 2);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(wheel_amount_of_lines(-3), -360);
    EXPECT_EQ(wheel_amount_of_lines(std::nan("")), 0);
    EXPECT_EQ(wheel_amount_of_lines(1e300), std::numeric_limits<std::int32_t>::max());
    remainder = 100;
    EXPECT_EQ(take_wheel_steps(remainder, std::numeric_limits<std::int32_t>::max()), 17895697);
    EXPECT_EQ(remainder, 107);
}

const Instant now = Instant {} + 50s;
constexpr std::int32_t right = 79;
constexpr std::int32_t up = 82;
constexpr std::uint32_t right_code = 270;
constexpr std::uint32_t up_code = 268;

TEST(HeldKeys, OlderKeyResumesWhenTheNewerIsReleased)
{
    HeldKeys held;
    note_key_press(held, right, false, right_code, now);
    EXPECT_EQ(held.stack, (std::vector<HeldKey> { { right, right_code } }));
    EXPECT_FALSE(held.repeat_at);
    note_key_press(held, right, true, right_code, now + 500ms); // The window layer's own repeat.
    EXPECT_FALSE(held.repeat_at);
    note_key_press(held, up, false, up_code, now + 600ms);
    EXPECT_EQ(held.stack.size(), 2u);
    // Up let go: Right is pressed again at the next pacing step.
    note_key_release(held, up, now + 900ms);
    EXPECT_EQ(held.stack, (std::vector<HeldKey> { { right, right_code } }));
    EXPECT_EQ(held.repeat_at, now + 900ms);
    note_key_release(held, right, now + 950ms);
    EXPECT_TRUE(held.stack.empty());
    EXPECT_FALSE(held.repeat_at);
}

TEST(HeldKeys, KeyWithoutRepeatLetsTheHeldOneResume)
{
    HeldKeys held;
    note_key_press(held, right, false, right_code, now);
    note_key_press(held, 4, false, std::nullopt, now + 100ms);
    EXPECT_EQ(held.stack.size(), 1u);
    EXPECT_EQ(held.repeat_at, now + 140ms);
    // An auto-repeat of another key changes nothing.
    note_key_press(held, 5, true, std::nullopt, now + 150ms);
    EXPECT_EQ(held.stack.size(), 1u);
    // The top key's auto-repeat that no longer asks to repeat drops it.
    note_key_press(held, right, true, std::nullopt, now + 200ms);
    EXPECT_TRUE(held.stack.empty());
}

TEST(HeldKeys, FocusLossForgetsThem)
{
    HeldKeys held;
    note_key_press(held, right, false, right_code, now);
    held.repeat_at = now;
    forget_held_keys(held);
    EXPECT_TRUE(held.stack.empty());
    EXPECT_FALSE(held.repeat_at);
}

TEST(Window, ClipboardTextKeepsTheCharactersThePlayerSees)
{
    // Pastes: the screen keeps UTF-8 within the game's 256 characters.
    const std::pair<std::string, std::string> pasted[] = {
        { "plain", "plain" },
        { "J\xC3\xBCrgen", "J\xC3\xBCrgen" },                   // U+00FC stays itself.
        { "line one\r\nline two\r", "line one\nline two" },     // Carriage returns go.
        { "snow \xE2\x98\x83 man", "snow ? man" },                // Past 255: one "?" a character.
        { "\xF0\x9F\x98\x80!", "?!" },                            // Four bytes, one character.
        { "bad \xFF byte", "bad ? byte" },                           // Not UTF-8.
        { "", "" },
    };
    for (const auto& [system, screen] : pasted)
        EXPECT_EQ(text_from_clipboard(system), screen) << system;

    // Copies: the screen's UTF-8 as it is; a byte-a-character text as Latin-1.
    const std::pair<std::string, std::string> copied[] = {
        { "J\xC3\xBCrgen", "J\xC3\xBCrgen" },
        { "caf\xE9", "caf\xC3\xA9" },
        { "100 gold", "100 gold" },
    };
    for (const auto& [screen, system] : copied)
        EXPECT_EQ(text_for_clipboard(screen), system) << screen;

    // A pasted text copied back is what was pasted, less what the screen
    // cannot hold.
    for (const auto& [system, screen] : pasted)
        EXPECT_EQ(text_for_clipboard(text_from_clipboard(system)), screen) << system;
}

TEST(Window, IconIsTheProgramsOwn)
{
    const content::Picture icon = window_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    EXPECT_EQ(icon.pixels.size(), 32u * 32u * 4u);
}

// The loop is the program's one: a second session is refused, and a
// wake-up after the session ended touches nothing.
TEST(Window, TheComposeCacheIsAPrivateFolderOfOurs)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/qm-cache-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const auto mode_of = [](const fs::path& path) {
        struct stat status {};
        lstat(path.c_str(), &status);
        return status.st_mode & 0777;
    };

    // Made with its parents, for its owner alone; found again as it is.
    const fs::path made = root / "cache" / "quillmere" / "compose";
    EXPECT_EQ(private_cache_folder(made), made);
    EXPECT_EQ(mode_of(made), 0700u);
    EXPECT_EQ(private_cache_folder(made), made);

    // What others could write to or what leads elsewhere is not used.
    const fs::path open_folder = root / "open";
    fs::create_directory(open_folder);
    chmod(open_folder.c_str(), 0777);
    const fs::path link = root / "link";
    fs::create_directory_symlink(made, link);
    const fs::path file = root / "file";
    std::ofstream(file) << "x";
    const fs::path under_file = file / "compose";
    for (const fs::path& refused : { open_folder, link, file, under_file })
        EXPECT_EQ(private_cache_folder(refused), std::nullopt) << refused;
    EXPECT_EQ(mode_of(open_folder), 0777u);

    // A cache is there once libX11 has written a file into a folder it
    // would be given; an empty folder, a missing one or one it would not
    // be given holds none.
    EXPECT_FALSE(holds_compose_cache(made));
    EXPECT_FALSE(holds_compose_cache(root / "missing"));
    std::ofstream(made / "l4_030_cache") << "x";
    std::ofstream(open_folder / "l4_030_cache") << "x";
    EXPECT_TRUE(holds_compose_cache(made));
    for (const fs::path& refused : { open_folder, link, file })
        EXPECT_FALSE(holds_compose_cache(refused)) << refused;
    fs::remove_all(root);
}

// A start that fails after making the compose cache's folder takes back
// what it made, and only that.
TEST(Window, AFailedStartTakesBackTheCacheFolderItMade)
{
    namespace fs = std::filesystem;
    struct Case {
        std::vector<std::string> there_before; // Folders below the root, made first.
        std::optional<std::string> outermost;  // What the preparation made, outermost; none when nothing.
        std::string written_since;             // A file another program puts in meanwhile, or "".
        std::vector<std::string> left;         // What is there after the removal.
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        { {}, "cache", "", {}, { "cache" } },
        { { "cache" }, "cache/quillmere", "", { "cache" }, { "cache/quillmere" } },
        { { "cache/quillmere" }, "cache/quillmere/compose", "", { "cache/quillmere" }, { "cache/quillmere/compose" } },
        { { "cache/quillmere/compose" }, std::nullopt, "", { "cache/quillmere/compose" }, {} },
        { {}, "cache", "cache/other", { "cache/other" }, { "cache/quillmere" } },
    };
    for (const Case& c : cases) {
        char pattern[] = "/tmp/qm-made-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const fs::path root = pattern;
        for (const std::string& folder : c.there_before) {
            fs::create_directories(root / folder);
            chmod((root / folder).c_str(), 0700);
        }
        const fs::path compose = root / "cache" / "quillmere" / "compose";
        const std::optional<MadeCacheFolder> made = prepare_window_environment(compose);
        ASSERT_EQ(made.has_value(), c.outermost.has_value()) << root;
        EXPECT_EQ(std::getenv("XCOMPOSECACHE"), compose.string());
        if (made) {
            EXPECT_EQ(made->folder, compose);
            EXPECT_EQ(made->outermost, root / *c.outermost);
            std::ofstream(compose / "l4_030_cache") << "x";
            if (!c.written_since.empty())
                std::ofstream(root / c.written_since) << "x";
            remove_made_cache_folder(*made);
        }
        for (const std::string& path : c.left)
            EXPECT_TRUE(fs::exists(root / path)) << path;
        for (const std::string& path : c.gone)
            EXPECT_FALSE(fs::exists(root / path)) << path;
        fs::remove_all(root);
    }
}

TEST(Window, OneVideoSessionAProcess)
{
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") ? "x11" : "offscreen", 1);
    Wake wake;
    {
        auto session = VideoSession::start();
        ASSERT_TRUE(session) << session.error().text();
        wake = make_wake((*session)->wake_state());
        wake();
        SDL_Event event;
        ASSERT_EQ(SDL_WaitEventTimeout(&event, 2000), 1);
        while (event.type != (*session)->wake_event())
            ASSERT_EQ(SDL_WaitEventTimeout(&event, 2000), 1);
        auto second = VideoSession::start();
        EXPECT_FALSE(second);
    }
    wake();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

} // namespace
} // namespace qm::client
