/*
 * Checks the KDL parser from outside: a reference suite, byte offsets, numbers, strings and keys
 * in their various forms, size limits and the lifetime of handles. A parse yields either a
 * Document or a list of diagnostics, and many tests go through parse_ok, which reports a refusal
 * as a test failure. A document views the text it was parsed from, so texts are kept in named
 * variables or literals while it is in use. The last test runs the qmtool program as a child
 * process and compares its output and exit status.
 */
#include "content/format/kdl.h"
#include "types/tests/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/mman.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qm::content::kdl;

namespace {

// Binary mode keeps carriage returns, so offsets into the result match the file's bytes. A file
// that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Forwarding keeps the kind of argument: parses<std::string> asks about a temporary, parses<const
// std::string&> about a named string.
template<typename Text>
concept parses = requires(Text&& text) { parse(std::forward<Text>(text)); };

// The text must outlive the returned document. After a refusal the result is an empty document, so
// callers check the number of nodes or use at(), which throws, before relying on a node.
Document parse_ok(std::string_view text)
{
    auto document = parse(text);
    EXPECT_TRUE(document) << text << ": " << (document ? "" : document.error().diagnostics.at(0).message);
    return document ? std::move(*document) : Document {};
}

} // namespace

// The official suite: every input with an expected file prints exactly as
// expected, every other input (they all end in _fail) is refused.
TEST(Kdl, OfficialSuite)
{
    const std::filesystem::path suite = std::filesystem::path(QM_REFERENCE_DATA) / "kdl";
    ASSERT_TRUE(std::filesystem::is_directory(suite / "input")) << "no KDL test suite at " << suite;
    std::vector<std::filesystem::path> inputs;
    for (const auto& file : std::filesystem::directory_iterator(suite / "input"))
        inputs.push_back(file.path());
    // Directory order is unspecified; sorting makes failures appear in the same order each time.
    std::sort(inputs.begin(), inputs.end());
    std::size_t passed = 0;
    std::size_t expected_failures = 0;
    for (const auto& input : inputs) {
        const std::string text = read_file(input);
        // Whether a file of the same name exists here decides which way the input is judged.
        const auto expected_path = suite / "expected_kdl" / input.filename();
        const auto document = parse(text);
        if (std::filesystem::exists(expected_path)) {
            if (!document) {
                const Diagnostic& d = document.error().diagnostics.at(0);
                ADD_FAILURE() << input.filename() << " refused at " << d.offset << ": " << d.message;
                // A refused input is not counted as passed, so the total at the end fails too.
                continue;
            }
            const std::string printed = print_canonical(*document);
            const std::string expected = read_file(expected_path);
            EXPECT_EQ(printed, expected) << input.filename();
            passed += printed == expected;
        } else {
            // Without this check, an input whose expected file had gone missing would quietly turn
            // into one that ought to be refused.
            EXPECT_TRUE(input.stem().string().ends_with("_fail")) << input.filename();
            ++expected_failures;
            EXPECT_FALSE(document) << input.filename() << " was accepted:\n" << (document ? print_canonical(*document) : "");
            if (!document) {
                ASSERT_FALSE(document.error().diagnostics.empty()) << input.filename();
                EXPECT_FALSE(document.error().diagnostics[0].message.empty()) << input.filename();
                // An offset equal to the size is allowed: it means the fault is at the end of the
                // text, as with a block left open.
                EXPECT_LE(document.error().diagnostics[0].offset, text.size()) << input.filename();
                ++passed;
            }
        }
    }
    // The exact count keeps the test from passing on a suite that has lost some of its files.
    EXPECT_EQ(inputs.size(), 336u) << "the suite in the repository is incomplete";
    EXPECT_EQ(passed, inputs.size());
    EXPECT_GT(expected_failures, 0u);
}

// Offsets are what readers point their messages at, so each one must land
// on the first byte of what it names.
TEST(Kdl, RecordsOffsetsOfNodesEntriesAndChildren)
{
    const std::string text = "a 1\n  (t)bb key=\"v\" (u8)7 {\n    c\n}\n";
    const Document document = parse_ok(text);
    ASSERT_EQ(document.nodes().size(), 2u);
    const Node a = document.nodes()[0];
    EXPECT_EQ(a.offset(), 0u);
    EXPECT_EQ(a.name_offset(), 0u);
    EXPECT_EQ(a.entries().at(0).offset(), 2u);
    EXPECT_FALSE(a.children_offset());
    const Node b = document.nodes()[1];
    EXPECT_EQ(b.type(), "t");
    // A node starts at its type annotation and its name after that: here byte 6 for (t) and byte 9
    // for bb. Without an annotation, as in the first node, the two are equal.
    EXPECT_EQ(b.offset(), text.find("(t)"));
    EXPECT_EQ(b.name_offset(), text.find("bb"));
    ASSERT_EQ(b.entries().size(), 2u);
    // A property is located by its key, an argument by its annotation or, lacking one, by its
    // value.
    EXPECT_EQ(b.entries()[0].offset(), text.find("key"));
    EXPECT_EQ(b.entries()[0].name(), "key");
    EXPECT_EQ(b.entries()[1].offset(), text.find("(u8)"));
    EXPECT_EQ(b.entries()[1].type(), "u8");
    EXPECT_EQ(b.children_offset(), text.find('{'));
    ASSERT_EQ(b.children().size(), 1u);
    EXPECT_EQ(b.children()[0].offset(), text.find('c'));
}

TEST(Kdl, KeepsEntriesInTextOrderWithDuplicates)
{
    const Document document = parse_ok("n x=1 2 x=3 /-4 5");
    const EntryRange entries = document.nodes().at(0).entries();
    // The removed 4 leaves no gap, so the 5 has index 3. Both x entries are kept; picking one of
    // them is up to whoever reads the document.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name(), "x");
    EXPECT_FALSE(entries[1].name());
    EXPECT_EQ(entries[2].name(), "x");
    EXPECT_EQ(std::get<Integer>(entries[3].data()).magnitude, 5u);
}

TEST(Kdl, KeepsIntegersOfAnyWidth)
{
    // The sign is kept apart from the digits, and -0 loses it. Hexadecimal, octal and binary come
    // out in decimal: a binary 1 with 70 zeros is 2^70, and 25 octal sevens are 2^75 - 1.
    const struct {
        std::string_view text;
        bool negative;
        std::string_view digits;
    } cases[] = {
        { "0", false, "0" },
        { "-0", false, "0" },
        { "18446744073709551615", false, "18446744073709551615" },
        { "18446744073709551616", false, "18446744073709551616" },
        { "-9223372036854775809", true, "9223372036854775809" },
        { "0xFFFF_FFFF_FFFF_FFFF", false, "18446744073709551615" },
        { "0x1_0000_0000_0000_0000", false, "18446744073709551616" },
        { "-0b1" "0000000000000000000000000000000000000000000000000000000000000000000000", true,
            "1180591620717411303424" },
        { "0o7777777777777777777777777", false, "37778931862957161709567" },
        { "123456789012345678901234567890123456789", false, "123456789012345678901234567890123456789" },
    };
    for (const auto& c : cases) {
        const std::string text = "n " + std::string(c.text);
        const Document document = parse_ok(text);
        const Integer integer = std::get<Integer>(document.nodes().at(0).entries().at(0).data());
        EXPECT_EQ(integer.negative, c.negative) << c.text;
        EXPECT_EQ(format_magnitude(integer), c.digits) << c.text;
        // The wide form is used only when the magnitude does not fit 64 bits. Fewer than 20 digits
        // fit in any case, and among the longer values here only 18446744073709551615 does. The
        // sign does not matter: -9223372036854775809 has 19 digits and stays narrow.
        EXPECT_EQ(integer.wide.empty(), c.digits.size() < 20 || c.digits == "18446744073709551615") << c.text;
    }
}

TEST(Kdl, ReadsFloatsAndKeywords)
{
    // The kept text drops a leading plus and underscores and writes the exponent as E with a sign,
    // but does not recompute the digits: +1_000.5e-3 stays 1000.5E-3. That is why 1.23E+1000 still
    // prints exactly although its double overflows to infinity.
    const struct {
        std::string_view text;
        std::string_view printed;
        double value;
    } cases[] = {
        { "1.5", "1.5", 1.5 },
        { "-0.25", "-0.25", -0.25 },
        { "+1_000.5e-3", "1000.5E-3", 1.0005 },
        { "1e10", "1E+10", 1e10 },
        { "1.23E+1000", "1.23E+1000", HUGE_VAL },
        { "#inf", "#inf", HUGE_VAL },
        { "#-inf", "#-inf", -HUGE_VAL },
    };
    for (const auto& c : cases) {
        const std::string text = "n " + std::string(c.text);
        const Document document = parse_ok(text);
        const Float number = std::get<Float>(document.nodes().at(0).entries().at(0).data());
        EXPECT_EQ(number.text, c.printed) << c.text;
        EXPECT_DOUBLE_EQ(number.value, c.value) << c.text;
    }
    const Document keywords = parse_ok("n #true #false #null #nan");
    const EntryRange entries = keywords.nodes().at(0).entries();
    EXPECT_EQ(entries.at(0).data(), Data(true));
    EXPECT_EQ(entries.at(1).data(), Data(false));
    EXPECT_EQ(entries.at(2).data(), Data(Null {}));
    // NaN is unequal to itself, so this entry cannot be compared with a Data value like the ones
    // above.
    EXPECT_TRUE(std::isnan(std::get<Float>(entries.at(3).data()).value));
}

TEST(Kdl, DiagnosticsPointAtTheFault)
{
    // The offset names the start of the faulty token, as with the opening quote of an unclosed
    // string or the first digit of 1.5x. A bad escape is blamed on its backslash, a missing space
    // on the byte where it should have been, and an unclosed block on the end of the text, here 6.
    const struct {
        std::string_view text;
        std::size_t offset;
    } cases[] = {
        { "a \"open", 2 },
        { "a 1.5x", 2 },
        { "a b\n}", 4 },
        { "a {\n b", 6 },
        { "a true", 2 },
        { "a \"\\q\"", 3 },
        { "a\"b\"", 1 },
        { "a \xFF", 2 },
        { "a \x01", 2 },
    };
    for (const auto& c : cases) {
        const auto document = parse(c.text);
        ASSERT_FALSE(document) << c.text;
        ASSERT_FALSE(document.error().diagnostics.empty());
        EXPECT_EQ(document.error().diagnostics[0].offset, c.offset) << c.text;
        EXPECT_FALSE(document.error().diagnostics[0].message.empty()) << c.text;
    }
}

TEST(Kdl, RefusesNestingBeyondTheCap)
{
    // A parser that recursed once per level without a limit could run out of stack on this text;
    // it has to return a refusal instead.
    std::string deep;
    for (std::size_t i = 0; i < 100000; ++i)
        deep += "a{";
    EXPECT_FALSE(parse(deep));
    std::string fine;
    // The cap is inclusive: exactly max_nesting open blocks, each closed below, are still
    // accepted.
    for (std::size_t i = 0; i < max_nesting; ++i)
        fine += "a{";
    fine += std::string(max_nesting, '}');
    EXPECT_TRUE(parse(fine));
}

TEST(Kdl, RefusesNumbersBeyondTheLengthCap)
{
    // This cap is inclusive as well: max_number_length digits parse and one more does not.
    const std::string longest = "n " + std::string(max_number_length, '7');
    const std::string too_long = "n " + std::string(max_number_length + 1, '7');
    // The cap holds for other bases too; these 1048576 hexadecimal digits would make a number of
    // 4194304 bits.
    const std::string wide = "n 0x" + std::string(1 << 20, 'f');
    EXPECT_TRUE(parse(longest));
    EXPECT_FALSE(parse(too_long));
    EXPECT_FALSE(parse(wide));
}

// What a slashdash removes is parsed and then dropped together with the
// types, copied strings and numbers it brought, so whatever follows it reads
// as if it had never been written.
TEST(Kdl, RemovedPartsLeaveNoTrace)
{
    // Each row puts something removed before or inside something kept, because leftovers would
    // show up on the neighbour: a type left behind by /-(a)1 could end up on the 2. The rows cover
    // arguments, whole nodes, escaped strings, wide integers, floats and children blocks, also
    // nested ones.
    const struct {
        std::string_view text;
        std::string_view printed;
    } cases[] = {
        { "n /-(a)1 (b)2", "n (b)2\n" },
        { "/-(a)x \"\\t\"; (b)y \"c\\n\"", "(b)y \"c\\n\"\n" },
        { "n /-\"a\\tb\" \"c\\nd\" /-0x1_0000_0000_0000_0000 18446744073709551616 /-1.5e3 2.5",
            "n \"c\\nd\" 18446744073709551616 2.5\n" },
        { "a { /-b \"x\\ty\" { c \"z\\n\" }; d (t)\"e\\tf\" } /-{ g \"h\\n\" }", "a {\n    d (t)\"e\\tf\"\n}\n" },
        { "a { b { c; d }; /-x { y }; e }; f { g }",
            "a {\n    b {\n        c\n        d\n    }\n    e\n}\nf {\n    g\n}\n" },
        { "(r)a { /-(t)b { (u)c }; (v)d { (w)e; f }; (x)g }; h", "(r)a {\n    (v)d {\n        (w)e\n        f\n    }\n    (x)g\n}\nh\n" },
    };
    for (const auto& c : cases) {
        const Document document = parse_ok(c.text);
        EXPECT_EQ(print_canonical(document), c.printed) << c.text;
    }
    const std::string_view typed = "/-(a)x; (b)y (c)1 /-(d)2 3";
    const Document document = parse_ok(typed);
    ASSERT_EQ(document.nodes().size(), 1u);
    const Node y = document.nodes()[0];
    EXPECT_EQ(y.type(), "b");
    // Offsets still count from the start of the text as written; removing the first node does not
    // shift them.
    EXPECT_EQ(y.offset(), typed.find("(b)"));
    EXPECT_EQ(y.name_offset(), typed.find('y'));
    ASSERT_EQ(y.entries().size(), 2u);
    EXPECT_EQ(y.entries()[0].type(), "c");
    // The (d) belonged to the removed 2 and must not pass to the 3 that follows it.
    EXPECT_FALSE(y.entries()[1].type());
}

// Strings are viewed in the text where they were written plainly and copied
// where escapes or a multi-line form change them; both read the same.
TEST(Kdl, ReadsEveryFormOfString)
{
    const std::string_view text = "n plain \"quoted\" \"esc\\\"aped\" \"tail\\\\\" #\"raw\\n\"# \"pre\\u{1F600}post\" "
                                  "\"a\\   b\" \"\"\"\n  multi\n    line\n  \"\"\" #\"\"\"\n  raw \\n\n  \"\"\"# \"\"\n";
    const std::string_view expected[] = { "plain", "quoted", "esc\"aped", "tail\\", "raw\\n", "pre\xF0\x9F\x98\x80post",
        "ab", "multi\n  line", "raw \\n", "" };
    const Document document = parse_ok(text);
    ASSERT_EQ(document.nodes().size(), 1u);
    const EntryRange entries = document.nodes()[0].entries();
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(std::get<std::string_view>(entries[i].data()), expected[i]) << i;
}

// A property's key is read back whatever its form: written plainly (the
// entry keeps where it starts), or escaped, multi-line, behind many hashes
// or very long (kept apart); removed properties leave no key behind.
TEST(Kdl, ReadsEveryFormOfKey)
{
    const std::string_view text = "n plain=1 \"quoted\"=2 \"esc\\taped\"=3 #\"raw\"#=4 ####\"four\"####=5 "
                                  "#####\"five\"#####=6 \"\"\"\n  multi\n  \"\"\"=7 \"\"=8 /-\"gone\\t\"=0 "
                                  "/-######\"gone\"######=0 arg \"a\\tb\"=(t)9 last=10";
    // The nullopt stands for arg, the one plain argument. The empty key is different: it has no
    // characters, yet its entry is still a property.
    const std::optional<std::string_view> expected[] = { "plain", "quoted", "esc\taped", "raw", "four", "five", "multi",
        "", std::nullopt, "a\tb", "last" };
    const Document document = parse_ok(text);
    ASSERT_EQ(document.nodes().size(), 1u);
    const EntryRange entries = document.nodes()[0].entries();
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name(), expected[i]) << i;
        EXPECT_EQ(entries[i].is_property(), expected[i].has_value()) << i;
    }
    // The annotation stands after the equals sign and belongs to the value, so it must survive
    // next to a key that had to be unescaped.
    EXPECT_EQ(entries[9].type(), "t");
    EXPECT_EQ(std::get<Integer>(entries[10].data()).magnitude, 10u);

    // Keys around the longest size an entry holds itself.
    for (const std::size_t size : { std::size_t(1) << 25, (std::size_t(1) << 25) - 1 }) {
        const std::string key(size, 'k');
        const std::string long_text = "n " + key + "=1 \"" + key + "\"=2 short=3";
        const Document long_document = parse_ok(long_text);
        ASSERT_EQ(long_document.nodes().size(), 1u);
        const EntryRange long_entries = long_document.nodes()[0].entries();
        ASSERT_EQ(long_entries.size(), 3u);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both keys, 32 MiB each, on a
        // failure.
        EXPECT_TRUE(long_entries[0].name() == key) << size;
        EXPECT_TRUE(long_entries[1].name() == key) << size;
        // An ordinary key after two huge ones shows that they have not disturbed the entry that
        // follows.
        EXPECT_EQ(long_entries[2].name(), "short");
        // The offset of a quoted key is its opening quote, not its first character.
        EXPECT_EQ(long_entries[1].offset(), long_text.find('"'));
    }
}

// Handles find their document through storage of its own, so moving the
// document leaves them valid.
TEST(Kdl, HandlesStayValidWhenTheDocumentMoves)
{
    const std::string_view text = "first \"a\\tb\" key=(t)7 { child }\nsecond";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed);
    // Both handles are taken before the document moves and are used only afterwards, once it has
    // moved twice: into a new object and then over an existing one.
    const Node first = parsed->nodes()[0];
    const Entry property = first.entries()[1];
    Document moved = std::move(*parsed);
    Document assigned;
    EXPECT_TRUE(assigned.nodes().empty());
    assigned = std::move(moved);
    EXPECT_EQ(first.name(), "first");
    // The escape makes this string a copy held by the document rather than a view of the text, so
    // it reads correctly only if that storage moved along intact.
    EXPECT_EQ(std::get<std::string_view>(first.entries()[0].data()), "a\tb");
    EXPECT_EQ(property.name(), "key");
    EXPECT_EQ(property.type(), "t");
    EXPECT_EQ(std::get<Integer>(property.data()).magnitude, 7u);
    EXPECT_EQ(first.children().at(0).name(), "child");
    EXPECT_EQ(assigned.nodes().size(), 2u);
    // at() checks its index, and the largest valid one here is 1.
    EXPECT_THROW((void)assigned.nodes().at(2), std::out_of_range);
}

// A document views its text, so a temporary string cannot be parsed; and
// texts past the cap are refused before a byte of them is read.
TEST(Kdl, RefusesTemporaryAndOversizedTexts)
{
    static_assert(!parses<std::string>);
    static_assert(parses<const std::string&>);
    static_assert(parses<std::string_view>);
    const std::size_t size = max_document_size + 1;
    // PROT_NONE makes any access to these pages crash the test, so the refusal must rest on the
    // length alone. MAP_NORESERVE lets the huge range be mapped without setting memory aside for
    // it.
    void* const pages = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    const auto document = parse(std::string_view(static_cast<const char*>(pages), size));
    // Unmapped before the assertions, so that a failing one cannot leave the range mapped. The
    // error is read after this, so it must not point into the text.
    munmap(pages, size);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().diagnostics.at(0).offset, 0u);
    EXPECT_EQ(document.error().diagnostics.at(0).message, "document too large");
}

// qmtool kdl prints the canonical form, or the content error with its
// position on standard error.
TEST(QmtoolKdl, PrintsCanonicalFormOrTheError)
{
    const auto directory = std::filesystem::temp_directory_path() / "qm-qmtool-kdl-test";
    std::filesystem::create_directories(directory);
    // Runs the tool on one file and returns what it printed. 2>&1 joins standard error to the
    // pipe, so results and errors arrive in the same string.
    const auto run = [&](const std::string& file, int& status) {
        const std::string command = std::string(QM_QMTOOL) + " kdl '" + file + "' 2>&1";
        std::FILE* pipe = popen(qm::types::testing::with_time_limit(command).c_str(), "r");
        std::string output;
        char buffer[256];
        // fread returns 0 at the end of the output, once the child has closed its side; reading
        // everything first keeps it from blocking on a full pipe.
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // This is a wait status, not the exit code itself, so the checks below unpack it with
        // WEXITSTATUS.
        status = pclose(pipe);
        return output;
    };
    const auto good = (directory / "good.kdl").string();
    std::ofstream(good) << "b z=1 a=2 0x10 {\n  /-skipped\n}\n\"c d\"\n";
    const auto bad = (directory / "bad.kdl").string();
    std::ofstream(bad) << "ok\nnode 1.5x\n";
    int status = 0;
    // The argument 0x10 prints as 16 ahead of the sorted properties, and the block whose only
    // child was removed is not printed at all.
    EXPECT_EQ(run(good, status), "b 16 a=2 z=1\n\"c d\"\n");
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The fault is placed at the start of 1.5x, the sixth character of the second line, after the
    // path as it was given.
    EXPECT_EQ(run(bad, status), bad + ":2:6: invalid number\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto missing = (directory / "missing.kdl").string();
    EXPECT_EQ(run(missing, status), missing + ": No such file or directory\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // A device is refused at once rather than read up to the size cap.
    EXPECT_EQ(run("/dev/zero", status), "/dev/zero: not a regular file\n");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::filesystem::remove_all(directory);
}
