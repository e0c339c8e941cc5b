// Tests of the optimal search: everything it reports in every mode, checked against all solutions
// that an independent meet-in-the-middle enumeration finds, the symmetry reduction, the
// stopping rules, the depth limit and the threaded search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "pruning/pruning.h"
#include "search/search.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

using Moves = std::vector<int>;

class SearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initAllTables(); }
};

// Move names separated by blanks; a "2" after a name turns that face twice.
Moves parseMoves(const std::string &text) {
    Moves r;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        int m = static_cast<int>(std::string("URFDLB").find(w[0])) * 2;
        if (w.size() > 1 && w[1] == '\'') m++;
        r.push_back(m);
        if (w.size() > 1 && w[1] == '2') r.push_back(m);
    }
    return r;
}

// The rules of generated sequences: no move followed by its inverse, nothing of the same face
// after an anticlockwise turn, no U, R or F right after D, L or B, no three equal moves.
bool obeysMoveRules(const Moves &s) {
    for (size_t i = 1; i < s.size(); i++) {
        int a = s[i - 1], b = s[i];
        if (a / 2 == b / 2 && (a != b || a % 2 == 1)) return false;
        if (a / 2 >= 3 && b / 2 == a / 2 - 3) return false;
        if (i >= 2 && s[i - 2] == a && a == b) return false;
    }
    return true;
}

// The symmetries of a cube, from the symmetry cubes themselves: S·c·S⁻¹ = c.
std::vector<int> symmetriesOf(const CubieCube &c) {
    std::vector<int> r;
    for (int s = 0; s < 48; s++)
        if (product(product(symCube[s], c), symCube[invSymIdx[s]]) == c) r.push_back(s);
    return r;
}

Moves image(const Moves &s, int sym) {
    Moves r;
    for (int m : s) r.push_back(moveConjugate[m][sym]);
    return r;
}

bool noImageIsSmaller(const Moves &s, const std::vector<int> &syms) {
    for (int sym : syms)
        if (image(s, sym) < s) return false;
    return true;
}

// ---- all solutions of a given length, independently of the search ----

// A cube packed into two words: cubie and orientation of every slot.
struct Key {
    uint64_t corners, edges;
    bool operator<(const Key &o) const {
        return corners != o.corners ? corners < o.corners : edges < o.edges;
    }
    bool operator==(const Key &o) const { return corners == o.corners && edges == o.edges; }
};

Key keyOf(const CubieCube &c) {
    Key k{0, 0};
    for (const auto &s : c.corners)
        k.corners = k.corners << 5 | s.cubie << 2 | static_cast<uint64_t>(s.orientation);
    for (const auto &s : c.edges)
        k.edges = k.edges << 5 | s.cubie << 1 | static_cast<uint64_t>(s.orientation);
    return k;
}

// Calls f(sequence, start·sequence) for every sequence of n moves that obeys the move rules.
template <class F> void eachSequence(const CubieCube &start, int n, F f) {
    Moves s;
    std::vector<CubieCube> at{start};
    auto rec = [&](auto &self) -> void {
        if (static_cast<int>(s.size()) == n) {
            f(s, at.back());
            return;
        }
        for (int m = 0; m < 12; m++) {
            s.push_back(m);
            if (obeysMoveRules(s)) {
                at.push_back(product(at.back(), moveCube[m]));
                self(self);
                at.pop_back();
            }
            s.pop_back();
        }
    };
    rec(rec);
}

// Every sequence of length n (at least 1) that obeys the move rules and solves c, sorted. A
// solution a·b of c has c·a = b⁻¹, so the two halves meet at one cube.
std::vector<Moves> allSolutions(const CubieCube &c, int n) {
    struct Half {
        Key key;
        uint32_t moves; // four bits a move, the first move lowest
    };
    std::vector<Half> second;
    eachSequence(idCube, n / 2, [&](const Moves &b, const CubieCube &x) {
        uint32_t packed = 0;
        for (size_t i = 0; i < b.size(); i++) packed |= static_cast<uint32_t>(b[i]) << (4 * i);
        second.push_back({keyOf(invCubieCube(x)), packed});
    });
    std::sort(second.begin(), second.end(),
              [](const Half &x, const Half &y) { return x.key < y.key; });
    std::vector<Moves> r;
    eachSequence(c, n - n / 2, [&](const Moves &a, const CubieCube &x) {
        Key k = keyOf(x);
        auto it = std::lower_bound(second.begin(), second.end(), k,
                                   [](const Half &h, const Key &k) { return h.key < k; });
        for (; it != second.end() && it->key == k; ++it) {
            Moves s = a;
            for (int i = 0; i < n / 2; i++)
                s.push_back(static_cast<int>(it->moves >> (4 * i) & 15));
            if (obeysMoveRules(s)) r.push_back(s);
        }
    });
    std::sort(r.begin(), r.end());
    return r;
}

// ---- running the search and reading its events ----

std::string solutionLine(const Moves &s) {
    std::string r;
    for (int m : s) r += std::string(mv[m]) + " ";
    return r + " (" + std::to_string(s.size()) + "q*)\n";
}

struct DepthLine {
    unsigned depth;
    uint64_t nodes, tests;
    std::string text; // its line in the log
};

// What one search reported: its events in order as lines of a log ("symmetries N", a solution
// as its moves and length, "depth D NODES TESTS", "first solution at D", "depth limit: bound B,
// limit L"), and the same sorted by kind.
struct Report : SearchEvents {
    std::string log;
    uint64_t symmetries = 0;
    std::vector<DepthLine> depths;
    std::vector<Moves> solutions;  // in the order reported
    std::vector<std::string> rest; // the lines of the last two kinds
    size_t tasks = 0;              // subtrees of the bounds split among threads, not in the log
    SearchStats stats{};

    void started(uint64_t s) override {
        symmetries = s;
        log += "symmetries " + std::to_string(symCount(s)) + "\n";
    }
    void depthSplit(int, size_t n) override { tasks += n; }
    void solution(const int8_t *moves, int length) override {
        Moves s(moves, moves + length);
        solutions.push_back(s);
        log += solutionLine(s);
    }
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override {
        DepthLine d{static_cast<unsigned>(depth), nodes, tests,
                    "depth " + std::to_string(depth) + " " + std::to_string(nodes) + " " +
                        std::to_string(tests) + "\n"};
        depths.push_back(d);
        log += d.text;
    }
    void firstSolutionFound(int depth) override {
        other("first solution at " + std::to_string(depth));
    }
    void depthLimitReached(int bound, int limit) override {
        other("depth limit: bound " + std::to_string(bound) + ", limit " + std::to_string(limit));
    }
    void other(const std::string &line) {
        rest.push_back(line);
        log += line + "\n";
    }
};

// Runs the search with the given settings and returns what it reported.
Report report(const CubieCube &c, int sub, int red, int limit = MAX_DEPTH, int threads = 1) {
    SearchOptions o;
    o.subOptLev = sub;
    o.symRed = red;
    o.threads = threads;
    Report r;
    r.stats = solveOptimalUpTo(c, o, r, limit);
    return r;
}

// ---- the cubes ----

struct Case {
    const char *name;
    const char *moves; // a scramble that gives the cube
    int symmetries;    // the cube's symmetry count
    int optimum;       // the length of its shortest solutions
};

const Case kCases[] = {
    {"U", "U", 4, 1},
    {"UD", "U D", 8, 2},
    {"RU", "R U", 1, 2},
    {"HalfTurns", "U2 D2 F2 B2 L2 R2", 48, 12},
    {"Moves8", "R U' F D' L B' R' F", 1, 8},
    {"Moves9", "L F' D R' B U' L' D F", 1, 9},
    {"Moves10", "R' D B L' U F' D' B R U", 1, 10},
    {"Moves11", "F L D' B R' U F' L B D R'", 1, 11},
    {"Moves12", "U R F' L D B' R' U' F L' D B", 1, 12},
};

// What the independent enumeration says about a cube, computed once per cube.
struct Truth {
    CubieCube cube;
    std::vector<int> syms;
    int optimum;
    std::vector<Moves> optimal;        // every optimal solution the rules allow
    std::vector<Moves> optimalReduced; // those that no symmetry maps to a smaller one
    std::vector<Moves> next;           // solutions two moves longer, when cheap (optimum <= 10)
    bool haveNext;
    int firstBound; // the depth the search starts with
};

const Truth &truthOf(const Case &c) {
    static std::map<std::string, Truth> cache;
    auto it = cache.find(c.name);
    if (it != cache.end()) return it->second;
    Truth t;
    t.cube = applyMoves(idCube, parseMoves(c.moves));
    t.syms = symmetriesOf(t.cube);
    int n = cornerParity(t.cube) ? 1 : 2;
    while ((t.optimal = allSolutions(t.cube, n)).empty()) n += 2;
    t.optimum = n;
    for (const Moves &s : t.optimal)
        if (noImageIsSmaller(s, t.syms)) t.optimalReduced.push_back(s);
    t.haveNext = n + 2 <= 12;
    if (t.haveNext) t.next = allSolutions(t.cube, n + 2);
    // The three views: the cube and its images under the diagonal rotation, once and twice.
    CubieCube v = t.cube;
    int bound = distanceToTarget(cubieCubeToCoordCube(v));
    for (int x = 1; x < 3; x++) {
        v = cornerConjugate(edgeConjugate(v, 16), 16);
        bound = std::max(bound, static_cast<int>(distanceToTarget(cubieCubeToCoordCube(v))));
    }
    t.firstBound = bound == 0 ? 2 : bound;
    return cache[c.name] = t;
}

std::string symmetryLine(int n) {
    return "symmetries " + std::to_string(n) + "\n";
}

class SearchCubeTest : public SearchTest, public ::testing::WithParamInterface<Case> {};

// The depth lines run from the first bound in steps of two to `last`, with counts that never
// fall.
void expectDepthLines(const std::vector<DepthLine> &depths, int first, int last) {
    ASSERT_EQ(depths.size(), static_cast<size_t>((last - first) / 2 + 1));
    for (size_t i = 0; i < depths.size(); i++) {
        EXPECT_EQ(depths[i].depth, first + 2 * i);
        if (i > 0) {
            EXPECT_GE(depths[i].nodes, depths[i - 1].nodes) << "depth " << depths[i].depth;
            EXPECT_GE(depths[i].tests, depths[i - 1].tests) << "depth " << depths[i].depth;
        }
    }
}

TEST_P(SearchCubeTest, TheEnumerationItselfIsSound) {
    const Truth &t = truthOf(GetParam());
    EXPECT_EQ(static_cast<int>(t.syms.size()), GetParam().symmetries);
    EXPECT_EQ(getSymmetries(t.cube), [&] {
        uint64_t set = 0;
        for (int s : t.syms) set |= uint64_t(1) << s;
        return set;
    }());
    ASSERT_FALSE(t.optimal.empty());
    EXPECT_EQ(t.optimum, GetParam().optimum);
    // Every solution and every symmetric image of one solves the cube.
    for (const Moves &s : t.optimal)
        for (int sym : t.syms)
            ASSERT_EQ(applyMoves(t.cube, image(s, sym)), idCube) << solutionLine(s);
}

// "+ -s": every optimal solution the rules allow, in lexicographic order, after the depth lines
// of the shorter bounds and before the depth line of the optimum, which ends the report.
TEST_P(SearchCubeTest, AllOptimalSolutionsWithoutReduction) {
    const Truth &t = truthOf(GetParam());
    Report r = report(t.cube, 0, 0);
    expectDepthLines(r.depths, t.firstBound, t.optimum);
    ASSERT_FALSE(r.depths.empty());
    std::string want = symmetryLine(GetParam().symmetries);
    for (size_t i = 0; i + 1 < r.depths.size(); i++) want += r.depths[i].text;
    for (const Moves &s : t.optimal) want += solutionLine(s);
    want += r.depths.back().text;
    EXPECT_EQ(r.log, want);
    EXPECT_FALSE(r.stats.limitReached);
}

// "+": the optimal solutions that no symmetry of the cube maps to a lexicographically smaller
// sequence; the symmetric images of these are all the others.
TEST_P(SearchCubeTest, AllOptimalSolutionsUpToSymmetry) {
    const Truth &t = truthOf(GetParam());
    Report r = report(t.cube, 0, 1);
    expectDepthLines(r.depths, t.firstBound, t.optimum);
    ASSERT_FALSE(r.depths.empty());
    std::string want = symmetryLine(GetParam().symmetries);
    for (size_t i = 0; i + 1 < r.depths.size(); i++) want += r.depths[i].text;
    for (const Moves &s : t.optimalReduced) want += solutionLine(s);
    want += r.depths.back().text;
    EXPECT_EQ(r.log, want);

    // Every image of a reported solution that the rules allow is a solution of "+ -s". Not
    // every solution is such an image: one whose smaller images all break the rules has no
    // image in the reduced report. For the six half turns, U U D D F F B B R R L L is one: its
    // smaller images put L before R, B before F or D before U, or turn anticlockwise twice.
    std::set<Moves> closure;
    for (const Moves &s : r.solutions)
        for (int sym : t.syms) {
            Moves x = image(s, sym);
            if (obeysMoveRules(x)) closure.insert(x);
        }
    for (const Moves &x : closure)
        EXPECT_TRUE(std::binary_search(t.optimal.begin(), t.optimal.end(), x)) << solutionLine(x);
    if (std::string(GetParam().name) == "HalfTurns") {
        Moves x = parseMoves("U2 D2 F2 B2 R2 L2");
        EXPECT_TRUE(std::binary_search(t.optimal.begin(), t.optimal.end(), x));
        EXPECT_EQ(closure.count(x), 0u);
    }
}

// Default mode, with and without the symmetry filter: the first solution of the "+" report,
// after the same depth lines, then the stop at the first solution; the optimum's depth is not
// reported as completed.
TEST_P(SearchCubeTest, FirstSolutionOnly) {
    const Truth &t = truthOf(GetParam());
    for (int red = 0; red < 2; red++) {
        Report all = report(t.cube, 0, red);
        ASSERT_FALSE(all.solutions.empty());
        std::string want = symmetryLine(GetParam().symmetries);
        for (size_t i = 0; i + 1 < all.depths.size(); i++) want += all.depths[i].text;
        want += solutionLine(all.solutions[0]);
        want += "first solution at " + std::to_string(t.optimum) + "\n";
        EXPECT_EQ(report(t.cube, -1, red).log, want) << "symRed " << red;
    }
}

// "+1": the optimal solutions as in "+", then those two moves longer, each depth with its line.
TEST_P(SearchCubeTest, OneLevelBeyondTheOptimum) {
    const Truth &t = truthOf(GetParam());
    Report r = report(t.cube, 1, 1);
    expectDepthLines(r.depths, t.firstBound, t.optimum + 2);
    ASSERT_GE(r.depths.size(), 2u);
    std::vector<Moves> longer;
    for (const Moves &s : r.solutions)
        if (static_cast<int>(s.size()) == t.optimum + 2) longer.push_back(s);
    for (const Moves &s : longer) {
        EXPECT_EQ(applyMoves(t.cube, s), idCube) << solutionLine(s);
        EXPECT_TRUE(obeysMoveRules(s)) << solutionLine(s);
        EXPECT_TRUE(noImageIsSmaller(s, t.syms)) << solutionLine(s);
    }
    EXPECT_TRUE(std::is_sorted(longer.begin(), longer.end()));
    if (t.haveNext) {
        std::vector<Moves> wantLonger;
        for (const Moves &s : t.next)
            if (noImageIsSmaller(s, t.syms)) wantLonger.push_back(s);
        EXPECT_EQ(longer, wantLonger);
    }
    std::string want = symmetryLine(GetParam().symmetries);
    size_t n = r.depths.size();
    for (size_t i = 0; i + 2 < n; i++) want += r.depths[i].text;
    for (const Moves &s : t.optimalReduced) want += solutionLine(s);
    want += r.depths[n - 2].text;
    for (const Moves &s : longer) want += solutionLine(s);
    want += r.depths[n - 1].text;
    EXPECT_EQ(r.log, want);
}

INSTANTIATE_TEST_SUITE_P(Cubes, SearchCubeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(i.param.name);
                         });

// ---- fixed reports ----

// The cube U with a depth limit of 3: the stopping rule of the mode ends the search at depth
// 1 + 2 levels, and the limit before it for two levels and more.
TEST_F(SearchTest, StoppingRuleOfEveryMode) {
    for (int sub : {-1, 0, 1, 2, 9})
        for (int red : {0, 1}) {
            Report r = report(moveCube[0], sub, red, 3);
            EXPECT_EQ(symCount(r.symmetries), 4);
            if (sub < 0) {
                EXPECT_TRUE(r.depths.empty());
                EXPECT_EQ(r.rest, std::vector<std::string>{"first solution at 1"});
            } else if (sub < 2) {
                expectDepthLines(r.depths, 1, 1 + 2 * sub);
                EXPECT_TRUE(r.rest.empty());
            } else {
                expectDepthLines(r.depths, 1, 3);
                EXPECT_EQ(r.rest, std::vector<std::string>{"depth limit: bound 5, limit 3"});
            }
            EXPECT_EQ(r.stats.limitReached, sub >= 2) << sub << " " << red;
        }
}

TEST_F(SearchTest, WholeReportsOfSmallCubes) {
    EXPECT_EQ(report(moveCube[0], -1, 1).log, "symmetries 4\nU'  (1q*)\nfirst solution at 1\n");
}

// The solved cube has the empty solution, found without search: the default mode ends there,
// "+" and "+ -s" after the line of depth 0. "+6" goes on through the bounds 2 to 10, which
// hold no solution, to the twelve-move sequences that leave the cube solved, with or without
// reduction by its 48 symmetries.
TEST_F(SearchTest, TheSolvedCubeHasTheEmptySolution) {
    const std::string head = "symmetries 48\n (0q*)\n";
    EXPECT_EQ(report(idCube, -1, 1).log, head + "first solution at 0\n");
    for (int red : {0, 1}) EXPECT_EQ(report(idCube, 0, red).log, head + "depth 0 0 0\n") << red;

    std::vector<int> syms = symmetriesOf(idCube);
    std::vector<Moves> all = allSolutions(idCube, 12);
    ASSERT_FALSE(all.empty());
    for (int red : {0, 1}) {
        Report r = report(idCube, 6, red);
        expectDepthLines(r.depths, 0, 12);
        std::string want = head;
        for (size_t i = 0; i + 1 < r.depths.size(); i++) want += r.depths[i].text;
        for (const Moves &s : all)
            if (!red || noImageIsSmaller(s, syms)) want += solutionLine(s);
        EXPECT_EQ(r.log, want + r.depths.back().text) << red;
    }
}

// On several threads the search splits the deeper bounds into subtrees below the fourth
// move, or deeper where that gives too few for the threads (the symmetric cubes here split
// below the fifth or sixth); its report and its counts must be those of the single loop, and
// it must have split (on one thread it never does). The cubes of the table above are no use
// here: the pruning table leads straight to their solutions, in one subtree or none. One
// finds its first solution in a middle subtree of bound 13, and nodes of the split levels
// after the last subtree must not be counted. Another finds its first solution at bound 16
// among thousands of subtrees, so that the later ones are given up; its "+1" search takes
// seconds and is left out.
TEST_F(SearchTest, SeveralThreadsReportTheSame) {
    struct ThreadCase {
        const char *moves;
        bool plusOne; // "+1" as well
    };
    const ThreadCase cases[] = {
        {"U2 D2 F2 B2 L2 R2", true},
        {"R2 L2 U2 D2 F2 B2 U D", true},
        {"F B U D R L F B U D R L", true},
        {"B L' D F2 R U' L2 B' D2 R'", true},
        {"U R2 F' D L2 B U' R F2 L' D' B2", false},
    };
    for (const ThreadCase &c : cases) {
        CubieCube cube = applyMoves(idCube, parseMoves(c.moves));
        std::vector<std::pair<int, int>> modes = {{-1, 1}, {-1, 0}, {0, 1}, {0, 0}};
        if (c.plusOne) modes.push_back({1, 1});
        for (auto [sub, red] : modes) {
            Report one = report(cube, sub, red, MAX_DEPTH, 1);
            EXPECT_EQ(one.tasks, 0u);
            for (int threads : {2, 5}) {
                Report many = report(cube, sub, red, MAX_DEPTH, threads);
                std::string what = std::string(c.moves) + ": subOptLev " + std::to_string(sub) +
                                   " symRed " + std::to_string(red) + " threads " +
                                   std::to_string(threads);
                EXPECT_GE(many.tasks, 2u) << what;
                EXPECT_EQ(many.log, one.log) << what;
                EXPECT_EQ(many.stats.nodes, one.stats.nodes) << what;
                EXPECT_EQ(many.stats.tests, one.stats.tests) << what;
            }
        }
    }
}

// Sets the stop flag when the bound `at` is completed, so that the search is stopped in the next
// one; at -1 it is set from the start.
struct StopAt : Report {
    std::atomic<bool> stop{false};
    int at = -1;
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override {
        Report::depthCompleted(depth, nodes, tests);
        if (depth == at) stop = true;
    }
};

// A stopped search ends in the bound it is in and reports nothing of that bound, neither its
// solutions nor its line, on one thread and on several: stopped from the start, only the
// symmetries; stopped at the bound before the first solution, the report up to that bound.
TEST_F(SearchTest, StopEndsTheSearchInTheBoundItIsIn) {
    CubieCube c = applyMoves(idCube, parseMoves("U R2 F' D L2 B U' R F2 L' D' B2"));
    for (int sub : {-1, 0})
        for (int threads : {1, 4}) {
            Report whole = report(c, sub, 1, MAX_DEPTH, threads);
            ASSERT_FALSE(whole.solutions.empty());
            int before = static_cast<int>(whole.solutions[0].size()) - 2;
            std::string upTo = "depth " + std::to_string(before) + " ";
            size_t line = whole.log.find(upTo);
            ASSERT_NE(line, std::string::npos);
            for (int at : {-1, before}) {
                StopAt r;
                r.at = at;
                r.stop = at < 0;
                SearchOptions o;
                o.subOptLev = sub;
                o.threads = threads;
                o.stop = &r.stop;
                r.stats = solveOptimal(c, o, r);
                std::string what = "subOptLev " + std::to_string(sub) + ", " +
                                   std::to_string(threads) + " threads, stopped at " +
                                   std::to_string(at);
                EXPECT_TRUE(r.stats.stopped) << what;
                EXPECT_FALSE(r.stats.limitReached) << what;
                EXPECT_EQ(r.log, at < 0 ? "symmetries 1\n"
                                        : whole.log.substr(0, whole.log.find('\n', line) + 1))
                    << what;
                // All the solutions of a bound take its whole search, which the stop cuts short.
                if (sub == 0 && at >= 0) {
                    EXPECT_LT(r.stats.nodes, whole.stats.nodes / 2) << what;
                }
            }
        }
}

// A search that would need a bound beyond the limit stops after the last depth it may search,
// and says so; a limit that the optimum reaches changes nothing. The cube of six half turns
// starts at bound 2 and needs 12.
TEST_F(SearchTest, DepthLimit) {
    CubieCube c = applyMoves(idCube, parseMoves("U2 D2 F2 B2 L2 R2"));
    for (int sub = -1; sub <= 1; sub++) {
        Report r = report(c, sub, 1, 6);
        EXPECT_TRUE(r.solutions.empty());
        expectDepthLines(r.depths, 2, 6);
        EXPECT_EQ(r.rest, std::vector<std::string>{"depth limit: bound 8, limit 6"});
        ASSERT_FALSE(r.depths.empty());
        EXPECT_EQ(r.stats.nodes, r.depths.back().nodes);
        EXPECT_EQ(r.stats.tests, r.depths.back().tests);
        EXPECT_TRUE(r.stats.limitReached);
    }
    EXPECT_EQ(report(c, 0, 1, 12).log, report(c, 0, 1).log);
    // "+1" at a limit of the optimum: the optimum is searched, the next level is not.
    Report r = report(c, 1, 1, 12);
    EXPECT_EQ(r.solutions.size(), report(c, 0, 1).solutions.size());
    expectDepthLines(r.depths, 2, 12);
    EXPECT_EQ(r.rest, std::vector<std::string>{"depth limit: bound 14, limit 12"});
    // A first bound beyond the limit is not searched at all.
    CubieCube deep = applyMoves(idCube, parseMoves("R' D B L' U F' D' B R U"));
    Report d = report(deep, 0, 1, 6);
    EXPECT_TRUE(d.solutions.empty());
    EXPECT_TRUE(d.depths.empty());
    EXPECT_EQ(d.rest, std::vector<std::string>{"depth limit: bound 10, limit 6"});
}

// The counts returned are those of the last depth line, or more in the default mode, whose
// last depth is not completed.
TEST_F(SearchTest, ReturnedCounts) {
    CubieCube c = applyMoves(idCube, parseMoves("U2 D2 F2 B2 L2 R2"));
    Report all = report(c, 0, 1);
    ASSERT_FALSE(all.depths.empty());
    EXPECT_EQ(all.stats.nodes, all.depths.back().nodes);
    EXPECT_EQ(all.stats.tests, all.depths.back().tests);
    Report first = report(c, -1, 1);
    ASSERT_FALSE(first.depths.empty());
    EXPECT_GE(first.stats.nodes, first.depths.back().nodes);
    EXPECT_GT(first.stats.tests, first.depths.back().tests);
    EXPECT_LE(first.stats.tests, all.stats.tests);
    EXPECT_FALSE(first.stats.limitReached);
}

} // namespace
