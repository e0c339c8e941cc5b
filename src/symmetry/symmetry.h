// The 48 symmetries of the cube with their product, inverse and conjugation tables for cubies
// and moves, and the symmetries of a given cube.
#pragma once

#include <cstdint>

#include "cubiecube/cubiecube.h"

const int N_SYM = 48;        // rotations and reflections of the cube
const int N_SYM_UD = 16;     // those that keep the U-D axis, indices 0..15
const int SYM_DIAGONAL = 16; // the 120-degree rotation about the URF-DBL diagonal

extern const CubieCube
    basicSymCube[4];             // diagonal rotation, F-B half turn, U-D quarter turn, L-R mirror
extern CubieCube symCube[N_SYM]; // s = 16i + 8j + 2k + l
extern int32_t invSymIdx[N_SYM]; // index of the inverse symmetry
extern int32_t symIdxMultiply[N_SYM][N_SYM]; // index of symCube[a]·symCube[b]
extern int32_t moveConjugate[N_MOVE][N_SYM]; // move conjugated by a symmetry

void initSymCubes();
void initInvSymIdx();
void initSymIdxMultiply();
void initMoveConjugate();

CubieCube edgeConjugate(CubieCube c, int s);   // edges conjugated by s, corners kept
CubieCube cornerConjugate(CubieCube c, int s); // corners conjugated by s, edges kept

extern uint64_t ESymmetries[N_MOVE]; // symmetries that fix each move
// Symmetries that map each move to one of equal or higher index.
extern uint64_t GESymmetries[N_MOVE];

uint64_t getSymmetries(CubieCube cube); // the symmetries under which the cube is unchanged
int32_t symCount(uint64_t set);
void initGESymmetries();
