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
// The start-up of the half-turn metric instead: its move tables and its pruning table, loaded
// from "pruntable-htm" in the working directory. A process makes the tables of one metric only.
void initHalfTurnMetricTables();
// The tables of both metrics in one process: the start-up's of the quarter-turn metric, then
// the half-turn metric's (startMetric), from the files in the working directory.
void initBothMetricTables();

CubieCube product(const CubieCube &a, const CubieCube &b);        // a·b
CubieCube applyMoves(CubieCube c, const std::vector<int> &moves); // c followed by the moves
CubieCube randomCube(std::mt19937 &rng, int length);              // a random move sequence

// The half-turn metric's move m = 3 * face + k made of k + 1 clockwise quarter turns of the face
// (basicCubeMove), without the library's half-turn tables, and c followed by such moves.
CubieCube faceTurn(int m);
CubieCube applyFaceTurns(CubieCube c, const std::vector<int> &moves);
