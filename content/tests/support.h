#pragma once
// Helpers shared by the content tests: a scratch folder that removes
// itself, running real tools (zstd, openssl, b3sum, qmtool) and whole-file
// reads and writes.

#include "types/tests/commands.h"
#include "types/tests/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace qm::content::testing {

using qm::types::testing::TempFolder;

struct CommandResult {
    int exit_code = -1;  // The command's exit status; -1 when it did not exit normally.
    std::string output;  // What it wrote to standard output.
};

inline CommandResult run_command(const std::string& command)
{
    CommandResult result;
    std::FILE* pipe = popen(qm::types::testing::with_time_limit(command).c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, count);
    const int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}

inline bool have_command(const std::string& name)
{
    return run_command("command -v " + name + " >/dev/null 2>&1").exit_code == 0;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> bytes_of(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Deterministic bytes without a short period.
inline std::vector<uint8_t> pseudo_random_bytes(size_t length, uint64_t seed = 0)
{
    std::vector<uint8_t> bytes(length);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ length ^ (seed << 32);
    for (size_t i = 0; i < length; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        bytes[i] = uint8_t(state >> 56);
    }
    return bytes;
}

// ASCII letters in upper case, as digests are sometimes written.
inline std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace qm::content::testing
