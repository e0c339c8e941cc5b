// Threads and progress, for every other module: the CPUs this process may use, a parallel loop
// over chunks, and the progress dot.
#pragma once

#include <cstdint>
#include <functional>

int32_t availableCpus(); // CPUs of the affinity mask (which taskset limits), at least 1

// Runs body(begin, end) over the chunks of [0, n) on `threads` threads (the calling one among
// them); each chunk has `chunk` elements, the last one fewer. Returns when all are done.
void parallelFor(int32_t threads, int64_t n, int64_t chunk,
                 const std::function<void(int64_t, int64_t)> &body);

// What pp reports a progress dot to; it may be called from several threads at once. An empty
// function (the default) drops the dots.
void setProgressDot(std::function<void()> dot);
void pp(); // one progress dot
