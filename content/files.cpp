/*
 * Reads a whole file into memory, and writes one through a temporary neighbour that is then
 * renamed over the target. Both directions loop, because one system call may move fewer bytes than
 * asked, and repeat a call that a signal interrupted. Failures come back as the system's text for
 * `errno`, which is copied before any cleanup call can overwrite it.
 */
#include "content/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::content {

namespace {

std::string system_error_text(int error_number)
{
    return std::strerror(error_number);
}

} // namespace

Result<std::vector<uint8_t>> read_file_bytes(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fail(system_error_text(errno));
    std::vector<uint8_t> bytes;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(size_t(status.st_size));
    // Read until the end rather than trusting the size, which can change
    // while we read.
    size_t used = 0;
    for (;;) {
        // The extra byte leaves room for the read that finds the end: with a capacity of 100000
        // the buffer becomes 100001, so a file of 100000 bytes needs no second growth. It also
        // keeps the request above zero bytes, whose result of 0 would look like the end.
        if (bytes.size() == used)
            bytes.resize(std::max<size_t>(used * 2, std::max<size_t>(bytes.capacity(), 64 * 1024)) + 1);
        const ssize_t count = ::read(descriptor, bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error_number = errno;
            ::close(descriptor);
            return fail(system_error_text(error_number));
        }
        if (count == 0)
            break;
        used += size_t(count);
    }
    ::close(descriptor);
    bytes.resize(used);
    return bytes;
}

Status write_file_replacing(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    // Being in the target's own folder keeps the rename within one directory.
    std::filesystem::path temporary = path;
    temporary += ".part";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fail(system_error_text(errno));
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
    // The data is flushed before the rename, so the final name isn't given to contents still
    // waiting to be written.
    const int sync_result = ::fsync(descriptor);
    const int sync_error = errno;
    // `close` comes first in the condition so that it runs even after a failed `fsync`.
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

} // namespace qm::content
