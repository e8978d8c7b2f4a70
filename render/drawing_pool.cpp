#include "render/drawing_pool.h"

#include "types/panic.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace qm::render {

namespace {

// The pool whose band the current thread is running, so that a band that
// itself asks for rows runs them in place rather than waiting on its own
// pool.
thread_local const DrawingPool* current_pool = nullptr;

// How long a pool thread that has just drawn a band watches for the next
// call of a kind never followed before: longer than the gaps between the
// passes of one frame, short against the time between frames.
constexpr auto first_linger_time = std::chrono::microseconds(50);
// Calls followed sooner than this keep the threads watching after their
// bands, for twice the shortest recent gap and a margin; after the others
// (a frame's last pass, when the next frame is a sleep away) the threads
// sleep at once. Waking a thread costs its waker some 10-30 microseconds,
// and the thread starts drawing tens of microseconds to milliseconds
// later; watching costs the whole time watched.
constexpr int64_t longest_linger_ns = 200'000;
constexpr int64_t linger_margin_ns = 20'000;
// A sleeping thread is woken only if each drawing thread, the caller
// included, would still have this much work: a smaller share is drawn by
// the threads already running sooner than a woken one arrives to help,
// and a woken thread draws its first band from cold caches, so a frame
// paced by a game loop spends far more processor time on eight threads
// than the wall time it saves over four or five.
constexpr int64_t least_share_ns = 500'000;
// A call this long after the last one ends begins a new frame: a game
// loop's pause between frames is ten times as long.
constexpr int64_t frame_gap_ns = 1'000'000;
// How often a paced frame is drawn on its caller alone, to measure what the
// other threads cost against it: four times a second at 60 frames a second.
constexpr uint32_t alone_sample_frames = 16;
// Calls that have come one after another this many times, none of them
// much later than the call before, make a busy pool: a program drawing
// frames back to back.
constexpr uint32_t busy_after_calls = 8;
// In a busy pool a thread with no band left watches through the rest of the
// call for at most this long, and then for the next call as in any pool.
constexpr auto busy_watch_time = std::chrono::milliseconds(5);
// How long a caller watches for its call's last bands before it sleeps:
// the bands being drawn are the end of its wait anyway.
constexpr auto caller_spin_time = std::chrono::microseconds(50);

constexpr uint64_t band_mask = 0xFFFFFFFF;
// The band index of a ticket that hands out nothing, while a call's fields
// are being written; still a positive int32_t, above any band count.
constexpr uint64_t no_band = 0x7FFFFFFF;

void pause_processor()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The processor time the calling thread has spent.
int64_t thread_processor_ns()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Polls `ready` for at most `spin_time`; true once it holds.
template<typename Ready>
bool spin_until(std::chrono::nanoseconds spin_time, const Ready& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (ready())
                return true;
            pause_processor();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return ready();
        // On a busy machine the thread that has the work to hand out may be
        // waiting for this processor.
        std::this_thread::yield();
    }
}

// The processors the process may run on, in order; empty when unknown.
std::vector<int> allowed_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return {};
    std::vector<int> allowed;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &set))
            allowed.push_back(processor);
    return allowed;
}

} // namespace

DrawingPool::DrawingPool(uint32_t size)
{
    // Each thread keeps to a processor of its own. Left to the system, a
    // thread woken for a call may be put on a processor that is already
    // drawing (some schedulers pack work onto few processors, to leave the
    // others idle), and then it draws nothing sooner than the caller would
    // have: measured on 8 processors, one helper woken for each frame of a
    // paced loop made it no faster, and kept to its own processor made it
    // 1.44 times as fast; back to back, eight threads drew a frame 3.1
    // times as fast as one, and 3.6 times kept apart. A thread kept to a
    // processor the machine has given to other work takes fewer bands,
    // since bands go to whichever thread is running. The threads run
    // unpinned if the system refuses.
    const std::vector<int> processors = drawing_processors(allowed_processors(), size);
    m_paced.threads = int32_t(size) + 1;
    m_frame_threads = m_paced.threads;
    m_layout_threads = m_paced.threads;
    m_next_frame_threads = m_paced.threads;
    try {
        for (uint32_t i = 0; i < size; ++i) {
            m_threads.emplace_back([this] { run_worker(); });
            const std::string name = "draw-" + std::to_string(i);
            pthread_setname_np(m_threads.back().native_handle(), name.c_str());
            if (i < processors.size()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(processors[i], &set);
                pthread_setaffinity_np(m_threads.back().native_handle(), sizeof set, &set);
            }
        }
    } catch (...) {
        stop_threads();
        throw;
    }
}

DrawingPool::~DrawingPool()
{
    stop_threads();
}

void DrawingPool::stop_threads()
{
    m_stopping = true;
    m_calls.fetch_add(1);
    m_calls.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

DrawingPool::CallHistory& DrawingPool::history_of(const RowWork& work, int32_t rows)
{
    for (CallHistory& history : m_histories)
        if (history.kind == reinterpret_cast<const void*>(work.m_call) && history.rows == rows)
            return history;
    CallHistory& history = m_histories[m_next_history++ % m_histories.size()];
    if (&history == m_last_call)
        m_last_call = nullptr;
    history = { reinterpret_cast<const void*>(work.m_call), rows };
    return history;
}

BandLayout DrawingPool::layout(int32_t rows, int32_t bands_per_thread) const
{
    // A call after a pause begins a frame, which may be cut for another
    // number of threads than the frame before.
    const bool new_frame = steady_ns() - m_last_end_ns.load(std::memory_order_relaxed) > frame_gap_ns;
    const int32_t threads = m_threads.empty() ? 1
        : new_frame                           ? m_next_frame_threads.load(std::memory_order_relaxed)
                                              : m_layout_threads.load(std::memory_order_relaxed);
    return band_layout(rows, uint32_t(threads - 1), bands_per_thread);
}

void DrawingPool::run_rows(int32_t rows, RowWork work)
{
    run_rows(layout(rows), work);
}

void DrawingPool::measure_frame()
{
    if (m_frame_calls == 0 || m_frame_busy)
        return;
    // What the frame cost: the caller's processor time in its calls, and the
    // pool threads' since it began. Band time alone would leave out the
    // caller's wait for the last bands and the threads' waking, watching and
    // going to sleep, which on some machines cost as much again as the bands
    // that the woken threads drew. A frame drawn alone wakes no thread: what
    // the threads report meanwhile is still the frame before's, from a
    // thread the machine kept from going to sleep.
    const int64_t pool = m_frame_threads == 1
        ? 0
        : m_pool_processor_ns.load(std::memory_order_relaxed) - m_frame_pool_start_ns;
    const FrameCost cost { m_frame_processor_ns + pool, m_frame_end_ns - m_frame_start_ns };
    if (m_frame_threads == 1) {
        m_alone[m_alone_samples++ % m_alone.size()] = cost;
        m_frames_since_alone = 0;
        // Cut for one thread by choice, it counts towards trying more.
        if (m_paced.threads == 1)
            m_paced = next_paced_threads(m_paced, cost, cost, size());
    } else {
        // A frame cut before the last decision took effect tells nothing of it.
        if (m_frame_threads == m_paced.threads)
            m_paced = next_paced_threads(m_paced, cost, alone_cost(), size());
        ++m_frames_since_alone;
    }
}

FrameCost DrawingPool::alone_cost() const
{
    // The least of the last few: the same frame drawn alone took from 2.6 to
    // 4 ms of processor time a few seconds apart on a virtual machine, and
    // against a slow one frames on eight threads that cost 1.3 times a fast
    // one passed for within the budget.
    FrameCost least { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() };
    const size_t samples = std::min<size_t>(m_alone_samples, m_alone.size());
    for (size_t i = 0; i < samples; ++i) {
        least.processor_ns = std::min(least.processor_ns, m_alone[i].processor_ns);
        least.wall_ns = std::min(least.wall_ns, m_alone[i].wall_ns);
    }
    return samples == 0 ? FrameCost {} : least;
}

int32_t DrawingPool::next_frame_threads() const
{
    // The first frame has all threads, as nothing is known yet; the next
    // one is drawn alone to measure against, and so is one now and then.
    const bool measured = m_frame_calls > 0 && !m_frame_busy;
    const bool drawn_alone = measured && m_frame_threads == 1;
    const uint32_t since_alone = drawn_alone ? 0 : m_frames_since_alone + (measured ? 1 : 0);
    const bool alone_known = drawn_alone || m_alone_samples > 0;
    return !alone_known || since_alone >= alone_sample_frames ? 1 : m_paced.threads;
}

void DrawingPool::begin_frame()
{
    measure_frame();
    m_frame_threads = m_next_frame_threads.load(std::memory_order_relaxed);
    m_frame_start_ns = steady_ns();
    m_frame_pool_start_ns = m_pool_processor_ns.load(std::memory_order_relaxed);
    m_frame_processor_ns = 0;
    m_frame_calls = 0;
    m_frame_busy = false;
}

void DrawingPool::run_rows(const BandLayout& layout, RowWork work)
{
    const int32_t rows = layout.rows;
    if (rows <= 0)
        return;
    const int32_t bands = layout.count;
    const auto run_here = [&] {
        for (int32_t band = 0; band < bands; ++band)
            work(layout.first_row(band), layout.first_row(band + 1));
    };
    if (current_pool == this || m_threads.empty() || m_in_use.exchange(true)) {
        run_here();
        return;
    }
    const int64_t start = steady_ns();
    const int64_t gap = start - m_last_end_ns.load(std::memory_order_relaxed);
    m_quick_calls = gap > longest_linger_ns ? 0 : m_quick_calls + 1;
    const bool busy = m_quick_calls >= busy_after_calls;
    m_busy.store(busy, std::memory_order_relaxed);
    if (gap > frame_gap_ns) // The first call too: no call has ended yet.
        begin_frame();
    m_frame_busy = m_frame_busy || busy;
    m_layout_threads.store(busy ? int32_t(size()) + 1 : m_frame_threads, std::memory_order_relaxed);
    if (m_last_call) {
        CallHistory& last = *m_last_call;
        std::copy_backward(last.gaps_ns.begin(), last.gaps_ns.end() - 1, last.gaps_ns.end());
        last.gaps_ns[0] = gap;
        last.gaps = std::min<uint32_t>(last.gaps + 1, uint32_t(last.gaps_ns.size()));
    }
    CallHistory& history = history_of(work, rows);
    // Only paced frames are measured: reading a thread's processor clock is
    // a system call of a microsecond or so.
    const int64_t processor_start = busy ? 0 : thread_processor_ns();
    const auto finish = [&](int64_t work_ns) {
        history.work_ns = work_ns;
        ++history.calls;
        if (!busy)
            m_frame_processor_ns += thread_processor_ns() - processor_start;
        ++m_frame_calls;
        m_last_call = &history;
        m_frame_end_ns = steady_ns();
        m_next_frame_threads.store(next_frame_threads(), std::memory_order_relaxed);
        m_last_end_ns.store(m_frame_end_ns, std::memory_order_relaxed);
        m_in_use = false;
    };
    if (bands == 1) {
        run_here();
        finish(steady_ns() - start);
        return;
    }
    m_linger_ns = linger_after(history);
    // First a ticket that hands out nothing, so that a thread that read the
    // last call's ticket and then this call's fields fails to take a band.
    const uint64_t call = (m_ticket.load() >> 32) + 1;
    m_ticket = call << 32 | no_band;
    m_work = &work;
    m_rows = rows;
    m_chunk = layout.chunk;
    m_bands = bands;
    m_done = 0;
    m_work_ns = 0;
    m_ticket = call << 32;
    // The threads still watching take bands anyway. Sleeping ones are woken
    // only as far as the call's work pays for the wake-ups, judged from the
    // last call of its kind, never for more bands than the caller cannot be
    // expected to take itself, and in a paced frame for no more threads than
    // it is cut for. While calls come back to back a woken thread stays
    // awake for the calls that follow, so its wake-up is paid once for many
    // of them, and every thread the bands can use is woken: held to the
    // work of one call, frames whose passes took a millisecond or so kept
    // all but two of eight threads asleep for good. The count is read after
    // the announcement, and a thread counts itself before it looks for work
    // a last time, so one of the two always sees the other. A thread woken
    // but not yet running still counts, and is woken again at no cost: it
    // waits for the call number to change, not for a count of wake-ups, so
    // none pile up for it to spin through later.
    m_calls.fetch_add(1);
    const int32_t sleepers = int32_t(m_sleepers.load());
    if (sleepers > 0) {
        const int32_t most = busy ? bands - 1 : std::min(bands, m_frame_threads) - 1;
        const int32_t helpers = history.calls == 0 || busy
            ? most
            : std::clamp(int32_t(history.work_ns / least_share_ns) - 1, 0, most);
        const int32_t wake = std::clamp(helpers - (int32_t(size()) - sleepers), 0, sleepers);
        m_wake_ups.fetch_add(uint64_t(wake), std::memory_order_relaxed);
        if (wake == sleepers)
            m_calls.notify_all();
        else
            for (int32_t i = 0; i < wake; ++i)
                m_calls.notify_one();
    }
    Band band;
    while (take_band(band))
        run_band(band);
    // Only bands that running threads took are left; their threads are
    // drawing them now.
    if (!spin_until(caller_spin_time, [&] { return m_done.load(std::memory_order_acquire) == bands; })) {
        m_caller_sleeps = true;
        for (int32_t done = m_done.load(); done != bands; done = m_done.load())
            m_done.wait(done);
        m_caller_sleeps = false;
    }
    const int64_t work_ns = m_work_ns.load();
    m_calls_made.fetch_add(1, std::memory_order_relaxed);
    m_band_ns.fetch_add(uint64_t(work_ns), std::memory_order_relaxed);
    finish(work_ns);
}

PacedThreads next_paced_threads(PacedThreads paced, FrameCost frame, FrameCost alone, uint32_t pool_size)
{
    const int32_t most = int32_t(pool_size) + 1;
    if (alone.processor_ns <= 0 || alone.wall_ns <= 0 || frame.processor_ns <= 0)
        return paced;
    paced.hold = std::max(paced.hold - 1, 0);
    ++paced.measured;
    paced.cost_sum += double(frame.processor_ns) / double(alone.processor_ns);
    paced.wall_sum += double(frame.wall_ns) / double(alone.wall_ns);
    if (paced.measured < paced_measure_frames)
        return paced;
    const double cost = paced.cost_sum / paced.measured;
    const double wall = paced.wall_sum / paced.measured;
    paced.measured = 0;
    paced.cost_sum = 0;
    paced.wall_sum = 0;
    if (cost > paced_work_budget || (paced.threads > 1 && wall > paced_wall_most)) {
        const int32_t in_proportion = int32_t(paced.threads * paced_work_budget / std::max(cost, paced_work_budget));
        return { std::clamp(in_proportion, 1, std::max(paced.threads - 1, 1)), paced_hold_frames };
    }
    if (paced.hold == 0)
        paced.threads = std::min(paced.threads + 1, most);
    return paced;
}

int64_t DrawingPool::linger_after(const CallHistory& history) const
{
    if (history.gaps == 0)
        return std::chrono::nanoseconds(first_linger_time).count();
    const int64_t soonest = *std::min_element(history.gaps_ns.begin(), history.gaps_ns.begin() + history.gaps);
    if (soonest > longest_linger_ns)
        return 0;
    return std::min(longest_linger_ns, 2 * soonest + linger_margin_ns);
}

PoolCounters DrawingPool::counters() const
{
    return { m_calls_made.load(), m_wake_ups.load(), m_sleeps.load(), m_band_ns.load(), m_watch_ns.load(),
        uint64_t(m_pool_processor_ns.load()) };
}

bool DrawingPool::work_waiting() const
{
    return int32_t(m_ticket.load() & band_mask) < m_bands.load();
}

bool DrawingPool::take_band(Band& band)
{
    uint64_t ticket = m_ticket.load();
    for (;;) {
        const int32_t index = int32_t(ticket & band_mask);
        // What is read here belongs to the call the ticket names unless the
        // ticket has moved on, and then the exchange below fails.
        const BandLayout layout { m_rows.load(), m_bands.load(), m_chunk.load() };
        if (index >= layout.count)
            return false;
        band.work = m_work.load();
        band.first = layout.first_row(index);
        band.end = layout.first_row(index + 1);
        if (m_ticket.compare_exchange_weak(ticket, ticket + 1))
            return true;
    }
}

void DrawingPool::run_band(const Band& band)
{
    // A band that asks this pool for rows runs them in place.
    const int64_t start = steady_ns();
    const DrawingPool* outer = current_pool;
    current_pool = this;
    (*band.work)(band.first, band.end);
    current_pool = outer;
    m_work_ns.fetch_add(steady_ns() - start, std::memory_order_relaxed);
    // The call may end as soon as the band is counted: only the pool is
    // touched after it.
    const int32_t bands = m_bands.load();
    if (m_done.fetch_add(1) + 1 == bands && m_caller_sleeps.load())
        m_done.notify_all();
}

void DrawingPool::run_worker()
{
    Band band;
    // Whether to watch for the next call before sleeping: only after
    // drawing, while a frame's passes follow each other. A thread woken too
    // late for its call goes back to sleep at once.
    bool watch = false;
    int64_t awake_since = thread_processor_ns();
    for (;;) {
        if (take_band(band)) {
            run_band(band);
            watch = true;
            continue;
        }
        if (m_stopping.load())
            return;
        // Drawing back to back, the next call follows the end of this one
        // closely, and a thread that sleeps while the call's last bands are
        // drawn, or that was woken too late for the call, would be woken
        // again moments later: on a busy machine that costs more than the
        // watching. A paced program's threads watch only after drawing, and
        // only as long as the next call is expected.
        const bool busy = m_busy.load(std::memory_order_relaxed);
        const std::chrono::nanoseconds linger(m_linger_ns.load(std::memory_order_relaxed));
        const bool drew = std::exchange(watch, false);
        if (busy || (drew && linger.count() > 0)) {
            const auto work_or_stop = [&] { return work_waiting() || m_stopping.load(std::memory_order_relaxed); };
            const int64_t start = steady_ns();
            bool found = busy
                && spin_until(busy_watch_time, [&] { return work_or_stop() || !m_in_use.load(std::memory_order_relaxed); })
                && work_or_stop();
            if (!found && linger.count() > 0)
                found = spin_until(linger, work_or_stop);
            m_watch_ns.fetch_add(uint64_t(steady_ns() - start), std::memory_order_relaxed);
            if (found) {
                watch = true;
                continue;
            }
        }
        const uint32_t seen = m_calls.load();
        m_sleepers.fetch_add(1);
        if (!work_waiting() && !m_stopping.load()) {
            const int64_t now = thread_processor_ns();
            m_pool_processor_ns.fetch_add(now - awake_since, std::memory_order_relaxed);
            m_sleeps.fetch_add(1, std::memory_order_release);
            m_calls.wait(seen);
            awake_since = thread_processor_ns();
        }
        m_sleepers.fetch_sub(1);
    }
}

BandLayout band_layout(int32_t rows, uint32_t pool_size, int32_t bands_per_thread)
{
    // A few bands for each thread that draws, so that a thread that starts
    // late or runs slowly (a processor the host shares with others) holds up
    // the call by a small band, while the threads that run at full speed
    // take more. More, smaller bands would cost more than they save: each
    // band starts its sprites and stretch lines anew.
    const int32_t chunk = row_chunk(rows, pool_size, bands_per_thread);
    const int32_t count = rows <= 0 ? 0 : (rows + chunk - 1) / chunk;
    return { std::max(rows, 0), count, chunk };
}

int32_t row_chunk(int32_t rows, uint32_t pool_size, int32_t bands_per_thread)
{
    const int32_t threads = int32_t(pool_size) + 1;
    const int32_t bands = pool_size == 0 ? 1 : threads * std::max(bands_per_thread, 1);
    return std::max<int32_t>(32, (rows + bands - 1) / bands);
}

std::vector<int> drawing_processors(const std::vector<int>& allowed, uint32_t pool_size)
{
    if (allowed.size() < 2)
        return {};
    std::vector<int> processors;
    for (uint32_t i = 0; i < pool_size; ++i)
        processors.push_back(allowed[(i + 1) % allowed.size()]);
    return processors;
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
            QM_PANIC("the drawing threads: {}", error.what());
        }
    }();
    return *pool;
}

} // namespace qm::render
