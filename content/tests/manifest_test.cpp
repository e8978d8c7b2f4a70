/*
 * Checks the manifest reader by round trips: text goes in through parse, comes back in canonical
 * form from format_manifest, and manifest_identity must be the BLAKE3 hash of exactly that
 * canonical text. Another layout must therefore share the identity, while another digest must
 * change it. Refused input is compared by its whole error message, place included. The last test
 * runs the command-line tool on a content directory and on the pack built from it, and both must
 * report the same identity.
 */
#include "content/format/manifest.h"
#include "content/hex.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <string>

using namespace qm::content;
using namespace qm::content::testing;

namespace {

// 64 hex digits, the length of a 32-byte hash. Both digests contain letters, so their upper-case
// forms below really are different text.
const std::string digest_a = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string digest_b = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

ContentResult<Manifest> parse(const std::string& text)
{
    return parse_manifest(Source { "manifest.kdl", text });
}

} // namespace

TEST(Manifest, CanonicalTextAndIdentity)
{
    const auto manifest = parse("schema 1\nfile items.kdl blake3=\"" + digest_a + "\"\n");
    // The part after << is evaluated only when the assertion fails, so error() isn't called on a
    // good result.
    ASSERT_TRUE(manifest) << describe_content_error(manifest.error());
    const std::string expected = "schema 1\nfile \"items.kdl\" blake3=\"" + digest_a + "\"\n";
    EXPECT_EQ(format_manifest(*manifest), expected);
    EXPECT_EQ(manifest_identity(*manifest), blake3(expected));

    // The input has no newline at its end, but the canonical text still gets one.
    const auto empty = parse("schema 1");
    ASSERT_TRUE(empty);
    EXPECT_EQ(format_manifest(*empty), "schema 1\n");

    // A double quote in a path is escaped in the canonical text.
    const auto quoted_path = parse("schema 1\nfile \"say \\\"hi\\\".txt\" blake3=\"" + digest_a + "\"");
    ASSERT_TRUE(quoted_path) << describe_content_error(quoted_path.error());
    EXPECT_EQ(format_manifest(*quoted_path), "schema 1\nfile \"say \\\"hi\\\".txt\" blake3=\"" + digest_a + "\"\n");
}

TEST(Manifest, LayoutDoesNotChangeTheIdentity)
{
    const auto plain = parse("schema 1\n"
                             "file \"items.kdl\" blake3=\"" + digest_a + "\"\n"
                             "file \"pictures/3.png\" blake3=\"" + digest_b + "\"\n");
    // Differs from plain in comments, node order, a property before its argument, a raw string, a
    // bare word, upper-case digits and the place of schema. None of these may reach the canonical
    // text, or the same content would get two identities.
    const auto reworked = parse("// the pictures first\n"
                                "file blake3=\"" + upper(digest_b) + "\" #\"pictures/3.png\"#\n"
                                "/* items */ file   items.kdl   blake3=\"" + upper(digest_a) + "\"\n"
                                "schema 1 // last\n");
    ASSERT_TRUE(plain) << describe_content_error(plain.error());
    ASSERT_TRUE(reworked) << describe_content_error(reworked.error());
    EXPECT_EQ(format_manifest(*plain), format_manifest(*reworked));
    EXPECT_EQ(manifest_identity(*plain), manifest_identity(*reworked));

    const auto other_digest = parse("schema 1\nfile \"items.kdl\" blake3=\"" + digest_b + "\"\n"
                                    "file \"pictures/3.png\" blake3=\"" + digest_b + "\"\n");
    ASSERT_TRUE(other_digest);
    EXPECT_NE(manifest_identity(*plain), manifest_identity(*other_digest));
}

TEST(Manifest, RefusesWithPlaceAndMessage)
{
    const std::string file_a = "file \"a\" blake3=\"" + digest_a + "\"";
    // A missing schema or a wrong schema number is reported with the file name alone. A missing
    // part is placed at its node, a surplus one at itself. Column 84 follows from file_a: the word
    // file, the quoted path and two spaces take 9 columns, the property 7 + 66 = 73, and one more
    // space makes 83.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        { "", "manifest.kdl: no `schema`" },
        { file_a, "manifest.kdl: no `schema`" },
        { "schema 2", "manifest.kdl: schema 2, this reads 1" },
        { "schema -1", "manifest.kdl:1:8: -1 is out of range" },
        { "schema", "manifest.kdl:1:1: `schema` needs another argument" },
        { "schema 1\nschema 1", "manifest.kdl:2:1: `schema` given twice" },
        { "schema 1 1", "manifest.kdl:1:10: `schema` takes no more arguments" },
        { "schema 1 {\n}", "manifest.kdl:1:10: `schema` has no children" },
        { "schema 1\nfiles \"a\"", "manifest.kdl:2:1: unknown `files`" },
        { "schema 1\nfile \"a\"", "manifest.kdl:2:1: `file` needs `blake3=`" },
        { "schema 1\nfile blake3=\"" + digest_a + "\"", "manifest.kdl:2:1: `file` needs another argument" },
        { "schema 1\nfile \"a\" blake3=\"" + digest_a.substr(1) + "\"", "manifest.kdl:2:10: not a blake3 hash" },
        { "schema 1\nfile \"a\" blake3=\"" + digest_a + "0\"", "manifest.kdl:2:10: not a blake3 hash" },
        { "schema 1\nfile \"a\" blake3=\"" + digest_a.substr(1) + "g\"", "manifest.kdl:2:10: not a blake3 hash" },
        { "schema 1\nfile \"a\" blake3=12", "manifest.kdl:2:10: a string expected, not 12" },
        { "schema 1\nfile 7 blake3=\"" + digest_a + "\"", "manifest.kdl:2:6: a string expected, not 7" },
        { "schema 1\n" + file_a + "\n" + "file \"a\" blake3=\"" + digest_b + "\"",
            "manifest.kdl:3:6: `a` given twice" },
        { "schema 1\n" + file_a + " blake3=\"" + digest_b + "\"", "manifest.kdl:2:84: `blake3` given twice" },
        { "schema 1\n" + file_a + " size=3", "manifest.kdl:2:84: unknown property `size`" },
        { "schema 1\n" + file_a + " {\n}", "manifest.kdl:2:84: `file` has no children" },
        { "schema 1\nfile \"a\" \"b\" blake3=\"" + digest_a + "\"", "manifest.kdl:2:10: `file` takes no more arguments" },
    };
    for (const auto& c : cases) {
        const auto manifest = parse(c.text);
        ASSERT_FALSE(manifest) << c.text;
        EXPECT_EQ(describe_content_error(manifest.error()), c.error) << c.text;
    }
}

TEST(Manifest, PathsMustLieInsideTheContent)
{
    // Only a whole segment of one or two dots is refused, so ..a and .b are ordinary names.
    for (const char* path : { "items.kdl", "pictures/3.png", "a.b/c", "..a", "a/.b", "dir with space/x" })
        EXPECT_TRUE(parse("schema 1\nfile \"" + std::string(path) + "\" blake3=\"" + digest_a + "\"")) << path;
    // The C++ literal with four backslashes puts two into the text, which the quoted KDL string
    // reads as one, so the path tested there holds a single backslash.
    for (const char* path : { "", "/items.kdl", "a//b", "a/", "./a", "a/./b", "a/../b", "..", ".", "a\\\\b" }) {
        const auto manifest = parse("schema 1\nfile \"" + std::string(path) + "\" blake3=\"" + digest_a + "\"");
        ASSERT_FALSE(manifest) << path;
        EXPECT_EQ(describe_content_error(manifest.error()), "manifest.kdl:2:6: not a path inside the content") << path;
    }
}

TEST(Manifest, ToolPrintsTheIdentityOfDirectoryAndPack)
{
    const TempFolder folder;
    const auto directory = folder / "content";
    std::filesystem::create_directories(directory);
    // Already canonical, so hashing this very text gives the identity expected below.
    const std::string text = "schema 1\nfile \"items.kdl\" blake3=\"" + digest_a + "\"\n";
    write_file(directory / "manifest.kdl", text);
    write_file(directory / "items.kdl", std::string_view("item 100 \"a\"\nitem 7 \"b\""));
    write_file(directory / "appearances.kdl", std::string_view("effect 3 { sprites 1; }"));
    write_file(directory / "client.kdl", std::string_view("sprites 12; signatures dat=1 spr=2 pic=3"));
    const std::string tool = std::string(QM_QMTOOL);
    ASSERT_EQ(run_command(tool + " pack " + quoted(directory) + " " + quoted(folder / "quillmere.dat")).exit_code, 0);

    // Definitions are counted, not the highest number: items 100 and 7 make 2 object types, effect
    // 3 makes 1 effect. The sprite count is the number stated in client.kdl.
    const std::string expected = "identity: " + hex_text(blake3(text))
        + "\nobject types: 2\noutfits: 0\neffects: 1\nmissiles: 0\nsprites: 12\n";
    for (const auto& path : { directory, folder / "quillmere.dat" }) {
        const CommandResult info = run_command(tool + " content-info " + quoted(path));
        EXPECT_EQ(info.exit_code, 0) << path;
        EXPECT_EQ(info.output, expected) << path;
    }

    // The manifest is broken only after the pack and both good runs are done. The redirect brings
    // the error stream into the captured output, where the place starts with the full path of the
    // file.
    write_file(directory / "manifest.kdl", std::string_view("schema 1\nschema 1\n"));
    const CommandResult broken = run_command(tool + " content-info " + quoted(directory) + " 2>&1");
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.output, (directory / "manifest.kdl").string() + ":2:1: `schema` given twice\n");
}
