#pragma once
// The drawing pool: a few worker threads that split picture-wide work
// (darkness, stretching, the window copy, bands of the map) into bands of
// rows.
//
// Bands: a call is cut into three bands of at least 32 rows for each
// thread that draws, the caller included (the map's passes into one band
// a thread); the cut never changes a pixel, only the speed.
//
// The process has one pool, built on the first call of `drawing_pool()`
// and kept for the program's life; tests and benchmarks may make pools of
// their own to compare thread counts (a pool of 0 threads runs everything
// on the caller). A call of `run_rows` returns when every band is done. The
// bands of one call write disjoint rows, so the result does not depend on
// the number of threads.
//
// The caller takes bands too, and bands are only ever taken by a thread
// that is running: a pool thread the system has not scheduled yet holds
// nothing, so the caller never waits for one, only for bands already being
// drawn. Handing out a band is one atomic step, with no lock. A call asks
// for no more sleeping threads than it has bands to spare.
//
// A frame makes several calls in quick succession, and waking a sleeping
// thread costs tens of microseconds or more, as much as a whole pass. So a
// thread that has just drawn a band watches for new work for a short,
// bounded time (pausing the processor between looks) before it sleeps, and
// a caller waiting for the last bands does the same. How long a thread
// watches is learnt per kind of call (the work's function and its rows):
// about as long as the next call has lately taken to come, or not at all
// after a call that the next one follows only much later (a paced game
// loop's last pass of a frame), since watching costs processor time that
// such a loop would otherwise not spend. Likewise a call wakes sleeping
// threads only as far as its kind's work, last time, pays for them. An
// idle program's threads all sleep. A thread woken too late for the call
// that woke it sleeps again at once, and wake-ups do not pile up for a
// thread that is slow to run. While calls come back to back (a program
// drawing frames as fast as it can), a thread with no band left instead
// watches through the rest of the call, for a bounded time, and then for
// the next one.
//
// A program that pauses between frames, as a game loop does, has its calls
// cut for as many threads as keep a frame's processor time within a budget
// of what the caller alone would spend on it (see `PacedThreads`); drawing
// back to back, for all of them. A frame is the calls since the last pause
// of a millisecond or more.
//
// One call at a time is spread over the threads. A call made while another
// thread's call is being handed out, or from inside a band, runs its rows
// on its own thread, in the same bands.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace qm::render {

class DrawingPool;

// A borrowed reference to the work of one band, `work(first_row,
// end_row)`. Unlike std::function it never allocates, so a frame's
// picture-wide passes allocate nothing.
class RowWork {
public:
    template<typename Work>
    RowWork(const Work& work) // NOLINT: converts from any callable on purpose.
        : m_work(&work)
        , m_call([](const void* work, int32_t first, int32_t end) { (*static_cast<const Work*>(work))(first, end); })
    {
    }

    void operator()(int32_t first, int32_t end) const { m_call(m_work, first, end); }

private:
    friend class DrawingPool; // Tells calls from one place in the program apart by `m_call`.

    const void* m_work;
    void (*m_call)(const void*, int32_t, int32_t);
};

// How a call cuts its rows into bands: bands of `chunk` rows, the last one
// taking what is left. The same rows and pool size always give the same
// bands, so work can prepare per-band data before the call.
struct BandLayout {
    int32_t rows = 0;
    int32_t count = 0; // Bands.
    int32_t chunk = 1; // Rows a band.

    // The first row of a band; `count` gives `rows`.
    int32_t first_row(int32_t band) const { return std::min(band * chunk, rows); }
    // The band holding a row of [0, rows).
    int32_t band_of(int32_t row) const { return row / chunk; }

    friend bool operator==(const BandLayout&, const BandLayout&) = default;
};

// How many bands a call is cut into for each thread that draws, unless it
// asks for another count. Measured on 8 processors of which some ran bands
// 1.7 times slower than the others: three bands a thread drew a 1920 x 1080
// frame in nine tenths of the time one band a thread took, four no faster
// than three.
constexpr int32_t default_bands_per_thread = 3;

// The bands of `rows` rows on a pool of `pool_size` threads.
BandLayout band_layout(int32_t rows, uint32_t pool_size, int32_t bands_per_thread = default_bands_per_thread);

// How many threads draw the frames of a program that pauses between them,
// as a game loop does. Each thread more draws its bands a little slower
// than one alone (the threads share the memory, and a woken thread starts
// from cold caches), and waking a thread and putting it to sleep again
// costs processor time besides, so past a few threads (on some machines
// past one) a paced frame would gain little wall time for much more
// processor time. The pool keeps the processor time a paced frame costs
// within a budget against the same frame drawn by its caller alone, which
// it measures now and then.
struct PacedThreads {
    int32_t threads = 1;  // Drawing threads a frame's calls are cut for, the caller included.
    int32_t hold = 0;     // Frames to wait before trying one thread more.
    int32_t measured = 0; // Frames measured since the last decision.
    double cost_sum = 0;  // Their cost against the frame drawn alone, summed.
    double wall_sum = 0;  // Their wall time against its, summed.
};

// What a frame cost: the processor time of its calls, on the caller and on
// the pool's threads, and the wall time from its first call to the end of
// its last.
struct FrameCost {
    int64_t processor_ns = 0;
    int64_t wall_ns = 0;
};

// What a paced frame may cost in processor time, against the same frame
// drawn by its caller alone.
constexpr double paced_work_budget = 1.1;
// The most of the alone frame's wall time a paced frame cut for more threads
// may take: threads that arrive too late to make it faster (a thread woken
// from sleep may take a millisecond or more to start) are not worth even a
// little processor time.
constexpr double paced_wall_most = 0.95;
// Frames measured before each decision: a frame's band time varies by a
// tenth with what else the machine does.
constexpr int32_t paced_measure_frames = 4;
// After frames over the budget, how long the pool waits before it tries one
// thread more.
constexpr int32_t paced_hold_frames = 32;

// The threads after a paced frame of `frame`'s cost, when a frame drawn
// alone lately cost `alone` (nothing when not known). Frames measured over
// the budget, or on more than one thread no faster than the frame drawn
// alone, leave fewer threads (in proportion to how far over the budget
// they were, and at least one fewer) and a hold; frames within it leave
// one thread more once the hold has run out. Never fewer than one thread
// nor more than the pool's and the caller.
PacedThreads next_paced_threads(PacedThreads, FrameCost frame, FrameCost alone, uint32_t pool_size);

// What a pool has done since it started, summed over its threads and its
// callers: for benchmarks to say where the time goes, and for tests.
struct PoolCounters {
    uint64_t calls = 0;      // Calls spread over the threads.
    uint64_t wake_ups = 0;   // Sleeping threads a call woke.
    uint64_t sleeps = 0;     // Times a pool thread went to sleep.
    uint64_t band_ns = 0;    // Time spent drawing bands of those calls.
    uint64_t watch_ns = 0;   // Time pool threads spent watching for the next call.
    uint64_t processor_ns = 0; // Processor time of the pool threads, each thread's counted as it goes to sleep.
};

class DrawingPool {
public:
    // Starts `size` threads named "draw-0", "draw-1", ..., each kept to a
    // processor of its own as `drawing_processors` gives; throws
    // std::system_error when a thread cannot be started. Bands are sized
    // as for a pool of at least one thread.
    explicit DrawingPool(uint32_t size);
    ~DrawingPool();

    DrawingPool(const DrawingPool&) = delete;
    DrawingPool& operator=(const DrawingPool&) = delete;

    uint32_t size() const { return uint32_t(m_threads.size()); }

    // The bands a call over `rows` rows is cut into now: for every thread
    // of the pool and the caller while calls come back to back, and in a
    // paced program for as many threads as its frames' budget allows.
    BandLayout layout(int32_t rows, int32_t bands_per_thread = default_bands_per_thread) const;

    // Runs `work(first_row, end_row)` over rows [0, rows) in the bands of
    // `layout(rows)`.
    void run_rows(int32_t rows, RowWork work);
    // The same in the bands of a given layout: work that prepares data for
    // each band gets its layout from `layout()` and passes it here, since
    // the pool's choice may change with any call.
    void run_rows(const BandLayout&, RowWork work);

    PoolCounters counters() const;

private:
    // A band taken from the call being handed out.
    struct Band {
        const RowWork* work = nullptr;
        int32_t first = 0;
        int32_t end = 0;
    };

    // What the pool has seen of the calls from one place in the program
    // (one kind of work over one number of rows): the processor time their
    // bands took and how soon the next call followed, the last few times.
    struct CallHistory {
        const void* kind = nullptr;
        int32_t rows = 0;
        std::array<int64_t, 4> gaps_ns {}; // Newest first.
        uint32_t gaps = 0;                 // How many of `gaps_ns` are known.
        int64_t work_ns = 0;
        uint32_t calls = 0;
    };

    CallHistory& history_of(const RowWork&, int32_t rows);
    // Takes the frame that has ended into the paced decisions. That waits
    // for the next frame to begin, when the threads that drew it have all
    // gone to sleep and counted their processor time, so a decision cuts
    // the frame after the one that takes it.
    void measure_frame();
    // The drawing threads the next frame is cut for, from what is known as
    // the frame being drawn ends.
    int32_t next_frame_threads() const;
    // What a paced frame drawn alone costs, from the last few; nothing before one.
    FrameCost alone_cost() const;
    void begin_frame();
    int64_t linger_after(const CallHistory&) const;
    void run_worker();
    void stop_threads();
    // Takes the next band of the call being handed out; false when none is left.
    bool take_band(Band&);
    void run_band(const Band&);
    bool work_waiting() const;

    // The call being handed out. Its fields are written by its caller before
    // `m_ticket` announces it and stay until all its bands are done; they are
    // atomics because a thread may read them while a later call is being
    // announced, and then finds the ticket changed and drops what it read.
    std::atomic<const RowWork*> m_work = nullptr;
    std::atomic<int32_t> m_rows = 0;
    std::atomic<int32_t> m_chunk = 1;
    std::atomic<int32_t> m_bands = 0;
    // The call's number in the high 32 bits, the next band to hand out in
    // the low ones: taking a band is one compare-and-swap, and a band read
    // for an earlier call can never be taken for a later one.
    std::atomic<uint64_t> m_ticket = 0;
    std::atomic<int32_t> m_done = 0;       // Bands of the current call finished.
    std::atomic<bool> m_in_use = false;     // A caller owns the fields above.
    std::atomic<bool> m_caller_sleeps = false; // The caller sleeps on m_done.
    std::atomic<uint32_t> m_sleepers = 0;   // Pool threads asleep or about to sleep on m_calls.
    std::atomic<uint32_t> m_calls = 0;      // Calls announced; sleeping threads wait for it to change.
    std::atomic<bool> m_stopping = false;
    // How long a thread that drew a band of the current call watches for
    // the next one, from how soon it followed calls of this kind before.
    std::atomic<int64_t> m_linger_ns = 0;
    std::atomic<int64_t> m_work_ns = 0; // Band time of the current call so far.
    std::atomic<bool> m_busy = false;   // Calls have lately come back to back.
    std::atomic<int32_t> m_layout_threads = 1;     // Drawing threads the current frame's calls are cut for.
    std::atomic<int32_t> m_next_frame_threads = 1; // The same for a call that begins the next frame.
    std::atomic<int64_t> m_last_end_ns = 0;        // When the last call ended, on the steady clock.
    // Processor time the pool's threads have spent, each thread's added when
    // it goes to sleep: a paced frame's threads are all asleep again long
    // before the next frame begins.
    std::atomic<int64_t> m_pool_processor_ns = 0;
    std::atomic<uint64_t> m_calls_made = 0;
    std::atomic<uint64_t> m_wake_ups = 0;
    std::atomic<uint64_t> m_sleeps = 0;
    std::atomic<uint64_t> m_band_ns = 0;
    std::atomic<uint64_t> m_watch_ns = 0;
    // Only the caller that owns the call fields touches these.
    std::array<CallHistory, 8> m_histories {};
    uint32_t m_next_history = 0;
    CallHistory* m_last_call = nullptr;
    uint32_t m_quick_calls = 0; // Calls in a row that came soon after the call before.
    // The frame being drawn (the calls since the last long pause) and what
    // the pool has learnt of paced frames.
    PacedThreads m_paced;
    int32_t m_frame_threads = 1;   // Drawing threads this frame is cut for; 1 to measure it drawn alone.
    int64_t m_frame_processor_ns = 0;  // The caller's processor time in this frame's calls so far.
    int64_t m_frame_pool_start_ns = 0; // `m_pool_processor_ns` when it began.
    int64_t m_frame_start_ns = 0;  // When its first call began, on the steady clock.
    int64_t m_frame_end_ns = 0;    // When its last call so far ended.
    uint32_t m_frame_calls = 0;
    bool m_frame_busy = false;     // Some call of it came back to back with the one before.
    std::array<FrameCost, 4> m_alone {}; // What the last frames drawn alone cost, round the array.
    uint32_t m_alone_samples = 0;         // Frames drawn alone so far.
    uint32_t m_frames_since_alone = 0;
    std::vector<std::thread> m_threads;
};

// The rows per band for work over `rows` rows: an even share of
// `bands_per_thread` bands for each thread that draws (the pool's and the
// caller), and at least 32; all of them in one band when the pool has no
// threads.
int32_t row_chunk(int32_t rows, uint32_t pool_size, int32_t bands_per_thread = default_bands_per_thread);

// The processor each of a pool's threads keeps to, from the processors the
// process may run on: thread i the one after the i-th, round the list, so
// that the first is left to the caller while the pool is smaller than the
// list. Empty, leaving the threads to the system, when the process may run
// on one processor only or the list is not known.
std::vector<int> drawing_processors(const std::vector<int>& allowed, uint32_t pool_size);

// The size of the process's pool: the processor count capped at 8, or 4
// when the count is not known.
uint32_t default_pool_size(uint32_t processor_count);

// The process's pool, built on first use. When its threads cannot be
// started the program stops with "the drawing threads: " and the reason.
DrawingPool& drawing_pool();

} // namespace qm::render
