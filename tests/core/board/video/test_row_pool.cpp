// Row split of the worker pool: which rows each participant gets, that every
// row is done exactly once, that the caller takes the first chunk, and when a
// job stays on the caller alone.
#include "core/board/video/row_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every call appends its range and its thread under the mutex, so ranges[i] and threads[i] always
// describe the same call.
struct call_log {
    std::mutex m;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::thread::id> threads;
};

// Returns the ranges sorted by first row, because workers record them in whatever order they
// finish; the log keeps arrival order so its thread ids still line up with its ranges.
std::vector<std::pair<int, int>> run_logged(row_pool& pool, int rows, call_log& log) {
    pool.run_rows(rows, [&](int first, int last) {
        std::lock_guard<std::mutex> g(log.m);
        log.ranges.emplace_back(first, last);
        log.threads.push_back(std::this_thread::get_id());
    });
    auto r = log.ranges;
    std::sort(r.begin(), r.end());
    return r;
}

// Chunk k covers k*rows/parts up to (k+1)*rows/parts with integer division, so the ends meet and
// sizes differ by at most one: 384 rows in 7 parts start 0, 54, 109, 164 and the last ends at 384.
std::vector<std::pair<int, int>> expected_chunks(int rows, int parts) {
    std::vector<std::pair<int, int>> r;
    for (int k = 0; k < parts; ++k) r.emplace_back(k * rows / parts, (k + 1) * rows / parts);
    return r;
}

} // namespace

TEST(RowPool, WorkerCountFollowsProcessorCount) {
    // The cases fit processors minus two, never below 0 and never above 7: 3 gives 1, 9 gives 7,
    // and 16 and 128 stay at 7.
    const std::pair<unsigned, int> cases[] = {{0, 0}, {1, 0}, {2, 0},  {3, 1},
                                              {8, 6}, {9, 7}, {16, 7}, {128, 7}};
    for (auto [cpus, workers] : cases)
        EXPECT_EQ(row_pool::workers_for(cpus), workers) << cpus << " processors";
}

class RowPoolSplit : public ::testing::TestWithParam<int> {};

TEST_P(RowPoolSplit, ChunksCoverEveryRowOnceCallerTakesTheFirst) {
    const int workers = GetParam();
    const int parts = workers + 1;
    row_pool pool(workers);
    ASSERT_EQ(pool.worker_count(), workers);

    // 2 * parts is the smallest count that splits, two rows each; 7 rows splits only on the
    // one-worker pool, where parts is 2 and 7 >= 4.
    for (int rows : {384, 2 * parts, 1000, 7}) {
        call_log log;
        const auto got = run_logged(pool, rows, log);
        // With no workers, or fewer than two rows per participant, the whole range is one call on
        // the calling thread.
        if (workers == 0 || rows < 2 * parts) {
            ASSERT_EQ(got.size(), 1u) << rows << " rows";
            EXPECT_EQ(got[0], std::make_pair(0, rows));
            EXPECT_EQ(log.threads[0], std::this_thread::get_id());
            continue;
        }
        EXPECT_EQ(got, expected_chunks(rows, parts)) << rows << " rows";
        // The caller runs chunk 0, workers run the others.
        for (size_t i = 0; i < log.ranges.size(); ++i) {
            // Chunk 0 is the only one starting at row 0, since every split chunk has at least two
            // rows.
            const bool first = log.ranges[i].first == 0;
            EXPECT_EQ(log.threads[i] == std::this_thread::get_id(), first)
                << "chunk at row " << log.ranges[i].first;
        }
    }
}

TEST_P(RowPoolSplit, ManyJobsInARowEachRowWrittenOnce) {
    const int workers = GetParam();
    row_pool pool(workers);
    std::vector<int> hits(497);
    for (int job = 0; job < 200; ++job) {
        // Row counts scatter over 1..497, mixing jobs that split with jobs too small to split, all
        // on the same pool.
        const int rows = 1 + (job * 37) % 497;
        std::fill(hits.begin(), hits.end(), 0);
        pool.run_rows(rows, [&](int first, int last) {
            for (int r = first; r < last; ++r)
                hits[static_cast<size_t>(r)] += 1; // each participant owns its rows
        });
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(hits[static_cast<size_t>(r)], 1) << "job " << job << " row " << r;
        for (int r = rows; r < 497; ++r) ASSERT_EQ(hits[static_cast<size_t>(r)], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, RowPoolSplit, ::testing::Values(0, 1, 3, 7));

// Six workers make 7 participants: 13 rows is below 14 and stays whole, and 14 gives two rows
// each.
TEST(RowPool, SixWorkersSplitExactlyAsTheBoardExpects) {
    row_pool pool(6);
    call_log small;
    EXPECT_EQ(run_logged(pool, 13, small), (std::vector<std::pair<int, int>>{{0, 13}}));
    call_log two_each;
    EXPECT_EQ(run_logged(pool, 14, two_each), expected_chunks(14, 7));
    call_log screen;
    EXPECT_EQ(run_logged(pool, 384, screen),
              (std::vector<std::pair<int, int>>{
                  {0, 54}, {54, 109}, {109, 164}, {164, 219}, {219, 274}, {274, 329}, {329, 384}}));
}

TEST(RowPool, ZeroRowsRunsOnceInline) {
    for (int workers : {0, 3}) {
        row_pool pool(workers);
        call_log log;
        // Zero rows still makes one call, with an empty range, on the caller, even when workers
        // exist.
        EXPECT_EQ(run_logged(pool, 0, log), (std::vector<std::pair<int, int>>{{0, 0}}));
        EXPECT_EQ(log.threads[0], std::this_thread::get_id());
    }
}

TEST(RowPool, ProcessWidePoolRunsEveryRow) {
    // Atomic counters, since run uses the process-wide pool, whose worker count depends on the
    // machine.
    std::vector<std::atomic<int>> hits(300);
    row_pool::run(300, [&](int first, int last) {
        for (int r = first; r < last; ++r) hits[static_cast<size_t>(r)].fetch_add(1);
    });
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
}
