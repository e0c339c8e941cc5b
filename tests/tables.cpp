// Fills the solver's tables once per test process, in the front end's order.
#include "tables.h"

#include <cstdio>

#include "console/console.h"
#include "pruning/pruning.h"

void initStartUpTables() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const StartUpStep &step : startUpSteps)
        if (step.init != initMovesCloserToTarget) step.init();
    std::printf("\n");
}

void initAllTables() {
    static bool done = false;
    if (done) return;
    done = true;
    initStartUpTables();
    allocatePruningMemory();
    initMovesCloserToTarget();
    std::printf("\n");
}

CubieCube product(const CubieCube &a, const CubieCube &b) {
    CubieCube r;
    multiply(a, b, r);
    return r;
}

CubieCube applyMoves(CubieCube c, const std::vector<int> &moves) {
    for (int m : moves) c = product(c, moveCube[m]);
    return c;
}

CubieCube randomCube(std::mt19937 &rng, int length) {
    CubieCube c = idCube;
    for (int i = 0; i < length; i++) c = product(c, moveCube[rng() % 12]);
    return c;
}
