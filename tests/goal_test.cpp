// Tests of what a goal asks for: the named goals and their patterns, the refusals of patterns
// that are no goal, the cubes a goal accepts, the symmetries that keep a goal, and the files of
// its tables (saved, loaded, and refused when damaged or of another table).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "goal/goal.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

class GoalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initStartUpTables(); }
};

CubieCube cubeOf(const char *moves) {
    std::string text = moves;
    return parseCube(text.data()).cube;
}

const char *const SOLVED = "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB";

// A pattern with the stickers of the given facelets as on the solved cube, the centres given.
std::string patternOf(const std::vector<int> &facelets) {
    std::string p(54, '.');
    for (int f = 0; f < 6; f++) p[9 * f + 4] = SOLVED[9 * f + 4];
    for (int i : facelets) p[i] = SOLVED[i];
    return p;
}

TEST_F(GoalTest, NamedGoalsAreTheirPatterns) {
    // The D cross: the four D edges, each with its two stickers.
    EXPECT_EQ(namedGoalPattern("cross"), patternOf({28, 25, 32, 16, 34, 52, 30, 43}));
    EXPECT_EQ(namedGoalPattern("eo"), "");
    EXPECT_EQ(namedGoalPattern("dr"), "");
    EXPECT_EQ(namedGoalPattern("crosses"), "");
    for (const NamedGoal &n : namedGoals) {
        Goal named, pattern;
        ASSERT_EQ(parseGoal(n.name, named), "") << n.name;
        EXPECT_EQ(named.name, n.name);
        std::string p = namedGoalPattern(n.name);
        if (p.empty()) continue;
        ASSERT_EQ(parseGoal(p, pattern), "") << n.name;
        EXPECT_EQ(pattern.name, p);
        EXPECT_EQ(pattern.kind, GoalKind::pieces);
        EXPECT_TRUE(std::equal(named.cornerGiven, named.cornerGiven + 8, pattern.cornerGiven));
        EXPECT_TRUE(std::equal(named.edgeGiven, named.edgeGiven + 12, pattern.edgeGiven));
    }
}

// The stickers a page shows for a goal: those of its cubies, by where the solved cube has them,
// also for a pattern that puts its pieces elsewhere; for eo and dr the stickers that tell
// whether an edge or corner is turned (and, for dr, a middle-layer edge in its layer).
TEST_F(GoalTest, TheStickersAGoalLooksAt) {
    std::vector<int> upDown;
    for (int i = 0; i < 9; i++) upDown.insert(upDown.end(), {i, 27 + i});
    std::vector<int> dr = upDown;
    dr.insert(dr.end(), {21, 23, 48, 50});
    // DR and DL on top, where R2 L2 puts them.
    std::string onTop = patternOf({});
    const std::string shown = cubieCubeToFacelets(cubeOf("R2 L2"));
    for (int e : {UR, UL})
        for (int k = 0; k < 2; k++) onTop[edgeFacelet[e][k]] = shown[edgeFacelet[e][k]];
    const std::string position = cubieCubeToFacelets(cubeOf("R U"));
    struct Case {
        std::string goal, stickers;
    } cases[] = {
        {"eo", patternOf({1, 3, 5, 7, 19, 21, 23, 25, 28, 30, 32, 34, 46, 48, 50, 52})},
        {"dr", patternOf(dr)},
        {onTop, patternOf({edgeFacelet[DR][0], edgeFacelet[DR][1], edgeFacelet[DL][0],
                           edgeFacelet[DL][1]})},
        {position, SOLVED},
    };
    for (const Case &c : cases) {
        Goal g;
        ASSERT_EQ(parseGoal(c.goal, g), "") << c.goal;
        EXPECT_EQ(goalStickers(g), c.stickers) << c.goal;
    }
    for (const NamedGoal &n : namedGoals) {
        Goal g;
        ASSERT_EQ(parseGoal(n.name, g), "");
        if (!namedGoalPattern(n.name).empty()) {
            EXPECT_EQ(goalStickers(g), namedGoalPattern(n.name));
        }
    }
}

TEST_F(GoalTest, TheHelpListsEveryName) {
    for (const NamedGoal &n : namedGoals)
        EXPECT_NE(USAGE_TEXT.find(std::string(22, ' ') + n.name + " "), std::string::npos)
            << n.name;
}

TEST_F(GoalTest, RefusesWhatIsNoGoal) {
    std::string twoU = patternOf({7, 19}), uTwice = patternOf({7, 19, 5, 10});
    twoU[19] = 'U';                    // UF shows "UU"
    uTwice[5] = 'U', uTwice[10] = 'F'; // UR shows the UF edge flipped
    std::string partial = patternOf({7});
    std::string noUD = patternOf({8, 9, 20});
    noUD[8] = 'F', noUD[9] = 'R', noUD[20] = 'L';
    std::string wrongCentre = patternOf({7, 19});
    wrongCentre[4] = 'R';
    std::string twisted = patternOf({});
    for (int c = 0; c < 8; c++)
        for (int k = 0; k < 3; k++) twisted[cornerFacelet[c][k]] = SOLVED[cornerFacelet[c][k]];
    // URF turned in its place, all other corners solved.
    twisted[8] = 'R', twisted[9] = 'F', twisted[20] = 'U';
    std::string swapped = SOLVED;
    std::swap(swapped[7], swapped[5]); // UF and UR exchanged, every piece given
    std::swap(swapped[19], swapped[10]);
    std::string strange = patternOf({});
    strange[10] = 'x';
    struct Case {
        std::string goal, reason;
    } cases[] = {
        {"crosss", "it is neither a goal's name (cross, xcross, 2x2x2, 2x2x3, f2l, corners, eo or "
                   "dr) nor a pattern of 54 characters (it has 6)"},
        {strange, "the character \"x\" at position 11 is neither a face letter (U, R, F, D, L, B) "
                  "nor \".\""},
        {wrongCentre, "the centre of the U face (position 5) is \"R\"; a centre is its face's "
                      "letter or \".\""},
        {partial, "the edge at position UF is given in part (\"U.\"): give all of its stickers or "
                  "none"},
        {twoU, "the edge at position UF shows the colours \"UU\", which no edge has"},
        {noUD, "the corner at position UFR shows the colours \"FLR\": neither the U nor the D "
               "colour, which every corner has"},
        {uTwice, "the edge UF occurs twice, at position UF and at position UR"},
        {twisted, "no cube matches the pattern: a corner is twisted in its place (the corner "
                  "twists add up to 2 modulo 3, not 0); no moves can reach this position"},
        {swapped, "no cube matches the pattern: two cubies are swapped (the corner and edge "
                  "permutations have different parity); no moves can reach this position"},
        {patternOf({}), "the pattern gives no piece; every cube matches it"},
    };
    for (const Case &c : cases) {
        Goal g;
        EXPECT_EQ(parseGoal(c.goal, g), c.reason) << c.goal;
    }
}

TEST_F(GoalTest, AcceptsTheCubesWithTheGoalsPieces) {
    struct Case {
        const char *goal, *moves;
        bool reached;
    } cases[] = {
        {"cross", "U R2 U'", false},
        {"cross", "U L U' D2", false},
        {"cross", "U F2 U2 L'", false},
        {"cross", "", true},
        {"cross", "R U R'", true},
        {"f2l", "U R U' R'", false},
        {"f2l", "U2", true},
        {"xcross", "R U R'", false},
        {"xcross", "L U L'", true},
        {"2x2x2", "R U F", true},
        {"2x2x2", "L", false},
        {"corners", "R U R' U'", false},
        {"eo", "R U L D", true},
        {"eo", "F", false},
        {"eo", "F2 B2", true},
        {"dr", "U R2 D' F2", true},
        {"dr", "R", false},
        {"dr", "F2 U R'", false},
        // The U permutation moves only edges of the U layer.
        {"corners", "R2 U R U R' U' R' U' R' U R'", true},
        {"f2l", "R2 U R U R' U' R' U' R' U R'", true},
        {"cross", "R2 U R U R' U' R' U' R' U R'", true},
    };
    for (const Case &c : cases) {
        Goal g;
        ASSERT_EQ(parseGoal(c.goal, g), "");
        EXPECT_EQ(goalReached(g, cubeOf(c.moves)), c.reached) << c.goal << " after " << c.moves;
    }
    // A pattern that puts pieces elsewhere: the cross edges on U, as x2 would put them.
    Goal up;
    std::string onTop = patternOf({});
    const CubieCube turned = cubeOf("R2 L2");
    std::string shown = cubieCubeToFacelets(turned);
    for (int e : {UR, UL})
        for (int k = 0; k < 2; k++) onTop[edgeFacelet[e][k]] = shown[edgeFacelet[e][k]];
    ASSERT_EQ(parseGoal(onTop, up), "");
    EXPECT_TRUE(goalReached(up, turned));
    EXPECT_TRUE(goalReached(up, cubeOf("R2 L2 D")));
    EXPECT_FALSE(goalReached(up, idCube));
}

TEST_F(GoalTest, SymmetriesKeepTheGoal) {
    struct Case {
        const char *goal;
        int symmetries;
    } cases[] = {
        // 2x2x3: the symmetries that keep the line of the DL and UR edges (the F/B mirror, the
        // D/L mirror and the half turn about that line).
        {"cross", 8}, {"xcross", 2},   {"2x2x2", 6}, {"2x2x3", 4},
        {"f2l", 8},   {"corners", 48}, {"eo", 16},   {"dr", 16},
    };
    for (const Case &c : cases) {
        Goal g;
        ASSERT_EQ(parseGoal(c.goal, g), "");
        uint64_t set = goalSymmetries(g);
        EXPECT_EQ(symCount(set), c.symmetries) << c.goal;
        EXPECT_TRUE(set & 1) << c.goal;
        // Every symmetry of the set carries an accepted cube to an accepted one.
        CubieCube accepted = g.kind == GoalKind::orientation ? cubeOf("R U F2 L D")
                             : g.kind == GoalKind::domino    ? cubeOf("R2 U F2 D'")
                                                             : g.target;
        for (int s = 0; s < N_SYM; s++) {
            if (!(set >> s & 1)) continue;
            EXPECT_TRUE(goalReached(g, cornerConjugate(edgeConjugate(accepted, s), s)))
                << c.goal << " symmetry " << s;
        }
    }
    // The D cross's eight are the symmetries that keep the D face.
    Goal cross;
    parseGoal("cross", cross);
    for (int s = 0; s < N_SYM; s++) {
        bool keepsD = true;
        for (int e : {DR, DF, DL, DB})
            keepsD = keepsD && symCube[s].edges[e].cubie >= DR && symCube[s].edges[e].cubie <= DB;
        EXPECT_EQ(goalSymmetries(cross) >> s & 1, static_cast<uint64_t>(keepsD)) << s;
    }
}

TEST_F(GoalTest, AWholePatternIsAPosition) {
    Goal g;
    const CubieCube t = cubeOf("R U F' D2");
    ASSERT_EQ(parseGoal(cubieCubeToFacelets(t), g), "");
    EXPECT_EQ(g.kind, GoalKind::whole);
    EXPECT_EQ(g.target, t);
    // Seven corners and eleven edges leave one place for the last of each.
    std::string p = cubieCubeToFacelets(t);
    for (int k = 0; k < 3; k++) p[cornerFacelet[DRB][k]] = '.';
    for (int k = 0; k < 2; k++) p[edgeFacelet[BR][k]] = '.';
    ASSERT_EQ(parseGoal(p, g), "");
    EXPECT_EQ(g.kind, GoalKind::whole);
    EXPECT_EQ(g.target, t);
    // relativeTo's cube is solved exactly by the moves that bring the cube to the position.
    const CubieCube x = cubeOf("B2 L U'");
    EXPECT_EQ(relativeTo(x, x), idCube);
    EXPECT_EQ(relativeTo(cubeOf("R U F' D2 L"), t), cubeOf("L"));
}

// Records the table events as words.
struct TableLog : GoalTableEvents {
    std::vector<std::string> log;
    void loading(const std::string &, uint64_t) override { log.push_back("loading"); }
    void loaded() override { log.push_back("loaded"); }
    void refused(const std::string &why) override { log.push_back("refused: " + why); }
    void generating(uint64_t, int) override { log.push_back("generating"); }
    void generated(uint64_t, double, int) override { log.push_back("generated"); }
    void saving(const std::string &) override { log.push_back("saving"); }
    void saved(const std::string &error) override { log.push_back("saved" + error); }
};

// Prepares the goal of the pattern in the directory and returns the events; the tables are
// freed on return, so that the next call does not share them.
std::vector<std::string> prepareIn(const std::string &dir, const std::string &pattern,
                                   std::string *file = nullptr) {
    Goal g;
    EXPECT_EQ(parseGoal(pattern, g), "");
    GoalTableOptions o;
    o.directory = dir;
    o.threads = 4;
    TableLog events;
    PreparedGoal prepared;
    EXPECT_EQ(prepareGoal(g, o, events, prepared), "");
    if (file) *file = dir + "/" + goalTableFile(*prepared.tables.at(0).table);
    return events.log;
}

TEST_F(GoalTest, LargerTablesAreKeptInFilesAndCheckedAsLoaded) {
    char dir[] = "/tmp/qtm-goal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Five edges: the D cross and UF, 190080 x 24 entries, just above what is kept in files.
    std::string five = patternOf({28, 25, 32, 16, 34, 52, 30, 43, 7, 19}), file;
    const std::vector<std::string> made = {"generating", "generated", "saving", "saved"};
    EXPECT_EQ(prepareIn(dir, five, &file), made);
    EXPECT_EQ(prepareIn(dir, five), (std::vector<std::string>{"loading", "loaded"}));
    // One entry changed, then the file cut short, then another table's file under its name.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096 + 12345);
    f.put(3);
    f.close();
    std::vector<std::string> log = prepareIn(dir, five);
    EXPECT_EQ(log.at(1), "refused: its content does not match its hash");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()), made);
    ASSERT_EQ(truncate(file.c_str(), 4096 + 1000), 0);
    log = prepareIn(dir, five);
    EXPECT_EQ(log.at(1), "refused: it has 5096 bytes instead of 4566016");
    std::string other, six = patternOf({28, 25, 32, 16, 34, 52, 30, 43, 5, 10});
    EXPECT_EQ(prepareIn(dir, six, &other), made);
    ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
    log = prepareIn(dir, five);
    EXPECT_EQ(log.at(1), "refused: its header names another table");
    // A small table is generated every time and never saved.
    EXPECT_EQ(prepareIn(dir, namedGoalPattern("cross")),
              (std::vector<std::string>{"generating", "generated"}));
    std::remove(file.c_str());
    EXPECT_EQ(rmdir(dir), 0);
}

} // namespace
