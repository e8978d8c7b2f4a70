#pragma once
// The render thread "render": draws and presents the frames of the GPU
// drawer, so that a present that waits for the display never holds up the
// main thread.
//
// The two threads meet in a one-frame slot: a frame handed over while the
// last one still waits replaces it, so the thread always draws the newest
// frame and never falls behind. The slot is one mutex over the waiting
// frame and the stop flag, with one condition variable; drawing happens
// outside the lock. The thread counts the frames it takes and the longest
// one for the statistics (atomics, which the main thread swaps with 0),
// prints a line for a slow frame when a threshold is set, and gives up
// after three failed frames in a row by raising its ended flag; the window
// then draws on the CPU. A stop lets a waiting frame be drawn first.
//
// What a frame's drawing is stays outside this module: the GPU drawer
// hands over its surface's `present_frame`, tests hand over their own.

#include "client/present/frame.h"
#include "types/error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qm::client {

// The four parts of one frame's time on the GPU path.
struct FrameTimings {
    std::chrono::nanoseconds configure {};
    std::chrono::nanoseconds acquire {};
    std::chrono::nanoseconds draw {};
    std::chrono::nanoseconds present {};
};

struct FrameSlot {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Frame> waiting; // The newest frame not yet taken.
    bool stop = false;
};

struct RenderCounters {
    std::atomic<std::uint32_t> frames { 0 };  // Frames taken and drawn, well or not, since last read.
    std::atomic<std::uint64_t> longest { 0 }; // The longest of them, microseconds.
};

// What the thread runs: `start` once on the thread before the first frame
// (to make the GPU context current there), `draw` for each frame, `finish`
// once when the thread ends (to release what lives on it). A failure of
// `start` counts as three failed frames.
struct RenderWork {
    std::function<Status()> start;
    std::function<Result<FrameTimings>(const Frame&)> draw;
    std::function<void()> finish;
};

// The state both threads hold.
struct RenderShared {
    FrameSlot slot;
    RenderCounters counters;
    std::atomic<bool> ended { false }; // Raised when the thread gives up after failures.
    std::atomic<bool> frame_lost { false }; // Raised when a frame it took was not presented.
};

// The main thread's handle. Dropping it stops the thread (see
// stop_render_thread).
class RenderThread {
public:
    RenderThread() = default;
    RenderThread(std::shared_ptr<RenderShared>, std::thread);
    RenderThread(RenderThread&&) noexcept = default;
    RenderThread& operator=(RenderThread&&) noexcept;
    ~RenderThread();

    RenderShared& shared() const { return *m_shared; }
    bool running() const { return m_thread.joinable(); }

    // Sets stop, wakes the thread and joins it.
    void stop();

private:
    std::shared_ptr<RenderShared> m_shared;
    std::thread m_thread;
};

// A slow-frame threshold of 50 ms when KORVA_STATS is set and not "0".
std::optional<std::chrono::nanoseconds> slow_frame_threshold(const char* korva_stats);

// Starts the thread "render". Failing to start a thread ends the program
// with "the render thread".
RenderThread spawn_render_thread(RenderWork, std::optional<std::chrono::nanoseconds> slow_frame);

// Puts the frame into the slot, dropping a frame that still waits, and
// wakes the thread.
void submit_frame(RenderThread&, Frame);

// The waiting frame, even after a stop; else none when stopped; else waits.
std::optional<Frame> take_frame(FrameSlot&);

void stop_render_thread(RenderThread&);

// Whether the thread gave up after three failed frames in a row.
bool render_thread_ended(const RenderThread&);

// Whether a frame was lost (taken but not presented) since the last call.
// The window then has not shown the frame it handed over last, which
// must not be taken for the picture on screen.
bool take_lost_frame(RenderThread&);

// The frames drawn and the longest frame (microseconds) since the last
// call; both counters start again from 0.
struct RenderThreadCounts {
    std::uint32_t frames = 0;
    std::uint64_t longest_us = 0;
};
RenderThreadCounts take_render_counts(RenderThread&);

// "stats: a {w}x{h} frame took {total} ms: configure ..., acquire ...,
// draw ..., present ...\n" when the frame's total is above the threshold.
std::optional<std::string> slow_frame_line(std::uint32_t width, std::uint32_t height, const FrameTimings&,
    std::chrono::nanoseconds threshold);

// What the window prints when the thread has given up.
inline constexpr const char* gpu_failed_message = "the GPU's drawing failed: drawing on the CPU\n";

} // namespace qm::client
