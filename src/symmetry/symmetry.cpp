// The 48 cube symmetries built from four generators, the tables that compose, invert and
// conjugate through them, and the symmetries of a cube.
#include "symmetry.h"

// Entry i of each list names the cubie at place i and its orientation. The rotations use corner
// orientations 0 to 2; the reflection marks its corners with 3.
const CubieCube basicSymCube[4] = {
    // 120-degree rotation about the URF-DBL diagonal
    {{{URF, 1}, {DFR, 2}, {DLF, 1}, {UFL, 2}, {UBR, 2}, {DRB, 1}, {DBL, 2}, {ULB, 1}},
     {{UF, 1},
      {FR, 0},
      {DF, 1},
      {FL, 0},
      {UB, 1},
      {BR, 0},
      {DB, 1},
      {BL, 0},
      {UR, 1},
      {DR, 1},
      {DL, 1},
      {UL, 1}}},
    // 180-degree rotation about the F-B axis
    {{{DLF, 0}, {DFR, 0}, {DRB, 0}, {DBL, 0}, {UFL, 0}, {URF, 0}, {UBR, 0}, {ULB, 0}},
     {{DL, 0},
      {DF, 0},
      {DR, 0},
      {DB, 0},
      {UL, 0},
      {UF, 0},
      {UR, 0},
      {UB, 0},
      {FL, 0},
      {FR, 0},
      {BR, 0},
      {BL, 0}}},
    // 90-degree rotation about the U-D axis
    {{{UBR, 0}, {URF, 0}, {UFL, 0}, {ULB, 0}, {DRB, 0}, {DFR, 0}, {DLF, 0}, {DBL, 0}},
     {{UB, 0},
      {UR, 0},
      {UF, 0},
      {UL, 0},
      {DB, 0},
      {DR, 0},
      {DF, 0},
      {DL, 0},
      {BR, 1},
      {FR, 1},
      {FL, 1},
      {BL, 1}}},
    // reflection in the plane between L and R
    {{{UFL, 3}, {URF, 3}, {UBR, 3}, {ULB, 3}, {DLF, 3}, {DFR, 3}, {DRB, 3}, {DBL, 3}},
     {{UL, 0},
      {UF, 0},
      {UR, 0},
      {UB, 0},
      {DL, 0},
      {DF, 0},
      {DR, 0},
      {DB, 0},
      {FL, 0},
      {FR, 0},
      {BR, 0},
      {BL, 0}}},
};

CubieCube symCube[N_SYM];
int32_t invSymIdx[N_SYM];
int32_t symIdxMultiply[N_SYM][N_SYM];
int32_t moveConjugate[N_MOVE][N_SYM];
uint64_t ESymmetries[N_MOVE];
uint64_t GESymmetries[N_MOVE];

// Each generator is applied as many times as its order (2, 4, 2, 3 from the inside out), so every
// inner loop leaves c as it found it and no reset is needed. Index 23 = 16 + 6 + 1 is thus
// generator 0 once, 2 three times, 3 once. Index 0 is the identity.
void initSymCubes() {
    CubieCube c = idCube, t;
    int n = 0;
    auto times = [&](int g) {
        multiply(c, basicSymCube[g], t);
        c = t;
    };
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 2; j++) {
            for (int k = 0; k < 4; k++) {
                for (int l = 0; l < 2; l++) {
                    symCube[n++] = c;
                    times(3);
                }
                times(2);
            }
            times(1);
        }
        times(0);
    }
}

// Needs symCube filled.
void initInvSymIdx() {
    for (int s = 0; s < 48; s++)
        for (int t = 0; t < 48; t++) {
            CubieCube x = idCube;
            cornerMultiply(symCube[s], symCube[t], x);
            // Three corners at home suffice to recognise the identity; two would not, since a
            // reflection can fix both. Orientations need no look.
            if (x.corners[URF].cubie == URF && x.corners[UFL].cubie == UFL &&
                x.corners[ULB].cubie == ULB) {
                invSymIdx[s] = t;
                break;
            }
        }
}

void initSymIdxMultiply() {
    for (int a = 0; a < 48; a++)
        for (int b = 0; b < 48; b++) {
            CubieCube x = idCube;
            edgeMultiply(symCube[a], symCube[b], x);
            // Where a symmetry sends UR and UF determines it, so at most one k matches.
            for (int k = 0; k < 48; k++)
                if (symCube[k].edges[UR].cubie == x.edges[UR].cubie &&
                    symCube[k].edges[UF].cubie == x.edges[UF].cubie) {
                    symIdxMultiply[a][b] = k;
                    break;
                }
        }
}

// Computes s·m·s⁻¹ on the edges alone, so symCube and invSymIdx must be ready.
void initMoveConjugate() {
    for (int m = 0; m < 12; m++)
        for (int s = 0; s < 48; s++) {
            CubieCube t = idCube, x = idCube;
            edgeMultiply(symCube[s], moveCube[m], t);
            edgeMultiply(t, symCube[invSymIdx[s]], x);
            for (int n = 0; n < 12; n++) {
                bool same = true;
                for (int e = 0; e < 12; e++)
                    if (moveCube[n].edges[e].cubie != x.edges[e].cubie) same = false;
                if (same) {
                    moveConjugate[m][s] = n;
                    break;
                }
            }
        }
}

// Also reads invSymIdx, so initInvSymIdx must have run.
CubieCube edgeConjugate(CubieCube c, int s) {
    CubieCube t = c, r = c;
    edgeMultiply(symCube[s], c, t);
    edgeMultiply(t, symCube[invSymIdx[s]], r);
    return r;
}

CubieCube cornerConjugate(CubieCube c, int s) {
    CubieCube t = c, r = c;
    cornerMultiply(symCube[s], c, t);
    cornerMultiply(t, symCube[invSymIdx[s]], r);
    return r;
}

uint64_t getSymmetries(CubieCube cube) {
    uint64_t set = 0;
    // Each conjugation leaves the other kind of cubie alone, so nesting the two conjugates the
    // whole cube. Bit 0, the identity, is always set; a solved cube sets all 48.
    for (int s = 0; s < 48; s++)
        if (cornerConjugate(edgeConjugate(cube, s), s) == cube) set |= uint64_t(1) << s;
    return set;
}

// Shifts until no set bit is left: binary 1011 gives 3, the empty set 0.
int32_t symCount(uint64_t set) {
    int32_t n = 0;
    for (; set; set >>= 1) n += static_cast<int32_t>(set & 1);
    return n;
}

// Reads moveConjugate, so initMoveConjugate comes first.
void initGESymmetries() {
    for (int m = 0; m < 12; m++) ESymmetries[m] = GESymmetries[m] = 0;
    for (int s = 0; s < 48; s++)
        for (int m = 0; m < 12; m++) {
            int v = moveConjugate[m][s];
            if (v == m) ESymmetries[m] |= uint64_t(1) << s;
            // Conjugates lie in 0..11, so move 0 gets all 48 bits here, while for move 11 the set
            // equals ESymmetries[11].
            if (v >= m) GESymmetries[m] |= uint64_t(1) << s;
        }
}
