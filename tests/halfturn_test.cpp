// Tests of the half-turn metric's move tables, conjugations and move masks against the cubie
// cube: every entry is recomputed by turning the cube itself, a face's clockwise quarter turn
// applied once, twice or three times.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "halfturn/halfturn.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

class HalfTurnTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initHalfTurnMetricTables(); }
};

const CubieCube &turn(int m) {
    static const auto cubes = [] {
        std::vector<CubieCube> t;
        for (int i = 0; i < N_HTM_MOVE; i++) t.push_back(faceTurn(i));
        return t;
    }();
    return cubes[m];
}

// S·c·S⁻¹ with the whole product.
CubieCube conjugate(const CubieCube &c, int s) {
    return product(product(symCube[s], c), symCube[invSymIdx[s]]);
}

// The move whose cube is S·move·S⁻¹, found among the 18 cubes; -1 when none is.
int conjugateMove(int m, int s) {
    CubieCube x = conjugate(turn(m), s);
    for (int n = 0; n < N_HTM_MOVE; n++)
        if (turn(n) == x) return n;
    return -1;
}

int32_t rawFlipSlice(const CubieCube &c) {
    return slice(c) * N_FLIP + flip(c);
}

// ---- the moves themselves ----

// The names read back as the moves they name; the half turns, and only they, are their own
// inverses.
TEST_F(HalfTurnTablesTest, MoveNamesAndTheirCubes) {
    for (int m = 0; m < N_HTM_MOVE; m++) {
        std::string name = htmMv[m];
        char line[8];
        std::snprintf(line, sizeof line, "%s", name.c_str());
        ParsedCube p = parseCube(line);
        ASSERT_TRUE(p.error.empty()) << name << ": " << p.error;
        EXPECT_EQ(p.cube, turn(m)) << name;
        EXPECT_EQ(product(turn(m), turn(m)) == idCube, htmIsHalfTurn(m)) << name;
    }
}

// ---- coordinate move tables ----

// Every value of each coordinate, from the cube that the coordinate's inverse gives, turned by
// every move: the table's entry is the coordinate of the turned cube.
TEST_F(HalfTurnTablesTest, CoordinateMoveTablesAgreeWithTheCubieCube) {
    struct Coordinate {
        const char *name;
        int values;
        CubieCube (*cubeOf)(int);
        int (*read)(const CubieCube &);
        int (*table)(int, int);
    };
    const Coordinate coordinates[] = {
        {"twist", N_TWIST, [](int v) { return invTwist(static_cast<uint16_t>(v)); },
         [](const CubieCube &c) { return static_cast<int>(twist(c)); },
         [](int v, int m) { return static_cast<int>(htmTwistMove[v][m]); }},
        {"corn6Pos", N_CORN6POS, [](int v) { return invCorn6Pos(static_cast<uint16_t>(v)); },
         [](const CubieCube &c) { return static_cast<int>(corn6Pos(c)); },
         [](int v, int m) { return static_cast<int>(htmCorn6PosMove[v][m]); }},
        {"edge4Pos", N_EDGE4POS, [](int v) { return invEdge4Pos(v); },
         [](const CubieCube &c) { return static_cast<int>(edge4Pos(c)); },
         [](int v, int m) { return static_cast<int>(htmEdge4PosMove[v][m]); }},
        {"edge6Pos", N_EDGE6POS, [](int v) { return invEdge6Pos(v); },
         [](const CubieCube &c) { return static_cast<int>(edge6Pos(c)); },
         [](int v, int m) { return static_cast<int>(htmEdge6PosMove[v][m]); }},
    };
    for (const Coordinate &k : coordinates) {
        int wrong = 0;
        for (int v = 0; v < k.values; v++) {
            CubieCube c = k.cubeOf(v);
            for (int m = 0; m < N_HTM_MOVE; m++) {
                int want = k.read(product(c, turn(m)));
                if (k.table(v, m) != want && wrong++ < 5)
                    ADD_FAILURE() << k.name << " " << v << " after " << htmMv[m] << ": "
                                  << k.table(v, m) << ", the cube gives " << want;
            }
        }
        EXPECT_EQ(wrong, 0) << k.name;
    }
}

// Each class's row: the symmetry of the entry carries the moved representative to the
// representative of the entry's class, so that class is the moved representative's.
TEST_F(HalfTurnTablesTest, ClassMoveTableLeadsToTheMovedRepresentativesClass) {
    int wrong = 0;
    for (int c = 0; c < N_FLIPSLICE_CLASS; c++) {
        CubieCube rep = representativeCube(c);
        for (int m = 0; m < N_HTM_MOVE; m++) {
            int32_t v = htmSymFlipSliceClassMove[c][m];
            bool ok = v >= 0 && (v >> 4) < N_FLIPSLICE_CLASS &&
                      rawFlipSlice(edgeConjugate(product(rep, turn(m)), v & 15)) ==
                          rawFlipSliceRep[v >> 4];
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "class " << c << " after " << htmMv[m] << ": " << v;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The same through htmSymFlipSliceMove from the coordinates of random cubes, whose frames are
// any of the sixteen symmetries.
TEST_F(HalfTurnTablesTest, SymFlipSliceMoveOfRandomCubes) {
    std::mt19937_64 rng(1807);
    uint32_t framesSeen = 0;
    for (int i = 0; i < 20000; i++) {
        CubieCube c = randomCubieCube(rng);
        int32_t p = symFlipSlice(c);
        framesSeen |= 1u << (p & 15);
        for (int m = 0; m < N_HTM_MOVE; m++) {
            int32_t v = htmSymFlipSliceMove(p, m);
            ASSERT_EQ(rawFlipSlice(edgeConjugate(product(c, turn(m)), v & 15)),
                      rawFlipSliceRep[v >> 4])
                << "cube " << i << " (class " << (p >> 4) << ", symmetry " << (p & 15) << ") after "
                << htmMv[m];
        }
    }
    EXPECT_EQ(framesSeen, 0xFFFFu);
}

// ---- symmetries of the moves ----

// The conjugate of each move by each symmetry is the cube S·M·S⁻¹; the symmetries that fix a
// move, and those that map it to a move of equal or higher index, follow from those cubes.
TEST_F(HalfTurnTablesTest, MoveConjugateAndTheSymmetriesOfEachMove) {
    for (int m = 0; m < N_HTM_MOVE; m++) {
        uint64_t fixing = 0, notLower = 0;
        for (int s = 0; s < N_SYM; s++) {
            int n = conjugateMove(m, s);
            ASSERT_GE(n, 0) << htmMv[m] << " by " << s << " is no face turn";
            EXPECT_EQ(htmMoveConjugate[m][s], n) << htmMv[m] << " by " << s;
            if (n == m) fixing |= uint64_t(1) << s;
            if (n >= m) notLower |= uint64_t(1) << s;
        }
        EXPECT_EQ(htmESymmetries[m], fixing) << htmMv[m];
        EXPECT_EQ(htmGESymmetries[m], notLower) << htmMv[m];
        // A quarter turn keeps four symmetries; a half turn also those reflections that turn
        // the face the other way: eight.
        EXPECT_EQ(symCount(fixing), htmIsHalfTurn(m) ? 8 : 4) << htmMv[m];
    }
    EXPECT_EQ(htmGESymmetries[0], ~uint64_t(0) >> 16);
}

// ---- move masks ----

// After a turn of a face no turn of that face, and after D, L or B no turn of the opposite
// face U, R or F: of two turns of opposite faces only U before D, R before L, F before B.
TEST_F(HalfTurnTablesTest, MovesDefaultFollowsTheListingRules) {
    for (int i = 0; i < N_HTM_MOVE; i++)
        for (int j = 0; j < N_HTM_MOVE; j++) {
            int fi = i / 3, fj = j / 3;
            bool allowed = fi != fj && !(fi >= 3 && fj == fi - 3);
            EXPECT_EQ((htmMovesDefault[i] >> j) & 1, allowed ? 1u : 0u)
                << htmMv[j] << " after " << htmMv[i];
        }
    // Turns of opposite faces commute, so the rule loses no cube.
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(product(turn(3 * f), turn(3 * f + 9)), product(turn(3 * f + 9), turn(3 * f)));
}

// Move n is in the mask carried by s exactly when the move S·n·S⁻¹ is in the mask: every mask
// of the 18 moves, every symmetry.
TEST_F(HalfTurnTablesTest, MaskConjugateCarriesEachMove) {
    int image[N_HTM_MOVE][N_SYM];
    for (int n = 0; n < N_HTM_MOVE; n++)
        for (int s = 0; s < N_SYM; s++) image[n][s] = conjugateMove(n, s);
    for (uint32_t mask = 0; mask <= HTM_ALL_MOVES; mask++)
        for (int s = 0; s < N_SYM; s++) {
            uint32_t want = 0;
            for (int n = 0; n < N_HTM_MOVE; n++)
                if ((mask >> image[n][s]) & 1) want |= 1u << n;
            ASSERT_EQ(htmMaskConjugate(mask, s), want) << "mask " << mask << " symmetry " << s;
        }
}

// The lowest move of a mask at or after index k, or -1; k runs to 18, past the last move.
TEST_F(HalfTurnTablesTest, NextMoveIsTheLowestMoveFromAnIndex) {
    std::mt19937 rng(18);
    std::vector<uint32_t> masks = {0, HTM_ALL_MOVES, 1u << 17, 1u, 0x2AAAA, 0x15555};
    for (int i = 0; i < 2000; i++) masks.push_back(rng() & HTM_ALL_MOVES);
    for (uint32_t mask : masks)
        for (int k = 0; k <= N_HTM_MOVE; k++) {
            int want = -1;
            for (int m = N_HTM_MOVE - 1; m >= k; m--)
                if ((mask >> m) & 1) want = m;
            ASSERT_EQ(htmNextMove(mask, k), want) << "mask " << std::hex << mask << " index " << k;
        }
}

} // namespace
