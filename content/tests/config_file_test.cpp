/*
 * Checks how options from a configuration file are added to the command line. merge_config_file
 * picks the file, either the one named after `--config` or an optional default, and appends those
 * of its options that the argument list does not already contain. read_config_nodes does the step
 * from text to options and is tested directly on text in memory. The tests that touch files run in
 * a scratch working directory, because relative paths and the expected messages depend on it.
 */
#include "content/config_file.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qm::content;
using namespace qm::content::testing;

namespace {

using Arguments = std::vector<std::string>;

// Reads nodes from memory, with the source name that the expected messages start with. A relative
// path value is joined to folder, which stands for the directory of the configuration file.
ContentResult<std::vector<ProducedOption>> read_nodes(const std::string& text, const std::filesystem::path& folder = "")
{
    return read_config_nodes(Source { "quillmere.kdl", text }, startup_config_options, folder);
}

// Runs with the working directory in a scratch folder, so that relative
// configuration paths stay inside it.
class ConfigFile : public ::testing::Test {
protected:
    // The working directory belongs to the whole process, so the old one is kept and put back
    // afterwards; otherwise later tests would run in the scratch folder.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.path());
    }
    // Runs before the members are destroyed, so the process has already left the scratch folder
    // when m_folder goes away.
    void TearDown() override { std::filesystem::current_path(m_previous); }

    const TempFolder m_folder;
    std::filesystem::path m_previous;
};

} // namespace

// The arguments come back unchanged and in order, `--config` and its value included, and the
// file's options follow in file order. `server` and `scale` are dropped because the command line
// has them. `files` is relative to the file's folder, so "content" becomes "settings/content", and
// a flag set to #true becomes a bare argument without a value.
TEST_F(ConfigFile, CommandLineComesFirstAndWins)
{
    std::filesystem::create_directories("settings");
    write_file("settings/quillmere.kdl",
        std::string_view("server \"file.example:7000\"\nfiles \"content\"\nno-stretching #true\nscale auto\n"));
    const auto merged = merge_config_file(
        { "--server", "cli.example", "--config", "settings/quillmere.kdl", "--scale", "2" }, std::nullopt,
        startup_config_options);
    ASSERT_TRUE(merged) << describe_content_error(merged.error());
    EXPECT_EQ(*merged,
        (Arguments { "--server", "cli.example", "--config", "settings/quillmere.kdl", "--scale", "2", "--files",
            "settings/content", "--no-stretching" }));
}

TEST_F(ConfigFile, DefaultFileIsUsedOnlyWhenItExists)
{
    write_file("quillmere.kdl", std::string_view("cfg \"/absolute/config.kdl\"\nrenderer cpu\n"));
    const auto merged = merge_config_file({ "--no-stretching" }, "quillmere.kdl", startup_config_options);
    ASSERT_TRUE(merged) << describe_content_error(merged.error());
    // An absolute path stays as it is; a file without a folder keeps
    // relative paths relative to the working directory.
    EXPECT_EQ(*merged, (Arguments { "--no-stretching", "--cfg", "/absolute/config.kdl", "--renderer", "cpu" }));

    // A default file that doesn't exist is no error, and neither is a folder of that name: in both
    // cases the arguments pass through as they are.
    const auto missing = merge_config_file({ "--scale", "3" }, "absent.kdl", startup_config_options);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, (Arguments { "--scale", "3" }));
    std::filesystem::create_directories("folder.kdl");
    const auto folder = merge_config_file({}, "folder.kdl", startup_config_options);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->empty());
    // With neither a default nor `--config`, there is no file to read and the arguments are
    // returned untouched.
    EXPECT_TRUE(merge_config_file({ "-h" }, std::nullopt, startup_config_options).value() == Arguments { "-h" });
}

// The check for an option already given compares plain strings and does not tell options from
// values. Here `--renderer` is the value of `--cfg`, yet it keeps the file's `renderer discrete`
// out.
TEST_F(ConfigFile, AValueEqualToAnOptionSuppressesIt)
{
    write_file("quillmere.kdl", std::string_view("renderer discrete\nserver \"--files\"\nfiles \"content\"\n"));
    const auto merged = merge_config_file({ "--cfg", "--renderer" }, "quillmere.kdl", startup_config_options);
    ASSERT_TRUE(merged) << describe_content_error(merged.error());
    // The file's own value "--files" also counts once it is in the list.
    EXPECT_EQ(*merged, (Arguments { "--cfg", "--renderer", "--server", "--files" }));
}

// A file named on the command line is held to stricter rules than the default. `--config` as the
// last argument fails, and so does a named file that is absent, even though a usable default
// exists in both cases; the default is not a fallback.
TEST_F(ConfigFile, ConfigOptionFaults)
{
    write_file("quillmere.kdl", std::string_view("server \"default.example\"\n"));
    const auto last = merge_config_file({ "--server", "x", "--config" }, "quillmere.kdl", startup_config_options);
    ASSERT_FALSE(last);
    EXPECT_EQ(describe_content_error(last.error()), "--config: needs a file");

    const auto missing = merge_config_file({ "--config", "absent.kdl" }, "quillmere.kdl", startup_config_options);
    ASSERT_FALSE(missing);
    EXPECT_EQ(describe_content_error(missing.error()), std::string("absent.kdl: ") + std::strerror(ENOENT));

    // Only the separate form is recognised.
    const auto joined = merge_config_file({ "--config=absent.kdl" }, "quillmere.kdl", startup_config_options);
    ASSERT_TRUE(joined);
    // The joined form is passed on as an ordinary argument. The absent file is therefore never
    // opened, and the default file is read as if no `--config` had been given.
    EXPECT_EQ(*joined, (Arguments { "--config=absent.kdl", "--server", "default.example" }));

    write_file("broken.kdl", std::string_view("server \"a\"\nfiles 5\n"));
    const auto broken = merge_config_file({ "--config", "broken.kdl" }, std::nullopt, startup_config_options);
    ASSERT_FALSE(broken);
    EXPECT_EQ(describe_content_error(broken.error()), "broken.kdl:2:7: a string expected, not 5");
}

// A flag set to #false produces nothing and does not count as given, so a later #true is accepted.
// The opposite order is refused, as the cases in the next test show. A flag's ProducedOption has
// no value, and path options such as `key` and `ca` are joined to the folder unless they are
// absolute.
TEST(ConfigNodes, FlagsAndRepeats)
{
    const auto falsy = read_nodes("no-stretching #false\nno-stretching #true\n");
    ASSERT_TRUE(falsy) << describe_content_error(falsy.error());
    EXPECT_EQ(*falsy, (std::vector<ProducedOption> { { "--no-stretching", std::nullopt } }));
    const auto only_false = read_nodes("no-stretching #false\n");
    ASSERT_TRUE(only_false);
    EXPECT_TRUE(only_false->empty());
    const auto paths = read_nodes("key \"proxy.json\"\nca \"/etc/ca.pem\"\n", "conf");
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths,
        (std::vector<ProducedOption> { { "--key", "conf/proxy.json" }, { "--ca", "/etc/ca.pem" } }));
}

// `config` is unknown inside a file, so one configuration file can't lead to another. Values must
// be strings even where they look like numbers, hence `scale 2` is refused. A #false flag still
// has its node checked in full: `extra=1` after it is reported at column 22.
TEST(ConfigNodes, RefusesWithPlaceAndMessage)
{
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        { "config \"other.kdl\"", "quillmere.kdl:1:1: unknown `config`" },
        { "server \"a\"\nserver \"b\"", "quillmere.kdl:2:1: `server` given twice" },
        { "no-stretching #true\nno-stretching #false", "quillmere.kdl:2:1: `no-stretching` given twice" },
        { "no-stretching \"yes\"", "quillmere.kdl:1:15: #true or #false expected" },
        { "no-stretching", "quillmere.kdl:1:1: `no-stretching` needs another argument" },
        { "server 7174", "quillmere.kdl:1:8: a string expected, not 7174" },
        { "scale 2", "quillmere.kdl:1:7: a string expected, not 2" },
        { "files #true", "quillmere.kdl:1:7: a string expected, not #true" },
        { "server \"a\" {\n}", "quillmere.kdl:1:12: `server` has no children" },
        { "server \"a\" \"b\"", "quillmere.kdl:1:12: `server` takes no more arguments" },
        { "server \"a\" port=1", "quillmere.kdl:1:12: unknown property `port`" },
        { "no-stretching #false extra=1", "quillmere.kdl:1:22: unknown property `extra`" },
    };
    for (const auto& c : cases) {
        const auto options = read_nodes(c.text);
        ASSERT_FALSE(options) << c.text;
        EXPECT_EQ(describe_content_error(options.error()), c.error) << c.text;
    }
}

TEST_F(ConfigFile, OnlyARegularFileIsRead)
{
    // A link to an endless device is refused at once, not read until the
    // size cap; so is the default file when it is not a regular file.
    std::filesystem::create_symlink("/dev/zero", "zeros.kdl");
    const auto zeros = merge_config_file({ "--config", "zeros.kdl" }, std::nullopt, startup_config_options);
    ASSERT_FALSE(zeros);
    EXPECT_EQ(describe_content_error(zeros.error()), "zeros.kdl: not a regular file");
    // The link that is an error when named with `--config` is passed over as a default, and the
    // arguments come back unchanged.
    const auto linked_default = merge_config_file({ "--scale", "2" }, "zeros.kdl", startup_config_options);
    ASSERT_TRUE(linked_default);
    EXPECT_EQ(*linked_default, (Arguments { "--scale", "2" }));
}
