// The 48 symmetries of the cube with their product, inverse and conjugation tables, the
// symmetries of a given cube, and the enumeration of the flip-slice classes.
#pragma once

#include <cstdint>

#include "cubiecube/cubiecube.h"

extern const CubieCube
    basicSymCube[4];          // diagonal rotation, F-B half turn, U-D quarter turn, L-R mirror
extern CubieCube symCube[48]; // s = 16i + 8j + 2k + l
extern int32_t invSymIdx[48]; // index of the inverse symmetry
extern int32_t symIdxMultiply[48][48];   // index of symCube[a]·symCube[b]
extern int32_t moveConjugate[12][48];    // move conjugated by a symmetry
extern int32_t twistConjugate[2187][16]; // twist conjugated by a U-D symmetry

void initSymCubes();
void initInvSymIdx();
void initSymIdxMultiply();
void initMoveConjugate();
void initTwistConjugate();

CubieCube edgeConjugate(CubieCube c, int s);   // edges conjugated by s, corners kept
CubieCube cornerConjugate(CubieCube c, int s); // corners conjugated by s, edges kept

extern uint64_t ESymmetries[12];  // symmetries that fix each move
extern uint64_t GESymmetries[12]; // symmetries that map each move to one of equal or higher index

uint64_t getSymmetries(CubieCube cube); // the symmetries under which the cube is unchanged
int32_t symCount(uint64_t set);
void initGESymmetries();

void initRawFLipSliceRep(); // fills rawFlipSliceRep with the 64430 class representatives
