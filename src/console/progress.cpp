// The progress line's thread: it wakes every quarter second and, while a bound has been searched
// for a second or more, rewrites the line with the counter the search adds its nodes to.
#include "progress.h"

#include <unistd.h>

#include <cinttypes>

ProgressLine::ProgressLine(FILE *e, bool wanted) : err(e) {
    // Without the thread, active() is false, counter() gives null and nothing is drawn. It starts
    // in the body, when the members it reads have their initial values.
    if (wanted && isatty(fileno(err))) ticker = std::thread([this] { run(); });
}

ProgressLine::~ProgressLine() {
    if (!active()) return;
    {
        std::lock_guard<std::mutex> g(lock);
        // Set under the lock, or the notification could fall between run's test and its wait and
        // leave the join waiting for the timeout.
        stopping = true;
    }
    wake.notify_all();
    ticker.join();
    erase();
}

void ProgressLine::cubeStarted() {
    std::lock_guard<std::mutex> g(lock);
    cubeStart = std::chrono::steady_clock::now();
}

void ProgressLine::depthStarted(int d, uint64_t nodesBefore) {
    std::lock_guard<std::mutex> g(lock);
    depth = d;
    before = nodesBefore;
    // The counter restarts with each bound, so that run can work out the bound's own rate; before
    // carries the earlier nodes.
    nodes.store(0, std::memory_order_relaxed);
    depthStart = std::chrono::steady_clock::now();
}

void ProgressLine::erase() {
    std::lock_guard<std::mutex> g(lock);
    // Keeps run from drawing until the next depthStarted, even when no line is shown yet.
    depth = -1;
    if (!shown) return;
    std::fputs("\r\033[K", err);
    std::fflush(err);
    shown = false;
}

void ProgressLine::run() {
    std::unique_lock<std::mutex> g(lock);
    while (!stopping) {
        wake.wait_for(g, std::chrono::milliseconds(250));
        if (stopping || depth < 0) continue;
        auto now = std::chrono::steady_clock::now();
        double inDepth = std::chrono::duration<double>(now - depthStart).count();
        if (inDepth < 1.0) continue;
        double total = std::chrono::duration<double>(now - cubeStart).count();
        uint64_t n = nodes.load(std::memory_order_relaxed);
        // The count spans all bounds, the rate this one: before 5000000 and n 3000000 after 2 s
        // show 8000000 nodes and 1.5 M nodes/s.
        std::fprintf(err, "\r\033[Kdepth %d: %" PRIu64 " nodes, %.1f M nodes/s, %.1f s", depth,
                     before + n, static_cast<double>(n) / inDepth / 1e6, total);
        std::fflush(err);
        shown = true;
    }
}
