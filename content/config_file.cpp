/*
 * Turns the nodes of a KDL configuration file into start-up arguments. `merge_config_file` chooses
 * the file, has `read_config_nodes` check its nodes against the option table, and appends what
 * they produce to the list it was given. The first fault found ends the run with an error, so a
 * half-read file never adds arguments.
 */
#include "content/config_file.h"

#include "content/format/reading.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace qm::content {

namespace {

const ConfigOption* find_option(std::span<const ConfigOption> table, std::string_view name)
{
    for (const ConfigOption& option : table)
        if (option.name == name)
            return &option;
    return nullptr;
}

} // namespace

ContentResult<std::vector<ProducedOption>> read_config_nodes(
    const Source& source, std::span<const ConfigOption> table, const std::filesystem::path& folder)
{
    TRY_ASSIGN(const kdl::Document document, parse_source(source));
    std::vector<ProducedOption> produced;
    for (const kdl::Node node : document.nodes()) {
        NodeReader reader(source, node);
        const ConfigOption* option = find_option(table, node.name());
        if (!option)
            return fault_at_node(reader, fmt::format("unknown `{}`", node.name()));
        const std::string option_text = "--" + std::string(node.name());
        const bool seen = std::any_of(
            produced.begin(), produced.end(), [&](const ProducedOption& earlier) { return earlier.option == option_text; });
        if (seen)
            return fault_at_node(reader, fmt::format("`{}` given twice", node.name()));
        TRY_ASSIGN(const SourceEntry argument, next_argument(reader));

        // Stays empty for a flag set to #false, which is how such a node passes the checks yet
        // adds nothing.
        std::optional<ProducedOption> result;
        switch (option->kind) {
        case OptionKind::String: {
            TRY_ASSIGN(std::string value, expect_string(argument));
            result = ProducedOption { option_text, std::move(value) };
            break;
        }
        case OptionKind::Path: {
            // With the folder `/etc/app`, `files "content"` gives `--files` and
            // `/etc/app/content`.
            TRY_ASSIGN(const std::string value, expect_string(argument));
            // An absolute value replaces the folder.
            result = ProducedOption { option_text, (folder / value).string() };
            break;
        }
        case OptionKind::Flag: {
            // `get_if` returns a pointer into `data`, so the value needs a name that outlives the
            // test.
            const kdl::Data data = argument.entry.data();
            const bool* value = std::get_if<bool>(&data);
            if (!value)
                return fault_at_entry(argument, "#true or #false expected");
            if (*value)
                result = ProducedOption { option_text, std::nullopt };
            break;
        }
        }
        TRY(finish_leaf_node(reader));
        if (result)
            produced.push_back(std::move(*result));
    }
    return produced;
}

ContentResult<std::vector<std::string>> merge_config_file(std::vector<std::string> arguments,
    const std::optional<std::filesystem::path>& default_path, std::span<const ConfigOption> table)
{
    std::filesystem::path path;
    // The first "--config" counts, and it stays in the returned list together with its file.
    const auto config = std::find(arguments.begin(), arguments.end(), "--config");
    if (config != arguments.end()) {
        if (config + 1 == arguments.end())
            return std::unexpected(ContentError { "--config", std::nullopt, "needs a file" });
        path = *(config + 1);
    } else {
        // Taking an `error_code` keeps the check from throwing: a default file that is absent or
        // can't be examined means no configuration, not a failure.
        std::error_code error;
        if (!default_path || !std::filesystem::is_regular_file(*default_path, error))
            return arguments;
        path = *default_path;
    }
    TRY_ASSIGN(const Source source, read_source(path.string()));
    // A bare file name such as `app.kdl` has an empty parent path, so its relative values stay
    // relative to the working directory.
    TRY_ASSIGN(const std::vector<ProducedOption> options, read_config_nodes(source, table, path.parent_path()));
    for (const ProducedOption& option : options) {
        // Skipping here drops the option and its value together. Given `--files other`, the file's
        // `files "content"` adds neither part.
        if (std::find(arguments.begin(), arguments.end(), option.option) != arguments.end())
            continue;
        arguments.push_back(option.option);
        if (option.value)
            arguments.push_back(*option.value);
    }
    return arguments;
}

} // namespace qm::content
