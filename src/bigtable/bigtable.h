// The big pruning table: flip-slice class x twist x corner layer split x slice order parity,
// two bits per state: the distance without corner parity as one of three values above the
// table's base, or mod 3 along a path, or "at most the base"; its coordinates, generation, file
// and checks.
#pragma once

#include <algorithm>
#ifdef __SSSE3__
#include <immintrin.h>
#endif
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

// ---- cubes as the search carries the inverse position ----

// A cube in two rows of 16 bytes: each corner slot holds its cubie and 8 times its orientation,
// each edge slot its cubie and 16 times its orientation; the bytes past the last slot are 0.
// With SSSE3 a product is two byte shuffles, and each coordinate a few vector instructions.
struct PackedCube {
    alignas(16) uint8_t corner[16];
    alignas(16) uint8_t edge[16];
};
PackedCube packCube(const CubieCube &c);
CubieCube unpackCube(const PackedCube &p);

// g·y: the cubies of y renamed as g moves them, which is how a move made on a cube acts on its
// inverse (the inverse of c·m is m⁻¹·c⁻¹).
inline PackedCube leftMultiply(const PackedCube &g, const PackedCube &y) {
    PackedCube r;
#ifdef __SSSE3__
    const __m128i low3 = _mm_set1_epi8(7), low4 = _mm_set1_epi8(15), flipBit = _mm_set1_epi8(16);
    const __m128i mod3 = _mm_setr_epi8(0, 8, 16, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    __m128i yc = _mm_load_si128(reinterpret_cast<const __m128i *>(y.corner));
    __m128i gc = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(g.corner)),
                                  _mm_and_si128(yc, low3));
    __m128i twists = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(gc, 3), low3),
                                  _mm_and_si128(_mm_srli_epi16(yc, 3), low3));
    __m128i corners = _mm_or_si128(_mm_and_si128(gc, low3), _mm_shuffle_epi8(mod3, twists));
    // Slots past the eighth stay 0.
    corners = _mm_and_si128(corners, _mm_setr_epi32(-1, -1, 0, 0));
    _mm_store_si128(reinterpret_cast<__m128i *>(r.corner), corners);
    __m128i ye = _mm_load_si128(reinterpret_cast<const __m128i *>(y.edge));
    __m128i ge = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(g.edge)),
                                  _mm_and_si128(ye, low4));
    __m128i edges = _mm_or_si128(_mm_and_si128(ge, low4),
                                 _mm_and_si128(_mm_xor_si128(ge, ye), flipBit));
    edges = _mm_and_si128(edges, _mm_setr_epi32(-1, -1, -1, 0));
    _mm_store_si128(reinterpret_cast<__m128i *>(r.edge), edges);
#else
    static constexpr uint8_t MOD3[5] = {0, 8, 16, 0, 8};
    for (int i = 0; i < 16; i++) r.corner[i] = r.edge[i] = 0;
    for (int i = 0; i < 8; i++) {
        uint8_t c = y.corner[i], gc = g.corner[c & 7];
        r.corner[i] = static_cast<uint8_t>((gc & 7) | MOD3[(gc >> 3) + (c >> 3)]);
    }
    for (int i = 0; i < 12; i++) {
        uint8_t e = y.edge[i], ge = g.edge[e & 15];
        r.edge[i] = static_cast<uint8_t>((ge & 15) | ((ge ^ e) & 16));
    }
#endif
    return r;
}

// The inverses of the moves as left factors, [move] of each metric.
extern PackedCube packedInverseMove[N_MOVE];
extern PackedCube htmPackedInverseMove[N_HTM_MOVE];

// The tables of the raw coordinates of packed cubes, by the slots that hold what they read: the
// flip of the edges' orientations (bit i for slot i), the slice coordinate of the slots of the
// slice edges, the corner layer split of the slots of the U-layer corners, the four slots of each
// slice coordinate in ascending order, and the parity and the class of the order in which the
// slice edges stand in them (2 bits for each, the first slot's highest).
extern uint16_t flipOfBits[2048];
extern uint16_t sliceOfSlots[4096];
extern uint8_t splitOfSlots[256];
extern uint8_t slotsOfSlice[N_SLICE][4];
extern uint8_t parityOfOrder[256], classOfOrder[256];

// The slots (bit i for slot i) of the edges with orientation 1, of the slice edges, and of the
// D-layer corners.
inline int flippedSlots(const PackedCube &p) {
#ifdef __SSSE3__
    __m128i e = _mm_load_si128(reinterpret_cast<const __m128i *>(p.edge));
    return _mm_movemask_epi8(_mm_slli_epi16(e, 3));
#else
    int m = 0;
    for (int i = 0; i < 12; i++) m |= (p.edge[i] >> 4) << i;
    return m;
#endif
}

inline int sliceEdgeSlots(const PackedCube &p) {
#ifdef __SSSE3__
    __m128i e = _mm_load_si128(reinterpret_cast<const __m128i *>(p.edge));
    return _mm_movemask_epi8(_mm_slli_epi16(e, 4));
#else
    int m = 0;
    for (int i = 0; i < 12; i++) m |= (p.edge[i] >> 3 & 1) << i;
    return m;
#endif
}

inline int downCornerSlots(const PackedCube &p) {
#ifdef __SSSE3__
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i *>(p.corner));
    return _mm_movemask_epi8(_mm_slli_epi16(c, 5)) & 0xFF;
#else
    int m = 0;
    for (int i = 0; i < 8; i++) m |= (p.corner[i] >> 2 & 1) << i;
    return m;
#endif
}

// The raw coordinates of a packed cube.
inline uint16_t packedFlip(const PackedCube &p) {
    return flipOfBits[flippedSlots(p) & 0x7FF];
}

inline uint16_t packedSlice(const PackedCube &p) {
    return sliceOfSlots[sliceEdgeSlots(p)];
}

inline uint16_t packedTwist(const PackedCube &p) {
    int t = 0;
    for (int i = 0; i < 7; i++) t = 3 * t + (p.corner[i] >> 3);
    return static_cast<uint16_t>(t);
}

inline int packedSplit(const PackedCube &p) {
    return splitOfSlots[~downCornerSlots(p) & 0xFF];
}

// The order of the slice edges in the slots of slice coordinate sl.
inline int packedSliceOrder(const PackedCube &p, int sl) {
    const uint8_t *s = slotsOfSlice[sl];
    return (p.edge[s[0]] & 3) << 6 | (p.edge[s[1]] & 3) << 4 | (p.edge[s[2]] & 3) << 2 |
           (p.edge[s[3]] & 3);
}

// The class and symmetry (class * 16 + sym, as symFlipSlice gives them) of each raw flip-slice
// slice * 2048 + flip; 4 MB, filled for the search with the big table only.
extern int32_t *flipSliceToSym;
void initFlipSliceToSym(int threads); // and the packed moves and the tables of the packed values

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
    uint16_t (*value)(CubieCube) = nullptr;          // of a cube
    uint16_t (*packed)(const PackedCube &) = nullptr; // the same of a packed cube
    bool isTwist = false;                            // the value is the twist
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
// (c * a.size + a) * b.size + b and the code in bits 2(i % 32) of word i / 32. Its distance d
// without corner parity is coded against the table's base b: a state with d <= b has code 3,
// one with d of b+1, b+2 or b+3 has code d mod 3, so that the code alone gives its distance,
// and one farther than b+3 has the code of b+3, which is still a lower bound and changes by at
// most one from a neighbour's, as distances do. While generation runs, code 3 marks the states
// it has not reached. A table of base -1 (for tests) holds every distance mod 3.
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
    int base = -1;                     // of the codes, see above
    // States by distance; where the distances pass base + 3, the last count is of the states
    // at base + 3 or farther.
    std::vector<uint64_t> levelCounts;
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
    // The n states that the passes up to the base's leave, at distance d or farther.
    virtual void bigFartherDone(int d, uint64_t n, uint64_t states) {
        bigLevelDone(d, n, states, states);
    }
    virtual void bigSaving() {}
    virtual void bigSaved(const std::string & /*error: empty when saved*/) {}
};

// Fills the table by breadth-first level passes on `threads` threads, up to the levels that
// its base codes apart, and computes its hash; when `distances` is given (a table of base -1,
// whose passes find every level), it gets each state's distance as well. Empty on success,
// else why the table is incomplete.
std::string generateBigTable(BigTable &t, int threads, BigTableEvents &events,
                             uint8_t *distances = nullptr);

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

// The step of the distance from a parent of code p to a child of code c, both above the base: a
// move changes the distance by at most one, and the three candidates differ mod 3.
inline constexpr int8_t CODE_STEP[3][4] = {{0, 1, -1, 0}, {-1, 0, 1, 0}, {1, -1, 0, 0}};

// The code of a state of distance d in a table of base b (-1: every distance mod 3).
inline int codeOfDistance(int base, int d) {
    return base < 0 ? d % 3 : d <= base ? 3 : std::min(d, base + 3) % 3;
}

// The distance that a code gives on its own in a table of base b: the one of b+1..b+3 with the
// code's residue, and for code 3 (at most b) nothing, 0. A state beyond b+3 reads as b+3.
inline int codeDistance(int base, int code) {
    return code == 3 ? 0 : base + 1 + ((code - base - 1) % 3 + 3) % 3;
}

// A lower bound of a child's distance from its parent's (parentDistance, of code parentCode)
// and its own code: exact while both are above the base, the base itself when the child is at
// most the base and the parent above it, base + 1 when the child is above a parent at most the
// base, and otherwise the parent's bound less one. Exact all along a path of a table of base -1.
inline int childDistance(int base, int parentDistance, int parentCode, int childCode) {
    if (parentCode != 3 && childCode != 3)
        return parentDistance + CODE_STEP[parentCode][childCode];
    if (childCode != 3) return base + 1;
    return parentCode != 3 ? base : std::max(parentDistance - 1, 0);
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
// the parity is then never below the pruning table's, and wherever the table's codes give it
// (above the base) the table cuts every child that the pruning table's masks would. Not so in
// the half-turn metric, which has no parity rule.
inline bool bigTableCoversPruning(const BigTable &t) {
    return t.moves == 12 && (t.a.isTwist || t.b.isTwist);
}

// The distance of state i of a table of base -1, by a walk down to the target; -1 if the codes
// allow no walk.
int bigTableDistance(const BigTable &t, uint64_t i);

// The lower bound that three views' distances (lower bounds, without corner parity) give the
// cube's distance: every view's bound (with the parity rule when Parity), and one beyond the
// least distance of the three when that is at least 1, by the cut of equal views (see bigCut).
// A cube with r moves left is cut when it exceeds r.
template <bool Parity> inline int viewsBound(const int distance[3], int cornerParity) {
    int least = std::min({distance[0], distance[1], distance[2]});
    int bound = least > 0 ? bigBound<Parity>(least + 1, cornerParity) : 0;
    for (int x = 0; x < 3; x++)
        bound = std::max(bound, bigBound<Parity>(distance[x], cornerParity));
    return bound;
}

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
    int base;           // of its codes: the three levels above it hold most of its states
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

// The distance of every state of the flip-slice classes x the search's table's second factor,
// [class * b.size + b]: a coarser coset space than the table's (it has no twist), so its
// distance is never above the table's, and it bounds the states that the table has only at
// most at its base. 27 MB for -B, 9 MB for -b.
extern uint8_t *nearDistance;
// Fills nearDistance by a breadth-first search of that space on `threads` threads, in a second;
// the search's table must have its factors and moves. Empty on success, else why it could not.
std::string initNearDistance(int threads);

// The bound that nearDistance gives state i of the search's table.
inline int nearBound(uint64_t i) {
    const uint64_t b = static_cast<uint32_t>(bigTable.b.size),
                   perClass = static_cast<uint64_t>(static_cast<uint32_t>(bigTable.a.size)) * b;
    return nearDistance[i / perClass * b + i % b];
}

// The lower bound of a view's distance from its code alone: above the base the distance it
// codes, at most at the base nearDistance's.
inline int codeBound(uint64_t i, int code) {
    return code == 3 ? nearBound(i) : codeDistance(bigTable.base, code);
}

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
// values in the cube's frame, the distance without corner parity and its code; and the inverse
// position's three views (view x of the inverse is the inverse of view x) with the lower bounds
// of their distances that one read of each gives.
struct BigNode {
    uint16_t slice[3], a[3], b[3];
    int16_t distance[3];
    uint8_t code[3];
    int16_t inverseDistance[3];
    PackedCube inverse[3];
};

// A child of a node, computed when the node is entered, so that its codes can be fetched ahead.
struct BigChild {
    uint16_t slice[3], a[3], b[3];
    uint64_t index[3];
    int16_t distance[3];
    uint8_t code[3];
    int16_t inverseDistance[3];
    uint64_t inverseIndex[3];
    PackedCube inverse[3];
};

// The root's node from the cubes of its three views, their symFlipSlice and their distances in
// the pruning table (with corner parity), which bound a view that the table has at most at its
// base: the table's distance with the parity is never below them.
BigNode bigRoot(const CubieCube view[3], const int32_t symFlipSlice[3],
                const int16_t pruningDistance[3]);

// The raw flip-slice of a packed cube, slice * 2048 + flip, and the index of its state in the
// search's table from it (needs initFlipSliceToSym). The class and symmetry of the raw value
// come from a table of 4 MB, whose entries are seldom in a core's own cache: its line can be
// fetched between the two.
inline uint32_t packedFlipSlice(const PackedCube &y) {
    return static_cast<uint32_t>(packedSlice(y)) * N_FLIP + packedFlip(y);
}

// The table's second factor of a packed cube whose slice coordinate is sl, for a factor with
// `Flips` flips: the parity's and the class's computed in place, others by their function.
template <int Flips>
inline uint16_t packedSecond(const CosetFactor &b, const PackedCube &y, int sl) {
    if constexpr (Flips == 2)
        return static_cast<uint16_t>(2 * packedSplit(y) + parityOfOrder[packedSliceOrder(y, sl)]);
    else if constexpr (Flips == N_S3)
        return static_cast<uint16_t>(N_S3 * packedSplit(y) + classOfOrder[packedSliceOrder(y, sl)]);
    else
        return b.packed(y);
}

template <int Flips = 0> inline uint64_t packedEntry(const PackedCube &y, uint32_t flipSlice) {
    const BigTable &t = bigTable;
    int32_t v = flipSliceToSym[flipSlice];
    int s = v & 15, sl = static_cast<int>(flipSlice / N_FLIP);
    uint16_t a = t.a.isTwist ? packedTwist(y) : t.a.packed(y);
    uint16_t b = Flips ? packedSecond<Flips>(t.b, y, sl) : t.b.packed(y);
    uint16_t bc;
    if constexpr (Flips)
        bc = factorConjugateOf<Flips>(t.b, b, sl, s);
    else
        bc = factorConjugate(t.b, b, sl, s);
    return bigTableIndex(t, static_cast<uint32_t>(v >> 4), t.a.conjugate[a * 16 + s], bc);
}

inline uint64_t packedEntry(const PackedCube &y) {
    return packedEntry(y, packedFlipSlice(y));
}

// The lower bound that one read of the inverse's view gives (codeBound).
inline int16_t inverseBound(uint64_t index) {
    return static_cast<int16_t>(codeBound(index, bigTableCode(bigTable, index)));
}

// The inverse's views of the child of p for a move that turns the U or D face of view `axis`,
// given the inverse of the move as each view sees it (moveInverse[x]): view x of the child's
// inverse is view x of p's with that factor on the left. In view `axis` the factor keeps the
// table's state (a U or D turn keeps the table's target, and so every coset: the cubies change,
// the coordinates do not), so the view keeps p's bound; the other two are read: their raw
// flip-slice is computed here and its class's entry fetched, their indices by bigInverseIndex.
inline void bigInverseChild(const BigNode &p, int axis, const PackedCube *const moveInverse[3],
                            BigChild &c) {
    for (int x = 0; x < 3; x++) {
        c.inverse[x] = leftMultiply(*moveInverse[x], p.inverse[x]);
        if (x == axis) {
            c.inverseDistance[x] = p.inverseDistance[x];
            continue;
        }
        uint32_t raw = packedFlipSlice(c.inverse[x]);
        c.inverseIndex[x] = raw;
        __builtin_prefetch(&flipSliceToSym[raw]);
    }
}

// The indices of the two views that bigInverseChild left to read; the table's second factor
// has `Flips` flips (see applyFlipOf).
template <int Flips> inline void bigInverseIndex(int axis, BigChild &c) {
    for (int x = 0; x < 3; x++)
        if (x != axis)
            c.inverseIndex[x] =
                packedEntry<Flips>(c.inverse[x], static_cast<uint32_t>(c.inverseIndex[x]));
}

// Starts the memory read of the code of the state with this index. The line is read once or
// twice and then not again for long, so it is fetched as non-temporal: it displaces less of the
// move tables that the search reads all the time.
inline void bigPrefetchCode(uint64_t index) {
    __builtin_prefetch(&bigTable.codes[index >> 5], 0, 0);
}

// Starts the memory reads of the codes of those two views.
inline void bigInversePrefetch(int axis, const BigChild &c) {
    for (int x = 0; x < 3; x++)
        if (x != axis) bigPrefetchCode(c.inverseIndex[x]);
}

// The inverse's views of the child as bigInverseChild computes them, without reading the table:
// for children too far from the leaves to be cut by them, whose own children will be. The two
// views that are not read have no bound.
inline void bigInverseCarry(const BigNode &p, int axis, const PackedCube *const moveInverse[3],
                            BigChild &c) {
    for (int x = 0; x < 3; x++) {
        c.inverse[x] = leftMultiply(*moveInverse[x], p.inverse[x]);
        c.inverseDistance[x] = x == axis ? p.inverseDistance[x] : 0;
    }
}

// Reads the inverse's bounds of child c that bigInverseChild fetched; true when they prove it
// too far to be solved in r moves: the inverse position is solved by the same number of moves,
// so its three views cut as the cube's do, the cut of equal views included.
template <bool Parity = true>
inline bool bigInverseCut(BigChild &c, int axis, int cornerParity, int r) {
    int d[3];
    for (int x = 0; x < 3; x++) {
        if (x != axis) c.inverseDistance[x] = inverseBound(c.inverseIndex[x]);
        d[x] = c.inverseDistance[x];
    }
    return viewsBound<Parity>(d, cornerParity) > r;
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

// Starts the memory read of the code of child c in view x.
inline void bigPrefetch(const BigChild &c, int x) { bigPrefetchCode(c.index[x]); }

// The distance of view x of child c of p, a lower bound: childDistance, and at most at the base
// no less than nearDistance's.
inline int bigChildDistance(const BigNode &p, const BigChild &c, int x, int code) {
    int d = childDistance(bigTable.base, p.distance[x], p.code[x], code);
    return code == 3 ? std::max(d, nearBound(c.index[x])) : d;
}

// True when view x alone proves child c of p, which has the given corner parity, too far to be
// solved in r moves (with the parity rule when Parity).
template <bool Parity = true>
inline bool bigViewCut(const BigNode &p, const BigChild &c, int x, int cornerParity, int r) {
    int d = bigChildDistance(p, c, x, bigTableCode(bigTable, c.index[x]));
    return bigBound<Parity>(d, cornerParity) > r;
}

// Reads the distances of child c of p, which has the given corner parity and r moves left
// (r >= 1, of the parity of the child's distances); true when no sequence of r moves solves
// it. That is so when a view's distance, with the parity, exceeds r, and also when all three
// views' distances are at least r: the last move of a solution turns a face of some axis, and
// in the view with that axis as its U-D axis the cube before that move has distance 0, but a
// path on which the distance starts at r or more and ends at 0 after r moves must lower it at
// every move, so it is 1 or more there. The true distance is then at least r + 1, and by parity
// r + 2. (The same holds in the half-turn metric, whose half turns of U and D also keep the
// target.) The distances are lower bounds, exact above the table's base.
template <bool Parity = true>
inline bool bigCut(const BigNode &p, BigChild &c, int cornerParity, int r) {
    bool beyond = false, allR = true;
    for (int x = 0; x < 3; x++) {
        int code = bigTableCode(bigTable, c.index[x]);
        int d = bigChildDistance(p, c, x, code);
        beyond |= bigBound<Parity>(d, cornerParity) > r;
        allR &= d >= r;
        c.distance[x] = static_cast<int16_t>(d);
        c.code[x] = static_cast<uint8_t>(code);
    }
    return beyond || allR;
}

// The node of a child that bigCut (and bigInverseCut) have read.
inline void bigEnter(BigNode &q, const BigChild &c) {
    for (int x = 0; x < 3; x++) {
        q.slice[x] = c.slice[x];
        q.a[x] = c.a[x];
        q.b[x] = c.b[x];
        q.distance[x] = c.distance[x];
        q.code[x] = c.code[x];
        q.inverseDistance[x] = c.inverseDistance[x];
        q.inverse[x] = c.inverse[x];
    }
}
