#include "render/drawing_pool.h"

#include <pthread.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace qm::render {

namespace {

// The pool whose chunk the current thread is running, so that a chunk
// that itself asks for rows runs them in place rather than waiting on its
// own pool.
thread_local const DrawingPool* current_pool = nullptr;

// How long a thread watches for work, or for the last chunks of its call,
// before it sleeps: longer than the gaps between the passes of one frame,
// far shorter than the time between frames.
constexpr auto spin_time = std::chrono::microseconds(50);

// Polls `ready` for at most `spin_time`; true once it holds.
template<typename Ready>
bool spin_until(const Ready& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ready();
        // On a busy machine the thread that has the work to hand out may be
        // waiting for this processor.
        std::this_thread::yield();
    }
}

} // namespace

DrawingPool::DrawingPool(uint32_t size)
{
    try {
        for (uint32_t i = 0; i < size; ++i) {
            m_threads.emplace_back([this] { run_worker(); });
            const std::string name = "draw-" + std::to_string(i);
            pthread_setname_np(m_threads.back().native_handle(), name.c_str());
        }
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_work_ready.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
        throw;
    }
}

DrawingPool::~DrawingPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work_ready.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void DrawingPool::run_rows(int32_t rows, RowWork work)
{
    if (rows <= 0)
        return;
    const int32_t chunk = row_chunk(rows, size());
    const int32_t chunks = (rows + chunk - 1) / chunk;
    if (chunks == 1 || current_pool == this || m_threads.empty()) {
        for (int32_t first = 0; first < rows; first += chunk)
            work(first, std::min(first + chunk, rows));
        return;
    }
    Job job;
    job.work = &work;
    job.rows = rows;
    job.chunk = chunk;
    job.chunks = chunks;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(&job);
        m_queued.store(uint32_t(m_jobs.size()));
    }
    // Without sleepers this costs no system call.
    m_work_ready.notify_all();
    // Our own chunks come from the counter directly; the threads take
    // theirs from it too, through the queue.
    for (;;) {
        const int32_t index = job.next.fetch_add(1);
        if (index >= chunks)
            break;
        run_chunk(job, index);
    }
    {
        std::lock_guard lock(m_mutex);
        const auto place = std::find(m_jobs.begin(), m_jobs.end(), &job);
        if (place != m_jobs.end())
            m_jobs.erase(place);
        m_queued.store(uint32_t(m_jobs.size()));
    }
    wait_until_done(job);
}

DrawingPool::Job* DrawingPool::take_chunk(int32_t& index)
{
    while (!m_jobs.empty()) {
        Job* job = m_jobs.front();
        index = job->next.fetch_add(1);
        if (index + 1 >= job->chunks) {
            m_jobs.erase(m_jobs.begin());
            m_queued.store(uint32_t(m_jobs.size()));
        }
        if (index < job->chunks)
            return job;
    }
    return nullptr;
}

void DrawingPool::run_chunk(Job& job, int32_t index)
{
    // A chunk that asks this pool for rows runs them in place.
    const DrawingPool* outer = current_pool;
    current_pool = this;
    const int32_t first = index * job.chunk;
    (*job.work)(first, std::min(first + job.chunk, job.rows));
    current_pool = outer;
    const int32_t chunks = job.chunks;
    // The job may be gone as soon as our chunk is counted: only the pool is touched
    // after it. The sequentially consistent pair (done here, the waiter
    // count in wait_until_done) makes sure that either the caller sees the
    // count or we see that it sleeps.
    if (job.done.fetch_add(1) + 1 == chunks && m_done_waiters.load() > 0) {
        {
            std::lock_guard lock(m_mutex);
        }
        m_job_done.notify_all();
    }
}

void DrawingPool::wait_until_done(Job& job)
{
    if (spin_until([&] { return job.done.load(std::memory_order_acquire) == job.chunks; }))
        return;
    m_done_waiters.fetch_add(1);
    {
        std::unique_lock lock(m_mutex);
        m_job_done.wait(lock, [&] { return job.done.load() == job.chunks; });
    }
    m_done_waiters.fetch_sub(1);
}

void DrawingPool::run_worker()
{
    for (;;) {
        if (!spin_until([&] { return m_queued.load(std::memory_order_relaxed) > 0; })) {
            std::unique_lock lock(m_mutex);
            m_work_ready.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        }
        Job* job = nullptr;
        int32_t index = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            job = take_chunk(index);
        }
        if (job)
            run_chunk(*job, index);
    }
}

int32_t row_chunk(int32_t rows, uint32_t pool_size)
{
    return std::max<int32_t>(16, rows / int32_t(2 * std::max(pool_size, 1u)));
}

uint32_t default_pool_size(uint32_t processor_count)
{
    return processor_count == 0 ? 4 : std::min(processor_count, 8u);
}

DrawingPool& drawing_pool()
{
    // Never destroyed: the threads live until the process ends, so no exit
    // path waits on them or finds them gone.
    static DrawingPool* pool = [] {
        try {
            return new DrawingPool(default_pool_size(std::thread::hardware_concurrency()));
        } catch (const std::system_error& error) {
            std::fprintf(stderr, "the drawing threads: %s\n", error.what());
            std::abort();
        }
    }();
    return *pool;
}

} // namespace qm::render
