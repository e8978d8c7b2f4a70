/*
 * Runs a thread that takes frames out of a shared slot, draws each through the callbacks it was
 * given and reports back through atomics. `spawn_render_thread` starts the loop, `submit_frame`
 * fills the slot and `take_frame` blocks until there is a frame or a stop. Both sides own the
 * shared state, so it lives until the later of them lets go. A loop that has given up takes no
 * more frames, so the owner has to ask `render_thread_ended`.
 */
#include "client/present/render_thread.h"

#include "types/panic.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace qm::client {

namespace {

constexpr int failures_to_give_up = 3;

double milliseconds(std::chrono::nanoseconds duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// An atomic maximum. A failed exchange reloads `seen`, for instance with 0 when
// `take_render_counts` has just reset it, and the comparison is made again.
void raise_to(std::atomic<std::uint64_t>& longest, std::uint64_t value)
{
    std::uint64_t seen = longest.load(std::memory_order_relaxed);
    while (value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed))
        ;
}

// One frame: drawn and presented, or dropped with its failure reported.
bool render_one_frame(const Frame& frame, RenderWork& work, const std::optional<std::chrono::nanoseconds>& slow_frame)
{
    Result<FrameTimings> timings = FrameTimings {};
    try {
        timings = work.draw(frame);
    } catch (const Panic& panic) {
        // Reported where it was raised; the frame is lost, the thread goes on.
        timings = fail("{}", panic.what());
    }
    if (!timings) {
        std::fprintf(stderr, "drawing a GPU frame: %s\n", timings.error().text().c_str());
        return false;
    }
    if (slow_frame)
        if (const auto line = slow_frame_line(frame.width, frame.height, *timings, *slow_frame))
            std::fputs(line->c_str(), stderr);
    return true;
}

void render_thread_main(std::shared_ptr<RenderShared> shared, RenderWork work,
    std::optional<std::chrono::nanoseconds> slow_frame)
{
    pthread_setname_np(pthread_self(), "render");
    int failures = 0;
    if (work.start) {
        if (const Status started = work.start(); !started) {
            std::fprintf(stderr, "starting the GPU's drawing: %s\n", started.error().text().c_str());
            // Skips the loop but still reaches `finish` and raises `ended`, so `finish` has to
            // cope with a start that did not succeed.
            failures = failures_to_give_up;
        }
    }
    while (failures < failures_to_give_up) {
        std::optional<Frame> frame = take_frame(shared->slot);
        if (!frame)
            break;
        // The clock starts after the frame is taken, so waiting for one does not count.
        const auto begin = std::chrono::steady_clock::now();
        const bool drawn = render_one_frame(*frame, work, slow_frame);
        if (!drawn)
            shared->frame_lost.store(true);
        // Comes after the lost flag is set: the release makes a reader that sees the new count
        // through `take_render_counts` see the flag as well.
        shared->counters.frames.fetch_add(1, std::memory_order_release);
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        raise_to(shared->counters.longest, std::uint64_t(elapsed.count()));
        // Only failures in a row add up: two failures, a drawn frame and another failure leave 1,
        // and the thread goes on.
        failures = drawn ? 0 : failures + 1;
    }
    if (work.finish)
        work.finish();
    // Raised after `finish` has returned, so whoever sees it knows the release is over. A stop
    // with fewer than three failures in a row leaves it false.
    if (failures >= failures_to_give_up)
        shared->ended.store(true);
}

} // namespace

RenderThread::RenderThread(std::shared_ptr<RenderShared> shared, std::thread thread)
    : m_shared(std::move(shared))
    , m_thread(std::move(thread))
{
}

// The thread held so far has to be joined first, because assigning over a joinable std::thread
// ends the program.
RenderThread& RenderThread::operator=(RenderThread&& other) noexcept
{
    if (this != &other) {
        stop();
        m_shared = std::move(other.m_shared);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

RenderThread::~RenderThread()
{
    stop();
}

// Can be called again: after the join, or on a default or moved-from handle, nothing is joinable
// and it returns before touching the shared state, which may be null.
void RenderThread::stop()
{
    if (!m_thread.joinable())
        return;
    {
        // Set under the mutex so that the change cannot fall between the waiting thread's test and
        // its sleep, where the wake would be missed.
        const std::lock_guard lock(m_shared->slot.mutex);
        m_shared->slot.stop = true;
    }
    m_shared->slot.wake.notify_all();
    m_thread.join();
}

std::optional<std::chrono::nanoseconds> slow_frame_threshold(const char* korva_stats)
{
    if (!korva_stats || std::string_view(korva_stats) == "0")
        return std::nullopt;
    return std::chrono::milliseconds(50);
}

RenderThread spawn_render_thread(RenderWork work, std::optional<std::chrono::nanoseconds> slow_frame)
{
    auto shared = std::make_shared<RenderShared>();
    try {
        // The thread gets its own copy of the pointer, which leaves `shared` intact for the move
        // into the handle.
        std::thread thread(render_thread_main, shared, std::move(work), slow_frame);
        return RenderThread(std::move(shared), std::move(thread));
    } catch (const std::system_error& error) {
        QM_PANIC("the render thread: {}", error.what());
    }
}

void submit_frame(RenderThread& thread, Frame frame)
{
    FrameSlot& slot = thread.shared().slot;
    std::optional<Frame> dropped;
    {
        const std::lock_guard lock(slot.mutex);
        dropped = std::exchange(slot.waiting, std::move(frame));
    }
    slot.wake.notify_one();
    // The frame that was replaced is freed here, outside the lock.
}

std::optional<Frame> take_frame(FrameSlot& slot)
{
    std::unique_lock lock(slot.mutex);
    // The condition is tested before sleeping and after each wake, so a frame submitted before the
    // wait began is found and a spurious wake does no harm.
    slot.wake.wait(lock, [&] { return slot.waiting.has_value() || slot.stop; });
    if (slot.waiting)
        return std::exchange(slot.waiting, std::nullopt);
    return std::nullopt;
}

void stop_render_thread(RenderThread& thread)
{
    thread.stop();
}

bool render_thread_ended(const RenderThread& thread)
{
    return thread.shared().ended.load();
}

bool take_lost_frame(RenderThread& thread)
{
    return thread.shared().frame_lost.exchange(false);
}

// The counters are swapped one after the other, not as a pair, so a frame that ends in between can
// have its count and its time in different readings.
RenderThreadCounts take_render_counts(RenderThread& thread)
{
    RenderCounters& counters = thread.shared().counters;
    return { counters.frames.exchange(0), counters.longest.exchange(0) };
}

std::optional<std::string> slow_frame_line(std::uint32_t width, std::uint32_t height, const FrameTimings& timings,
    std::chrono::nanoseconds threshold)
{
    // The sum must exceed the threshold: with 50 ms, parts of 1, 2, 40 and 7 ms give no line,
    // while 1, 2, 41 and 7 do.
    const std::chrono::nanoseconds total = timings.configure + timings.acquire + timings.draw + timings.present;
    if (total <= threshold)
        return std::nullopt;
    return fmt::format("stats: a {}x{} frame took {:.1f} ms: configure {:.1f}, acquire {:.1f}, draw {:.1f}, present {:.1f}\n",
        width, height, milliseconds(total), milliseconds(timings.configure), milliseconds(timings.acquire),
        milliseconds(timings.draw), milliseconds(timings.present));
}

} // namespace qm::client
