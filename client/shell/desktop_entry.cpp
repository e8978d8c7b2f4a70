/*
 * Turns the program's path and arguments into a desktop entry and installs it with the icons for
 * the current user. install_desktop_entry drives the work: it drops the install option, finds the
 * running executable, has desktop_entry_text compose the entry, then writes the icons and last the
 * entry. Each word of the command line passes through quote_exec_word, which either refuses it or
 * escapes it. Failures travel back as Status or Result values, and the first one ends the
 * installation.
 */
#include "client/shell/desktop_entry.h"

#include "client/shell/program_icon.h"
#include "content/files.h"
#include "content/format/kdl_characters.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qm::client {

namespace {

namespace kdl = content::kdl;

// Names the icon files, the entry file, the Icon value and the window class, which must agree for
// the desktop to connect them.
constexpr std::string_view program_name = "quillmere";

// Characters the Desktop Entry Specification reserves: a word holding one
// must be quoted.
bool is_reserved(char32_t character)
{
    // The percent sign isn't in this set: quote_exec_word doubles it with or without quotes, so
    // 100% becomes a bare 100%%.
    constexpr std::u32string_view reserved = U" \t\n\"'\\><~|&;$*?#()`";
    return reserved.find(character) != std::u32string_view::npos;
}

bool is_white_space(char32_t character)
{
    return kdl::is_space(character) || kdl::is_newline(character);
}

// Expects a decoded character, not a byte: the UTF-8 form of É ends in byte 0x89, which would
// wrongly match the second range. Tab and newline match the first, so they are refused, not
// quoted.
bool is_control(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character <= 0x9F);
}

// Inside double quotes these four need a backslash of the quoting rule.
bool needs_quote_escape(char32_t character)
{
    return character == '"' || character == '`' || character == '$' || character == '\\';
}

[[nodiscard]] Status make_folder(const std::filesystem::path& folder)
{
    // The error_code overload reports failure without throwing, so it can be returned as a Status.
    // A folder that already exists is no error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail("creating {}: {}", folder.string(), error.message());
    return {};
}

[[nodiscard]] Status write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    return with_context(content::write_file_replacing(path, bytes), "writing " + path.string());
}

} // namespace

std::vector<std::string> desktop_entry_args(std::span<const std::string> arguments)
{
    std::vector<std::string> kept;
    // Drops every exact match; if one stayed, starting the program from the desktop entry would
    // pass the install option again.
    for (const std::string& argument : arguments)
        if (argument != "--install-desktop")
            kept.push_back(argument);
    return kept;
}

// Works in two passes, because the opening quote depends on the whole word: the first decodes and
// checks every character, the second writes the escaped bytes. For example, a$b becomes "a\\$b",
// with two backslashes in the file.
Result<std::string> quote_exec_word(std::string_view text)
{
    bool needs_quotes = false;
    for (size_t at = 0; at < text.size();) {
        const kdl::Decoded decoded = kdl::decode(text, at);
        if (decoded.character == kdl::invalid_character)
            return fail("{:?} isn't UTF-8 text", text);
        if (is_control(decoded.character))
            return fail("{:?} holds a control character, which a desktop entry can't hold", text);
        needs_quotes = needs_quotes || is_reserved(decoded.character) || is_white_space(decoded.character);
        at += decoded.length;
    }
    // Without this an empty argument would leave no trace on the command line and the arguments
    // after it would move up by one.
    if (text.empty())
        return std::string("\"\"");
    std::string word;
    if (needs_quotes)
        word += '"';
    // Going byte by byte is enough here: the characters to escape are all ASCII, and no byte of a
    // longer UTF-8 sequence falls in that range.
    for (const char byte : text) {
        // A single percent sign starts a field code in an Exec line; doubled, it stands for
        // itself.
        if (byte == '%') {
            word += "%%";
            continue;
        }
        // The quoting rule puts a backslash before the four; the file's
        // string escapes then double every backslash.
        if (needs_quotes && needs_quote_escape(char32_t(uint8_t(byte))))
            word += "\\\\";
        // A backslash is itself reserved, so its word is always quoted and it has already received
        // two backslashes above; these two make four.
        if (byte == '\\')
            word += "\\\\";
        else
            word += byte;
    }
    if (needs_quotes)
        word += '"';
    return word;
}

Result<std::string> desktop_entry_text(std::string_view executable, std::span<const std::string> arguments)
{
    TRY_ASSIGN(std::string exec, with_context(quote_exec_word(executable), "the program's path"));
    for (const std::string& argument : arguments) {
        TRY_ASSIGN(const std::string word, quote_exec_word(argument));
        exec += ' ';
        exec += word;
    }
    // Icon is a bare name, not a path, so the desktop looks it up in the icon theme, where
    // install_desktop_entry puts PNG files of that name.
    return fmt::format("[Desktop Entry]\nType=Application\nName=Quillmere\nComment=Quillmere client\nExec={}\n"
                       "Icon={}\nTerminal=false\nCategories=Game;\nStartupWMClass={}\n",
        exec, program_name, program_name);
}

Status install_desktop_entry(std::span<const std::string> arguments)
{
    const std::vector<std::string> kept = desktop_entry_args(arguments);
    const char* home = std::getenv("HOME");
    if (!home)
        return fail("no HOME");
    const std::filesystem::path data_folder = std::filesystem::path(home) / ".local/share";

    // The entry is made before anything is written, so that an argument it
    // can't hold leaves the desktop as it was.
    std::error_code error;
    // The link gives the executable's full path however the program was started, so the entry
    // doesn't depend on the working directory or PATH.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return with_context(Result<void>(fail(error.message())), "finding this program");
    TRY_ASSIGN(const std::string entry, desktop_entry_text(executable.string(), kept));

    // Each icon goes into the folder of its own size, such as icons/hicolor/32x32/apps. The entry
    // comes after both, so a failed icon write returns before the entry is touched; files already
    // written stay.
    for (const ProgramIcon* icon : { &program_icon_32, &program_icon_16 }) {
        const std::filesystem::path folder
            = data_folder / fmt::format("icons/hicolor/{0}x{0}/apps", icon->size);
        TRY(make_folder(folder));
        TRY(write_file(folder / fmt::format("{}.png", program_name), icon->png));
    }
    const std::filesystem::path applications = data_folder / "applications";
    TRY(make_folder(applications));
    const std::filesystem::path entry_path = applications / fmt::format("{}.desktop", program_name);
    TRY(write_file(entry_path, std::span(reinterpret_cast<const uint8_t*>(entry.data()), entry.size())));
    std::fputs(fmt::format("wrote {} and its icons\n", entry_path.string()).c_str(), stdout);
    std::fflush(stdout);
    return {};
}

} // namespace qm::client
