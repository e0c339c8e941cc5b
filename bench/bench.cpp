// The benchmark: a fixed list of cubes solved one after the other, each reported with its node
// and test counts, time and speed, and the total node count as the signature of the search.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "parallel/parallel.h"
#include "qtm/qtm.h"

struct BenchCube {
    const char *cube;    // a move sequence or Singmaster text, as the solver reads it
    const char *mode;    // one solver argument ("+", "-s") or "" for the default mode
    const char *comment; // what the cube exercises
};

// The first QUICK_CUBES entries form the quick subset. The scrambles are random move sequences
// of 14 to 20 quarter turns drawn with a fixed seed; the symmetric ones are built from pairs of
// opposite moves, which keep the symmetries of the three half-turn axes.
const int QUICK_CUBES = 6;

const BenchCube benchCubes[] = {
    {"U", "", "one quarter turn: solved at depth bound 1"},
    {"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR", "",
     "solved cube in Singmaster text, 48 symmetries: all distances 0, the bound starts at 2"},
    {"U' D' F B R' L' F B R L F B R L U' D'", "+",
     "4 symmetries, all optimal solutions (12q) up to symmetry"},
    {"R' L' F' B' R L F' B' U D F B R' L' U D R' L' F B", "-s",
     "4 symmetries without the symmetry filter"},
    {"U L' F' F' D L' U' U' R' B' D B' U' B B U L", "", "no symmetry, 17q"},
    {"F' B R L' F U D' F' D U' B R' B D B' D F F", "", "no symmetry, 18q"},
    {"F B R' L' F B U D F' B' U' D' F B U' D'", "-s",
     "4 symmetries, 16q, every symmetric branch searched"},
    {"F' B' R L F B U D R' L' F B U' D' F' B'", "+", "8 symmetries, all optimal solutions"},
    {"F B R L F' B' U D F' B' U' D' R L U' D' F B U D", "+",
     "4 symmetries, 16q with many optimal solutions: the filter and a completed depth"},
    {"B' U B' L D B U F' U D D U B' U D' U D' R'", "+",
     "no symmetry, all optimal solutions: depth 18 searched to its end"},
    {"U' U' F L U D' L' L' R U B F' U F' R D' F D' F'", "", "no symmetry, 19q: odd depths"},
    {"B R R U' L' F' B L U' B D F' D F' B U' D D B U'", "", "no symmetry, 20q, deep"},
    {"L' R F' L' F' B' R' L D' L U L' U B' L' U' D' R L' U", "", "no symmetry, 20q, deep"},
    {"D U F' B' L D F' U' B D B' D' F' U L' L' R B U B", "", "no symmetry, 20q, deep"},
    {"R R B' D' L' U R F L' B' L F' L L F' U R' U R' L", "", "no symmetry, 20q, the longest"},
};

// The search options of a cube's mode, on the given number of threads.
static SearchOptions modeOptions(const char *mode, int32_t threads, bool bigTable, Metric metric) {
    SearchOptions o;
    o.bigTable = bigTable;
    o.metric = metric;
    if (mode[0] == '+') o.subOptLev = 0;
    if (std::strcmp(mode, "-s") == 0) o.symRed = 0;
    o.threads = threads;
    return o;
}

// Examples, run in a directory that holds "pruntable" (generated there on the first run):
//   qtmbench                    every cube, the search on all CPUs of the affinity mask
//   taskset -c 2 qtmbench -t1   every cube on one pinned thread: the reference figures
//   qtmbench -t8                every cube on eight search threads
//   qtmbench quick -t1          the short subset that the test runs
//   qtmbench -b                 every cube with the big table as well (pruntable-big beside
//                               pruntable, generated there when missing): its own signature
//   qtmbench --htm quick        the short subset in the half-turn metric (pruntable-htm beside
//                               pruntable, generated there when missing): its own signature
//   qtmbench --file F           the cubes of file F (one per line, as the solver reads them)
//                               in the default mode, in place of the list
int main(int argc, char **argv) {
    bool quick = false, bigTable = false, huge = false;
    Metric metric = Metric::quarter;
    int32_t threads = availableCpus();
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "quick") == 0) quick = true;
        if (std::strcmp(argv[i], "-b") == 0) bigTable = true;
        if (std::strcmp(argv[i], "-B") == 0) bigTable = huge = true;
        if (std::strcmp(argv[i], "--htm") == 0) metric = Metric::half;
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) file = argv[++i];
        if (std::strncmp(argv[i], "-t", 2) == 0 && argv[i][2] >= '1' && argv[i][2] <= '9')
            threads = static_cast<int32_t>(std::strtol(argv[i] + 2, nullptr, 10));
    }
    std::vector<BenchCube> cubes(
        benchCubes, benchCubes + (quick ? QUICK_CUBES : sizeof benchCubes / sizeof benchCubes[0]));
    std::vector<std::string> lines;
    if (file) {
        std::ifstream in(file);
        if (!in) {
            std::printf("cannot read %s\n", file);
            return 1;
        }
        for (std::string line; std::getline(in, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
        cubes.clear();
        for (const std::string &line : lines) cubes.push_back({line.c_str(), "", ""});
    }
    int count = static_cast<int>(cubes.size());

    // Start-up progress goes to standard error, so that a table generation still shows.
    ConsoleOptions startOptions;
    startOptions.search.threads = threads;
    startOptions.search.bigTable = bigTable;
    startOptions.bigTier = huge ? BigTier::huge : BigTier::big;
    startOptions.search.metric = metric;
    if (int status = consoleStartUp(startOptions, stderr)) return status;

    std::printf("qtmbench: %d cubes, search threads: %d%s%s\n\n", count, static_cast<int>(threads),
                metric == Metric::half ? ", half-turn metric" : "",
                huge       ? ", huge pruning table"
                : bigTable ? ", big pruning table"
                           : "");
    std::printf("%4s %-4s %14s %14s %10s %14s\n", "cube", "mode", "nodes", "tests", "seconds",
                "nodes/second");
    uint64_t totalNodes = 0, totalTests = 0;
    double totalSeconds = 0;
    for (int i = 0; i < count; i++) {
        const BenchCube &b = cubes[i];
        char text[256];
        std::snprintf(text, sizeof text, "%s", b.cube);
        ParsedCube cube = parseCube(text);
        if (!cube.error.empty()) {
            std::printf("cube %d is invalid: %s\n", i + 1, cube.error.c_str());
            return 1;
        }
        SearchEvents ignored; // the counts come back with the result
        auto start = std::chrono::steady_clock::now();
        SearchStats s =
            solveOptimal(cube.cube, modeOptions(b.mode, threads, bigTable, metric), ignored);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totalNodes += s.nodes;
        totalTests += s.tests;
        totalSeconds += seconds;
        std::printf("%4d %-4s %14" PRIu64 " %14" PRIu64 " %10.3f %14.0f\n", i + 1, b.mode, s.nodes,
                    s.tests, seconds, seconds > 0 ? s.nodes / seconds : 0.0);
        std::fflush(stdout);
    }
    std::printf("\nTotal time (s) : %.3f\n", totalSeconds);
    std::printf("Nodes searched : %" PRIu64 "\n", totalNodes);
    std::printf("Tests          : %" PRIu64 "\n", totalTests);
    std::printf("Nodes/second   : %.0f\n", totalSeconds > 0 ? totalNodes / totalSeconds : 0.0);
    std::printf("Signature: %" PRIu64 "\n", totalNodes);
    return 0;
}
