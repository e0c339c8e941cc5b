// The parallel loop on plain threads, the CPU count of the affinity mask, and the progress dot
// that long table computations report through.
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

static std::function<void()> progressDot;

int32_t availableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return 1;
}

// Under a limit on the process's address space, the stacks of the threads started must leave
// this much of it to the allocations that the work makes: the C library's first allocation in a
// new thread reserves 64 MB for the thread's own heap where it can, and the rest is for what
// the threads and the caller allocate beside it.
static const uint64_t ADDRESS_SPACE_LEFT = uint64_t(96) << 20;

// False when the process's address space is limited and one more thread's stack would leave
// less than ADDRESS_SPACE_LEFT of it. Reads /proc without allocating, as memory may be short.
static bool roomForThread() {
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return true;
    char text[64];
    ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return true;
    text[got] = 0;
    uint64_t pages = 0;
    for (const char *c = text; *c >= '0' && *c <= '9'; c++) pages = pages * 10 + (*c - '0');
    size_t stack = 8 << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    uint64_t used = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return used + stack + ADDRESS_SPACE_LEFT <= limit.rlim_cur;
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
    // A thread that cannot be started (no memory for its stack, or none left for the work
    // beside it) leaves its share to the others; the calling thread alone still does all of it.
    try {
        pool.reserve(static_cast<size_t>(std::max<int64_t>(helpers, 0)));
        for (int64_t t = 0; t < helpers && roomForThread(); t++) pool.emplace_back(work);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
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
