/*
 * Installs the desktop entry and its icons into a temporary home folder and checks what was
 * written, above all how arguments are quoted in the Exec line. ScratchHome points HOME at that
 * folder for the length of a test, so the user's own files stay out of it. The Exec value is read
 * back by a parser written here, which shares no code with the writer, and desktop-file-validate
 * has to be installed to judge the entry. The last test goes through the built program instead of
 * the functions.
 */
#include "client/shell/desktop_entry.h"
#include "client/shell/program_icon.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace qm::client;

namespace {

// HOME belongs to the whole process, so two of these must not live at once on different threads.
// The folder is a member and thus outlives the destructor's body, which puts HOME back first.
class ScratchHome {
public:
    ScratchHome()
    {
        if (const char* home = std::getenv("HOME"))
            m_old_home = home;
        ::setenv("HOME", m_folder.path().c_str(), 1);
    }
    ~ScratchHome()
    {
        if (m_old_home)
            ::setenv("HOME", m_old_home->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    const std::filesystem::path& path() const { return m_folder.path(); }

private:
    qm::content::testing::TempFolder m_folder;
    // Empty when HOME was not set, which is not the same as set to nothing; the destructor unsets
    // it again then.
    std::optional<std::string> m_old_home;
};

std::string read_text(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = qm::content::testing::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// What a desktop reads back from an Exec value: the string escapes undone,
// then the words split with the quoting rule, then "%%" made one "%".
std::vector<std::string> parse_exec(const std::string& value)
{
    // For the argument $HOME the file holds "\\$HOME": this pass leaves "\$HOME", and the word
    // pass drops the second backslash and the quotes.
    std::string unescaped;
    for (size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) {
            const char next = value[++at];
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else {
            unescaped += value[at];
        }
    }
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word, because a pair of quotes with nothing inside is a word too.
    bool in_word = false;
    for (size_t at = 0; at < unescaped.size(); ++at) {
        const char c = unescaped[at];
        if (c == '"') {
            in_word = true;
            // Ends on the closing quote, which the outer loop then steps over; spaces in between
            // belong to the word.
            for (++at; at < unescaped.size() && unescaped[at] != '"'; ++at) {
                if (unescaped[at] == '\\' && at + 1 < unescaped.size())
                    ++at;
                word += unescaped[at];
            }
        } else if (c == ' ') {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '%' && at + 1 < unescaped.size() && unescaped[at + 1] == '%') {
            in_word = true;
            word += '%';
            ++at;
        } else {
            in_word = true;
            word += c;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

// The line break in front pins the key to the start of a line; the 6 below counts that break and
// Exec=.
std::string exec_value(const std::string& entry)
{
    const size_t start = entry.find("\nExec=");
    if (start == std::string::npos)
        return {};
    const size_t end = entry.find('\n', start + 1);
    return entry.substr(start + 6, end - start - 6);
}

// desktop-file-validate's exit status and what it said.
qm::content::testing::CommandResult validate(const std::filesystem::path& entry)
{
    return qm::content::testing::run_command("desktop-file-validate " + qm::content::testing::quoted(entry) + " 2>&1");
}

} // namespace

TEST(DesktopEntry, EveryArgumentRoundTripsThroughAValidEntry)
{
    // The entry names the running program, which in this process is the test binary.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    // word shows both layers of escaping: the single backslash in C:\games becomes two by the
    // quoting and four by the string escapes.
    const struct {
        const char* what;
        std::string argument;
        std::string word; // As it stands in the file.
    } cases[] = {
        { "plain", "--server", "--server" },
        { "space", "my games/config.kdl", "\"my games/config.kdl\"" },
        { "quote", "say \"hi\"", "\"say \\\\\"hi\\\\\"\"" },
        { "dollar", "$HOME", "\"\\\\$HOME\"" },
        { "backtick", "`id`", "\"\\\\`id\\\\`\"" },
        { "backslash", "C:\\games", "\"C:\\\\\\\\games\"" },
        { "percent", "100%", "100%%" },
        { "empty", "", "\"\"" },
        { "semicolon", "a;b", "\"a;b\"" },
        { "apostrophe", "it's", "\"it's\"" },
    };
    for (const auto& c : cases) {
        ScratchHome home;
        // The option stands first and last to show that neither is kept.
        const std::vector<std::string> arguments = { "--install-desktop", "--cfg", c.argument, "--install-desktop" };
        ::testing::internal::CaptureStdout();
        const auto installed = install_desktop_entry(arguments);
        // Fetched before the assertion, which would otherwise return with standard output still
        // captured.
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(installed) << c.what << ": " << installed.error().text();

        const auto entry_path = home.path() / ".local/share/applications/quillmere.desktop";
        EXPECT_EQ(printed, "wrote " + entry_path.string() + " and its icons\n");
        const std::string entry = read_text(entry_path);
        const std::string exec = exec_value(entry);
        // Only the end is compared as text; the program's path in front is checked through the
        // parsed words.
        EXPECT_TRUE(exec.ends_with(" --cfg " + c.word)) << c.what << ": " << exec;
        EXPECT_EQ(parse_exec(exec), (std::vector<std::string> { executable, "--cfg", c.argument })) << c.what << ": " << exec;
        const auto validated = validate(entry_path);
        EXPECT_EQ(validated.exit_code, 0) << c.what << ": " << validated.output;
        EXPECT_EQ(validated.output, "") << c.what;
    }
}

TEST(DesktopEntry, WritesTheGeneratorsIconsAndTheEntry)
{
    ScratchHome home;
    ::testing::internal::CaptureStdout();
    const auto installed = install_desktop_entry(std::vector<std::string> { "--install-desktop" });
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(installed) << installed.error().text();
    const auto share = home.path() / ".local/share";
    const std::filesystem::path generated = std::filesystem::path(QM_BINARY_DIR) / "icons";
    EXPECT_EQ(qm::content::testing::read_file(share / "icons/hicolor/32x32/apps/quillmere.png"), qm::content::testing::read_file(generated / "quillmere-32.png"));
    EXPECT_EQ(qm::content::testing::read_file(share / "icons/hicolor/16x16/apps/quillmere.png"), qm::content::testing::read_file(generated / "quillmere-16.png"));
    // Keeps the comparisons above from passing on two empty files.
    EXPECT_FALSE(qm::content::testing::read_file(generated / "quillmere-32.png").empty());
    EXPECT_EQ(program_icon_32.rgba.size(), 32u * 32 * 4);
    EXPECT_EQ(program_icon_16.rgba.size(), 16u * 16 * 4);

    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    // The path appears without quotes, so this expects a build folder whose path needs none.
    EXPECT_EQ(read_text(share / "applications/quillmere.desktop"),
        "[Desktop Entry]\nType=Application\nName=Quillmere\nComment=Quillmere client\nExec=" + executable
            + "\nIcon=quillmere\nTerminal=false\nCategories=Game;\nStartupWMClass=quillmere\n");
}

TEST(DesktopEntry, ArgumentsItCannotHoldWriteNothing)
{
    for (const std::string& argument : { std::string("two\nlines"), std::string("tab\there"), std::string("bell\a"),
             std::string("\xff\xfe not UTF-8") }) {
        ScratchHome home;
        const auto installed = install_desktop_entry(std::vector<std::string> { "--install-desktop", argument });
        EXPECT_FALSE(installed) << argument;
        // Not even the folder may be there: the arguments are judged before anything is created.
        EXPECT_FALSE(std::filesystem::exists(home.path() / ".local")) << argument;
    }
}

TEST(DesktopEntry, WithoutHomeNothingIsWritten)
{
    // Made although HOME is unset at once: its destructor restores the variable, and its folder
    // shows whether anything was written.
    ScratchHome home;
    ::unsetenv("HOME");
    const auto installed = install_desktop_entry(std::vector<std::string> { "--install-desktop" });
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().text(), "no HOME");
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
}

TEST(DesktopEntry, KeptArgumentsDropEveryInstallOption)
{
    EXPECT_EQ(desktop_entry_args(std::vector<std::string> { "--install-desktop", "--server", "example.org",
                  "--install-desktop" }),
        (std::vector<std::string> { "--server", "example.org" }));
    // The path with a space gets quotes, the empty argument becomes a bare pair of them, and x
    // needs none.
    const auto text = desktop_entry_text("/opt/quill mere/quillmere", std::vector<std::string> { "", "x" });
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\nExec=\"/opt/quill mere/quillmere\" \"\" x\n"), std::string::npos) << *text;
}

TEST(DesktopEntry, TheProgramInstallsItWithItsOtherArguments)
{
    ScratchHome home;
    const std::string program = QM_QUILLMERE;
    // The shell takes off the single quotes, so the program gets my host, an empty argument and
    // a;b as one argument each.
    const auto installed = qm::content::testing::run_command(
        program + " --server 'my host' --install-desktop '' 'a;b' --install-desktop 2>&1");
    const auto entry_path = home.path() / ".local/share/applications/quillmere.desktop";
    EXPECT_EQ(installed.exit_code, 0) << installed.output;
    EXPECT_EQ(installed.output, "wrote " + entry_path.string() + " and its icons\n");
    const std::string exec = exec_value(read_text(entry_path));
    EXPECT_EQ(parse_exec(exec), (std::vector<std::string> { std::filesystem::canonical(program).string(), "--server", "my host", "", "a;b" }))
        << exec;
    const auto validated = validate(entry_path);
    EXPECT_EQ(validated.exit_code, 0) << validated.output;
    EXPECT_EQ(qm::content::testing::read_file(home.path() / ".local/share/icons/hicolor/16x16/apps/quillmere.png"),
        qm::content::testing::read_file(std::filesystem::path(QM_BINARY_DIR) / "icons/quillmere-16.png"));

    // env -u drops HOME for this one run and leaves the test's own setting alone.
    const auto without_home = qm::content::testing::run_command("env -u HOME " + program + " --install-desktop 2>&1");
    EXPECT_EQ(without_home.exit_code, 1);
    EXPECT_EQ(without_home.output, "Error: no HOME\n");
}
