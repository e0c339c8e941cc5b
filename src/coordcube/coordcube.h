// Coordinates of partial cube states, their move tables, the flip-slice symmetry classes
// and the coordinate record from which the search starts.
#pragma once

#include <cstdint>

#include "cubiecube/cubiecube.h"

int32_t Cnk(uint8_t n, uint8_t k);          // binomial coefficient, 0 when n < k
void rotateLeft(int32_t *a, int l, int r);  // a[l..r] one step left, a[l] to a[r]
void rotateRight(int32_t *a, int l, int r); // a[l..r] one step right, a[r] to a[l]

uint16_t twist(CubieCube X);    // corner orientations of slots 0..6, 0..2186
uint16_t flip(CubieCube X);     // edge orientations of slots 0..10, 0..2047
uint16_t slice(CubieCube X);    // which four slots hold FR, FL, BL, BR, 0..494
uint16_t corn6Pos(CubieCube X); // slots and order of corners URF..DLF, 0..20159
int32_t edge6Pos(CubieCube X);  // slots and order of edges UR..DF, 0..665279
int32_t edge4Pos(CubieCube X);  // slots and order of edges FR..BR, 0..11879
int32_t cornerParity(CubieCube X);
int32_t edgeParity(CubieCube X);

CubieCube invTwist(uint16_t t);
CubieCube invFlip(uint16_t f);
CubieCube invSlice(uint16_t s);
CubieCube invCorn6Pos(uint16_t x); // uncovered corner slots hold 255
CubieCube invEdge6Pos(int32_t x);  // uncovered edge slots hold 255
CubieCube invEdge4Pos(int32_t x);

// Coordinate move tables, [value][move] row-major.
extern uint16_t twistMove[2187][12];
extern uint16_t corn6PosMove[20160][12];
extern uint16_t edge4PosMove[11880][12];
extern int32_t edge6PosMove[665280][12];

void initTwistMove();
void initCorn6PosMove();
void initEdge4PosMove();
void initEdge6PosMove(); // prints 17 progress dots

// Flip-slice classes under the 16 symmetries that keep the U-D axis.
const int N_FLIPSLICE_RAW = 495 * 2048;
const int N_FLIPSLICE_CLASS = 64430;

extern int32_t rawFlipSliceRep[N_FLIPSLICE_CLASS];           // smallest raw value of each class
extern int32_t symFlipSliceClassMove[N_FLIPSLICE_CLASS][12]; // class x move -> class*16+sym

int32_t symFlipSlice(CubieCube X);              // class*16 + sym of a cube
CubieCube representativeCube(int c);            // edges of class c's representative, corners solved
void initSymFlipSliceClassMove();               // prints 33 progress dots
int32_t symFlipSliceMove(int32_t p, int32_t m); // class*16+sym after move m

struct CoordCube {
    int32_t symFlipSlice;
    int32_t edge6Pos;
    uint16_t edge4Pos;
    int16_t twist;
    uint16_t corn6Pos;
    int16_t cornerParity;
};

CoordCube cubieCubeToCoordCube(CubieCube c);
