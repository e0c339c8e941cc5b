// The solver as a library, for embedding: start-up of every table with its events, reading a
// cube line (parseCube, from the cubie cube), and the optimal search with its options and
// events (solveOptimal, from the search). An embedding program needs only this header.
//
// The metric is chosen for the whole process: StartUpOptions::metric makes the tables of one
// metric (Metric::quarter, the default, or Metric::half, where a half turn is one move), and
// every search then sets SearchOptions::metric to the same. In the half-turn metric the moves
// that SearchEvents::solution reports are indices into htmMv (3 * face + 0, 1 or 2 for the
// clockwise, half and anticlockwise turn), else into mv.
#pragma once

#include <cstdint>
#include <string>

#include "bigtable/bigtable.h"
#include "cubiecube/cubiecube.h"
#include "pruning/pruning.h"
#include "search/search.h"

struct StartUpOptions {
    int32_t threads = 1;                 // threads of the table work
    std::string tablePath = "pruntable"; // the pruning table's file
    bool pruningTable = true;            // false: every table but the pruning table, for
                                         // programs that read cubes and coordinates only
    bool bigTable = false;               // also the big table, in the directory of tablePath
    BigTier bigTier = BigTier::big;      // which tier of it: -b's or -B's
    // The metric whose tables are made: the quarter-turn metric's, or only the half-turn
    // metric's, whose pruning table is the file pruningTablePath(tablePath, Metric::half).
    Metric metric = Metric::quarter;
};

// The steps of the start-up as they happen: the pruning memory, the tables with their progress
// dots (which may come from several threads at once), the pruning table's loading or
// generation (the PruningEvents), the end of the tables, and then, when asked for, the big
// table's loading or generation (the BigTableEvents).
struct StartUpEvents : PruningEvents, BigTableEvents {
    virtual void allocating() {}
    virtual void fillingTables() {}
    virtual void progressDot() {}
    virtual void tablesDone() {}
};

// Allocates the pruning memory (and the big table's) and fills every table in their binding
// order; returns what made it fail, with `what` the tier's BigTierInfo::what for the big table.
// Call it once per process, before anything else of the library.
PruningError startUp(const StartUpOptions &options, StartUpEvents &events);

// The initialisers of the start-up in their binding order, each reading only tables that
// earlier ones filled; a progress dot follows those marked. The pruning table is loaded or
// generated right before step PRUNING_TABLE_STEP, with a dot after it (in the half-turn metric
// after the half-turn move tables, which need all quarter-turn move tables).
struct StartUpStep {
    void (*init)();                         // null for a step that runs on several threads,
    void (*initOnThreads)(int32_t threads); // which has this instead
    bool dotAfter;
};
const int N_START_UP_STEPS = 15;
const int PRUNING_TABLE_STEP = 14;
extern const StartUpStep startUpSteps[N_START_UP_STEPS];
