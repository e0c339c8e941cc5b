// The half-turn metric: its 18 moves (each face turned a quarter, a half or three quarters,
// index 3 * face + k with k = 0, 1, 2 for the clockwise, half and anticlockwise turn), their
// names, and the search's move tables over them, derived from the quarter-turn tables. The
// tables are allocated and filled only for a run in this metric.
#pragma once

#include <cstdint>

#include "flipslice/flipslice.h"

// What one move is: a quarter turn (the default, the tables below it) or any turn of a face.
enum class Metric { quarter, half };

const int N_HTM_MOVE = 18;
extern const char *const htmMv[N_HTM_MOVE]; // "U", "U2", "U'", "R", ... in move-index order

// The quarter turn that move m is, or is twice (a half turn, k = 1).
inline int htmQuarterOf(int m) {
    return 2 * (m / 3) + (m % 3 == 2);
}
inline bool htmIsHalfTurn(int m) {
    return m % 3 == 1;
}

// Coordinate move tables, [value][move], and the move conjugated by a symmetry.
extern uint16_t (*htmTwistMove)[N_HTM_MOVE];
extern uint16_t (*htmCorn6PosMove)[N_HTM_MOVE];
extern uint16_t (*htmEdge4PosMove)[N_HTM_MOVE];
extern int32_t (*htmEdge6PosMove)[N_HTM_MOVE];
extern int32_t (*htmSymFlipSliceClassMove)[N_HTM_MOVE]; // class x move -> class*16+sym
extern int32_t htmMoveConjugate[N_HTM_MOVE][N_SYM];
extern uint64_t htmESymmetries[N_HTM_MOVE];  // symmetries that fix each move
extern uint64_t htmGESymmetries[N_HTM_MOVE]; // that map it to one of equal or higher index

// The moves allowed after each move: no turn of the same face, and after a turn of D, L or B
// none of U, R or F, so that two turns of opposite faces come in one order only.
extern uint32_t htmMovesDefault[N_HTM_MOVE];
const uint32_t HTM_ALL_MOVES = (1u << N_HTM_MOVE) - 1;

// A mask of moves with every move conjugated by symmetry s⁻¹ (s < 48), by six-move chunks.
extern uint32_t htmMaskConjugateChunk[3][64][N_SYM];
inline uint32_t htmMaskConjugate(uint32_t mask, int s) {
    return htmMaskConjugateChunk[0][mask & 63][s] | htmMaskConjugateChunk[1][mask >> 6 & 63][s] |
           htmMaskConjugateChunk[2][mask >> 12 & 63][s];
}

// The first move of mask at or after index k (k <= 18), or -1.
inline int htmNextMove(uint32_t mask, int k) {
    uint32_t b = mask >> k << k;
    return b ? __builtin_ctz(b) : -1;
}

// The bytes of the move tables below, which the start-up adds in this metric.
const uint64_t HTM_MOVE_TABLE_BYTES =
    N_HTM_MOVE * (2 * (N_TWIST + N_CORN6POS + N_EDGE4POS) + 4 * (N_EDGE6POS + N_FLIPSLICE_CLASS));

// Allocates the coordinate move tables above (HTM_MOVE_TABLE_BYTES); false when the memory
// cannot be had. Call once, before initHalfTurnTables.
bool allocateHalfTurnTables();
// Fills every table above from the quarter-turn tables, which must be filled; the large ones
// on `threads` threads. Call once.
void initHalfTurnTables(int32_t threads);

// The flip-slice symmetry coordinate (class*16 + sym) after move m, as symFlipSliceMove.
inline int32_t htmSymFlipSliceMove(int32_t p, int32_t m) {
    int32_t s = p & 15;
    int32_t v = htmSymFlipSliceClassMove[p >> 4][htmMoveConjugate[m][s]];
    return (v & ~15) + symIdxMultiply[v & 15][s];
}

inline void prefetchHtmSymFlipSliceMove(int32_t p) {
    const int32_t *row = htmSymFlipSliceClassMove[p >> 4];
    __builtin_prefetch(row);
    __builtin_prefetch(row + N_HTM_MOVE - 1);
}
