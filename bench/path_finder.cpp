// Speed of the auto-walk's path finder: an open grid where the player is
// walled in (the search from the destination would visit every field it
// can reach), a walled yard round the player whose gate faces away from the
// destination (the search floods the fields nearer than the way round), and
// a far walk through a town of houses and streets. Each is timed with one
// scratch kept between searches, as the game screen keeps it, and with a
// fresh one each time.

#include "client/automap/path_finder.h"
#include "client/testing/walk_grid.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace qm;
using namespace qm::client;

const Position player = testing::grid_player;

template<typename Run>
void time(const char* what, Run run)
{
    constexpr int rounds = 50;
    std::vector<double> times;
    double total = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        total += ms;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-66s median %.3f ms, mean %.3f ms, worst %.3f ms\n", what, times[rounds / 2], total / rounds, times.back());
}

} // namespace

int main()
{
    // The player walled in: the search floods the whole grid and finds no way.
    Automap open = testing::walk_grid(100);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx != 0 || dy != 0)
                testing::set_walk_cost(open, dx, dy, 255);
    PathScratch scratch;
    time("find_path, open grid, no way (worst case), kept scratch", [&] {
        if (find_path(player, { int16_t(player.x + 100), int16_t(player.y + 100), player.z }, false, true, open, scratch).result
            != PathResult::NoWay)
            std::abort();
    });
    time("find_path, open grid, no way (worst case), fresh scratch", [&] {
        if (find_path(player, { int16_t(player.x + 100), int16_t(player.y + 100), player.z }, false, true, open).result
            != PathResult::NoWay)
            std::abort();
    });

    // A walled yard round the player, its gate on the side away from the
    // destination: the search floods the fields nearer than the way round
    // before it takes it; the player's side is open, so it is searched.
    Automap yard = testing::walk_grid(100);
    for (int d = -20; d <= 20; ++d) {
        testing::set_walk_cost(yard, d, -20, 255);
        testing::set_walk_cost(yard, d, 20, 255);
        testing::set_walk_cost(yard, 20, d, 255);
        if (d != 0)
            testing::set_walk_cost(yard, -20, d, 255);
    }
    time("find_path, yard with its gate away, the way round, kept scratch", [&] {
        if (find_path(player, { int16_t(player.x + 100), player.y, player.z }, false, true, yard, scratch).result
            != PathResult::FirstPart)
            std::abort();
    });

    // A town: 6 x 6 houses with doors on streets of varying ground.
    Automap town = testing::walk_grid(120);
    std::mt19937 random(7);
    for (int bx = -100; bx < 100; bx += 9)
        for (int by = -100; by < 100; by += 9)
            for (int x = 0; x < 6; ++x)
                for (int y = 0; y < 6; ++y)
                    if ((x == 0 || x == 5 || y == 0 || y == 5) && !(x == 2 && y == 5))
                        testing::set_walk_cost(town, bx + x, by + y, 255);
    for (int dx = -110; dx <= 110; ++dx)
        for (int dy = -110; dy <= 110; ++dy)
            if (random() % 7 == 0)
                testing::set_walk_cost(town, dx, dy, uint8_t(90 + random() % 60));
    testing::set_walk_cost(town, 0, 0, 120);
    time("find_path, town, 40 fields away, kept scratch", [&] {
        find_path(player, { int16_t(player.x + 40), int16_t(player.y - 30), player.z }, false, true, town, scratch);
    });
    time("find_path, town, 100 fields away, kept scratch", [&] {
        find_path(player, { int16_t(player.x - 100), int16_t(player.y + 95), player.z }, false, true, town, scratch);
    });
    time("find_path, town, 40 fields away, fresh scratch", [&] {
        find_path(player, { int16_t(player.x + 40), int16_t(player.y - 30), player.z }, false, true, town);
    });
    return 0;
}
