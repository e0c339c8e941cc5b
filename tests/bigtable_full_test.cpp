// Checks of the big table itself, file "pruntable-big" in the working directory (4.9 GB; see
// the README for how to make it): the first levels and sampled distances against independent
// searches of its coset space, and the codes against the level counts. Without the file every
// test is skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "bigtable/bigtable.h"
#include "bigtable_checks.h"
#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "tables.h"

namespace {

// The table as the solver loads it, checked on loading; null when there is no file.
const BigTable *loaded() {
    static BigTable t;
    static bool tried = false;
    if (tried) return t.codes ? &t : nullptr;
    tried = true;
    struct stat st;
    if (stat(BIG_TABLE_FILE, &st) != 0) return nullptr;
    initAllTables();
    CosetFactor a = twistFactor(), b = cornerSplitParityFactor();
    EXPECT_EQ(allocateBigTable(t, a.size, b.size), "");
    t.a = a;
    t.b = b;
    BigTableLoadResult r = loadBigTable(t, BIG_TABLE_FILE, availableCpus());
    EXPECT_EQ(r.status, BigTableLoad::loaded) << r.reason;
    if (r.status != BigTableLoad::loaded) freeBigTable(t);
    return t.codes ? &t : nullptr;
}

#define NEED_TABLE(t)                                                                              \
    const BigTable *t = loaded();                                                                  \
    if (!t) GTEST_SKIP() << "no " << BIG_TABLE_FILE << " in the working directory"

TEST(BigTableFullTest, FirstLevelsAsABreadthFirstSearchFindsThem) {
    NEED_TABLE(t);
    Levels bfs = breadthFirstLevels(RawSpace(*t), 7);
    EXPECT_EQ(bfs.wrongCodes, 0u);
    EXPECT_EQ(bfs.counts,
              std::vector<uint64_t>(t->levelCounts.begin(), t->levelCounts.begin() + 8));
}

// Random states: the walk down the codes and an iterative-deepening search of the raw coset
// space, pruned by the pruning table's distance without parity, agree.
TEST(BigTableFullTest, SampledDistancesAreThoseOfASearch) {
    NEED_TABLE(t);
    RawSpace space(*t);
    auto byPruningTable = [](RawState s) {
        CubieCube c = invSlice(static_cast<uint16_t>(s.flipSlice / N_FLIP));
        CubieCube o = invFlip(static_cast<uint16_t>(s.flipSlice % N_FLIP));
        for (int i = 0; i < 12; i++) c.edges[i].orientation = o.edges[i].orientation;
        CoordCube cc{};
        cc.symFlipSlice = symFlipSlice(c);
        cc.twist = static_cast<int16_t>(s.a);
        int best = 99;
        for (int p = 0; p < 2; p++) {
            cc.cornerParity = static_cast<int16_t>(p);
            best = std::min(best, static_cast<int>(distanceToTarget(cc)));
        }
        return best;
    };
    std::mt19937_64 rng(3);
    std::vector<int> seenAt(t->levelCounts.size(), 0);
    for (int k = 0; k < 200; k++) {
        uint64_t i = rng() % t->states;
        int d = bigTableDistance(*t, i);
        ASSERT_EQ(d, searchedDistance(space, space.stateOf(i), byPruningTable)) << "state " << i;
        seenAt[d]++;
    }
    EXPECT_GT(seenAt[12], 0);
    EXPECT_GT(seenAt[13], 0);
}

TEST(BigTableFullTest, CodesMatchTheLevelCounts) {
    NEED_TABLE(t);
    std::vector<uint64_t> byCode(4, 0);
    for (size_t d = 0; d < t->levelCounts.size(); d++) byCode[d % 3] += t->levelCounts[d];
    EXPECT_EQ(codeCounts(*t, availableCpus()), byCode);
}

} // namespace
