#include "content/blake3.h"
#include "content/blake3_kernels.h"
#include "content/hex.h"
#include "content/tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qm::content;
using namespace qm::content::testing;

namespace {

std::vector<uint8_t> counting_bytes(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = uint8_t(i % 251);
    return bytes;
}

// Every kernel this machine runs; the portable one always.
std::vector<Blake3Kernel> kernels_here()
{
    std::vector<Blake3Kernel> kernels;
    for (const Blake3Kernel kernel : blake3_kernels)
        if (blake3_kernel_runs_here(kernel))
            kernels.push_back(kernel);
    return kernels;
}

Blake3Digest digest_with(Blake3Kernel kernel, std::span<const uint8_t> bytes)
{
    Blake3Hasher hasher(kernel);
    hasher.update(bytes);
    return hasher.finalize();
}

} // namespace

TEST(Blake3, MatchesOfficialVectors)
{
    const std::filesystem::path path = std::filesystem::path(QM_REFERENCE_DATA) / "blake3" / "test_vectors.json";
    ASSERT_TRUE(std::filesystem::exists(path)) << "no " << path;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();

    // The file is a flat list of cases, each an "input_len" followed by its
    // "hash"; that is all this needs of its JSON.
    size_t cases = 0;
    for (size_t at = json.find("\"input_len\""); at != std::string::npos; at = json.find("\"input_len\"", at + 1)) {
        const size_t colon = json.find(':', at);
        const size_t length = std::stoul(json.substr(colon + 1, 16));
        const size_t hash_key = json.find("\"hash\"", colon);
        const size_t quote = json.find('"', json.find(':', hash_key));
        const std::string expected = json.substr(quote + 1, 64);
        const std::vector<uint8_t> bytes = counting_bytes(length);
        EXPECT_EQ(hex_text(blake3(bytes)), expected) << "input length " << length;
        for (const Blake3Kernel kernel : kernels_here())
            EXPECT_EQ(hex_text(digest_with(kernel, bytes)), expected)
                << "input length " << length << ", kernel " << blake3_kernel_name(kernel);
        ++cases;
    }
    EXPECT_EQ(cases, 35u);
}

TEST(Blake3, MatchesB3sumAroundChunkAndTreeBoundaries)
{
    if (!have_command("b3sum"))
        GTEST_SKIP() << "no b3sum";
    const TempFolder folder;
    const size_t lengths[] = {
        0, 1, 63, 64, 65, 1023, 1024, 1025, 2047, 2048, 2049, 3 * 1024, 3 * 1024 + 1, 7 * 1024 + 1,
        8 * 1024 - 1, 8 * 1024, 8 * 1024 + 1, 9 * 1024, 9 * 1024 + 1, 16 * 1024, 16 * 1024 + 1,
        17 * 1024 - 1, 31 * 1024 + 64, 64 * 1024, 64 * 1024 + 1, 100 * 1024 + 513, 1024 * 1024, 1024 * 1024 + 1,
        16 * 1024 - 1, 17 * 1024, 31 * 1024 + 5, 33 * 1024, 3 * 1024 * 1024 + 777
    };
    for (const size_t length : lengths) {
        const std::vector<uint8_t> bytes = pseudo_random_bytes(length);
        const std::filesystem::path path = folder / ("input-" + std::to_string(length));
        write_file(path, bytes);
        const std::string expected = run_command("b3sum --no-names " + quoted(path)).output;
        EXPECT_EQ(hex_text(blake3(bytes)) + "\n", expected) << "input length " << length;
    }
    // The tool prints the same digests.
    const std::filesystem::path sample = folder / ("input-" + std::to_string(9 * 1024 + 1));
    EXPECT_EQ(run_command(std::string(QM_QMTOOL) + " blake3 " + quoted(sample)).output,
        run_command("b3sum --no-names " + quoted(sample)).output);
}

// The wide kernels take whole subtrees of up to 256 chunks at a time and
// fall back to narrower ones for the tail of a layer, so lengths just
// around those sizes, and runs that start at chunk counts that are not a
// power of two, are where a lane or a counter could go astray.
TEST(Blake3, KernelsAgreeAroundSubtreeSizes)
{
    // This machine's processor decides which kernels exist; the test is only
    // meaningful with at least one wide one.
    ASSERT_GE(kernels_here().size(), 2u) << "no vector kernel runs here";
    const std::vector<uint8_t> bytes = pseudo_random_bytes(300 * 1024 + 3, 7);
    const size_t lengths[] = { 4 * 1024 + 1, 8 * 1024 + 1, 12 * 1024 + 1, 33 * 1024, 64 * 1024 + 1, 65 * 1024 + 1,
        127 * 1024 + 1, 128 * 1024 + 1, 200 * 1024 + 5, 256 * 1024, 256 * 1024 + 1, 257 * 1024 + 1, 300 * 1024 + 3 };
    // Cutting the input first makes the runs start at odd chunk counts.
    const size_t first_pieces[] = { 0, 1024, 3 * 1024, 5 * 1024 + 10, 24 * 1024 };
    for (const size_t length : lengths) {
        const std::span<const uint8_t> input = std::span(bytes).first(length);
        const Blake3Digest expected = digest_with(Blake3Kernel::portable, input);
        for (const Blake3Kernel kernel : kernels_here()) {
            for (const size_t piece : first_pieces) {
                const size_t first = std::min(piece, length);
                Blake3Hasher hasher(kernel);
                hasher.update(input.first(first));
                hasher.update(input.subspan(first));
                EXPECT_EQ(hasher.finalize(), expected)
                    << "length " << length << ", first piece " << first << ", kernel " << blake3_kernel_name(kernel);
            }
        }
    }
}

// The AVX-512 kernel takes sixteen chunks or parents at a time and leaves a
// row's rest to the narrower kernels, so lengths on either side of rows of
// sixteen, runs that start part-way into the input because it comes in
// odd-sized pieces, and inputs of several megabytes whose subtrees reach
// above the largest run are where one kernel could part from the others.
TEST(Blake3, KernelsAgreeAroundSixteenChunkRows)
{
    constexpr size_t kib = 1024;
    constexpr size_t mib = 1024 * kib;
    struct Case {
        size_t length; // Bytes of input.
        size_t piece;  // Bytes given to each update; 0 gives them all at once.
    };
    const Case cases[] = {
        { 16 * kib - 1, 0 },
        { 16 * kib, 0 },
        { 16 * kib + 1, 0 },
        { 17 * kib, 0 },
        { 31 * kib + 5, 0 },
        { 32 * kib, 0 },
        { 33 * kib, 0 },
        { 16 * kib + 1, 1000 },
        { 31 * kib + 5, 3 * kib + 1 },
        { 33 * kib, 4097 },
        { 3 * mib + 777, 0 },
        { 4 * mib + 1, 0 },
        { 2 * mib + 17 * kib + 3, 16 * kib + 1 },
        { 5 * mib + 1023, 64 * kib + 3 },
        { 6 * mib + 65, mib - 1 },
        { 2 * mib + 5, 16 * kib },
        { 3 * mib, 64 * kib },
    };
    size_t longest = 0;
    for (const Case& test : cases)
        longest = std::max(longest, test.length);
    const std::vector<uint8_t> bytes = pseudo_random_bytes(longest, 11);
    for (const Case& test : cases) {
        const std::span<const uint8_t> input = std::span(bytes).first(test.length);
        const Blake3Digest expected = digest_with(Blake3Kernel::portable, input);
        const size_t piece = test.piece == 0 ? test.length : test.piece;
        for (const Blake3Kernel kernel : kernels_here()) {
            Blake3Hasher hasher(kernel);
            for (size_t at = 0; at < input.size(); at += piece)
                hasher.update(input.subspan(at, std::min(piece, input.size() - at)));
            EXPECT_EQ(hasher.finalize(), expected)
                << "length " << test.length << ", pieces of " << piece << ", kernel " << blake3_kernel_name(kernel);
        }
    }
}

// Each kernel compresses rows of any length, passing what does not fill its
// width to a narrower kernel, and keeps every input's counter in two words
// whose high one only changes past 4 TiB of input, which no whole input
// here reaches. Rows of chunks and of parents of every awkward length, and
// counters across that change, are checked against the portable kernel,
// with nothing written past the row's end.
TEST(Blake3, KernelRowsMatchPortable)
{
    using namespace qm::content::blake3_detail;
    struct Row {
        size_t count;     // Inputs in the row.
        size_t blocks;    // Blocks in each input.
        uint64_t counter; // The first input's counter.
        CounterStep counter_step;
    };
    const Row rows[] = {
        { 1, blocks_per_chunk, 0, CounterStep::per_input },
        { 15, blocks_per_chunk, 3, CounterStep::per_input },
        { 16, blocks_per_chunk, 0, CounterStep::per_input },
        { 17, blocks_per_chunk, 64, CounterStep::per_input },
        { 31, blocks_per_chunk, 1000, CounterStep::per_input },
        { 40, blocks_per_chunk, (uint64_t(1) << 32) - 9, CounterStep::per_input },
        { 16, 3, (uint64_t(5) << 32) + 1, CounterStep::per_input },
        { 1, 1, 0, CounterStep::same },
        { 16, 1, 0, CounterStep::same },
        { 23, 1, 0, CounterStep::same },
        { 48, 1, 0, CounterStep::same },
        { 19, 2, (uint64_t(1) << 32) - 1, CounterStep::same },
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> input = pseudo_random_bytes(row.count * row.blocks * block_size, row.count);
        ManyInputs inputs;
        inputs.input = input.data();
        inputs.count = row.count;
        inputs.blocks = row.blocks;
        inputs.counter = row.counter;
        inputs.counter_step = row.counter_step;
        inputs.flags = row.counter_step == CounterStep::same ? parent : 0;
        inputs.flags_start = row.counter_step == CounterStep::same ? 0 : chunk_start;
        inputs.flags_end = row.counter_step == CounterStep::same ? 0 : chunk_end;
        std::vector<uint8_t> expected(row.count * 32);
        inputs.output = expected.data();
        hash_many_portable(inputs);
        for (const Blake3Kernel kernel : kernels_here()) {
            // A guard of bytes after the row shows a store past its end.
            std::vector<uint8_t> output(row.count * 32 + 64, 0xA5);
            inputs.output = output.data();
            hash_many_function(kernel)(inputs);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin()))
                << row.count << " inputs of " << row.blocks << " blocks, kernel " << blake3_kernel_name(kernel);
            EXPECT_TRUE(std::all_of(output.begin() + expected.size(), output.end(), [](uint8_t byte) { return byte == 0xA5; }))
                << row.count << " inputs of " << row.blocks << " blocks, kernel " << blake3_kernel_name(kernel);
        }
    }
}

TEST(Blake3, DigestDoesNotDependOnHowInputIsCut)
{
    const std::vector<uint8_t> bytes = pseudo_random_bytes(40 * 1024 + 77);
    const Blake3Digest whole = blake3(bytes);
    for (const size_t piece : { 1, 7, 63, 64, 65, 1000, 1024, 1025, 8192, 8193, 9 * 1024 }) {
        Blake3Hasher hasher;
        for (size_t at = 0; at < bytes.size(); at += piece)
            hasher.update(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        EXPECT_EQ(hasher.finalize(), whole) << "pieces of " << piece;
    }
    // Asking for the digest midway does not disturb the rest, whether the
    // input so far ends inside a chunk or with a whole run of them.
    for (const size_t midway : { 5000, 1024, 2048, 8192, 16 * 1024 }) {
        Blake3Hasher hasher;
        hasher.update(std::span(bytes).first(midway));
        EXPECT_EQ(hasher.finalize(), blake3(std::span(bytes).first(midway))) << "midway at " << midway;
        hasher.update(std::span(bytes).subspan(midway));
        EXPECT_EQ(hasher.finalize(), whole) << "midway at " << midway;
    }
}

TEST(Hex, DigestsAndByteStrings)
{
    const std::string digits = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";
    const auto digest = digest_from_hex(digits);
    ASSERT_TRUE(digest);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ((*digest)[i], i);
    EXPECT_EQ(hex_text(*digest), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

    const std::string refused[] = { digits.substr(1), digits + "0", digits.substr(0, 63) + "g", " " + digits.substr(1), "" };
    for (const std::string& text : refused)
        EXPECT_FALSE(digest_from_hex(text)) << text;

    EXPECT_EQ(bytes_from_hex("aB09"), (std::vector<uint8_t> { 0xAB, 0x09 }));
    EXPECT_EQ(bytes_from_hex(""), std::vector<uint8_t> {});
    EXPECT_FALSE(bytes_from_hex("abc"));
    EXPECT_FALSE(bytes_from_hex("0x"));
}

// The tool reads only regular files: a device never ends and a FIFO would
// block the open, so both are refused at once and named.
TEST(Blake3, ToolRefusesWhatIsNotARegularFile)
{
    const TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const std::filesystem::path& path : { std::filesystem::path("/dev/zero"), folder / "fifo" }) {
        const CommandResult run
            = run_command("timeout 20 " + std::string(QM_QMTOOL) + " blake3 " + qm::content::testing::quoted(path) + " 2>&1");
        EXPECT_EQ(run.exit_code, 1) << path;
        EXPECT_EQ(run.output, "can't open " + path.string() + ": not a regular file\n");
    }
}
