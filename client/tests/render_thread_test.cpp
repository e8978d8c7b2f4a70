/*
 * Checks what a render thread does with submitted frames while it is busy, told to stop, failing
 * or hit by a panic. The threaded tests pass spawn_render_thread a RenderWork with callbacks in
 * place of real drawing, submit numbered frames, and compare what reached the draw callback with
 * what the thread reports. Recorder's mutex and condition variable let the test thread and the
 * render thread meet at known points. Tests read the recorded frames after stop_render_thread, not
 * while a draw may still append to them.
 */
#include "client/present/render_thread.h"
#include "types/panic.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace qm::client;
using namespace std::chrono_literals;

namespace {

Frame frame_numbered(std::uint32_t number)
{
    Frame frame;
    frame.width = number; // Names the frame in these tests.
    frame.height = 1;
    return frame;
}

// A drawing that records the frames it got, can hold the thread inside
// a frame until released, and fails the frames it is told to.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint32_t> drawn;
    std::vector<bool> outcomes; // Per frame in order: true drawn, false failed; past the end, drawn.
    bool hold_first = false;
    bool inside = false;
    bool released = false;

    // The draw callback keeps a pointer to this Recorder, so the Recorder must stay in place and
    // outlive the thread. The tests declare it before the RenderThread for that reason.
    RenderWork work()
    {
        RenderWork work;
        work.draw = [this](const Frame& frame) -> qm::Result<FrameTimings> {
            std::unique_lock lock(mutex);
            // Taken before the push, so the first frame has index 0 and matches outcomes[0].
            const size_t index = drawn.size();
            drawn.push_back(frame.width);
            if (index == 0 && hold_first) {
                inside = true;
                changed.notify_all();
                // Waiting gives up the mutex, which lets wait_inside and release lock it while the
                // draw is held.
                changed.wait(lock, [&] { return released; });
            }
            changed.notify_all();
            if (index < outcomes.size() && !outcomes[index])
                return qm::fail("a failed test frame");
            return FrameTimings {};
        };
        return work;
    }

    void wait_inside()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
    }

    void release()
    {
        const std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    // Returns once the frame is recorded, which is before the thread has dealt with the draw's
    // result. A test that needs that result has to wait for it separately.
    void wait_drawn(size_t count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return drawn.size() >= count; });
    }
};

} // namespace

TEST(RenderThread, AFrameSubmittedWhileBusyReplacesTheWaitingOne)
{
    Recorder recorder;
    recorder.hold_first = true;
    RenderThread thread = spawn_render_thread(recorder.work(), std::nullopt);
    submit_frame(thread, frame_numbered(1));
    // Frame 1 must have left the slot before frame 2 arrives, or frame 2 could replace it and the
    // list would not start with 1.
    recorder.wait_inside();
    submit_frame(thread, frame_numbered(2));
    submit_frame(thread, frame_numbered(3));
    recorder.release();
    recorder.wait_drawn(2);
    stop_render_thread(thread);
    EXPECT_EQ(recorder.drawn, (std::vector<std::uint32_t> { 1, 3 }));
    EXPECT_FALSE(render_thread_ended(thread));
    const RenderThreadCounts counts = take_render_counts(thread);
    EXPECT_EQ(counts.frames, 2u);
    EXPECT_EQ(take_render_counts(thread).frames, 0u); // Read and reset.
}

TEST(RenderThread, AStopDrawsTheWaitingFrameFirst)
{
    Recorder recorder;
    recorder.hold_first = true;
    RenderThread thread = spawn_render_thread(recorder.work(), std::nullopt);
    submit_frame(thread, frame_numbered(1));
    recorder.wait_inside();
    submit_frame(thread, frame_numbered(2));
    {
        // The thread is still held inside frame 1, so it finds the stop flag and the waiting frame
        // 2 together when it returns to the slot. It is not waiting on the slot, so no wake-up is
        // needed.
        const std::lock_guard lock(thread.shared().slot.mutex);
        thread.shared().slot.stop = true;
    }
    recorder.release();
    stop_render_thread(thread);
    EXPECT_EQ(recorder.drawn, (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_FALSE(render_thread_ended(thread));
}

TEST(RenderThread, ThreeFailuresInARowEndTheThread)
{
    Recorder recorder;
    // Two failures, a success that clears the count, then three failures: the run reaches three at
    // frame 6, not at frame 4.
    recorder.outcomes = { false, false, true, false, false, false };
    RenderThread thread = spawn_render_thread(recorder.work(), std::nullopt);
    for (std::uint32_t n = 1; n <= 5; ++n) {
        submit_frame(thread, frame_numbered(n));
        // Waiting for each frame keeps the next one from replacing it in the slot, which would
        // shift the outcomes.
        recorder.wait_drawn(n);
    }
    EXPECT_FALSE(render_thread_ended(thread)); // The success after two failures started the count again.
    submit_frame(thread, frame_numbered(6));
    recorder.wait_drawn(6);
    // The sixth draw is recorded before the thread has ended, so this polls for about a second at
    // least, and a thread that stays alive fails the check instead of hanging the test.
    for (int i = 0; i < 500 && !render_thread_ended(thread); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(render_thread_ended(thread));
    submit_frame(thread, frame_numbered(7)); // Dropped with the slot.
    stop_render_thread(thread);
    EXPECT_EQ(recorder.drawn.size(), 6u);
}

TEST(RenderThread, AStartThatFailsEndsTheThread)
{
    Recorder recorder;
    RenderWork work = recorder.work();
    work.start = [] { return qm::Status(qm::fail("no context")); };
    bool finished = false;
    work.finish = [&] { finished = true; };
    RenderThread thread = spawn_render_thread(std::move(work), std::nullopt);
    for (int i = 0; i < 500 && !render_thread_ended(thread); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(render_thread_ended(thread));
    stop_render_thread(thread);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(recorder.drawn.empty());
}

TEST(RenderThread, SlowFramesAreReportedAboveTheThreshold)
{
    EXPECT_EQ(slow_frame_threshold(nullptr), std::nullopt);
    EXPECT_EQ(slow_frame_threshold("0"), std::nullopt);
    // The text "1" switches reporting on at 50 ms; it is not read as one millisecond.
    ASSERT_EQ(slow_frame_threshold("1"), std::optional<std::chrono::nanoseconds>(50ms));
    EXPECT_EQ(slow_frame_threshold(""), std::optional<std::chrono::nanoseconds>(50ms));
    // The parts add up to 60.0 ms, and 50.240 and 6.760 are printed as 50.2 and 6.8.
    const FrameTimings slow { 1ms, 2ms, 50240us, 6760us };
    EXPECT_EQ(slow_frame_line(1280, 720, slow, 50ms),
        "stats: a 1280x720 frame took 60.0 ms: configure 1.0, acquire 2.0, draw 50.2, present 6.8\n");
    // These add up to exactly 50 ms, which is not above the threshold, so no line is made.
    const FrameTimings exactly { 10ms, 10ms, 20ms, 10ms };
    EXPECT_EQ(slow_frame_line(1280, 720, exactly, 50ms), std::nullopt);
}

TEST(RenderThread, AFrameLostToAFailureOrAPanicIsToldOnce)
{
    // Frame 1 breaks an invariant, frame 2 is drawn, frame 3 fails.
    RenderWork work;
    work.draw = [](const Frame& frame) -> qm::Result<FrameTimings> {
        if (frame.width == 1)
            QM_PANIC("a broken test frame");
        if (frame.width == 3)
            return qm::fail("a failed test frame");
        return FrameTimings {};
    };
    RenderThread thread = spawn_render_thread(std::move(work), std::nullopt);
    const auto draw = [&](std::uint32_t number) {
        submit_frame(thread, frame_numbered(number));
        // The counter also rises for a lost frame, since draw(1) expects 1 after the panic. Frames
        // must be drawn in the order 1, 2, 3 without resetting the counts, because the number
        // doubles as the expected total.
        for (int i = 0; i < 1000 && thread.shared().counters.frames.load(std::memory_order_acquire) < number; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(thread.shared().counters.frames.load(std::memory_order_acquire), number);
    };
    draw(1);
    EXPECT_TRUE(take_lost_frame(thread));
    EXPECT_FALSE(take_lost_frame(thread));
    EXPECT_FALSE(render_thread_ended(thread)); // The panic cost the frame, not the thread.
    draw(2);
    EXPECT_FALSE(take_lost_frame(thread));
    draw(3);
    EXPECT_TRUE(take_lost_frame(thread));
    stop_render_thread(thread);
}
