/*
 * Turns the loop's counters into text lines. count_wake drives this: it opens a window at the
 * first wake, gives nothing until five seconds have passed, then lets stats_line divide the
 * counters by the elapsed time and starts afresh. The peak memory line takes a separate path, from
 * the process status text through a parser that needs no file itself.
 */
#include "client/shell/stats.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace qm::client {

bool statistics_enabled(const char* korva_stats)
{
    return korva_stats != nullptr && std::string_view(korva_stats) != "0";
}

std::string stats_line(const LoopStats& stats, double elapsed, const std::optional<GpuFrameStats>& gpu)
{
    // Guards the division: a window of no length gives 0, while 50 draws in 5.0 seconds give 10.0.
    const auto rate = [&](std::uint64_t count) { return elapsed > 0 ? double(count) / elapsed : 0.0; };
    std::string gpu_part;
    if (gpu)
        gpu_part = fmt::format(", {:.1f} shown/s (longest {:.1f} ms)", rate(gpu->shown), double(gpu->longest_us) / 1000.0);
    return fmt::format("stats: {:.1f} wakes/s, {:.1f} turns/s, {:.1f} draws/s (+{:.1f} skipped as the same){}, "
                       "{:.1f} window events/s ({:.1f} mouse moves/s)\n",
        rate(stats.wakes), rate(stats.turns), rate(stats.draws), rate(stats.draws_skipped), gpu_part,
        rate(stats.window_events), rate(stats.mouse_moves));
}

std::optional<std::string> count_wake(
    LoopStats& stats, Instant now, const std::function<std::optional<GpuFrameStats>()>& take_gpu)
{
    ++stats.wakes;
    if (!stats.window_start)
        stats.window_start = now;
    const std::chrono::duration<double> elapsed = now - *stats.window_start;
    if (elapsed.count() < 5.0)
        return std::nullopt;
    std::string line = stats_line(stats, elapsed.count(), take_gpu ? take_gpu() : std::nullopt);
    // The next window starts at this wake, not at five seconds past the old start, so a late wake
    // lengthens its own window only.
    stats = LoopStats { .window_start = now };
    return line;
}

std::optional<std::string> peak_memory_of_status(std::string_view status)
{
    while (!status.empty()) {
        const std::size_t end = status.find('\n');
        // Without a further newline, end is npos and substr takes the whole rest, so an
        // unterminated last line is searched too.
        std::string_view line = status.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with("VmHWM:")) {
            line.remove_prefix(6);
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos)
                return std::string();
            const std::size_t last = line.find_last_not_of(" \t");
            return std::string(line.substr(first, last - first + 1));
        }
        if (end == std::string_view::npos)
            break;
        status.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string peak_memory_line()
{
    std::ifstream file("/proc/self/status");
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    const auto peak = peak_memory_of_status(text.str());
    if (!peak)
        return {};
    return fmt::format("stats: peak memory {}\n", *peak);
}

} // namespace qm::client
