// The live progress line on standard error for people watching a long search: the depth bound,
// the nodes so far, the rate and the time, rewritten in place and erased before the search
// reports anything, so that it never mixes with the lines of standard output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "search/search.h"

class ProgressLine {
  public:
    // Shown only when wanted and err is a terminal; then a thread redraws the line every quarter
    // second once a bound has run for a second.
    explicit ProgressLine(FILE *err, bool wanted = true);
    ~ProgressLine();
    bool active() const { return ticker.joinable(); }
    std::atomic<uint64_t> *counter() { return active() ? &nodes : nullptr; }
    void cubeStarted();
    void depthStarted(int depth, uint64_t nodesBefore);
    void erase(); // the line goes; the bound's counting goes on

  private:
    void run();
    FILE *err;
    std::atomic<uint64_t> nodes{0};
    std::mutex lock;
    std::condition_variable wake;
    std::thread ticker;
    bool stopping = false, shown = false;
    int depth = -1; // the bound being searched, -1 when none
    uint64_t before = 0;
    std::chrono::steady_clock::time_point cubeStart, depthStart;
};

// Passes every event on to the inner sink, erasing the progress line first.
struct WithProgress : SearchEvents {
    SearchEvents &inner;
    ProgressLine &line;
    WithProgress(SearchEvents &i, ProgressLine &l) : inner(i), line(l) {}
    void started(uint64_t s) override { inner.started(s); }
    void depthStarted(int d, uint64_t n) override {
        line.depthStarted(d, n);
        inner.depthStarted(d, n);
    }
    void solution(const int8_t *m, int n) override {
        line.erase();
        inner.solution(m, n);
    }
    void depthCompleted(int d, uint64_t n, uint64_t t) override {
        line.erase();
        inner.depthCompleted(d, n, t);
    }
    void firstSolutionFound(int d) override {
        line.erase();
        inner.firstSolutionFound(d);
    }
    void depthLimitReached(int b, int l) override {
        line.erase();
        inner.depthLimitReached(b, l);
    }
};
