// The result record of a line, and the tables of both metrics in one process: the quarter-turn
// start-up, then the half-turn metric's table made on first use while a search runs. Reads
// pruntable and pruntable-htm in the working directory (the tests' shared tables).
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "parallel/parallel.h"
#include "qtm/qtm.h"

namespace {

// Counts the start-up events that say a table is made: loading, generating.
struct CountingStartUp : StartUpEvents {
    std::atomic<int> loads{0}, generations{0}, allocations{0};
    void allocating() override { allocations++; }
    void loading() override { loads++; }
    void generating() override { generations++; }
};

class BothMetrics : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        StartUpOptions options;
        options.threads = availableCpus();
        StartUpEvents quiet;
        ASSERT_EQ(startUp(options, quiet).kind, PruningError::none);
    }
};

SolveResult solveLine(const char *text, Metric metric, int32_t subOptLev = -1) {
    char line[256];
    snprintf(line, sizeof line, "%s", text);
    SolveResult r = readLineHead(line, metric);
    if (!r.error.empty()) return r;
    SearchOptions search;
    search.metric = metric;
    search.subOptLev = subOptLev;
    SearchEvents none;
    solveResult(r, search, none);
    return r;
}

std::vector<std::string> texts(const SolveResult &r) {
    std::vector<std::string> t;
    for (const SolutionRecord &s : r.solutions) t.push_back(s.text);
    return t;
}

// Sets the stop flag as soon as a search enters the given depth bound.
struct StopAtDepth : SearchEvents {
    std::atomic<bool> &stop;
    int depth;
    StopAtDepth(std::atomic<bool> &s, int d) : stop(s), depth(d) {}
    void depthStarted(int d, uint64_t) override {
        if (d >= depth) stop = true;
    }
};

} // namespace

// The record of a line: its head, then what the search found, each event taken in before the
// observer sees it.
TEST_F(BothMetrics, RecordHoldsTheHeadAndTheSearch) {
    struct Observer : SearchEvents {
        const SolveResult *r = nullptr;
        std::vector<size_t> solutionsSeen, depthsSeen;
        int32_t symmetriesSeen = -1;
        void started(uint64_t) override { symmetriesSeen = r->symmetries; }
        void solution(const int8_t *, int) override {
            solutionsSeen.push_back(r->solutions.size());
        }
        void depthCompleted(int, uint64_t, uint64_t) override {
            depthsSeen.push_back(r->depths.size());
        }
    } observer;
    char line[] = "R U R' U'  (a comment)";
    SolveResult r = readLineHead(line, Metric::quarter);
    EXPECT_EQ(r.input, "R U R' U'  (a comment)");
    EXPECT_EQ(r.format, CubeFormat::moves);
    EXPECT_EQ(r.error, "");
    observer.r = &r;
    SearchOptions all;
    all.subOptLev = 0;
    solveResult(r, all, observer);
    EXPECT_EQ(texts(r), std::vector<std::string>{"U R U' R'"});
    EXPECT_EQ(r.solutions[0].moves, (std::vector<int8_t>{0, 2, 1, 3}));
    ASSERT_EQ(r.depths.size(), 1u);
    EXPECT_EQ(r.depths[0].depth, 4);
    EXPECT_EQ(r.depths[0].nodes, 3u);
    EXPECT_EQ(r.depths[0].tests, 2u);
    EXPECT_EQ(r.symmetries, 1);
    EXPECT_TRUE(r.optimal);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(observer.symmetriesSeen, 1);
    EXPECT_EQ(observer.solutionsSeen, std::vector<size_t>{1});
    EXPECT_EQ(observer.depthsSeen, std::vector<size_t>{1});

    struct {
        const char *line;
        CubeFormat format;
        int32_t symmetries;
        const char *error;
    } cases[] = {
        {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",
         CubeFormat::singmaster, 48, ""},
        {"UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB", CubeFormat::facelets, 48, ""},
        {"R x U", CubeFormat::moves, 0, "the rotation \"x\" at column 3 is not a face turn"},
    };
    for (const auto &c : cases) {
        SolveResult s = solveLine(c.line, Metric::quarter);
        EXPECT_EQ(s.format, c.format) << c.line;
        EXPECT_EQ(s.error, c.error) << c.line;
        EXPECT_EQ(s.symmetries, c.symmetries) << c.line;
        if (!*c.error) {
            EXPECT_EQ(texts(s), std::vector<std::string>{""}) << c.line;
        }
    }
}

// The half-turn metric's tables are made once, by one of the callers at the same time, while a
// long search of the quarter-turn metric runs; that search's counts are those of a search alone.
TEST_F(BothMetrics, OtherMetricMadeOnceWhileASearchRuns) {
    ASSERT_TRUE(metricStarted(Metric::quarter));
    ASSERT_FALSE(metricStarted(Metric::half));
    EXPECT_EQ(solveLine("R U2 F", Metric::quarter).solutions[0].moves.size(), 4u);

    std::mt19937_64 rng(1);
    const CubieCube hard = randomCubieCube(rng); // a search of many seconds
    SolveResult during;
    during.cube = hard;
    std::atomic<bool> stop{false};
    SearchOptions search;
    search.threads = 2;
    search.stop = &stop;
    std::atomic<bool> searching{false};
    struct Started : SearchEvents {
        std::atomic<bool> &flag;
        explicit Started(std::atomic<bool> &f) : flag(f) {}
        void depthStarted(int, uint64_t) override { flag = true; }
    } started(searching);
    std::thread searcher([&] { solveResult(during, search, started); });
    while (!searching) std::this_thread::yield();

    CountingStartUp events;
    std::vector<PruningError> errors(3);
    std::vector<std::thread> callers;
    for (PruningError &e : errors)
        callers.emplace_back([&] { e = startMetric(Metric::half, "pruntable", 4, events); });
    for (std::thread &t : callers) t.join();
    EXPECT_FALSE(during.stopped) << "the search ended before the table was made";
    stop = true;
    searcher.join();
    for (const PruningError &e : errors) EXPECT_EQ(e.kind, PruningError::none);
    EXPECT_EQ(events.loads, 1);
    EXPECT_EQ(events.generations, 0);
    EXPECT_EQ(events.allocations, 1);
    EXPECT_TRUE(metricStarted(Metric::half));

    // The same search alone, stopped as it enters the bound the first one was stopped in.
    ASSERT_TRUE(during.stopped);
    ASSERT_FALSE(during.depths.empty());
    SolveResult alone;
    alone.cube = hard;
    std::atomic<bool> stopAlone{false};
    SearchOptions a = search;
    a.stop = &stopAlone;
    StopAtDepth at(stopAlone, during.depths.back().depth + 2);
    solveResult(alone, a, at);
    ASSERT_EQ(alone.depths.size(), during.depths.size());
    for (size_t i = 0; i < alone.depths.size(); i++) {
        EXPECT_EQ(alone.depths[i].depth, during.depths[i].depth);
        EXPECT_EQ(alone.depths[i].nodes, during.depths[i].nodes);
        EXPECT_EQ(alone.depths[i].tests, during.depths[i].tests);
    }

    // Both metrics now solve, each in its own notation; a second start is no work.
    SolveResult half = solveLine("R U2 F", Metric::half, 0);
    EXPECT_EQ(half.metric, Metric::half);
    EXPECT_EQ(texts(half), std::vector<std::string>{"F' U2 R'"});
    EXPECT_EQ(texts(solveLine("R U R' U'", Metric::quarter, 0)),
              std::vector<std::string>{"U R U' R'"});
    CountingStartUp again;
    EXPECT_EQ(startMetric(Metric::half, "pruntable", 4, again).kind, PruningError::none);
    EXPECT_EQ(startMetric(Metric::quarter, "pruntable", 4, again).kind, PruningError::none);
    EXPECT_EQ(again.allocations + again.loads + again.generations, 0);
}
