// The move-mask tables, the distance walk down the pruning table, and the optimal search:
// iterative deepening over move sequences, pruned in three views of the cube at once.
#include <cinttypes>
#include <cstdio>

#include "console/console.h"
#include "pruning.h"
#include "symmetry/symmetry.h"

// Finds and prints shortest quarter-turn solutions of a cube. Two initialisers fill lookup tables
// over the 4096 subsets of the twelve moves, one of them from the symmetry tables, which must
// exist by then. A solve turns the cube into three coordinate views, measures each by walking down
// the pruning table, and takes the largest distance as the first depth bound. One loop over an
// explicit stack of nodes then replaces recursion, with move masks from the views cutting the
// children.
const uint16_t movesDefault[12] = {0x0FFD, 0x0FFC, 0x0FF7, 0x0FF3, 0x0FDF, 0x0FCF,
                                   0x0F7C, 0x0F3C, 0x0DF3, 0x0CF3, 0x07CF, 0x03CF};
int8_t nextMove[4096][13];
uint16_t moveBitsConjugate[4096][48];

void initMoveBitsConjugate() {
    for (int mask = 0; mask < 4096; mask++)
        for (int s = 0; s < 48; s++) {
            uint16_t r = 0;
            for (int m = 0; m < 12; m++)
                if (mask & (1 << m)) r |= static_cast<uint16_t>(1u << moveConjugate[m][invSymIdx[s]]);
            moveBitsConjugate[mask][s] = r;
        }
}

// An entry is the lowest move in the mask that is not below k, or -1. For mask 0x0FFC, k = 0 gives
// 2; k = 12 gives -1 for each mask, which is the lookup made after move 11.
void initNextMove() {
    for (int mask = 0; mask < 4096; mask++)
        for (int k = 0; k < 13; k++) nextMove[mask][k] = -1;
    for (int mask = 0; mask < 4096; mask++)
        for (int k = 0; k < 12; k++)
            for (int l = k; l < 12; l++)
                if (mask & (1 << l)) {
                    nextMove[mask][k] = static_cast<int8_t>(l);
                    break;
                }
}

// Follows the lowest closer move at each step. Each one lowers the distance by exactly one, so the
// choice among them does not change the count.
int32_t distanceToTarget(CoordCube cc) {
    int32_t sfs = cc.symFlipSlice;
    int32_t tw = cc.twist, parity = cc.cornerParity, count = 0;
    for (;;) {
        int32_t c = sfs >> 4, s = sfs & 15;
        uint16_t e = movesCloserToTarget[twistConjugate[tw][s]][2 * c + parity];
        if (e == 0) return count;
        int32_t m = nextMove[moveBitsConjugate[e][s]][0];
        sfs = symFlipSliceMove(sfs, m);
        tw = twistMove[tw][m];
        parity ^= 1;
        count++;
    }
}

struct SearchNode {
    uint16_t flipSliceClass[3];
    uint16_t flipSliceSym[3];
    uint16_t cornerParity;
    uint16_t twist[3];
    uint16_t corn6Pos;
    uint16_t edge4Pos;
    int32_t edge6Pos;
    uint16_t movesCloser[3];
    uint16_t movesAllowed;
    int16_t move;
    int16_t distance[3];
    uint64_t symmetries;
};

// The cube moves that bring view x of a node one step closer: the table entry in the frame of
// the class representative, carried into the cube's frame.
static inline uint16_t movesCloserOf(const SearchNode &n, int x) {
    int c = n.flipSliceClass[x], s = n.flipSliceSym[x];
    uint16_t e = movesCloserToTarget[twistConjugate[n.twist[x]][s]][2 * c + n.cornerParity];
    // The three views' masks are ANDed together, so views 1 and 2 must also have their diagonal
    // rotation taken out, not only the symmetry s.
    int frame = x == 0 ? s : symIdxMultiply[s][16 * x];
    return moveBitsConjugate[e][frame];
}

static void printHeading(uint64_t symmetries) {
    if (symmetries == 1) std::printf("Cube has no symmetry.\n");
    else std::printf("Cube has %u symmetries.\n", static_cast<unsigned>(symCount(symmetries)));
    if (subOptLev == 0) std::printf("Computing all optimal solutions ");
    else if (subOptLev == 1) std::printf("Computing suboptimal solutions (+%d level) ", subOptLev);
    else if (subOptLev > 1) std::printf("Computing suboptimal solutions (+%d levels) ", subOptLev);
    if (subOptLev >= 0) std::printf(symRed ? "up to symmetry" : "without symmetry reduction");
    std::printf("\n");
    std::fflush(stdout);
}

SearchStats solveOptimalUpTo(CubieCube cube, int depthLimit) {
    uint64_t cubeSymmetries = getSymmetries(cube);
    printHeading(cubeSymmetries);

    CoordCube view[3];
    CubieCube c = cube;
    view[0] = cubieCubeToCoordCube(c);
    for (int x = 1; x < 3; x++) {
        c = cornerConjugate(edgeConjugate(c, 16), 16);
        view[x] = cubieCubeToCoordCube(c);
    }

    SearchNode node[MAX_DEPTH + 1];
    for (auto &n : node) n.move = -1;
    SearchNode &root = node[0];
    for (int x = 0; x < 3; x++) {
        root.flipSliceClass[x] = static_cast<uint16_t>(view[x].symFlipSlice >> 4);
        root.flipSliceSym[x] = static_cast<uint16_t>(view[x].symFlipSlice & 15);
        root.twist[x] = static_cast<uint16_t>(view[x].twist);
        root.distance[x] = static_cast<int16_t>(distanceToTarget(view[x]));
    }
    root.cornerParity = static_cast<uint16_t>(view[0].cornerParity);
    root.corn6Pos = view[0].corn6Pos;
    root.edge4Pos = view[0].edge4Pos;
    root.edge6Pos = view[0].edge6Pos;
    for (int x = 0; x < 3; x++) root.movesCloser[x] = movesCloserOf(root, x);
    root.movesAllowed = 0x0FFF;
    root.symmetries = cubeSymmetries;

    int d = 0;
    for (int x = 0; x < 3; x++)
        if (root.distance[x] > d) d = root.distance[x];
    // With all distances 0 the closer masks are empty and would leave the root no move, so it
    // keeps all twelve; the bound is 2 because it must stay even.
    if (d == 0) d = 2;
    else
        for (int x = 0; x < 3; x++)
            if (root.distance[x] == d) root.movesAllowed &= root.movesCloser[x];

    uint64_t nodes = 0, tests = 0;
    int shortest = 99, r = d, p = 0;
    for (;;) {
        // Here p + r == d holds: p moves are made and r are left, so backing up raises r and
        // entering a child lowers it.
        SearchNode &P = node[p];
        int m = nextMove[P.movesAllowed][P.move + 1];
        // Storing the -1 also rewinds the node, so that it starts at its first move when it is
        // next entered.
        P.move = static_cast<int16_t>(m);
        if (m < 0) {
            if (p > 0) {
                r++;
                p--;
                continue;
            }
            std::printf("depth %2u completed, %14" PRIu64 " nodes", static_cast<unsigned>(d), nodes);
            std::printf(", %14" PRIu64 " tests\n", tests);
            std::fflush(stdout);
            d += 2;
            r += 2;
            // With shortest = 16 and subOptLev = 1, bound 18 is still searched and the return
            // comes at d = 20. Until a solution is found, 99 keeps the search going.
            if (shortest + 2 * subOptLev < d) return {nodes, tests};
            if (d > depthLimit) {
                std::printf("search stopped: the next depth bound %d would pass the depth limit "
                            "of %d moves.\n",
                            d, depthLimit);
                std::fflush(stdout);
                return {nodes, tests};
            }
            root.movesAllowed = 0x0FFF;
            root.symmetries = cubeSymmetries;
            continue;
        }
        if (symRed == 1 && (P.symmetries & ~GESymmetries[m])) continue;
        // Three equal quarter turns are one turn the other way, which is tried as a single move.
        if (p >= 2 && node[p - 1].move == m && node[p - 2].move == m) continue;

        SearchNode &Q = node[p + 1];
        Q.corn6Pos = corn6PosMove[P.corn6Pos][m];
        Q.edge4Pos = edge4PosMove[P.edge4Pos][m];
        Q.edge6Pos = edge6PosMove[P.edge6Pos][m];
        if (r == 1) {
            tests++;
            // Distances share the parity of r, so with one move left each view is at 1 and this
            // move brings it to 0; only the permutations remain to be checked.
            if (Q.corn6Pos == 0 && Q.edge6Pos == 0 && Q.edge4Pos == 0) {
                if (d < shortest) shortest = d;
                for (int i = 0; i < d; i++) std::printf("%s ", mv[node[i].move]);
                std::printf(" (%uq*)\n", static_cast<unsigned>(d));
                if (subOptLev == -1) {
                    std::printf("\n");
                    return {nodes, tests};
                }
            }
            continue;
        }

        int mx = m;
        for (int x = 0; x < 3; x++) {
            // No table read is needed: a move outside the closer mask always leads one step away,
            // since a quarter turn flips the parity. The mask is tested with m, not mx, as it is
            // in the cube's frame.
            Q.distance[x] = static_cast<int16_t>(
                (P.movesCloser[x] >> m) & 1 ? P.distance[x] - 1 : P.distance[x] + 1);
            // The class table knows only representatives, so the move is first carried into the
            // representative's frame, and the symmetry it returns is multiplied onto the parent's
            // below.
            int32_t v = symFlipSliceClassMove[P.flipSliceClass[x]][moveConjugate[mx][P.flipSliceSym[x]]];
            Q.flipSliceClass[x] = static_cast<uint16_t>(v >> 4);
            Q.flipSliceSym[x] = static_cast<uint16_t>(symIdxMultiply[v & 15][P.flipSliceSym[x]]);
            Q.twist[x] = twistMove[P.twist[x]][mx];
            mx = moveConjugate[mx][16];
        }
        Q.cornerParity = static_cast<uint16_t>(1 - P.cornerParity);
        Q.symmetries = P.symmetries & ESymmetries[m];
        r--;
        // Leaves out the inverse and repeated orderings: after move 7, 0x0F3C drops 6 and 7, and
        // also 0 and 1, so turns of that opposite pair come in one order only.
        Q.movesAllowed = movesDefault[m];
        for (int x = 0; x < 3; x++) {
            Q.movesCloser[x] = movesCloserOf(Q, x);
            // A view as far away as the moves left has no slack. With r = 5, a view at 5 must come
            // closer, while one at 3 may go to 4 with 4 left.
            if (Q.distance[x] == r) Q.movesAllowed &= Q.movesCloser[x];
        }
        nodes++;
        p++;
    }
}

void solveOptimal(CubieCube cube) { solveOptimalUpTo(cube, MAX_DEPTH); }
