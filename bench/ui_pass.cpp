// Speed of the screen's UI pass: render_screen of the game screen of an
// empty world at 1012 x 730 and at 1920 x 1080, cold (a new draw list each
// frame, as render_screen gives) and warm (one list drawn into again). For
// each size it prints the median time, the number of commands and the heap
// allocations of one warm frame, which must be 0: a warm frame allocates
// nothing in the pass. Exits 1 when a warm frame allocates.
//
// Then the busy screen: the full sidebar with the mini-map and a full
// inventory, three backpacks of 20 things each and the Battle window with 10
// creatures, drawn warm into one list with the icon cache and the mini-map
// picture already filled. Its median time at 1920 x 1080 is the figure that
// matters (aim: under 0.5 ms); its allocations are printed, not required to
// be 0 (names longer than a short string allocate their cut copies).
//
// Usage: bench_ui_pass [CONTENT_DIR] (default: the build tree's content).

#include "client/frame/ui_pass.h"
#include "client/screen/game_screen.h"
#include "client/testing/allocation_count.h"
#include "client/testing/sample_screen.h"
#include "client/ui/layout.h"
#include "content/store.h"
#include "render/assets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

double median_us(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    work();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::filesystem::path default_content()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("content") : program.parent_path().parent_path() / "content";
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? std::filesystem::path(argv[1]) : default_content();
    auto assets = qm::render::load_assets(folder);
    if (!assets) {
        std::fprintf(stderr, "%s\n", assets.error().text().c_str());
        return 1;
    }
    const qm::client::GameScreen screen = qm::client::new_game_screen(assets->appearances);

    bool allocated = false;
    struct Size {
        int32_t width;
        int32_t height;
    };
    for (const Size size : { Size { 1012, 730 }, Size { 1920, 1080 } }) {
        const auto layout = qm::client::compute_screen_layout(size.width, size.height, 0, qm::client::Stretching::Allowed);
        size_t commands = 0;
        const double cold = median_us(2001, [&] {
            const auto list = qm::client::render_screen(*assets, layout, screen, 0, 0);
            commands = list.commands.size();
        });
        qm::render::DrawList list;
        const double warm = median_us(2001, [&] { qm::client::render_screen_into(list, *assets, layout, screen, 0, 0); });
        const uint64_t before = qm::client::testing::allocation_count();
        qm::client::render_screen_into(list, *assets, layout, screen, 0, 0);
        const uint64_t warm_allocations = qm::client::testing::allocation_count() - before;
        allocated = allocated || warm_allocations != 0;
        std::printf("ui pass %dx%d: %zu commands, %zu text bytes; cold %.2f us, warm %.2f us; warm frame allocations %llu\n",
            size.width, size.height, commands, list.text.size(), cold, warm, (unsigned long long)warm_allocations);
    }
    for (const Size size : { Size { 1012, 730 }, Size { 1920, 1080 } }) {
        const auto layout = qm::client::compute_screen_layout(size.width, size.height, 0, qm::client::Stretching::Allowed);
        const qm::client::GameScreen busy
            = qm::client::sample_panels_screen(assets->appearances, size.height, qm::client::SampleLayout::Bench);
        qm::render::DrawList list;
        // The first frame fills the icon cache and the mini-map picture.
        qm::client::render_screen_into(list, *assets, layout, busy, 0, 0);
        const double warm = median_us(2001, [&] { qm::client::render_screen_into(list, *assets, layout, busy, 0, 0); });
        const uint64_t before = qm::client::testing::allocation_count();
        qm::client::render_screen_into(list, *assets, layout, busy, 0, 0);
        const uint64_t busy_allocations = qm::client::testing::allocation_count() - before;
        std::printf("ui pass busy %dx%d: %zu commands, %zu pictures, %zu side windows; warm %.2f us (%.3f ms); "
                    "warm frame allocations %llu\n",
            size.width, size.height, list.commands.size(), list.pictures.size(), busy.panels.side_windows.windows.size(), warm,
            warm / 1000.0, (unsigned long long)busy_allocations);
    }
    return allocated ? 1 : 0;
}
