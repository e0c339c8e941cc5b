// Measurements of the big pruning table: its generation and file, its distances checked against
// independent searches, and the strength of its bounds against the standard table's.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "console/console.h"
#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "parallel/parallel.h"
#include "pruning/pruning.h"
#include "symmetry/symmetry.h"

static double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static void startUpTables() {
    for (const StartUpStep &step : startUpSteps) step.init();
    initCornerSplitMove();
    initCornerSplitConjugate();
    std::printf("\n");
}

// The product for a model name: "big" (twist x split), "twist" or "split" alone.
static void factorsOf(const std::string &model, CosetFactor &a, CosetFactor &b) {
    a = model == "split" ? trivialFactor() : twistFactor();
    b = model == "twist" ? trivialFactor() : cornerSplitFactor();
}

// Each level with the time since generation started.
struct PrintLevels : BigTableEvents {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void bigLevelDone(int d, uint64_t n, uint64_t done, uint64_t states) override {
        std::printf("distance %2d: %12" PRIu64 " states, %12" PRIu64 " of %" PRIu64
                    " entries done, %7.1f s\n",
                    d, n, done, states, secondsSince(start));
        std::fflush(stdout);
    }
};

int main(int argc, char **argv) {
    numThreads = parseOptions(argc, argv).search.threads;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++)
        if (argv[i][0] != '-') args.push_back(argv[i]);
    std::string cmd = args.empty() ? "" : args[0];
    startUpTables();
    if (cmd == "generate") {
        std::string model = args.size() > 1 ? args[1] : "big";
        BigTable t;
        CosetFactor a, b;
        factorsOf(model, a, b);
        std::string e = allocateBigTable(t, a.size, b.size);
        if (!e.empty()) {
            std::printf("%s\n", e.c_str());
            return 1;
        }
        t.a = a;
        t.b = b;
        auto start = std::chrono::steady_clock::now();
        PrintLevels levels;
        e = generateBigTable(t, numThreads, levels);
        std::printf("generated in %.1f s on %d threads, hash %016" PRIx64 "%s%s\n",
                    secondsSince(start), numThreads, t.hash, e.empty() ? "" : ": ", e.c_str());
        if (!e.empty()) return 1;
        if (model == "big") {
            start = std::chrono::steady_clock::now();
            e = saveBigTable(t, BIG_TABLE_FILE);
            std::printf("saved %s in %.1f s%s%s\n", BIG_TABLE_FILE, secondsSince(start),
                        e.empty() ? "" : ": ", e.c_str());
        }
        return 0;
    }
    std::printf("usage: qtmbigtable generate [big|twist|split] [-t<n>]\n");
    return 2;
}
