// The front end: command-line options, the start-up sequence that allocates the pruning
// memory and fills every table with progress dots, and the loop that reads and solves cubes.
#include "console.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "pruning/pruning.h"
#include "symmetry/symmetry.h"

int32_t subOptLev = -1;
int32_t symRed = 1;
int32_t numThreads = 1;

// The CPUs this process may run on (its affinity mask, which taskset limits).
static int32_t availableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return 1;
}

static char manString[256];
static CubieCube cc_a;

void pp() {
    std::printf(".");
    std::fflush(stdout);
}

void parallelFor(int64_t n, int64_t chunk, const std::function<void(int64_t, int64_t)> &body) {
    int64_t chunks = (n + chunk - 1) / chunk;
    std::atomic<int64_t> next{0};
    auto work = [&] {
        for (int64_t i; (i = next.fetch_add(1)) < chunks;)
            body(i * chunk, std::min(n, (i + 1) * chunk));
    };
    int64_t helpers = std::min<int64_t>(numThreads, chunks) - 1;
    std::vector<std::thread> threads;
    // A thread that cannot be started (no memory for its stack) leaves its share to the
    // others; the calling thread alone still does all of it.
    try {
        for (int64_t t = 0; t < helpers; t++) threads.emplace_back(work);
    } catch (const std::system_error &) {
    }
    work();
    for (auto &t : threads) t.join();
}

void parseOptions(int argc, char **argv) {
    subOptLev = -1;
    symRed = 1;
    numThreads = availableCpus();
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '+') {
            subOptLev = 0;
            if (a[1] >= '1' && a[1] <= '9') subOptLev = a[1] - '0';
        }
        if (a[0] == '-' && a[1] == 's') symRed = 0;
        if (a[0] == '-' && a[1] == 't' && a[2] >= '1' && a[2] <= '9') {
            long n = std::strtol(a + 2, nullptr, 10);
            numThreads = static_cast<int32_t>(n > 1024 ? 1024 : n);
        }
    }
}

const StartUpStep startUpSteps[16] = {
    {initSymCubes, false},           {initMoveCubes, false},
    {initInvSymIdx, false},          {initSymIdxMultiply, false},
    {initMoveConjugate, false},      {initMoveBitsConjugate, false},
    {initGESymmetries, false},       {initTwistConjugate, true},
    {initRawFLipSliceRep, true},     {initTwistMove, true},
    {initCorn6PosMove, true},        {initEdge4PosMove, true},
    {initEdge6PosMove, true},        {initSymFlipSliceClassMove, true},
    {initMovesCloserToTarget, true}, {initNextMove, true},
};

void startUp() {
    std::printf("initializing memory.\n");
    allocatePruningMemory();
    std::printf("initializing tables");
    std::fflush(stdout);
    for (const StartUpStep &step : startUpSteps) {
        step.init();
        if (step.dotAfter) pp();
    }
    std::printf("\r\n");
}

// Cuts the line end: a line feed as last character, and independently a carriage return
// as the last but one, both judged on the length as read.
void cutLineEnd(char *s) {
    size_t n = std::strlen(s);
    if (n >= 1 && s[n - 1] == '\n') s[n - 1] = 0;
    if (n >= 2 && s[n - 2] == '\r') s[n - 2] = 0;
}

void readSolveLoop(FILE *in) {
    for (;;) {
        std::printf("enter cube (x to exit): ");
        std::fflush(stdout);
        if (!std::fgets(manString, sizeof manString, in)) std::exit(0);
        if (manString[0] == 'x') std::exit(0);
        cutLineEnd(manString);
        if (manString[0] == 0) continue;
        std::printf("\nsolving optimal: %s\n", manString);
        std::fflush(stdout);
        cc_a = stringToCubieCube(manString);
        std::string error = cubeStringError(manString);
        if (!error.empty()) {
            std::printf("invalid cube: %s\n", error.c_str());
            continue;
        }
        solveOptimal(cc_a);
    }
}
