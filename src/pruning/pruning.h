// The pruning table of moves closer to the target: its memory, its generation by breadth-first
// level passes, and its file. It reports what it does through PruningEvents and returns its
// errors; it never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "flipslice/flipslice.h"
#include "halfturn/halfturn.h"

const int N_PARITY = 2;
const int PRUN_ROW_ENTRIES = N_FLIPSLICE_CLASS * N_PARITY;      // entries of one twist row
const uint32_t N_STATES = uint32_t(PRUN_ROW_ENTRIES) * N_TWIST; // class x twist x parity
const int STATES_PER_CLASS = N_TWIST * N_PARITY; // 4374: a state's index is class * 4374 + ...
const uint32_t VISITED_BYTES = (N_STATES + 7) / 8;
const uint64_t PRUN_ROW_BYTES = PRUN_ROW_ENTRIES * 2;
const uint64_t PRUN_FILE_BYTES = PRUN_ROW_BYTES * N_TWIST;

// Row twist, entry class*2 + parity: the moves that bring the state one step closer.
extern uint16_t *movesCloserToTarget[N_TWIST];
extern uint8_t *visitedA; // states of a distance below the current level
extern uint8_t *visitedB; // all states found so far

// The entry of state (class c, parity p) whose twist tw is given in the frame of symmetry s:
// the twist is carried into the frame of the class representative, in which the table holds
// its masks.
inline const uint16_t *movesCloserEntry(int32_t c, int32_t s, int32_t tw, int32_t p) {
    return &movesCloserToTarget[twistConjugate[tw][s]][2 * c + p];
}

// The half-turn metric's table over the same states, in the same frames and order: an entry
// holds the moves of the 18 that bring the state one step closer (bit m for move m) and, in
// bits 24 to 31, its distance, since a move may leave the distance as it is. Allocated, read
// and written only for a run in this metric; its file sits beside the pruning table's.
const uint64_t HTM_PRUN_ROW_BYTES = PRUN_ROW_ENTRIES * 4;
const uint64_t HTM_PRUN_FILE_BYTES = HTM_PRUN_ROW_BYTES * N_TWIST;
const char *const HTM_TABLE_FILE = "pruntable-htm";
extern uint32_t *htmMovesCloserToTarget[N_TWIST];

inline const uint32_t *htmMovesCloserEntry(int32_t c, int32_t s, int32_t tw, int32_t p) {
    return &htmMovesCloserToTarget[twistConjugate[tw][s]][2 * c + p];
}
inline uint32_t htmEntryMoves(uint32_t e) {
    return e & HTM_ALL_MOVES;
}
inline int htmEntryDistance(uint32_t e) {
    return static_cast<int>(e >> 24);
}

// The bitmaps' state index of (class c, twist t, parity p).
inline uint32_t stateIndex(uint32_t c, uint32_t t, uint32_t p) {
    return c * STATES_PER_CLASS + t * N_PARITY + p;
}

// What went wrong where the table could not be made; `what` names the block that could not be
// allocated.
struct PruningError {
    enum Kind { none, outOfMemory, noNewState } kind = none;
    size_t bytes = 0;
    const char *what = "";
};

// Why a table file of the right size was not used.
enum class LoadFailure { shortRead, damaged };

// The steps of loading or generating the table, in the order they happen. Progress dots of the
// loading come through pp.
struct PruningEvents {
    virtual ~PruningEvents() = default;
    virtual void loading() {}
    virtual void loadFailed(LoadFailure, const char * /*damage*/) {} // then it is generated
    virtual void generating() {}
    virtual void levelDone(uint64_t /*found*/, uint64_t /*total*/) {}
    virtual void saving() {}
    virtual void saved(const std::string & /*error: empty when saved*/) {}
};

// Zero-filled table rows and bitmaps, of the metric's table.
PruningError allocatePruningMemory(Metric metric = Metric::quarter);
// Loads the metric's table from the file at path or generates it and saves it there, on
// `threads` threads, then frees the bitmaps. The half-turn table needs the half-turn moves.
PruningError initMovesCloserToTarget(const std::string &path, int32_t threads,
                                     PruningEvents &events, Metric metric = Metric::quarter);

// The file of the metric's pruning table, given the quarter-turn table's path: that path
// itself, or the half-turn table's file in its directory.
std::string pruningTablePath(const std::string &tablePath, Metric metric);
