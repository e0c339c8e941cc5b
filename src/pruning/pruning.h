// The pruning table of moves closer to the target and its file, the move-mask tables, the
// distance read off the table, and the optimal search.
#pragma once

#include <cstdint>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"

const uint32_t N_STATES = 64430u * 2187u * 2u; // class x twist x corner parity
const uint32_t VISITED_BYTES = (N_STATES + 7) / 8;
const int PRUN_ROW_ENTRIES = 64430 * 2;
const uint64_t PRUN_ROW_BYTES = PRUN_ROW_ENTRIES * 2;
const uint64_t PRUN_FILE_BYTES = PRUN_ROW_BYTES * 2187;

// Row twist, entry class*2 + parity: the moves that bring the state one step closer.
extern uint16_t *movesCloserToTarget[2187];
extern uint8_t *visitedA; // states of a distance below the current level
extern uint8_t *visitedB; // all states found so far

void allocatePruningMemory();   // zero-filled table rows and bitmaps; exits if memory is short
void initMovesCloserToTarget(); // loads "pruntable" or generates and saves it

extern const uint16_t movesDefault[12];      // moves allowed after each move
extern int8_t nextMove[4096][13];            // next move of a mask at or after an index, or -1
extern uint16_t moveBitsConjugate[4096][48]; // a mask with every move conjugated by s⁻¹

void initMoveBitsConjugate();
void initNextMove();
int32_t distanceToTarget(CoordCube cc); // exact distance of twist, flip-slice and parity

const int MAX_DEPTH = 39; // the node stack holds 40 levels

struct SearchStats {
    uint64_t nodes, tests; // counts at the end of the call, the unfinished depth included
};

// Prints the symmetries, the heading, the solutions and the depth lines of one cube.
void solveOptimal(CubieCube cube);
// The same with a given depth limit (at most MAX_DEPTH), so that tests can reach the limit;
// returns the counts, which the benchmark reads.
SearchStats solveOptimalUpTo(CubieCube cube, int depthLimit);
