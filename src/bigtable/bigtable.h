// The big pruning table: flip-slice class x twist x corner layer split x slice order parity,
// two bits per state holding the distance without corner parity mod 3; its coordinates,
// generation, file and checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pruning/pruning.h"

// ---- the corner layer split ----

const int N_CORNER_SPLIT = 70;

uint8_t cornerSplit(CubieCube X);    // which 4 slots hold URF..UBR, 0..69; 0 when the U layer does
CubieCube invCornerSplit(uint8_t s); // URF..UBR in the slots of s, DFR..DRB in the others

extern uint8_t cornerSplitMove[N_CORNER_SPLIT][12];      // [split][move]
extern uint8_t cornerSplitConjugate[N_CORNER_SPLIT][16]; // split conjugated by a U-D symmetry

void initCornerSplitMove();
void initCornerSplitConjugate();

// ---- the slice order parity ----

// The parity of the order in which FR, FL, BL and BR stand in their four slots, read in slot
// order. A move or a symmetry reorders the slots, so how it changes the parity depends on
// which slots hold them: on the raw slice coordinate.
int sliceOrderParity(CubieCube X);

// The order of the slice edges up to the Klein four-group: the permutation that the order
// induces on the three ways of pairing the four slice edges, one of the six elements of S3
// (0 for the solved order; 1, 2 and 5 are the odd ones). It is a homomorphism from S4, so
// reordering the slots multiplies it on the right and renaming the edges on the left.
int sliceOrderClass(CubieCube X);
const int N_S3 = 6;
extern const uint8_t s3Multiply[N_S3][N_S3]; // [a][b]: the permutation a after b, a(b(i))
extern const uint8_t s3Inverse[N_S3];

extern uint16_t rawSliceMove[N_SLICE][12]; // the slice coordinate after a move
void initRawSliceMove(); // called by each factor function below, as every table needs it
// The same for the 18 moves of the half-turn metric, filled with its factors (halfTurnFactor).
extern uint16_t htmRawSliceMove[N_SLICE][N_HTM_MOVE];

// ---- the product coordinate ----

// A coordinate that the table multiplies with the flip-slice class: it must be carried by the
// moves and conjugated by the 16 U-D symmetries, with its target value 0. A move or a
// conjugation maps value v to the table's entry for v, with the flip of the cube's raw slice
// before it applied: an order of the slice edges (its parity, or its class in S4/V4) is read in
// slot order, and a move or a symmetry reorders the slots, so it changes the order by a
// permutation of the slots that depends on the slots alone. The flips form a small group
// (one element for factors without them) acting on the values by `flipped`, and applying two
// flips in turn is applying their product `flipCompose`; a group of two must act by XOR. Only the
// second factor of a table may have flips.
struct CosetFactor {
    int size = 1;
    int moves = 12;                         // the metric's moves: 12, or 18 (halfTurnFactor)
    std::vector<uint16_t> move;             // [value * moves + move]
    std::vector<uint16_t> conjugate;        // [value * 16 + symmetry]
    int flips = 1;                          // the order of the group of flips
    std::vector<uint16_t> flipped;          // [value * flips + flip]
    std::vector<uint8_t> flipCompose;       // [f * flips + g]: flip f, then flip g
    std::vector<uint8_t> moveFlip;          // [slice * moves + move]
    std::vector<uint8_t> conjugateFlip;     // [slice * 16 + symmetry]
    uint16_t (*value)(CubieCube) = nullptr; // of a cube
    bool isTwist = false;                   // the value is the twist
};

inline uint16_t applyFlip(const CosetFactor &f, int v, int flip) {
    return f.flipped[v * f.flips + flip];
}

inline uint16_t factorMove(const CosetFactor &f, int v, int slice, int m) {
    return applyFlip(f, f.move[v * f.moves + m], f.moveFlip[slice * f.moves + m]);
}

inline uint16_t factorConjugate(const CosetFactor &f, int v, int slice, int s) {
    return applyFlip(f, f.conjugate[v * 16 + s], f.conjugateFlip[slice * 16 + s]);
}

CosetFactor twistFactor();       // from twistMove and twistConjugate
CosetFactor cornerSplitFactor(); // fills cornerSplitMove and cornerSplitConjugate, and takes them
// The corner layer split and the slice order parity, split * 2 + parity.
CosetFactor cornerSplitParityFactor();
// The corner layer split and the slice order's class in S4/V4 (see sliceOrderClass),
// split * 6 + class: three times the states of the parity, which the class refines.
CosetFactor cornerSplitSliceClassFactor();
CosetFactor trivialFactor(); // a single value, which leaves its place in the product empty
// The factor over the 18 moves of the half-turn metric: a half turn is the clockwise quarter
// turn twice, its flip the product of the two quarter turns' flips (the moves change no value
// that the flips act on, so the two commute). Fills htmRawSliceMove.
CosetFactor halfTurnFactor(const CosetFactor &quarter);

// State (c, a, b), with a and b in the frame of class c's representative, has the index
// (c * a.size + a) * b.size + b and the code in bits 2(i % 32) of word i / 32: its distance
// without corner parity mod 3, or 3 while generation has not reached it.
struct BigTable {
    CosetFactor a, b;
    // The metric's moves and their move tables of the raw slice and the flip-slice classes,
    // [value * moves + move]; the factors have the same moves.
    int moves = 12;
    const uint16_t *sliceMove = &rawSliceMove[0][0];
    const int32_t *classMove = &symFlipSliceClassMove[0][0];
    uint64_t states = 0;
    uint64_t *codes = nullptr;
    size_t mappedBytes = 0;
    bool fileMapped = false;           // the codes are the loaded file's pages, read-only
    uint64_t hash = 0;                 // of the content, as the file stores it
    uint64_t expectedHash = 0;         // when not 0, the only hash a loaded file may have
    std::vector<uint64_t> levelCounts; // states by distance
};

const char *const BIG_TABLE_FILE = "pruntable-big";
const char *const BIG_TABLE_WHAT = "the big pruning table"; // PruningError::what of its memory
const char *const HUGE_TABLE_FILE = "pruntable-huge";
const char *const HUGE_TABLE_WHAT = "the huge pruning table";

uint64_t bigTableWords(uint64_t states);
uint64_t bigTableFileBytes(const BigTable &t); // header and codes

// The memory for the codes of class x aSize x bSize states, mapped in one block; the factors
// themselves are set afterwards, once their move tables are filled. Empty when it could be
// mapped, else why not; bytes is what it needs.
std::string allocateBigTable(BigTable &t, int aSize, int bSize);
uint64_t bigTableMemoryBytes(int aSize, int bSize);
void freeBigTable(BigTable &t);

// What generating, loading and saving the big table report, in the order it happens.
struct BigTableEvents {
    virtual ~BigTableEvents() = default;
    virtual void bigLoading() {} // the file is there
    virtual void bigLoaded() {}
    virtual void bigLoadRefused(const std::string & /*reason*/) {} // then it is generated
    virtual void bigGenerating(int /*threads*/) {}
    // Level d is complete: n states have distance d, done states a distance up to d.
    virtual void bigLevelDone(int /*d*/, uint64_t /*n*/, uint64_t /*done*/, uint64_t /*states*/) {}
    virtual void bigSaving() {}
    virtual void bigSaved(const std::string & /*error: empty when saved*/) {}
};

// Fills the table by breadth-first level passes on `threads` threads and computes its hash.
// Empty on success, else why the table is incomplete.
std::string generateBigTable(BigTable &t, int threads, BigTableEvents &events);

// The hash of the codes, the sizes and the level counts, as generation and loading compute it.
uint64_t bigTableHash(const BigTable &t, int threads);

// Writes the header and the codes to path through writeTableFile, so that path names either
// its old file or the whole new one. Empty on success, else the reason it was not saved (a
// table mapped from its file is not saved again).
std::string saveBigTable(const BigTable &t, const std::string &path);

enum class BigTableLoad { loaded, missing, refused };
struct BigTableLoadResult {
    BigTableLoad status;
    std::string reason; // why the file was refused
};
// Checks the file at path on `threads` threads and makes it the table: its pages are mapped
// read-only in place of the allocated memory, so that the page cache holds the only copy (a
// later start reads it from there, backed by huge pages where the file system gives them),
// or, where the file cannot be mapped, it is read into that memory. A table that is refused
// keeps its memory, with undefined codes.
BigTableLoadResult loadBigTable(BigTable &t, const std::string &path, int threads);

// ---- reading the table ----

inline uint64_t bigTableIndex(const BigTable &t, uint32_t c, uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(c) * static_cast<uint32_t>(t.a.size) + a) *
               static_cast<uint32_t>(t.b.size) +
           b;
}

inline int bigTableCode(const BigTable &t, uint64_t i) {
    return static_cast<int>(t.codes[i >> 5] >> (2 * (i & 31)) & 3);
}

// The index of a cube's state from its symFlipSlice (class * 16 + sym), its raw slice and its
// raw a and b.
uint64_t bigTableEntry(const BigTable &t, int32_t symFlipSlice, int slice, int a, int b);

// The step of the distance from a parent of code p to a child of code c: a move changes the
// distance by at most one, and the three candidates differ mod 3. (No complete table has a
// code 3.)
inline constexpr int8_t CODE_STEP[3][4] = {{0, 1, -1, 0}, {-1, 0, 1, 0}, {1, -1, 0, 0}};

// The distance of a child from its parent's distance and code and its own code.
inline int childDistance(int parentDistance, int parentCode, int childCode) {
    return parentDistance + CODE_STEP[parentCode][childCode];
}

// The distance with corner parity: a U turn leaves every other coordinate of the target as it
// is, so a path of the wrong parity is one move longer.
inline int distanceWithParity(int distance, int cornerParity) {
    return distance + ((distance ^ cornerParity) & 1);
}

// The bound that a distance of the table gives: with the parity in the quarter-turn metric
// (Parity), where every move changes it; as it is in the half-turn metric, where half turns
// keep it.
template <bool Parity> inline int bigBound(int distance, int cornerParity) {
    if constexpr (Parity)
        return distanceWithParity(distance, cornerParity);
    else
        return distance;
}

// True when the table's coordinate includes the twist, so that it refines the pruning table's
// (flip-slice class x twist, the corner parity added by the parity rule): a state's distance with
// the parity is then never below the pruning table's, and the table cuts every child that the
// pruning table's masks would. Not so in the half-turn metric, which has no parity rule.
inline bool bigTableCoversPruning(const BigTable &t) {
    return t.moves == 12 && (t.a.isTwist || t.b.isTwist);
}

// The distance of state i, by a walk down to the target; -1 if the codes allow no walk.
int bigTableDistance(const BigTable &t, uint64_t i);

// ---- the search's table ----

// The tiers of the search's table: the big table of -b, flip-slice class x twist x (corner
// layer split, slice order parity), and the huge table of -B, which refines the parity to the
// slice order's class in S4/V4 (three times the states).
enum class BigTier { big, huge };
struct BigTierInfo {
    const char *file;   // beside the pruning table's file
    const char *what;   // PruningError::what of its memory
    const char *name;   // as its start-up lines name it
    const char *option; // the console's option that selects it
    int aSize, bSize;   // its factors' sizes, for allocating it
    uint64_t hash;      // of the one table that generation gives, on any number of threads
};
// The tier's table in the metric: the half-turn metric's have their own files and hashes.
const BigTierInfo &bigTierInfo(BigTier tier, Metric metric = Metric::quarter);

// The tier's file beside the pruning table's file: the same directory.
std::string bigTablePathBeside(const std::string &tablePath, BigTier tier = BigTier::big,
                               Metric metric = Metric::quarter);

// The search's big table (of either tier), filled by initBigTable (or, in tests, a smaller
// model of the same kind).
extern BigTable bigTable;

// The sizes of the big tier's factors, for allocating it.
const int BIG_TABLE_A_SIZE = N_TWIST;
const int BIG_TABLE_B_SIZE = 2 * N_CORNER_SPLIT;

// Sets the factors and moves of the search's table to those of the tier in the metric, and the
// hash of the one table they give; needs the twist and flip-slice tables (and in the half-turn
// metric its move tables).
void initBigTableFactors(BigTier tier = BigTier::big, Metric metric = Metric::quarter);
// Turns table t, whose quarter-turn factors are set, into the half-turn metric's: its factors
// and moves over the 18 moves (needs the half-turn move tables).
void useHalfTurns(BigTable &t);
// Loads the search's big table from path, or generates it on `threads` threads and saves it
// there; its memory must be allocated and its factors set. Empty on success, else why the
// table could not be made.
std::string initBigTable(const std::string &path, int threads, BigTableEvents &events);

// ---- the search's pruning hook ----

// A search node in the big table, for each of the three views: the raw slice and the factor
// values in the cube's frame, the distance without corner parity and its code.
struct BigNode {
    uint16_t slice[3], a[3], b[3];
    int16_t distance[3];
    uint8_t code[3];
};

// A child of a node, computed when the node is entered, so that its codes can be fetched ahead.
struct BigChild {
    uint16_t slice[3], a[3], b[3];
    uint64_t index[3];
    int16_t distance[3];
    uint8_t code[3];
};

// The root's node from the cubes of its three views and their symFlipSlice.
BigNode bigRoot(const CubieCube view[3], const int32_t symFlipSlice[3]);

// A flip applied as the search's path applies it for a factor with `Flips` flips, known when
// compiled: none, the parity's two as XOR, others by the table.
template <int Flips> inline uint16_t applyFlipOf(const CosetFactor &f, int v, int flip) {
    if constexpr (Flips == 1)
        return static_cast<uint16_t>(v);
    else if constexpr (Flips == 2)
        return static_cast<uint16_t>(v ^ flip);
    else
        return f.flipped[v * Flips + flip];
}

// factorMove and factorConjugate with the flips applied as applyFlipOf does, for factors of N
// moves.
template <int Flips, int N = 12>
inline uint16_t factorMoveOf(const CosetFactor &f, int v, int slice, int m) {
    return applyFlipOf<Flips>(f, f.move[v * N + m], f.moveFlip[slice * N + m]);
}

template <int Flips>
inline uint16_t factorConjugateOf(const CosetFactor &f, int v, int slice, int s) {
    return applyFlipOf<Flips>(f, f.conjugate[v * 16 + s], f.conjugateFlip[slice * 16 + s]);
}

// View x of parent p's child for move mx (the move as view x sees it), given the child's
// symFlipSlice v in that view; the table's second factor has `Flips` flips, its metric N moves.
template <int Flips, int N = 12>
inline void bigChildView(const BigNode &p, int x, int mx, int32_t v, BigChild &c) {
    const BigTable &t = bigTable;
    uint16_t sl = N == 12 ? rawSliceMove[p.slice[x]][mx] : htmRawSliceMove[p.slice[x]][mx];
    uint16_t a = t.a.move[p.a[x] * N + mx];
    uint16_t b = factorMoveOf<Flips, N>(t.b, p.b[x], p.slice[x], mx);
    int s = v & 15;
    c.slice[x] = sl;
    c.a[x] = a;
    c.b[x] = b;
    c.index[x] = bigTableIndex(t, static_cast<uint32_t>(v >> 4), t.a.conjugate[a * 16 + s],
                               factorConjugateOf<Flips>(t.b, b, sl, s));
}

// Starts the memory read of the code of child c in view x. The line is read once or twice and
// then not again for long, so it is fetched as non-temporal: it displaces less of the move
// tables that the search reads all the time.
inline void bigPrefetch(const BigChild &c, int x) {
    __builtin_prefetch(&bigTable.codes[c.index[x] >> 5], 0, 0);
}

// True when view x alone proves child c of p, which has the given corner parity, too far to be
// solved in r moves (with the parity rule when Parity).
template <bool Parity = true>
inline bool bigViewCut(const BigNode &p, const BigChild &c, int x, int cornerParity, int r) {
    int d = childDistance(p.distance[x], p.code[x], bigTableCode(bigTable, c.index[x]));
    return bigBound<Parity>(d, cornerParity) > r;
}

// Reads the distances of child c of p, which has the given corner parity and r moves left
// (r >= 1, of the parity of the child's distances); true when no sequence of r moves solves
// it. That is so when a view's distance, with the parity, exceeds r, and also when all three
// views' distances are r: the last move of a solution turns a face of some axis, and in the
// view with that axis as its U-D axis the cube before that move has distance 0, but a path on
// which the distance starts at r and ends at 0 after r moves must lower it at every move, so it
// is 1 there. The true distance is then at least r + 1, and by parity r + 2. (The same holds in
// the half-turn metric, whose half turns of U and D also keep the target.)
template <bool Parity = true>
inline bool bigCut(const BigNode &p, BigChild &c, int cornerParity, int r) {
    bool beyond = false, allR = true;
    for (int x = 0; x < 3; x++) {
        int code = bigTableCode(bigTable, c.index[x]);
        int d = childDistance(p.distance[x], p.code[x], code);
        beyond |= bigBound<Parity>(d, cornerParity) > r;
        allR &= d == r;
        c.distance[x] = static_cast<int16_t>(d);
        c.code[x] = static_cast<uint8_t>(code);
    }
    return beyond || allR;
}

// The node of a child that bigCut has read.
inline void bigEnter(BigNode &q, const BigChild &c) {
    for (int x = 0; x < 3; x++) {
        q.slice[x] = c.slice[x];
        q.a[x] = c.a[x];
        q.b[x] = c.b[x];
        q.distance[x] = c.distance[x];
        q.code[x] = c.code[x];
    }
}
