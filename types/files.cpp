#include "types/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

namespace qm {

namespace {

std::string system_error_text(int error_number)
{
    return std::strerror(error_number);
}

} // namespace

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size)
{
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string size_text(uint64_t bytes)
{
    constexpr const char* units[] = { "KiB", "MiB", "GiB", "TiB" };
    for (int unit = 3; unit >= 0; --unit) {
        const uint64_t scale = uint64_t(1) << (10 * (unit + 1));
        if (bytes >= scale && bytes % scale == 0)
            return fmt::format("{} {}", bytes / scale, units[unit]);
    }
    return fmt::format("{} bytes", bytes);
}

Result<RegularFile> open_regular_file(const std::filesystem::path& path, uint64_t limit)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return fail(system_error_text(errno));
    RegularFile file(descriptor, 0);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return fail(system_error_text(errno));
    if (S_ISDIR(status.st_mode))
        return fail("a folder, not a file");
    if (!S_ISREG(status.st_mode))
        return fail("not a regular file");
    if (uint64_t(status.st_size) > limit)
        return fail("larger than {}", size_text(limit));
    // Reads of a regular file never block anyway; clear the flag so that
    // nothing later mistakes a short read for "try again".
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return RegularFile(file.release(), uint64_t(status.st_size));
}

Result<std::vector<uint8_t>> read_regular_file(const RegularFile& file, uint64_t limit)
{
    if (file.size() > limit)
        return fail("larger than {}", size_text(limit));
    // Room for the whole file and one byte more, so that the end shows
    // without growing; read until the end rather than trusting the size,
    // which can change while we read, but never past the limit.
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(file.size()) + 1);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for {} bytes", file.size());
    }
    size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > limit)
                return fail("larger than {}", size_text(limit));
            bytes.resize(size_t(std::min<uint64_t>(uint64_t(used) * 2, limit + 1)));
        }
        const ssize_t count = ::read(file.descriptor(), bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(system_error_text(errno));
        }
        if (count == 0)
            break;
        used += size_t(count);
    }
    if (used > limit)
        return fail("larger than {}", size_text(limit));
    bytes.resize(used);
    return bytes;
}

Result<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path& path, uint64_t limit)
{
    TRY_ASSIGN(const RegularFile file, open_regular_file(path, limit));
    return read_regular_file(file, limit);
}

namespace {

// A name beside `path` that nobody can have picked out beforehand.
std::filesystem::path fresh_temporary_name(const std::filesystem::path& path)
{
    uint64_t noise = 0;
    if (::getrandom(&noise, sizeof noise, GRND_NONBLOCK) != ssize_t(sizeof noise)) {
        // Still a name of this run alone; the exclusive creation refuses
        // it anyway should it be taken.
        static std::atomic<uint64_t> counter = 0;
        noise = (uint64_t(::getpid()) << 40) ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())
            ^ counter.fetch_add(1, std::memory_order_relaxed);
    }
    std::filesystem::path temporary = path;
    temporary += fmt::format(".{:016x}.part", noise);
    return temporary;
}

} // namespace

Status write_file_replacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, mode_t mode)
{
    // The temporary is a file this call creates, never one that was there:
    // a file or link planted under a known name would otherwise have the
    // bytes written through it, outside the folder, and then be renamed
    // into place.
    int descriptor = -1;
    std::filesystem::path temporary;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary = fresh_temporary_name(path);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor < 0 && (errno != EEXIST || attempt == 15))
            return fail(system_error_text(errno));
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error_number = errno;
            ::close(descriptor);
            ::unlink(temporary.c_str());
            return fail(system_error_text(error_number));
        }
        written += size_t(count);
    }
    const int sync_result = ::fsync(descriptor);
    const int sync_error = errno;
    if (::close(descriptor) != 0 || sync_result != 0) {
        const int error_number = sync_result != 0 ? sync_error : errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error_number));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error_number));
    }
    return {};
}

} // namespace qm
