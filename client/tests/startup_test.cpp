/*
 * Checks how command line, environment and files on disk turn into the choices the client starts
 * with, and that the built-in values can be used. Environment values are passed in as plain data
 * and files are made in a Scratch folder, so a case states its own inputs. Path lookups and
 * single-option parsers are tested alone first, then choose_startup(), which combines them and
 * hands on the first error. The order of precedence between sources is the main thing these tables
 * fix.
 */
#include "client/shell/builtins.h"
#include "client/shell/startup.h"
#include "protocol/tls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test's temporary folder, removed at the end.
class Scratch {
public:
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/qm-startup-XXXXXX";
        // mkdtemp replaces the X characters inside the buffer itself, so pattern holds the real
        // folder name afterwards and is what gets stored. The check is EXPECT because ASSERT
        // returns from the function, which a constructor does not allow.
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~Scratch()
    {
        // The error_code form reports a failed removal through its argument; an exception leaving
        // a destructor would end the whole test program.
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Creates missing parent folders and replaces earlier contents. The temporary stream closes at the
// end of its statement, so the file is complete when the next call reads it; an empty text still
// creates the file.
void write_file(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Only the home and the build's content folder are set here. Tests start from this and change the
// one field they are about, so the machine's real variables do not decide a result.
Environment plain_environment()
{
    Environment environment;
    environment.home = "/home/player";
    environment.build_content = "/build/content";
    return environment;
}

TEST(Startup, PortableInstallNeedsContentBesideTheProgram)
{
    Scratch scratch;
    const fs::path program = scratch.path() / "quillmere";
    // The folder exists but is still empty, so the program's location alone does not make a
    // portable install.
    EXPECT_FALSE(find_portable_install(program));

    fs::create_directories(scratch.path() / "content");
    auto folder = find_portable_install(program);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->folder, scratch.path());
    EXPECT_EQ(folder->content, scratch.path() / "content");

    // A pack beside the program wins over the folder.
    write_file(scratch.path() / "quillmere.dat", "pack");
    auto pack = find_portable_install(program);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->content, scratch.path() / "quillmere.dat");
}

// Existence is what counts, not the type: a plain file named content is accepted as well.
TEST(Startup, PortableInstallTakesAnyEntryNamedContent)
{
    Scratch scratch;
    write_file(scratch.path() / "content", "not a folder");
    EXPECT_TRUE(find_portable_install(scratch.path() / "quillmere"));
}

// The order is the portable install's own file, then XDG_CONFIG_HOME, then .config under the home.
// With none of them there is no path at all, instead of a relative one.
TEST(Startup, DefaultConfigurationFile)
{
    Scratch scratch;
    Environment environment = plain_environment();
    EXPECT_EQ(default_config_path(std::nullopt, environment), fs::path("/home/player/.config/quillmere/quillmere.kdl"));

    // XDG_CONFIG_HOME decides even when nothing lies there.
    environment.xdg_config_home = "/xdg";
    EXPECT_EQ(default_config_path(std::nullopt, environment), fs::path("/xdg/quillmere/quillmere.kdl"));

    // A portable install's own file, only when it is a regular file.
    const PortableInstall portable { scratch.path(), scratch.path() / "content" };
    // The portable file does not exist yet, so the lookup falls through to the XDG path; creating
    // it, even empty, changes the answer.
    EXPECT_EQ(default_config_path(portable, environment), fs::path("/xdg/quillmere/quillmere.kdl"));
    write_file(scratch.path() / "quillmere.kdl", "");
    EXPECT_EQ(default_config_path(portable, environment), scratch.path() / "quillmere.kdl");

    environment.xdg_config_home.reset();
    environment.home.reset();
    EXPECT_FALSE(default_config_path(std::nullopt, environment));
}

TEST(Startup, ComposeCacheFolder)
{
    struct Case {
        std::optional<std::string> home;
        std::optional<std::string> xdg_cache_home;
        bool compose_cache_named;
        std::optional<fs::path> expected;
    };
    // An absolute XDG_CACHE_HOME comes before .cache under the home, and an empty home counts like
    // a missing one. No value means there is no folder to use.
    const Case cases[] = {
        { "/home/player", std::nullopt, false, "/home/player/.cache/quillmere/compose" },
        { "/home/player", "/xdg-cache", false, "/xdg-cache/quillmere/compose" },
        // A relative XDG_CACHE_HOME counts as unset.
        { "/home/player", "xdg-cache", false, "/home/player/.cache/quillmere/compose" },
        { std::nullopt, "/xdg-cache", false, "/xdg-cache/quillmere/compose" },
        { std::nullopt, std::nullopt, false, std::nullopt },
        { "", std::nullopt, false, std::nullopt },
        // The player's own XCOMPOSECACHE stands.
        { "/home/player", "/xdg-cache", true, std::nullopt },
    };
    for (const Case& c : cases) {
        Environment environment = plain_environment();
        environment.home = c.home;
        environment.xdg_cache_home = c.xdg_cache_home;
        environment.compose_cache_named = c.compose_cache_named;
        EXPECT_EQ(compose_cache_folder(environment), c.expected)
            << c.home.value_or("(no home)") << " " << c.xdg_cache_home.value_or("(no cache home)");
    }
}

TEST(Startup, ServerOption)
{
    struct Case {
        std::string_view text;
        std::optional<ServerAddress> expected;
    };
    // The first colon ends the host and all that follows must be a port: "h:1:2" leaves "1:2",
    // which is not a number. Without a colon the port is 7174. Ports must fit 16 bits, so 65535
    // passes and 65536 fails; 0 and a leading plus are accepted, a minus is not.
    const Case cases[] = {
        { "example.org", ServerAddress { "example.org", 7174 } },
        { "example.org:80", ServerAddress { "example.org", 80 } },
        { "example.org:+80", ServerAddress { "example.org", 80 } },
        { "127.0.0.1:0", ServerAddress { "127.0.0.1", 0 } },
        { "h:65535", ServerAddress { "h", 65535 } },
        { "h:", std::nullopt },
        { "h:65536", std::nullopt },
        { "h:8x", std::nullopt },
        { "h:-1", std::nullopt },
        { "::1", std::nullopt }, // The port text holds the second colon.
        { "h:1:2", std::nullopt },
    };
    for (const Case& each : cases) {
        auto result = parse_server_option(each.text);
        if (each.expected) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a success.
            ASSERT_TRUE(result) << each.text << ": " << result.error().text();
            EXPECT_EQ(result->host, each.expected->host) << each.text;
            EXPECT_EQ(result->port, each.expected->port) << each.text;
        } else {
            ASSERT_FALSE(result) << each.text;
            // The context names the option, so the player can tell which argument was wrong.
            ASSERT_EQ(result.error().context.size(), 1u) << each.text;
            EXPECT_EQ(result.error().context[0], "--server's port") << each.text;
        }
    }
}

TEST(Startup, SettingsFileAndCrashLog)
{
    Scratch scratch;
    write_file(scratch.path() / "packs" / "quillmere.dat", "pack");
    fs::create_directories(scratch.path() / "folder");
    const std::string pack = (scratch.path() / "packs" / "quillmere.dat").string();
    const std::string folder = (scratch.path() / "folder").string();
    const std::string missing = (scratch.path() / "missing").string();
    const PortableInstall portable { "/opt/quillmere", "/opt/quillmere/content" };
    Environment without_home = plain_environment();
    without_home.home.reset();

    struct Case {
        std::vector<std::string> arguments;
        std::optional<PortableInstall> portable;
        Environment environment;
        fs::path settings;
    };
    // "--cfg" wins over "--files", then comes the portable folder, then the home's data folder.
    // For "--files", an existing pack file puts config.kdl beside it, while a folder or a missing
    // path gets config.kdl inside. A name ending in .dat is therefore not enough to count as a
    // pack. Without a home the path becomes relative.
    const Case cases[] = {
        { { "--cfg", "/x/my.kdl", "--files", folder }, portable, plain_environment(), "/x/my.kdl" },
        { { "--files", pack }, std::nullopt, plain_environment(), scratch.path() / "packs" / "config.kdl" },
        { { "--files", folder }, std::nullopt, plain_environment(), scratch.path() / "folder" / "config.kdl" },
        { { "--files", missing }, std::nullopt, plain_environment(), scratch.path() / "missing" / "config.kdl" },
        { { "--files", "quillmere.dat" }, std::nullopt, plain_environment(), "quillmere.dat/config.kdl" },
        { {}, portable, plain_environment(), "/opt/quillmere/config.kdl" },
        { {}, std::nullopt, plain_environment(), "/home/player/.local/share/quillmere/config.kdl" },
        { {}, std::nullopt, without_home, ".local/share/quillmere/config.kdl" },
        // "--cfg" as the last argument has no value.
        { { "--cfg" }, std::nullopt, plain_environment(), "/home/player/.local/share/quillmere/config.kdl" },
    };
    for (const Case& each : cases) {
        const fs::path settings = settings_file_path(each.arguments, each.portable, each.environment);
        EXPECT_EQ(settings, each.settings);
        EXPECT_EQ(crash_log_path(settings), each.settings.parent_path() / "quillmere-crash.log");
    }
    // A bare file name has an empty parent path, so the log and the recordings folder become
    // relative names too, not names under the root.
    EXPECT_EQ(crash_log_path("config.kdl"), fs::path("quillmere-crash.log"));
    EXPECT_EQ(recordings_folder("config.kdl"), fs::path("recordings"));
    EXPECT_EQ(recordings_folder("/a/config.kdl"), fs::path("/a/recordings"));
}

// Position does not decide: the install action beats help, and help beats the version, even when
// it comes later. Spelling must match exactly, so "--HELP" and "-help" do nothing although "-h"
// works.
TEST(Startup, EarlyActionsLookAtTheCommandLineOnly)
{
    EXPECT_EQ(early_action(std::vector<std::string> { "--server", "x", "--help" }), EarlyAction::Usage);
    EXPECT_EQ(early_action(std::vector<std::string> { "-h" }), EarlyAction::Usage);
    EXPECT_EQ(early_action(std::vector<std::string> { "--help", "--install-desktop" }), EarlyAction::InstallDesktop);
    EXPECT_EQ(early_action(std::vector<std::string> { "--HELP", "-help" }), EarlyAction::None);
    EXPECT_EQ(early_action(std::vector<std::string> { "--files", "x", "--version" }), EarlyAction::Version);
    EXPECT_EQ(early_action(std::vector<std::string> { "--version", "--help" }), EarlyAction::Usage);
}

TEST(Startup, ChoicesFromTheCommandLine)
{
    Scratch scratch;
    Environment environment = plain_environment();
    // With neither a home nor an XDG folder there is no default configuration file, so only the
    // arguments and built-in values can decide the results.
    environment.home.reset();
    auto choices = choose_startup({ "--server", "example.org:99", "--ca", "/ca.pem", "--no-stretching" }, std::nullopt, environment);
    ASSERT_TRUE(choices) << choices.error().text();
    EXPECT_EQ(choices->server.host, "example.org");
    EXPECT_EQ(choices->server.port, 99);
    ASSERT_TRUE(std::holds_alternative<trust::CaFile>(choices->trust));
    EXPECT_EQ(std::get<trust::CaFile>(choices->trust).path, "/ca.pem");
    EXPECT_EQ(choices->content, fs::path("/build/content"));
    EXPECT_TRUE(choices->no_stretching_option);
    EXPECT_FALSE(choices->update_check);

    // "--server" as the last argument falls back to the built-in address;
    // "--key" with a value is the refused key mode.
    auto fallback = choose_startup({ "--key", "k.json", "--server" }, std::nullopt, environment);
    ASSERT_TRUE(fallback) << fallback.error().text();
    EXPECT_EQ(fallback->server.host, "127.0.0.1");
    EXPECT_EQ(fallback->server.port, 7174);
    EXPECT_TRUE(std::holds_alternative<trust::KeyFile>(fallback->trust));

    // A "--key" without its value is ignored and trust stays with the built-in certificate, just
    // as a trailing "--server" falls back above.
    auto builtin = choose_startup({ "--key" }, std::nullopt, environment);
    ASSERT_TRUE(builtin);
    EXPECT_TRUE(std::holds_alternative<trust::BuiltIn>(builtin->trust));

    auto bad = choose_startup({ "--server", "h:" }, std::nullopt, environment);
    ASSERT_FALSE(bad);
    // The port error carries one context entry, which becomes the headline, and the parser's own
    // message follows as the single cause.
    EXPECT_EQ(error_long_form(bad.error()), "--server's port\n\nCaused by:\n    an empty number");
}

TEST(Startup, UpdateCheckOnlyForAPlainPortableStart)
{
    Scratch scratch;
    fs::create_directories(scratch.path() / "content");
    const PortableInstall portable { scratch.path(), scratch.path() / "content" };
    Environment environment = plain_environment();
    // Points into the scratch folder, where no such folder exists, so no configuration file is
    // found for the first two starts.
    environment.xdg_config_home = (scratch.path() / "xdg").string();

    auto plain = choose_startup({}, portable, environment);
    ASSERT_TRUE(plain) << plain.error().text();
    EXPECT_TRUE(plain->update_check);
    EXPECT_EQ(plain->content, scratch.path() / "content");
    EXPECT_EQ(plain->settings, scratch.path() / "config.kdl");

    // Naming the content is enough to stop the update check, even though the install is still
    // portable.
    auto with_files = choose_startup({ "--files", "/elsewhere" }, portable, environment);
    ASSERT_TRUE(with_files);
    EXPECT_FALSE(with_files->update_check);

    // A server named in the configuration file counts too.
    write_file(scratch.path() / "quillmere.kdl", "server \"example.org\"\n");
    auto configured = choose_startup({}, portable, environment);
    ASSERT_TRUE(configured) << configured.error().text();
    EXPECT_FALSE(configured->update_check);
    EXPECT_EQ(configured->server.host, "example.org");
}

TEST(Startup, EffectsLogFlag)
{
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    // Only an unset variable and exactly "0" mean off. The text is not read as a number, so "00"
    // turns the log on, and so does an empty value.
    const Case cases[] = { { std::nullopt, false }, { "0", false }, { "00", true }, { "", true }, { "1", true } };
    for (const Case& each : cases) {
        Environment environment = plain_environment();
        environment.effects = each.value;
        auto choices = choose_startup({}, std::nullopt, environment);
        ASSERT_TRUE(choices);
        EXPECT_EQ(choices->effects_log, each.on) << each.value.value_or("unset");
    }
}

TEST(Startup, ConfigurationFileErrorEndsStartUp)
{
    Scratch scratch;
    // The server has to be a quoted text, so a number is an error. It stops the start instead of
    // being skipped, and the message names the file at fault.
    write_file(scratch.path() / "bad.kdl", "server 12\n");
    auto choices = choose_startup({ "--config", (scratch.path() / "bad.kdl").string() }, std::nullopt, plain_environment());
    ASSERT_FALSE(choices);
    EXPECT_NE(choices.error().message.find("bad.kdl"), std::string::npos) << choices.error().message;
}

TEST(Startup, ScaleOption)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<ScaleOption> expected; // None: the error.
    };
    // An absent option and "auto" are different answers: the first is an empty ScaleOption, the
    // second one that holds an empty scale. Both ends of 1 to 8 are allowed. The first "--scale"
    // wins, so the 9 in the repeated case is never refused. NaN needs its own care because it
    // compares false with both limits. A missing value is an error here, unlike for "--server".
    const Case cases[] = {
        { {}, ScaleOption {} },
        { { "--scale", "auto" }, ScaleOption { std::optional<double> {} } },
        { { "--scale", "2.5" }, ScaleOption { 2.5 } },
        { { "--scale", "1" }, ScaleOption { 1.0 } },
        { { "--scale", "8" }, ScaleOption { 8.0 } },
        { { "--scale", "2", "--scale", "9" }, ScaleOption { 2.0 } },
        { { "--scale", "0.5" }, std::nullopt },
        { { "--scale", "9" }, std::nullopt },
        { { "--scale", "nan" }, std::nullopt },
        { { "--scale", "2x" }, std::nullopt },
        { { "--scale", "" }, std::nullopt },
        { { "--scale", "Auto" }, std::nullopt },
        { { "--scale" }, std::nullopt },
    };
    for (const Case& each : cases) {
        auto result = parse_scale_option(each.arguments);
        if (each.expected) {
            ASSERT_TRUE(result) << testing::PrintToString(each.arguments);
            EXPECT_EQ(*result, *each.expected) << testing::PrintToString(each.arguments);
        } else {
            ASSERT_FALSE(result) << testing::PrintToString(each.arguments);
            EXPECT_EQ(result.error().text(), "--scale takes auto or a number from 1 to 8");
        }
    }
}

TEST(Startup, RendererOption)
{
    struct Case {
        std::vector<std::string> arguments;
        // The outer level empty means an error is expected; the inner one empty means the option
        // was not given.
        std::optional<std::optional<std::uint8_t>> expected;
    };
    // The first case spells out the inner type because a bare {} would empty the outer level and
    // so expect an error. "gpu" and "discrete" both give 2, and upper case is refused.
    const Case cases[] = {
        { {}, std::optional<std::uint8_t> {} },
        { { "--renderer", "cpu" }, std::optional<std::uint8_t> { 0 } },
        { { "--renderer", "integrated" }, std::optional<std::uint8_t> { 1 } },
        { { "--renderer", "discrete" }, std::optional<std::uint8_t> { 2 } },
        { { "--renderer", "gpu" }, std::optional<std::uint8_t> { 2 } },
        { { "--renderer", "CPU" }, std::nullopt },
        { { "--renderer" }, std::nullopt },
    };
    for (const Case& each : cases) {
        auto result = parse_renderer_option(each.arguments);
        if (each.expected) {
            ASSERT_TRUE(result);
            EXPECT_EQ(*result, *each.expected);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), "--renderer takes cpu, integrated or discrete");
        }
    }
}

// The parsed options are laid over a copy of the saved settings. An absent option keeps the saved
// scale of 3.0, while "auto" clears it, which is why the parser keeps the two apart. The frame cap
// has no option in these calls and passes through.
TEST(Startup, GraphicsOptionsReplaceTheSettings)
{
    GraphicsSettings settings;
    settings.scale = 3.0;
    settings.frame_cap = 144;
    auto unchanged = parse_graphics_options(settings, std::vector<std::string> {});
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(*unchanged, settings);

    auto changed = parse_graphics_options(settings, std::vector<std::string> { "--scale", "auto", "--renderer", "cpu" });
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->scale, std::nullopt);
    EXPECT_EQ(changed->renderer, RendererChoice::Cpu);
    EXPECT_EQ(changed->frame_cap, 144u);

    // The renderer is read first, so its error wins.
    auto bad = parse_graphics_options(settings, std::vector<std::string> { "--scale", "9", "--renderer", "x" });
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "--renderer takes cpu, integrated or discrete");
}

// The context runs from the innermost entry to the outermost, so its last entry is the headline
// and the message comes last. A single cause is indented by four spaces without a number. Several
// are numbered from 0, and further lines of a cause are indented by seven, the width of "    0: ",
// to line up with its text.
TEST(Startup, ErrorLongForm)
{
    EXPECT_EQ(error_long_form(Error { "alone", {} }), "alone");
    EXPECT_EQ(error_long_form(Error { "inner", { "outer" } }), "outer\n\nCaused by:\n    inner");
    EXPECT_EQ(error_long_form(Error { "inner\nsecond line", { "middle", "outer" } }),
        "outer\n\nCaused by:\n"
        "    0: middle\n"
        "    1: inner\n"
        "       second line");
    EXPECT_EQ(error_long_form(Error { "a\nb", { "outer" } }), "outer\n\nCaused by:\n    a\n    b");
}

TEST(Builtins, ScramblingRoundTrips)
{
    // Eleven bytes make one full block of eight and a tail of three, so a partial last block is
    // covered too.
    std::vector<std::uint8_t> bytes = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    const auto original = bytes;
    scramble_in_place(bytes, 42);
    EXPECT_NE(bytes, original);
    // Only the same key restores the bytes. The result is a new value and bytes stays scrambled,
    // as the comparisons below need.
    EXPECT_EQ(unscramble(bytes, 42), original);
    // Each block of eight bytes has a mask of its own.
    EXPECT_EQ(bytes[0] ^ original[0], std::uint8_t(splitmix64_finalise(42)));
    // Byte 8 opens the second block, whose mask comes from the key plus a fixed step. XOR with the
    // original byte exposes the mask, and a block's first byte uses its lowest eight bits.
    EXPECT_EQ(bytes[8] ^ original[8], std::uint8_t(splitmix64_finalise(42 + 0x9E3779B97F4A7C15ull)));
}

// Runs the built-in values through the same parsers as the player's input, so a damaged one fails
// here and not at start-up. No connection is made.
TEST(Builtins, ValuesAreUsable)
{
    auto server = builtin_server_address();
    ASSERT_TRUE(server);
    EXPECT_TRUE(parse_server_option(*server));
    auto tls = protocol::tls_config_from_pem(builtin_ca_pem());
    EXPECT_TRUE(tls) << tls.error().text();
}

} // namespace
} // namespace qm::client
