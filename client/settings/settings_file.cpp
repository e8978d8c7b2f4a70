/*
 * Turns settings text into a `LoadedSettings` and back, and chooses what to start from when the
 * text cannot be used. `load_settings` reads the file under a size cap, parses it and hands each
 * top-level node to `read_node`, which writes into a record already filled with defaults, so an
 * absent node leaves its default. A fault in one node gives up the whole record for the defaults,
 * while an unreadable file leads to the older files. `write_settings` spells the nodes that
 * `read_node` looks for, so a name has to change in both.
 */
#include "client/settings/settings_file.h"

#include "client/settings/settings_import.h"
#include "content/files.h"
#include "content/format/kdl.h"
#include "types/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sys/stat.h>
#include <system_error>

namespace qm::client {

namespace {

using content::ContentResult;
using content::NodeReader;
using content::Source;
using content::SourceEntry;

// Ties the message to the entry's offset in its source, so that the report points at the offending
// value. The result is a bare `std::unexpected`, which converts to a `ContentResult` of whatever
// type the caller returns.
std::unexpected<content::ContentError> fault_at(const SourceEntry& entry, std::string message)
{
    return std::unexpected(content::error_at(*entry.source, entry.entry.offset(), std::move(message)));
}

ContentResult<bool> expect_bool(const SourceEntry& entry)
{
    // The value is held in a local because `get_if` returns a pointer into it. Only a boolean
    // passes: a string or a number is a fault and is not converted.
    const content::kdl::Data data = entry.entry.data();
    const bool* value = std::get_if<bool>(&data);
    if (!value)
        return fault_at(entry, "#true or #false expected");
    return *value;
}

// The property's value through `expect`, or `fallback` when it is absent.
template<typename T, typename Expect>
ContentResult<T> optional_property(NodeReader& reader, std::string_view key, T fallback, Expect expect)
{
    // Absent and wrong are kept apart: a missing property gives the fallback, but one that is
    // present with a value `expect` refuses is passed up as a fault, so a typing error does not
    // quietly turn into a default.
    TRY_ASSIGN(const auto entry, content::find_property(reader, key));
    if (!entry)
        return fallback;
    return expect(*entry);
}

ContentResult<std::int32_t> int_property(NodeReader& reader, std::string_view key, std::int32_t fallback = 0)
{
    return optional_property(reader, key, fallback, content::expect_integer<std::int32_t>);
}

ContentResult<bool> bool_property(NodeReader& reader, std::string_view key, bool fallback = false)
{
    return optional_property(reader, key, fallback, expect_bool);
}

// An absent property gives an empty optional, while an empty string gives a set one, so callers
// can tell "not given" from "given as nothing".
ContentResult<std::optional<std::string>> string_property(NodeReader& reader, std::string_view key)
{
    TRY_ASSIGN(const auto entry, content::find_property(reader, key));
    if (!entry)
        return std::optional<std::string> {};
    TRY_ASSIGN(std::string text, content::expect_string(*entry));
    return std::optional<std::string> { std::move(text) };
}

// A page the file names replaces the built-in one; it must be an https
// address the browser may be given, since the program opens it unasked.
ContentResult<void> read_page(NodeReader& reader, std::string_view key, std::string& page)
{
    TRY_ASSIGN(const auto entry, content::find_property(reader, key));
    if (!entry)
        return {};
    TRY_ASSIGN(std::string address, content::expect_string(*entry));
    // The address is tested before `page` is assigned. A refused address is a fault for the whole
    // file, unlike an unknown renderer word or an out-of-range scale, which `read_graphics`
    // tolerates.
    if (!is_product_page(address))
        return fault_at(*entry,
            fmt::format("an https address of at most {} bytes, without spaces, quotes or control characters, expected",
                web_address_limit));
    page = std::move(address);
    return {};
}

ContentResult<void> read_product_pages(NodeReader& reader, ProductPages& pages)
{
    TRY(read_page(reader, "information", pages.information));
    TRY(read_page(reader, "front-page", pages.front_page));
    return read_page(reader, "registration", pages.registration);
}

// Gives none unless the entire text is one number in range. `from_chars` ignores the locale, so
// the decimal sign is a point on every system, matching what `scale_text` writes.
std::optional<double> parse_scale(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // `from_chars` stops at the first character it cannot use and still reports success: "2x"
    // gives 2 with `end` at the x. Comparing `end` with the end of the text refuses such input.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    // The range test is negated so that NaN, which `from_chars` reads from "nan", is refused too:
    // its comparisons are false, so `value < MIN_SCALE || value > MAX_SCALE` would let it through.
    if (!(value >= MIN_SCALE && value <= MAX_SCALE))
        return std::nullopt;
    return value;
}

// Words that are not known do not count as faults: the renderer then becomes discrete, the present
// mode vsync and the filter sharp. A property of the wrong type still refuses the file. Absent
// properties leave the members as they are.
ContentResult<void> read_graphics(NodeReader& reader, GraphicsSettings& graphics)
{
    TRY_ASSIGN(const auto renderer, string_property(reader, "renderer"));
    if (renderer)
        graphics.renderer = *renderer == "cpu" ? RendererChoice::Cpu
            : *renderer == "integrated"        ? RendererChoice::Integrated
                                               : RendererChoice::Discrete;
    TRY_ASSIGN(const auto present, string_property(reader, "present"));
    if (present)
        graphics.present_mode = *present == "unlimited" ? PresentMode::Unlimited
            : *present == "mailbox"                     ? PresentMode::Mailbox
                                                        : PresentMode::Vsync;
    TRY_ASSIGN(const auto frame_cap, content::find_property(reader, "frame-cap"));
    if (frame_cap) {
        TRY_ASSIGN(const auto cap, content::expect_integer<std::uint32_t>(*frame_cap));
        // Clamped on reading, so a hand-edited 5 becomes 10 and 500 becomes 240, while 0 stays
        // uncapped.
        graphics.frame_cap = clamp_frame_cap(cap);
    }
    TRY_ASSIGN(const auto scale, string_property(reader, "scale"));
    // "auto" is handled by itself because it has to clear a number set by an earlier `graphics`
    // node. Text that is neither "auto" nor a number from 1 to 8, such as "9", leaves the scale as
    // it was.
    if (scale) {
        if (*scale == "auto") {
            graphics.scale = std::nullopt;
        } else if (const auto number = parse_scale(*scale)) {
            graphics.scale = *number;
        }
    }
    TRY_ASSIGN(const auto filter, string_property(reader, "filter"));
    if (filter)
        graphics.filter = *filter == "nearest" ? ScaleFilter::Nearest : ScaleFilter::Sharp;
    TRY_ASSIGN(graphics.connection_info, bool_property(reader, "connection-info", graphics.connection_info));
    TRY_ASSIGN(graphics.framerate, bool_property(reader, "framerate", graphics.framerate));
    return {};
}

// What one document has done so far that happens once per document.
struct ReadingState {
    bool hotkeys_reset = false; // The first `hotkey` node emptied the table.
    bool lists_reset = false;   // The first `white` or `ignore` node emptied both lists.
};

// Finds the member a boolean node sets, or gives null so that `read_node` can try the next kind.
// The pointer leads into `settings` and is good only while that record lives. A switch added here
// is read without further code, but `write_settings` needs a line of its own for it.
bool* bool_field(Settings& settings, std::string_view name)
{
    Options& options = settings.options;
    if (name == "test-server")
        return &options.test_server;
    if (name == "windows-mouse-pointer")
        return &options.windows_mouse_pointer;
    if (name == "light-effects")
        return &options.light_effects;
    if (name == "textual-effects")
        return &options.textual_effects;
    if (name == "no-stretching")
        return &options.no_stretching;
    if (name == "classic-control")
        return &options.classic_control;
    if (name == "wasd")
        return &settings.wasd;
    if (name == "auto-chase-off")
        return &options.auto_chase_off;
    if (name == "secure-mode")
        return &settings.secure_mode;
    if (name == "buddy-hide-offline")
        return &options.vip_hide_offline;
    if (name == "show-new-hints")
        return &options.show_new_hints;
    if (name == "level-bar")
        return &options.level_bar;
    if (name == "magic-level-bar")
        return &options.magic_level_bar;
    return nullptr;
}

// The same lookup for nodes with one 32-bit number. `creature-info` is absent because its member
// is a byte, so a pointer to it would have the wrong type; `read_node` narrows it instead.
std::int32_t* int_field(Settings& settings, std::string_view name)
{
    if (name == "confine-framerate")
        return &settings.confine_framerate;
    if (name == "console-height")
        return &settings.console_height;
    if (name == "automap-zoom")
        return &settings.automap_zoom;
    if (name == "last-motd")
        return &settings.last_motd;
    if (name == "attack-mode")
        return &settings.attack_mode;
    if (name == "chase-mode")
        return &settings.chase_mode;
    if (name == "engine")
        return &settings.engine;
    return nullptr;
}

// The lookup for lists kept as 32-bit numbers. `known-hints` and `buddy-sort` are lists in the
// file too, but are stored as bytes and so have branches of their own.
std::vector<std::int32_t>* list_field(Settings& settings, std::string_view name)
{
    if (name == "open-dialogs")
        return &settings.open_dialogs;
    if (name == "open-channels")
        return &settings.open_channels;
    return nullptr;
}

// Applies one node on top of what the record holds. The three field lookups come first, then the
// nodes with a shape of their own. Since nodes are applied in file order, the last of several
// `wasd` or `window` nodes wins, whereas `vip` and `column-window` nodes add up.
ContentResult<void> read_node(const Source& source, content::kdl::Node node, LoadedSettings& loaded, ReadingState& state)
{
    Settings& settings = loaded.settings;
    Options& options = settings.options;
    NodeReader reader(source, node);
    const std::string_view name = node.name();

    if (bool* field = bool_field(settings, name)) {
        TRY_ASSIGN(*field, read_bool_node(reader));
        return {};
    }
    if (std::int32_t* field = int_field(settings, name)) {
        TRY_ASSIGN(*field, read_int_node(reader));
        return {};
    }
    if (std::vector<std::int32_t>* field = list_field(settings, name)) {
        TRY_ASSIGN(*field, read_number_list(reader));
        return {};
    }
    if (name == "creature-info") {
        TRY_ASSIGN(const auto number, read_int_node(reader));
        options.creature_info = low_byte(number);
        return {};
    }
    if (name == "known-hints") {
        TRY_ASSIGN(const auto hints, read_number_list(reader));
        // The list replaces the earlier hints instead of adding to them, so a `known-hints` node
        // without numbers means that none was given.
        options.known_hints.clear();
        std::ranges::transform(hints, std::back_inserter(options.known_hints), low_byte);
        return {};
    }
    if (name == "buddy-sort") {
        TRY_ASSIGN(const auto keys, read_number_list(reader));
        // All three keys are needed to fill the array. With another count, such as `buddy-sort 2
        // 1`, the order stays what it was and the file still loads.
        if (keys.size() == 3)
            options.vip_sort = { low_byte(keys[0]), low_byte(keys[1]), low_byte(keys[2]) };
        return {};
    }
    if (name == "window") {
        // Properties left out of the node become 0 or false, not the initialisers of
        // `WindowPlacement`: without `width` the width is 0, not 600. The node is gathered in a
        // local and stored whole, so nothing of an earlier placement remains.
        WindowPlacement window;
        TRY_ASSIGN(window.x, int_property(reader, "x"));
        TRY_ASSIGN(window.y, int_property(reader, "y"));
        TRY_ASSIGN(window.width, int_property(reader, "width"));
        TRY_ASSIGN(window.height, int_property(reader, "height"));
        TRY_ASSIGN(window.maximised, bool_property(reader, "maximised"));
        settings.window = window;
        return {};
    }
    if (name == "fullscreen") {
        FullscreenMode fullscreen;
        TRY_ASSIGN(fullscreen.width, int_property(reader, "width"));
        TRY_ASSIGN(fullscreen.height, int_property(reader, "height"));
        TRY_ASSIGN(fullscreen.depth, int_property(reader, "depth"));
        settings.fullscreen = fullscreen;
        return {};
    }
    if (name == "messages") {
        MessageFilters& messages = settings.messages;
        // Each filter falls back to its present value, not to false as the fields of `window` do.
        // The defaults here are mostly true, so a node that names only `time-stamps` has to leave
        // info, event, status and private messages on.
        TRY_ASSIGN(messages.info, bool_property(reader, "info", messages.info));
        TRY_ASSIGN(messages.event, bool_property(reader, "event", messages.event));
        TRY_ASSIGN(messages.status, bool_property(reader, "status", messages.status));
        TRY_ASSIGN(messages.time_stamps, bool_property(reader, "time-stamps", messages.time_stamps));
        TRY_ASSIGN(messages.private_messages, bool_property(reader, "private", messages.private_messages));
        return {};
    }
    if (name == "column-window") {
        ColumnWindow window;
        TRY_ASSIGN(const auto number, content::next_argument(reader));
        TRY_ASSIGN(window.window, content::expect_integer<std::int32_t>(number));
        TRY_ASSIGN(window.height, int_property(reader, "height"));
        // Appending keeps the file's order, and that order is the windows' order in the column.
        settings.column_windows.push_back(window);
        return {};
    }
    if (name == "vip") {
        VipEntry vip;
        TRY_ASSIGN(const auto creature, content::next_argument(reader));
        TRY_ASSIGN(vip.creature, content::expect_integer<std::int32_t>(creature));
        TRY_ASSIGN(vip.type, int_property(reader, "type"));
        TRY_ASSIGN(const auto note, string_property(reader, "note"));
        // The text of the file is UTF-8 and the record's note Latin-1, so it is converted here;
        // `quoted` converts back when writing. An absent note counts as an empty one.
        vip.note = string_to_latin1(note.value_or(""));
        TRY_ASSIGN(vip.notify, bool_property(reader, "notify"));
        settings.vip_entries.push_back(std::move(vip));
        return {};
    }
    if (name == "white" || name == "ignore") {
        TRY_ASSIGN(const auto argument, content::next_argument(reader));
        TRY_ASSIGN(const auto text, content::expect_string(argument));
        // The first node of either name empties both lists, so a file with only `ignore` nodes
        // ends with an empty white list. Later nodes must not clear again, or only the last name
        // would be left. The flag is in `state` because this function runs anew for each node.
        if (!state.lists_reset) {
            options.white_list.clear();
            options.ignore_list.clear();
            state.lists_reset = true;
        }
        auto& list = name == "white" ? options.white_list : options.ignore_list;
        list.push_back(latin1_form(text));
        return {};
    }
    if (name == "hotkey") {
        TRY_ASSIGN(const auto index_entry, content::next_argument(reader));
        TRY_ASSIGN(const auto index, content::expect_integer<std::uint64_t>(index_entry));
        TRY_ASSIGN(const auto text_entry, content::next_argument(reader));
        TRY_ASSIGN(const auto text, content::expect_string(text_entry));
        TRY_ASSIGN(const bool send, bool_property(reader, "send"));
        // Emptying the table at the first node makes the indexes that the file leaves out unused,
        // whatever the table held before. This comes after the node's values have been read, so a
        // faulty node has not touched the table.
        if (!state.hotkeys_reset) {
            options.hotkeys.fill(Hotkey {});
            state.hotkeys_reset = true;
        }
        // An index of 36 or more is passed over without a fault, so the rest of the file still
        // counts. The index is unsigned, so this one comparison covers the range.
        if (index < options.hotkeys.size())
            options.hotkeys[index] = { latin1_form(text), send };
        return {};
    }
    if (name == "wasd-hotkey") {
        TRY_ASSIGN(const auto index_entry, content::next_argument(reader));
        TRY_ASSIGN(const auto index, content::expect_integer<std::uint64_t>(index_entry));
        TRY_ASSIGN(const auto text_entry, content::next_argument(reader));
        TRY_ASSIGN(auto text, content::expect_string(text_entry));
        TRY_ASSIGN(const auto key_text, string_property(reader, "key"));
        TRY_ASSIGN(const bool send, bool_property(reader, "send"));
        if (index < options.wasd_hotkeys.size()) {
            options.wasd_hotkeys[index] = { std::move(text), send };
            // The key's text becomes a canonical hotkey code: "ctrl+up" gives 0x400 | 0x10C =
            // 0x50C. An absent key, or one that is not a key, becomes 0, and the text in the same
            // slot is kept without a key.
            options.wasd_hotkey_keys[index] = parse_key_text(key_text.value_or("")).value_or(0);
        }
        return {};
    }
    if (name == "graphics")
        return read_graphics(reader, loaded.graphics);
    if (name == "product-pages")
        return read_product_pages(reader, settings.pages);
    // Nodes of other names belong to older or newer versions of the file.
    return {};
}

// The `#` belongs to the KDL 2 spelling of a boolean, and `expect_bool` asks for these same two
// words.
std::string_view bool_text(bool value)
{
    return value ? "#true" : "#false";
}

// The words have to match those `read_graphics` compares with, since a word it does not know reads
// back as discrete. The switch has no `default`, so a compiler can point out an enumerator that
// was added but not handled.
std::string_view renderer_text(RendererChoice renderer)
{
    switch (renderer) {
    case RendererChoice::Cpu:
        return "cpu";
    case RendererChoice::Integrated:
        return "integrated";
    case RendererChoice::Discrete:
        break;
    }
    return "discrete";
}

std::string_view present_text(PresentMode mode)
{
    switch (mode) {
    case PresentMode::Mailbox:
        return "mailbox";
    case PresentMode::Unlimited:
        return "unlimited";
    case PresentMode::Vsync:
        break;
    }
    return "vsync";
}

std::string quoted(const Latin1String& text)
{
    return content::quote_string(latin1_to_string(text));
}

// Hotkeys and names are kept as Latin-1 text.
std::string quoted_latin1(std::string_view text)
{
    return content::quote_string(latin1_form(text));
}

// The bytes are widened first because `append_number_list` takes 32-bit numbers; they then appear
// as decimal numbers, not as characters.
void append_byte_list(std::span<const std::uint8_t> numbers, std::string& text)
{
    const std::vector<std::int32_t> wide(numbers.begin(), numbers.end());
    append_number_list(wide, text);
}

// The file's folder for the older files, as the settings path names it.
std::filesystem::path sibling(const std::filesystem::path& path, std::string_view name)
{
    // Works on a copy and changes only its last part: `conf/a` with the name `b` gives `conf/b`. A
    // path without a folder gives just the name, still relative to the working directory.
    std::filesystem::path beside = path;
    beside.replace_filename(name);
    return beside;
}

} // namespace

// Keeps bits 0 to 7 and drops the rest without a fault: 258 gives 2 and -1 gives 255. Values from
// 0 to 255 pass unchanged, so bytes written by `append_byte_list` come back the same.
std::uint8_t low_byte(std::int32_t number)
{
    return static_cast<std::uint8_t>(number);
}

// For a node whose whole content is one value. The argument is taken first and the node finished
// after it, and the first step that fails decides the fault; `read_int_node` goes the same way.
ContentResult<bool> read_bool_node(NodeReader& reader)
{
    TRY_ASSIGN(const auto argument, content::next_argument(reader));
    TRY_ASSIGN(const bool value, expect_bool(argument));
    TRY(content::finish_leaf_node(reader));
    return value;
}

ContentResult<std::int32_t> read_int_node(NodeReader& reader)
{
    TRY_ASSIGN(const auto argument, content::next_argument(reader));
    TRY_ASSIGN(const auto value, content::expect_integer<std::int32_t>(argument));
    TRY(content::finish_leaf_node(reader));
    return value;
}

// Walks the entries itself instead of asking for a next argument, so a node without numbers is
// valid and gives an empty list. Properties are skipped; an argument that is not a 32-bit integer
// is a fault for the whole list.
ContentResult<std::vector<std::int32_t>> read_number_list(const NodeReader& reader)
{
    std::vector<std::int32_t> numbers;
    for (const content::kdl::Entry entry : reader.node.entries()) {
        if (entry.is_property())
            continue;
        TRY_ASSIGN(const auto number, content::expect_integer<std::int32_t>(SourceEntry { reader.source, entry }));
        numbers.push_back(number);
    }
    return numbers;
}

// Each number brings its own space in front, so the list can follow a node's name directly:
// `buddy-sort` with 2, 1, 0 becomes `buddy-sort 2 1 0`. An empty list adds nothing and the bare
// name reads back as an empty list.
void append_number_list(std::span<const std::int32_t> numbers, std::string& text)
{
    for (const auto number : numbers)
        fmt::format_to(std::back_inserter(text), " {}", number);
}

std::string scale_text(const std::optional<double>& scale)
{
    if (!scale)
        return "auto";
    char buffer[64];
    // Without a precision, `to_chars` writes the shortest text that reads back to the same double,
    // so 1.5 becomes "1.5" and repeated saving does not shift the scale. That form is far shorter
    // than the buffer, and it is not null-terminated, hence the length from `result.ptr`.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *scale);
    return std::string(buffer, result.ptr);
}

// Gives the file's bytes or a failure with its kind. The kind matters to `load_settings`, which
// answers `TooLarge` with the defaults and `Unreadable` with the older files.
std::expected<std::string, FileReadFailure> read_capped_file(const std::filesystem::path& path)
{
    const auto failure = [&](FileReadFault fault, std::string message) {
        return std::unexpected(FileReadFailure { fault, std::move(message) });
    };
    const std::string too_large = fmt::format("larger than {} MiB", MAX_SETTINGS_FILE_SIZE / (1024 * 1024));
    // Only a regular file is a settings file: a FIFO, a device or a folder
    // counts as a file that cannot be read, and opening one never waits.
    const auto file = open_regular_file(path);
    if (!file)
        return failure(FileReadFault::Unreadable, file.error().text());
    // Refuses by the size found at opening, before reading anything. The cap is passed to the read
    // as well, because the file can still grow between the two steps.
    if (file->size() > MAX_SETTINGS_FILE_SIZE)
        return failure(FileReadFault::TooLarge, too_large);
    auto bytes = read_regular_file(*file, MAX_SETTINGS_FILE_SIZE);
    if (!bytes) {
        // A file that grew past the cap while it was read is as large as
        // one that was too large from the start.
        struct stat status {};
        // The size is asked of the open descriptor, not of the path, so the answer concerns the
        // file that was read even if another has taken its name. If `fstat` fails or the size is
        // within the cap, the read's own error is given.
        if (::fstat(file->descriptor(), &status) == 0 && std::uint64_t(status.st_size) > MAX_SETTINGS_FILE_SIZE)
            return failure(FileReadFault::TooLarge, too_large);
        return failure(FileReadFault::Unreadable, bytes.error().text());
    }
    return std::string(bytes->begin(), bytes->end());
}

namespace {

std::expected<Source, FileReadFailure> read_capped_source(const std::filesystem::path& path)
{
    auto bytes = read_capped_file(path);
    if (!bytes)
        return std::unexpected(std::move(bytes).error());
    // Text that is not UTF-8 counts as unreadable, not as broken, so `load_settings` goes on to
    // the older files just as it does for a missing file.
    if (!is_valid_utf8(*bytes))
        return std::unexpected(FileReadFailure { FileReadFault::Unreadable, "not valid UTF-8" });
    return Source { path.string(), std::move(*bytes) };
}

void report_broken_file(const std::filesystem::path& path, const std::string& error)
{
    fmt::print(stderr, "{}: {}; the settings are the defaults\n", path.string(), error);
}

} // namespace

// For callers that want the fault itself instead of a fallback. The error carries no position, as
// it concerns the file and not a place in it. The kind of failure is dropped here, which is why
// `load_settings` calls `read_capped_source` directly.
ContentResult<Source> read_settings_source(const std::filesystem::path& path)
{
    auto source = read_capped_source(path);
    if (!source)
        return std::unexpected(content::ContentError { path.string(), std::nullopt, std::move(source.error().message) });
    return std::move(*source);
}

ContentResult<LoadedSettings> read_settings(const Source& source)
{
    TRY_ASSIGN(const auto document, content::parse_source(source));
    // The defaults go in before the first node is read, and `state` lives for this one call, so
    // each document does its own resets.
    LoadedSettings loaded { settings_file_defaults(), GraphicsSettings {}, SettingsOrigin::File };
    ReadingState state;
    // The first fault ends the reading and returns in place of `loaded`, so a caller does not see
    // a record with only some of the nodes applied.
    for (const content::kdl::Node node : document.nodes())
        TRY(read_node(source, node, loaded, state));
    return loaded;
}

// Builds the whole text in memory. Plain switches are written even when they equal a default,
// because the reader starts from `settings_file_defaults`: a false `classic-control` that was left
// out would read back as true. The order of different nodes is free, but repeated ones follow
// their vectors, whose order the reader restores.
std::string write_settings(const Settings& settings, const GraphicsSettings& graphics)
{
    std::string text = "// The client's settings; it writes them back as it quits.\n\n";
    // The inserter refers to the string, not to a position in it, so it can be used again and
    // mixed with `text +=`; each piece lands at the current end, even after the string has grown.
    auto out = std::back_inserter(text);
    const auto& window = settings.window;
    fmt::format_to(out, "window x={} y={} width={} height={} maximised={}\n", window.x, window.y, window.width,
        window.height, bool_text(window.maximised));
    const Options& options = settings.options;
    const auto& fullscreen = settings.fullscreen;
    // A width of 0 means that no mode was chosen. The node is then left out, and the reader's
    // default width of 0 says the same.
    if (fullscreen.width != 0)
        fmt::format_to(out, "fullscreen width={} height={} depth={}\n", fullscreen.width, fullscreen.height, fullscreen.depth);
    fmt::format_to(out, "test-server {}\n", bool_text(options.test_server));
    fmt::format_to(out, "windows-mouse-pointer {}\n", bool_text(options.windows_mouse_pointer));
    fmt::format_to(out, "light-effects {}\n", bool_text(options.light_effects));
    fmt::format_to(out, "textual-effects {}\n", bool_text(options.textual_effects));
    fmt::format_to(out, "creature-info {}\n", options.creature_info);
    fmt::format_to(out, "no-stretching {}\n", bool_text(options.no_stretching));
    fmt::format_to(out, "confine-framerate {}\n", settings.confine_framerate);
    fmt::format_to(out, "console-height {}\n", settings.console_height);
    fmt::format_to(out, "automap-zoom {}\n", settings.automap_zoom);
    for (const auto& column : settings.column_windows)
        fmt::format_to(out, "column-window {} height={}\n", column.window, column.height);
    text += "open-dialogs";
    append_number_list(settings.open_dialogs, text);
    text += "\n";
    fmt::format_to(out, "last-motd {}\n", settings.last_motd);
    const auto& messages = settings.messages;
    fmt::format_to(out, "messages info={} event={} status={} time-stamps={} private={}\n", bool_text(messages.info),
        bool_text(messages.event), bool_text(messages.status), bool_text(messages.time_stamps),
        bool_text(messages.private_messages));
    text += "open-channels";
    append_number_list(settings.open_channels, text);
    text += "\n";
    fmt::format_to(out, "classic-control {}\n", bool_text(options.classic_control));
    fmt::format_to(out, "wasd {}\n", bool_text(settings.wasd));
    fmt::format_to(out, "auto-chase-off {}\n", bool_text(options.auto_chase_off));
    fmt::format_to(out, "attack-mode {}\n", settings.attack_mode);
    fmt::format_to(out, "chase-mode {}\n", settings.chase_mode);
    fmt::format_to(out, "secure-mode {}\n", bool_text(settings.secure_mode));
    text += "buddy-sort";
    append_byte_list(options.vip_sort, text);
    text += "\n";
    fmt::format_to(out, "buddy-hide-offline {}\n", bool_text(options.vip_hide_offline));
    for (const auto& vip : settings.vip_entries)
        fmt::format_to(out, "vip {} type={} note={} notify={}\n", vip.creature, vip.type, quoted(vip.note), bool_text(vip.notify));
    for (const auto& name : options.white_list)
        fmt::format_to(out, "white {}\n", quoted_latin1(name));
    for (const auto& name : options.ignore_list)
        fmt::format_to(out, "ignore {}\n", quoted_latin1(name));
    text += "known-hints";
    append_byte_list(options.known_hints, text);
    text += "\n";
    fmt::format_to(out, "show-new-hints {}\n", bool_text(options.show_new_hints));
    fmt::format_to(out, "level-bar {}\n", bool_text(options.level_bar));
    fmt::format_to(out, "magic-level-bar {}\n", bool_text(options.magic_level_bar));
    fmt::format_to(out, "engine {}\n", settings.engine);
    for (std::size_t index = 0; index < options.hotkeys.size(); ++index) {
        const auto& hotkey = options.hotkeys[index];
        // Unused keys are left out, and each line carries its index so that gaps survive: entries
        // 0 and 5 give `hotkey 0` and `hotkey 5`. The `send` switch of an entry without text is
        // not kept.
        if (!hotkey.text.empty())
            fmt::format_to(out, "hotkey {} {} send={}\n", index, quoted_latin1(hotkey.text), bool_text(hotkey.send_at_once));
    }
    // The walking-keys mode's texts are kept as UTF-8.
    for (std::size_t index = 0; index < options.wasd_hotkeys.size(); ++index) {
        const auto& hotkey = options.wasd_hotkeys[index];
        const KeyCode key = options.wasd_hotkey_keys[index];
        // Only an entry with neither key nor text is skipped. A key without text is kept so that
        // the player's choice of key survives, and a text without a key likewise.
        if (key == 0 && hotkey.text.empty())
            continue;
        // Code 0 stands for no key and is written as an empty text, not passed to
        // `key_combo_text`; on reading, `value_or(0)` turns it back into 0.
        const std::string key_text = key == 0 ? std::string {} : key_combo_text(key);
        fmt::format_to(out, "wasd-hotkey {} {} key={} send={}\n", index, content::quote_string(hotkey.text),
            content::quote_string(key_text), bool_text(hotkey.send_at_once));
    }
    // Only pages set apart from the built-in ones are kept, so that a file
    // written by one release does not pin its pages on the next.
    const ProductPages built_in = built_in_product_pages();
    // This test keeps a bare `product-pages` node out of the file when no page differs. Otherwise
    // the node holds just the differing pages, and the reader leaves the others at their built-in
    // addresses.
    if (settings.pages != built_in) {
        text += "product-pages";
        const auto page = [&](std::string_view key, const std::string& address, const std::string& built_in_address) {
            if (address != built_in_address)
                fmt::format_to(out, " {}={}", key, content::quote_string(address));
        };
        page("information", settings.pages.information, built_in.information);
        page("front-page", settings.pages.front_page, built_in.front_page);
        page("registration", settings.pages.registration, built_in.registration);
        text += "\n";
    }
    // The scale is quoted even when it is a number, because `read_graphics` takes it as a string
    // so that "auto" fits the same property. The frame cap is a bare number, with 0 for no cap.
    fmt::format_to(out, "graphics renderer={} present={} frame-cap={} scale={} filter={} connection-info={} framerate={}\n",
        content::quote_string(renderer_text(graphics.renderer)), content::quote_string(present_text(graphics.present_mode)),
        graphics.frame_cap, content::quote_string(scale_text(graphics.scale)),
        content::quote_string(graphics.filter == ScaleFilter::Nearest ? "nearest" : "sharp"),
        bool_text(graphics.connection_info), bool_text(graphics.framerate));
    return text;
}

Status write_settings_file(const std::filesystem::path& path, const Settings& settings, const GraphicsSettings& graphics)
{
    const auto folder = path.parent_path();
    // A bare file name has no parent folder, so there is nothing to create. For a folder that
    // exists already, `create_directories` leaves `error` clear, so saving again is no failure.
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return fail("creating {}: {}", folder.string(), error.message());
    }
    // The text is complete before the file is touched, and it has to outlive the call below, which
    // gets a view of its bytes and not a copy.
    const std::string text = write_settings(settings, graphics);
    return content::write_file_replacing(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Settings and graphics come from two separate files beside the settings path. The origin is
// `Imported` even when neither is there, so it tells which way was taken and not that something
// was found.
LoadedSettings import_older_settings(const std::filesystem::path& settings_path)
{
    LoadedSettings imported { settings_file_defaults(), GraphicsSettings {}, SettingsOrigin::Imported };
    const auto legacy = sibling(settings_path, LEGACY_SETTINGS_NAME);
    struct stat status {};
    // Without an older file the record keeps `settings_file_defaults`. With one, the import's
    // result replaces the whole `Settings`, so none of those defaults shows through.
    if (::stat(legacy.c_str(), &status) == 0)
        imported.settings = import_legacy_cfg(legacy);
    imported.graphics = read_graphics_cfg(sibling(settings_path, GRAPHICS_CFG_NAME));
    return imported;
}

// Returns a record in every case and tells by its origin where it came from. Trouble with the file
// is not an error for the caller; a broken or oversized file is only reported on standard error.
LoadedSettings load_settings(const std::filesystem::path& path)
{
    const auto source = read_capped_source(path);
    if (!source) {
        // A missing file, one that is not a regular file and one that is not UTF-8 all come here,
        // without a report. A file over the size cap goes on to the report and the defaults below,
        // and the older files are not consulted.
        if (source.error().fault == FileReadFault::Unreadable)
            return import_older_settings(path);
        report_broken_file(path, source.error().message);
        return { settings_file_defaults(), GraphicsSettings {}, SettingsOrigin::Defaults };
    }
    auto loaded = read_settings(*source);
    if (!loaded) {
        // One fault costs the graphics part as well, since both parts come from the same document.
        // The file itself is left as it is here.
        report_broken_file(path, content::describe_content_error(loaded.error()));
        return { settings_file_defaults(), GraphicsSettings {}, SettingsOrigin::Defaults };
    }
    return std::move(*loaded);
}

} // namespace qm::client
