#include "render/drawing_pool.h"

#include <pthread.h>

#include <algorithm>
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
    if (chunks == 1 || current_pool == this) {
        for (int32_t first = 0; first < rows; first += chunk)
            work(first, std::min(first + chunk, rows));
        return;
    }
    if (m_threads.empty()) {
        for (int32_t first = 0; first < rows; first += chunk)
            work(first, std::min(first + chunk, rows));
        return;
    }
    Job job { &work, rows, chunk, chunks, 0, 0 };
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(&job);
    m_work_ready.notify_all();
    // Work on our own job (and any older one) until nothing is left to
    // hand out, then wait for the chunks still running elsewhere.
    while (job.next < job.chunks && run_one_chunk(lock)) {
    }
    m_job_done.wait(lock, [&] { return job.done == job.chunks; });
}

bool DrawingPool::run_one_chunk(std::unique_lock<std::mutex>& lock)
{
    if (m_jobs.empty())
        return false;
    Job& job = *m_jobs.front();
    const int32_t index = job.next++;
    if (job.next == job.chunks)
        m_jobs.erase(m_jobs.begin());
    lock.unlock();
    // A chunk that asks this pool for rows runs them in place.
    const DrawingPool* outer = current_pool;
    current_pool = this;
    const int32_t first = index * job.chunk;
    (*job.work)(first, std::min(first + job.chunk, job.rows));
    current_pool = outer;
    lock.lock();
    if (++job.done == job.chunks)
        m_job_done.notify_all();
    return true;
}

void DrawingPool::run_worker()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work_ready.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        run_one_chunk(lock);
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
