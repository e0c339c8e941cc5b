// Measurements of the big pruning table: its generation with the time of each level, and the
// strength of its bounds on random positions against the pruning table's.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "coordcube/coordcube.h"
#include "cubiecube/cubiecube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "qtm/qtm.h"
#include "symmetry/symmetry.h"

static double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Each level with the time since generation started.
struct PrintLevels : StartUpEvents {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    void bigGenerating(int) override { start = std::chrono::steady_clock::now(); }
    void bigLevelDone(int d, uint64_t n, uint64_t done, uint64_t states) override {
        std::printf("distance %2d: %12" PRIu64 " states, %12" PRIu64 " of %" PRIu64
                    " entries done, %7.1f s\n",
                    d, n, done, states, secondsSince(start));
        std::fflush(stdout);
    }
};

// "generate MODEL": the table of model "big" (twist x (split, slice order parity)), "huge"
// (twist x (split, slice order class)), "twist" or "split" (split and parity) alone, timed;
// the big and huge ones are coded with their tier's base and saved as their tier's file in the
// working directory. With --htm the half-turn metric's.
static int generate(const std::string &model, int threads, Metric metric) {
    StartUpOptions o;
    o.threads = threads;
    o.pruningTable = false;
    o.metric = metric;
    PrintLevels events;
    if (startUp(o, events).kind != PruningError::none) return 1;
    CosetFactor a = model == "split" ? trivialFactor() : twistFactor();
    CosetFactor b = model == "twist"  ? trivialFactor()
                    : model == "huge" ? cornerSplitSliceClassFactor()
                                      : cornerSplitParityFactor();
    BigTable t;
    std::string e = allocateBigTable(t, a.size, b.size);
    if (!e.empty()) {
        std::printf("%s\n", e.c_str());
        return 1;
    }
    t.a = a;
    t.b = b;
    const bool tier = model == "big" || model == "huge";
    const BigTierInfo &info = bigTierInfo(model == "huge" ? BigTier::huge : BigTier::big, metric);
    if (tier) t.base = info.base;
    if (metric == Metric::half) useHalfTurns(t);
    auto start = std::chrono::steady_clock::now();
    events.start = start;
    e = generateBigTable(t, threads, events);
    std::printf("generated in %.1f s on %d threads, hash %016" PRIx64 "%s%s\n", secondsSince(start),
                threads, t.hash, e.empty() ? "" : ": ", e.c_str());
    if (!e.empty()) return 1;
    if (tier) {
        const char *file = info.file;
        start = std::chrono::steady_clock::now();
        e = saveBigTable(t, file);
        std::printf("saved %s in %.1f s%s%s\n", file, secondsSince(start), e.empty() ? "" : ": ",
                    e.c_str());
    }
    return 0;
}

// "strength COUNT SEED": the lower bounds of random positions (60 or 61 random quarter turns,
// so that both parities occur), one view and the maximum of three, of the pruning table and of
// the big one as one read of each view gives it, the latter also with the rule of equal views
// and with the inverse position's three views; the tables are loaded from the working directory. With --htm
// the same of the half-turn metric's tables, on uniformly random positions: no parity rule, and
// equal views add one move.
static int strength(int count, unsigned seed, int threads, BigTier tier, Metric metric) {
    StartUpOptions o;
    o.threads = threads;
    o.bigTable = true;
    o.bigTier = tier;
    o.metric = metric;
    const bool half = metric == Metric::half;
    std::mt19937_64 uniform(seed);
    StartUpEvents quiet;
    auto start = std::chrono::steady_clock::now();
    PruningError error = startUp(o, quiet);
    if (error.kind != PruningError::none) {
        std::printf("start-up failed: %s\n", error.what);
        return 1;
    }
    std::printf("start-up with the big table: %.1f s\n", secondsSince(start));
    std::mt19937 rng(seed);
    double baseOne = 0, baseMax = 0, bigOne = 0, bigMax = 0, bigEqual = 0, bigSix = 0,
           bigSixEqual = 0;
    int equalViews = 0;
    std::vector<int> histogram(30, 0);
    for (int k = 0; k < count; k++) {
        CubieCube c = idCube;
        if (half)
            c = randomCubieCube(uniform);
        else
            for (int i = 0, n = 60 + static_cast<int>(rng() % 2); i < n; i++) {
                CubieCube d;
                multiply(c, moveCube[rng() % 12], d);
                c = d;
            }
        int base[3], big[3], e[3], inv[3], ie[3];
        int parity = cornerParity(c);
        CubieCube ci = invCubieCube(c);
        // The pruning table's distance of a cube, with corner parity.
        auto pruningDistance = [half](CubieCube x) {
            CoordCube cc = cubieCubeToCoordCube(x);
            return half ? htmEntryDistance(*htmMovesCloserEntry(cc.symFlipSlice >> 4,
                                                                cc.symFlipSlice & 15, cc.twist,
                                                                cc.cornerParity))
                        : distanceToTarget(cc);
        };
        // The big table's distance of a cube, without corner parity, as one read gives it: where
        // the table has the cube at most at its base, the better of nearDistance's bound and the
        // pruning table's.
        auto bigDistance = [](CubieCube x, int pruning) {
            uint64_t i = bigTableEntry(bigTable, symFlipSlice(x), slice(x), bigTable.a.value(x),
                                       bigTable.b.value(x));
            int code = bigTableCode(bigTable, i);
            return std::max(codeBound(i, code), code == 3 ? pruning - 1 : 0);
        };
        for (int x = 0; x < 3; x++) {
            base[x] = pruningDistance(c);
            e[x] = bigDistance(c, base[x]);
            big[x] = half ? e[x] : distanceWithParity(e[x], parity);
            ie[x] = bigDistance(ci, pruningDistance(ci));
            inv[x] = half ? ie[x] : distanceWithParity(ie[x], parity);
            c = cornerConjugate(edgeConjugate(c, SYM_DIAGONAL), SYM_DIAGONAL);
            ci = cornerConjugate(edgeConjugate(ci, SYM_DIAGONAL), SYM_DIAGONAL);
        }
        int sMax = std::max({base[0], base[1], base[2]}), bMax = std::max({big[0], big[1], big[2]});
        int iMax = std::max({bMax, inv[0], inv[1], inv[2]});
        bigSix += iMax;
        baseOne += base[0];
        baseMax += sMax;
        bigOne += big[0];
        bigMax += bMax;
        int bound = half ? viewsBound<false>(e, parity) : viewsBound<true>(e, parity);
        int inverseBound = half ? viewsBound<false>(ie, parity) : viewsBound<true>(ie, parity);
        bigSixEqual += std::max(bound, inverseBound);
        equalViews += bound > bMax;
        bigEqual += bound;
        histogram[bound]++;
    }
    std::printf("%d random positions (seed %u): mean lower bound\n", count, seed);
    std::printf("  pruning table: one view %.3f, max of 3 views %.3f\n", baseOne / count,
                baseMax / count);
    std::printf("  big table:       one view %.3f, max of 3 views %.3f, with equal views %.3f "
                "(raised in %d)\n",
                bigOne / count, bigMax / count, bigEqual / count, equalViews);
    std::printf("  big table with the inverse's three views as well: max of 6 views %.3f, with "
                "equal views %.3f\n",
                bigSix / count, bigSixEqual / count);
    std::printf("  bound of the big table with equal views:");
    for (int d = 0; d < 30; d++)
        if (histogram[d]) std::printf(" %d:%d", d, histogram[d]);
    std::printf("\n");
    return 0;
}

int main(int argc, char **argv) {
    int threads = availableCpus();
    BigTier tier = BigTier::big;
    Metric metric = Metric::quarter;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "-t", 2) == 0 && std::atoi(argv[i] + 2) > 0)
            threads = std::atoi(argv[i] + 2);
        else if (std::strcmp(argv[i], "-B") == 0)
            tier = BigTier::huge;
        else if (std::strcmp(argv[i], "--htm") == 0)
            metric = Metric::half;
        else
            args.push_back(argv[i]);
    }
    std::string cmd = args.empty() ? "" : args[0];
    if (cmd == "generate") return generate(args.size() > 1 ? args[1] : "big", threads, metric);
    if (cmd == "strength")
        return strength(args.size() > 1 ? std::atoi(args[1].c_str()) : 10000,
                        args.size() > 2 ? static_cast<unsigned>(std::atoi(args[2].c_str())) : 1,
                        threads, tier, metric);
    std::printf("usage: qtmbigtable generate [big|huge|twist|split] [--htm] [-tN]\n"
                "       qtmbigtable strength [COUNT [SEED]] [-B] [--htm] [-tN]\n");
    return 2;
}
