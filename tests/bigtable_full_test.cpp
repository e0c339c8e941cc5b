// Checks of the big and the huge table themselves, files "pruntable-big" (4.9 GB) and
// "pruntable-huge" (14.8 GB) in the working directory (see the README for how to make them):
// the first levels and the codes of sampled states against independent searches of their coset
// spaces, and the codes against the level counts. A tier without its file has its tests skipped; run
// one tier per process (--gtest_filter='*/big' or '*/huge'), as each table stays loaded.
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

// The tier's table as the solver loads it, checked on loading; null when there is no file.
const BigTable *loaded(BigTier tier) {
    static BigTable tables[2];
    static bool tried[2];
    const int k = tier == BigTier::huge;
    BigTable &t = tables[k];
    if (tried[k]) return t.codes ? &t : nullptr;
    tried[k] = true;
    const BigTierInfo &info = bigTierInfo(tier);
    struct stat st;
    if (stat(info.file, &st) != 0) return nullptr;
    initAllTables();
    CosetFactor a = twistFactor(), b = tier == BigTier::huge ? cornerSplitSliceClassFactor()
                                                             : cornerSplitParityFactor();
    EXPECT_EQ(allocateBigTable(t, a.size, b.size), "");
    t.a = a;
    t.b = b;
    t.expectedHash = info.hash;
    t.base = info.base;
    BigTableLoadResult r = loadBigTable(t, info.file, availableCpus());
    EXPECT_EQ(r.status, BigTableLoad::loaded) << r.reason;
    if (r.status != BigTableLoad::loaded) freeBigTable(t);
    return t.codes ? &t : nullptr;
}

class BigTableFullTest : public ::testing::TestWithParam<BigTier> {};

#define NEED_TABLE(t)                                                                              \
    const BigTable *t = loaded(GetParam());                                                        \
    if (!t) GTEST_SKIP() << "no " << bigTierInfo(GetParam()).file << " in the working directory"

TEST_P(BigTableFullTest, FirstLevelsAsABreadthFirstSearchFindsThem) {
    NEED_TABLE(t);
    Levels bfs = breadthFirstLevels(RawSpace(*t), 7);
    EXPECT_EQ(bfs.wrongCodes, 0u);
    EXPECT_EQ(bfs.counts,
              std::vector<uint64_t>(t->levelCounts.begin(), t->levelCounts.begin() + 8));
}

// Random states: their codes are those of the distances that an iterative-deepening search of
// the raw coset space finds, pruned by the pruning table's distance without parity.
TEST_P(BigTableFullTest, SampledDistancesAreThoseOfASearch) {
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
    std::vector<int> seenAt(20, 0);
    for (int k = 0; k < 200; k++) {
        uint64_t i = rng() % t->states;
        int d = searchedDistance(space, space.stateOf(i), byPruningTable);
        ASSERT_EQ(bigTableCode(*t, i), codeOfDistance(t->base, d)) << "state " << i;
        seenAt[d]++;
    }
    EXPECT_GT(seenAt[12], 0);
    EXPECT_GT(seenAt[13], 0);
}

TEST_P(BigTableFullTest, CodesMatchTheLevelCounts) {
    NEED_TABLE(t);
    std::vector<uint64_t> byCode(4, 0);
    for (size_t d = 0; d < t->levelCounts.size(); d++)
        byCode[codeOfDistance(t->base, static_cast<int>(d))] += t->levelCounts[d];
    EXPECT_EQ(codeCounts(*t, availableCpus()), byCode);
}

INSTANTIATE_TEST_SUITE_P(Tiers, BigTableFullTest, ::testing::Values(BigTier::big, BigTier::huge),
                         [](const ::testing::TestParamInfo<BigTier> &i) {
                             return std::string(bigTierInfo(i.param).name);
                         });

} // namespace
