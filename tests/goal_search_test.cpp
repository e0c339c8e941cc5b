// Tests of the search to a goal in both metrics against a breadth-first search and an
// enumeration of their own: each goal's distance from scrambles by a breadth-first search over
// the states of the goal's pieces (tracked here by cubie and slot, apart from the goal module),
// every solution of a few positions against every sequence the listing rules allow, the D
// cross's published level counts, the same report on any thread count, the goals that are the
// plain search (a pattern of every piece, a goal with a position), and a stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "halfturn/halfturn.h"
#include "qtm/qtm.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

using Moves = std::vector<int>;

class GoalSearchTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initBothMetricTables(); }
};

CubieCube cubeOf(const char *moves) {
    std::string t = moves;
    return parseCube(t.data()).cube;
}

int moveCount(Metric metric) {
    return metric == Metric::half ? N_HTM_MOVE : N_MOVE;
}

CubieCube afterMove(const CubieCube &c, Metric metric, int m) {
    return product(c, metric == Metric::half ? faceTurn(m) : moveCube[m]);
}

CubieCube afterMoves(CubieCube c, Metric metric, const Moves &s) {
    for (int m : s) c = afterMove(c, metric, m);
    return c;
}

// Whether move b may follow move a in a listed sequence: no face twice in a row but a quarter
// turn's clockwise turn twice (a half turn, in the quarter-turn metric), and of two turns of
// opposite faces only U before D, R before L, F before B.
bool mayFollow(Metric metric, int a, int b) {
    const int per = metric == Metric::half ? 3 : 2;
    const int fa = a / per, fb = b / per;
    if (fa >= 3 && fb == fa - 3) return false;
    return fa != fb || (metric == Metric::quarter && a == b && a % 2 == 0);
}

bool listable(Metric metric, const Moves &s) {
    for (size_t i = 1; i < s.size(); i++) {
        if (!mayFollow(metric, s[i - 1], s[i])) return false;
        if (i >= 2 && s[i] == s[i - 1] && s[i] == s[i - 2]) return false;
    }
    return true;
}

std::string text(Metric metric, const Moves &s) {
    std::string t;
    for (int m : s)
        t += std::string(t.empty() ? "" : " ") + (metric == Metric::half ? htmMv[m] : mv[m]);
    return "\"" + t + "\"";
}

// A goal as this test sees it: the slots whose pieces must be as on a cube `as` (the solved cube
// for the named goals), or a subgroup.
struct TestGoal {
    std::string goal; // as parseGoal reads it
    std::vector<int> corners, edges;
    CubieCube as = idCube;
    bool subgroupEo = false, subgroupDr = false;
};

// The named goals' pieces, from their descriptions.
TestGoal namedTestGoal(const std::string &name) {
    if (name == "cross") return {name, {}, {DF, DR, DB, DL}};
    if (name == "xcross") return {name, {DFR}, {DF, DR, DB, DL, FR}};
    if (name == "2x2x2") return {name, {DBL}, {DL, DB, BL}};
    if (name == "2x2x3") return {name, {DBL, DLF}, {DL, DB, DF, BL, FL}};
    if (name == "f2l") return {name, {DFR, DLF, DBL, DRB}, {DR, DF, DL, DB, FR, FL, BL, BR}};
    if (name == "corners") return {name, {URF, UFL, ULB, UBR, DFR, DLF, DBL, DRB}, {}};
    TestGoal g{name, {}, {}};
    g.subgroupEo = name == "eo";
    g.subgroupDr = name == "dr";
    return g;
}

// A pattern of the pieces at the given slots as the cube `as` shows them.
TestGoal patternTestGoal(const CubieCube &as, std::vector<int> corners, std::vector<int> edges) {
    std::string shown = cubieCubeToFacelets(as), p(54, '.');
    for (int f = 0; f < 6; f++) p[9 * f + 4] = shown[9 * f + 4];
    for (int c : corners)
        for (int k = 0; k < 3; k++) p[cornerFacelet[c][k]] = shown[cornerFacelet[c][k]];
    for (int e : edges)
        for (int k = 0; k < 2; k++) p[edgeFacelet[e][k]] = shown[edgeFacelet[e][k]];
    return {p, corners, edges, as};
}

bool accepted(const TestGoal &g, const CubieCube &c) {
    if (g.subgroupEo || g.subgroupDr) {
        for (int i = 0; i < 12; i++)
            if (c.edges[i].orientation || (g.subgroupDr && (i >= FR) != (c.edges[i].cubie >= FR)))
                return false;
        for (int i = 0; i < 8 && g.subgroupDr; i++)
            if (c.corners[i].orientation) return false;
        return true;
    }
    for (int s : g.corners)
        if (c.corners[s].cubie != g.as.corners[s].cubie ||
            c.corners[s].orientation != g.as.corners[s].orientation)
            return false;
    for (int s : g.edges)
        if (c.edges[s].cubie != g.as.edges[s].cubie ||
            c.edges[s].orientation != g.as.edges[s].orientation)
            return false;
    return true;
}

// The state of what the goal looks at, which the moves carry on by itself: where each of its
// cubies is and how it is turned; for eo the edges' orientations, for dr also the corners' and
// the slots of the middle-layer edges.
uint64_t stateOf(const TestGoal &g, const CubieCube &c) {
    uint64_t k = 0;
    if (g.subgroupEo || g.subgroupDr) {
        for (int i = 0; i < 12; i++) k = k << 1 | c.edges[i].orientation;
        for (int i = 0; i < 12 && g.subgroupDr; i++) k = k << 1 | (c.edges[i].cubie >= FR);
        for (int i = 0; i < 8 && g.subgroupDr; i++) k = k << 2 | c.corners[i].orientation;
        return k;
    }
    for (int s : g.corners)
        for (int i = 0; i < 8; i++)
            if (c.corners[i].cubie == g.as.corners[s].cubie)
                k = k << 5 | (i * 3 + c.corners[i].orientation);
    for (int s : g.edges)
        for (int i = 0; i < 12; i++)
            if (c.edges[i].cubie == g.as.edges[s].cubie)
                k = k << 5 | (i * 2 + c.edges[i].orientation);
    return k;
}

// The distance of the cube to the goal, breadth first over the goal's states.
int distanceBreadthFirst(const TestGoal &g, const CubieCube &cube, Metric metric) {
    std::unordered_map<uint64_t, bool> seen{{stateOf(g, cube), true}};
    std::vector<CubieCube> level = {cube};
    for (int d = 0;; d++) {
        std::vector<CubieCube> next;
        for (const CubieCube &c : level) {
            if (accepted(g, c)) return d;
            for (int m = 0; m < moveCount(metric); m++) {
                CubieCube n = afterMove(c, metric, m);
                if (seen.emplace(stateOf(g, n), true).second) next.push_back(n);
            }
        }
        level = std::move(next);
    }
}

// Every listed sequence of the given length that brings the cube to the goal, in the order of
// the search (move index by move index).
void enumerate(const TestGoal &g, const CubieCube &c, Metric metric, Moves &s, int length,
               std::vector<Moves> &out) {
    if (static_cast<int>(s.size()) == length) {
        if (accepted(g, c)) out.push_back(s);
        return;
    }
    for (int m = 0; m < moveCount(metric); m++) {
        s.push_back(m);
        if (listable(metric, s)) enumerate(g, afterMove(c, metric, m), metric, s, length, out);
        s.pop_back();
    }
}

// A random listed sequence of the given length.
Moves scramble(std::mt19937 &rng, Metric metric, int length) {
    Moves s;
    while (static_cast<int>(s.size()) < length) {
        s.push_back(static_cast<int>(rng() % moveCount(metric)));
        if (!listable(metric, s)) s.pop_back();
    }
    return s;
}

// What a search reports.
struct Report : SearchEvents {
    uint64_t symmetries = 0;
    std::vector<Moves> solutions;
    std::vector<std::string> lines; // every event in order, with its counts
    void started(uint64_t s) override {
        symmetries = s;
        lines.push_back("started " + std::to_string(s));
    }
    void solution(const int8_t *moves, int length) override {
        solutions.push_back(Moves(moves, moves + length));
        std::string t = "solution";
        for (int i = 0; i < length; i++) {
            t += ' ';
            t += std::to_string(moves[i]);
        }
        lines.push_back(t);
    }
    void depthCompleted(int d, uint64_t n, uint64_t t) override {
        lines.push_back("depth " + std::to_string(d) + " " + std::to_string(n) + " " +
                        std::to_string(t));
    }
    void firstSolutionFound(int d) override { lines.push_back("first " + std::to_string(d)); }
};

PreparedGoal prepare(const std::string &goal, Metric metric) {
    Goal g;
    EXPECT_EQ(parseGoal(goal, g), "") << goal;
    GoalTableOptions o;
    o.threads = 8;
    o.metric = metric;
    GoalTableEvents quiet;
    PreparedGoal p;
    EXPECT_EQ(prepareGoal(g, o, quiet, p), "") << goal;
    return p;
}

Report solve(const CubieCube &c, const PreparedGoal &goal, Metric metric, int subOptLev,
             int symRed = 1, int threads = 4) {
    SearchOptions o;
    o.metric = metric;
    o.subOptLev = subOptLev;
    o.symRed = symRed;
    o.threads = threads;
    Report r;
    solveGoal(c, goal, o, r);
    return r;
}

const Metric METRICS[] = {Metric::quarter, Metric::half};

TEST_F(GoalSearchTest, DistancesAgainstBreadthFirst) {
    // Scrambles of five quarter turns or four face turns, or random positions where the
    // goal's states are few.
    struct Case {
        const char *goal;
        bool scrambled;
        int count;
    } cases[] = {
        {"cross", false, 4}, {"2x2x2", false, 4}, {"eo", false, 6}, {"xcross", true, 3},
        {"2x2x3", true, 3},  {"f2l", true, 3},    {"dr", true, 3},  {"corners", true, 3},
    };
    std::mt19937 rng(2027);
    for (Metric metric : METRICS)
        for (const Case &c : cases) {
            const TestGoal g = namedTestGoal(c.goal);
            const PreparedGoal goal = prepare(c.goal, metric);
            for (int i = 0; i < c.count; i++) {
                std::mt19937_64 wide(rng());
                const int length = metric == Metric::half ? 4 : 5;
                const CubieCube cube =
                    c.scrambled ? afterMoves(idCube, metric, scramble(rng, metric, length))
                                : randomCubieCube(wide);
                const int d = distanceBreadthFirst(g, cube, metric);
                Report r = solve(cube, goal, metric, -1);
                ASSERT_EQ(r.solutions.size(), 1u) << c.goal;
                EXPECT_EQ(static_cast<int>(r.solutions[0].size()), d) << c.goal;
                EXPECT_TRUE(accepted(g, afterMoves(cube, metric, r.solutions[0])))
                    << c.goal << " " << text(metric, r.solutions[0]);
            }
        }
}

// The solutions of the search without the reduction are every listed sequence to the goal of
// each length in turn; with it, those that no reported symmetry maps to a smaller sequence, as
// the plain search reduces (an image may break the listing rules, so not every class keeps a
// solution), and each image of these that the rules allow is a solution.
TEST_F(GoalSearchTest, SolutionsAgainstEnumeration) {
    std::mt19937 rng(7);
    const CubieCube t = cubeOf("R U F' L2 D B'");
    const TestGoal goals[] = {
        namedTestGoal("cross"),
        namedTestGoal("2x2x2"),
        namedTestGoal("eo"),
        namedTestGoal("dr"),
        namedTestGoal("f2l"),
        // A corner and two edges placed elsewhere and turned, as the cube t has them there.
        patternTestGoal(t, {DFR}, {UR, BL}),
    };
    for (Metric metric : METRICS)
        for (const TestGoal &g : goals) {
            const PreparedGoal goal = prepare(g.goal, metric);
            // A symmetric cube (U2 D2 has 16 symmetries) and short scrambles, whose every
            // sequence up to a level longer than optimal can be listed.
            std::vector<CubieCube> cubes = {cubeOf("U2 D2")};
            for (int i = 0; i < 2; i++)
                cubes.push_back(afterMoves(idCube, metric,
                                           scramble(rng, metric, metric == Metric::half ? 4 : 3)));
            for (const CubieCube &cube : cubes) {
                const int d = distanceBreadthFirst(g, cube, metric),
                          levels = metric == Metric::half ? 1 : 2;
                if (d == 0) continue;
                std::vector<Moves> all;
                for (int length = d; length <= d + levels; length++) {
                    Moves s;
                    enumerate(g, cube, metric, s, length, all);
                }
                Report unreduced = solve(cube, goal, metric, 1, 0);
                EXPECT_EQ(unreduced.solutions, all) << g.goal;
                Report reduced = solve(cube, goal, metric, 1, 1);
                EXPECT_EQ(reduced.symmetries, unreduced.symmetries);
                EXPECT_EQ(reduced.symmetries & ~getSymmetries(cube), 0u);
                std::vector<Moves> firsts;
                for (const Moves &s : all) {
                    bool least = true;
                    for (int k = 0; k < N_SYM; k++) {
                        if (!(reduced.symmetries >> k & 1)) continue;
                        Moves image;
                        for (int m : s)
                            image.push_back(metric == Metric::half ? htmMoveConjugate[m][k]
                                                                   : moveConjugate[m][k]);
                        least = least && !(image < s);
                        const bool kept =
                            std::find(reduced.solutions.begin(), reduced.solutions.end(), s) !=
                            reduced.solutions.end();
                        if (kept && listable(metric, image)) {
                            EXPECT_TRUE(std::find(all.begin(), all.end(), image) != all.end())
                                << g.goal << " " << text(metric, image);
                        }
                    }
                    if (least) firsts.push_back(s);
                }
                EXPECT_EQ(reduced.solutions, firsts) << g.goal;
            }
        }
}

TEST_F(GoalSearchTest, TheCrossHasItsPublishedLevels) {
    // The D cross's positions at each distance in face turns, as published, and the counts of a
    // breadth-first search of this test's own in both metrics.
    const std::vector<uint64_t> published = {1, 15, 158, 1394, 9809, 46381, 97254, 34966, 102};
    const TestGoal g = namedTestGoal("cross");
    for (Metric metric : METRICS) {
        std::unordered_map<uint64_t, bool> seen{{stateOf(g, idCube), true}};
        std::vector<CubieCube> level = {idCube};
        std::vector<uint64_t> counts;
        while (!level.empty()) {
            counts.push_back(level.size());
            std::vector<CubieCube> next;
            for (const CubieCube &c : level)
                for (int m = 0; m < moveCount(metric); m++) {
                    CubieCube n = afterMove(c, metric, m);
                    if (seen.emplace(stateOf(g, n), true).second) next.push_back(n);
                }
            level = std::move(next);
        }
        if (metric == Metric::half) {
            EXPECT_EQ(counts, published);
        }
        const PreparedGoal goal = prepare("cross", metric);
        ASSERT_EQ(goal.tables.size(), 1u);
        EXPECT_EQ(goal.tables[0].table->levels, counts);
    }
}

TEST_F(GoalSearchTest, SameReportOnAnyThreadCount) {
    struct Case {
        const char *goal;
        Metric metric;
        int length, subOptLev, symRed;
    } cases[] = {
        {"f2l", Metric::half, 10, 0, 1},       {"f2l", Metric::quarter, 14, -1, 1},
        {"dr", Metric::quarter, 0, 0, 0},      {"2x2x3", Metric::half, 12, 1, 1},
        {"xcross", Metric::quarter, 0, -1, 1},
    };
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        const PreparedGoal goal = prepare(c.goal, c.metric);
        std::mt19937_64 wide(rng());
        const CubieCube cube = c.length
                                   ? afterMoves(idCube, c.metric, scramble(rng, c.metric, c.length))
                                   : randomCubieCube(wide);
        Report one = solve(cube, goal, c.metric, c.subOptLev, c.symRed, 1);
        for (int threads : {3, 8})
            EXPECT_EQ(solve(cube, goal, c.metric, c.subOptLev, c.symRed, threads).lines, one.lines)
                << c.goal << " on " << threads << " threads";
        // The bounds that are split among threads were reached.
        EXPECT_GE(one.solutions.at(0).size(), 7u) << c.goal;
    }
}

TEST_F(GoalSearchTest, APositionIsThePlainSearch) {
    const CubieCube t = cubeOf("R U F' L2 D B'"), x = cubeOf("F R' U2 L B D'");
    for (Metric metric : METRICS) {
        SearchOptions o;
        o.metric = metric;
        o.subOptLev = 0;
        o.threads = 4;
        for (const CubieCube &to : {t, idCube}) {
            const PreparedGoal whole = prepare(cubieCubeToFacelets(to), metric);
            EXPECT_TRUE(whole.tables.empty());
            Report plain, viaGoal, viaTo;
            solveOptimal(relativeTo(x, to), o, plain);
            solveGoal(x, whole, o, viaGoal);
            SolveTarget target;
            target.hasTo = true;
            target.to = to;
            solveToTarget(x, target, o, viaTo);
            EXPECT_EQ(viaGoal.lines, plain.lines);
            EXPECT_EQ(viaTo.lines, plain.lines);
            for (const Moves &s : plain.solutions) EXPECT_EQ(afterMoves(x, metric, s), to);
        }
        // The solved cube's pattern is the plain search of the cube itself.
        Report plain, viaGoal;
        solveOptimal(x, o, plain);
        solveGoal(x, prepare(cubieCubeToFacelets(idCube), metric), o, viaGoal);
        EXPECT_EQ(viaGoal.lines, plain.lines);
    }
}

TEST_F(GoalSearchTest, AGoalWithAPositionPutsThePiecesWhereThePositionHasThem) {
    const CubieCube t = cubeOf("R U F' L2 D B'"), x = cubeOf("F R' U2 L");
    TestGoal asT = namedTestGoal("cross");
    asT.as = t;
    for (Metric metric : METRICS) {
        const PreparedGoal cross = prepare("cross", metric);
        SolveTarget target;
        target.goal = &cross;
        target.hasTo = true;
        target.to = t;
        SearchOptions o;
        o.metric = metric;
        o.subOptLev = 0;
        Report r;
        solveToTarget(x, target, o, r);
        ASSERT_FALSE(r.solutions.empty());
        for (const Moves &s : r.solutions) {
            EXPECT_EQ(static_cast<int>(s.size()), distanceBreadthFirst(asT, x, metric));
            EXPECT_TRUE(accepted(asT, afterMoves(x, metric, s))) << text(metric, s);
        }
    }
}

TEST_F(GoalSearchTest, AStopEndsTheSearchWithinTheSolutionsOfABound) {
    // The stop comes with the first solution: no other one of its bound is reported, nor any
    // of the bounds after it (where the search within two levels of the optimum has hundreds
    // more), on one thread or several.
    struct StopAtFirst : Report {
        std::atomic<bool> stop{false};
        void solution(const int8_t *moves, int length) override {
            Report::solution(moves, length);
            stop = true;
        }
    };
    std::mt19937_64 rng(1);
    const CubieCube cube = randomCubieCube(rng);
    for (Metric metric : METRICS) {
        const PreparedGoal cross = prepare("cross", metric);
        for (int threads : {1, 4}) {
            StopAtFirst r;
            SearchOptions o;
            o.metric = metric;
            o.subOptLev = 2;
            o.threads = threads;
            o.stop = &r.stop;
            EXPECT_TRUE(solveGoal(cube, cross, o, r).stopped);
            EXPECT_EQ(r.solutions.size(), 1u) << threads << " threads";
            EXPECT_GT(solve(cube, cross, metric, 2, 1, threads).solutions.size(), 100u);
        }
    }
}

} // namespace
