/*
 * Works out where the program finds its files, which server it contacts and what it trusts.
 * `read_environment` and `detect_portable_install` gather the surroundings, and `choose_startup`
 * combines them with the command line. It merges the configuration file first, because the later
 * choices read the merged list, and derives the crash log from the settings path. The renderer and
 * scale are parsed separately, on top of graphics settings handed in by the caller. Bad input
 * comes back as an error value, which `error_long_form` can turn into text.
 */
#include "client/shell/startup.h"

#include "client/shell/builtins.h"
#include "content/config_file.h"
#include "protocol/wire.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace qm::client {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment_text(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate the pointer. A
    // variable set to nothing gives an empty string, not none.
    return std::string(value);
}

bool names_regular_file(const fs::path& path)
{
    // With an error code the query does not throw for a file system error; a path that cannot be
    // examined simply counts as no regular file. Symbolic links are followed.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool exists_as_anything(const fs::path& path)
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link still counts as existing. A
    // lookup that fails, for example in a folder that may not be searched, counts as absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Decimal, 0 to 65535, with an optional leading '+'.
Result<std::uint16_t> parse_port(std::string_view text)
{
    // std::from_chars does not accept a plus sign, so one is removed here: "+80" gives 80, while
    // "++80" is refused.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return fail("an empty number");
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // "70000" is a valid number that does not fit 16 bits, and gets its own message.
    if (error == std::errc::result_out_of_range)
        return fail("the number {} is too large for a port", text);
    // Parsing stops at the first character that is not a digit, so the end must be checked as
    // well: "80x" would otherwise pass as 80.
    if (error != std::errc() || end != text.data() + text.size())
        return fail("{} is not a decimal number", text);
    return port;
}

} // namespace

std::optional<PortableInstall> find_portable_install(const fs::path& executable)
{
    const fs::path folder = executable.parent_path();
    if (folder.empty())
        return std::nullopt;
    fs::path content = folder / "quillmere.dat";
    // Only a regular file counts as the pack; a folder named "quillmere.dat" is passed over in
    // favour of "content".
    if (!names_regular_file(content))
        content = folder / "content";
    if (!exists_as_anything(content))
        return std::nullopt;
    return PortableInstall { folder, content };
}

std::optional<PortableInstall> detect_portable_install()
{
    std::error_code error;
    // The link holds the path of the running executable, however the program was called.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    return find_portable_install(executable);
}

Environment read_environment()
{
    Environment environment;
    environment.home = environment_text("HOME");
    environment.xdg_config_home = environment_text("XDG_CONFIG_HOME");
    environment.xdg_cache_home = environment_text("XDG_CACHE_HOME");
    // Only its presence matters, so an empty value counts as set.
    environment.compose_cache_named = std::getenv("XCOMPOSECACHE") != nullptr;
    environment.effects = environment_text("KORVA_EFFECTS");
    // A value that is not valid UTF-8 is treated as unset, which leaves the effects log off in
    // `choose_startup`.
    if (environment.effects && !protocol::is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(environment.effects->data()), environment.effects->size())))
        environment.effects.reset();
#ifdef QM_BUILD_CONTENT_DIR
    environment.build_content = QM_BUILD_CONTENT_DIR;
#else
    // A relative path, so it is looked up from the working folder.
    environment.build_content = "content";
#endif
    return environment;
}

std::optional<std::string> option_value(std::span<const std::string> arguments, std::string_view name)
{
    const auto found = std::find(arguments.begin(), arguments.end(), name);
    // Finding the name in last place gives none, although `has_argument` is true for it; the scale
    // and renderer parsers use this difference to report a missing value.
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    // Taken as it stands, even when it looks like an option: in "--cfg --ca x" the value of
    // "--cfg" is "--ca".
    return *(found + 1);
}

bool has_argument(std::span<const std::string> arguments, std::string_view name)
{
    return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

std::optional<fs::path> compose_cache_folder(const Environment& environment)
{
    if (environment.compose_cache_named)
        return std::nullopt;
    // The base directory rules ignore a relative XDG_CACHE_HOME.
    if (environment.xdg_cache_home && fs::path(*environment.xdg_cache_home).is_absolute())
        return fs::path(*environment.xdg_cache_home) / "quillmere" / "compose";
    // An empty HOME would give a path relative to the working folder, so it counts as unset.
    if (environment.home && !environment.home->empty())
        return fs::path(*environment.home) / ".cache" / "quillmere" / "compose";
    return std::nullopt;
}

std::optional<fs::path> default_config_path(const std::optional<PortableInstall>& portable, const Environment& environment)
{
    if (portable) {
        fs::path beside = portable->folder / "quillmere.kdl";
        // A portable install without this file falls through to the user's own configuration.
        if (names_regular_file(beside))
            return beside;
    }
    if (environment.xdg_config_home)
        return fs::path(*environment.xdg_config_home) / "quillmere" / "quillmere.kdl";
    if (environment.home)
        return fs::path(*environment.home) / ".config" / "quillmere" / "quillmere.kdl";
    return std::nullopt;
}

Result<ServerAddress> parse_server_option(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return ServerAddress { std::string(text), default_server_port };
    // "host:7200" gives port 7200, and "host" alone takes the default above. "host:" is an error,
    // not the default, because the text after the colon is empty.
    TRY_ASSIGN(const std::uint16_t port, with_context(parse_port(text.substr(colon + 1)), "--server's port"));
    return ServerAddress { std::string(text.substr(0, colon)), port };
}

fs::path settings_file_path(
    std::span<const std::string> arguments, const std::optional<PortableInstall>& portable, const Environment& environment)
{
    if (auto cfg = option_value(arguments, "--cfg"))
        return fs::path(*cfg);
    if (auto files = option_value(arguments, "--files")) {
        const fs::path path(*files);
        // A pack is a file, so the settings go beside it. Any other path is taken as a folder,
        // even one that does not exist yet.
        if (names_regular_file(path))
            return path.parent_path() / "config.kdl";
        return path / "config.kdl";
    }
    if (portable)
        return portable->folder / "config.kdl";
    const fs::path data = fs::path(".local") / "share" / "quillmere" / "config.kdl";
    if (environment.home)
        return fs::path(*environment.home) / data;
    return data;
}

fs::path crash_log_path(const fs::path& settings_path)
{
    // Follows the settings file wherever "--cfg" or "--files" puts it. For a bare file name the
    // parent is empty, and the log lands in the working folder.
    return settings_path.parent_path() / "quillmere-crash.log";
}

fs::path recordings_folder(const fs::path& settings_path)
{
    return settings_path.parent_path() / "recordings";
}

EarlyAction early_action(std::span<const std::string> command_line)
{
    // The order of the tests decides, not the order of the arguments: "--version --help" asks for
    // the usage text.
    if (has_argument(command_line, "--install-desktop"))
        return EarlyAction::InstallDesktop;
    if (has_argument(command_line, "-h") || has_argument(command_line, "--help"))
        return EarlyAction::Usage;
    if (has_argument(command_line, "--version"))
        return EarlyAction::Version;
    return EarlyAction::None;
}

Result<StartupChoices> choose_startup(
    std::vector<std::string> command_line, const std::optional<PortableInstall>& portable, const Environment& environment)
{
    StartupChoices choices;
    auto merged = content::merge_config_file(
        std::move(command_line), default_config_path(portable, environment), content::startup_config_options);
    if (!merged)
        return fail(content::describe_content_error(merged.error()));
    choices.arguments = std::move(*merged);
    // A view into `choices.arguments`, so that list must not change while the choices below are
    // made.
    const std::span<const std::string> arguments = choices.arguments;

    // "--ca" wins when "--key" is given too.
    if (auto ca = option_value(arguments, "--ca"))
        choices.trust = trust::CaFile { *ca };
    else if (option_value(arguments, "--key"))
        choices.trust = trust::KeyFile {};
    else
        choices.trust = trust::BuiltIn { builtin_ca_pem() };

    // Read even when "--server" is given, so a failure here ends start-up in either case. The
    // address goes through the same parser and may carry a port.
    TRY_ASSIGN(const std::string builtin_server, builtin_server_address());
    const std::string server_text = option_value(arguments, "--server").value_or(builtin_server);
    TRY_ASSIGN(choices.server, parse_server_option(server_text));

    if (auto files = option_value(arguments, "--files"))
        choices.content = *files;
    else if (portable)
        choices.content = portable->content;
    else
        choices.content = environment.build_content;

    choices.settings = settings_file_path(arguments, portable, environment);
    choices.crash_log = crash_log_path(choices.settings);
    choices.no_stretching_option = has_argument(arguments, "--no-stretching");
    // Any set value other than "0" turns the log on, the empty one included.
    choices.effects_log = environment.effects.has_value() && *environment.effects != "0";
    choices.update_check
        = portable.has_value() && !option_value(arguments, "--server") && !option_value(arguments, "--files");
    return choices;
}

Result<ScaleOption> parse_scale_option(std::span<const std::string> arguments)
{
    if (!has_argument(arguments, "--scale"))
        return ScaleOption {};
    const auto value = option_value(arguments, "--scale");
    // The outer optional is filled and the inner one empty, which means automatic; an empty outer
    // one would mean that the option was not given.
    if (value == "auto")
        return ScaleOption { std::optional<double> {} };
    if (value && !value->empty()) {
        std::string_view text = *value;
        if (text.starts_with('+'))
            text.remove_prefix(1);
        double scale = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
        // The range test also refuses "nan" and "inf", which std::from_chars accepts: NaN fails
        // both comparisons and infinity exceeds 8. Trailing text, as in "1.5x", fails the test of
        // the end.
        if (error == std::errc() && end == text.data() + text.size() && scale >= 1.0 && scale <= 8.0)
            return ScaleOption { std::optional<double> { scale } };
    }
    return fail("--scale takes auto or a number from 1 to 8");
}

Result<std::optional<std::uint8_t>> parse_renderer_option(std::span<const std::string> arguments)
{
    if (!has_argument(arguments, "--renderer"))
        return std::optional<std::uint8_t> {};
    // With no value after the option, none of the comparisons match and the error at the end is
    // returned.
    const auto value = option_value(arguments, "--renderer");
    if (value == "cpu")
        return std::optional<std::uint8_t> { 0 };
    if (value == "integrated")
        return std::optional<std::uint8_t> { 1 };
    if (value == "discrete" || value == "gpu")
        return std::optional<std::uint8_t> { 2 };
    return fail("--renderer takes cpu, integrated or discrete");
}

Result<GraphicsSettings> parse_graphics_options(GraphicsSettings graphics, std::span<const std::string> arguments)
{
    // An option that is absent leaves the stored setting as it was. An error in either option
    // returns no settings at all, not a half-changed set.
    TRY_ASSIGN(const std::optional<std::uint8_t> renderer, parse_renderer_option(arguments));
    if (renderer)
        graphics.renderer = *renderer == 0 ? RendererChoice::Cpu : *renderer == 1 ? RendererChoice::Integrated : RendererChoice::Discrete;
    TRY_ASSIGN(const ScaleOption scale, parse_scale_option(arguments));
    // This tests only whether the option was given. The inner value may be empty, and then
    // replaces a stored fixed scale with the automatic one.
    if (scale)
        graphics.scale = *scale;
    return graphics;
}

std::string error_long_form(const Error& error)
{
    // Outermost first: the context chain is kept innermost first, and the
    // error's own message is the innermost cause.
    std::vector<std::string_view> chain;
    for (auto it = error.context.rbegin(); it != error.context.rend(); ++it)
        chain.push_back(*it);
    chain.push_back(error.message);

    // The chain is never empty, because the error's own message is always added.
    std::string text(chain.front());
    if (chain.size() == 1)
        return text;
    text += "\n\nCaused by:";
    // A single cause needs no number. With two, the lines below the heading read "    0: reading
    // a.pem" and "    1: no such file", the innermost cause last.
    const bool numbered = chain.size() > 2;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // Seven spaces match the numbered prefix, a number padded to five plus a colon and a
        // space; four match the plain one. Further lines of a cause thus align with its first.
        const std::string_view indent = numbered ? "       " : "    ";
        text += numbered ? fmt::format("\n{:>5}: ", i - 1) : std::string("\n    ");
        std::string_view cause = chain[i];
        // Each pass copies one line with its break and indents the next; what follows the last
        // break is added after the loop.
        for (std::size_t line_end; (line_end = cause.find('\n')) != std::string_view::npos;) {
            text += cause.substr(0, line_end);
            text += '\n';
            text += indent;
            cause.remove_prefix(line_end + 1);
        }
        text += cause;
    }
    return text;
}

} // namespace qm::client
