// The benchmark of the goals: for each goal and metric, its tables made once in an empty
// directory of its own (generated, so that their time counts) and then the search of random positions,
// each with its length, solutions, nodes and seconds; per goal the mean and the worst search
// time, and the time per position with the tables' time counted once.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "parallel/parallel.h"
#include "qtm/qtm.h"

using Clock = std::chrono::steady_clock;

static double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The load average of the last minute, as the machine is shared.
static double load() {
    double l = 0;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1) l = 0;
        std::fclose(f);
    }
    return l;
}

struct Count : SearchEvents {
    uint64_t solutions = 0;
    int length = -1;
    void solution(const int8_t *, int n) override {
        solutions++;
        if (length < 0) length = n;
    }
};

// The tables' sizes and times, from their events.
struct TableTimes : GoalTableEvents {
    int made = 0, read = 0;
    double seconds = 0;
    void loaded() override { read++; }
    void generated(uint64_t, double s, int) override {
        seconds += s;
        made++;
    }
};

struct Run {
    std::string goal;
    Metric metric;
    int subOptLev, count;
};

static void bench(const Run &run, const std::string &dir, int threads, uint64_t seed) {
    const bool half = run.metric == Metric::half;
    std::printf("goal %s, %s-turn metric, %s, %d random positions (seed %" PRIu64
                "), %d threads, load %.1f\n",
                run.goal.c_str(), half ? "half" : "quarter",
                run.subOptLev == 0 ? "all optimal solutions" : "the first optimal solution",
                run.count, seed, threads, load());
    Goal goal;
    if (std::string why = parseGoal(run.goal, goal); !why.empty()) {
        std::printf("  invalid goal: %s\n", why.c_str());
        return;
    }
    GoalTableOptions o;
    o.directory = dir;
    o.threads = threads;
    o.metric = run.metric;
    TableTimes times;
    PreparedGoal prepared;
    auto start = Clock::now();
    if (std::string why = prepareGoal(goal, o, times, prepared); !why.empty()) {
        std::printf("  the tables cannot be made: %s\n", why.c_str());
        return;
    }
    const double prepare = since(start);
    std::printf("  tables: %d generated, %d loaded, %.1f MB in memory; made in %.2f s (the "
                "generation %.2f s)\n",
                times.made, times.read, goalTableBytes(prepared) / 1e6, prepare,
                times.seconds);
    std::mt19937_64 rng(seed);
    SearchOptions s;
    s.metric = run.metric;
    s.subOptLev = run.subOptLev;
    s.threads = threads;
    double total = 0, worst = 0;
    uint64_t nodes = 0;
    std::map<int, int> lengths;
    std::printf("  %8s %6s %9s %12s %9s\n", "position", "length", "solutions", "nodes", "seconds");
    for (int i = 0; i < run.count; i++) {
        CubieCube c = randomCubieCube(rng);
        Count count;
        auto t = Clock::now();
        SearchStats stats = solveGoal(c, prepared, s, count);
        const double secs = since(t);
        total += secs;
        worst = std::max(worst, secs);
        nodes += stats.nodes;
        lengths[count.length]++;
        std::printf("  %8d %5d%c %9" PRIu64 " %12" PRIu64 " %9.3f\n", i + 1, count.length,
                    half ? 'f' : 'q', count.solutions, stats.nodes, secs);
    }
    std::printf("  mean %.3f s, worst %.3f s, %" PRIu64 " nodes; with the tables once %.3f s a "
                "position; lengths",
                total / run.count, worst, nodes, (total + prepare) / run.count);
    for (auto [l, n] : lengths) std::printf(" %d%c:%d", l, half ? 'f' : 'q', n);
    std::printf("; load %.1f\n\n", load());
    std::fflush(stdout);
}

// Examples, run in a directory with pruntable and pruntable-htm (the shared tables):
//   qtmgoalbench                     the whole set: cross, xcross, 2x2x2, 2x2x3, eo and dr on 50
//                                    random positions and f2l on 20, all optimal solutions in the
//                                    half-turn metric and the first one in the quarter-turn metric
//   qtmgoalbench --htm + f2l         all optimal f2l solutions of 20 positions in face turns
//   qtmgoalbench --count 5 -t4 dr    the first optimal dr of 5 positions on four threads
//   qtmgoalbench --tables DIR f2l    the tables of DIR, loaded where they are there
int main(int argc, char **argv) {
    int threads = availableCpus(), count = 0;
    uint64_t seed = 1;
    std::string dir;
    std::vector<std::string> goals;
    Metric metric = Metric::quarter;
    int subOptLev = -1;
    bool chosen = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--htm") {
            metric = Metric::half, chosen = true;
        } else if (a == "+") {
            subOptLev = 0, chosen = true;
        } else if (a.rfind("-t", 0) == 0) {
            threads = std::atoi(a.c_str() + 2);
        } else if (a == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--tables" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a[0] == '-') {
            std::fprintf(stderr, "usage: qtmgoalbench [--htm] [+] [-tN] [--count N] [--seed S] "
                                 "[--tables DIR] [GOAL...]\n");
            return 2;
        } else {
            goals.push_back(a);
        }
    }
    if (threads < 1) threads = 1;
    std::vector<Run> runs;
    const char *const set[] = {"cross", "xcross", "2x2x2", "2x2x3", "eo", "dr", "f2l"};
    if (goals.empty()) goals.assign(std::begin(set), std::end(set));
    for (const std::string &g : goals)
        for (Metric m : {Metric::half, Metric::quarter}) {
            if (chosen && m != metric) continue;
            int n = count ? count : g == "f2l" ? 20 : 50;
            runs.push_back({g, m, chosen ? subOptLev : m == Metric::half ? 0 : -1, n});
        }

    // An empty directory for each goal's tables, unless one is given: they are generated, and
    // their time counts once for each goal.
    char fresh[] = "/tmp/qtmgoalbench-XXXXXX";
    const bool temporary = dir.empty();
    if (temporary && !mkdtemp(fresh)) return std::perror("mkdtemp"), 1;
    StartUpOptions so;
    so.threads = threads;
    StartUpEvents quiet;
    if (startUp(so, quiet).kind != PruningError::none ||
        startMetric(Metric::half, so.tablePath, threads, quiet).kind != PruningError::none) {
        std::fprintf(stderr, "qtmgoalbench: the pruning tables cannot be made\n");
        return 1;
    }
    for (size_t i = 0; i < runs.size(); i++) {
        std::string tables = dir;
        if (temporary) std::filesystem::create_directory(tables = fresh + ("/" + std::to_string(i)));
        bench(runs[i], tables, threads, seed);
        if (temporary) std::filesystem::remove_all(tables);
    }
    if (temporary) std::filesystem::remove_all(fresh);
    return 0;
}
