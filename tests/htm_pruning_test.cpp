// Tests of the half-turn metric's pruning table against a breadth-first search of its own: over
// the raw coordinate (flip, slice, twist, corner parity), whose moves are read off the cubie
// cube, the first levels exactly, farther states on samples, and the table's whole distribution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "halfturn/halfturn.h"
#include "pruning/pruning.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

class HalfTurnPruningTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initHalfTurnMetricTables(); }
};

// A raw state, packed: ((flip * 495 + slice) * 2187 + twist) * 2 + parity.
using Raw = uint64_t;

Raw pack(int flip, int slice, int twist, int parity) {
    return ((static_cast<Raw>(flip) * N_SLICE + slice) * N_TWIST + twist) * 2 + parity;
}

// The raw coordinates' moves, each from the cube of a value turned by the move.
struct RawMoves {
    std::vector<std::array<uint16_t, N_HTM_MOVE>> flip, slice, twist;
    int parity[N_HTM_MOVE];

    RawMoves() : flip(N_FLIP), slice(N_SLICE), twist(N_TWIST) {
        for (int m = 0; m < N_HTM_MOVE; m++) {
            CubieCube t = faceTurn(m);
            parity[m] = cornerParity(t);
            for (int v = 0; v < N_FLIP; v++)
                flip[v][m] = ::flip(product(invFlip(static_cast<uint16_t>(v)), t));
            for (int v = 0; v < N_SLICE; v++)
                slice[v][m] = ::slice(product(invSlice(static_cast<uint16_t>(v)), t));
            for (int v = 0; v < N_TWIST; v++)
                twist[v][m] = ::twist(product(invTwist(static_cast<uint16_t>(v)), t));
        }
    }

    Raw next(Raw r, int m) const {
        int p = static_cast<int>(r % 2), t = static_cast<int>(r / 2 % N_TWIST);
        int s = static_cast<int>(r / 2 / N_TWIST % N_SLICE),
            f = static_cast<int>(r / 2 / N_TWIST / N_SLICE);
        return pack(flip[f][m], slice[s][m], twist[t][m], p ^ parity[m]);
    }
};

const RawMoves &rawMoves() {
    static const RawMoves moves;
    return moves;
}

Raw rawOf(const CubieCube &c) {
    return pack(flip(c), slice(c), twist(c), cornerParity(c));
}

// The table's view of a raw state: its entry, and the symmetry that carries its flip and slice
// to its class's representative, in whose frame the entry's moves are given.
struct Lookup {
    uint32_t entry;
    int sym;
    int distance() const { return htmEntryDistance(entry); }
    uint32_t closer() const { return htmMaskConjugate(htmEntryMoves(entry), sym); }
};

Lookup lookUp(Raw r) {
    int p = static_cast<int>(r % 2), t = static_cast<int>(r / 2 % N_TWIST);
    int s = static_cast<int>(r / 2 / N_TWIST % N_SLICE),
        f = static_cast<int>(r / 2 / N_TWIST / N_SLICE);
    CubieCube c = invSlice(static_cast<uint16_t>(s));
    CubieCube o = invFlip(static_cast<uint16_t>(f));
    for (int i = 0; i < 12; i++) c.edges[i].orientation = o.edges[i].orientation;
    int32_t sfs = symFlipSlice(c);
    return {*htmMovesCloserEntry(sfs >> 4, sfs & 15, t, p), sfs & 15};
}

// The states of each distance up to kLevels, each level sorted, by a breadth-first search over
// all 18 moves from the target: flip, slice and twist of the solved cube, even corner parity.
const int kLevels = 6;

const std::vector<std::vector<Raw>> &levels() {
    static const std::vector<std::vector<Raw>> found = [] {
        const RawMoves &mv = rawMoves();
        std::vector<std::vector<Raw>> l{{rawOf(idCube)}};
        for (int d = 1; d <= kLevels; d++) {
            std::vector<Raw> next;
            for (Raw r : l[d - 1])
                for (int m = 0; m < N_HTM_MOVE; m++) next.push_back(mv.next(r, m));
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            std::vector<Raw> fresh;
            for (Raw r : next) {
                bool known = std::binary_search(l[d - 1].begin(), l[d - 1].end(), r) ||
                             (d >= 2 && std::binary_search(l[d - 2].begin(), l[d - 2].end(), r));
                if (!known) fresh.push_back(r);
            }
            l.push_back(std::move(fresh));
        }
        return l;
    }();
    return found;
}

bool inLevel(Raw r, int d) {
    if (d < 0 || d > kLevels) return false;
    const std::vector<Raw> &l = levels()[d];
    return std::binary_search(l.begin(), l.end(), r);
}

// ---- the first levels, exactly ----

// Every state the search finds has its distance in the table, and the closer moves of the
// table, carried into the state's frame, are exactly the moves into the level below. All
// states of the levels up to five, and a sample of level six.
TEST_F(HalfTurnPruningTest, FirstLevelsAgreeWithABreadthFirstSearch) {
    const RawMoves &mv = rawMoves();
    std::mt19937 rng(6);
    for (int d = 0; d <= kLevels; d++) {
        const std::vector<Raw> &l = levels()[d];
        ASSERT_FALSE(l.empty()) << "level " << d;
        for (size_t i = 0; i < l.size(); i++) {
            Lookup e = lookUp(l[i]);
            ASSERT_EQ(e.distance(), d) << "raw state " << l[i];
            if (d == kLevels && rng() % 40) continue;
            uint32_t want = 0;
            for (int m = 0; m < N_HTM_MOVE; m++)
                if (inLevel(mv.next(l[i], m), d - 1)) want |= 1u << m;
            ASSERT_EQ(e.closer(), want) << "level " << d << ", raw state " << l[i];
        }
    }
}

// ---- farther states, on samples ----

// For uniformly random cubes: each move changes the distance by at most one, the closer moves
// are exactly those that lower it, and a walk down randomly chosen closer moves of the cube
// itself reaches the target after as many moves as the distance.
TEST_F(HalfTurnPruningTest, RandomCubesAndTheirNeighbours) {
    std::mt19937_64 rng(2024);
    const Raw target = rawOf(idCube);
    int deepest = 0;
    for (int i = 0; i < 5000; i++) {
        CubieCube c = randomCubieCube(rng);
        Lookup e = lookUp(rawOf(c));
        int d = e.distance();
        deepest = std::max(deepest, d);
        uint32_t lower = 0;
        for (int m = 0; m < N_HTM_MOVE; m++) {
            int dn = lookUp(rawOf(product(c, faceTurn(m)))).distance();
            ASSERT_LE(std::abs(dn - d), 1) << "cube " << i << " move " << htmMv[m];
            if (dn == d - 1) lower |= 1u << m;
        }
        ASSERT_EQ(e.closer(), lower) << "cube " << i;
        for (int n = d; n > 0; n--) {
            Lookup x = lookUp(rawOf(c));
            ASSERT_EQ(x.distance(), n) << "cube " << i;
            uint32_t closer = x.closer();
            ASSERT_NE(closer, 0u) << "cube " << i << " at distance " << n;
            int moves[N_HTM_MOVE], k = 0;
            for (int m = 0; m < N_HTM_MOVE; m++)
                if ((closer >> m) & 1) moves[k++] = m;
            c = product(c, faceTurn(moves[rng() % k]));
        }
        ASSERT_EQ(rawOf(c), target) << "cube " << i;
        ASSERT_EQ(lookUp(rawOf(c)).entry, 0u) << "cube " << i;
    }
    // Random cubes lie mostly at distances 9 to 11 of this coordinate.
    EXPECT_GE(deepest, 10);
}

// ---- the whole table ----

// The raw flip-slice values of each class: 16 divided by the symmetries of the sixteen that
// keep its representative's value.
std::vector<int> classSizes() {
    std::vector<int> size(N_FLIPSLICE_CLASS);
    for (int c = 0; c < N_FLIPSLICE_CLASS; c++) {
        CubieCube rep = representativeCube(c);
        int keep = 0;
        for (int s = 0; s < N_SYM_UD; s++) {
            CubieCube x = edgeConjugate(rep, s);
            keep += slice(x) * N_FLIP + flip(x) == rawFlipSliceRep[c];
        }
        size[c] = N_SYM_UD / keep;
    }
    return size;
}

// Every entry read once: no moves beyond the 18, only the target's entry empty, the two corner
// parities of a coset one U turn apart, so at most one apart in distance. Each state stands for
// as many raw states as its class has raw flip-slice values: the counts of the first levels are
// those of the breadth-first search; the cosets of flip, slice and twist, by the smaller
// distance of their two parities, are the known distribution of all 2,217,093,120.
TEST_F(HalfTurnPruningTest, DistributionOfAllStates) {
    std::vector<int> size = classSizes();
    std::vector<uint64_t> raw(32, 0), cosets(32, 0);
    uint64_t beyond = 0, empty = 0, apart = 0;
    for (int t = 0; t < N_TWIST; t++) {
        const uint32_t *row = htmMovesCloserToTarget[t];
        for (int c = 0; c < N_FLIPSLICE_CLASS; c++) {
            uint32_t a = row[2 * c], b = row[2 * c + 1];
            beyond += ((a | b) & ~(HTM_ALL_MOVES | 0xFF000000u)) != 0;
            empty += (a == 0) + (b == 0);
            int da = htmEntryDistance(a), db = htmEntryDistance(b);
            apart += std::abs(da - db) > 1;
            raw[std::min(da, 31)] += size[c];
            raw[std::min(db, 31)] += size[c];
            cosets[std::min({da, db, 31})] += size[c];
        }
    }
    EXPECT_EQ(beyond, 0u);
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(htmMovesCloserToTarget[0][0], 0u);
    EXPECT_EQ(apart, 0u);
    for (int d = 0; d <= kLevels; d++) {
        EXPECT_EQ(raw[d], levels()[d].size()) << "distance " << d;
        // A coset is first found with either parity, or with both at once (counted once).
        uint64_t first = 0;
        for (Raw r : levels()[d])
            first +=
                !inLevel(r ^ 1, d - 1) && !inLevel(r ^ 1, d - 2) && !(inLevel(r ^ 1, d) && r % 2);
        EXPECT_EQ(cosets[d], first) << "distance " << d;
    }
    const uint64_t want[13] = {1,        4,         50,        592,        7156,     87236, 1043817,
                               12070278, 124946368, 821605960, 1199128738, 58202444, 476};
    for (int d = 0; d < 32; d++) EXPECT_EQ(cosets[d], d < 13 ? want[d] : 0) << "distance " << d;
}

} // namespace
