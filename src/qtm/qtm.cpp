// The start-up sequence of the library: the pruning memory, then every table in binding order
// with its progress dots, the pruning table among them.
#include "qtm.h"

#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "symmetry/symmetry.h"

const StartUpStep startUpSteps[N_START_UP_STEPS] = {
    {initSymCubes, false},       {initMoveCubes, false},
    {initInvSymIdx, false},      {initSymIdxMultiply, false},
    {initMoveConjugate, false},  {initMoveBitsConjugate, false},
    {initGESymmetries, false},   {initTwistConjugate, true},
    {initRawFLipSliceRep, true}, {initTwistMove, true},
    {initCorn6PosMove, true},    {initEdge4PosMove, true},
    {initEdge6PosMove, true},    {initSymFlipSliceClassMove, true},
    {initNextMove, true},
};

PruningError startUp(const StartUpOptions &options, StartUpEvents &events) {
    numThreads = options.threads;
    if (options.pruningTable) {
        events.allocating();
        PruningError error = allocatePruningMemory();
        if (error.kind != PruningError::none) return error;
    }
    // The big table's memory is mapped before any table work, so that a shortage shows at once.
    const BigTierSpec &tier = bigTierSpec(options.bigTier);
    if (options.bigTable && !allocateBigTable(bigTable, tier.aSize, tier.bSize).empty())
        return {PruningError::outOfMemory, bigTableMemoryBytes(tier.aSize, tier.bSize), tier.what};
    events.fillingTables();
    setProgressDot([&events] { events.progressDot(); });
    PruningError error;
    for (int i = 0; i < N_START_UP_STEPS && error.kind == PruningError::none; i++) {
        if (i == PRUNING_TABLE_STEP && options.pruningTable) {
            error = initMovesCloserToTarget(options.tablePath, events);
            if (error.kind != PruningError::none) break;
            pp();
        }
        startUpSteps[i].init();
        if (startUpSteps[i].dotAfter) pp();
    }
    setProgressDot(nullptr);
    if (error.kind != PruningError::none) return error;
    events.tablesDone();
    if (options.bigTable) {
        initBigTableFactors(options.bigTier);
        std::string path = bigTablePathBeside(options.tablePath, options.bigTier);
        if (!initBigTable(path, options.threads, events).empty())
            return {PruningError::noNewState, 0, tier.what};
    }
    return {};
}
