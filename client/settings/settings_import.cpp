/*
 * Turns two older text formats into settings records: a tokenised format of `name = value`
 * statements, and plain "key=value" lines for graphics. For the first, a loop takes a name and
 * "=", then picks by name the reader that pulls the value's tokens. One tokenizer is passed by
 * reference through all these readers and its position marks the progress, so each reader must
 * consume exactly its own value before the next statement starts. Faults are handled differently:
 * one bad statement discards the whole import for the defaults, while a graphics line that cannot
 * be used is passed over and the others still count.
 */
#include "client/settings/settings_import.h"

#include "client/settings/settings_file.h"
#include "content/format/kdl.h"
#include "types/utf8.h"

#include <algorithm>
#include <charconv>

namespace qm::client {

namespace {

// A vertical tab is not a space here, so the tokenizer returns it as punctuation; `trim`, used for
// the graphics lines, does strip it.
bool is_cfg_space(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// ASCII only, whatever the locale: a Latin-1 letter outside a quoted string becomes a punctuation
// token, not part of a name.
bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes above 127 pass unchanged, so accented Latin-1 letters that differ only in case do not
// compare equal.
char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// Words a token for an error message. A string's content is left out, and a number appears as
// stored, after wrapping: 4294967295 in the file is reported as -1.
std::string describe(const CfgToken& token)
{
    switch (token.kind) {
    case CfgTokenKind::Identifier:
        return "'" + token.text + "'";
    case CfgTokenKind::Number:
        return std::to_string(token.number);
    case CfgTokenKind::String:
        return "a string";
    case CfgTokenKind::Punctuation:
        return "'" + token.text + "'";
    case CfgTokenKind::End:
        break;
    }
    return "the end of the file";
}

// The text comes back as the file's raw bytes with escapes already resolved; converting it from
// Latin-1 is left to the caller.
Result<std::string> next_cfg_string(CfgTokenizer& tokenizer)
{
    CfgToken token = next_cfg_token(tokenizer);
    if (token.kind != CfgTokenKind::String)
        return fail("a string expected, not {}", describe(token));
    return std::move(token.text);
}

// "{" items "}" with optional commas between items; each item through
// `read_item`, which is handed the item's first token.
template<typename ReadItem>
Status read_cfg_list(CfgTokenizer& tokenizer, ReadItem read_item)
{
    TRY(expect_cfg_punct(tokenizer, '{'));
    for (;;) {
        CfgToken token = next_cfg_token(tokenizer);
        if (token.kind == CfgTokenKind::Punctuation && token.text == "}")
            return {};
        // Commas are dropped wherever they stand, so "{1,,2,}" reads the same as "{1 2}".
        if (token.kind == CfgTokenKind::Punctuation && token.text == ",")
            continue;
        // The tokenizer keeps returning End once the text is used up, so without this test an item
        // reader that accepts any token would loop for ever on an unclosed list.
        if (token.kind == CfgTokenKind::End)
            return fail("the list is not closed");
        TRY(read_item(std::move(token)));
    }
}

// The tuple's values, read by `read_values` between "(" and ")", with ","
// between them read by the caller through `expect_cfg_punct`.
template<typename ReadValues>
Status read_cfg_tuple(CfgTokenizer& tokenizer, ReadValues read_values)
{
    // `read_values` must stop right after its last value. A tuple with too many values then fails
    // at the closing test: "(1,2,3)" read for two values meets "," where ")" is expected.
    TRY(expect_cfg_punct(tokenizer, '('));
    TRY(read_values());
    return expect_cfg_punct(tokenizer, ')');
}

// The older client's names are Latin-1 and compared as such; a name given
// again in another case replaces the earlier one.
void add_listed_names(std::vector<std::string>& list, const std::vector<std::string>& names)
{
    for (const auto& name : names) {
        // The list holds converted text and `names` holds Latin-1 bytes, so each entry is
        // converted back for the comparison. The search also sees names added earlier in this same
        // call.
        const auto same = std::ranges::find_if(
            list, [&](const std::string& entry) { return equals_ignoring_case(string_to_latin1(entry).bytes, name); });
        std::string text = latin1_to_string(Latin1String { name });
        // Replacing in place keeps the order: "Anna", "Bob", "ANNA" gives "ANNA", "Bob".
        if (same != list.end())
            *same = std::move(text);
        else
            list.push_back(std::move(text));
    }
}

// The older client wrote a hotkey's "send at once" as a line break at the
// end of its text.
void set_hotkey(Hotkey& hotkey, std::string text)
{
    // The cut counts Latin-1 bytes, one per character, so it has to come before the conversion
    // below, where a character may take more than one byte. It also comes before the line break
    // test, so a break past byte 255 does not count.
    if (text.size() > 255)
        text.resize(255);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        hotkey.send_at_once = true;
    }
    // Only the last break carries a meaning; those left inside become spaces. "a\nb\n" ends as "a
    // b" with `send_at_once` set.
    std::ranges::replace(text, '\n', ' ');
    hotkey.text = latin1_to_string(Latin1String { std::move(text) });
}

Status read_flag(CfgTokenizer& tokenizer, bool& field)
{
    TRY_ASSIGN(field, next_cfg_bool(tokenizer));
    return {};
}

Status read_number(CfgTokenizer& tokenizer, std::int32_t& field)
{
    TRY_ASSIGN(field, next_cfg_number(tokenizer));
    return {};
}

// Gives the field a yes/no statement writes to, or null so that `read_statement` tries the next
// form. The tokenizer lowers identifiers, so a name added here must be in lower case to match. The
// pointer leads into `settings` and lives no longer than it.
bool* flag_statement(Settings& settings, std::string_view name)
{
    Options& options = settings.options;
    if (name == "testserver")
        return &options.test_server;
    if (name == "windowsmousepointer")
        return &options.windows_mouse_pointer;
    if (name == "lighteffects")
        return &options.light_effects;
    if (name == "textualeffects")
        return &options.textual_effects;
    if (name == "nostretching")
        return &options.no_stretching;
    if (name == "buddyhideoffline")
        return &options.vip_hide_offline;
    if (name == "infomessages")
        return &settings.messages.info;
    if (name == "eventmessages")
        return &settings.messages.event;
    if (name == "statusmessages")
        return &settings.messages.status;
    if (name == "timestamps")
        return &settings.messages.time_stamps;
    if (name == "privatemessages")
        return &settings.messages.private_messages;
    if (name == "classiccontrol")
        return &options.classic_control;
    if (name == "autochaseoff")
        return &options.auto_chase_off;
    if (name == "shownewhints")
        return &options.show_new_hints;
    if (name == "levelbar")
        return &options.level_bar;
    if (name == "maglevelbar")
        return &options.magic_level_bar;
    return nullptr;
}

// The same lookup for plain numbers, which are stored as read with no range check. Settings that
// are narrowed or tested, such as "creatureinfo" and "securemode", have their own branches in
// `read_statement`.
std::int32_t* number_statement(Settings& settings, std::string_view name)
{
    if (name == "confineframerate")
        return &settings.confine_framerate;
    if (name == "consoleheight")
        return &settings.console_height;
    if (name == "automapzoom")
        return &settings.automap_zoom;
    if (name == "lastmotd")
        return &settings.last_motd;
    if (name == "attackmode")
        return &settings.attack_mode;
    if (name == "chasemode")
        return &settings.chase_mode;
    if (name == "engine")
        return &settings.engine;
    return nullptr;
}

// Reads the value of one statement; the caller has already taken the name and the "=". Fields and
// lists are changed as the value is read, so after an error the record may be half updated and
// must be thrown away.
Status read_statement(Settings& settings, CfgTokenizer& tokenizer, const std::string& name)
{
    if (bool* flag = flag_statement(settings, name))
        return read_flag(tokenizer, *flag);
    if (std::int32_t* number = number_statement(settings, name))
        return read_number(tokenizer, *number);
    if (name == "windowedmode") {
        WindowPlacement& window = settings.window;
        // Five values in fixed order, such as "(10,20,800,600,no)" for x, y, width, height and
        // maximised.
        return read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY(read_number(tokenizer, window.x));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, window.y));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, window.width));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, window.height));
            TRY(expect_cfg_punct(tokenizer, ','));
            return read_flag(tokenizer, window.maximised);
        });
    }
    if (name == "fullscreenmode") {
        FullscreenMode& fullscreen = settings.fullscreen;
        return read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY(read_number(tokenizer, fullscreen.width));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, fullscreen.height));
            TRY(expect_cfg_punct(tokenizer, ','));
            return read_number(tokenizer, fullscreen.depth);
        });
    }
    if (name == "creatureinfo") {
        TRY_ASSIGN(const auto number, next_cfg_number(tokenizer));
        // A number outside a byte is narrowed, not refused: 258 is stored as 2.
        settings.options.creature_info = low_byte(number);
        return {};
    }
    if (name == "buddysortmethods") {
        // The keys are read at full width because `read_number` fills an i32, and the sort order
        // is replaced only once the closing ")" has been read.
        std::array<std::int32_t, 3> keys {};
        TRY(read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY(read_number(tokenizer, keys[0]));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, keys[1]));
            TRY(expect_cfg_punct(tokenizer, ','));
            return read_number(tokenizer, keys[2]);
        }));
        settings.options.vip_sort = { low_byte(keys[0]), low_byte(keys[1]), low_byte(keys[2]) };
        return {};
    }
    if (name == "securemode") {
        TRY_ASSIGN(const auto mode, next_cfg_number(tokenizer));
        // Only 1 turns it on; 0, 2 or a negative number gives false without an error.
        settings.secure_mode = mode == 1;
        return {};
    }
    if (name == "hotkey") {
        return read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY_ASSIGN(const auto index, next_cfg_number(tokenizer));
            // The index comes from the file, so it is tested before it is used as a subscript. One
            // outside the array is an error, which ends the whole import.
            if (index < 0 || std::size_t(index) >= settings.options.hotkeys.size())
                return fail("hotkey {} does not exist", index);
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY_ASSIGN(std::string text, next_cfg_string(tokenizer));
            set_hotkey(settings.options.hotkeys[std::size_t(index)], std::move(text));
            return {};
        });
    }
    if (name == "buddy") {
        // Filled apart and appended after the closing ")", so a fault never leaves half an entry
        // in the list. Repeated statements add entries in file order, with no test for duplicates.
        VipEntry vip;
        TRY(read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY(read_number(tokenizer, vip.creature));
            TRY(expect_cfg_punct(tokenizer, ','));
            TRY(read_number(tokenizer, vip.type));
            TRY(expect_cfg_punct(tokenizer, ','));
            // The note keeps the file's bytes as they are, unlike hotkey texts and listed names,
            // which pass through `latin1_to_string`.
            TRY_ASSIGN(vip.note.bytes, next_cfg_string(tokenizer));
            TRY(expect_cfg_punct(tokenizer, ','));
            return read_flag(tokenizer, vip.notify);
        }));
        settings.vip_entries.push_back(std::move(vip));
        return {};
    }
    if (name == "contentwindow") {
        ColumnWindow window;
        TRY(read_cfg_tuple(tokenizer, [&]() -> Status {
            TRY(read_number(tokenizer, window.window));
            TRY(expect_cfg_punct(tokenizer, ','));
            return read_number(tokenizer, window.height);
        }));
        settings.column_windows.push_back(window);
        return {};
    }
    if (name == "openchannel") {
        TRY_ASSIGN(const auto channel, next_cfg_number(tokenizer));
        settings.open_channels.push_back(channel);
        return {};
    }
    if (name == "opendialogs") {
        TRY_ASSIGN(const auto dialog, next_cfg_number(tokenizer));
        // One statement per dialog, with repeats dropped: 3, 4, 3 gives 3, 4. Channels above keep
        // their repeats.
        if (std::ranges::find(settings.open_dialogs, dialog) == settings.open_dialogs.end())
            settings.open_dialogs.push_back(dialog);
        return {};
    }
    if (name == "knownhints") {
        return read_cfg_list(tokenizer, [&](CfgToken token) -> Status {
            if (token.kind != CfgTokenKind::Number)
                return fail("a number expected, not {}", describe(token));
            settings.options.known_hints.push_back(low_byte(token.number));
            return {};
        });
    }
    if (name == "white" || name == "ignore") {
        // Collected first, so the stored list is touched only when the braces have closed and
        // every item was a string.
        std::vector<std::string> names;
        TRY(read_cfg_list(tokenizer, [&](CfgToken token) -> Status {
            if (token.kind != CfgTokenKind::String)
                return fail("a string expected, not {}", describe(token));
            names.push_back(std::move(token.text));
            return {};
        }));
        add_listed_names(name == "white" ? settings.options.white_list : settings.options.ignore_list, names);
        return {};
    }
    // Statements of the older client that have no place here; their values
    // are checked for form all the same.
    if (name == "serverport") {
        // The value must be consumed even though it is not kept; otherwise the next statement
        // would start at the number and fail for want of a name.
        TRY(next_cfg_number(tokenizer));
        return {};
    }
    if (name == "serveraddress") {
        TRY(next_cfg_string(tokenizer));
        return {};
    }
    if (name == "loginmessages") {
        TRY(next_cfg_bool(tokenizer));
        return {};
    }
    // Accepts tokens of any kind up to the first "}"; braces inside are not counted as nesting.
    if (name == "skillbars")
        return read_cfg_list(tokenizer, [](const CfgToken&) -> Status { return {}; });
    // An unknown name cannot be skipped, because the end of a value is known only from its form.
    return fail("unknown statement '{}'", name);
}

// Returns a part of the same text without copying, so the result is valid only as long as the
// caller's buffer. Blank text gives an empty view.
std::string_view trim(std::string_view text)
{
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// A frame cap of decimal digits with an optional "+" in front, within
// 32 bits.
std::optional<std::uint32_t> parse_frame_cap(std::string_view text)
{
    // `std::from_chars` does not take a leading "+", so one is removed here; "++60" still fails
    // the digit test.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, is_digit))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not mean the number fits: "4294967296" is one over the 32-bit range and is
    // refused here, not clamped.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> parse_interface_scale(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as "not within the range" so that NaN, which `from_chars` reads from "nan", is
    // refused too: every comparison with it is false. The end test refuses trailing text such as
    // "1.5x".
    if (error != std::errc {} || end != text.data() + text.size() || !(value >= MIN_SCALE && value <= MAX_SCALE))
        return std::nullopt;
    return value;
}

// Case matters here, unlike in the statement format. Anything else gives no value, so the caller
// leaves its field alone.
std::optional<bool> parse_yes_no(std::string_view text)
{
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return std::nullopt;
}

// Writes one setting if both key and value are recognised, and otherwise leaves the field as it
// was. When a key is given twice, the later usable line therefore wins.
void apply_graphics_line(GraphicsSettings& graphics, std::string_view key, std::string_view value)
{
    if (key == "Renderer") {
        if (value == "cpu")
            graphics.renderer = RendererChoice::Cpu;
        else if (value == "integrated")
            graphics.renderer = RendererChoice::Integrated;
        else if (value == "discrete" || value == "gpu")
            graphics.renderer = RendererChoice::Discrete;
    } else if (key == "PresentMode") {
        if (value == "vsync")
            graphics.present_mode = PresentMode::Vsync;
        else if (value == "mailbox")
            graphics.present_mode = PresentMode::Mailbox;
        else if (value == "unlimited")
            graphics.present_mode = PresentMode::Unlimited;
    } else if (key == "FrameCap") {
        // Two steps: text that is no 32-bit number leaves the cap unchanged, while a number that
        // parses is brought into range by `clamp_frame_cap`.
        if (const auto cap = parse_frame_cap(value))
            graphics.frame_cap = clamp_frame_cap(*cap);
    } else if (key == "ScaleFilter") {
        if (value == "nearest")
            graphics.filter = ScaleFilter::Nearest;
        else if (value == "sharp")
            graphics.filter = ScaleFilter::Sharp;
    } else if (key == "ShowFramerate") {
        if (const auto flag = parse_yes_no(value))
            graphics.framerate = *flag;
    } else if (key == "ConnectionInfo") {
        if (const auto flag = parse_yes_no(value))
            graphics.connection_info = *flag;
    } else if (key == "InterfaceScale") {
        // Clears a scale set by an earlier line, so "auto" is a value of its own and not the same
        // as a line that is ignored.
        if (value == "auto")
            graphics.scale = std::nullopt;
        else if (const auto scale = parse_interface_scale(value))
            graphics.scale = *scale;
    }
}

} // namespace

// Moves the position past one token and returns it with its own copy of the text. At the end of
// the text it returns an untouched `CfgToken`, so that type's default kind has to be End: the list
// and statement loops stop on it.
CfgToken next_cfg_token(CfgTokenizer& tokenizer)
{
    const std::string_view text = tokenizer.text;
    std::size_t& at = tokenizer.position;
    // Repeats because a comment may be followed by more space or another comment. A comment stops
    // before its line break, which the next turn skips as space.
    for (;;) {
        while (at < text.size() && is_cfg_space(text[at]))
            ++at;
        if (at < text.size() && text[at] == '#') {
            while (at < text.size() && text[at] != '\n')
                ++at;
            continue;
        }
        break;
    }
    CfgToken token;
    if (at >= text.size())
        return token;
    const char first = text[at];
    if (is_letter(first)) {
        token.kind = CfgTokenKind::Identifier;
        // Lowering the letters here is what makes names and "yes" independent of case; quoted
        // strings keep theirs.
        while (at < text.size() && (is_letter(text[at]) || is_digit(text[at])))
            token.text.push_back(lower_ascii(text[at++]));
        return token;
    }
    // The minus belongs to a number only when a digit follows directly; "- 5" gives the
    // punctuation "-" and then the number 5.
    const bool negative = first == '-' && at + 1 < text.size() && is_digit(text[at + 1]);
    if (is_digit(first) || negative) {
        token.kind = CfgTokenKind::Number;
        if (negative)
            ++at;
        // Unsigned arithmetic wraps where the older client's numbers did.
        std::uint32_t value = 0;
        while (at < text.size() && is_digit(text[at]))
            value = value * 10u + std::uint32_t(text[at++] - '0');
        // Negating while still unsigned keeps the lowest value defined: "-2147483648" is read as
        // 2147483648, and 0 minus that converts to the smallest i32. "4294967295" becomes -1.
        token.number = static_cast<std::int32_t>(negative ? 0u - value : value);
        return token;
    }
    // Taken for strings and punctuation alike, so every call before the end of the text moves
    // forward and the loops above cannot stall.
    ++at;
    if (first == '"') {
        token.kind = CfgTokenKind::String;
        while (at < text.size() && text[at] != '"') {
            char c = text[at++];
            // Backslash and "n" give the line break that `set_hotkey` looks for; any other escaped
            // character stands for itself, which is how a quote gets into a string. A backslash
            // that is the last byte of the text is kept.
            if (c == '\\' && at < text.size()) {
                c = text[at++];
                if (c == 'n')
                    c = '\n';
            }
            token.text.push_back(c);
        }
        // A string without a closing quote is not an error here: it runs to the end of the text,
        // and the next call returns End.
        if (at < text.size())
            ++at; // The closing quote.
        return token;
    }
    // Any other single byte lands here; the readers refuse the ones they do not expect.
    token.kind = CfgTokenKind::Punctuation;
    token.text.assign(1, first);
    return token;
}

Result<std::int32_t> next_cfg_number(CfgTokenizer& tokenizer)
{
    const CfgToken token = next_cfg_token(tokenizer);
    if (token.kind != CfgTokenKind::Number)
        return fail("a number expected, not {}", describe(token));
    return token.number;
}

Result<bool> next_cfg_bool(CfgTokenizer& tokenizer)
{
    const CfgToken token = next_cfg_token(tokenizer);
    if (token.kind != CfgTokenKind::Identifier)
        return fail("yes or no expected, not {}", describe(token));
    // Any word is accepted, but only "yes" is true, so "on" reads as false. A number such as 1 is
    // an error.
    return token.text == "yes";
}

Status expect_cfg_punct(CfgTokenizer& tokenizer, char character)
{
    const CfgToken token = next_cfg_token(tokenizer);
    // The kind is tested first because an End token may have no text to index; a punctuation token
    // holds exactly one character.
    if (token.kind != CfgTokenKind::Punctuation || token.text[0] != character)
        return fail("'{}' expected, not {}", character, describe(token));
    return {};
}

// Statements need no separator, since each ends with its value, so several may share a line.
// `settings` is changed in place from whatever it held, and list statements add to it; after an
// error the earlier statements have already taken effect.
Status parse_legacy_cfg(Settings& settings, CfgTokenizer& tokenizer)
{
    for (;;) {
        const CfgToken name = next_cfg_token(tokenizer);
        if (name.kind == CfgTokenKind::End)
            return {};
        if (name.kind != CfgTokenKind::Identifier)
            return fail("a setting's name expected, not {}", describe(name));
        TRY(with_context(expect_cfg_punct(tokenizer, '='), name.text));
        TRY(with_context(read_statement(settings, tokenizer, name.text), name.text));
    }
}

Settings import_legacy_cfg(const std::filesystem::path& path)
{
    // The same cap as the settings file: anything bigger is not the older
    // client's settings.
    const auto source = read_capped_file(path);
    if (!source)
        return default_settings();
    Settings settings = default_settings();
    CfgTokenizer tokenizer { *source, 0 };
    // Fresh defaults replace the half-filled record. The error text is dropped, so the caller
    // cannot tell a faulty file from one that could not be read.
    if (!parse_legacy_cfg(settings, tokenizer))
        return default_settings();
    return settings;
}

GraphicsSettings parse_graphics_cfg(std::string_view text)
{
    GraphicsSettings graphics;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may have no break. `end` is then npos, and adding 1 would wrap to 0,
        // remove nothing and loop for ever, so the rest is removed whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The first "=" divides the line and later ones stay in the value. " FrameCap = 60 " gives
        // the key "FrameCap" and the value "60".
        apply_graphics_line(graphics, trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return graphics;
}

GraphicsSettings read_graphics_cfg(const std::filesystem::path& path)
{
    const auto source = read_capped_file(path);
    // A file with invalid UTF-8 is refused whole, not line by line. The statement format has no
    // such test because its strings are Latin-1.
    if (!source || !is_valid_utf8(*source))
        return GraphicsSettings {};
    return parse_graphics_cfg(*source);
}

} // namespace qm::client
