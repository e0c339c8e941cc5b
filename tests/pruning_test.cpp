// Tests of the pruning table (its entries, a breadth-first recount of its first levels and the
// distribution of all cosets by distance), of the move-mask tables and of the distance walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "pruning/pruning.h"
#include "search/search.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

class PruningTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initAllTables(); }
};

// A state of the table: class, twist in the frame of the class representative, parity.
struct State {
    int c, t, p;
};

// Position of a state in the table's own layout, row-major by twist.
uint32_t tableIndex(State s) {
    return static_cast<uint32_t>(s.t) * PRUN_ROW_ENTRIES + 2 * s.c + s.p;
}

State stateAt(uint32_t i) {
    int t = static_cast<int>(i / PRUN_ROW_ENTRIES), e = static_cast<int>(i % PRUN_ROW_ENTRIES);
    return {e / 2, t, e % 2};
}

uint16_t entryOf(State s) {
    return movesCloserToTarget[s.t][2 * s.c + s.p];
}

// The state that move m (in the representative's frame) leads to, normalised to the new class.
State neighbour(State s, int m) {
    int32_t v = symFlipSliceClassMove[s.c][m];
    return {v >> 4, twistConjugate[twistMove[s.t][m]][v & 15], s.p ^ 1};
}

// The distance of a state by following the lowest closer move down to the target; -1 if the
// walk does not end within 30 steps.
int walkDistance(State s) {
    for (int n = 0; n <= 30; n++) {
        uint16_t e = entryOf(s);
        if (e == 0) return n;
        s = neighbour(s, std::countr_zero(e));
    }
    return -1;
}

int cubeDistance(const CubieCube &c) {
    return distanceToTarget(cubieCubeToCoordCube(c));
}

// ---- the pruning table ----

TEST_F(PruningTest, TargetIsTheOnlyEmptyEntryAndNoEntryHasHighBits) {
    EXPECT_EQ(movesCloserToTarget[0][0], 0);
    uint64_t empty = 0, high = 0;
    for (int t = 0; t < N_TWIST; t++)
        for (int e = 0; e < PRUN_ROW_ENTRIES; e++) {
            uint16_t v = movesCloserToTarget[t][e];
            if (v == 0 && (t != 0 || e != 0)) {
                if (empty++ < 5) ADD_FAILURE() << "empty entry at row " << t << " entry " << e;
            }
            if (v > 0x0FFF) {
                if (high++ < 5) ADD_FAILURE() << "entry " << std::hex << v << " at row " << t;
            }
        }
    EXPECT_EQ(empty, 0u);
    EXPECT_EQ(high, 0u);
}

TEST_F(PruningTest, OneFaceTurnOfUOrDFromTheTarget) {
    // Class 0, twist 0, parity 1: only U, U', D and D' lead back.
    EXPECT_EQ(movesCloserToTarget[0][1], 0x00C3);
}

// For a sample of states: a move lowers the distance by one exactly when it is in the entry
// (every other move raises it by one), and any path of closer moves, not only the lowest ones,
// ends at the target after as many moves as the distance.
TEST_F(PruningTest, CloserMovesOfSampledStates) {
    std::mt19937 rng(20240607);
    for (int i = 0; i < 3000; i++) {
        State s = stateAt(static_cast<uint32_t>(rng() % N_STATES));
        int d = walkDistance(s);
        ASSERT_GE(d, 0) << "walk from class " << s.c << " twist " << s.t << " parity " << s.p;
        ASSERT_EQ(d % 2, s.p) << "distance has the parity of the corners";
        uint16_t e = entryOf(s);
        for (int m = 0; m < 12; m++) {
            int dn = walkDistance(neighbour(s, m));
            int want = (e >> m) & 1 ? d - 1 : d + 1;
            ASSERT_EQ(dn, want) << "class " << s.c << " twist " << s.t << " parity " << s.p
                                << " move " << m;
        }
        State x = s;
        int steps = 0;
        for (uint16_t v; (v = entryOf(x)) != 0 && steps <= 30; steps++) {
            int bits[12], n = 0;
            for (int m = 0; m < 12; m++)
                if ((v >> m) & 1) bits[n++] = m;
            x = neighbour(x, bits[rng() % n]);
        }
        ASSERT_EQ(steps, d) << "random closer path from class " << s.c << " twist " << s.t;
    }
}

// For each class: how many raw flip-slice values it holds, and its stabiliser, the symmetries
// (of the sixteen that keep the U-D axis) that map the representative to itself.
struct ClassInfo {
    int size;
    uint16_t stabiliser;
};

std::vector<ClassInfo> classInfo() {
    std::vector<ClassInfo> info(N_FLIPSLICE_CLASS);
    for (int c = 0; c < N_FLIPSLICE_CLASS; c++) {
        CubieCube rep = representativeCube(c);
        int32_t raw[16];
        uint16_t stab = 0;
        for (int s = 0; s < 16; s++) {
            CubieCube x = edgeConjugate(rep, s);
            raw[s] = slice(x) * 2048 + flip(x);
            if (raw[s] == rawFlipSliceRep[c]) stab |= static_cast<uint16_t>(1u << s);
        }
        std::sort(raw, raw + 16);
        info[c] = {static_cast<int>(std::unique(raw, raw + 16) - raw), stab};
    }
    return info;
}

// A plain breadth-first search from the target, forwards over all twelve moves, finds the
// states of each distance up to kLevels; every one of their entries must hold exactly the
// moves that lead into the level below. A class that its stabiliser maps to itself has one
// state for each twist that the stabiliser's symmetries give, all of one distance; a found
// state brings those with it, since a forward step reaches only one of them.
TEST_F(PruningTest, BreadthFirstRecountOfTheFirstLevels) {
    const int kLevels = 8;
    std::vector<ClassInfo> info = classInfo();
    std::unordered_map<uint32_t, int> level;
    std::vector<std::vector<State>> byLevel(1, {State{0, 0, 0}});
    level[0] = 0;
    for (int d = 1; d <= kLevels; d++) {
        byLevel.emplace_back();
        for (State s : byLevel[d - 1])
            for (int m = 0; m < 12; m++) {
                State n = neighbour(s, m);
                for (int k = 0; k < 16; k++) {
                    if (!((info[n.c].stabiliser >> k) & 1)) continue;
                    State e{n.c, twistConjugate[n.t][k], n.p};
                    if (level.emplace(tableIndex(e), d).second) byLevel[d].push_back(e);
                }
            }
    }
    for (int d = 0; d <= kLevels; d++)
        for (State s : byLevel[d]) {
            uint16_t want = 0;
            for (int m = 0; m < 12; m++) {
                auto it = level.find(tableIndex(neighbour(s, m)));
                if (it != level.end() && it->second == d - 1)
                    want |= static_cast<uint16_t>(1u << m);
            }
            ASSERT_EQ(entryOf(s), want)
                << "level " << d << " class " << s.c << " twist " << s.t << " parity " << s.p;
        }
    // The cosets of these levels, counted as in the distribution below.
    const uint64_t want[kLevels + 1] = {1, 4, 34, 312, 2772, 24996, 225949, 2017078, 17554890};
    for (int d = 0; d <= kLevels; d++) {
        uint64_t cosets = 0;
        for (State s : byLevel[d]) {
            auto other = level.find(tableIndex(State{s.c, s.t, s.p ^ 1}));
            if (other == level.end() || other->second > d) cosets += info[s.c].size;
        }
        EXPECT_EQ(cosets, want[d]) << "distance " << d;
    }
}

// The distance of every state, in the table's layout. Each state's walk goes down its lowest
// closer moves until it meets a state already known, and the states passed get their
// distances on the way back, so every state is stepped from once. Two threads share the work;
// they may walk the same states, which then receive the same values.
std::vector<uint8_t> allDistances() {
    const uint8_t unknown = 0xFF;
    std::vector<uint8_t> dist(N_STATES, unknown);
    dist[0] = 0;
    std::atomic<bool> broken{false};
    auto work = [&](uint32_t begin, uint32_t end) {
        uint32_t path[32];
        for (uint32_t i = begin; i < end && !broken; i++) {
            int n = 0;
            uint32_t x = i;
            int base;
            for (;;) {
                base = std::atomic_ref<uint8_t>(dist[x]).load(std::memory_order_relaxed);
                if (base != unknown) break;
                if (n == 31) {
                    broken = true;
                    return;
                }
                path[n++] = x;
                State s = stateAt(x);
                x = tableIndex(neighbour(s, std::countr_zero(entryOf(s))));
            }
            while (n > 0)
                std::atomic_ref<uint8_t>(dist[path[--n]])
                    .store(static_cast<uint8_t>(++base), std::memory_order_relaxed);
        }
    };
    std::thread helper(work, N_STATES / 2, N_STATES);
    work(1, N_STATES / 2);
    helper.join();
    if (broken) dist.clear();
    return dist;
}

// The 2,217,093,120 cosets of twist, flip and slice by distance: a coset's distance is the
// smaller one of its two corner parities, and a state stands for as many cosets as its class
// has raw flip-slice values.
TEST_F(PruningTest, DistributionOfAllCosetsByDistance) {
    std::vector<ClassInfo> info = classInfo();
    uint64_t rawValues = 0;
    for (const ClassInfo &i : info) rawValues += i.size;
    ASSERT_EQ(rawValues, 495u * 2048u);

    std::vector<uint8_t> dist = allDistances();
    ASSERT_EQ(dist.size(), N_STATES) << "a walk down the closer moves does not reach the target";
    std::vector<uint64_t> cosets(16, 0);
    for (int t = 0; t < N_TWIST; t++) {
        const uint8_t *row = &dist[static_cast<size_t>(t) * PRUN_ROW_ENTRIES];
        for (int c = 0; c < N_FLIPSLICE_CLASS; c++)
            cosets[std::min<int>(15, std::min(row[2 * c], row[2 * c + 1]))] += info[c].size;
    }
    const uint64_t want[16] = {1,         4,       34,       312,       2772,      24996,
                               225949,    2017078, 17554890, 139132730, 758147361, 1182378518,
                               117594403, 14072,   0,        0};
    for (int d = 0; d < 16; d++) EXPECT_EQ(cosets[d], want[d]) << "distance " << d;
}

// ---- move masks ----

// The moves allowed after each move: no inverse, nothing of the same face after an anticlockwise
// turn, and after D, L or B nothing of the opposite face U, R or F.
TEST_F(PruningTest, MovesDefaultFollowsTheMoveRules) {
    for (int i = 0; i < 12; i++)
        for (int j = 0; j < 12; j++) {
            int fi = i / 2, fj = j / 2;
            bool inverse = fi == fj && i != j;
            bool afterAnticlockwise = fi == fj && i % 2 == 1;
            bool oppositeAfterDLB = fi >= 3 && fj == fi - 3;
            bool allowed = !inverse && !afterAnticlockwise && !oppositeAfterDLB;
            EXPECT_EQ((movesDefault[i] >> j) & 1, allowed ? 1 : 0) << mv[j] << " after " << mv[i];
        }
}

// The entry at index k of a mask is its lowest move at or after k, or -1; so stepping from
// entry 0 through entry m + 1 visits the mask's moves in increasing order.
TEST_F(PruningTest, NextMoveIsTheLowestMoveFromAnIndex) {
    for (int mask = 0; mask < 4096; mask++)
        for (int k = 0; k <= 12; k++) {
            int want = (mask >> k) ? k + std::countr_zero(static_cast<unsigned>(mask >> k)) : -1;
            ASSERT_EQ(nextMove[mask][k], want) << "mask " << std::hex << mask << " index " << k;
        }
}

// Move n is in the mask carried by s exactly when the move that s maps it to is in the mask:
// the closer moves of a symmetric frame, read in the cube's frame.
TEST_F(PruningTest, MoveBitsConjugateCarriesEachMove) {
    for (int mask = 0; mask < 4096; mask++)
        for (int s = 0; s < 48; s++) {
            uint16_t want = 0;
            for (int n = 0; n < 12; n++)
                if ((mask >> moveConjugate[n][s]) & 1) want |= static_cast<uint16_t>(1u << n);
            ASSERT_EQ(moveBitsConjugate[mask][s], want) << "mask " << mask << " symmetry " << s;
        }
}

// ---- the distance walk ----

TEST_F(PruningTest, DistanceOfSmallCubes) {
    struct Case {
        std::vector<int> moves;
        int distance;
    };
    const Case cases[] = {
        {{}, 0},     {{0}, 1}, // U
        {{0, 6}, 0},           // U D: the parity is back, nothing else changed
        {{2}, 1},              // R
        {{2, 0}, 2},           // R U
        {{0, 0}, 0},           // U U
        {{4, 4}, 0},           // F F keeps twist, flip and slice
    };
    for (const Case &c : cases)
        EXPECT_EQ(cubeDistance(applyMoves(idCube, c.moves)), c.distance) << c.moves.size();
}

// For cubes of random scrambles: the distance is at most the scramble length, each move changes
// it by one, and it falls exactly for the moves of the entry carried into the cube's frame.
TEST_F(PruningTest, DistanceOfRandomCubesAndTheirNeighbours) {
    std::mt19937 rng(7);
    for (int i = 0; i < 300; i++) {
        int len = 1 + static_cast<int>(rng() % 20);
        CubieCube c = idCube;
        for (int k = 0; k < len; k++) c = product(c, moveCube[rng() % 12]);
        CoordCube cc = cubieCubeToCoordCube(c);
        int d = distanceToTarget(cc);
        ASSERT_LE(d, len);
        ASSERT_EQ(d % 2, cc.cornerParity);
        int cls = cc.symFlipSlice >> 4, sym = cc.symFlipSlice & 15;
        uint16_t e = movesCloserToTarget[twistConjugate[cc.twist][sym]][2 * cls + cc.cornerParity];
        uint16_t closer = moveBitsConjugate[e][sym];
        for (int m = 0; m < 12; m++) {
            int want = (closer >> m) & 1 ? d - 1 : d + 1;
            ASSERT_EQ(cubeDistance(product(c, moveCube[m])), want)
                << "scramble " << i << " move " << mv[m];
        }
    }
}

} // namespace
