#pragma once
// Start-up's choices: which install this is, which configuration file to
// merge, the server, the trust, the content, the settings file and the crash
// log, and the options that the window reads later.
//
// Everything here is a pure function of the command line, the environment
// and what lies on disk, so that each case of the path rules can be tested
// without starting the program. Loading the content, building the game
// screen and running the window come after these choices (program.h).
//
// Options are looked up by exact, case-sensitive comparison of whole
// arguments; the first occurrence counts, and an option that is the last
// argument has no value. "--install-desktop", "-h" and "--help" are looked for
// on the command line as given; every other option on the list merged with
// the configuration file, whose options come after the command line's.

#include "client/net/native.h"
#include "client/settings/settings.h"
#include "types/error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::client {

inline constexpr std::string_view usage_text
    = "usage: quillmere [--install-desktop] [--config FILE] [--server HOST[:PORT]] [--key proxy_key.json | --ca ca.pem] "
      "[--files DIR] [--cfg FILE] [--no-stretching] [--renderer cpu|integrated|discrete] [--scale auto|N]";

inline constexpr std::uint16_t default_server_port = 7174;

// A portable install: the program's folder holds its content.
struct PortableInstall {
    std::filesystem::path folder;  // The folder of the running executable.
    std::filesystem::path content; // "quillmere.dat" there when a regular file, else "content" there.
};

// Portable when the content path beside the executable exists, whatever it is.
std::optional<PortableInstall> find_portable_install(const std::filesystem::path& executable);

// The same for the running executable; none when its path cannot be found.
std::optional<PortableInstall> detect_portable_install();

// What start-up reads from the environment, gathered once so that tests
// can give their own.
struct Environment {
    std::optional<std::string> home;            // $HOME.
    std::optional<std::string> xdg_config_home; // $XDG_CONFIG_HOME.
    std::optional<std::string> xdg_cache_home;  // $XDG_CACHE_HOME.
    bool compose_cache_named = false;           // $XCOMPOSECACHE is set: libX11 keeps its compose tables there.
    std::optional<std::string> effects;         // $KORVA_EFFECTS, when set to valid text.
    std::filesystem::path build_content;        // The generated content of the build tree.
};

Environment read_environment();

// The argument after the first one equal to `name`; none when `name` is
// absent or last.
std::optional<std::string> option_value(std::span<const std::string> arguments, std::string_view name);

bool has_argument(std::span<const std::string> arguments, std::string_view name);

// The configuration file read when "--config" names none; none when no
// rule applies. XDG_CONFIG_HOME decides even when the file is missing there.
std::optional<std::filesystem::path> default_config_path(const std::optional<PortableInstall>&, const Environment&);

// Where libX11 may keep the parsed compose table of the player's locale
// between starts: quillmere/compose in the XDG cache folder ($XDG_CACHE_HOME
// when absolute, else ~/.cache). None when XCOMPOSECACHE already names a
// place or no cache folder is known.
std::optional<std::filesystem::path> compose_cache_folder(const Environment&);

// "HOST[:PORT]" split at the first colon; the port is decimal, 0 to 65535,
// with an optional leading '+', and 7174 when there is no colon.
[[nodiscard]] Result<ServerAddress> parse_server_option(std::string_view);

// The settings file: "--cfg"; else beside a "--files" pack or inside a
// "--files" folder; else beside a portable executable; else under
// ".local/share/quillmere" in HOME, or relative to the working folder
// without HOME.
std::filesystem::path settings_file_path(
    std::span<const std::string> arguments, const std::optional<PortableInstall>&, const Environment&);

// "quillmere-crash.log" beside the settings file.
std::filesystem::path crash_log_path(const std::filesystem::path& settings_path);

// The folder of recordings beside the settings file.
std::filesystem::path recordings_folder(const std::filesystem::path& settings_path);

namespace trust {
struct CaFile {
    std::filesystem::path path; // As given to "--ca".
};
// The older wire's key file: always refused, once the content has loaded.
struct KeyFile { };
struct BuiltIn {
    std::string pem; // The built-in certificate, unscrambled.
};
} // namespace trust

using TrustChoice = std::variant<trust::CaFile, trust::KeyFile, trust::BuiltIn>;

// The choices of steps that come before anything is loaded.
struct StartupChoices {
    std::vector<std::string> arguments; // The command line merged with the configuration file.
    TrustChoice trust;                  // Where the server's certificate is checked against.
    ServerAddress server;               // Host and port of the log-in server.
    std::filesystem::path content;      // The content folder or pack.
    std::filesystem::path settings;     // The settings file.
    std::filesystem::path crash_log;    // Beside the settings file.
    bool no_stretching_option = false;  // "--no-stretching" among the arguments.
    bool effects_log = false;           // KORVA_EFFECTS set and not "0".
    bool update_check = false;          // Portable, and neither "--server" nor "--files" given.
};

// What "-h", "--help" or "--install-desktop" on the command line asks for.
enum class EarlyAction {
    None,
    InstallDesktop,
    Usage,
    Version, // "--version": the program's name and version on standard output, status 0.
};

EarlyAction early_action(std::span<const std::string> command_line);

// Steps 4 to 11 of start-up: the configuration file merge and every choice
// that follows from the merged list.
[[nodiscard]] Result<StartupChoices> choose_startup(
    std::vector<std::string> command_line, const std::optional<PortableInstall>&, const Environment&);

// The refusal of "--key", reported only after the content has loaded so
// that a content error shows first.
inline constexpr std::string_view key_refusal
    = "no CA to trust: --ca ca.pem (the 7.72 wire, --key, needs a client built with --features legacy-wire)";

// "--scale": not given (none), automatic (a none inside) or a fixed scale.
using ScaleOption = std::optional<std::optional<double>>;

[[nodiscard]] Result<ScaleOption> parse_scale_option(std::span<const std::string> arguments);

// "--renderer": none, or 0 the CPU, 1 an integrated GPU, 2 a discrete GPU.
[[nodiscard]] Result<std::optional<std::uint8_t>> parse_renderer_option(std::span<const std::string> arguments);

// The settings' graphics with the command line's renderer and scale put in.
[[nodiscard]] Result<GraphicsSettings> parse_graphics_options(GraphicsSettings, std::span<const std::string> arguments);

// The long form of a start-up error: the outermost message, then, when it
// has causes, an empty line, "Caused by:" and each cause on its own line.
std::string error_long_form(const Error&);

} // namespace qm::client
