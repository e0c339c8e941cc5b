// The enumeration of the flip-slice classes, the reduction of a cube's flip-slice to its class
// and symmetry, the class move table, the twist conjugation, and the coordinate cube.
#include "flipslice.h"

#include <algorithm>
#include <vector>

#include "parallel/parallel.h"

int32_t rawFlipSliceRep[N_FLIPSLICE_CLASS];
int32_t symFlipSliceClassMove[N_FLIPSLICE_CLASS][N_MOVE];
int32_t twistConjugate[N_TWIST][N_SYM_UD];

void initTwistConjugate() {
    for (int t = 0; t < N_TWIST; t++) {
        CubieCube c = invTwist(static_cast<uint16_t>(t));
        for (int s = 0; s < N_SYM_UD; s++) twistConjugate[t][s] = twist(cornerConjugate(c, s));
    }
}

void initRawFLipSliceRep() {
    std::vector<uint8_t> marks(N_FLIPSLICE_RAW, 0);
    int n = 0;
    for (int sl = 0; sl < N_SLICE; sl++) {
        CubieCube w = invSlice(static_cast<uint16_t>(sl));
        for (int fl = 0; fl < N_FLIP; fl++) {
            int raw = sl * N_FLIP + fl;
            if (marks[raw]) continue;
            CubieCube f = invFlip(static_cast<uint16_t>(fl));
            for (int i = 0; i < 12; i++) w.edges[i].orientation = f.edges[i].orientation;
            for (int s = 0; s < N_SYM_UD; s++) {
                CubieCube t = edgeConjugate(w, s);
                marks[slice(t) * N_FLIP + flip(t)] = 1;
            }
            rawFlipSliceRep[n++] = raw;
        }
    }
}

int32_t symFlipSlice(CubieCube X) {
    int32_t best = N_FLIPSLICE_RAW, bestSym = 0;
    for (int s = 0; s < N_SYM_UD; s++) {
        CubieCube t = edgeConjugate(X, s);
        int32_t r = slice(t) * N_FLIP + flip(t);
        if (r < best) {
            best = r;
            bestSym = s;
        }
    }
    // The least conjugate is its class's representative. A cube that is no permutation of the
    // edges may have a least value that is none; it still gets a class in range, and such
    // cubes are refused before they reach the search.
    const int32_t *reps = rawFlipSliceRep;
    int32_t c = static_cast<int32_t>(std::lower_bound(reps, reps + N_FLIPSLICE_CLASS, best) - reps);
    return std::min(c, N_FLIPSLICE_CLASS - 1) * 16 + bestSym;
}

CubieCube representativeCube(int c) {
    int32_t raw = rawFlipSliceRep[c];
    CubieCube r = invSlice(static_cast<uint16_t>(raw / N_FLIP));
    CubieCube f = invFlip(static_cast<uint16_t>(raw % N_FLIP));
    for (int i = 0; i < 12; i++) r.edges[i].orientation = f.edges[i].orientation;
    return r;
}

void initSymFlipSliceClassMove(int32_t threads) {
    parallelFor(threads, N_FLIPSLICE_CLASS, 2000, [](int64_t begin, int64_t end) {
        pp();
        for (int64_t c = begin; c < end; c++)
            fillMoveRow(symFlipSliceClassMove[c], representativeCube(static_cast<int>(c)),
                        symFlipSlice, false);
    });
}

CoordCube cubieCubeToCoordCube(CubieCube c) {
    CoordCube cc;
    cc.corn6Pos = corn6Pos(c);
    cc.edge6Pos = edge6Pos(c);
    cc.edge4Pos = static_cast<uint16_t>(edge4Pos(c));
    cc.cornerParity = static_cast<int16_t>(cornerParity(c));
    cc.symFlipSlice = symFlipSlice(c);
    cc.twist = static_cast<int16_t>(twist(c));
    return cc;
}
