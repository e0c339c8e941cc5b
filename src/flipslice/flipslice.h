// Flip-slice symmetry classes under the 16 symmetries that keep the U-D axis: their
// representatives, the class move table, the twist conjugated into a class's frame, and the
// coordinate cube from which the search starts.
#pragma once

#include <cstdint>

#include "coordcube/coordcube.h"
#include "symmetry/symmetry.h"

const int N_FLIPSLICE_RAW = N_SLICE * N_FLIP; // raw value slice * 2048 + flip
const int N_FLIPSLICE_CLASS = 64430;

extern int32_t rawFlipSliceRep[N_FLIPSLICE_CLASS]; // smallest raw value of each class, ascending
extern int32_t symFlipSliceClassMove[N_FLIPSLICE_CLASS][N_MOVE]; // class x move -> class*16+sym
extern int32_t twistConjugate[N_TWIST][N_SYM_UD]; // twist conjugated by a U-D symmetry

void initTwistConjugate();
void initRawFLipSliceRep();                      // the class representatives, in ascending order
void initSymFlipSliceClassMove(int32_t threads); // on `threads` threads, with 33 progress dots

int32_t symFlipSlice(CubieCube X);   // class*16 + sym of a cube
CubieCube representativeCube(int c); // edges of class c's representative, corners solved

// The flip-slice symmetry coordinate (class*16 + sym) after move m: the move carried into the
// class representative's frame, looked up there, and the symmetries composed.
inline int32_t symFlipSliceMove(int32_t p, int32_t m) {
    int32_t s = p & 15;
    int32_t v = symFlipSliceClassMove[p >> 4][moveConjugate[m][s]];
    return (v & ~15) + symIdxMultiply[v & 15][s];
}

// Starts the memory read of the class move table's row that symFlipSliceMove reads for p (the
// table is 3 MB, so a row is seldom in a core's own cache): a node that is about to be entered
// needs it for each of its children.
inline void prefetchSymFlipSliceMove(int32_t p) {
    const int32_t *row = symFlipSliceClassMove[p >> 4];
    __builtin_prefetch(row);
    __builtin_prefetch(row + N_MOVE - 1);
}

struct CoordCube {
    int32_t symFlipSlice;
    int32_t edge6Pos;
    uint16_t edge4Pos;
    int16_t twist;
    uint16_t corn6Pos;
    int16_t cornerParity;
};

CoordCube cubieCubeToCoordCube(CubieCube c);
