// The raw coset space of a big table: its move tables from cubies, breadth-first levels over
// sorted state lists, and an iterative-deepening search for single distances.
#include "bigtable_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "symmetry/symmetry.h"

// A cube with the given raw flip-slice: the slice edges in place, the edges oriented.
static CubieCube cubeOfFlipSlice(int32_t fs) {
    CubieCube c = invSlice(static_cast<uint16_t>(fs / N_FLIP));
    CubieCube o = invFlip(static_cast<uint16_t>(fs % N_FLIP));
    // Only the orientations are taken from the second cube, so the edge positions, and with them
    // the slice, stay those of invSlice.
    for (int i = 0; i < 12; i++) c.edges[i].orientation = o.edges[i].orientation;
    return c;
}

// The column of quarter turn q in a move table of `moves` moves: in the half-turn metric's
// tables, the clockwise and anticlockwise turns of a face are columns 3 * face and 3 * face + 2.
static int quarterColumn(int q, int moves) {
    // Quarter turn 5 is the anticlockwise turn of face 2, which is column 3 * 2 + 2 = 8 among 18
    // moves and stays 5 among 12.
    return moves == 12 ? q : 3 * (q / 2) + 2 * (q & 1);
}

// Distances from value 0 in the graph of a move table, by breadth-first search over `moves`
// moves made of quarter turns, as RawSpace::move makes them.
static std::vector<uint8_t>
distancesFromZero(int size, int moves, const std::function<int(int, int)> &quarter, int target) {
    // A half turn is built from two quarter steps, so `quarter` is only asked for turns 0 to 11,
    // whichever metric is in use.
    auto mv = [&](int v, int m) {
        if (moves == 12) return quarter(v, m);
        int q = htmQuarterOf(m);
        v = quarter(v, q);
        return htmIsHalfTurn(m) ? quarter(v, q) : v;
    };
    // 255 marks a value not reached yet. A value that no sequence of moves reaches keeps it.
    std::vector<uint8_t> d(size, 255);
    std::vector<int> level = {target};
    d[target] = 0;
    // Each pass expands the values found at distance k - 1. The moves include their own inverses,
    // so the distance from target is also the distance back to it.
    for (int k = 1; !level.empty(); k++) {
        std::vector<int> next;
        for (int v : level)
            for (int m = 0; m < moves; m++) {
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

// The solved flip-slice is computed from the identity cube, so nothing here relies on its number
// being 0.
static int32_t solvedFlipSlice() {
    return slice(idCube) * N_FLIP + flip(idCube);
}

// The space keeps a reference to the table, which must therefore outlive it and have its factors a
// and b set already.
RawSpace::RawSpace(const BigTable &table) : t(table), moves(table.moves) {
    // These rows hold the 12 quarter turns in either metric, while the factors' own tables have
    // `moves` columns; hence the two kinds of column index below.
    flipMove.resize(N_FLIP * 12);
    sliceMove.resize(N_SLICE * 12);
    for (int f = 0; f < N_FLIP; f++)
        fillMoveRow(&flipMove[f * 12], invFlip(static_cast<uint16_t>(f)), flip, false);
    for (int s = 0; s < N_SLICE; s++)
        fillMoveRow(&sliceMove[s * 12], invSlice(static_cast<uint16_t>(s)), slice, false);
    flipSliceDist = distancesFromZero(
        N_FLIPSLICE_RAW, moves,
        [&](int fs, int m) {
            return sliceMove[fs / N_FLIP * 12 + m] * N_FLIP + flipMove[fs % N_FLIP * 12 + m];
        },
        solvedFlipSlice());
    aDist = distancesFromZero(
        t.a.size, moves,
        [&](int v, int q) { return t.a.move[v * moves + quarterColumn(q, moves)]; }, 0);
    // b's moves may depend on the slice, so its distances are those of the pairs.
    const int nb = t.b.size;
    // A pair is numbered slice * nb + b, and the search starts from the solved slice with b = 0.
    bDist = distancesFromZero(
        N_SLICE * nb, moves,
        [&](int v, int m) {
            // The slice passed to factorMove is the one before the turn, the same convention as in
            // quarterTurn.
            int q = v / nb;
            return sliceMove[q * 12 + m] * nb + factorMove(t.b, v % nb, q, quarterColumn(m, moves));
        },
        slice(idCube) * nb);
}

// All parts of the new state are computed from the old one. Flip and slice are looked up by q, a
// and b by the table's column c.
RawState RawSpace::quarterTurn(RawState s, int q) const {
    int sl = s.flipSlice / N_FLIP, c = quarterColumn(q, moves);
    return {sliceMove[sl * 12 + q] * N_FLIP + flipMove[s.flipSlice % N_FLIP * 12 + q],
            t.a.move[s.a * moves + c], factorMove(t.b, s.b, sl, c)};
}

RawState RawSpace::move(RawState s, int m) const {
    if (moves == 12) return quarterTurn(s, m);
    int q = htmQuarterOf(m);
    s = quarterTurn(s, q);
    return htmIsHalfTurn(m) ? quarterTurn(s, q) : s;
}

uint64_t RawSpace::index(RawState s) const {
    return bigTableEntry(t, symFlipSlice(cubeOfFlipSlice(s.flipSlice)), s.flipSlice / N_FLIP, s.a,
                         s.b);
}

// Undoes the numbering class, then a, then b. With a.size 3 and b.size 4 a class has 12 entries,
// so index 31 is class 2 with remainder 7, giving a = 1 and b = 3.
RawState RawSpace::stateOf(uint64_t i) const {
    uint64_t per = static_cast<uint64_t>(t.a.size) * t.b.size;
    uint64_t c = i / per, rem = i % per;
    return {rawFlipSliceRep[c], static_cast<uint16_t>(rem / t.b.size),
            static_cast<uint16_t>(rem % t.b.size)};
}

// The maximum is used and not the sum, because one move changes all the parts at once. Each part
// alone needs no more moves than the whole state, so the bound never exceeds the distance.
int RawSpace::lowerBound(RawState s) const {
    return std::max(
        {flipSliceDist[s.flipSlice], aDist[s.a], bDist[s.flipSlice / N_FLIP * t.b.size + s.b]});
}

// Numbers raw states without gaps or collisions, so that a level can be a sorted list of integers.
// The cast comes first to make the whole product 64 bits wide.
static uint64_t keyOf(const BigTable &t, RawState s) {
    return (static_cast<uint64_t>(s.flipSlice) * t.a.size + s.a) * t.b.size + s.b;
}

// Takes the digits off in reverse order. With a.size 3 and b.size 4, state (5, 2, 1) has key (5 *
// 3 + 2) * 4 + 1 = 69, which gives back b = 1, then a = 17 % 3 = 2, then 17 / 3 = 5.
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
            if (bigTableCode(t, i) != codeOfDistance(t.base, k)) r.wrongCodes++;
        }
        std::sort(indices.begin(), indices.end());
        r.counts.push_back(std::unique(indices.begin(), indices.end()) - indices.begin());
        if (k == last) break;
        // The neighbours of level k lie in levels k - 1, k and k + 1.
        std::vector<uint64_t> next;
        next.reserve(level.size() * space.moves);
        for (uint64_t key : level)
            for (int m = 0; m < space.moves; m++)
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
    // At the target h is 0, so reaching the next line there means that g is within the bound.
    if (g + h(s) > bound) return false;
    if (s.flipSlice == solvedFlipSlice() && s.a == 0 && s.b == 0) return true;
    // A move never undoes the last one; in the half-turn metric no face is turned twice.
    for (int m = 0; m < space.moves; m++) {
        // Quarter turns m and m ^ 1 are inverses: after 5, turn 4 is skipped but 5 may be
        // repeated, as that makes a half turn. The test last >= 0 is needed because -1 / 3 is 0 in
        // C++, which would bar face 0 from the first move.
        bool undo = space.moves == 12 ? (m ^ 1) == last : last >= 0 && m / 3 == last / 3;
        if (!undo && within(space, space.move(s, m), g + 1, bound, m, h)) return true;
    }
    return false;
}

int searchedDistance(const RawSpace &space, RawState s,
                     const std::function<int(RawState)> &stronger) {
    auto h = [&](RawState x) {
        int v = space.lowerBound(x);
        return stronger ? std::max(v, stronger(x)) : v;
    };
    // Starting at h(s) skips no solution, since h never exceeds the distance, and the first bound
    // that succeeds is exact because all smaller ones failed. There is no upper limit, so s must
    // be able to reach the target.
    for (int bound = h(s);; bound++)
        if (within(space, s, 0, bound, -1, h)) return bound;
}

std::vector<uint64_t> codeCounts(const BigTable &t, int threads) {
    // A word holds 32 codes of two bits, and `low` selects the lower bit of each.
    const uint64_t low = 0x5555555555555555ull, words = t.states / 32;
    std::vector<std::vector<uint64_t>> part(threads, std::vector<uint64_t>(4, 0));
    parallelFor(threads, threads, 1, [&](int64_t k, int64_t) {
        std::vector<uint64_t> &n = part[k];
        // The end of one share is the beginning of the next, so no word is missed or counted
        // twice: 10 words on 4 threads split at 0, 2, 5, 7 and 10.
        uint64_t begin = words * k / threads, end = words * (k + 1) / threads;
        for (uint64_t w = begin; w < end; w++) {
            // Both bits of each code now sit at the same even position, so one popcount per value
            // counts 32 codes at once.
            uint64_t lo = t.codes[w] & low, hi = t.codes[w] >> 1 & low;
            n[1] += __builtin_popcountll(lo & ~hi);
            n[2] += __builtin_popcountll(~lo & hi & low);
            n[3] += __builtin_popcountll(lo & hi);
        }
    });
    std::vector<uint64_t> n(4, 0);
    for (const auto &p : part)
        for (int v = 1; v < 4; v++) n[v] += p[v];
    // States past the last full word are counted singly; with 70 states these are 64 to 69.
    for (uint64_t i = words * 32; i < t.states; i++) n[bigTableCode(t, i)]++;
    // Code 0 is what remains of the total, which also replaces the few zeros counted in the loop
    // above.
    n[0] = t.states - n[1] - n[2] - n[3];
    return n;
}

void SearchRecord::started(uint64_t s) {
    log += "symmetries " + std::to_string(symCount(s)) + "\n";
}

void SearchRecord::solution(const int8_t *moves, int length) {
    const bool half = metric == Metric::half;
    for (int i = 0; i < length; i++)
        log += std::string(half ? htmMv[moves[i]] : mv[moves[i]]) + " ";
    log += std::to_string(length) + (half ? "f\n" : "q\n");
}

void SearchRecord::depthCompleted(int depth, uint64_t n, uint64_t t) {
    // The counts stay out of the log because logs are compared as text, and a search with the
    // table may visit fewer nodes.
    log += "depth " + std::to_string(depth) + "\n";
    nodes = n;
    tests = t;
}

void SearchRecord::firstSolutionFound(int depth) {
    log += "first at " + std::to_string(depth) + "\n";
}

void SearchRecord::depthLimitReached(int bound, int limit) {
    log += "limit " + std::to_string(bound) + " " + std::to_string(limit) + "\n";
}

SearchRecord recordSearch(const CubieCube &c, int sub, int red, int threads, bool big,
                          Metric metric, int depthLimit) {
    SearchOptions o;
    o.subOptLev = sub;
    o.symRed = red;
    o.threads = threads;
    o.bigTable = big;
    o.metric = metric;
    SearchRecord r;
    // Must be set before the search starts, since solution() reads it to choose the move names and
    // the unit.
    r.metric = metric;
    SearchStats s = solveOptimalUpTo(c, o, r, depthLimit);
    r.nodes = s.nodes;
    r.tests = s.tests;
    return r;
}

CubieCube cubeOfLine(const char *text) {
    // A writable copy, with its terminating zero, so that parseCube does not work on the caller's
    // constant text.
    std::vector<char> line(text, text + std::strlen(text) + 1);
    ParsedCube p = parseCube(line.data());
    EXPECT_EQ(p.error, "") << text;
    return p.cube;
}

NodeTotals compareWithTable(
    const std::vector<const char *> &cubes, std::vector<SearchRecord> &plains,
    const std::string &name,
    const std::function<SearchRecord(const CubieCube &, int, int, int, bool)> &solve,
    const std::function<void(const SearchRecord &plain, const SearchRecord &big,
                             const std::string &where)> &compare) {
    const int modes[][2] = {{-1, 1}, {0, 1}, {0, 0}, {1, 1}};
    NodeTotals totals;
    size_t at = 0;
    for (const char *text : cubes)
        for (const auto &mode : modes) {
            CubieCube c = cubeOfLine(text);
            if (plains.size() <= at) plains.push_back(solve(c, mode[0], mode[1], 1, false));
            const SearchRecord &plain = plains[at++];
            uint64_t oneThread[2] = {0, 0};
            for (int threads : {1, 4}) {
                SearchRecord big = solve(c, mode[0], mode[1], threads, true);
                std::string where = name + ", " + text + ", mode " + std::to_string(mode[0]) +
                                    " " + std::to_string(mode[1]) + ", " +
                                    std::to_string(threads) + " threads";
                EXPECT_EQ(big.log, plain.log) << where;
                if (compare) compare(plain, big, where);
                if (threads == 1) {
                    totals.plain += plain.nodes;
                    totals.big += big.nodes;
                    oneThread[0] = big.nodes;
                    oneThread[1] = big.tests;
                } else {
                    EXPECT_EQ(big.nodes, oneThread[0]) << where;
                    EXPECT_EQ(big.tests, oneThread[1]) << where;
                }
            }
        }
    return totals;
}
