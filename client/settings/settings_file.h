#pragma once
// The settings file: a KDL document of one node per setting, read once at
// start-up and written back at quit and when a dialog saves options.
//
// The reader accepts any KDL document and picks the nodes it knows, starting
// from `settings_file_defaults` and the graphics defaults; unknown nodes are
// passed over so that older and newer files both load. Single-value nodes are
// strict (a stray argument, property or children block is an error), list
// nodes take every argument, and nodes with properties ignore what they do
// not know. The first fault ends the reading with a `ContentError` naming
// the file, line and column.
//
// The writer formats every field itself, one node per line, in a fixed
// order. The file is replaced through a temporary file in the same folder,
// flushed and renamed, so a crash or a full disk never leaves a cut file.
//
// Loading never fails: a missing file is replaced by the import of the
// older client's files beside it (settings_import.h), and a file that is
// not a valid settings document (or is over MAX_SETTINGS_FILE_SIZE) gives
// the defaults and one line on standard error.

#include "client/settings/settings.h"
#include "content/format/document.h"
#include "types/error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// Larger settings files are refused unread; real ones are a few kilobytes.
inline constexpr std::size_t MAX_SETTINGS_FILE_SIZE = 16 * 1024 * 1024;

// Where loaded settings came from, which decides whether a half of them may
// stand in for what the game screen holds.
enum class SettingsOrigin : std::uint8_t {
    File,     // Read from the settings file.
    Defaults, // The file was there but broken: `settings_file_defaults`.
    Imported, // The file could not be read: the older files' import (or its defaults).
};

struct LoadedSettings {
    Settings settings;                            // The settings record.
    GraphicsSettings graphics;                    // The graphics part.
    SettingsOrigin origin = SettingsOrigin::File; // Where both came from.
};

enum class FileReadFault : std::uint8_t {
    Unreadable, // Missing, not permitted, not a file: as if there were none.
    TooLarge,   // There, but over MAX_SETTINGS_FILE_SIZE.
};

struct FileReadFailure {
    FileReadFault fault;
    std::string message; // The system's error text, or the size refused.
};

// Reads a file of this folder whole (the settings file or an older one),
// refusing one over MAX_SETTINGS_FILE_SIZE; stops reading one byte past the
// cap, so a file growing without end is refused too. What is not a regular
// file (a FIFO, a device, a folder) is unreadable, found so without waiting.
[[nodiscard]] std::expected<std::string, FileReadFailure> read_capped_file(const std::filesystem::path&);

// Reads a settings file whole, refusing one over MAX_SETTINGS_FILE_SIZE
// without reading it and one that is not UTF-8. Faults carry no position.
[[nodiscard]] content::ContentResult<content::Source> read_settings_source(const std::filesystem::path&);

// The nodes of the source's document onto the defaults; the first fault of
// syntax or of a node is the error.
[[nodiscard]] content::ContentResult<LoadedSettings> read_settings(const content::Source&);

// The whole document as the file holds it.
[[nodiscard]] std::string write_settings(const Settings&, const GraphicsSettings&);

// Makes the file's folder when it is missing, then replaces the file with
// the written document through a temporary file beside it.
[[nodiscard]] Status write_settings_file(const std::filesystem::path&, const Settings&, const GraphicsSettings&);

// Never fails: the file, else the defaults with "{path}: {error}; the
// settings are the defaults" on standard error when it is there but broken,
// else the older files' import when it cannot be read.
[[nodiscard]] LoadedSettings load_settings(const std::filesystem::path&);

// The import of the older client's files beside the settings file, for a
// settings file that cannot be read: its settings from "Korva.cfg" (the
// file defaults when there is none), its graphics from "quillmere.cfg".
[[nodiscard]] LoadedSettings import_older_settings(const std::filesystem::path& settings_path);

// Node readers. A boolean or number node holds one argument and nothing
// else (no further entries, no children); a number list takes every
// argument as an i32 and passes over properties.
[[nodiscard]] content::ContentResult<bool> read_bool_node(content::NodeReader&);
[[nodiscard]] content::ContentResult<std::int32_t> read_int_node(content::NodeReader&);
[[nodiscard]] content::ContentResult<std::vector<std::int32_t>> read_number_list(const content::NodeReader&);

// The low byte of a number the file holds in 32 bits where the program
// keeps a byte.
[[nodiscard]] std::uint8_t low_byte(std::int32_t number);

// Appends " {}" for each number: "open-dialogs" + " 3 4".
void append_number_list(std::span<const std::int32_t>, std::string&);

// The scale as the file writes it: "auto", or the shortest decimal text
// that reads back as the same number ("2", "1.5").
[[nodiscard]] std::string scale_text(const std::optional<double>& scale);

} // namespace qm::client
