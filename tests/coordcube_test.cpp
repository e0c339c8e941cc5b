// Tests of the coordcube module: the coordinates and their twins, the coordinate
// move tables, the flip-slice symmetry classes and the coordinate cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

// The suite builds the start-up tables once, before its first test. The move tables, the
// representatives and the class moves that the tests read are global, so a new test that reads
// them belongs in this fixture.
class CoordCubeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initStartUpTables(); }
};

// Random legal cubes of every depth from 0 to 59 quarter turns, reproducible.
std::vector<CubieCube> randomCubes(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<CubieCube> cubes;
    // Cube n gets n % 60 turns, so cube 0 is the solved one and a count below 60 leaves out the
    // deeper cubes. All cubes draw from the one generator, so the seed and the order of the calls
    // fix the whole list.
    for (int n = 0; n < count; n++) cubes.push_back(randomCube(rng, n % 60));
    return cubes;
}

// Packs both edge coordinates into one number. flip stays below 2048, so no two pairs collide, and
// the values run from 0 to 495 * 2048 - 1 = 1013759. The cube after B has slice 79 and flip 137,
// which gives 79 * 2048 + 137 = 161929.
int32_t rawFlipSlice(const CubieCube &c) {
    return slice(c) * 2048 + flip(c);
}

// Leaves the orientations out, so a comparison of two such lists looks at the permutation alone.
// The marker 255 of a partly filled cube is kept as it is.
std::vector<uint32_t> cornerCubies(const CubieCube &c) {
    std::vector<uint32_t> v;
    for (const auto &s : c.corners) v.push_back(s.cubie);
    return v;
}

std::vector<uint32_t> edgeCubies(const CubieCube &c) {
    std::vector<uint32_t> v;
    for (const auto &s : c.edges) v.push_back(s.cubie);
    return v;
}

// ---- helpers ----

TEST_F(CoordCubeTest, BinomialCoefficients) {
    EXPECT_EQ(Cnk(12, 4), 495);
    EXPECT_EQ(Cnk(12, 6), 924);
    EXPECT_EQ(Cnk(8, 6), 28);
    EXPECT_EQ(Cnk(11, 4), 330);
    // Choosing more than there are must give 0 and not fail. Pascal's rule below depends on it: at
    // k = n it adds Cnk(n - 1, n).
    EXPECT_EQ(Cnk(3, 5), 0);
    EXPECT_EQ(Cnk(0, 1), 0);
    EXPECT_EQ(Cnk(0, 0), 1);
    EXPECT_EQ(Cnk(7, 0), 1);
    EXPECT_EQ(Cnk(12, 12), 1);
    // Pascal's rule and symmetry over the whole range in use.
    for (int n = 1; n <= 12; n++)
        for (int k = 1; k <= 12; k++) {
            EXPECT_EQ(Cnk(n, k), Cnk(n - 1, k - 1) + Cnk(n - 1, k)) << n << " " << k;
            if (k <= n) {
                EXPECT_EQ(Cnk(n, k), Cnk(n, n - k)) << n << " " << k;
            }
        }
}

TEST_F(CoordCubeTest, Rotations) {
    int32_t a[6] = {0, 1, 2, 3, 4, 5};
    // Both bounds are inclusive: the entry at the left bound goes to the right bound and the
    // others in the range move down by one. Entries outside the range, here 0 and 5, stay.
    rotateLeft(a, 1, 4);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{0, 2, 3, 4, 1, 5}));
    rotateRight(a, 1, 4);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    rotateRight(a, 0, 5);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{5, 0, 1, 2, 3, 4}));
    // A range of one entry must leave the array unchanged.
    rotateLeft(a, 2, 2);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{5, 0, 1, 2, 3, 4}));
}

// ---- coordinates ----

TEST_F(CoordCubeTest, TwinConsistencyForEveryValue) {
    // Going from value to cube and back for each value shows that no two values share a cube and
    // that every value can occur. The counts are 3^7, 2^11, 12 over 4, 8!/2!, 12!/6! and 12!/8!.
    for (int v = 0; v < 2187; v++) ASSERT_EQ(twist(invTwist(static_cast<uint16_t>(v))), v);
    for (int v = 0; v < 2048; v++) ASSERT_EQ(flip(invFlip(static_cast<uint16_t>(v))), v);
    for (int v = 0; v < 495; v++) ASSERT_EQ(slice(invSlice(static_cast<uint16_t>(v))), v);
    for (int v = 0; v < 20160; v++) ASSERT_EQ(corn6Pos(invCorn6Pos(static_cast<uint16_t>(v))), v);
    // These values go beyond 65535, so the argument stays an int and is not narrowed to 16 bits as
    // above.
    for (int v = 0; v < 665280; v++) ASSERT_EQ(edge6Pos(invEdge6Pos(v)), v);
    for (int v = 0; v < 11880; v++) ASSERT_EQ(edge4Pos(invEdge4Pos(v)), v);
}

TEST_F(CoordCubeTest, TwinsKeepTheOrientationRules) {
    for (int v = 0; v < 2187; v++) {
        CubieCube c = invTwist(static_cast<uint16_t>(v));
        int sum = 0;
        for (const auto &s : c.corners) sum += s.orientation;
        // On a legal cube the corner orientations add up to a multiple of 3. Seven corners
        // therefore fix the eighth, which is why 3^7 values are enough.
        ASSERT_EQ(sum % 3, 0) << v;
        ASSERT_EQ(cornerCubies(c), cornerCubies(idCube)) << v;
    }
    for (int v = 0; v < 2048; v++) {
        CubieCube c = invFlip(static_cast<uint16_t>(v));
        int sum = 0;
        for (const auto &s : c.edges) sum += s.orientation;
        // The edge flips have an even sum, so eleven edges fix the twelfth and 2^11 values are
        // enough.
        ASSERT_EQ(sum % 2, 0) << v;
        ASSERT_EQ(edgeCubies(c), edgeCubies(idCube)) << v;
    }
}

TEST_F(CoordCubeTest, TwistExamples) {
    CubieCube c = idCube;
    c.corners[URF].orientation = 1;
    c.corners[DRB].orientation = 2;
    // The coordinate is a base 3 number with URF as the highest digit, worth 3^6 = 729. DRB is not
    // counted; its 2 only brings the sum to 3.
    EXPECT_EQ(twist(c), 729);
    c = idCube;
    c.corners[DBL].orientation = 1;
    c.corners[DRB].orientation = 2;
    // DBL is the lowest digit, worth 1.
    EXPECT_EQ(twist(c), 1);
    // 1093 is 1 + 3 + 9 + 27 + 81 + 243 + 729, so all seven digits are 1. Their sum is 7, and DRB
    // must be 2 to reach 9.
    c = invTwist(1093);
    for (int i = 0; i < 7; i++) EXPECT_EQ(c.corners[i].orientation, 1) << i;
    EXPECT_EQ(c.corners[DRB].orientation, 2);
    // 2186 is the largest value, with seven digits of 2. They add up to 14, so DRB gets 1 to make
    // 15.
    c = invTwist(2186);
    for (int i = 0; i < 7; i++) EXPECT_EQ(c.corners[i].orientation, 2) << i;
    EXPECT_EQ(c.corners[DRB].orientation, 1);
}

TEST_F(CoordCubeTest, FlipExamples) {
    CubieCube c = idCube;
    c.edges[UR].orientation = 1;
    c.edges[BR].orientation = 1;
    // UR is the highest of eleven binary digits, worth 2^10. BR is the edge left out, flipped here
    // only to keep the sum even.
    EXPECT_EQ(flip(c), 1024);
    c = invFlip(1);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(c.edges[i].orientation, (i == BL || i == BR) ? 1 : 0) << i;
    // Eleven flipped edges make an odd sum, so BR has to be flipped as well.
    c = invFlip(2047);
    for (int i = 0; i < 12; i++) EXPECT_EQ(c.edges[i].orientation, 1) << i;
}

TEST_F(CoordCubeTest, InvSliceExamples) {
    // Value 0 has the four slice edges in their home slots 8 to 11, though in the order BR, BL,
    // FL, FR. The other eight fill the remaining slots in ascending order.
    EXPECT_EQ(edgeCubies(invSlice(0)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, BR, BL, FL, FR}));
    EXPECT_EQ(edgeCubies(invSlice(494)),
              (std::vector<uint32_t>{BR, BL, FL, FR, 0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(edgeCubies(invSlice(1)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, BR, DB, BL, FL, FR}));
    CubieCube c = invSlice(300);
    for (const auto &s : c.edges) EXPECT_EQ(s.orientation, 0);
    EXPECT_EQ(cornerCubies(c), cornerCubies(idCube));
    // Slice edges in slots 0 to 3 give 494.
    CubieCube d = idCube;
    for (int i = 0; i < 4; i++) {
        // Swapping in pairs keeps each edge on the cube exactly once.
        d.edges[i].cubie = 8 + i;
        d.edges[8 + i].cubie = i;
    }
    // The slice edges stand here in ascending order, while invSlice(494) above has them as BR, BL,
    // FL, FR. Both give 494, because slice sees which slots are taken and not by which slice edge.
    EXPECT_EQ(slice(d), 494);
}

TEST_F(CoordCubeTest, InvCorn6PosExamples) {
    // Only corners 0 to 5 are tracked. 255 fills the slots of the other two, so such a cube is no
    // complete permutation.
    EXPECT_EQ(cornerCubies(invCorn6Pos(0)), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 255, 255}));
    // The value is 720 times the number of the slot choice plus the rank of the order, 0 to 719.
    // 720 is thus the next slot choice with the corners still in order: corner 5 goes to slot 6.
    EXPECT_EQ(cornerCubies(invCorn6Pos(720)), (std::vector<uint32_t>{0, 1, 2, 3, 4, 255, 5, 255}));
    // The largest value, 27 * 720 + 719: the last of the 28 slot choices, slots 2 to 7, with the
    // order of rank 719.
    EXPECT_EQ(cornerCubies(invCorn6Pos(20159)),
              (std::vector<uint32_t>{255, 255, 3, 0, 4, 2, 5, 1}));
    CubieCube c = invCorn6Pos(12345);
    for (const auto &s : c.corners) EXPECT_EQ(s.orientation, 0);
    EXPECT_EQ(edgeCubies(c), edgeCubies(idCube));
}

TEST_F(CoordCubeTest, InvEdge6PosAndInvEdge4PosExamples) {
    EXPECT_EQ(edgeCubies(invEdge6Pos(0)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 255, 255, 255, 255, 255, 255}));
    CubieCube c = invEdge6Pos(400000);
    for (const auto &s : c.edges) EXPECT_EQ(s.orientation, 0);
    EXPECT_EQ(cornerCubies(c), cornerCubies(idCube));
    int markers = 0;
    for (const auto &s : c.edges) markers += s.cubie == 255;
    // Six of the twelve edges are tracked, so six slots hold the marker.
    EXPECT_EQ(markers, 6);
    // The value is 24 times the slice value plus the rank of the order of the four slice edges.
    // Rank 1 swaps FR and FL, and 24 is slice value 1 with rank 0.
    EXPECT_EQ(edgeCubies(invEdge4Pos(1)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, FL, FR, BL, BR}));
    EXPECT_EQ(edgeCubies(invEdge4Pos(24)),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, FR, DB, FL, BL, BR}));
    // invEdge4Pos(24 s) puts FR, FL, BL, BR into the slots of slice value s in that order.
    for (int s = 0; s < 495; s++) {
        CubieCube e = invEdge4Pos(24 * s);
        ASSERT_EQ(slice(e), s);
        std::vector<uint32_t> order;
        for (const auto &slot : e.edges)
            if (slot.cubie >= FR) order.push_back(slot.cubie);
        ASSERT_EQ(order, (std::vector<uint32_t>{FR, FL, BL, BR})) << s;
    }
}

// The rank is built from rotations: for 5 down to 1, count the left rotations of the entries up to
// that place that bring the number home. The counts weigh 120, 24, 6, 2 and 1. For 5 4 3 2 1 0
// each count is 1, so the value is 120 + 24 + 6 + 2 + 1 = 153. For 1 2 3 4 5 0 the 5 needs five
// rotations and the rest none, which gives 600.
TEST_F(CoordCubeTest, Corn6PosPermutationPart) {
    struct Case {
        std::vector<uint32_t> cubies;
        int value;
    };
    const Case cases[] = {{{0, 1, 2, 3, 4, 5}, 0},
                          {{1, 0, 2, 3, 4, 5}, 1},
                          {{5, 0, 1, 2, 3, 4}, 120},
                          {{1, 2, 3, 4, 5, 0}, 600},
                          {{5, 4, 3, 2, 1, 0}, 153}};
    for (const Case &c : cases) {
        CubieCube x = idCube;
        // Slots 6 and 7 keep their own corners, so the six tracked ones fill slots 0 to 5. The
        // slot part is then 0 and the value is the rank alone.
        for (int i = 0; i < 6; i++) x.corners[i].cubie = c.cubies[i];
        EXPECT_EQ(corn6Pos(x), c.value) << c.value;
        // The same order of the tracked edges gives the same value for edge6Pos.
        CubieCube y = idCube;
        for (int i = 0; i < 6; i++) y.edges[i].cubie = c.cubies[i];
        EXPECT_EQ(edge6Pos(y), c.value) << c.value;
    }
}

// The coordinates of the solved cube, the twelve move cubes and R then U.
struct FixedCoords {
    const char *name;
    // Move numbers are 2 * face, plus 1 for the counterclockwise turn, with the faces in the order
    // U, R, F, D, L, B.
    std::vector<int> moves;
    // One parity is enough for corners and edges, since they agree on every cube that turns can
    // reach.
    int twist, flip, slice, corn6Pos, edge6Pos, edge4Pos, parity;
};
// A turn and its inverse share twist, flip and slice but differ in the order parts. After R the
// corner digits are 2 0 0 1 1 0 0, so twist is 2 * 729 + 27 + 9 = 1494. Its edge4Pos is 24 * 367 +
// 16 = 8824, and that of R' is 24 * 367 + 6 = 8814.
const FixedCoords kFixedCoords[] = {
    {"solved", {}, 0, 0, 0, 0, 0, 0, 0},
    {"U", {0}, 0, 0, 0, 6, 6, 0, 1},
    {"U'", {1}, 0, 0, 0, 18, 18, 0, 1},
    {"R", {2}, 1494, 0, 367, 6412, 379224, 8824, 1},
    {"R'", {3}, 1494, 0, 367, 7114, 379266, 8814, 1},
    {"F", {4}, 1236, 550, 230, 354, 103057, 5521, 1},
    {"F'", {5}, 1236, 550, 230, 667, 103561, 5520, 1},
    {"D", {6}, 0, 0, 0, 5664, 5664, 0, 1},
    {"D'", {7}, 0, 0, 0, 1440, 1440, 0, 1},
    {"L", {8}, 412, 0, 139, 2977, 63242, 3339, 1},
    {"L'", {9}, 412, 0, 139, 1034, 153962, 3340, 1},
    {"B", {10}, 137, 137, 79, 2762, 153246, 1904, 1},
    {"B'", {11}, 137, 137, 79, 7806, 334686, 1908, 1},
    {"R U", {2, 0}, 1224, 0, 247, 6450, 378520, 5944, 0},
};

TEST_F(CoordCubeTest, CoordinatesOfFixedCubes) {
    for (const FixedCoords &e : kFixedCoords) {
        const CubieCube c = applyMoves(idCube, e.moves);
        EXPECT_EQ(twist(c), e.twist) << e.name;
        EXPECT_EQ(flip(c), e.flip) << e.name;
        EXPECT_EQ(slice(c), e.slice) << e.name;
        EXPECT_EQ(corn6Pos(c), e.corn6Pos) << e.name;
        EXPECT_EQ(edge6Pos(c), e.edge6Pos) << e.name;
        EXPECT_EQ(edge4Pos(c), e.edge4Pos) << e.name;
        EXPECT_EQ(cornerParity(c), e.parity) << e.name;
        EXPECT_EQ(edgeParity(c), e.parity) << e.name;
    }
}

TEST_F(CoordCubeTest, ParitiesOfRandomCubesAgree) {
    std::mt19937 rng(41);
    for (int n = 0; n < 200; n++) {
        int len = n % 40;
        CubieCube c = randomCube(rng, len);
        // A quarter turn is a cycle of four corners and a cycle of four edges, both odd, so each
        // turn changes both parities.
        EXPECT_EQ(cornerParity(c), len % 2);
        EXPECT_EQ(edgeParity(c), len % 2);
    }
}

TEST_F(CoordCubeTest, CoordinatesStayInRangeForRandomCubes) {
    for (const CubieCube &c : randomCubes(42, 300)) {
        EXPECT_LT(twist(c), 2187);
        EXPECT_LT(flip(c), 2048);
        EXPECT_LT(slice(c), 495);
        EXPECT_LT(corn6Pos(c), 20160);
        EXPECT_GE(edge6Pos(c), 0);
        EXPECT_LT(edge6Pos(c), 665280);
        EXPECT_GE(edge4Pos(c), 0);
        EXPECT_LT(edge4Pos(c), 11880);
        // Dividing by 24 drops the order of the slice edges and leaves the slots they take.
        EXPECT_EQ(edge4Pos(c) / 24, slice(c));
    }
}

// ---- move tables ----

// Both columns of a face undo each other, and four lookups in one column return to v.
template <typename Table> void checkColumns(const Table &table, int rows, const char *name) {
    for (int v = 0; v < rows; v++)
        for (int f = 0; f < 6; f++) {
            int cw = static_cast<int>(table[v][2 * f]), ccw = static_cast<int>(table[v][2 * f + 1]);
            // The range checks come first because cw and ccw are used as row numbers right after
            // them.
            ASSERT_GE(cw, 0) << name << " " << v;
            ASSERT_LT(cw, rows) << name << " " << v;
            ASSERT_GE(ccw, 0) << name << " " << v;
            ASSERT_LT(ccw, rows) << name << " " << v;
            ASSERT_EQ(static_cast<int>(table[cw][2 * f + 1]), v)
                << name << " " << v << " face " << f;
            ASSERT_EQ(static_cast<int>(table[ccw][2 * f]), v) << name << " " << v << " face " << f;
            for (int col : {2 * f, 2 * f + 1}) {
                int w = v;
                for (int i = 0; i < 4; i++) w = static_cast<int>(table[w][col]);
                ASSERT_EQ(w, v) << name << " " << v << " column " << col;
            }
        }
}

TEST_F(CoordCubeTest, MoveTableColumnsUndoEachOther) {
    checkColumns(twistMove, 2187, "twistMove");
    checkColumns(corn6PosMove, 20160, "corn6PosMove");
    checkColumns(edge4PosMove, 11880, "edge4PosMove");
    checkColumns(edge6PosMove, 665280, "edge6PosMove");
}

// The first cube is the solved one, so row 0 of each table is held to the coordinates of the
// move cubes above.
TEST_F(CoordCubeTest, MoveTablesAgreeWithTheCubeProduct) {
    for (const CubieCube &x : randomCubes(43, 500))
        for (int m = 0; m < 12; m++) {
            // The move is multiplied on the right, so it is applied after x. The tables see only
            // the coordinate of x, and the agreement shows that this coordinate and the move
            // settle the result.
            CubieCube y = product(x, moveCube[m]);
            ASSERT_EQ(twistMove[twist(x)][m], twist(y)) << "move " << m;
            ASSERT_EQ(corn6PosMove[corn6Pos(x)][m], corn6Pos(y)) << "move " << m;
            ASSERT_EQ(edge4PosMove[edge4Pos(x)][m], edge4Pos(y)) << "move " << m;
            ASSERT_EQ(edge6PosMove[edge6Pos(x)][m], edge6Pos(y)) << "move " << m;
        }
}

// ---- flip-slice classes ----

TEST_F(CoordCubeTest, RawFlipSliceRepresentatives) {
    // Classes are numbered by their smallest raw value in ascending order. Raw values 3 to 6 are
    // no representatives, so they belong to one of the classes 0 to 2.
    const int32_t first[12] = {0, 1, 2, 7, 8, 10, 11, 14, 24, 25, 26, 28};
    for (int c = 0; c < 12; c++) EXPECT_EQ(rawFlipSliceRep[c], first[c]) << "class " << c;
    // The last representative: slice 292, flip 1962.
    EXPECT_EQ(rawFlipSliceRep[64429], 599978);
    EXPECT_EQ(slice(representativeCube(64429)), 292);
    EXPECT_EQ(flip(representativeCube(64429)), 1962);
    // The order must be strictly ascending: referenceSymFlipSlice finds a class by binary search
    // in this array.
    for (int c = 1; c < N_FLIPSLICE_CLASS; c++)
        ASSERT_LT(rawFlipSliceRep[c - 1], rawFlipSliceRep[c]) << c;
}

TEST_F(CoordCubeTest, FlipSliceClassSizes) {
    std::map<int, int> classesOfSize;
    long total = 0;
    // Marks the raw values already met. No repeats together with a total of 1013760 means that the
    // classes cover each raw value exactly once.
    std::vector<bool> seen(N_FLIPSLICE_RAW, false);
    for (int c = 0; c < N_FLIPSLICE_CLASS; c++) {
        CubieCube r = representativeCube(c);
        ASSERT_EQ(rawFlipSlice(r), rawFlipSliceRep[c]);
        std::set<int32_t> orbit;
        // The set drops equal conjugates, so its size is the number of different raw values in the
        // class. It is below 16 when some symmetries give the same value.
        for (int s = 0; s < 16; s++) orbit.insert(rawFlipSlice(edgeConjugate(r, s)));
        // The representative is the smallest raw value of its class.
        ASSERT_EQ(*orbit.begin(), rawFlipSliceRep[c]) << "class " << c;
        for (int32_t raw : orbit) {
            ASSERT_FALSE(seen[raw]) << "raw " << raw << " in two classes";
            seen[raw] = true;
        }
        classesOfSize[static_cast<int>(orbit.size())]++;
        total += static_cast<long>(orbit.size());
    }
    EXPECT_EQ(total, 1013760);
    // The counts add up to 64430 classes, and size times count adds up to 4 + 32 + 732 + 14640 +
    // 998352 = 1013760.
    EXPECT_EQ(classesOfSize,
              (std::map<int, int>{{1, 4}, {2, 16}, {4, 183}, {8, 1830}, {16, 62397}}));
}

TEST_F(CoordCubeTest, SymFlipSliceOfTheSolvedCubeAndUDTurns) {
    EXPECT_EQ(symFlipSlice(idCube), 0);
    // Turns of U and D flip no edge and keep the slice edges in the slice, so the raw value stays
    // 0.
    for (int m : {0, 1, 6, 7}) EXPECT_EQ(symFlipSlice(moveCube[m]), 0) << mv[m];
}

// The symmetry coordinate recomputed from its definition: smallest raw value over the 16
// conjugates, the smallest symmetry winning ties, and the class of that raw value.
int32_t referenceSymFlipSlice(const CubieCube &x) {
    int32_t best = N_FLIPSLICE_RAW, bestSym = -1;
    for (int s = 0; s < 16; s++) {
        int32_t r = rawFlipSlice(edgeConjugate(x, s));
        // The strict comparison keeps the first symmetry that reaches the minimum, which is the
        // smallest one.
        if (r < best) {
            best = r;
            bestSym = s;
        }
    }
    const int32_t *begin = rawFlipSliceRep, *end = rawFlipSliceRep + N_FLIPSLICE_CLASS;
    const int32_t *p = std::lower_bound(begin, end, best);
    // lower_bound also returns a place for a value that is absent. The result -1 then differs from
    // any real coordinate and the comparison fails.
    if (p == end || *p != best) return -1;
    // The low four bits hold the symmetry and the rest the class, which is why the tests take p &
    // 15 and p >> 4.
    return static_cast<int32_t>(p - begin) * 16 + bestSym;
}

TEST_F(CoordCubeTest, SymFlipSliceOfRandomCubes) {
    for (const CubieCube &x : randomCubes(45, 500)) {
        int32_t p = symFlipSlice(x);
        ASSERT_EQ(p, referenceSymFlipSlice(x));
        // Defining relation.
        ASSERT_EQ(rawFlipSlice(edgeConjugate(x, p & 15)), rawFlipSliceRep[p >> 4]);
    }
}

TEST_F(CoordCubeTest, SymFlipSliceTieTakesTheSmallestSymmetry) {
    // Representatives of small classes have several symmetries reaching the minimum; the
    // coordinate of the representative itself must use symmetry 0.
    for (int c = 0; c < N_FLIPSLICE_CLASS; c += 7)
        ASSERT_EQ(symFlipSlice(representativeCube(c)), c * 16) << c;
    // Conjugates of the representatives of classes with fewer than 16 raw values: their
    // minimum is reached by several symmetries, and the coordinate must name the smallest.
    int checked = 0;
    for (int c = 0; c < N_FLIPSLICE_CLASS && checked < 200; c++) {
        CubieCube r = representativeCube(c);
        std::set<int32_t> orbit;
        for (int s = 0; s < 16; s++) orbit.insert(rawFlipSlice(edgeConjugate(r, s)));
        // A class with 16 different raw values has no ties, so it says nothing about the choice of
        // the symmetry.
        if (orbit.size() == 16) continue;
        for (int s = 1; s < 16; s++) {
            CubieCube y = edgeConjugate(r, s);
            int32_t p = symFlipSlice(y);
            ASSERT_EQ(p, referenceSymFlipSlice(y)) << "class " << c << " sym " << s;
            ASSERT_EQ(p >> 4, c);
        }
        checked++;
    }
    // Guards against a loop that skips everything and passes without a check. There are 4 + 16 +
    // 183 + 1830 = 2033 classes with ties, so 200 can be reached.
    EXPECT_EQ(checked, 200);
}

TEST_F(CoordCubeTest, RowZeroOfSymFlipSliceClassMove) {
    // The entries are class * 16 + symmetry. 334800 is 20925 * 16, so R, F, L and B all lead to
    // class 20925, with symmetries 2, 4, 3 and 0.
    const int32_t row[12] = {0, 0, 334802, 334802, 334804, 334804,
                             0, 0, 334803, 334803, 334800, 334800};
    for (int m = 0; m < 12; m++) EXPECT_EQ(symFlipSliceClassMove[0][m], row[m]) << mv[m];
    // B and B' lead to class 20925 with symmetry 0: their own raw value is its representative.
    EXPECT_EQ(rawFlipSliceRep[20925], 161929);
    EXPECT_EQ(rawFlipSlice(moveCube[10]), 161929);
    EXPECT_EQ(rawFlipSlice(moveCube[11]), 161929);
}

TEST_F(CoordCubeTest, SymFlipSliceClassMoveMatchesItsDefinition) {
    // The comparison with real cubes takes every 61st class, while the range check below covers
    // the whole table.
    for (int c = 0; c < N_FLIPSLICE_CLASS; c += 61) {
        CubieCube r = representativeCube(c);
        for (int m = 0; m < 12; m++)
            ASSERT_EQ(symFlipSliceClassMove[c][m], symFlipSlice(product(r, moveCube[m])))
                << "class " << c << " move " << m;
    }
    for (int c = 0; c < N_FLIPSLICE_CLASS; c++)
        for (int m = 0; m < 12; m++) {
            ASSERT_GE(symFlipSliceClassMove[c][m], 0);
            ASSERT_LT(symFlipSliceClassMove[c][m], N_FLIPSLICE_CLASS * 16);
        }
}

TEST_F(CoordCubeTest, SymFlipSliceMoveAgreesWithTheMovedCube) {
    for (const CubieCube &x : randomCubes(46, 500)) {
        int32_t p = symFlipSlice(x);
        for (int m = 0; m < 12; m++) {
            CubieCube y = product(x, moveCube[m]);
            int32_t q = symFlipSliceMove(p, m);
            // Only the class is compared with symFlipSlice. Where several symmetries reach the
            // minimum, q may name another one than the smallest, so its symmetry is tested by the
            // defining relation instead.
            ASSERT_EQ(q >> 4, symFlipSlice(y) >> 4) << "move " << m;
            ASSERT_EQ(rawFlipSlice(edgeConjugate(y, q & 15)), rawFlipSliceRep[q >> 4])
                << "move " << m;
        }
    }
}

TEST_F(CoordCubeTest, SymFlipSliceMoveAlongASequence) {
    // The coordinate carried by table look-ups along a sequence keeps the defining relation.
    std::mt19937 rng(47);
    for (int n = 0; n < 50; n++) {
        CubieCube c = idCube;
        // 0 is the coordinate of the solved cube. From here on p comes from look-ups alone and is
        // not recomputed from c, so a wrong step would carry on into the later ones.
        int32_t p = 0;
        for (int i = 0; i < 40; i++) {
            int m = static_cast<int>(rng() % 12);
            c = product(c, moveCube[m]);
            p = symFlipSliceMove(p, m);
            ASSERT_EQ(p >> 4, symFlipSlice(c) >> 4);
            ASSERT_EQ(rawFlipSlice(edgeConjugate(c, p & 15)), rawFlipSliceRep[p >> 4]);
        }
    }
}

// ---- the coordinate cube ----

// Random cubes (the first one solved), U, and a cube with every corner twisted and nothing
// else changed.
TEST_F(CoordCubeTest, CoordCubeFieldsAreTheCoordinates) {
    std::vector<CubieCube> cubes = randomCubes(48, 300);
    cubes.push_back(moveCube[0]);
    // 1093 gives seven corners orientation 1 and DRB orientation 2, so twist is the one coordinate
    // that differs from the solved cube.
    cubes.push_back(invTwist(1093));
    for (const CubieCube &x : cubes) {
        CoordCube cc = cubieCubeToCoordCube(x);
        // Here the whole value must match, symmetry included, and not just the class as after
        // symFlipSliceMove.
        EXPECT_EQ(cc.symFlipSlice, symFlipSlice(x));
        EXPECT_EQ(cc.edge6Pos, edge6Pos(x));
        EXPECT_EQ(cc.edge4Pos, edge4Pos(x));
        EXPECT_EQ(cc.twist, twist(x));
        EXPECT_EQ(cc.corn6Pos, corn6Pos(x));
        EXPECT_EQ(cc.cornerParity, cornerParity(x));
    }
}

} // namespace
