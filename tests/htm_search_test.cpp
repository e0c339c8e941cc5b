// Tests of the optimal search in the half-turn metric against an enumeration of its own: a
// breadth-first search over cubie cubes gives the distance of every position up to four moves
// (and of sampled ones of five), and every sequence of up to five moves that the listing rules
// allow, with the cube it makes, gives each position's solutions of each length, reduced by the
// position's symmetries or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cubiecube/cubiecube.h"
#include "halfturn/halfturn.h"
#include "search/search.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

using Moves = std::vector<int>;

class HalfTurnSearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initHalfTurnMetricTables(); }
};

std::string text(const Moves &s) {
    std::string r;
    for (int m : s) r += std::string(r.empty() ? "" : " ") + htmMv[m];
    return "\"" + r + "\"";
}

// A cube as two words: cubie and orientation of each corner slot, then of each edge slot.
using Key = std::pair<uint64_t, uint64_t>;

Key keyOf(const CubieCube &c) {
    Key k{0, 0};
    for (int i = 0; i < 8; i++)
        k.first |= static_cast<uint64_t>(c.corners[i].cubie * 3 + c.corners[i].orientation)
                   << (5 * i);
    for (int i = 0; i < 12; i++)
        k.second |= static_cast<uint64_t>(c.edges[i].cubie * 2 + c.edges[i].orientation) << (5 * i);
    return k;
}

CubieCube cubeOf(Key k) {
    CubieCube c;
    for (int i = 0; i < 8; i++) {
        int v = static_cast<int>(k.first >> (5 * i) & 31);
        c.corners[i] = {static_cast<uint32_t>(v / 3), static_cast<int8_t>(v % 3)};
    }
    for (int i = 0; i < 12; i++) {
        int v = static_cast<int>(k.second >> (5 * i) & 31);
        c.edges[i] = {static_cast<uint32_t>(v / 2), static_cast<int8_t>(v % 2)};
    }
    return c;
}

// No two turns of one face in a row; of two turns of opposite faces, only U before D, R before
// L and F before B.
bool listable(const Moves &s) {
    for (size_t i = 1; i < s.size(); i++) {
        int a = s[i - 1] / 3, b = s[i] / 3;
        if (a == b || (a >= 3 && b == a - 3)) return false;
    }
    return true;
}

const int kDeepest = 4; // every position up to this many moves
const int kLongest = 5; // sequences up to this many moves

struct World {
    std::vector<std::vector<Key>> level; // the positions of each distance, sorted
    // Every listable sequence of up to kLongest moves with the cube it makes, by cube and then
    // in lexicographic order.
    std::vector<std::pair<Key, Moves>> sequences;

    int distance(Key k) const {
        for (size_t d = 0; d < level.size(); d++)
            if (std::binary_search(level[d].begin(), level[d].end(), k)) return static_cast<int>(d);
        return -1;
    }
    // The listable sequences of the given length that make the cube k, in lexicographic order.
    std::vector<Moves> makers(Key k, size_t length) const {
        std::vector<Moves> r;
        auto it = std::lower_bound(sequences.begin(), sequences.end(), std::make_pair(k, Moves{}));
        for (; it != sequences.end() && it->first == k; ++it)
            if (it->second.size() == length) r.push_back(it->second);
        return r;
    }
};

const World &world() {
    static const World w = [] {
        World w;
        // Breadth-first over all 18 moves, no rules.
        w.level.push_back({keyOf(idCube)});
        for (int d = 1; d <= kDeepest; d++) {
            std::vector<Key> next;
            for (Key k : w.level[d - 1]) {
                CubieCube c = cubeOf(k);
                for (int m = 0; m < N_HTM_MOVE; m++) next.push_back(keyOf(product(c, faceTurn(m))));
            }
            std::sort(next.begin(), next.end());
            next.erase(std::unique(next.begin(), next.end()), next.end());
            std::vector<Key> fresh;
            for (Key k : next)
                if (!std::binary_search(w.level[d - 1].begin(), w.level[d - 1].end(), k) &&
                    (d < 2 || !std::binary_search(w.level[d - 2].begin(), w.level[d - 2].end(), k)))
                    fresh.push_back(k);
            w.level.push_back(std::move(fresh));
        }
        // Depth-first over the listable sequences.
        Moves s;
        auto grow = [&](auto &self, const CubieCube &c) -> void {
            w.sequences.push_back({keyOf(c), s});
            if (s.size() == kLongest) return;
            for (int m = 0; m < N_HTM_MOVE; m++) {
                s.push_back(m);
                if (listable(s)) self(self, product(c, faceTurn(m)));
                s.pop_back();
            }
        };
        grow(grow, idCube);
        std::sort(w.sequences.begin(), w.sequences.end());
        return w;
    }();
    return w;
}

// The symmetries of a cube, from the symmetry cubes: S·c·S⁻¹ = c.
std::vector<int> symmetriesOf(const CubieCube &c) {
    std::vector<int> r;
    for (int s = 0; s < N_SYM; s++)
        if (product(product(symCube[s], c), symCube[invSymIdx[s]]) == c) r.push_back(s);
    return r;
}

// The sequence of the moves S·m·S⁻¹.
Moves image(const Moves &s, int sym) {
    static const auto conj = [] {
        std::vector<std::vector<int>> t(N_HTM_MOVE, std::vector<int>(N_SYM, -1));
        for (int m = 0; m < N_HTM_MOVE; m++)
            for (int y = 0; y < N_SYM; y++) {
                CubieCube x = product(product(symCube[y], faceTurn(m)), symCube[invSymIdx[y]]);
                for (int n = 0; n < N_HTM_MOVE; n++)
                    if (faceTurn(n) == x) t[m][y] = n;
            }
        return t;
    }();
    Moves r;
    for (int m : s) r.push_back(conj[m][sym]);
    return r;
}

// Those of the solutions that no symmetry of the cube maps to a lexicographically smaller one.
std::vector<Moves> reduced(const std::vector<Moves> &solutions, const std::vector<int> &syms) {
    std::vector<Moves> r;
    for (const Moves &s : solutions)
        if (std::none_of(syms.begin(), syms.end(), [&](int y) { return image(s, y) < s; }))
            r.push_back(s);
    return r;
}

// What a search reported.
struct Report : SearchEvents {
    uint64_t symmetries = 0;
    std::vector<Moves> solutions;
    std::vector<int> depths; // the completed bounds
    std::vector<uint64_t> nodes, tests;
    int firstAt = -1, limitBound = -1;
    size_t tasks = 0; // subtrees of the bounds split among threads
    void started(uint64_t s) override { symmetries = s; }
    void solution(const int8_t *moves, int length) override {
        solutions.emplace_back(moves, moves + length);
    }
    void depthCompleted(int d, uint64_t n, uint64_t t) override {
        depths.push_back(d);
        nodes.push_back(n);
        tests.push_back(t);
    }
    void depthSplit(int, size_t n) override { tasks += n; }
    void firstSolutionFound(int d) override { firstAt = d; }
    void depthLimitReached(int bound, int) override { limitBound = bound; }
};

CubieCube cubeOfLine(const std::string &line) {
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    return parseCube(buffer.data()).cube;
}

Report search(const CubieCube &c, int sub, int red, int threads = 1, int limit = MAX_DEPTH) {
    SearchOptions o;
    o.metric = Metric::half;
    o.subOptLev = sub;
    o.symRed = red;
    o.threads = threads;
    Report r;
    solveOptimalUpTo(c, o, r, limit);
    return r;
}

// The completed bounds of a "+" search: one after the other, ending at `last`, with counts that
// never fall.
void expectBounds(const Report &r, int last, const std::string &what) {
    ASSERT_FALSE(r.depths.empty()) << what;
    EXPECT_EQ(r.depths.back(), last) << what;
    for (size_t i = 1; i < r.depths.size(); i++) {
        EXPECT_EQ(r.depths[i], r.depths[i - 1] + 1) << what;
        EXPECT_GE(r.nodes[i], r.nodes[i - 1]) << what;
        EXPECT_GE(r.tests[i], r.tests[i - 1]) << what;
    }
}

uint64_t setOf(const std::vector<int> &syms) {
    uint64_t r = 0;
    for (int s : syms) r |= uint64_t(1) << s;
    return r;
}

// Everything the search reports of the cube that the solutions of length d must undo: `q` is
// the cube they make, so the cube to solve is its inverse.
void checkCube(Key q, int d, bool plusOne) {
    const World &w = world();
    const CubieCube cube = invCubieCube(cubeOf(q));
    const std::vector<Moves> optimal = w.makers(q, static_cast<size_t>(d));
    const std::string what = "the cube solved by " + (optimal.empty() ? "?" : text(optimal[0]));
    // Every position has a listable sequence as short as its distance.
    ASSERT_FALSE(optimal.empty()) << "a cube at distance " << d;
    const std::vector<int> syms = symmetriesOf(cube);
    const std::vector<Moves> optimalReduced = reduced(optimal, syms);

    // The first solution only: the lexicographically first optimal solution.
    Report first = search(cube, -1, 1);
    EXPECT_EQ(first.symmetries, setOf(syms)) << what;
    ASSERT_EQ(first.solutions.size(), 1u) << what;
    EXPECT_EQ(first.solutions[0], optimal[0]) << what << ": " << text(first.solutions[0]);
    EXPECT_EQ(applyFaceTurns(cube, first.solutions[0]), idCube) << what;
    EXPECT_EQ(first.firstAt, d) << what;
    EXPECT_TRUE(first.depths.empty() || first.depths.back() < d) << what;

    // "+ -s" and "+": all optimal solutions, without and with the reduction.
    for (int red : {0, 1}) {
        Report all = search(cube, 0, red);
        EXPECT_EQ(all.solutions, red ? optimalReduced : optimal) << what << ", symRed " << red;
        expectBounds(all, d, what);
        EXPECT_EQ(all.firstAt, -1) << what;
    }
    if (!plusOne) return;
    // "+1": then the solutions one move longer, reduced as well.
    Report more = search(cube, 1, 1);
    std::vector<Moves> want = optimalReduced;
    for (const Moves &s : reduced(w.makers(q, static_cast<size_t>(d + 1)), syms)) want.push_back(s);
    EXPECT_EQ(more.solutions, want) << what << ", +1";
    expectBounds(more, d + 1, what + ", +1");
    for (const Moves &s : more.solutions) EXPECT_EQ(applyFaceTurns(cube, s), idCube) << text(s);
}

// ---- the enumeration itself ----

// The number of positions of each distance, and of listable sequences of each length, are the
// known ones; no sequence of the rules is needed twice for a position within three moves.
TEST_F(HalfTurnSearchTest, TheEnumerationItself) {
    const World &w = world();
    const size_t positions[kDeepest + 1] = {1, 18, 243, 3240, 43239};
    for (int d = 0; d <= kDeepest; d++) EXPECT_EQ(w.level[d].size(), positions[d]) << d;
    const size_t sequences[kLongest + 1] = {1, 18, 243, 3240, 43254, 577368};
    std::vector<size_t> count(kLongest + 1, 0);
    for (const auto &s : w.sequences) count[s.second.size()]++;
    for (int n = 0; n <= kLongest; n++) EXPECT_EQ(count[n], sequences[n]) << n;
    for (const auto &s : w.sequences) {
        if (s.second.size() <= 3) {
            ASSERT_EQ(w.makers(s.first, s.second.size()).size(), 1u) << text(s.second);
        }
    }
    EXPECT_EQ(cubeOf(keyOf(faceTurn(7))), faceTurn(7));
}

// ---- every position up to four moves ----

TEST_F(HalfTurnSearchTest, EveryPositionUpToFourMoves) {
    const World &w = world();
    for (int d = 0; d <= kDeepest; d++)
        for (Key q : w.level[d]) {
            checkCube(q, d, true);
            if (HasFailure()) return;
        }
}

// ---- sampled positions of five moves ----

// Products of random listable five-move sequences that no shorter sequence makes.
TEST_F(HalfTurnSearchTest, SampledPositionsOfFiveMoves) {
    const World &w = world();
    std::mt19937 rng(5);
    int checked = 0;
    while (checked < 3000) {
        Moves s;
        while (s.size() < 5) {
            s.push_back(static_cast<int>(rng() % N_HTM_MOVE));
            if (!listable(s)) s.pop_back();
        }
        Key q = keyOf(applyFaceTurns(idCube, s));
        if (w.distance(q) >= 0) continue;
        checkCube(q, 5, false);
        if (HasFailure()) return;
        checked++;
    }
}

// ---- the solved cube, symmetric cubes, the depth limit, the threads ----

// The solved cube has the empty solution without search; "+1" then searches bound 1, which
// holds no solution, and "+5" bounds 1 to 5, none of which holds one either (no listable
// sequence of up to five moves leaves the cube solved).
TEST_F(HalfTurnSearchTest, TheSolvedCube) {
    EXPECT_EQ(world().makers(keyOf(idCube), 1).size() + world().makers(keyOf(idCube), 5).size(),
              0u);
    Report first = search(idCube, -1, 1);
    EXPECT_EQ(first.solutions, std::vector<Moves>{Moves{}});
    EXPECT_EQ(first.firstAt, 0);
    for (int sub : {0, 1, 5}) {
        Report r = search(idCube, sub, 1);
        EXPECT_EQ(r.solutions, std::vector<Moves>{Moves{}}) << "+" << sub;
        std::vector<int> bounds;
        for (int b = 0; b <= sub; b++) bounds.push_back(b);
        EXPECT_EQ(r.depths, bounds) << "+" << sub;
    }
}

// A cube that needs a bound beyond the limit: the bounds up to the limit, then the stop.
TEST_F(HalfTurnSearchTest, DepthLimit) {
    CubieCube c = cubeOfLine("U2 D2 F2 B2 L2 R2");
    for (int sub : {-1, 0, 1}) {
        Report r = search(c, sub, 1, 1, 4);
        EXPECT_TRUE(r.solutions.empty()) << sub;
        EXPECT_EQ(r.limitBound, 5) << sub;
        ASSERT_FALSE(r.depths.empty()) << sub;
        EXPECT_EQ(r.depths.back(), 4) << sub;
    }
}

// Deeper cubes, whose bounds from nine on are split among threads: the same report and counts
// on one thread and on several, in the modes each takes seconds at most in.
TEST_F(HalfTurnSearchTest, SeveralThreadsReportTheSame) {
    using Modes = std::vector<std::pair<int, int>>; // subOptLev, symRed
    const Modes all = {{-1, 1}, {0, 1}, {0, 0}, {1, 1}};
    const std::pair<const char *, Modes> cases[] = {
        {"F B U D R L F B U D R L", {{-1, 1}, {0, 1}}},               // 16 symmetries, 12 moves
        {"U' D F2 U B R U2 D' L' B2 U2 F D R", all},                  // 14 moves
        {"B U D2 R' L D' R' D' R F' U R2 L' U R", {{-1, 1}, {0, 1}}}, // 15 moves
    };
    for (const auto &[line, modes] : cases) {
        CubieCube c = cubeOfLine(line);
        for (auto [sub, red] : modes) {
            Report one = search(c, sub, red, 1);
            EXPECT_EQ(one.tasks, 0u);
            ASSERT_FALSE(one.solutions.empty()) << line;
            for (const Moves &x : one.solutions) ASSERT_EQ(applyFaceTurns(c, x), idCube) << text(x);
            for (int threads : {2, 5}) {
                Report many = search(c, sub, red, threads);
                std::string what = std::string(line) + ": subOptLev " + std::to_string(sub) +
                                   ", symRed " + std::to_string(red) + ", " +
                                   std::to_string(threads) + " threads";
                EXPECT_GE(many.tasks, 2u) << what;
                EXPECT_EQ(many.solutions, one.solutions) << what;
                EXPECT_EQ(many.depths, one.depths) << what;
                EXPECT_EQ(many.nodes, one.nodes) << what;
                EXPECT_EQ(many.tests, one.tests) << what;
            }
        }
    }
}

} // namespace
