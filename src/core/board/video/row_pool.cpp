/*
 * Splits a row range into workers + 1 contiguous chunks. The caller runs chunk 0 itself, and the
 * workers claim chunks 1 to workers through next_chunk under the single mutex. run_rows publishes
 * the job with a new generation, wakes the workers, and waits on work_done until pending drops to
 * zero. Each worker decrements pending after its chunk.
 */
#include "core/board/video/row_pool.h"

#include <algorithm>

int row_pool::workers_for(unsigned processors) {
    // The subtraction is done in long, so 0 or 1 processors go below zero before the clamp; e.g. 4
    // processors give 2 workers and 16 give 7.
    const long w = static_cast<long>(processors) - 2;
    return static_cast<int>(std::clamp(w, 0L, 7L));
}

row_pool::row_pool() : row_pool(workers_for(std::thread::hardware_concurrency())) {}

row_pool::row_pool(int count) : workers(std::clamp(count, 0, 7)) {
    threads.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) threads.emplace_back([this] { worker_loop(); });
}

row_pool::~row_pool() {
    {
        std::lock_guard<std::mutex> g(lock);
        stop = true;
    }
    work_ready.notify_all();
    for (std::thread& t : threads) t.join();
}

void row_pool::run(int rows, const job_t& job) {
    static row_pool instance;
    instance.run_rows(rows, job);
}

// Chunk k of P covers [k * rows / P, (k + 1) * rows / P); 64-bit products keep
// large row counts exact.
static int chunk_edge(int k, int rows, int parts) {
    // For example, rows = 10 and parts = 3 give edges 0, 3, 6 and 10.
    return static_cast<int>(static_cast<int64_t>(k) * rows / parts);
}

void row_pool::run_rows(int rows_, const job_t& job_) {
    const int parts = workers + 1;
    // With no workers, or fewer than two rows per part, the caller runs the whole range itself.
    if (parts == 1 || rows_ < 2 * parts) {
        job_(0, rows_);
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        generation += 1;
        // Only the address of the job is kept, which stays valid because run_rows waits for
        // pending to reach zero.
        job = &job_;
        rows = rows_;
        next_chunk = 1;
        pending = workers;
    }
    work_ready.notify_all();

    job_(0, chunk_edge(1, rows_, parts));

    std::unique_lock<std::mutex> g(lock);
    work_done.wait(g, [this] { return pending == 0; });
    job = nullptr;
}

void row_pool::worker_loop() {
    const int parts = workers + 1;
    uint32_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> g(lock);
        work_ready.wait(g, [&] { return stop || (generation != seen && next_chunk <= workers); });
        if (stop) return;
        const int k = next_chunk++;
        // Whoever claims the last chunk records the generation, so that chunk is not taken again.
        if (k == workers) seen = generation;
        const job_t* j = job;
        const int n = rows;
        g.unlock();

        (*j)(chunk_edge(k, n, parts), chunk_edge(k + 1, n, parts));

        g.lock();
        if (--pending == 0) work_done.notify_one();
    }
}
