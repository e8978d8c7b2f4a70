#pragma once
// The drawing pool: a few worker threads that split picture-wide work
// (darkness, stretching, the window copy) into chunks of rows.
//
// The process has one pool, built on the first call of `drawing_pool()`
// and kept for the program's life; tests and benchmarks may make pools of
// their own to compare thread counts (a pool of 0 threads runs everything
// on the caller). A call of `run_rows` returns when every chunk is done; the
// calling thread takes chunks too rather than sleeping, so work never
// waits for a busy machine to schedule a pool thread. The chunks of one
// call write disjoint rows, so the result does not depend on the number of
// threads. A pool thread that calls `run_rows` itself runs the chunks in
// place instead of waiting on its own pool.
//
// A frame makes several calls in quick succession, and waking a sleeping
// thread costs tens of microseconds or more, as much as a whole pass. So a
// thread that finishes its chunks watches for new work for a short, bounded
// time before it sleeps on the condition variable, and a caller waiting for
// the last chunks does the same; an idle program's threads all sleep.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::render {

// A borrowed reference to the work of one chunk, `work(first_row,
// end_row)`. Unlike std::function it never allocates, so a frame's
// picture-wide passes allocate nothing.
class RowWork {
public:
    template<typename Work>
    RowWork(const Work& work) // NOLINT: converts from any callable on purpose.
        : m_work(&work)
        , m_call([](const void* work, int32_t first, int32_t end) { (*static_cast<const Work*>(work))(first, end); })
    {
    }

    void operator()(int32_t first, int32_t end) const { m_call(m_work, first, end); }

private:
    const void* m_work;
    void (*m_call)(const void*, int32_t, int32_t);
};

class DrawingPool {
public:
    // Starts `size` threads named "draw-0", "draw-1", ...; throws
    // std::system_error when a thread cannot be started. Chunks are sized
    // as for a pool of at least one thread.
    explicit DrawingPool(uint32_t size);
    ~DrawingPool();

    DrawingPool(const DrawingPool&) = delete;
    DrawingPool& operator=(const DrawingPool&) = delete;

    uint32_t size() const { return uint32_t(m_threads.size()); }

    // Runs `work(first_row, end_row)` over rows [0, rows) in chunks of
    // `row_chunk(rows, size())` rows, the last chunk taking the remainder.
    void run_rows(int32_t rows, RowWork work);

private:
    // One call of `run_rows`, on its caller's stack. It stays alive while it
    // is in `m_jobs` and until every chunk is done.
    struct Job {
        const RowWork* work = nullptr;
        int32_t rows = 0;
        int32_t chunk = 1;
        int32_t chunks = 0;
        std::atomic<int32_t> next = 0; // The next chunk to hand out; may run past `chunks`.
        std::atomic<int32_t> done = 0; // Chunks finished.
    };

    void run_worker();
    // Hands out the next chunk of the oldest job, dropping jobs with none
    // left; the lock must be held. Null when no job has chunks left.
    Job* take_chunk(int32_t& index);
    void run_chunk(Job&, int32_t index);
    void wait_until_done(Job&);

    std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_job_done;
    std::vector<Job*> m_jobs; // Jobs with chunks not yet handed out, oldest first; its capacity is kept.
    std::atomic<uint32_t> m_queued = 0; // m_jobs.size(), for threads that watch without the lock.
    std::atomic<uint32_t> m_done_waiters = 0; // Callers asleep on m_job_done, so finishers know to wake them.
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// The rows per chunk for work over `rows` rows: at least 16, else an even
// share of two chunks per thread.
int32_t row_chunk(int32_t rows, uint32_t pool_size);

// The size of the process's pool: the processor count capped at 8, or 4
// when the count is not known.
uint32_t default_pool_size(uint32_t processor_count);

// The process's pool, built on first use. When its threads cannot be
// started the program stops with "the drawing threads: " and the reason.
DrawingPool& drawing_pool();

} // namespace qm::render
