// The half-turn metric's moves and move tables, derived from the quarter-turn ones: the
// clockwise and anticlockwise turns are quarter turns, a half turn is the clockwise quarter
// turn applied twice.
#include "halfturn.h"

#include <new>

#include "parallel/parallel.h"

const char *const htmMv[N_HTM_MOVE] = {"U", "U2", "U'", "R", "R2", "R'", "F", "F2", "F'",
                                       "D", "D2", "D'", "L", "L2", "L'", "B", "B2", "B'"};

uint16_t (*htmTwistMove)[N_HTM_MOVE];
uint16_t (*htmCorn6PosMove)[N_HTM_MOVE];
uint16_t (*htmEdge4PosMove)[N_HTM_MOVE];
int32_t (*htmEdge6PosMove)[N_HTM_MOVE];
int32_t (*htmSymFlipSliceClassMove)[N_HTM_MOVE];
int32_t htmMoveConjugate[N_HTM_MOVE][N_SYM];
uint64_t htmESymmetries[N_HTM_MOVE];
uint64_t htmGESymmetries[N_HTM_MOVE];
uint32_t htmMovesDefault[N_HTM_MOVE];
uint32_t htmMaskConjugateChunk[3][64][N_SYM];

bool allocateHalfTurnTables() {
    htmTwistMove = new (std::nothrow) uint16_t[N_TWIST][N_HTM_MOVE];
    htmCorn6PosMove = new (std::nothrow) uint16_t[N_CORN6POS][N_HTM_MOVE];
    htmEdge4PosMove = new (std::nothrow) uint16_t[N_EDGE4POS][N_HTM_MOVE];
    htmEdge6PosMove = new (std::nothrow) int32_t[N_EDGE6POS][N_HTM_MOVE];
    htmSymFlipSliceClassMove = new (std::nothrow) int32_t[N_FLIPSLICE_CLASS][N_HTM_MOVE];
    return htmTwistMove && htmCorn6PosMove && htmEdge4PosMove && htmEdge6PosMove &&
           htmSymFlipSliceClassMove;
}

// Fills the n 18-move rows of a quarter-turn move table; next(v, q) is value v after quarter
// turn q.
template <typename Entry, typename Next>
static void halfTurnRows(Entry (*rows)[N_HTM_MOVE], int64_t n, int32_t threads, Next next) {
    parallelFor(threads, n, 4096, [&](int64_t begin, int64_t end) {
        for (int64_t v = begin; v < end; v++)
            for (int m = 0; m < N_HTM_MOVE; m++) {
                int q = htmQuarterOf(m);
                Entry w = static_cast<Entry>(next(static_cast<Entry>(v), q));
                if (htmIsHalfTurn(m)) w = static_cast<Entry>(next(w, q));
                rows[v][m] = w;
            }
    });
}

void initHalfTurnTables(int32_t threads) {
    halfTurnRows(htmTwistMove, N_TWIST, threads, [](int v, int q) { return twistMove[v][q]; });
    halfTurnRows(htmCorn6PosMove, N_CORN6POS, threads,
                 [](int v, int q) { return corn6PosMove[v][q]; });
    halfTurnRows(htmEdge4PosMove, N_EDGE4POS, threads,
                 [](int v, int q) { return edge4PosMove[v][q]; });
    halfTurnRows(htmEdge6PosMove, N_EDGE6POS, threads,
                 [](int v, int q) { return edge6PosMove[v][q]; });
    // A class's row starts from its representative (symmetry 0); the second quarter of a half
    // turn starts from wherever the first one led.
    parallelFor(threads, N_FLIPSLICE_CLASS, 2000, [](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; c++)
            for (int m = 0; m < N_HTM_MOVE; m++) {
                int q = htmQuarterOf(m);
                int32_t v = symFlipSliceClassMove[c][q];
                if (htmIsHalfTurn(m)) v = symFlipSliceMove(v, q);
                htmSymFlipSliceClassMove[c][m] = v;
            }
    });

    // A symmetry maps a face's clockwise quarter turn to a quarter turn of another face, the
    // clockwise one for a rotation and the anticlockwise one for a reflection.
    for (int m = 0; m < N_HTM_MOVE; m++)
        for (int s = 0; s < N_SYM; s++) {
            int q = moveConjugate[2 * (m / 3)][s], face = q / 2, k = m % 3;
            if (q & 1) k = 2 - k;
            htmMoveConjugate[m][s] = 3 * face + k;
        }
    for (int m = 0; m < N_HTM_MOVE; m++) {
        htmESymmetries[m] = htmGESymmetries[m] = 0;
        for (int s = 0; s < N_SYM; s++) {
            int v = htmMoveConjugate[m][s];
            if (v == m) htmESymmetries[m] |= uint64_t(1) << s;
            if (v >= m) htmGESymmetries[m] |= uint64_t(1) << s;
        }
    }
    for (int m = 0; m < N_HTM_MOVE; m++) {
        int face = m / 3;
        uint32_t banned = 7u << (3 * face);
        if (face >= 3) banned |= 7u << (3 * (face - 3));
        htmMovesDefault[m] = HTM_ALL_MOVES & ~banned;
    }
    for (int chunk = 0; chunk < 3; chunk++)
        for (int bits = 0; bits < 64; bits++)
            for (int s = 0; s < N_SYM; s++) {
                uint32_t r = 0;
                for (int i = 0; i < 6; i++)
                    if (bits >> i & 1) r |= 1u << htmMoveConjugate[6 * chunk + i][invSymIdx[s]];
                htmMaskConjugateChunk[chunk][bits][s] = r;
            }
}
