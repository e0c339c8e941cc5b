// Coordinates of partial cube states, their inverses and their move tables.
#pragma once

#include <cstdint>

#include "cubiecube/cubiecube.h"

// The number of values of each coordinate.
const int N_TWIST = 2187;      // 3^7
const int N_FLIP = 2048;       // 2^11
const int N_SLICE = 495;       // C(12,4)
const int N_CORN6POS = 20160;  // 8!/2!
const int N_EDGE6POS = 665280; // 12!/6!
const int N_EDGE4POS = 11880;  // 12!/8!

int32_t Cnk(uint8_t n, uint8_t k);          // binomial coefficient, 0 when n < k
void rotateLeft(int32_t *a, int l, int r);  // a[l..r] one step left, a[l] to a[r]
void rotateRight(int32_t *a, int l, int r); // a[l..r] one step right, a[r] to a[l]

uint16_t twist(CubieCube X);    // corner orientations of slots 0..6, 0..2186
uint16_t flip(CubieCube X);     // edge orientations of slots 0..10, 0..2047
uint16_t slice(CubieCube X);    // which four slots hold FR, FL, BL, BR, 0..494
uint16_t corn6Pos(CubieCube X); // slots and order of corners URF..DLF, 0..20159
int32_t edge6Pos(CubieCube X);  // slots and order of edges UR..DF, 0..665279
int32_t edge4Pos(CubieCube X);  // slots and order of edges FR..BR, 0..11879
// cornerParity and edgeParity live with the cubie cube.

CubieCube invTwist(uint16_t t);
CubieCube invFlip(uint16_t f);
CubieCube invSlice(uint16_t s);
CubieCube invCorn6Pos(uint16_t x); // uncovered corner slots hold 255
CubieCube invEdge6Pos(int32_t x);  // uncovered edge slots hold 255
CubieCube invEdge4Pos(int32_t x);

// Coordinate move tables, [value][move] row-major.
extern uint16_t twistMove[N_TWIST][N_MOVE];
extern uint16_t corn6PosMove[N_CORN6POS][N_MOVE];
extern uint16_t edge4PosMove[N_EDGE4POS][N_MOVE];
extern int32_t edge6PosMove[N_EDGE6POS][N_MOVE];

// Fills the row of a move table from the cube c of its value: for each face, one quarter turn
// gives the clockwise entry, two more the anticlockwise one, and a fourth restores the cube.
// corners: whether the coordinate reads the corners (else the edges).
template <typename Entry, typename Coord>
void fillMoveRow(Entry *row, CubieCube c, Coord coord, bool corners) {
    auto mul = corners ? cornerMultiply : edgeMultiply;
    for (int f = 0; f < 6; f++) {
        const CubieCube &q = basicCubeMove[f];
        CubieCube d1 = c, d2 = c, d3 = c;
        mul(c, q, d1);
        row[2 * f] = static_cast<Entry>(coord(d1));
        mul(d1, q, d2);
        mul(d2, q, d3);
        row[2 * f + 1] = static_cast<Entry>(coord(d3));
        mul(d3, q, c);
    }
}

void initTwistMove();
void initCorn6PosMove();
void initEdge4PosMove();
void initEdge6PosMove(int32_t threads); // on `threads` threads, with 17 progress dots
