// The start-up sequence of the library: the pruning memory, then every table in binding order
// with its progress dots, the pruning table among them.
#include "qtm.h"

#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "symmetry/symmetry.h"

// Brings up the solver's tables in one fixed order and reports progress through events. Memory is
// claimed first, then a loop runs the step list, slipping the half-turn tables and the pruning
// table in before the last step, and the optional big table comes at the end. The first failure
// ends the sequence and is returned to the caller.
const StartUpStep startUpSteps[N_START_UP_STEPS] = {
    {initSymCubes, nullptr, false},       {initMoveCubes, nullptr, false},
    {initInvSymIdx, nullptr, false},      {initSymIdxMultiply, nullptr, false},
    {initMoveConjugate, nullptr, false},  {initMoveBitsConjugate, nullptr, false},
    {initGESymmetries, nullptr, false},   {initTwistConjugate, nullptr, true},
    {initRawFLipSliceRep, nullptr, true}, {initTwistMove, nullptr, true},
    {initCorn6PosMove, nullptr, true},    {initEdge4PosMove, nullptr, true},
    {nullptr, initEdge6PosMove, true},    {nullptr, initSymFlipSliceClassMove, true},
    {initNextMove, nullptr, true},
};

PruningError startUp(const StartUpOptions &options, StartUpEvents &events) {
    if (options.pruningTable) {
        events.allocating();
        PruningError error = allocatePruningMemory(options.metric);
        if (error.kind != PruningError::none) return error;
    }
    if (options.metric == Metric::half && !allocateHalfTurnTables())
        return {PruningError::outOfMemory, HTM_MOVE_TABLE_BYTES, "the half-turn move tables"};
    // The big table's memory is mapped before any table work, so that a shortage shows at once.
    const BigTierInfo &tier = bigTierInfo(options.bigTier, options.metric);
    if (options.bigTable && !allocateBigTable(bigTable, tier.aSize, tier.bSize).empty())
        return {PruningError::outOfMemory, bigTableMemoryBytes(tier.aSize, tier.bSize), tier.what};
    events.fillingTables();
    // The hook holds a reference to the caller's events, so it must be cleared before this
    // function returns.
    setProgressDot([&events] { events.progressDot(); });
    // A default PruningError has kind none; the loop condition and the final return rely on that.
    PruningError error;
    for (int i = 0; i < N_START_UP_STEPS && error.kind == PruningError::none; i++) {
        // Steps 0 to 13 have filled the quarter-turn move tables by now, and the half-turn tables
        // are built from them.
        if (i == PRUNING_TABLE_STEP && options.metric == Metric::half)
            initHalfTurnTables(options.threads);
        if (i == PRUNING_TABLE_STEP && options.pruningTable) {
            error = initMovesCloserToTarget(pruningTablePath(options.tablePath, options.metric),
                                            options.threads, events, options.metric);
            // Leaves the loop instead of returning, so that the progress hook is still cleared
            // below.
            if (error.kind != PruningError::none) break;
            pp();
        }
        const StartUpStep &step = startUpSteps[i];
        // Each step sets exactly one of its two pointers, so a null init means that initOnThreads
        // is there to call.
        if (step.init)
            step.init();
        else
            step.initOnThreads(options.threads);
        if (step.dotAfter) pp();
    }
    setProgressDot(nullptr);
    if (error.kind != PruningError::none) return error;
    events.tablesDone();
    if (options.bigTable) {
        initBigTableFactors(options.bigTier, options.metric);
        std::string path = bigTablePathBeside(options.tablePath, options.bigTier, options.metric);
        if (!initBigTable(path, options.threads, events).empty())
            return {PruningError::noNewState, 0, tier.what};
    }
    return {};
}
