#pragma once
// The configuration file: start-up options written as KDL nodes instead of
// on the command line.
//
// `merge_config_file` turns the file's nodes into command-line arguments
// appended after the real ones, so that the option parser sees one list and
// the command line wins over the file: an option whose text already stands
// anywhere in the list (as an option or as a value) is left out. Only option
// names and their kinds are known here; what each option means belongs to
// start-up.
//
//     server "example.org:7174"
//     files "content"          // a path: joined to the file's own folder
//     no-stretching #true

#include "content/format/document.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::content {

enum class OptionKind {
    String, // One string argument, passed on as it is.
    Path,   // One string argument, joined to the configuration file's folder.
    Flag,   // #true gives the option alone; #false gives nothing.
};

struct ConfigOption {
    std::string_view name; // The option without its leading "--", and the node's name.
    OptionKind kind;       // What the node's argument must be.
};

// Start-up's options. "--config" is not among them: `merge_config_file`
// handles it itself, and a `config` node is unknown.
inline constexpr std::array<ConfigOption, 8> startup_config_options = { {
    { "server", OptionKind::String },
    { "key", OptionKind::Path },
    { "ca", OptionKind::Path },
    { "files", OptionKind::Path },
    { "cfg", OptionKind::Path },
    { "no-stretching", OptionKind::Flag },
    { "renderer", OptionKind::String },
    { "scale", OptionKind::String },
} };

// One option that a file's node produced.
struct ProducedOption {
    std::string option;               // "--" and the option's name.
    std::optional<std::string> value; // Its value; absent for a flag.

    friend bool operator==(const ProducedOption&, const ProducedOption&) = default;
};

// The arguments (without the program's name) followed by the options of the
// configuration file: the one named after "--config", else the default file
// when it is a regular file. Without either the arguments come back as they
// are.
[[nodiscard]] ContentResult<std::vector<std::string>> merge_config_file(std::vector<std::string> arguments,
    const std::optional<std::filesystem::path>& default_path, std::span<const ConfigOption> table);

// The options of a configuration file in the order of its nodes; relative
// paths are joined to `folder`.
[[nodiscard]] ContentResult<std::vector<ProducedOption>> read_config_nodes(
    const Source&, std::span<const ConfigOption> table, const std::filesystem::path& folder);

} // namespace qm::content
