// Seeking a replay to the end of an hour: the recordings benchmark's
// generated one-hour session (made by running bench_recording_write beside
// this program, or read from the file given as the argument) is read back
// and played into a fresh game screen from the start to its last entry, as
// a jump to the end of the playback bar does. Prints the time of reading
// the file, of building the replay and of the seek (the median of a few
// runs), and a backward jump (a rebuild and a replay of everything up to
// the middle).

#include "client/shell/replay.h"
#include "content/store.h"
#include "render/assets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace qm;
using Clock = std::chrono::steady_clock;

namespace {

std::filesystem::path program_folder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : program.parent_path();
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path recording;
    std::filesystem::path made;
    if (argc == 2) {
        recording = argv[1];
    } else {
        made = std::filesystem::temp_directory_path() / ("qm-bench-replay-" + std::to_string(::getpid()) + ".qmrec");
        const std::string command = "'" + (program_folder() / "bench_recording_write").string() + "' --keep '" + made.string() + "' >/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "making the recording failed: %s\n", command.c_str());
            return 1;
        }
        recording = made;
    }
    auto loaded = render::load_assets(program_folder().parent_path() / "content");
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.error().text().c_str());
        return 1;
    }
    const auto assets = std::make_shared<const render::Assets>(std::move(*loaded));

    const auto before_read = Clock::now();
    auto session = state::read_recording(recording);
    const double read_ms = ms_since(before_read);
    if (!made.empty())
        std::filesystem::remove(made);
    if (!session) {
        std::fprintf(stderr, "reading %s: %s\n", recording.c_str(), session.error().text().c_str());
        return 1;
    }
    const size_t count = session->entries.size();
    const double end = double(session->entries.back().time);

    std::vector<double> seeks;
    std::vector<double> backs;
    double build_ms = 0;
    for (int run = 0; run < 5; ++run) {
        const auto before_build = Clock::now();
        client::Replay replay = client::new_replay(assets, "bench.qmrec", session->entries, 1.0, nullptr);
        build_ms = ms_since(before_build);
        const auto before_seek = Clock::now();
        client::replay_seek(replay, end);
        seeks.push_back(ms_since(before_seek));
        if (replay.next != count) {
            std::fprintf(stderr, "the seek stopped at entry %zu of %zu\n", replay.next, count);
            return 1;
        }
        const auto before_back = Clock::now();
        client::replay_seek(replay, end / 2);
        backs.push_back(ms_since(before_back));
    }
    std::sort(seeks.begin(), seeks.end());
    std::sort(backs.begin(), backs.end());
    std::printf("one hour: %zu entries, %.0f ms long; reading the file %.1f ms; a new replay %.1f ms\n", count, end, read_ms,
        build_ms);
    std::printf("seek from the start to the end: median %.1f ms (best %.1f, worst %.1f); aim under 1000 ms\n",
        seeks[seeks.size() / 2], seeks.front(), seeks.back());
    std::printf("jump back from the end to the middle: median %.1f ms\n", backs[backs.size() / 2]);
    return 0;
}
