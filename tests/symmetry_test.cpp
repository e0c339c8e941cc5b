// Tests of the symmetry module: the 48 symmetry cubes and their product, inverse and
// conjugation tables, and the symmetries of a cube with the per-move symmetry
// sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

// Checks the symmetry tables against results worked out directly with cube products. The suite
// fills the shared start-up tables once, before its first test, and the tests then read them
// without changing them. The symmetry cubes are tested first, against their generators, and serve
// in turn to check the inverse, product, move and twist tables. The later tests use the slow whole
// conjugate as the reference for the edge and corner half conjugations and for the symmetry sets,
// in which bit s stands for symmetry s. Random cubes come from fixed seeds, so a failure can be
// repeated.
class SymmetryTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initStartUpTables(); }
};

// Bits 0 to 47, one for each symmetry. The 1 must be 64 bits wide before the shift, since shifting
// a 32-bit int by 48 is undefined.
const uint64_t kAll48 = (uint64_t(1) << 48) - 1;

// S(s)·c·S(s)^-1 with the whole product.
CubieCube conjugate(const CubieCube &c, int s) {
    // The inverse comes from the index table, so a wrong invSymIdx entry also shows up in the
    // tests that use this reference.
    return product(product(symCube[s], c), symCube[invSymIdx[s]]);
}

uint64_t setOf(std::initializer_list<int> members) {
    uint64_t r = 0;
    // Members must lie in 0 to 63; one given twice changes nothing. For example {0, 2, 4, 6} gives
    // 0x55.
    for (int s : members) r |= uint64_t(1) << s;
    return r;
}

bool isOrdinary(const CubieCube &c) {
    // Corner orientations 3 to 5 mark a mirrored cube, so a cube reached by turns alone has 0 to 2
    // throughout.
    for (const auto &s : c.corners)
        if (s.orientation < 0 || s.orientation > 2) return false;
    return true;
}

// ---- the symmetry cubes ----

TEST_F(SymmetryTest, OrdersOfTheGenerators) {
    const int order[4] = {3, 2, 4, 2};
    for (int g = 0; g < 4; g++) {
        CubieCube c = basicSymCube[g];
        // The powers below the order must differ from the identity, which proves that the order is
        // exact and not a multiple of the true one.
        for (int k = 1; k < order[g]; k++) {
            EXPECT_NE(c, idCube) << "generator " << g << " power " << k;
            c = product(c, basicSymCube[g]);
        }
        EXPECT_EQ(c, idCube) << "generator " << g;
    }
}

TEST_F(SymmetryTest, SymCubesAreProductsOfGeneratorPowers) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 4; k++)
                for (int l = 0; l < 2; l++) {
                    CubieCube c = idCube;
                    for (int n = 0; n < i; n++) c = product(c, basicSymCube[0]);
                    for (int n = 0; n < j; n++) c = product(c, basicSymCube[1]);
                    for (int n = 0; n < k; n++) c = product(c, basicSymCube[2]);
                    for (int n = 0; n < l; n++) c = product(c, basicSymCube[3]);
                    // The four exponents are the digits of the index, with 3 * 2 * 4 * 2 = 48
                    // combinations. For example i = 2, j = 1, k = 3, l = 1 gives 32 + 8 + 6 + 1 =
                    // 47, the last symmetry.
                    int s = 16 * i + 8 * j + 2 * k + l;
                    EXPECT_EQ(symCube[s], c) << "symmetry " << s;
                }
}

TEST_F(SymmetryTest, SymCubesAreDistinct) {
    for (int a = 0; a < 48; a++)
        for (int b = a + 1; b < 48; b++) EXPECT_NE(symCube[a], symCube[b]) << a << " " << b;
}

TEST_F(SymmetryTest, EvenSymmetriesAreRotationsOddOnesReflections) {
    for (int s = 0; s < 48; s++)
        for (int i = 0; i < 8; i++) {
            int o = symCube[s].corners[i].orientation;
            // The lowest bit of s is the exponent of the last generator, so the parity of s tells
            // whether that generator takes part.
            if (s % 2 == 0) {
                EXPECT_TRUE(o >= 0 && o <= 2) << "symmetry " << s << " corner " << i;
            } else {
                EXPECT_TRUE(o >= 3 && o <= 5) << "symmetry " << s << " corner " << i;
            }
        }
}

TEST_F(SymmetryTest, FirstSixteenKeepTheUDAxis) {
    for (int s = 0; s < 48; s++) {
        // Moves are numbered in clockwise and anticlockwise pairs: 0 and 1 turn U, 6 and 7 turn D.
        // Symmetries below 8 keep the U face, those from 8 to 15 exchange it with D.
        int u = moveConjugate[0][s]; // image of the move U
        if (s < 8) {
            EXPECT_TRUE(u == 0 || u == 1) << "symmetry " << s;
        } else if (s < 16) {
            EXPECT_TRUE(u == 6 || u == 7) << "symmetry " << s;
        } else {
            EXPECT_FALSE(u == 0 || u == 1 || u == 6 || u == 7) << "symmetry " << s;
        }
    }
    // Each of them maps the slice edges onto slice edges, and their edge orientations are 1
    // on exactly the four slice slots or nowhere.
    for (int s = 0; s < 16; s++) {
        int flipped = 0, flippedSlice = 0;
        for (int i = 0; i < 12; i++) {
            // The slice edges are numbered from FR upwards, so one comparison classifies slots and
            // cubies alike.
            bool sliceSlot = i >= FR;
            EXPECT_EQ(symCube[s].edges[i].cubie >= FR, sliceSlot) << s << " " << i;
            flipped += symCube[s].edges[i].orientation;
            if (sliceSlot) flippedSlice += symCube[s].edges[i].orientation;
        }
        // Four flips in total with four of them in slice slots leaves none for the other eight
        // edges.
        EXPECT_TRUE((flipped == 0) || (flipped == 4 && flippedSlice == 4)) << s;
    }
}

TEST_F(SymmetryTest, InvSymIdx) {
    for (int s = 0; s < 48; s++) {
        // Both orders are checked, because the product of cubes does not commute in general.
        EXPECT_EQ(product(symCube[s], symCube[invSymIdx[s]]), idCube) << "symmetry " << s;
        EXPECT_EQ(product(symCube[invSymIdx[s]], symCube[s]), idCube) << "symmetry " << s;
    }
}

TEST_F(SymmetryTest, SymIdxMultiplyIsTheProduct) {
    for (int a = 0; a < 48; a++)
        for (int b = 0; b < 48; b++)
            EXPECT_EQ(symCube[symIdxMultiply[a][b]], product(symCube[a], symCube[b]))
                << a << " " << b;
    // The sixteen U-D symmetries form a group.
    for (int a = 0; a < 16; a++) {
        // Closure under inverse and product lets code restricted to the first sixteen symmetries
        // combine them without leaving the range of tables that have just 16 columns.
        EXPECT_LT(invSymIdx[a], 16);
        for (int b = 0; b < 16; b++) EXPECT_LT(symIdxMultiply[a][b], 16) << a << " " << b;
    }
}

TEST_F(SymmetryTest, MoveConjugateExamples) {
    const int U = 0, Ui = 1, R = 2, F = 4, D = 6, Di = 7, L = 8, B = 10;
    const int uRow[16] = {U, Ui, U, Ui, U, Ui, U, Ui, D, Di, D, Di, D, Di, D, Di};
    for (int s = 0; s < 16; s++) EXPECT_EQ(moveConjugate[U][s], uRow[s]) << "symmetry " << s;
    struct Case {
        int move, sym, image;
    };
    // Symmetry 16 is a third of a turn about a corner diagonal: it carries U to F, F to R and R to
    // U, and likewise D to B, B to L and L to D.
    const Case cases[] = {
        {R, 2, B},  {F, 2, R},                                                  // symmetry 2
        {R, 8, L},  {F, 8, F},                                                  // symmetry 8
        {U, 16, F}, {R, 16, U}, {F, 16, R}, {D, 16, B}, {L, 16, D}, {B, 16, L}, // symmetry 16
        {U, 1, Ui},                                                             // a reflection
    };
    for (const Case &c : cases)
        EXPECT_EQ(moveConjugate[c.move][c.sym], c.image) << mv[c.move] << " by " << c.sym;
    // Reflections turn clockwise moves into anticlockwise ones, rotations keep the sense.
    for (int s = 0; s < 48; s++)
        for (int m = 0; m < 12; m++)
            EXPECT_EQ(moveConjugate[m][s] % 2, (m + s) % 2) << m << " " << s;
}

TEST_F(SymmetryTest, MoveConjugateIsTheWholeConjugate) {
    for (int m = 0; m < 12; m++)
        for (int s = 0; s < 48; s++) {
            CubieCube x = conjugate(moveCube[m], s);
            EXPECT_EQ(x, moveCube[moveConjugate[m][s]]) << "move " << m << " by " << s;
            // The edge and corner halves applied one after the other must add up to the whole
            // conjugate.
            EXPECT_EQ(cornerConjugate(edgeConjugate(moveCube[m], s), s), x)
                << "move " << m << " by " << s;
        }
}

TEST_F(SymmetryTest, TwistConjugate) {
    // Twist 1 under each of the sixteen symmetries. The entries come in equal pairs, so here s and
    // s + 1 agree for even s.
    const int32_t row1[16] = {1, 1, 5, 5, 15, 15, 18, 18, 189, 189, 783, 783, 1701, 1701, 567, 567};
    for (int s = 0; s < 16; s++) {
        EXPECT_EQ(twistConjugate[1][s], row1[s]) << "symmetry " << s;
        EXPECT_EQ(twistConjugate[0][s], 0) << "symmetry " << s;
    }
    for (int t = 0; t < 2187; t++) ASSERT_EQ(twistConjugate[t][0], t);
    // Each column is a permutation of the twists.
    for (int s = 0; s < 16; s++) {
        // 2187 values within range and without a repeat must hit each twist once. The range is
        // asserted first because v indexes the vector.
        std::vector<bool> seen(2187, false);
        for (int t = 0; t < 2187; t++) {
            int v = twistConjugate[t][s];
            ASSERT_GE(v, 0);
            ASSERT_LT(v, 2187);
            ASSERT_FALSE(seen[v]) << "column " << s << " repeats " << v;
            seen[v] = true;
        }
    }
}

// The table against the whole conjugate of random cubes, whatever their corner permutation.
TEST_F(SymmetryTest, TwistConjugateAgreesWithRandomCubes) {
    std::mt19937 rng(51);
    for (int n = 0; n < 200; n++) {
        // Lengths run from 0, the solved cube, to 39, so both even and odd permutations occur.
        CubieCube x = randomCube(rng, n % 40);
        for (int s = 0; s < 16; s++)
            EXPECT_EQ(twistConjugate[twist(x)][s], twist(conjugate(x, s))) << s;
    }
}

TEST_F(SymmetryTest, ConjugationByIdentityAndBack) {
    std::mt19937 rng(52);
    for (int n = 0; n < 50; n++) {
        CubieCube c = randomCube(rng, 30);
        EXPECT_EQ(edgeConjugate(c, 0), c);
        EXPECT_EQ(cornerConjugate(c, 0), c);
        for (int s = 0; s < 48; s++) {
            CubieCube x = cornerConjugate(edgeConjugate(c, s), s);
            EXPECT_EQ(x, conjugate(c, s)) << s;
            // For odd s the first product has mirrored corners; the inverse is a reflection too
            // and brings the orientations back to 0 to 2.
            EXPECT_TRUE(isOrdinary(x)) << "conjugate by " << s << " has mirrored corners";
            EXPECT_EQ(cornerConjugate(edgeConjugate(x, invSymIdx[s]), invSymIdx[s]), c) << s;
        }
    }
}

TEST_F(SymmetryTest, HalfConjugationsKeepTheOtherHalf) {
    std::mt19937 rng(53);
    CubieCube c = randomCube(rng, 30);
    for (int s = 0; s < 48; s++) {
        // Here e should have the corners of c and the edges of the full conjugate, and k the
        // reverse.
        CubieCube e = edgeConjugate(c, s), k = cornerConjugate(c, s), full = conjugate(c, s);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(e.corners[i].cubie, c.corners[i].cubie);
            EXPECT_EQ(e.corners[i].orientation, c.corners[i].orientation);
            EXPECT_EQ(k.corners[i].cubie, full.corners[i].cubie);
            EXPECT_EQ(k.corners[i].orientation, full.corners[i].orientation);
        }
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(k.edges[i].cubie, c.edges[i].cubie);
            EXPECT_EQ(k.edges[i].orientation, c.edges[i].orientation);
            EXPECT_EQ(e.edges[i].cubie, full.edges[i].cubie);
            EXPECT_EQ(e.edges[i].orientation, full.edges[i].orientation);
        }
    }
}

TEST_F(SymmetryTest, ConjugationCommutesWithTheProduct) {
    // The conjugate of a move sequence is the sequence of the conjugated moves.
    std::mt19937 rng(54);
    for (int n = 0; n < 20; n++) {
        std::vector<int> moves, images;
        int s = static_cast<int>(rng() % 48);
        for (int i = 0; i < 25; i++) {
            int m = static_cast<int>(rng() % 12);
            moves.push_back(m);
            images.push_back(moveConjugate[m][s]);
        }
        // Between neighbouring moves S(s)^-1·S(s) cancels, so conjugating the whole sequence
        // equals conjugating move by move. This ties moveConjugate to the product order used by
        // applyMoves.
        EXPECT_EQ(conjugate(applyMoves(idCube, moves), s), applyMoves(idCube, images)) << s;
    }
}

// ---- symmetries of a cube ----

// The symmetry set recomputed with the whole product.
uint64_t referenceSymmetries(const CubieCube &c) {
    uint64_t r = 0;
    for (int s = 0; s < 48; s++)
        if (conjugate(c, s) == c) r |= uint64_t(1) << s;
    return r;
}

TEST_F(SymmetryTest, SymCount) {
    EXPECT_EQ(symCount(0), 0);
    EXPECT_EQ(symCount(1), 1);
    // 0x55 has bits 0, 2, 4 and 6 set. The cases below reach past bit 31, where a 32-bit count
    // would miss members.
    EXPECT_EQ(symCount(0x55), 4);
    EXPECT_EQ(symCount(kAll48), 48);
    EXPECT_EQ(symCount(uint64_t(1) << 47), 1);
    EXPECT_EQ(symCount(~uint64_t(0)), 64);
}

TEST_F(SymmetryTest, OneQuarterTurnHasFourSymmetries) {
    for (int m = 0; m < 12; m++) {
        uint64_t set = getSymmetries(moveCube[m]);
        EXPECT_EQ(set, ESymmetries[m]) << mv[m];
        // The 48 symmetries spread evenly over the 12 moves as images of m, which leaves 48 / 12 =
        // 4 that fix it.
        EXPECT_EQ(symCount(set), 4) << mv[m];
    }
}

TEST_F(SymmetryTest, GetSymmetriesExamples) {
    struct Case {
        const char *name;
        std::vector<int> moves;
        int count;
    };
    const int U = 0, R = 2, F = 4, D = 6, L = 8, B = 10, Di = 7;
    // A half turn is its own inverse, so for U2 the four reflections that keep the U face count
    // besides the four rotations: 8. In the commutator, 3 and 1 are R' and U'.
    const Case cases[] = {
        {"solved", {}, 48},
        {"U R", {U, R}, 1},
        {"R U R' U'", {R, U, 3, 1}, 1},
        {"U2", {U, U}, 8},
        {"U D'", {U, Di}, 8},
        {"U D", {U, D}, 8},
        {"U2 D2 F2 B2 L2 R2", {U, U, D, D, F, F, B, B, L, L, R, R}, 48},
    };
    for (const Case &c : cases) {
        CubieCube x = applyMoves(idCube, c.moves);
        uint64_t set = getSymmetries(x);
        EXPECT_EQ(set, referenceSymmetries(x)) << c.name;
        EXPECT_EQ(symCount(set), c.count) << c.name;
        // Bit 0 is the identity, which belongs to the set of any cube.
        EXPECT_TRUE(set & 1) << c.name;
    }
    // The superflip (every edge flipped in place) has all 48.
    CubieCube superflip = idCube;
    for (auto &e : superflip.edges) e.orientation = 1;
    EXPECT_EQ(getSymmetries(superflip), kAll48);
}

TEST_F(SymmetryTest, GetSymmetriesOfRandomCubes) {
    std::mt19937 rng(55);
    for (int n = 0; n < 200; n++) {
        CubieCube x = randomCube(rng, n % 30);
        uint64_t set = getSymmetries(x);
        EXPECT_EQ(set, referenceSymmetries(x));
        EXPECT_TRUE(set & 1);
        EXPECT_EQ(set >> 48, 0u);
    }
}

// The sets from the whole conjugates of the move cubes: s maps move m to the move whose cube
// is S(s)·M·S(s)^-1.
TEST_F(SymmetryTest, ESymmetriesAndGESymmetries) {
    for (int m = 0; m < 12; m++) {
        uint64_t fixing = 0, notLower = 0;
        for (int s = 0; s < 48; s++) {
            CubieCube x = conjugate(moveCube[m], s);
            // Stays -1 when no move cube matches, which the assertion below reports before image
            // is used.
            int image = -1;
            for (int n = 0; n < 12; n++)
                if (moveCube[n] == x) image = n;
            ASSERT_GE(image, 0) << "no move is the conjugate of " << mv[m] << " by " << s;
            if (image == m) fixing |= uint64_t(1) << s;
            if (image >= m) notLower |= uint64_t(1) << s;
        }
        EXPECT_EQ(ESymmetries[m], fixing) << mv[m];
        EXPECT_EQ(GESymmetries[m], notLower) << mv[m];
        // Each of the 12 - m moves from m upwards is the image under four symmetries. Move 2 gives
        // 40, and move 11 gives 4, the set that fixes it.
        EXPECT_EQ(symCount(GESymmetries[m]), 48 - 4 * m) << mv[m];
    }
    EXPECT_EQ(GESymmetries[0], kAll48);
    EXPECT_EQ(GESymmetries[11], ESymmetries[11]);
    EXPECT_EQ(ESymmetries[0], setOf({0, 2, 4, 6}));
    EXPECT_EQ(ESymmetries[2], setOf({0, 12, 22, 30}));
    EXPECT_EQ(ESymmetries[4], setOf({0, 8, 34, 46}));
    // For move 1 the symmetries left out are those that carry U' to U, the lower-numbered move:
    // the reflections that keep the U face.
    EXPECT_EQ(GESymmetries[1], kAll48 & ~setOf({1, 3, 5, 7}));
}

} // namespace
