// Fills the solver's tables once per test process, in the front end's order.
#include "tables.h"

#include <cstdio>

#include "coordcube/coordcube.h"
#include "pruning/pruning.h"
#include "symmetry/symmetry.h"

void initStartUpTables() {
    static bool done = false;
    if (done) return;
    done = true;
    initSymCubes();
    initMoveCubes();
    initInvSymIdx();
    initSymIdxMultiply();
    initMoveConjugate();
    initMoveBitsConjugate();
    initGESymmetries();
    initTwistConjugate();
    initRawFLipSliceRep();
    initTwistMove();
    initCorn6PosMove();
    initEdge4PosMove();
    initEdge6PosMove();
    initSymFlipSliceClassMove();
    initNextMove();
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
