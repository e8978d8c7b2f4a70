#pragma once
// Whole files in and out.
//
// Files are read whole into memory, and only regular files within a cap:
// the file is opened without blocking (a FIFO would otherwise hang the
// open), then its opened descriptor is checked, so a link to a device or a
// file far larger than its kind ever is, is refused before anything is
// allocated. A file is written to a temporary file beside it first and
// renamed over the old one, so that a failure never leaves a half-written
// file behind; the temporary is always a new file, so that nothing planted
// beside the file can redirect the write. Errors carry the operating system's error text; the caller
// names the file.

#include "types/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qm {

// The most any whole-file read accepts unless its caller says less.
inline constexpr uint64_t default_file_limit = uint64_t(1) << 30;

// An open regular file, closed when it goes.
class RegularFile {
public:
    RegularFile(int descriptor, uint64_t size)
        : m_descriptor(descriptor)
        , m_size(size)
    {
    }
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); } // The caller closes it now.
    uint64_t size() const { return m_size; } // Bytes when it was opened.

private:
    int m_descriptor = -1;
    uint64_t m_size = 0;
};

// Opens `path` for reading, following links, and checks on the opened file
// that it is a regular file of at most `limit` bytes.
[[nodiscard]] Result<RegularFile> open_regular_file(const std::filesystem::path&, uint64_t limit = default_file_limit);

// The whole of a regular file of at most `limit` bytes (a file that grows
// past it while being read is refused too).
[[nodiscard]] Result<std::vector<uint8_t>> read_regular_file(const RegularFile&, uint64_t limit = default_file_limit);

// The same for the file at a path, opened as `open_regular_file` does.
[[nodiscard]] Result<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path&, uint64_t limit = default_file_limit);

// A size as a person reads it: "1 GiB", "16 MiB", "4 KiB" or "300 bytes".
std::string size_text(uint64_t bytes);

// Writes `bytes` to a temporary file of a fresh name beside `path`, made
// with `mode` (less the process's file-creation mask) by this call alone,
// never an existing file or a link; flushes it and renames it over `path`.
// On failure the temporary is removed and `path` is as it was.
[[nodiscard]] Status write_file_replacing(
    const std::filesystem::path&, std::span<const uint8_t> bytes, mode_t mode = 0644);

} // namespace qm
