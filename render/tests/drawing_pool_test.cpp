#include "render/drawing_pool.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace qm::render;

TEST(DrawingPool, ChunkAndSizeRules)
{
    EXPECT_EQ(row_chunk(352, 8), 32);
    EXPECT_EQ(row_chunk(100, 8), 32);
    EXPECT_EQ(row_chunk(730, 4), 49);
    EXPECT_EQ(row_chunk(1080, 7), 45);
    EXPECT_EQ(row_chunk(352, 8, 1), 40);
    EXPECT_EQ(row_chunk(352, 8, 0), 40); // At least one band a thread.
    EXPECT_EQ(row_chunk(5, 1), 32);
    EXPECT_EQ(row_chunk(1080, 0), 1080);
    EXPECT_EQ(default_pool_size(0), 4u);
    EXPECT_EQ(default_pool_size(2), 2u);
    EXPECT_EQ(default_pool_size(64), 8u);
}

TEST(DrawingPool, CoversEveryRowOnceInChunksOnNamedThreads)
{
    DrawingPool pool(8);
    std::vector<std::atomic<int>> hits(352);
    std::mutex mutex;
    std::set<std::pair<int32_t, int32_t>> chunks;
    std::set<std::string> names;
    pool.run_rows(352, [&](int32_t first, int32_t end) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        for (int32_t row = first; row < end; ++row)
            ++hits[size_t(row)];
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // Leave chunks for the other threads.
        std::lock_guard lock(mutex);
        chunks.insert({ first, end });
        names.insert(name);
    });
    for (const auto& hit : hits)
        ASSERT_EQ(hit.load(), 1);
    EXPECT_EQ(chunks.size(), 11u);
    EXPECT_TRUE(chunks.count({ 320, 352 }));
    EXPECT_GE(names.size(), 2u);
    // The caller takes chunks as well; every other chunk ran on a named pool thread.
    char own[16] = {};
    pthread_getname_np(pthread_self(), own, sizeof own);
    for (const std::string& name : names)
        EXPECT_TRUE(name == own || (name.rfind("draw-", 0) == 0 && std::stoi(name.substr(5)) < 8)) << name;
}

TEST(DrawingPool, KeepsEachThreadToAProcessorAfterTheCallers)
{
    struct Case {
        std::vector<int> allowed;
        uint32_t pool_size;
        std::vector<int> processors;
    };
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 7, { 1, 2, 3, 4, 5, 6, 7 } },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, { 1, 2, 3, 4, 5, 6, 7, 0 } }, // Round the list.
        { { 2, 5 }, 3, { 5, 2, 5 } }, // Only the processors the process may use.
        { { 0, 1, 2, 3 }, 0, {} },
        { { 3 }, 2, {} }, // One processor: nothing to keep apart.
        { {}, 2, {} },    // Not known.
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawing_processors(c.allowed, c.pool_size), c.processors) << c.allowed.size() << " " << c.pool_size;
}

// The pool's threads draw on the processors given them.
TEST(DrawingPool, ThreadsDrawOnTheirOwnProcessors)
{
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    std::vector<int> allowed;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &process))
            allowed.push_back(processor);
    const std::vector<int> expected = drawing_processors(allowed, 3);
    DrawingPool pool(3);
    std::mutex mutex;
    std::vector<std::pair<int, cpu_set_t>> seen; // Pool thread, its processors.
    for (int call = 0; call < 20 && seen.size() < 3; ++call)
        pool.run_rows(352, [&](int32_t, int32_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // Leave bands for the pool's threads.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string(name).rfind("draw-", 0) != 0)
                return;
            cpu_set_t set;
            CPU_ZERO(&set);
            pthread_getaffinity_np(pthread_self(), sizeof set, &set);
            std::lock_guard lock(mutex);
            seen.push_back({ std::stoi(name + 5), set });
        });
    ASSERT_FALSE(seen.empty());
    for (const auto& [thread, set] : seen) {
        if (expected.empty()) {
            EXPECT_TRUE(CPU_EQUAL(&set, &process)) << "draw-" << thread;
        } else {
            EXPECT_EQ(CPU_COUNT(&set), 1) << "draw-" << thread;
            EXPECT_TRUE(CPU_ISSET(expected[size_t(thread)], &set)) << "draw-" << thread;
        }
    }
}

// A call given its own layout runs in exactly those bands.
TEST(DrawingPool, RunsTheBandsOfTheLayoutItIsGiven)
{
    DrawingPool pool(3);
    const BandLayout layout = band_layout(200, pool.size(), 1);
    ASSERT_EQ(layout.chunk, 50);
    std::mutex mutex;
    std::set<std::pair<int32_t, int32_t>> bands;
    pool.run_rows(layout, [&](int32_t first, int32_t end) {
        std::lock_guard lock(mutex);
        bands.insert({ first, end });
    });
    EXPECT_EQ(bands, (std::set<std::pair<int32_t, int32_t>> { { 0, 50 }, { 50, 100 }, { 100, 150 }, { 150, 200 } }));
}

TEST(DrawingPool, NestedAndConcurrentCallsFinish)
{
    DrawingPool pool(3);
    std::atomic<int64_t> sum = 0;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&] {
            pool.run_rows(200, [&](int32_t first, int32_t end) {
                // A chunk that asks its own pool for rows runs them in place.
                pool.run_rows(end - first, [&](int32_t a, int32_t b) { sum += b - a; });
            });
        });
    for (std::thread& thread : callers)
        thread.join();
    EXPECT_EQ(sum.load(), 800);
}

// Calls that follow each other closely, from several threads at once, each
// see every one of their rows exactly once: a band handed out for one call
// is never run for another, and no call returns before its bands are done.
TEST(DrawingPool, QuickSuccessiveCallsEachCoverTheirRowsOnce)
{
    DrawingPool pool(4);
    std::atomic<int> wrong_rows = 0;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 3; ++caller)
        callers.emplace_back([&, caller] {
            for (int call = 0; call < 300; ++call) {
                const int32_t rows = 40 + (call * 7 + caller * 13) % 300;
                std::vector<std::atomic<int>> hits(static_cast<size_t>(rows));
                pool.run_rows(rows, [&](int32_t first, int32_t end) {
                    for (int32_t row = first; row < end; ++row)
                        ++hits[size_t(row)];
                });
                for (const auto& hit : hits)
                    wrong_rows += hit.load() == 1 ? 0 : 1;
            }
        });
    for (std::thread& thread : callers)
        thread.join();
    EXPECT_EQ(wrong_rows.load(), 0);
}

// A pool learns from each kind of call how soon the next one comes. After
// calls followed only much later (as a paced game loop's last pass of a
// frame is followed by the next frame) its threads sleep at once instead of
// watching for more work, and they watch again once calls follow closely.
// A call whose work last time was too small to pay for a wake-up wakes no
// sleeping thread; a large one does.
TEST(DrawingPool, WatchesAndWakesOnlyWhereTheCallsPayForIt)
{
    using namespace std::chrono_literals;
    DrawingPool pool(4);
    const auto small = [](int32_t, int32_t) {};
    // 5 µs a row however the rows are cut, as drawing costs.
    const auto large = [](int32_t first, int32_t end) {
        const auto until = std::chrono::steady_clock::now() + (end - first) * 5us;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    const auto paced = [&](const auto& work) {
        pool.run_rows(400, work);
        std::this_thread::sleep_for(30ms);
    };
    for (int i = 0; i < 2; ++i) {
        paced(small);
        paced(large);
    }
    const PoolCounters learnt = pool.counters();
    for (int i = 0; i < 4; ++i)
        paced(small);
    const PoolCounters after_small = pool.counters();
    EXPECT_EQ(after_small.calls, learnt.calls + 4);
    EXPECT_EQ(after_small.wake_ups, learnt.wake_ups);
    for (int i = 0; i < 4; ++i)
        paced(large);
    const PoolCounters after_large = pool.counters();
    EXPECT_GT(after_large.wake_ups, after_small.wake_ups);
    EXPECT_GE(after_large.band_ns - after_small.band_ns, uint64_t(4 * 2'000'000)); // Four calls of 400 rows.
    EXPECT_EQ(after_large.watch_ns, learnt.watch_ns);
    for (int i = 0; i < 20; ++i)
        pool.run_rows(400, large);
    EXPECT_GT(pool.counters().watch_ns, after_large.watch_ns);
}

// Four paced frames make each decision; the threads drop in proportion to
// how far over the budget they went, or by one when they did not make the
// frames faster, and grow one at a time once the hold after a drop has run
// out.
TEST(DrawingPool, PacedThreadsFollowTheBudget)
{
    const FrameCost alone { 1'000'000, 1'000'000 };
    const auto frames = [&](PacedThreads paced, double cost, double wall, int count) {
        for (int i = 0; i < count; ++i)
            paced = next_paced_threads(paced, { int64_t(cost * 1e6), int64_t(wall * 1e6) }, alone, 7);
        return paced;
    };
    EXPECT_EQ(next_paced_threads({ 8 }, { 3'000'000, 500'000 }, {}, 7).threads, 8); // Nothing drawn alone yet.
    EXPECT_EQ(frames({ 8 }, 1.6, 0.5, 3).threads, 8);                                // Not yet measured enough.
    const PacedThreads over = frames({ 8 }, 1.6, 0.5, 4);
    EXPECT_EQ(over.threads, 5); // 8 x 1.1 / 1.6.
    EXPECT_EQ(over.hold, paced_hold_frames);
    EXPECT_EQ(frames({ 8 }, 1.15, 0.5, 4).threads, 7); // At least one fewer.
    EXPECT_EQ(frames({ 3 }, 1.0, 1.0, 4).threads, 2);  // No faster than alone.
    EXPECT_EQ(frames({ 1 }, 3.0, 1.0, 4).threads, 1);  // Never fewer than one.
    EXPECT_EQ(frames({ 8 }, 0.2, 0.5, 8).threads, 8);  // Never more than the pool and the caller.
    // Within the budget the threads wait out the hold, then grow; one
    // thread is as fast as drawn alone, and grows too.
    EXPECT_EQ(frames(over, 1.0, 0.5, paced_hold_frames - 1).threads, 5);
    EXPECT_EQ(frames(over, 1.0, 0.5, paced_hold_frames + 3).threads, 6);
    EXPECT_EQ(frames(over, 1.0, 0.5, paced_hold_frames + 7).threads, 7);
    EXPECT_EQ(frames({ 1, paced_hold_frames }, 1.0, 1.0, paced_hold_frames + 3).threads, 2);
    // Frames over and under it are averaged: 1.0, 1.0, 1.0 and 1.3 are within.
    PacedThreads mixed { 4 };
    for (const double cost : { 1.0, 1.0, 1.0, 1.3 })
        mixed = next_paced_threads(mixed, { int64_t(cost * 1e6), 500'000 }, alone, 7);
    EXPECT_EQ(mixed.threads, 5);
}

// A paced program whose frames take much more processor time cut for many
// threads than drawn alone (here each band costs the same time however
// many rows it has, as an extreme of a band that starts its sprites and
// lines anew) soon has its calls cut for one thread; drawing back to back,
// for all of them again. Twelve bands against one stay far over the budget
// however late a loaded machine wakes the sleeping caller.
TEST(DrawingPool, PacedFramesOverTheBudgetAreCutForFewerThreads)
{
    using namespace std::chrono_literals;
    DrawingPool pool(3);
    const auto work = [](int32_t, int32_t) {
        const auto until = std::chrono::steady_clock::now() + 1ms;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    EXPECT_EQ(pool.layout(384).count, 12);
    // The first frame, the one drawn alone, four measured at all threads,
    // and the one that begins after them and takes their decision: the
    // frame after it is cut for what they decided.
    for (int frame = 0; frame < 7; ++frame) {
        pool.run_rows(384, work);
        std::this_thread::sleep_for(3ms);
    }
    // One thread; two if a loaded machine made the frame drawn alone slow.
    EXPECT_LE(pool.layout(384).count, 6);
    // Frames cut for one thread count towards trying two again.
    int32_t most_paced_bands = 0;
    for (int frame = 0; frame < 2 * paced_hold_frames; ++frame) {
        std::this_thread::sleep_for(3ms);
        pool.run_rows(384, work);
        std::this_thread::sleep_for(3ms);
        most_paced_bands = std::max(most_paced_bands, pool.layout(384).count);
    }
    EXPECT_EQ(most_paced_bands, 6);
    int32_t most_bands = 0;
    for (int call = 0; call < 20; ++call) {
        pool.run_rows(384, work);
        most_bands = std::max(most_bands, pool.layout(384).count);
    }
    EXPECT_EQ(most_bands, 12);
}

// The processor time the pool's threads spend is counted, as paced frames
// are held to it, and time a band waits is not: here each band spends 1 ms
// of its thread's processor time, then sleeps 4 ms as a band does when
// another program takes its processor.
TEST(DrawingPool, CountsItsThreadsProcessorTime)
{
    using namespace std::chrono_literals;
    const auto thread_processor = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    DrawingPool pool(3);
    // The threads count their time as they go to sleep.
    const auto wait_for_sleeps = [&](uint64_t sleeps) {
        for (int wait = 0; wait < 200 && pool.counters().sleeps < sleeps; ++wait)
            std::this_thread::sleep_for(5ms);
    };
    wait_for_sleeps(3);
    const PoolCounters before = pool.counters();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> pool_bands = 0;
    pool.run_rows(384, [&](int32_t, int32_t) {
        const auto until = thread_processor() + 1ms;
        while (thread_processor() < until) {
        }
        std::this_thread::sleep_for(4ms);
        if (std::this_thread::get_id() != caller)
            ++pool_bands;
    });
    ASSERT_GT(pool_bands, 0);
    // The first call wakes every thread, and each goes to sleep once more.
    wait_for_sleeps(before.sleeps + 3);
    const uint64_t processor = pool.counters().processor_ns - before.processor_ns;
    EXPECT_GE(processor, uint64_t(pool_bands) * 1'000'000);
    EXPECT_LT(processor, uint64_t(pool_bands) * 2'500'000); // Half their bands' 5 ms.
}

// Calls that come back to back keep a thread that has finished its bands
// watching through the rest of the call (here the caller's long band) for
// the next one, rather than sleeping and being woken each time.
TEST(DrawingPool, BackToBackCallsKeepTheirThreadsAwake)
{
    DrawingPool pool(1);
    const std::thread::id caller = std::this_thread::get_id();
    const auto work = [&](int32_t, int32_t) {
        if (std::this_thread::get_id() != caller)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    for (int i = 0; i < 10; ++i)
        pool.run_rows(64, work);
    const PoolCounters before = pool.counters();
    for (int i = 0; i < 20; ++i)
        pool.run_rows(64, work);
    const PoolCounters after = pool.counters();
    EXPECT_EQ(after.calls, before.calls + 20);
    // A thread put aside for long by a busy machine may still sleep now and then.
    EXPECT_LE(after.sleeps - before.sleeps, 4u);
}

// Calls that come back to back wake every thread their bands can use, even
// when no one call's work would pay for waking a thread: a woken thread
// stays awake for the calls that follow. Here each call is about 0.4 ms of
// work, too little to wake a thread for a paced call.
TEST(DrawingPool, BackToBackCallsWakeEveryThreadTheyCanUse)
{
    using namespace std::chrono_literals;
    DrawingPool pool(4);
    std::mutex seen_lock;
    std::set<std::thread::id> seen;
    const auto work = [&](int32_t first, int32_t end) {
        const auto until = std::chrono::steady_clock::now() + (end - first) * 1us;
        while (std::chrono::steady_clock::now() < until) {
        }
        const std::lock_guard lock(seen_lock);
        seen.insert(std::this_thread::get_id());
    };
    // The calls' kind is known, then every thread has gone to sleep.
    for (int i = 0; i < 3; ++i) {
        pool.run_rows(400, work);
        std::this_thread::sleep_for(20ms);
    }
    for (int i = 0; i < 100; ++i) {
        if (i == 40) {
            const std::lock_guard lock(seen_lock);
            seen.clear();
        }
        pool.run_rows(400, work);
    }
    // Held to the work of one call, the caller drew alone. A machine busy
    // with other work may keep one thread from running at all.
    EXPECT_GE(seen.size(), 4u);
}
