/*
 * Tests the checking of a release's signature, the applying of zstd patches and the parsing of the
 * release list. The first two groups get their input from the openssl and zstd commands, so the
 * library is held against files that other programs made. Each of their tests builds a fixture,
 * hands it to `prepare`, and skips itself unless that set `ready`; the key, list, signature, patch
 * and files in the folder may be used just after that check. The list tests need no outside
 * command and parse text held in memory. The signing and patching paths are also run through the
 * command line tool, by exit code and output.
 */
#include "content/hex.h"
#include "content/release.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qm::content;
using namespace qm::content::testing;

namespace {

// A key pair made for the test run only, and a list signed with it.
struct SigningFixture {
    // Holds the private key, the message file and whatever else a test writes, so files of one
    // test share this folder by name.
    TempFolder folder;
    Ed25519PublicKey public_key {};
    std::vector<uint8_t> list;
    // The 64 signature bytes as 128 hexadecimal digits, without a newline.
    std::string signature_hex;
    // Stays false when any step of `prepare` fails, and the other fields may then be empty or half
    // filled.
    bool ready = false;
};

// Writes a new private key to `<name>.pem` and returns its path, or an empty string on failure, in
// which case `public_key` is left as it was. Two keys in the same folder need different names, or
// the second would replace the first.
std::string make_key(const TempFolder& folder, const std::string& name, Ed25519PublicKey& public_key)
{
    const auto key_path = folder / (name + ".pem");
    if (run_command("openssl genpkey -algorithm ed25519 -out " + quoted(key_path) + " 2>/dev/null").exit_code != 0)
        return {};
    const auto der = run_command("openssl pkey -in " + quoted(key_path) + " -pubout -outform DER 2>/dev/null").output;
    if (der.size() < 32)
        return {};
    // The DER form of an Ed25519 public key is a fixed header followed by the raw key, so the last
    // 32 bytes are the key itself. The size check above keeps `end() - 32` inside the output.
    std::copy(der.end() - 32, der.end(), public_key.begin());
    return key_path.string();
}

// Returns the signature as hexadecimal text. A failing openssl isn't reported here: its output is
// then too short, and `prepare` notices this by the number of digits.
std::string sign(const TempFolder& folder, const std::string& key_path, const std::vector<uint8_t>& message)
{
    const auto message_path = folder / "message";
    write_file(message_path, message);
    // Ed25519 signs the message itself and not a digest made beforehand, which is why `-rawin` is
    // given. The message has to come from a file, written just above.
    const auto signature = run_command(
        "openssl pkeyutl -sign -rawin -inkey '" + key_path + "' -in " + quoted(message_path) + " 2>/dev/null");
    return hex_text(bytes_of(signature.output));
}

// Fills the fixture step by step and returns early on failure. It can't skip the test itself,
// because GTEST_SKIP returns just from the function it stands in; the test body has to look at
// `ready`.
void prepare(SigningFixture& fixture)
{
    const std::string key_path = make_key(fixture.folder, "release", fixture.public_key);
    if (key_path.empty())
        return;
    fixture.list = bytes_of("release \"2.1\" built=20260101\nfile \"quillmere\" size=3 blake3=\"00\" zstd=4\n");
    fixture.signature_hex = sign(fixture.folder, key_path, fixture.list);
    // An Ed25519 signature is 64 bytes, so 128 digits. This one comparison also catches an openssl
    // that made the key but could not sign.
    fixture.ready = fixture.signature_hex.size() == 128;
}

} // namespace

TEST(ReleaseSignature, AcceptsOnlyTheExactSignatureOfTheExactList)
{
    SigningFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "openssl can't make Ed25519 keys here";
    const std::string& good = fixture.signature_hex;
    std::string one_digit_wrong = good;
    // Picks a digit that surely differs from the one there, so the text stays 128 valid digits and
    // it is the signature check, not the hex reading, that must refuse it.
    one_digit_wrong[10] = one_digit_wrong[10] == '0' ? '1' : '0';
    std::string not_hex = good;
    not_hex[64] = 'x';

    // White space is allowed around the digits but not between them. The wrong lengths cover an
    // odd count (127), a whole number of bytes that is too short (126 digits, 63 bytes), and a
    // good signature with one byte more behind it (130 digits, 65 bytes), which must not pass on
    // the strength of its first 64 bytes.
    const struct {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        { "bare digits", good, true },
        { "trailing newline", good + "\n", true },
        { "upper case and white space around", " \t" + upper(good) + "\r\n ", true },
        { "Unicode white space around", "\u3000" + good + "\u00a0\u2029", true },
        { "127 digits", good.substr(0, 127), false },
        { "126 digits", good.substr(0, 126), false },
        { "130 digits", good + "00", false },
        { "a non-hexadecimal digit", not_hex, false },
        { "white space inside", good.substr(0, 64) + " " + good.substr(64), false },
        { "another signature", one_digit_wrong, false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(verify_release_signature(fixture.public_key, fixture.list, c.text), c.valid) << c.what;

    std::vector<uint8_t> changed_list = fixture.list;
    // Flips one bit: the `s` in `release` (0x73) becomes `r` (0x72). The length stays the same, so
    // just the content can give the change away.
    changed_list[5] ^= 1;
    EXPECT_FALSE(verify_release_signature(fixture.public_key, changed_list, good));
    EXPECT_FALSE(verify_release_signature(fixture.public_key, {}, good));

    Ed25519PublicKey other_key {};
    ASSERT_FALSE(make_key(fixture.folder, "other", other_key).empty());
    EXPECT_FALSE(verify_release_signature(other_key, fixture.list, good));
    Ed25519PublicKey not_a_point {};
    // With all bits set the key encodes a y of 2^255 - 1, which lies past the field's prime 2^255
    // - 19, so it isn't a proper point encoding. The call must return false for it like for any
    // other mismatch.
    not_a_point.fill(0xFF);
    EXPECT_FALSE(verify_release_signature(not_a_point, fixture.list, good));
}

TEST(ReleaseSignature, ToolPrintsValidOrInvalid)
{
    SigningFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "openssl can't make Ed25519 keys here";
    write_file(fixture.folder / "release.kdl", fixture.list);
    write_file(fixture.folder / "release.sig", fixture.signature_hex + "\n");
    // 127 digits and the newline make 128 characters, so a length taken before trimming would look
    // right.
    write_file(fixture.folder / "bad.sig", fixture.signature_hex.substr(0, 127) + "\n");
    const std::string key = hex_text(fixture.public_key);
    const std::string tool = std::string(QM_QMTOOL) + " verify-release " + quoted(fixture.folder / "release.kdl") + " ";

    // The tool takes the list, the signature file and the public key in hexadecimal, in this
    // order. A bad signature is told by both the word and exit code 1, so scripts can rely on
    // either.
    const CommandResult valid = run_command(tool + quoted(fixture.folder / "release.sig") + " " + key);
    EXPECT_EQ(valid.output, "valid\n");
    EXPECT_EQ(valid.exit_code, 0);
    const CommandResult invalid = run_command(tool + quoted(fixture.folder / "bad.sig") + " " + key);
    EXPECT_EQ(invalid.output, "invalid\n");
    EXPECT_EQ(invalid.exit_code, 1);
}

TEST(ReleaseSignature, BuiltInKeyIsAKey)
{
    // Checks that the built-in text decodes and has the length of an Ed25519 key, 32 bytes or 64
    // digits. It doesn't show that a matching private key exists.
    const auto key = bytes_from_hex(release_public_key_hex);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
}

namespace {

// The inputs for the patch tests, held in memory and also in the folder as `old`, `new`, `patch`
// and `whole`, which the tool's test passes by path.
struct PatchFixture {
    TempFolder folder;
    std::vector<uint8_t> old_file;
    std::vector<uint8_t> new_file;
    std::vector<uint8_t> patch;      // zstd --patch-from=old new
    std::vector<uint8_t> whole;      // zstd -19 new
    // Set last, after both zstd runs succeeded and their output was read back.
    bool ready = false;
};

void prepare(PatchFixture& fixture)
{
    if (!have_command("zstd"))
        return;
    // The new file is the old one with a few edits, so the patch is small
    // only when the old file really serves as its history.
    fixture.old_file = pseudo_random_bytes(300 * 1024, 1);
    fixture.new_file = fixture.old_file;
    // Flips bits in nine bytes, at 1000, 38888 and so on up to 304104, spread over the 307200
    // bytes so that the patch must take up its copying from the old file again after each.
    for (size_t at = 1000; at < fixture.new_file.size(); at += 37 * 1024)
        fixture.new_file[at] ^= 0x5A;
    // Inserting 77 bytes moves everything behind offset 5000, so old and new no longer line up and
    // the new size is 307277. A patch that merely compared equal offsets would not be small.
    fixture.new_file.insert(fixture.new_file.begin() + 5000, 77, uint8_t(7));
    write_file(fixture.folder / "old", fixture.old_file);
    write_file(fixture.folder / "new", fixture.new_file);
    const std::string old_path = quoted(fixture.folder / "old");
    const std::string new_path = quoted(fixture.folder / "new");
    if (run_command("zstd -q -f --patch-from=" + old_path + " " + new_path + " -o " + quoted(fixture.folder / "patch"))
            .exit_code != 0
        || run_command("zstd -q -f -19 " + new_path + " -o " + quoted(fixture.folder / "whole")).exit_code != 0)
        return;
    fixture.patch = read_file(fixture.folder / "patch");
    fixture.whole = read_file(fixture.folder / "whole");
    fixture.ready = true;
}

} // namespace

TEST(ApplyPatch, RebuildsTheNewFileFromOldFileAndPatch)
{
    PatchFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "no zstd command";
    // Pseudo-random bytes hardly compress by themselves, so a patch below 10 KiB for a file of
    // 307277 bytes must take its content from the old file. Without this check the test could pass
    // with a patch that needs no history.
    ASSERT_LT(fixture.patch.size(), 10 * 1024u) << "the patch does not lean on the old file";

    // The limit equals the size of the result, so this also shows that output of exactly the limit
    // is allowed.
    const auto patched = apply_patch(std::span<const uint8_t>(fixture.old_file), fixture.patch, fixture.new_file.size());
    ASSERT_TRUE(patched) << patched.error().text();
    EXPECT_EQ(*patched, fixture.new_file);

    // Without an old file the same function unpacks an ordinary zstd file.
    const auto unpacked = apply_patch(std::nullopt, fixture.whole, fixture.new_file.size());
    ASSERT_TRUE(unpacked) << unpacked.error().text();
    EXPECT_EQ(*unpacked, fixture.new_file);

    // The largest limit must not wrap around when one byte is added to it.
    const auto unlimited = apply_patch(std::nullopt, fixture.whole, UINT64_MAX);
    ASSERT_TRUE(unlimited) << unlimited.error().text();
    EXPECT_EQ(*unlimited, fixture.new_file);
}

TEST(ApplyPatch, OutputPastTheLimitIsRefused)
{
    PatchFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "no zstd command";
    const uint64_t size = fixture.new_file.size();
    const std::span<const uint8_t> old_file(fixture.old_file);
    EXPECT_TRUE(apply_patch(old_file, fixture.patch, size));
    // One byte less than the result needs, 307276, must fail, and the message names the limit and
    // not the size that was reached.
    const auto over = apply_patch(old_file, fixture.patch, size - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text(), "a patch making more than " + std::to_string(size - 1) + " bytes");
    const auto whole_over = apply_patch(std::nullopt, fixture.whole, 0);
    ASSERT_FALSE(whole_over);
    EXPECT_EQ(whole_over.error().text(), "a patch making more than 0 bytes");
}

TEST(ApplyPatch, OldFileServesEveryFrameOfThePatch)
{
    PatchFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "no zstd command";
    // Two patches against the same old file, one after the other, make one
    // stream of two frames that both lean on the old file.
    std::vector<uint8_t> second_new(fixture.old_file.begin() + 1000, fixture.old_file.begin() + 200 * 1024);
    // The second file is bytes 1000 to 204799 of the old one, 203800 bytes, with one bit changed.
    second_new[500] ^= 1;
    write_file(fixture.folder / "second", second_new);
    ASSERT_EQ(run_command("zstd -q -f --patch-from=" + quoted(fixture.folder / "old") + " "
                  + quoted(fixture.folder / "second") + " -o " + quoted(fixture.folder / "second.patch"))
                  .exit_code,
        0);
    std::vector<uint8_t> stream = fixture.patch;
    const std::vector<uint8_t> second_patch = read_file(fixture.folder / "second.patch");
    // The frames are simply joined. The old file has to be in force again when the second frame
    // starts; a decoder that attached it for the first frame alone would fail there.
    stream.insert(stream.end(), second_patch.begin(), second_patch.end());

    std::vector<uint8_t> expected = fixture.new_file;
    expected.insert(expected.end(), second_new.begin(), second_new.end());
    // The limit counts the output of both frames together: 307277 + 203800 = 511077 bytes.
    const auto patched = apply_patch(std::span<const uint8_t>(fixture.old_file), stream, expected.size());
    ASSERT_TRUE(patched) << patched.error().text();
    EXPECT_EQ(*patched, expected);
}

TEST(ApplyPatch, DamagedInputGivesTheDecompressorsError)
{
    PatchFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "no zstd command";
    const std::span<const uint8_t> old_file(fixture.old_file);

    // Without the old file, or with another one, the patch can't rebuild
    // the new file: the decompressor refuses it or the bytes differ (which
    // the caller finds by the digest).
    std::vector<uint8_t> wrong_old = pseudo_random_bytes(fixture.old_file.size(), 2);
    // The first round has no old file, the second one of the right length but with other bytes.
    for (const auto& reference : { std::optional<std::span<const uint8_t>>(), std::optional<std::span<const uint8_t>>(wrong_old) }) {
        const auto result = apply_patch(reference, fixture.patch, fixture.new_file.size());
        // Either outcome is accepted, a refusal or wrong bytes; what must not happen is the right
        // file coming out.
        if (result) {
            EXPECT_NE(*result, fixture.new_file);
        }
    }

    // Dropping the last 10 bytes leaves the patch's frame unfinished, so the input runs out while
    // the decompressor still wants more.
    const std::vector<uint8_t> truncated(fixture.patch.begin(), fixture.patch.end() - 10);
    const auto cut = apply_patch(old_file, truncated, fixture.new_file.size());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(), "the compressed data ends inside a frame");

    // Apart from the empty input, the messages are zstd's own texts passed on unchanged, so
    // another wording in the library would show up here. Empty input counts as a frame cut short
    // and not as an empty result.
    const struct {
        const char* what;
        std::vector<uint8_t> input;
        std::string message;
    } cases[] = {
        { "not zstd", bytes_of("this is not a zstd frame"), "Unknown frame descriptor" },
        { "nothing", {}, "the compressed data ends inside a frame" },
        // A frame that declares a window of 2^29 bytes.
        { "window too large", { 0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x98, 0x01, 0x00, 0x00 },
            "Frame requires too much memory for decoding" },
    };
    for (const auto& c : cases) {
        const auto result = apply_patch(std::nullopt, c.input, 1 << 20);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().text(), c.message) << c.what;
    }

    // A window of 2^28 bytes is still accepted: this frame holds one empty
    // last block.
    const std::vector<uint8_t> largest_window = { 0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x90, 0x01, 0x00, 0x00 };
    // This input differs from the refused one above in a single byte, 0x90 against 0x98, so the
    // two pin down the window limit from both sides.
    const auto empty = apply_patch(std::nullopt, largest_window, 1 << 20);
    ASSERT_TRUE(empty) << empty.error().text();
    // A complete frame without content gives an empty result, unlike an input without a frame,
    // which is an error.
    EXPECT_TRUE(empty->empty());
}

TEST(ApplyPatch, ToolWritesTheResultOrPrintsTheError)
{
    PatchFixture fixture;
    prepare(fixture);
    if (!fixture.ready)
        GTEST_SKIP() << "no zstd command";
    const std::string tool = std::string(QM_QMTOOL) + " apply-patch ";
    const std::string size = std::to_string(fixture.new_file.size());
    const auto out = fixture.folder / "out";

    // The arguments are the old file, the patch, the size limit and the output path.
    EXPECT_EQ(run_command(tool + quoted(fixture.folder / "old") + " " + quoted(fixture.folder / "patch") + " " + size + " "
                  + quoted(out))
                  .exit_code,
        0);
    EXPECT_EQ(read_file(out), fixture.new_file);
    // Removed so that the next run has to create the file itself and can't pass on what this one
    // left.
    std::filesystem::remove(out);

    // A dash in place of the old file means there is none.
    EXPECT_EQ(run_command(tool + "- " + quoted(fixture.folder / "whole") + " " + size + " " + quoted(out)).exit_code, 0);
    EXPECT_EQ(read_file(out), fixture.new_file);
    std::filesystem::remove(out);

    // The error text goes to the error stream, so `2>&1` brings it into the captured output.
    const CommandResult over = run_command(
        tool + "- " + quoted(fixture.folder / "whole") + " 10 " + quoted(out) + " 2>&1");
    EXPECT_EQ(over.exit_code, 1);
    EXPECT_NE(over.output.find("a patch making more than 10 bytes"), std::string::npos) << over.output;
    // A failed run must leave no output file behind; this says something because the earlier one
    // was removed above.
    EXPECT_FALSE(std::filesystem::exists(out));
}

namespace {

// Both digests have 64 digits for 32 bytes. One is in lower and one in upper case, as the parser
// must take either, while `hex_text` gives lower case.
const std::string digest_a = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string digest_b = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";

// Parses text from memory; `release.kdl` is just the name that error messages begin with.
ContentResult<Release> parse(const std::string& text)
{
    return parse_release(Source { "release.kdl", text });
}

// Makes one valid `file` line. `name` is put between the quotes unescaped, so a caller can pass
// KDL escapes, and `rest` follows `zstd=7` directly, so it must bring its own leading space. With
// a name of one letter the line is 97 characters long, which puts whatever follows that space at
// column 99.
std::string file_node(const std::string& name, const std::string& rest = "")
{
    return "file \"" + name + "\" size=10 blake3=\"" + digest_a + "\" zstd=7" + rest + "\n";
}

} // namespace

TEST(ReleaseList, ReadsEveryField)
{
    // The text goes against the usual order on purpose: a file stands before `release`, the two
    // patches give their properties in different orders, and names appear with and without quotes.
    // The sizes reach up to 2^64 - 1, and `built` may be negative.
    const auto release = parse("// the release of the week\n"
                               "file quillmere system=linux size=5000000 blake3=\"" + digest_a + "\" zstd=2000000 {\n"
                               "    patch from=\"" + digest_b + "\" size=1234\n"
                               "    patch size=99 from=\"" + digest_a + "\"\n"
                               "}\n"
                               "release \"2.1 beta\" built=-5\n"
                               "file \"quillmere.dat\" size=18446744073709551615 blake3=\"" + digest_b + "\" zstd=0\n");
    ASSERT_TRUE(release) << describe_content_error(release.error());
    EXPECT_EQ(release->version, "2.1 beta");
    EXPECT_EQ(release->built, -5);
    ASSERT_EQ(release->files.size(), 2u);
    const ReleaseFile& program = release->files[0];
    EXPECT_EQ(program.name, "quillmere");
    EXPECT_EQ(program.system, "linux");
    EXPECT_EQ(program.size, 5000000u);
    EXPECT_EQ(hex_text(program.blake3), digest_a);
    EXPECT_EQ(program.zstd, 2000000u);
    ASSERT_EQ(program.patches.size(), 2u);
    // The digest was written in upper case and comes back in lower case, so it is raised before
    // comparing.
    EXPECT_EQ(upper(hex_text(program.patches[0].from)), digest_b);
    EXPECT_EQ(program.patches[0].size, 1234u);
    EXPECT_EQ(hex_text(program.patches[1].from), digest_a);
    EXPECT_EQ(program.patches[1].size, 99u);
    const ReleaseFile& pack = release->files[1];
    // A left-out `system` is told apart from any given value by being empty.
    EXPECT_EQ(pack.system, std::nullopt);
    EXPECT_EQ(pack.size, UINT64_MAX);
    EXPECT_TRUE(pack.patches.empty());
}

TEST(ReleaseList, RefusesWithPlaceAndMessage)
{
    const std::string head = "release \"1\" built=1\n";
    // Places are line and column, both counted from 1. A missing property points to its node, a
    // bad value to the start of its property, and an extra child block to its brace: in `release
    // "1" built=1 {` the property starts at column 13 and the brace is at 21. A missing `release`
    // has no place to point to. 9223372036854775808 is 2^63, one more than a signed 64-bit number
    // holds.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        { file_node("a"), "release.kdl: no `release`" },
        { head + head, "release.kdl:2:1: `release` given twice" },
        { "release \"1\"", "release.kdl:1:1: `release` needs `built=`" },
        { "release built=1", "release.kdl:1:1: `release` needs another argument" },
        { "release \"1\" built=\"soon\"", "release.kdl:1:13: a number expected, not soon" },
        { "release \"1\" built=9223372036854775808", "release.kdl:1:13: 9223372036854775808 is out of range" },
        { "release \"1\" built=1 {\n}", "release.kdl:1:21: `release` has no children" },
        { head + "releases", "release.kdl:2:1: unknown `releases`" },
        { head + "file \"a\" blake3=\"" + digest_a + "\"", "release.kdl:2:1: `file` needs `size=`" },
        { head + "file \"a\" size=1 zstd=1", "release.kdl:2:1: `file` needs `blake3=`" },
        { head + "file \"a\" size=1 blake3=\"" + digest_a + "\"", "release.kdl:2:1: `file` needs `zstd=`" },
        { head + "file \"a\" size=-1 blake3=\"" + digest_a + "\" zstd=1", "release.kdl:2:10: -1 is out of range" },
        { head + "file \"a\" size=1 blake3=\"abc\" zstd=1", "release.kdl:2:17: not a blake3 hash" },
        { head + "file \"a\" system=5 size=1", "release.kdl:2:10: a string expected, not 5" },
        { head + file_node("a") + file_node("b") + file_node("a"), "release.kdl:4:6: `a` given twice" },
        { head + file_node("a", " extra=1"), "release.kdl:2:99: unknown property `extra`" },
        { head + file_node("a", " \"more\""), "release.kdl:2:99: `file` takes no more arguments" },
        { head + file_node("a", " {\n    fix size=1\n}"), "release.kdl:3:5: unknown `fix`" },
        { head + file_node("a", " {\n    patch size=1\n}"), "release.kdl:3:5: `patch` needs `from=`" },
        { head + file_node("a", " {\n    patch from=\"" + digest_a + "\"\n}"), "release.kdl:3:5: `patch` needs `size=`" },
        { head + file_node("a", " {\n    patch from=\"" + digest_a + "1\" size=1\n}"), "release.kdl:3:11: not a blake3 hash" },
        { head + file_node("a", " {\n    patch from=3 size=1\n}"), "release.kdl:3:11: a string expected, not 3" },
        { head + file_node("a", " {\n    patch from=\"" + digest_a + "\" size=1 to=2\n}"),
            "release.kdl:3:90: unknown property `to`" },
        { head + file_node("a", " {\n    patch from=\"" + digest_a + "\" size=1 {\n    }\n}"),
            "release.kdl:3:90: `patch` has no children" },
        { head + "patch from=\"" + digest_a + "\" size=1", "release.kdl:2:1: unknown `patch`" },
    };
    for (const auto& c : cases) {
        const auto release = parse(c.text);
        // Must hold before `error()` is read, since a successful result has no error; a failure
        // here ends the test with the remaining cases not run.
        ASSERT_FALSE(release) << c.text;
        EXPECT_EQ(describe_content_error(release.error()), c.error) << c.text;
    }
}

TEST(ReleaseList, FileNamesMustBePlain)
{
    // Dots, spaces and letters beyond ASCII are fine inside a name; `a..b` shows that two dots are
    // refused just when they are the whole name.
    for (const char* name : { "quillmere.dat", "my file.txt", ".hidden", "d\u00e4nisch", "\u00a0nbsp", "a..b" }) {
        const auto release = parse("release \"1\" built=1\n" + file_node(name));
        EXPECT_TRUE(release) << name << ": " << describe_content_error(release.error());
    }
    // The doubled backslashes leave escapes for the KDL parser to resolve: `a\\\\b` reaches it as
    // two backslashes and means one, and `a\\tb` becomes a tab. So the check has to look at the
    // decoded name, not at the text in the list.
    for (const char* name : { "", ".", "..", "a/b", "/a", "a:b", "a\\\\b", "a\\tb", "a\\u{7f}", "a\\u{85}b", "a\\u{1}" }) {
        const auto release = parse("release \"1\" built=1\n" + file_node(name));
        ASSERT_FALSE(release) << name;
        // Column 6 is where the name starts, right after `file` and a space.
        EXPECT_EQ(describe_content_error(release.error()), "release.kdl:2:6: not a plain file name") << name;
    }
}
