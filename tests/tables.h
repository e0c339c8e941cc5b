// Start-up tables for the tests, filled once per test process, and small cube helpers.
#pragma once

#include <random>
#include <vector>

#include "cubiecube/cubiecube.h"

// Every start-up table except the pruning table, in the order the front end fills them.
void initStartUpTables();
// The start-up tables and the pruning table, loaded from "pruntable" in the working
// directory (the shared table of the test fixture).
void initAllTables();

CubieCube product(const CubieCube &a, const CubieCube &b);        // a·b
CubieCube applyMoves(CubieCube c, const std::vector<int> &moves); // c followed by the moves
CubieCube randomCube(std::mt19937 &rng, int length);              // a random move sequence
