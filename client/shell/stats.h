#pragma once
// The statistics lines printed with KORVA_STATS on: every five seconds the
// rates of the loop's work, and the peak memory once at the end of the run.
//
// The counters tell where an idle or a busy screen spends its time: how
// often the loop woke, ran a turn, drew, skipped a frame equal to the last
// one, and how many window events and pointer movements came.

#include "client/shell/pacing.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::client {

struct LoopStats {
    std::optional<Instant> window_start; // Not started until the first pacing step.
    std::uint32_t wakes = 0;
    std::uint32_t turns = 0;
    std::uint32_t draws = 0;
    std::uint32_t draws_skipped = 0; // Frames equal to the last one, not presented.
    std::uint32_t window_events = 0;
    std::uint32_t mouse_moves = 0;
};

// On when KORVA_STATS is set and not exactly "0" (the empty value included).
bool statistics_enabled(const char* korva_stats);

// What the render thread adds on the GPU drawer.
struct GpuFrameStats {
    std::uint32_t shown = 0;          // Frames presented in the window.
    std::uint64_t longest_us = 0;     // The longest frame, microseconds.
};

std::string stats_line(const LoopStats&, double elapsed_seconds, const std::optional<GpuFrameStats>& = std::nullopt);

// The counting at the start of each pacing step: counts the wake, starts
// the window, and gives the line to print when five seconds have passed
// (restarting the window and the counters). `take_gpu` gives the GPU
// drawer's counts, which it resets; it runs only for a line, so that the
// counts cover the line's whole window.
std::optional<std::string> count_wake(
    LoopStats&, Instant now, const std::function<std::optional<GpuFrameStats>()>& take_gpu = {});

// The "VmHWM:" value of a /proc/self/status text, trimmed; none without one.
std::optional<std::string> peak_memory_of_status(std::string_view status);

// "stats: peak memory {}\n" from /proc/self/status; empty when it cannot be read.
std::string peak_memory_line();

} // namespace qm::client
