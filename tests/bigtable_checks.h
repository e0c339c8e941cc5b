// Independent computations in the coset space of a big table, for checking its distances: a
// breadth-first search and an iterative-deepening search over raw states (flip-slice, a, b),
// without the symmetry reduction, 2-bit codes or level passes that the generation uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "search/search.h"

// A state of the coset space as a cube has it: raw flip-slice (slice * 2048 + flip) and the
// factor values, all in the cube's own frame.
struct RawState {
    int32_t flipSlice;
    uint16_t a, b;
};

// Its moves are those of the table's metric (t.moves: 12 quarter turns, or the 18 turns of the
// half-turn metric), made of quarter turns: a half turn is a quarter turn twice here, whatever
// the table's own half-turn columns say.
struct RawSpace {
    explicit RawSpace(const BigTable &t);
    RawState move(RawState s, int m) const;
    RawState quarterTurn(RawState s, int q) const; // q one of the 12 quarter turns
    // The table's index of the state: its class, and a and b carried into the frame of the
    // class representative.
    uint64_t index(RawState s) const;
    // The raw state the table's index i stands for: the representative with its a and b.
    RawState stateOf(uint64_t i) const;
    // A lower bound of the distance: the exact distances of flip-slice, a, and the pair of
    // slice and b alone.
    int lowerBound(RawState s) const;

    const BigTable &t;
    int moves;                                 // t.moves
    std::vector<uint16_t> flipMove, sliceMove; // [value * 12 + quarter turn]
    std::vector<uint8_t> flipSliceDist, aDist, bDist;
};

// The breadth-first levels 0..last of the raw space, each as the number of table indices its
// states have; `wrongCodes` counts the states whose table code is not their level's
// (codeOfDistance).
struct Levels {
    std::vector<uint64_t> counts;
    uint64_t wrongCodes = 0;
};
Levels breadthFirstLevels(const RawSpace &space, int last);

// The distance of a state by iterative deepening, pruned by lowerBound and, when given, by
// `stronger`, which must never exceed the true distance.
int searchedDistance(const RawSpace &space, RawState s,
                     const std::function<int(RawState)> &stronger = nullptr);

// The number of states of each code 0..3 in the whole table, counted on `threads` threads.
std::vector<uint64_t> codeCounts(const BigTable &t, int threads);

// ---- the search with a table ----

// What a search reports, with the depth lines' counts left out; the counts apart. Moves are
// named in the metric's notation and lengths marked q or f.
struct SearchRecord : SearchEvents {
    Metric metric = Metric::quarter;
    std::string log;
    uint64_t nodes = 0, tests = 0;
    void started(uint64_t s) override;
    void solution(const int8_t *moves, int length) override;
    void depthCompleted(int depth, uint64_t n, uint64_t t) override;
    void firstSolutionFound(int depth) override;
    void depthLimitReached(int bound, int limit) override;
};

// The search of c in mode (sub, red) on `threads` threads in the metric, with the search's big
// table or without it, up to depthLimit; the record's counts are those of its end.
SearchRecord recordSearch(const CubieCube &c, int sub, int red, int threads, bool big,
                          Metric metric, int depthLimit);

// The cube of an input line, which the test expects to be accepted.
CubieCube cubeOfLine(const char *text);

// Node counts of the searches that compareWithTable ran on one thread.
struct NodeTotals {
    uint64_t plain = 0, big = 0;
};

// Every cube of `cubes` in every mode (first solution, all optimal, without the symmetry
// filter, +1) searched by `solve(cube, sub, red, threads, big)` with the table in use, on one
// and on four threads, must report what the search without it reports: the solutions, their
// order and the depth lines; on four threads it counts what it counts on one. The searches without the table are run once and kept in `plains`
// (empty at the first call), so that several tables can be compared with them; `compare` may
// check the counts of each pair further. `name` names the table in the messages.
NodeTotals compareWithTable(
    const std::vector<const char *> &cubes, std::vector<SearchRecord> &plains,
    const std::string &name,
    const std::function<SearchRecord(const CubieCube &, int, int, int, bool)> &solve,
    const std::function<void(const SearchRecord &plain, const SearchRecord &big,
                             const std::string &where)> &compare = nullptr);
