#pragma once
// A FIFO that lets a blocked reader through: for tests of readers that
// must refuse a FIFO without waiting for a writer.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qm::types::testing {

// Opens the FIFO for writing again and again until it goes, so that a
// reader whose open blocks is let through at once (it then sees an empty
// file) instead of hanging the test.
class FifoWriter {
public:
    explicit FifoWriter(std::filesystem::path path)
        : m_thread([this, path = std::move(path)] {
            while (!m_done) {
                const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0)
                    ::close(descriptor);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~FifoWriter()
    {
        m_done = true;
        m_thread.join();
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace qm::types::testing
