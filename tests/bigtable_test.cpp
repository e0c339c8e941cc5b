// Tests of the big pruning table on small models of the same code (flip-slice class x twist,
// and flip-slice class x corner layer split with slice order parity or class): the corner
// layer split and slice order coordinates, the generated distances against an independent
// search of the coset space and their codes against the base, the parity rule against the
// pruning table, the file and its checks, and the search with the table, which must report
// what it reports without it but for the counts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "bigtable_checks.h"
#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "symmetry/symmetry.h"
#include "tables.h"

namespace {

// ---- the models ----

// twist: class x twist; split: class x (corner layer split, slice order parity); sliceClass:
// class x (corner layer split, slice order class), the huge table's factor without the twist.
enum class Model { twist, split, sliceClass };

const char *nameOf(Model m) {
    return m == Model::twist ? "twist" : m == Model::split ? "split" : "slice class";
}

// Allocates t for the model and sets its factors.
void allocateModel(BigTable &t, Model m) {
    CosetFactor a = m == Model::twist ? twistFactor() : trivialFactor();
    CosetFactor b = m == Model::split        ? cornerSplitParityFactor()
                    : m == Model::sliceClass ? cornerSplitSliceClassFactor()
                                             : trivialFactor();
    ASSERT_EQ(allocateBigTable(t, a.size, b.size), "");
    t.a = a;
    t.b = b;
}

// What generation and the file report, in order, one line per event.
struct EventLog : BigTableEvents {
    std::vector<std::string> lines;
    std::vector<uint64_t> levels; // n of each level
    void bigLoading() override { lines.push_back("loading"); }
    void bigLoaded() override { lines.push_back("loaded"); }
    void bigLoadRefused(const std::string &reason) override {
        lines.push_back("refused: " + reason);
    }
    void bigGenerating(int) override { lines.push_back("generating"); }
    void bigLevelDone(int d, uint64_t n, uint64_t, uint64_t) override {
        if (d == 0) lines.push_back("levels");
        levels.push_back(n);
    }
    void bigSaving() override { lines.push_back("saving"); }
    void bigSaved(const std::string &error) override {
        lines.push_back(error.empty() ? "saved" : "not saved");
    }
};

// The base of each model's codes: the three levels above it hold most of its states, and its
// farthest levels lie beyond them, as in the solver's tables.
int modelBase(Model m) {
    return m == Model::twist ? 9 : 7;
}

// One generated table per model and thread count, kept for the whole test process: coded with
// the model's base, or with every distance mod 3 (base -1), from which the tests read the exact
// distances by the walk.
const BigTable &generated(Model m, int threads, bool coded = true) {
    static BigTable tables[3][2][2];
    BigTable &t = tables[static_cast<int>(m)][threads > 1][coded];
    if (t.codes) return t;
    allocateModel(t, m);
    if (coded) t.base = modelBase(m);
    EventLog log;
    EXPECT_EQ(generateBigTable(t, threads, log), "");
    EXPECT_EQ(log.levels, t.levelCounts);
    return t;
}

int threadsOfMachine() {
    return std::max(2, static_cast<int>(availableCpus()));
}

class BigTableTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        initAllTables();
        cornerSplitFactor();
        initFlipSliceToSym(4);
    }
};

// ---- the corner layer split ----

TEST_F(BigTableTest, CornerSplitNamesEachChoiceOfFourSlotsOnce) {
    std::set<uint8_t> seen;
    for (int s = 0; s < N_CORNER_SPLIT; s++) {
        CubieCube c = invCornerSplit(static_cast<uint8_t>(s));
        EXPECT_EQ(cornerSplit(c), s);
        int up = 0;
        for (int i = 0; i < 8; i++) up += c.corners[i].cubie <= UBR;
        EXPECT_EQ(up, 4) << s;
        seen.insert(cornerSplit(c));
    }
    EXPECT_EQ(seen.size(), 70u);
    EXPECT_EQ(cornerSplit(idCube), 0);
}

// The tables agree with the cubies of random cubes: the split is carried by the moves and by
// conjugation with the sixteen symmetries. The target is kept by U, U', D and D' and by every
// symmetry, on which the parity rule and the cut of equal views rest.
TEST_F(BigTableTest, CornerSplitTablesFollowTheCubies) {
    std::mt19937 rng(7);
    for (int k = 0; k < 300; k++) {
        CubieCube c = randomCube(rng, 30);
        int s = cornerSplit(c);
        for (int m = 0; m < N_MOVE; m++)
            ASSERT_EQ(cornerSplitMove[s][m], cornerSplit(product(c, moveCube[m]))) << k << " " << m;
        for (int y = 0; y < N_SYM_UD; y++)
            ASSERT_EQ(cornerSplitConjugate[s][y], cornerSplit(cornerConjugate(c, y)))
                << k << " " << y;
    }
    for (int m : {0, 1, 6, 7}) {
        EXPECT_EQ(cornerSplitMove[0][m], 0) << m;
        EXPECT_EQ(twistMove[0][m], 0) << m;
    }
    for (int y = 0; y < N_SYM_UD; y++) EXPECT_EQ(cornerSplitConjugate[0][y], 0) << y;
}

// The factors of split and slice order parity and of split and slice order class follow the
// cubies of random cubes through moves and conjugations, their flips read by the cube's raw
// slice; the target is kept as above. The class refines the parity, its odd elements being 1,
// 2 and 5, and takes all six values.
TEST_F(BigTableTest, SliceOrderFactorsFollowTheCubies) {
    struct Case {
        const char *name;
        CosetFactor f;
        int k; // order values per split
    };
    for (const Case &t : {Case{"parity", cornerSplitParityFactor(), 2},
                          Case{"class", cornerSplitSliceClassFactor(), N_S3}}) {
        const CosetFactor &f = t.f, half = halfTurnFactor(f);
        std::mt19937 rng(9);
        std::vector<int> seen(t.k);
        for (int k = 0; k < 300; k++) {
            CubieCube c = randomCube(rng, 30);
            int v = f.value(c), q = slice(c);
            seen[v % t.k]++;
            ASSERT_EQ(v / t.k, cornerSplit(c)) << t.name << " " << k;
            if (t.k == N_S3) {
                ASSERT_EQ(v % N_S3 == 1 || v % N_S3 == 2 || v % N_S3 == 5, sliceOrderParity(c) == 1)
                    << k;
            }
            for (int m = 0; m < N_MOVE; m++) {
                CubieCube d = product(c, moveCube[m]);
                ASSERT_EQ(factorMove(f, v, q, m), f.value(d)) << t.name << " " << k << " " << m;
                ASSERT_EQ(rawSliceMove[q][m], slice(d)) << k << " " << m;
            }
            // The half-turn metric's factor: each face turned once, twice and three times.
            for (int m = 0; m < N_HTM_MOVE; m++) {
                CubieCube d = c;
                for (int i = 0; i < m % 3 + 1; i++) d = product(d, basicCubeMove[m / 3]);
                ASSERT_EQ(factorMove(half, v, q, m), f.value(d)) << t.name << " " << k << " " << m;
                ASSERT_EQ(htmRawSliceMove[q][m], slice(d)) << k << " " << m;
            }
            for (int y = 0; y < N_SYM_UD; y++)
                ASSERT_EQ(factorConjugate(f, v, q, y),
                          f.value(cornerConjugate(edgeConjugate(c, y), y)))
                    << t.name << " " << k << " " << y;
        }
        for (int n : seen) EXPECT_GT(n, 300 / t.k / 2) << t.name;
        const int q0 = slice(idCube);
        for (int m : {0, 1, 6, 7}) EXPECT_EQ(factorMove(f, 0, q0, m), 0) << t.name << " " << m;
        for (int y = 0; y < N_SYM_UD; y++)
            EXPECT_EQ(factorConjugate(f, 0, q0, y), 0) << t.name << " " << y;
    }
}

// ---- the inverse position's views ----

// A packed cube's raw coordinates and table index are those of its cubie cube, and a move's
// inverse on the left of the inverse is the inverse of the cube after the move.
TEST_F(BigTableTest, PackedCubesGiveTheIndicesOfTheirCubies) {
    for (Model m : {Model::split, Model::sliceClass, Model::twist}) {
        allocateModel(bigTable, m);
        std::mt19937 rng(3);
        for (int k = 0; k < 300; k++) {
            CubieCube c = randomCube(rng, 25);
            PackedCube p = packCube(c);
            ASSERT_EQ(unpackCube(p), c);
            ASSERT_EQ(packedFlip(p), flip(c));
            ASSERT_EQ(packedSlice(p), slice(c));
            ASSERT_EQ(packedTwist(p), twist(c));
            ASSERT_EQ(bigTable.b.packed(p), bigTable.b.value(c)) << nameOf(m) << " " << k;
            ASSERT_EQ(flipSliceToSym[slice(c) * N_FLIP + flip(c)] >> 4, symFlipSlice(c) >> 4) << k;
            ASSERT_EQ(packedEntry(p), bigTableEntry(bigTable, symFlipSlice(c), slice(c),
                                                    bigTable.a.value(c), bigTable.b.value(c)))
                << nameOf(m) << " " << k;
            for (int mv = 0; mv < N_MOVE; mv++)
                ASSERT_EQ(unpackCube(leftMultiply(packedInverseMove[mv], packCube(invCubieCube(c)))),
                          invCubieCube(product(c, moveCube[mv])))
                    << k << " " << mv;
            for (int mv = 0; mv < N_HTM_MOVE; mv++)
                ASSERT_EQ(
                    unpackCube(leftMultiply(htmPackedInverseMove[mv], packCube(invCubieCube(c)))),
                    invCubieCube(product(c, faceTurn(mv))))
                    << k << " half-turn move " << mv;
        }
    }
}

// ---- generation ----

// The first levels of a breadth-first search of the raw coset space, state by state, give
// the generation's level counts and the codes of their states.
TEST_F(BigTableTest, FirstLevelsAsABreadthFirstSearchFindsThem) {
    for (Model m : {Model::split, Model::sliceClass, Model::twist}) {
        const BigTable &t = generated(m, threadsOfMachine());
        Levels bfs = breadthFirstLevels(RawSpace(t), 6);
        EXPECT_EQ(bfs.wrongCodes, 0u) << nameOf(m);
        EXPECT_EQ(bfs.counts,
                  std::vector<uint64_t>(t.levelCounts.begin(), t.levelCounts.begin() + 7))
            << nameOf(m);
    }
}

// Random states of every level: the distance that an iterative-deepening search of the raw
// coset space finds is the one that the walk down the codes of the table without a base gives,
// and the coded table's code is that distance's.
TEST_F(BigTableTest, SampledDistancesAreThoseOfASearch) {
    for (Model m : {Model::split, Model::sliceClass}) {
        const BigTable &t = generated(m, threadsOfMachine()),
                       &exact = generated(m, threadsOfMachine(), false);
        RawSpace space(t);
        std::mt19937_64 rng(11);
        std::vector<int> seenAt(exact.levelCounts.size(), 0);
        for (int k = 0; k < 300; k++) {
            uint64_t i = rng() % t.states;
            int d = searchedDistance(space, space.stateOf(i));
            ASSERT_EQ(bigTableDistance(exact, i), d) << nameOf(m) << " state " << i;
            ASSERT_EQ(bigTableCode(t, i), codeOfDistance(t.base, d)) << nameOf(m) << " " << i;
            seenAt[d]++;
        }
        EXPECT_GT(seenAt[9], 0) << nameOf(m); // the sample reaches the bulk of the table
    }
}

// The number of states of each code that the level counts call for.
std::vector<uint64_t> codesOfLevels(const BigTable &t) {
    std::vector<uint64_t> n(4, 0);
    for (size_t d = 0; d < t.levelCounts.size(); d++)
        n[codeOfDistance(t.base, static_cast<int>(d))] += t.levelCounts[d];
    return n;
}

// The codes count as the levels say; one thread and several give the same table.
TEST_F(BigTableTest, CodesMatchTheLevelCountsOnAnyThreadCount) {
    for (bool coded : {true, false})
        for (Model m : {Model::split, Model::sliceClass, Model::twist}) {
            const BigTable &t = generated(m, threadsOfMachine(), coded);
            EXPECT_EQ(codeCounts(t, 3), codesOfLevels(t)) << nameOf(m) << " " << coded;
            EXPECT_EQ(bigTableHash(t, 3), t.hash) << nameOf(m);
        }
    const BigTable &one = generated(Model::split, 1), &many = generated(Model::split, 5);
    EXPECT_EQ(one.levelCounts, many.levelCounts);
    EXPECT_EQ(one.hash, many.hash);
    EXPECT_EQ(std::memcmp(one.codes, many.codes, 8 * bigTableWords(many.states)), 0);
}

// Every state of the coded table against its exact distance d from the table without a base:
// code 3 at most at the base, d's code from base + 1 to base + 3, and base + 3's beyond, which
// the code alone reads back (codeDistance); the levels up to base + 2 are counted alike, the
// rest together. Along random paths, the bound that childDistance carries from a root read on
// its own never exceeds the distance, and is the distance wherever the code is not 3, and the
// base itself where a path first comes to it from above.
TEST_F(BigTableTest, CodesOfTheBaseDecodeToTheDistances) {
    for (Model m : {Model::split, Model::sliceClass}) {
        const BigTable &t = generated(m, threadsOfMachine()),
                       &exact = generated(m, threadsOfMachine(), false);
        const int b = t.base;
        std::vector<uint64_t> levels(exact.levelCounts.begin(), exact.levelCounts.begin() + b + 3);
        uint64_t farther = 0;
        for (size_t d = b + 3; d < exact.levelCounts.size(); d++) farther += exact.levelCounts[d];
        levels.push_back(farther);
        EXPECT_EQ(t.levelCounts, levels) << nameOf(m);
        ASSERT_GT(farther, 0u) << nameOf(m); // the models have states beyond base + 3

        std::vector<int> distance(t.states);
        std::atomic<uint64_t> wrong{0};
        parallelFor(threadsOfMachine(), static_cast<int64_t>(t.states), 1 << 14,
                    [&](int64_t begin, int64_t end) {
                        for (int64_t i = begin; i < end; i++) {
                            int d = distance[i] = bigTableDistance(exact, i);
                            int code = bigTableCode(t, i);
                            bool ok = code == codeOfDistance(b, d) &&
                                      (d <= b ? code == 3 : codeDistance(b, code) == std::min(d, b + 3));
                            if (!ok) wrong++;
                        }
                    });
        EXPECT_EQ(wrong.load(), 0u) << nameOf(m);

        RawSpace space(t);
        std::mt19937_64 rng(17);
        int exactReads = 0, crossings = 0;
        for (int k = 0; k < 2000; k++) {
            RawState s = space.stateOf(rng() % t.states);
            uint64_t i = space.index(s);
            int code = bigTableCode(t, i), bound = code == 3 ? 0 : codeDistance(b, code);
            for (int step = 0; step < 30; step++) {
                RawState n = space.move(s, static_cast<int>(rng() % space.moves));
                uint64_t j = space.index(n);
                int c = bigTableCode(t, j), nb = childDistance(b, bound, code, c), d = distance[j];
                ASSERT_LE(nb, d) << nameOf(m) << " state " << j;
                if (c != 3) {
                    ASSERT_EQ(nb, std::min(d, b + 3)) << nameOf(m) << " state " << j;
                    exactReads++;
                } else if (code != 3) {
                    ASSERT_EQ(nb, b) << nameOf(m) << " state " << j;
                    crossings++;
                }
                s = n;
                bound = nb;
                code = c;
            }
        }
        EXPECT_GT(crossings, 0) << nameOf(m);
        EXPECT_GT(exactReads, 0) << nameOf(m);
    }
}

// The twist model without parity and the pruning table with it: a state's distance with
// parity is its distance without it, plus one when the parity disagrees. Checked for the
// pruning table's level counts as a whole, and for random states one by one.
TEST_F(BigTableTest, ParityRuleHoldsOnThePruningTable) {
    const BigTable &t = generated(Model::twist, threadsOfMachine(), false);
    // The pruning table's cumulative counts, from its generation lines.
    std::ifstream in(QTM_TEST_DATA "/generation_expected.txt");
    std::vector<uint64_t> cumulative;
    for (std::string line; std::getline(in, line);) {
        unsigned long long found, total;
        if (std::sscanf(line.c_str(), "%llu of %llu entries done.", &found, &total) == 2)
            cumulative.push_back(found);
    }
    ASSERT_EQ(cumulative.size(), t.levelCounts.size());
    // Level d with parity: distance d with the parity of d, and distance d - 1 without it.
    const std::vector<uint64_t> &n = t.levelCounts;
    uint64_t sum = 1;
    for (size_t d = 1; d <= cumulative.size(); d++) {
        sum += (d < n.size() ? n[d] : 0) + n[d - 1];
        EXPECT_EQ(sum, cumulative[d - 1]) << "level " << d;
    }
    std::mt19937_64 rng(5);
    for (int k = 0; k < 20000; k++) {
        uint32_t c = rng() % N_FLIPSLICE_CLASS, tw = rng() % N_TWIST, parity = rng() & 1;
        CoordCube cc{};
        cc.symFlipSlice = static_cast<int32_t>(c * 16);
        cc.twist = static_cast<int16_t>(tw);
        cc.cornerParity = static_cast<int16_t>(parity);
        int e = bigTableDistance(t, bigTableIndex(t, c, tw, 0));
        ASSERT_EQ(distanceToTarget(cc), distanceWithParity(e, parity)) << c << " " << tw;
    }
}

// ---- the file ----

std::string freshDirectory() {
    char name[] = "/tmp/qtm_bigtable_test_XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    return name;
}

std::vector<char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void addToField(std::vector<char> &f, size_t at, int64_t delta) {
    uint64_t v;
    std::memcpy(&v, &f[at], 8);
    v += static_cast<uint64_t>(delta);
    std::memcpy(&f[at], &v, 8);
}

// A saved model loads back as it was, and every kind of damage to its file is refused with
// its reason. The header holds 64-bit fields: the sizes at 16 and 24, the hash at 40, the
// number of levels at 48, the base at 56 and the level counts from 64; the codes start at 4096.
TEST_F(BigTableTest, FileLoadsBackAndRefusesDamage) {
    const BigTable &t = generated(Model::split, threadsOfMachine());
    std::string dir = freshDirectory(), path = dir + "/" + BIG_TABLE_FILE;
    BigTable back;
    allocateModel(back, Model::split);
    back.base = t.base;
    EXPECT_EQ(loadBigTable(back, path, 2).status, BigTableLoad::missing);
    ASSERT_EQ(saveBigTable(t, path), "");
    BigTableLoadResult r = loadBigTable(back, path, 2);
    ASSERT_EQ(r.status, BigTableLoad::loaded) << r.reason;
    EXPECT_EQ(back.levelCounts, t.levelCounts);
    EXPECT_EQ(back.hash, t.hash);
    EXPECT_EQ(std::memcmp(back.codes, t.codes, 8 * bigTableWords(t.states)), 0);

    const std::vector<char> good = readFile(path);
    const size_t codes = 4096, middle = codes + (good.size() - codes) / 2;
    struct Damage {
        const char *what;
        void (*apply)(std::vector<char> &, size_t middle);
        const char *reason;
    };
    const Damage cases[] = {
        {"one byte short", [](std::vector<char> &f, size_t) { f.pop_back(); }, "bytes instead of"},
        {"one byte more", [](std::vector<char> &f, size_t) { f.push_back(0); }, "bytes instead of"},
        {"empty", [](std::vector<char> &f, size_t) { f.clear(); }, "bytes instead of"},
        {"other magic", [](std::vector<char> &f, size_t) { f[6] ^= 1; }, "does not start as"},
        {"the format before the base", [](std::vector<char> &f, size_t) { f[7] = '1'; },
         "older format (QTMBIG01)"},
        {"other size", [](std::vector<char> &f, size_t) { addToField(f, 16, 1); }, "other sizes"},
        {"other base", [](std::vector<char> &f, size_t) { addToField(f, 56, 1); },
         "another base"},
        {"no levels",
         [](std::vector<char> &f, size_t) { addToField(f, 48, -static_cast<int64_t>(f[48])); },
         "no valid number of levels"},
        {"a level count off", [](std::vector<char> &f, size_t) { addToField(f, 64 + 8 * 5, 1); },
         "do not add up"},
        {"two level counts swapped in part",
         [](std::vector<char> &f, size_t) {
             addToField(f, 64 + 8 * 5, 1);
             addToField(f, 64 + 8 * 6, -1);
         },
         "does not match its hash"},
        {"other hash", [](std::vector<char> &f, size_t) { f[40] ^= 1; }, "does not match its hash"},
        {"one code changed", [](std::vector<char> &f, size_t m) { f[m] ^= 1; },
         "does not match its hash"},
        {"last code changed", [](std::vector<char> &f, size_t) { f[f.size() - 1] ^= 0x40; },
         "does not match its hash"},
        {"first codes zeroed", [](std::vector<char> &f, size_t) { std::memset(&f[4096], 0, 64); },
         "does not match its hash"},
    };
    for (const Damage &d : cases) {
        std::vector<char> f = good;
        d.apply(f, middle);
        writeFile(path, f);
        BigTableLoadResult res = loadBigTable(back, path, 2);
        EXPECT_EQ(res.status, BigTableLoad::refused) << d.what;
        EXPECT_NE(res.reason.find(d.reason), std::string::npos) << d.what << ": " << res.reason;
    }
    // A file whose hash fits content that no generation gives: the target with the code of a
    // distance above the base, or a state's code changed against its level counts.
    for (uint64_t state : {uint64_t(0), t.states / 2}) {
        BigTable odd;
        allocateModel(odd, Model::split);
        odd.base = t.base;
        std::memcpy(odd.codes, t.codes, 8 * bigTableWords(t.states));
        odd.codes[state >> 5] ^= uint64_t(1) << (2 * (state & 31));
        odd.levelCounts = t.levelCounts;
        odd.hash = bigTableHash(odd, 2);
        ASSERT_EQ(saveBigTable(odd, path), "");
        BigTableLoadResult res = loadBigTable(back, path, 2);
        EXPECT_EQ(res.status, BigTableLoad::refused) << state;
        EXPECT_EQ(res.reason, state == 0 ? "the target has the code of another distance"
                                         : "its codes do not count as its levels say");
        freeBigTable(odd);
    }
    // A whole table, consistent in itself, that is not the one expected.
    ASSERT_EQ(saveBigTable(t, path), "");
    back.expectedHash = t.hash ^ 1;
    EXPECT_EQ(loadBigTable(back, path, 2).reason, "it is not the table this program generates");
    back.expectedHash = t.hash;
    EXPECT_EQ(loadBigTable(back, path, 2).status, BigTableLoad::loaded);
    freeBigTable(back);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// The start-up of the search's table: generated and saved when the file is missing, loaded
// when it is there, generated anew over a damaged file, and kept in memory when it cannot be
// saved.
TEST_F(BigTableTest, StartUpLoadsGeneratesAndSaves) {
    const BigTable &want = generated(Model::split, threadsOfMachine());
    std::string dir = freshDirectory(), path = dir + "/" + BIG_TABLE_FILE;
    auto run = [&](const std::string &p) {
        allocateModel(bigTable, Model::split);
        bigTable.base = want.base;
        EventLog log;
        EXPECT_EQ(initBigTable(p, 2, log), "");
        EXPECT_EQ(bigTable.hash, want.hash);
        EXPECT_EQ(std::memcmp(bigTable.codes, want.codes, 8 * bigTableWords(want.states)), 0);
        return log.lines;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(run(path), (Lines{"generating", "levels", "saving", "saved"}));
    EXPECT_EQ(run(path), (Lines{"loading", "loaded"}));
    std::vector<char> f = readFile(path);
    f[f.size() / 2] ^= 4;
    writeFile(path, f);
    EXPECT_EQ(run(path), (Lines{"loading", "refused: its content does not match its hash",
                                "generating", "levels", "saving", "saved"}));
    EXPECT_EQ(run(path), (Lines{"loading", "loaded"}));
    EXPECT_EQ(run(dir + "/missing/" + BIG_TABLE_FILE),
              (Lines{"generating", "levels", "saving", "not saved"}));
    // Nothing but the table itself is left in the directory.
    std::remove(path.c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0);
    EXPECT_EQ(bigTablePathBeside("pruntable"), "pruntable-big");
    EXPECT_EQ(bigTablePathBeside("/a/b/pruntable"), "/a/b/pruntable-big");
}

// ---- the search ----

// The search's table set to a model.
void useModel(Model m) {
    const BigTable &t = generated(m, threadsOfMachine());
    allocateModel(bigTable, m);
    std::memcpy(bigTable.codes, t.codes, 8 * bigTableWords(t.states));
    bigTable.base = t.base;
    bigTable.levelCounts = t.levelCounts;
    bigTable.hash = t.hash;
    EXPECT_EQ(initNearDistance(threadsOfMachine()), "");
}

// The inverse's views of a child as the search carries them from its parent's (bigInverseChild,
// the parent's bound kept in the view in which the move turns U or D) are those of the child's
// own inverse, and so are the bounds that one read of each gives.
TEST_F(BigTableTest, ChildInverseViewsAreThoseOfTheChild) {
    auto viewsOf = [](CubieCube c, CubieCube view[3]) {
        view[0] = c;
        for (int x = 1; x < 3; x++)
            view[x] = cornerConjugate(edgeConjugate(view[x - 1], SYM_DIAGONAL), SYM_DIAGONAL);
    };
    const int16_t none[3] = {0, 0, 0};
    for (Model model : {Model::split, Model::sliceClass, Model::twist}) {
        useModel(model);
        std::mt19937 rng(21);
        int kept = 0;
        for (int k = 0; k < 200; k++) {
            CubieCube c = randomCube(rng, 20), view[3], childView[3];
            viewsOf(c, view);
            int32_t sfs[3];
            for (int x = 0; x < 3; x++) sfs[x] = symFlipSlice(view[x]);
            BigNode parent = bigRoot(view, sfs, none);
            for (int m = 0; m < N_MOVE; m++) {
                const PackedCube *inverse[3];
                int axis = -1;
                for (int x = 0, mx = m; x < 3; x++, mx = moveConjugate[mx][SYM_DIAGONAL]) {
                    inverse[x] = &packedInverseMove[mx];
                    if (mx / 2 == 0 || mx / 2 == 3) axis = x;
                }
                BigChild child;
                bigInverseChild(parent, axis, inverse, child);
                bigInverseIndex<0>(axis, child);
                bigInverseCut(child, axis, 0, 99);
                viewsOf(product(c, moveCube[m]), childView);
                for (int x = 0; x < 3; x++) sfs[x] = symFlipSlice(childView[x]);
                BigNode fresh = bigRoot(childView, sfs, none);
                for (int x = 0; x < 3; x++) {
                    ASSERT_EQ(unpackCube(child.inverse[x]), unpackCube(fresh.inverse[x]))
                        << nameOf(model) << " " << k << " " << m << " " << x;
                    ASSERT_EQ(child.inverseDistance[x], fresh.inverseDistance[x])
                        << nameOf(model) << " " << k << " " << m << " " << x;
                    kept += x == axis && fresh.inverseDistance[x] > 0;
                }
            }
        }
        EXPECT_GT(kept, 0) << nameOf(model); // bounds kept from the parent were compared
    }
}

using Record = SearchRecord;

// Every cube here is done by depth 15; a search that loses a solution stops soon after.
Record solve(const CubieCube &c, int sub, int red, int threads, bool big) {
    return recordSearch(c, sub, red, threads, big, Metric::quarter, 17);
}

CubieCube cubeOf(const char *moves) {
    return cubeOfLine(moves);
}

// Every cube in every mode on one and on four threads: the solutions, their order and the
// depth lines are those of the search without the table; only fewer nodes and tests are
// counted, cube by cube where the model's states at most at its base are bounded by its own
// distances (nearDistance of the models without a twist is the model itself). The twist model
// has only the classes' distances there, weaker than the pruning table's masks, so only its
// totals are compared.
TEST_F(BigTableTest, SearchReportsTheSameWithTheTable) {
    const std::vector<const char *> cubes = {
        "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR", // solved
        "U",                                                                   // bound 1
        "U D",                               // bound 2, 8 symmetries
        "R U",                               // bound 2
        "U2 D2 F2 B2 L2 R2",                 // 48 symmetries, from bound 2 to 12
        "R L' U D' F B'",                    // 4 symmetries, 6q
        "R U' F D' L B' R' F",               // 8q
        "F L D' B R' U F' L B D R'",         // 11q
        "U R F' L D B' R' U' F L' D B",      // 12q
        "L' R F' L' F' B' R' L D' L U L' U", // 13q
    };
    std::vector<Record> plains;
    for (Model m : {Model::twist, Model::split, Model::sliceClass}) {
        useModel(m);
        NodeTotals n = compareWithTable(
            cubes, plains, std::string(nameOf(m)) + " model", solve,
            [m](const Record &plain, const Record &big, const std::string &where) {
                if (m == Model::twist) return;
                EXPECT_LE(big.nodes, plain.nodes) << where;
                EXPECT_LE(big.tests, plain.tests) << where;
            });
        EXPECT_LT(n.big, n.plain) << nameOf(m);
    }
}

// The stop ends the walks of the big table's search as it ends the plain ones: a "+2" search
// stopped when its bound 14 is done, on one thread and on four (with two walks each), reports
// what the whole search reports up to that bound, and stops early in bound 16, which holds
// most of the whole search's nodes.
TEST_F(BigTableTest, StopEndsTheSearchWithTheTable) {
    struct StopAt : Record {
        std::atomic<bool> stop{false};
        void depthCompleted(int depth, uint64_t n, uint64_t t) override {
            Record::depthCompleted(depth, n, t);
            if (depth == 14) stop = true;
        }
    };
    useModel(Model::split);
    CubieCube c = cubeOf("U R F' L D B' R' U' F L' D B"); // 12q, first bound 12
    for (int threads : {1, 4}) {
        SearchOptions o;
        o.subOptLev = 2;
        o.threads = threads;
        o.bigTable = true;
        Record whole;
        SearchStats all = solveOptimal(c, o, whole);
        size_t line = whole.log.find("depth 14\n");
        ASSERT_NE(line, std::string::npos) << whole.log;
        ASSERT_NE(whole.log.find("depth 16\n"), std::string::npos) << whole.log;
        StopAt r;
        o.stop = &r.stop;
        SearchStats s = solveOptimal(c, o, r);
        EXPECT_TRUE(s.stopped) << threads;
        EXPECT_EQ(r.log, whole.log.substr(0, line + 9)) << threads;
        EXPECT_LT(s.nodes, all.nodes / 10) << threads;
    }
}

} // namespace
