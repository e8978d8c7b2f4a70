// qmtool settings FILE: reads a settings file and prints it as the client
// writes it, or its error (exit 1).
// qmtool settings --import FOLDER: imports the older client's settings files
// in FOLDER, as the client does when it finds no settings file there, and
// prints the resulting settings file.

#include "client/settings/settings_file.h"
#include "tools/qmtool/command.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int run_settings(qmtool::Arguments arguments)
{
    if (arguments.size() == 2 && arguments[0] == "--import") {
        const auto imported = qm::client::import_older_settings(std::filesystem::path(arguments[1]) / "config.kdl");
        fmt::print("{}", qm::client::write_settings(imported.settings, imported.graphics));
        return 0;
    }
    if (arguments.size() != 1 || arguments[0].starts_with("--"))
        return qmtool::usage_error("settings");
    const auto loaded = [&]() -> qm::content::ContentResult<qm::client::LoadedSettings> {
        TRY_ASSIGN(const auto source, qm::client::read_settings_source(std::string(arguments[0])));
        return qm::client::read_settings(source);
    }();
    if (!loaded) {
        fmt::print(stderr, "{}\n", qm::content::describe_content_error(loaded.error()));
        return 1;
    }
    fmt::print("{}", qm::client::write_settings(loaded->settings, loaded->graphics));
    return 0;
}

const bool registered_settings = qmtool::register_command(
    { "settings", "FILE | --import FOLDER", "print a settings file, or the import of older ones, as the client writes it", run_settings });

} // namespace
