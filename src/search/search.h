// The move-mask tables, the distance walk down the pruning table, and the optimal search. The
// search takes its options as a value and reports through SearchEvents; it never prints.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bigtable/bigtable.h"
#include "pruning/pruning.h"

extern const uint16_t movesDefault[N_MOVE];     // moves allowed after each move
extern int8_t nextMove[4096][N_MOVE + 1];       // next move of a mask at or after an index, or -1
extern uint16_t moveBitsConjugate[4096][N_SYM]; // a mask with every move conjugated by s⁻¹

void initMoveBitsConjugate();
void initNextMove();
int32_t distanceToTarget(CoordCube cc); // exact distance of twist, flip-slice and parity

const int MAX_DEPTH = 39; // the node stack holds 40 levels

struct SearchOptions {
    int32_t subOptLev = -1; // -1 first optimal solution only, 0 all optimal, 1..9 levels beyond
    int32_t symRed = 1;     // 1: solutions reduced by the cube's symmetries, 0: all
    int32_t threads = 1;    // threads of the search
    // When set, the nodes entered are added to it while a depth bound is searched, in steps of
    // 4096 per thread, for a progress display; the counts the events report are exact.
    std::atomic<uint64_t> *progress = nullptr;
    // When set, the search looks at it as often as it adds to the progress counter and, once
    // it is true, ends without reporting the depth bound it was in (SearchStats::stopped).
    const std::atomic<bool> *stop = nullptr;
    // Also cut the subtrees that the big table proves to hold no solution: the same solutions,
    // fewer nodes. Needs the table of a start-up with StartUpOptions::bigTable; without a
    // table it has no effect.
    bool bigTable = false;
    // The metric of the moves: quarter turns (the moves of mv, depth bounds of one parity) or
    // any turn of a face (the moves of htmMv, every depth bound). The half-turn metric needs
    // a start-up with StartUpOptions::metric set to it.
    Metric metric = Metric::quarter;
};

// What one search finds, in the order it happens: the cube's symmetries, the solutions of each
// depth bound (after the bound is searched, in the order of the single-threaded loop), then the
// bound's completion with the counts so far; the default mode ends at its first solution
// instead, and a search that would pass the depth limit ends there. The solved cube has the
// empty solution, reported as depth 0 without search.
struct SearchEvents {
    virtual ~SearchEvents() = default;
    virtual void started(uint64_t /*symmetries*/) {}
    virtual void depthStarted(int /*depth*/, uint64_t /*nodes*/) {} // the counts before it
    // The bound was searched on several threads, split into this many subtrees; before its
    // solutions.
    virtual void depthSplit(int /*depth*/, size_t /*tasks*/) {}
    virtual void solution(const int8_t * /*moves*/, int /*length*/) {}
    virtual void depthCompleted(int /*depth*/, uint64_t /*nodes*/, uint64_t /*tests*/) {}
    virtual void firstSolutionFound(int /*depth*/) {}
    virtual void depthLimitReached(int /*bound*/, int /*limit*/) {}
};

struct SearchStats {
    uint64_t nodes, tests; // counts at the end of the call, the unfinished depth included
    bool limitReached;     // the depth limit stopped the search
    bool stopped = false;  // SearchOptions::stop ended it
};

SearchStats solveOptimal(CubieCube cube, const SearchOptions &options, SearchEvents &events);
// The same with a given depth limit (at most MAX_DEPTH), so that tests can reach the limit.
SearchStats solveOptimalUpTo(CubieCube cube, const SearchOptions &options, SearchEvents &events,
                             int depthLimit);
