// The parallel loop on plain threads, the CPU count of the affinity mask, and the progress dot
// that long table computations report through.
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

int32_t numThreads = 1;

static std::function<void()> progressDot;

int32_t availableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return 1;
}

void parallelFor(int32_t threads, int64_t n, int64_t chunk,
                 const std::function<void(int64_t, int64_t)> &body) {
    int64_t chunks = (n + chunk - 1) / chunk;
    std::atomic<int64_t> next{0};
    auto work = [&] {
        for (int64_t i; (i = next.fetch_add(1)) < chunks;)
            body(i * chunk, std::min(n, (i + 1) * chunk));
    };
    int64_t helpers = std::min<int64_t>(threads, chunks) - 1;
    std::vector<std::thread> pool;
    // A thread that cannot be started (no memory for its stack) leaves its share to the
    // others; the calling thread alone still does all of it.
    try {
        for (int64_t t = 0; t < helpers; t++) pool.emplace_back(work);
    } catch (const std::system_error &) {
    }
    work();
    for (auto &t : pool) t.join();
}

void setProgressDot(std::function<void()> dot) {
    progressDot = std::move(dot);
}

void pp() {
    if (progressDot) progressDot();
}
