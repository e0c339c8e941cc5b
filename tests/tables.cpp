// Fills the solver's tables once per test process, through the library's start-up.
#include "tables.h"

#include <cstdio>
#include <cstdlib>

#include "parallel/parallel.h"
#include "qtm/qtm.h"

// Fills the tables on all CPUs; a table that cannot be made ends the test process.
static void startUpOnce(bool pruningTable, Metric metric = Metric::quarter) {
    StartUpOptions options;
    options.threads = availableCpus();
    options.pruningTable = pruningTable;
    options.metric = metric;
    StartUpEvents quiet;
    PruningError error = startUp(options, quiet);
    if (error.kind != PruningError::none) {
        std::fprintf(stderr, "the tables cannot be made (%s)\n", error.what);
        // Exits at once, since the tests would otherwise run on tables that were not filled.
        std::exit(1);
    }
}

void initStartUpTables() {
    static bool done = false;
    if (done) return;
    // Later calls return at once. Each init function has a flag of its own, so calling two
    // different ones runs the start-up twice.
    done = true;
    startUpOnce(false);
}

void initAllTables() {
    static bool done = false;
    if (done) return;
    done = true;
    startUpOnce(true);
}

void initHalfTurnMetricTables() {
    static bool done = false;
    if (done) return;
    done = true;
    startUpOnce(true, Metric::half);
}

CubieCube product(const CubieCube &a, const CubieCube &b) {
    // The result goes into a fresh cube, so callers can write c = product(c, x) without
    // overwriting an operand during the multiplication.
    CubieCube r;
    multiply(a, b, r);
    return r;
}

CubieCube applyMoves(CubieCube c, const std::vector<int> &moves) {
    // Multiplying on the right applies the moves in list order.
    for (int m : moves) c = product(c, moveCube[m]);
    return c;
}

CubieCube randomCube(std::mt19937 &rng, int length) {
    CubieCube c = idCube;
    for (int i = 0; i < length; i++) c = product(c, moveCube[rng() % 12]);
    return c;
}

CubieCube faceTurn(int m) {
    CubieCube c = idCube;
    // Runs m % 3 + 1 times: m = 5 is face 1 with k = 0, 1, 2, three clockwise quarter turns, which
    // equal one anticlockwise.
    for (int k = 0; k <= m % 3; k++) c = product(c, basicCubeMove[m / 3]);
    return c;
}

CubieCube applyFaceTurns(CubieCube c, const std::vector<int> &moves) {
    for (int m : moves) c = product(c, faceTurn(m));
    return c;
}

void initBothMetricTables() {
    static bool done = false;
    if (done) return;
    done = true;
    startUpOnce(true);
    StartUpEvents quiet;
    PruningError error = startMetric(Metric::half, "pruntable", availableCpus(), quiet);
    if (error.kind != PruningError::none) {
        std::fprintf(stderr, "the half-turn tables cannot be made (%s)\n", error.what);
        std::exit(1);
    }
}
