// Process-wide pool of worker threads that splits row jobs (tile copies, sky
// work, side columns, output downsampling) between its workers and the caller.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class row_pool {
public:
    using job_t = std::function<void(int first, int last)>;

    // Runs job over the rows [0, rows) on the process-wide pool, which is
    // started at the first call. Returns when every chunk has returned. Called
    // from the main thread only; a job must not call run itself.
    static void run(int rows, const job_t& job);

    // Worker count for a processor count: processors - 2, between 0 and 7.
    static int workers_for(unsigned processors);

    // The process-wide pool's constructor: as many workers as workers_for
    // gives for the hardware concurrency.
    row_pool();
    // A pool with a chosen worker count (0 to 7); tests use it to check the
    // row split for several machine sizes.
    explicit row_pool(int count);
    ~row_pool();

    row_pool(const row_pool&) = delete;
    row_pool& operator=(const row_pool&) = delete;

    // Runs job over [0, rows) on this pool (what run does on the process-wide
    // one).
    void run_rows(int rows, const job_t& job);

    int worker_count() const { return workers; }

private:
    void worker_loop();

    int workers = 0; // fixed before the first worker starts
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    const job_t* job = nullptr;
    int rows = 0;
    int next_chunk = 0;
    int pending = 0;
    uint32_t generation = 0;
    bool stop = false;
};
