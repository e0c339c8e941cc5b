// The big tables of the half-turn metric on two small models of the same code (flip-slice class
// x twist, and flip-slice class x corner layer split with slice order parity, over the 18
// moves), coded with a base as the solver's tables are: their levels and codes against a
// breadth-first and an iterative-deepening search of the raw coset space, whose half turns are
// two quarter turns there, and the search with the table, which must report what it reports
// without it but for the counts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "bigtable_checks.h"
#include "parallel/parallel.h"
#include "qtm/qtm.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

enum class Model { twist, split };

const char *nameOf(Model m) {
    return m == Model::twist ? "twist" : "split";
}

// Allocates t for the model and sets its factors and base: the three levels above the base hold
// most of its states, and its farthest level lies beyond them.
void allocateModel(BigTable &t, Model m) {
    CosetFactor a = m == Model::twist ? twistFactor() : trivialFactor();
    CosetFactor b = m == Model::split ? cornerSplitParityFactor() : trivialFactor();
    ASSERT_EQ(allocateBigTable(t, a.size, b.size), "");
    t.a = a;
    t.b = b;
    t.base = m == Model::twist ? 8 : 6;
    useHalfTurns(t);
}

int threadsOfMachine() {
    return std::max(2, static_cast<int>(availableCpus()));
}

// One generated table per model, kept for the whole test process.
const BigTable &generated(Model m) {
    static BigTable tables[2];
    BigTable &t = tables[static_cast<int>(m)];
    if (t.codes) return t;
    allocateModel(t, m);
    BigTableEvents quiet;
    EXPECT_EQ(generateBigTable(t, threadsOfMachine(), quiet), "");
    return t;
}

class HalfTurnBigTableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initHalfTurnMetricTables();
        initFlipSliceToSym(4);
    }
};

// The first levels of the raw space, state by state, and random states of every level: the
// generation's counts and codes, and the codes of the distances that a search finds.
TEST_F(HalfTurnBigTableTest, LevelsAndDistancesAreThoseOfTheRawSpace) {
    const BigTable &t = generated(Model::split);
    RawSpace space(t);
    Levels bfs = breadthFirstLevels(space, 5);
    EXPECT_EQ(bfs.wrongCodes, 0u);
    EXPECT_EQ(bfs.counts, std::vector<uint64_t>(t.levelCounts.begin(), t.levelCounts.begin() + 6));
    uint64_t sum = 0;
    for (uint64_t n : t.levelCounts) sum += n;
    EXPECT_EQ(sum, t.states);
    std::mt19937_64 rng(5);
    std::vector<int> seenAt(12, 0);
    for (int k = 0; k < 200; k++) {
        uint64_t i = rng() % t.states;
        int d = searchedDistance(space, space.stateOf(i));
        ASSERT_EQ(bigTableCode(t, i), codeOfDistance(t.base, d)) << "state " << i;
        seenAt[d]++;
    }
    EXPECT_GT(seenAt[8], 0); // the sample reaches the bulk of the table
    EXPECT_GT(seenAt[7] + seenAt[9], 0);
}

// The search's table set to a model.
void useModel(Model m) {
    const BigTable &t = generated(m);
    freeBigTable(bigTable);
    allocateModel(bigTable, m);
    std::memcpy(bigTable.codes, t.codes, 8 * bigTableWords(t.states));
    bigTable.levelCounts = t.levelCounts;
    bigTable.hash = t.hash;
    EXPECT_EQ(initNearDistance(threadsOfMachine()), "");
}

using Record = SearchRecord;

Record solve(const CubieCube &c, int sub, int red, int threads, bool big) {
    return recordSearch(c, sub, red, threads, big, Metric::half, 14);
}

// Every cube in every mode on one and on four threads (with a split of the depth among them
// from bound 9 on): the solutions, their order and the depth lines are those of the search
// without the table. The twist model prunes without the pruning table's masks below the root,
// the split model with them, and with fewer nodes in all.
TEST_F(HalfTurnBigTableTest, SearchReportsTheSameWithTheTable) {
    const std::vector<const char *> cubes = {
        "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR", // solved
        "U2",                                                                  // one half turn
        "U D'",                            // two commuting turns
        "R U2",                            // 2f
        "U2 D2 F2 B2 L2 R2",               // 48 symmetries
        "R L' U D' F B'",                  // 4 symmetries
        "R U' F2 D' L B2 R' F",            // 8f
        "F L2 D' B R' U2 F' L B D2 R'",    // 11f
        "U R2 F' L D B' R' U2 F L' D2 B2", // 12f
    };
    std::vector<Record> plains;
    for (Model m : {Model::twist, Model::split}) {
        useModel(m);
        NodeTotals n = compareWithTable(cubes, plains, std::string(nameOf(m)) + " model", solve);
        // The twist model lacks the corner parity, which the pruning table has.
        if (m == Model::split) {
            EXPECT_LT(n.big, n.plain);
        }
    }
}

} // namespace
