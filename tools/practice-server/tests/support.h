#pragma once
// What the practice server's tests share: the generated content they are
// built against, and reading a small file whole.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qm::practice::testing {

inline std::filesystem::path generated_content()
{
    return std::filesystem::path(QM_BINARY_DIR) / "content";
}

// The file's bytes, or nothing when it cannot be read.
inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace qm::practice::testing
