// The raw coset space of a big table: its move tables from cubies, breadth-first levels over
// sorted state lists, and an iterative-deepening search for single distances.
#include "bigtable_checks.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"

// A cube with the given raw flip-slice: the slice edges in place, the edges oriented.
static CubieCube cubeOfFlipSlice(int32_t fs) {
    CubieCube c = invSlice(static_cast<uint16_t>(fs / N_FLIP));
    CubieCube o = invFlip(static_cast<uint16_t>(fs % N_FLIP));
    for (int i = 0; i < 12; i++) c.edges[i].orientation = o.edges[i].orientation;
    return c;
}

// Distances from value 0 in the graph of a move table, by breadth-first search.
static std::vector<uint8_t> distancesFromZero(int size, const std::function<int(int, int)> &mv,
                                              int target) {
    std::vector<uint8_t> d(size, 255);
    std::vector<int> level = {target};
    d[target] = 0;
    for (int k = 1; !level.empty(); k++) {
        std::vector<int> next;
        for (int v : level)
            for (int m = 0; m < 12; m++) {
                int w = mv(v, m);
                if (d[w] == 255) {
                    d[w] = static_cast<uint8_t>(k);
                    next.push_back(w);
                }
            }
        level.swap(next);
    }
    return d;
}

static int32_t solvedFlipSlice() {
    return slice(idCube) * N_FLIP + flip(idCube);
}

RawSpace::RawSpace(const BigTable &table) : t(table) {
    flipMove.resize(N_FLIP * 12);
    sliceMove.resize(N_SLICE * 12);
    for (int f = 0; f < N_FLIP; f++)
        fillMoveRow(&flipMove[f * 12], invFlip(static_cast<uint16_t>(f)), flip, false);
    for (int s = 0; s < N_SLICE; s++)
        fillMoveRow(&sliceMove[s * 12], invSlice(static_cast<uint16_t>(s)), slice, false);
    flipSliceDist = distancesFromZero(
        N_FLIPSLICE_RAW,
        [&](int fs, int m) {
            return sliceMove[fs / N_FLIP * 12 + m] * N_FLIP + flipMove[fs % N_FLIP * 12 + m];
        },
        solvedFlipSlice());
    aDist = distancesFromZero(
        t.a.size, [&](int v, int m) { return t.a.move[v * 12 + m]; }, 0);
    // b's moves may depend on the slice, so its distances are those of the pairs.
    const int nb = t.b.size;
    bDist = distancesFromZero(
        N_SLICE * nb,
        [&](int v, int m) {
            int q = v / nb;
            return sliceMove[q * 12 + m] * nb + factorMove(t.b, v % nb, q, m);
        },
        slice(idCube) * nb);
}

RawState RawSpace::move(RawState s, int m) const {
    int q = s.flipSlice / N_FLIP;
    return {sliceMove[q * 12 + m] * N_FLIP + flipMove[s.flipSlice % N_FLIP * 12 + m],
            t.a.move[s.a * 12 + m], factorMove(t.b, s.b, q, m)};
}

uint64_t RawSpace::index(RawState s) const {
    return bigTableEntry(t, symFlipSlice(cubeOfFlipSlice(s.flipSlice)), s.flipSlice / N_FLIP, s.a,
                         s.b);
}

RawState RawSpace::stateOf(uint64_t i) const {
    uint64_t per = static_cast<uint64_t>(t.a.size) * t.b.size;
    uint64_t c = i / per, rem = i % per;
    return {rawFlipSliceRep[c], static_cast<uint16_t>(rem / t.b.size),
            static_cast<uint16_t>(rem % t.b.size)};
}

int RawSpace::lowerBound(RawState s) const {
    return std::max(
        {flipSliceDist[s.flipSlice], aDist[s.a], bDist[s.flipSlice / N_FLIP * t.b.size + s.b]});
}

static uint64_t keyOf(const BigTable &t, RawState s) {
    return (static_cast<uint64_t>(s.flipSlice) * t.a.size + s.a) * t.b.size + s.b;
}

static RawState stateOfKey(const BigTable &t, uint64_t k) {
    RawState s;
    s.b = static_cast<uint16_t>(k % t.b.size);
    k /= t.b.size;
    s.a = static_cast<uint16_t>(k % t.a.size);
    s.flipSlice = static_cast<int32_t>(k / t.a.size);
    return s;
}

Levels breadthFirstLevels(const RawSpace &space, int last) {
    const BigTable &t = space.t;
    Levels r;
    std::vector<uint64_t> before, level = {keyOf(t, {solvedFlipSlice(), 0, 0})};
    for (int k = 0; k <= last; k++) {
        std::vector<uint64_t> indices;
        indices.reserve(level.size());
        for (uint64_t key : level) {
            uint64_t i = space.index(stateOfKey(t, key));
            indices.push_back(i);
            if (bigTableCode(t, i) != k % 3) r.wrongCodes++;
        }
        std::sort(indices.begin(), indices.end());
        r.counts.push_back(std::unique(indices.begin(), indices.end()) - indices.begin());
        if (k == last) break;
        // The neighbours of level k lie in levels k - 1, k and k + 1.
        std::vector<uint64_t> next;
        next.reserve(level.size() * 12);
        for (uint64_t key : level)
            for (int m = 0; m < 12; m++)
                next.push_back(keyOf(t, space.move(stateOfKey(t, key), m)));
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        std::vector<uint64_t> fresh, newer;
        std::set_difference(next.begin(), next.end(), level.begin(), level.end(),
                            std::back_inserter(fresh));
        std::set_difference(fresh.begin(), fresh.end(), before.begin(), before.end(),
                            std::back_inserter(newer));
        before.swap(level);
        level.swap(newer);
    }
    return r;
}

// Depth-first below s with g moves made: true when the target lies within the bound.
static bool within(const RawSpace &space, RawState s, int g, int bound, int last,
                   const std::function<int(RawState)> &h) {
    if (g + h(s) > bound) return false;
    if (s.flipSlice == solvedFlipSlice() && s.a == 0 && s.b == 0) return true;
    for (int m = 0; m < 12; m++)
        if ((m ^ 1) != last && within(space, space.move(s, m), g + 1, bound, m, h)) return true;
    return false;
}

int searchedDistance(const RawSpace &space, RawState s,
                     const std::function<int(RawState)> &stronger) {
    auto h = [&](RawState x) {
        int v = space.lowerBound(x);
        return stronger ? std::max(v, stronger(x)) : v;
    };
    for (int bound = h(s);; bound++)
        if (within(space, s, 0, bound, -1, h)) return bound;
}

std::vector<uint64_t> codeCounts(const BigTable &t, int threads) {
    const uint64_t low = 0x5555555555555555ull, words = t.states / 32;
    std::vector<std::vector<uint64_t>> part(threads, std::vector<uint64_t>(4, 0));
    parallelFor(threads, threads, 1, [&](int64_t k, int64_t) {
        std::vector<uint64_t> &n = part[k];
        uint64_t begin = words * k / threads, end = words * (k + 1) / threads;
        for (uint64_t w = begin; w < end; w++) {
            uint64_t lo = t.codes[w] & low, hi = t.codes[w] >> 1 & low;
            n[1] += __builtin_popcountll(lo & ~hi);
            n[2] += __builtin_popcountll(~lo & hi & low);
            n[3] += __builtin_popcountll(lo & hi);
        }
    });
    std::vector<uint64_t> n(4, 0);
    for (const auto &p : part)
        for (int v = 1; v < 4; v++) n[v] += p[v];
    for (uint64_t i = words * 32; i < t.states; i++) n[bigTableCode(t, i)]++;
    n[0] = t.states - n[1] - n[2] - n[3];
    return n;
}
