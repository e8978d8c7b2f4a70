#pragma once
// Test helpers shared by the log and recording tests, beside the scratch
// folder and file helpers of content/tests/support.h: a file-size limit that
// makes real writes fail at a chosen byte offset.

#include "content/tests/support.h"

#include <csignal>
#include <cstdint>
#include <sys/resource.h>

namespace qm::state::testing {

using content::testing::pseudo_random_bytes;
using content::testing::read_file;
using content::testing::run_command;
using content::testing::write_file;
using TemporaryFolder = content::testing::TempFolder;


// While it lives, no regular file of this process can grow past `limit`
// bytes: a write that crosses it is cut short there and the next one fails
// with EFBIG (SIGXFSZ is ignored meanwhile). Restores both on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_saved_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_saved_handler)(int) = nullptr;
};

} // namespace qm::state::testing
