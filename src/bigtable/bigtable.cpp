// The big pruning table: the corner layer split and the slice order parity with their tables,
// the product coordinate with the flip-slice classes, generation by level passes over 2-bit codes,
// the walk that turns codes into distances, and the file "pruntable-big" with its content hash.
#include "bigtable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "coordcube/coordcube.h"
#include "parallel/parallel.h"
#include "symmetry/symmetry.h"
#include "tablefile/tablefile.h"

// ---- the corner layer split ----

uint8_t cornerSplitMove[N_CORNER_SPLIT][12];
uint8_t cornerSplitConjugate[N_CORNER_SPLIT][16];

uint8_t cornerSplit(CubieCube X) {
    int s = 0, x = 0;
    for (int i = 0; i < 8 && x < 4; i++)
        if (X.corners[i].cubie <= UBR) {
            x++;
            s += Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(x));
        }
    return static_cast<uint8_t>(s);
}

CubieCube invCornerSplit(uint8_t s) {
    CubieCube c = idCube;
    int a = s, j = 3;
    uint32_t up = URF, down = DFR;
    for (int i = 7; i >= 0; i--) {
        int v = j >= 0 ? Cnk(static_cast<uint8_t>(i), static_cast<uint8_t>(j + 1)) : 1 << 30;
        if (a >= v) {
            c.corners[i].cubie = up++;
            a -= v;
            j--;
        } else {
            c.corners[i].cubie = down++;
        }
    }
    return c;
}

void initCornerSplitMove() {
    for (int s = 0; s < N_CORNER_SPLIT; s++) {
        CubieCube c = invCornerSplit(static_cast<uint8_t>(s)), d = c;
        for (int m = 0; m < 12; m++) {
            cornerMultiply(c, moveCube[m], d);
            cornerSplitMove[s][m] = cornerSplit(d);
        }
    }
}

// A symmetry that keeps the U layer maps the U corners' slots to U-layer slots; one that swaps
// U and D maps the D corners' slots there: either way the result depends on the split alone.
void initCornerSplitConjugate() {
    for (int s = 0; s < N_CORNER_SPLIT; s++) {
        CubieCube c = invCornerSplit(static_cast<uint8_t>(s));
        for (int y = 0; y < 16; y++)
            cornerSplitConjugate[s][y] = cornerSplit(cornerConjugate(c, y));
    }
}

// ---- the slice order parity ----

uint16_t rawSliceMove[N_SLICE][12];
uint16_t htmRawSliceMove[N_SLICE][N_HTM_MOVE];

int sliceOrderParity(CubieCube X) {
    int seen[4], n = 0, parity = 0;
    for (int i = 0; i < 12; i++) {
        int e = static_cast<int>(X.edges[i].cubie);
        if (e < FR || e > BR) continue;
        for (int j = 0; j < n; j++) parity ^= seen[j] > e;
        seen[n++] = e;
    }
    return parity;
}

const uint8_t s3Multiply[N_S3][N_S3] = {{0, 1, 2, 3, 4, 5}, {1, 0, 4, 5, 2, 3}, {2, 3, 0, 1, 5, 4},
                                        {3, 2, 5, 4, 0, 1}, {4, 5, 1, 0, 3, 2}, {5, 4, 3, 2, 1, 0}};
const uint8_t s3Inverse[N_S3] = {0, 1, 2, 4, 3, 5};

// The pairings {0,1|2,3}, {0,2|1,3} and {0,3|1,2} are named by 0's partner less one; the
// pairing of {x, y} is also that of its complement {0, 6 - x - y}.
static int pairingOf(int x, int y) {
    return x == 0 ? y - 1 : y == 0 ? x - 1 : 5 - x - y;
}

int sliceOrderClass(CubieCube X) {
    int order[4], n = 0;
    for (int i = 0; i < 12; i++) {
        int e = static_cast<int>(X.edges[i].cubie);
        if (e >= FR && e <= BR) order[n++] = e - FR;
    }
    // The images of the pairings, as a permutation of {0, 1, 2}, named by its index in the
    // lexicographic order of the six.
    int p[3];
    for (int k = 0; k < 3; k++) p[k] = pairingOf(order[0], order[k + 1]);
    return 2 * p[0] + (p[1] > p[2]);
}

void initRawSliceMove() {
    for (int q = 0; q < N_SLICE; q++)
        fillMoveRow(rawSliceMove[q], invSlice(static_cast<uint16_t>(q)), slice, false);
}

// The change of the parity by each move and each symmetry, from a cube with the slice edges in
// the slots of q: it depends on those slots alone.
static void sliceParityFlips(std::vector<uint8_t> &moveFlip, std::vector<uint8_t> &conjugateFlip) {
    moveFlip.resize(N_SLICE * 12);
    conjugateFlip.resize(N_SLICE * 16);
    for (int q = 0; q < N_SLICE; q++) {
        CubieCube c = invSlice(static_cast<uint16_t>(q)), d = c;
        int p = sliceOrderParity(c);
        for (int m = 0; m < 12; m++) {
            edgeMultiply(c, moveCube[m], d);
            moveFlip[q * 12 + m] = static_cast<uint8_t>(sliceOrderParity(d) ^ p);
        }
        for (int y = 0; y < 16; y++)
            conjugateFlip[q * 16 + y] =
                static_cast<uint8_t>(sliceOrderParity(edgeConjugate(c, y)) ^ p);
    }
}

// A cube with the slice edges in their solved slots in an order of class k.
static CubieCube sliceOrderOfClass(int k) {
    int order[4] = {0, 1, 2, 3};
    CubieCube c = idCube;
    do {
        for (int i = 0; i < 4; i++) c.edges[FR + i].cubie = static_cast<Edge>(FR + order[i]);
    } while (sliceOrderClass(c) != k && std::next_permutation(order, order + 4));
    return c;
}

// The class's changes, from a cube with the slice edges in the slots of q and class g: a move
// reorders the slots, so the class after it is g times the move's flip; a symmetry also
// renames the edges, a left factor that depends on the symmetry alone (rename[y]), and the
// flip is what remains on the right.
static void sliceClassFlips(std::vector<uint8_t> &moveFlip, std::vector<uint8_t> &conjugateFlip,
                            uint8_t rename[16]) {
    moveFlip.resize(N_SLICE * 12);
    conjugateFlip.resize(N_SLICE * 16);
    // In the solved slots a symmetry maps the class g to rename g rename^-1 (the slots' flip
    // is rename^-1, from the solved cube); S3 has no centre, so that fixes rename.
    for (int y = 0; y < 16; y++)
        for (int r = 0; r < N_S3; r++) {
            bool all = true;
            for (int g = 0; g < N_S3 && all; g++)
                all = sliceOrderClass(edgeConjugate(sliceOrderOfClass(g), y)) ==
                      s3Multiply[s3Multiply[r][g]][s3Inverse[r]];
            if (all) rename[y] = static_cast<uint8_t>(r);
        }
    for (int q = 0; q < N_SLICE; q++) {
        CubieCube c = invSlice(static_cast<uint16_t>(q)), d = c;
        int gi = s3Inverse[sliceOrderClass(c)];
        for (int m = 0; m < 12; m++) {
            edgeMultiply(c, moveCube[m], d);
            moveFlip[q * 12 + m] = s3Multiply[gi][sliceOrderClass(d)];
        }
        for (int y = 0; y < 16; y++)
            conjugateFlip[q * 16 + y] =
                s3Multiply[gi]
                          [s3Multiply[s3Inverse[rename[y]]][sliceOrderClass(edgeConjugate(c, y))]];
    }
}

// ---- packed cubes ----

PackedCube packCube(const CubieCube &c) {
    PackedCube p = {};
    for (int i = 0; i < 8; i++)
        p.corner[i] = static_cast<uint8_t>(c.corners[i].cubie | c.corners[i].orientation << 3);
    for (int i = 0; i < 12; i++)
        p.edge[i] = static_cast<uint8_t>(c.edges[i].cubie | c.edges[i].orientation << 4);
    return p;
}

CubieCube unpackCube(const PackedCube &p) {
    CubieCube c = idCube;
    for (int i = 0; i < 8; i++) {
        c.corners[i].cubie = p.corner[i] & 7;
        c.corners[i].orientation = static_cast<int8_t>(p.corner[i] >> 3);
    }
    for (int i = 0; i < 12; i++) {
        c.edges[i].cubie = p.edge[i] & 15;
        c.edges[i].orientation = static_cast<int8_t>(p.edge[i] >> 4);
    }
    return c;
}

PackedCube packedInverseMove[N_MOVE];
PackedCube htmPackedInverseMove[N_HTM_MOVE];
int32_t *flipSliceToSym = nullptr;

uint16_t flipOfBits[2048];
uint16_t sliceOfSlots[4096];
uint8_t splitOfSlots[256];
uint8_t slotsOfSlice[N_SLICE][4];
uint8_t parityOfOrder[256], classOfOrder[256];

void initFlipSliceToSym(int threads) {
    for (int m = 0; m < N_MOVE; m++)
        packedInverseMove[m] = packCube(invCubieCube(moveCube[m]));
    for (int m = 0; m < N_HTM_MOVE; m++) {
        CubieCube c = idCube, d;
        for (int k = 0; k <= m % 3; k++) {
            multiply(c, basicCubeMove[m / 3], d);
            c = d;
        }
        htmPackedInverseMove[m] = packCube(invCubieCube(c));
    }
    for (int bits = 0; bits < 2048; bits++) {
        CubieCube c = idCube;
        for (int i = 0; i < 11; i++) c.edges[i].orientation = static_cast<int8_t>(bits >> i & 1);
        flipOfBits[bits] = flip(c);
    }
    for (int mask = 0; mask < 4096; mask++) {
        CubieCube c = idCube;
        for (int i = 0, n = 0; i < 12; i++)
            c.edges[i].cubie = mask >> i & 1 ? FR + (n++ & 3) : UR;
        sliceOfSlots[mask] = slice(c);
        if (__builtin_popcount(mask) != 4) continue;
        for (int i = 0, n = 0; i < 12; i++)
            if (mask >> i & 1) slotsOfSlice[sliceOfSlots[mask]][n++] = static_cast<uint8_t>(i);
    }
    for (int mask = 0; mask < 256; mask++) {
        CubieCube c = idCube;
        for (int i = 0; i < 8; i++) c.corners[i].cubie = mask >> i & 1 ? URF : DFR;
        splitOfSlots[mask] = cornerSplit(c);
    }
    for (int o = 0; o < 256; o++) {
        CubieCube c = idCube;
        for (int k = 0; k < 4; k++) c.edges[FR + k].cubie = FR + (o >> (2 * (3 - k)) & 3);
        parityOfOrder[o] = static_cast<uint8_t>(sliceOrderParity(c));
        classOfOrder[o] = static_cast<uint8_t>(sliceOrderClass(c));
    }
    if (!flipSliceToSym)
        flipSliceToSym =
            static_cast<int32_t *>(allocateHugeBlock(sizeof(int32_t) * N_FLIPSLICE_RAW));
    if (!flipSliceToSym) flipSliceToSym = new int32_t[N_FLIPSLICE_RAW];
    // Each class's conjugates name the class and the least symmetry that takes them back to
    // its representative, as symFlipSlice does.
    parallelFor(threads, N_FLIPSLICE_CLASS, 1024, [](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; c++) {
            CubieCube rep = representativeCube(static_cast<int>(c));
            for (int s = N_SYM_UD - 1; s >= 0; s--) {
                CubieCube x = edgeConjugate(rep, invSymIdx[s]);
                flipSliceToSym[slice(x) * N_FLIP + flip(x)] = static_cast<int32_t>(c * 16 + s);
            }
        }
    });
}

// ---- the product coordinate ----

// Flips of a group of order n acting on the values of f by `act`, composed by `compose`.
template <typename A, typename C> static void setFlips(CosetFactor &f, int n, A act, C compose) {
    f.flips = n;
    f.flipped.resize(static_cast<size_t>(f.size) * n);
    for (int v = 0; v < f.size; v++)
        for (int g = 0; g < n; g++) f.flipped[v * n + g] = static_cast<uint16_t>(act(v, g));
    f.flipCompose.resize(static_cast<size_t>(n) * n);
    for (int g = 0; g < n; g++)
        for (int h = 0; h < n; h++) f.flipCompose[g * n + h] = static_cast<uint8_t>(compose(g, h));
}

static void setNoFlips(CosetFactor &f) {
    setFlips(
        f, 1, [](int v, int) { return v; }, [](int, int) { return 0; });
    f.moveFlip.assign(N_SLICE * 12, 0);
    f.conjugateFlip.assign(N_SLICE * 16, 0);
}

template <typename M, typename C>
static CosetFactor factorOf(int size, const M (*move)[12], const C (*conjugate)[16]) {
    CosetFactor f;
    initRawSliceMove();
    f.size = size;
    f.move.resize(size * 12);
    f.conjugate.resize(size * 16);
    for (int v = 0; v < size; v++) {
        for (int m = 0; m < 12; m++) f.move[v * 12 + m] = static_cast<uint16_t>(move[v][m]);
        for (int s = 0; s < 16; s++)
            f.conjugate[v * 16 + s] = static_cast<uint16_t>(conjugate[v][s]);
    }
    setNoFlips(f);
    return f;
}

CosetFactor twistFactor() {
    CosetFactor f = factorOf(N_TWIST, twistMove, twistConjugate);
    f.value = [](CubieCube c) { return twist(c); };
    f.packed = packedTwist;
    f.isTwist = true;
    return f;
}

CosetFactor cornerSplitFactor() {
    initCornerSplitMove();
    initCornerSplitConjugate();
    CosetFactor f = factorOf(N_CORNER_SPLIT, cornerSplitMove, cornerSplitConjugate);
    f.value = [](CubieCube c) { return static_cast<uint16_t>(cornerSplit(c)); };
    f.packed = [](const PackedCube &p) { return static_cast<uint16_t>(packedSplit(p)); };
    return f;
}

// The split times an order of the slice edges with k values, value split * k + order: the moves
// change the split alone, a symmetry the split and the order by `rename`, and the flips the
// order alone.
template <typename R> static CosetFactor cornerSplitTimes(int k, R rename) {
    CosetFactor s = cornerSplitFactor(), f = s;
    f.size = k * s.size;
    f.move.resize(f.size * 12);
    f.conjugate.resize(f.size * 16);
    for (int v = 0; v < f.size; v++) {
        for (int m = 0; m < 12; m++)
            f.move[v * 12 + m] = static_cast<uint16_t>(k * s.move[v / k * 12 + m] + v % k);
        for (int y = 0; y < 16; y++)
            f.conjugate[v * 16 + y] =
                static_cast<uint16_t>(k * s.conjugate[v / k * 16 + y] + rename(y, v % k));
    }
    return f;
}

// The parity is bit 0 of the value, which the move and conjugation tables keep as it is: only
// the flips change it.
CosetFactor cornerSplitParityFactor() {
    CosetFactor f = cornerSplitTimes(2, [](int, int p) { return p; });
    setFlips(
        f, 2, [](int v, int g) { return v ^ g; }, [](int g, int h) { return g ^ h; });
    sliceParityFlips(f.moveFlip, f.conjugateFlip);
    f.value = [](CubieCube c) {
        return static_cast<uint16_t>(2 * cornerSplit(c) + sliceOrderParity(c));
    };
    f.packed = [](const PackedCube &p) {
        return static_cast<uint16_t>(2 * packedSplit(p) +
                                     parityOfOrder[packedSliceOrder(p, packedSlice(p))]);
    };
    return f;
}

CosetFactor cornerSplitSliceClassFactor() {
    initRawSliceMove();
    uint8_t rename[16];
    std::vector<uint8_t> moveFlip, conjugateFlip;
    sliceClassFlips(moveFlip, conjugateFlip, rename);
    CosetFactor f = cornerSplitTimes(N_S3, [&](int y, int g) { return s3Multiply[rename[y]][g]; });
    setFlips(
        f, N_S3, [](int v, int g) { return v / N_S3 * N_S3 + s3Multiply[v % N_S3][g]; },
        [](int g, int h) { return s3Multiply[g][h]; });
    f.moveFlip = moveFlip;
    f.conjugateFlip = conjugateFlip;
    f.value = [](CubieCube c) {
        return static_cast<uint16_t>(N_S3 * cornerSplit(c) + sliceOrderClass(c));
    };
    f.packed = [](const PackedCube &p) {
        return static_cast<uint16_t>(N_S3 * packedSplit(p) +
                                     classOfOrder[packedSliceOrder(p, packedSlice(p))]);
    };
    return f;
}

CosetFactor trivialFactor() {
    initRawSliceMove();
    CosetFactor f;
    f.move.assign(12, 0);
    f.conjugate.assign(16, 0);
    setNoFlips(f);
    f.value = [](CubieCube) { return uint16_t(0); };
    f.packed = [](const PackedCube &) { return uint16_t(0); };
    return f;
}

CosetFactor halfTurnFactor(const CosetFactor &q) {
    CosetFactor f = q;
    const int n = N_HTM_MOVE;
    f.moves = n;
    f.move.resize(static_cast<size_t>(q.size) * n);
    f.moveFlip.resize(static_cast<size_t>(N_SLICE) * n);
    for (int m = 0; m < n; m++) {
        const int k = htmQuarterOf(m);
        const bool twice = htmIsHalfTurn(m);
        for (int v = 0; v < q.size; v++) {
            uint16_t w = q.move[v * 12 + k];
            f.move[v * n + m] = twice ? q.move[w * 12 + k] : w;
        }
        for (int sl = 0; sl < N_SLICE; sl++) {
            uint16_t next = rawSliceMove[sl][k];
            uint8_t g = q.moveFlip[sl * 12 + k];
            if (twice) {
                g = q.flipCompose[g * q.flips + q.moveFlip[next * 12 + k]];
                next = rawSliceMove[next][k];
            }
            f.moveFlip[sl * n + m] = g;
            htmRawSliceMove[sl][m] = next;
        }
    }
    return f;
}

uint64_t bigTableWords(uint64_t states) {
    return (states + 31) / 32;
}

static const uint64_t HEADER_BYTES = 4096;

uint64_t bigTableFileBytes(const BigTable &t) {
    return HEADER_BYTES + 8 * bigTableWords(t.states);
}

uint64_t bigTableMemoryBytes(int aSize, int bSize) {
    const uint64_t huge = uint64_t(1) << 21;
    uint64_t states = static_cast<uint64_t>(N_FLIPSLICE_CLASS) * aSize * bSize;
    return (HEADER_BYTES + 8 * bigTableWords(states) + huge - 1) / huge * huge;
}

// The block holds the file's image: the header, then the codes, so that saving writes one
// piece of memory.
static char *blockOf(const BigTable &t) {
    return reinterpret_cast<char *>(t.codes) - HEADER_BYTES;
}

std::string allocateBigTable(BigTable &t, int aSize, int bSize) {
    freeBigTable(t);
    t.a = CosetFactor();
    t.b = CosetFactor();
    t.expectedHash = 0;
    t.base = -1;
    t.a.size = aSize;
    t.b.size = bSize;
    t.states = static_cast<uint64_t>(N_FLIPSLICE_CLASS) * aSize * bSize;
    const size_t bytes = bigTableMemoryBytes(aSize, bSize);
    char *aligned = static_cast<char *>(allocateHugeBlock(bytes));
    if (!aligned) {
        char line[160];
        std::snprintf(line, sizeof line, "cannot allocate %zu bytes for the big pruning table (%s)",
                      bytes, std::strerror(errno));
        return line;
    }
    t.codes = reinterpret_cast<uint64_t *>(aligned + HEADER_BYTES);
    t.mappedBytes = bytes;
    t.hash = 0;
    t.levelCounts.clear();
    return "";
}

void freeBigTable(BigTable &t) {
    if (t.codes && t.fileMapped)
        unmapTableFile(blockOf(t), t.mappedBytes);
    else if (t.codes)
        freeHugeBlock(blockOf(t), t.mappedBytes);
    t.codes = nullptr;
    t.mappedBytes = 0;
    t.fileMapped = false;
}

// ---- neighbours ----

static const uint64_t LOW_BITS = 0x5555555555555555ull;

static inline uint64_t loadWord(const uint64_t *w) {
    return __atomic_load_n(w, __ATOMIC_RELAXED);
}

static inline int codeAt(const uint64_t *codes, uint64_t i) {
    return static_cast<int>(loadWord(&codes[i >> 5]) >> (2 * (i & 31)) & 3);
}

// The low bit of every 2-bit field of x that holds code v.
static inline uint64_t fieldsEqual(uint64_t x, int v) {
    uint64_t lo = v & 1 ? x : ~x, hi = v & 2 ? x >> 1 : ~(x >> 1);
    return lo & hi & LOW_BITS;
}

// For every symmetry s and move m, factor value v goes to next[(s * moves + m) * size + v]:
// the move's image conjugated into the frame of the class that the move leads to.
static std::vector<uint16_t> nextValues(const CosetFactor &f) {
    const int n = f.moves;
    std::vector<uint16_t> next(static_cast<size_t>(16) * n * f.size);
    for (int s = 0; s < 16; s++)
        for (int m = 0; m < n; m++)
            for (int v = 0; v < f.size; v++)
                next[(s * n + m) * f.size + v] = f.conjugate[f.move[v * n + m] * 16 + s];
    return next;
}

// Where the moves lead the states of one class: the neighbour of (c, a, b) by move m is index
// base[m] + a[m][a] * b.size + b[m][b] with flip[m] applied.
struct ClassMoves {
    uint32_t cls[N_HTM_MOVE];
    uint64_t base[N_HTM_MOVE];
    const uint16_t *a[N_HTM_MOVE], *b[N_HTM_MOVE];
    uint16_t flip[N_HTM_MOVE];
};

// The raw slice of a class representative.
static inline int repSlice(uint32_t c) {
    return rawFlipSliceRep[c] / N_FLIP;
}

struct Neighbours {
    const BigTable &t;
    uint32_t nA, nB, per;
    std::vector<uint16_t> nextA, nextB;

    explicit Neighbours(const BigTable &table)
        : t(table), nA(t.a.size), nB(t.b.size), per(nA * nB), nextA(nextValues(t.a)),
          nextB(nextValues(t.b)) {}

    void of(uint32_t c, ClassMoves &cm, const CosetFactor &fb) const {
        const int q = repSlice(c), n = t.moves;
        for (int m = 0; m < n; m++) {
            int32_t v = t.classMove[c * n + m];
            int s = v & 15;
            cm.cls[m] = static_cast<uint32_t>(v >> 4);
            cm.base[m] = static_cast<uint64_t>(cm.cls[m]) * per;
            cm.a[m] = &nextA[(s * n + m) * nA];
            cm.b[m] = &nextB[(s * n + m) * nB];
            cm.flip[m] = fb.flipCompose[fb.moveFlip[q * n + m] * fb.flips +
                                        fb.conjugateFlip[t.sliceMove[q * n + m] * 16 + s]];
        }
    }
};

// The symmetries (bit s) under which the representative of each class keeps its flip-slice:
// the states (c, a, b) and (c, a conjugated by s, b conjugated by s) are then one cube's.
static std::vector<uint16_t> classStabilizers(int threads) {
    std::vector<uint16_t> stab(N_FLIPSLICE_CLASS);
    parallelFor(threads, N_FLIPSLICE_CLASS, 1024, [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; c++) {
            CubieCube rep = representativeCube(static_cast<int>(c));
            for (int s = 0; s < 16; s++) {
                CubieCube x = edgeConjugate(rep, s);
                if (slice(x) * 2048 + flip(x) == rawFlipSliceRep[c])
                    stab[c] |= static_cast<uint16_t>(1u << s);
            }
        }
    });
    return stab;
}

// ---- generation ----

// Sets the field of state i from 3 to code v; true if this call did it (another thread may
// set the same state to the same code in the same pass).
static inline bool claim(uint64_t *codes, uint64_t i, int v) {
    uint64_t clear = static_cast<uint64_t>(3 ^ v) << (2 * (i & 31));
    uint64_t old = __atomic_fetch_and(&codes[i >> 5], ~clear, __ATOMIC_RELAXED);
    return (old >> (2 * (i & 31)) & 3) == 3;
}

// Every code v of the table becomes map[v], on all threads.
static void recode(BigTable &t, int threads, const int map[4]) {
    parallelFor(threads, static_cast<int64_t>(bigTableWords(t.states)), 1 << 16,
                [&](int64_t b, int64_t e) {
                    for (int64_t w = b; w < e; w++) {
                        uint64_t x = t.codes[w], y = 0;
                        for (int v = 0; v < 4; v++) y |= fieldsEqual(x, v) * map[v];
                        t.codes[w] = y;
                    }
                });
    // The fields past the last state stay as they were.
    if (t.states % 32) {
        uint64_t &last = t.codes[bigTableWords(t.states) - 1];
        last &= ~(~uint64_t(0) << (2 * (t.states % 32)));
    }
}

// Pass d finds the states of distance d, either forwards from the last level or backwards by
// testing every state not yet found for a neighbour in it. The last level are the states of
// code (d - 1) mod 3 that are found: an unfound state has a distance of d or more, so a found
// neighbour of it has distance d - 1 exactly, and states set in this pass get code d mod 3.
// The forward pass also expands the older levels of that code, whose neighbours are all found.
// Once the level of the base is complete, every state found so far takes its code: the next
// passes still tell their levels apart, since no neighbour of an unfound state is older than
// the base. After the pass of base + 2, what is found at most the base takes code 3 and what is
// not found the code of base + 3.
std::string generateBigTable(BigTable &t, int threads, BigTableEvents &events,
                             uint8_t *distances) {
    const Neighbours nb(t);
    const uint64_t words = bigTableWords(t.states), states = t.states;
    const CosetFactor &fa = t.a, &fb = t.b;
    // Chunks of whole classes that start at word boundaries, so that a backward pass writes
    // only words of its own chunk.
    const uint32_t align = 32 / std::gcd(nb.per, 32u);
    const uint32_t chunkClasses = align * std::max<uint32_t>(1, (1u << 20) / (align * nb.per));
    const int64_t chunks = (N_FLIPSLICE_CLASS + chunkClasses - 1) / chunkClasses;
    auto wordRange = [&](int64_t k, uint64_t &wb, uint64_t &we) {
        uint64_t c0 = k * chunkClasses,
                 c1 = std::min<uint64_t>(N_FLIPSLICE_CLASS, c0 + chunkClasses);
        wb = c0 * nb.per / 32;
        we = c1 == N_FLIPSLICE_CLASS ? words : c1 * nb.per / 32;
    };

    parallelFor(threads, static_cast<int64_t>(words), 1 << 16, [&](int64_t b, int64_t e) {
        for (int64_t w = b; w < e; w++) t.codes[w] = ~uint64_t(0);
    });
    if (states % 32) t.codes[words - 1] &= ~(~uint64_t(0) << (2 * (states % 32)));
    t.codes[0] &= ~uint64_t(3);
    if (distances) distances[0] = 0;
    std::vector<uint16_t> stab = classStabilizers(threads);
    t.levelCounts.assign(1, 1);
    events.bigLevelDone(0, 1, 1, states);

    const int base = t.base;
    auto mergeUpToBase = [&] {
        const int map[4] = {base % 3, base % 3, base % 3, 3};
        recode(t, threads, map);
    };
    uint64_t done = 1, frontier = 1;
    int d = 1;
    for (; done < states && (base < 0 || d <= base + 2); d++) {
        if (d - 1 == base) mergeUpToBase();
        const int want = (d - 1) % 3, v = d % 3;
        std::atomic<uint64_t> found{0};
        const bool forward = frontier * 3 < states - done;
        parallelFor(threads, chunks, 1, [&](int64_t k, int64_t) {
            uint64_t wb, we, n = 0;
            wordRange(k, wb, we);
            uint32_t c = static_cast<uint32_t>(k * chunkClasses), loaded = ~0u;
            uint64_t cBase = static_cast<uint64_t>(c) * nb.per;
            ClassMoves cm;
            for (uint64_t w = wb; w < we; w++) {
                uint64_t x = loadWord(&t.codes[w]);
                uint64_t todo = forward ? fieldsEqual(x, want) : x & (x >> 1) & LOW_BITS;
                uint64_t clear = 0;
                for (; todo; todo &= todo - 1) {
                    int j = __builtin_ctzll(todo) >> 1;
                    uint64_t i = w * 32 + j;
                    if (i >= states) break;
                    while (i - cBase >= nb.per) {
                        c++;
                        cBase += nb.per;
                    }
                    if (c != loaded) {
                        nb.of(c, cm, fb);
                        loaded = c;
                    }
                    uint32_t rem = static_cast<uint32_t>(i - cBase);
                    uint32_t a = rem / nb.nB, b = rem - a * nb.nB;
                    if (forward) {
                        for (int m = 0; m < t.moves; m++) {
                            uint32_t na = cm.a[m][a], nbv = applyFlip(fb, cm.b[m][b], cm.flip[m]);
                            uint64_t ni = cm.base[m] + na * nb.nB + nbv;
                            if (codeAt(t.codes, ni) != 3 || !claim(t.codes, ni, v)) continue;
                            if (distances) distances[ni] = static_cast<uint8_t>(d);
                            n++;
                            for (uint32_t sy = stab[cm.cls[m]] & ~1u; sy; sy &= sy - 1) {
                                int s = __builtin_ctz(sy);
                                uint64_t si = cm.base[m] + fa.conjugate[na * 16 + s] * nb.nB +
                                              factorConjugate(fb, nbv, repSlice(cm.cls[m]), s);
                                if (codeAt(t.codes, si) == 3 && claim(t.codes, si, v)) {
                                    if (distances) distances[si] = static_cast<uint8_t>(d);
                                    n++;
                                }
                            }
                        }
                    } else {
                        for (int m = 0; m < t.moves; m++) {
                            uint64_t ni = cm.base[m] + cm.a[m][a] * nb.nB +
                                          applyFlip(fb, cm.b[m][b], cm.flip[m]);
                            if (codeAt(t.codes, ni) == want) {
                                clear |= static_cast<uint64_t>(3 ^ v) << (2 * j);
                                if (distances) distances[i] = static_cast<uint8_t>(d);
                                n++;
                                break;
                            }
                        }
                    }
                }
                // Only this chunk writes its words in a backward pass; others may read them.
                if (clear) __atomic_store_n(&t.codes[w], x & ~clear, __ATOMIC_RELAXED);
            }
            found += n;
        });
        frontier = found;
        done += frontier;
        t.levelCounts.push_back(frontier);
        events.bigLevelDone(d, frontier, done, states);
        if (frontier == 0)
            return "the big pruning table cannot be completed: pass " + std::to_string(d) +
                   " found no new state";
    }
    if (base >= 0) {
        if (d - 1 <= base) mergeUpToBase();
        const int swap[4] = {base % 3 == 0 ? 3 : 0, base % 3 == 1 ? 3 : 1, base % 3 == 2 ? 3 : 2,
                             base % 3};
        recode(t, threads, swap);
        if (done < states) {
            t.levelCounts.push_back(states - done);
            events.bigFartherDone(d, states - done, states);
        }
    }
    t.hash = bigTableHash(t, threads);
    return "";
}

// ---- the content hash ----

static const uint64_t HASH_BLOCK_WORDS = uint64_t(1) << 20;

// The sizes and the level counts, into which the hashes of the codes' blocks are folded.
static uint64_t hashSeed(const BigTable &t) {
    uint64_t h = mixHash(t.states) ^ mixHash(static_cast<uint64_t>(t.a.size) << 32 | t.b.size);
    h = mixHash(h ^ static_cast<uint64_t>(t.base));
    for (uint64_t l : t.levelCounts) h = mixHash(h ^ l) + 0x2545f4914f6cdd1dull;
    return h;
}

uint64_t bigTableHash(const BigTable &t, int threads) {
    return contentHash(t.codes, bigTableWords(t.states), HASH_BLOCK_WORDS, hashSeed(t), threads);
}

// ---- the file ----

// The header: "QTMBIG02", then 64-bit fields at these offsets, the level counts from
// H_LEVELS on, the rest of the 4096 bytes zero; the codes follow as the table holds them.
// Version 01 had no base: every distance mod 3, no code 3 in a complete table.
enum HeaderField {
    H_CLASSES = 8,
    H_A = 16,
    H_B = 24,
    H_STATES = 32,
    H_HASH = 40,
    H_NLEVELS = 48,
    H_BASE = 56,
    H_LEVELS = 64
};
static const char MAGIC[8] = {'Q', 'T', 'M', 'B', 'I', 'G', '0', '2'};
static const char OLD_MAGIC[8] = {'Q', 'T', 'M', 'B', 'I', 'G', '0', '1'};
static const uint64_t MAX_LEVELS = (HEADER_BYTES - H_LEVELS) / 8;

static std::string errnoText(const std::string &what) {
    return what + " (" + std::strerror(errno) + ")";
}

// The header is written into the block in front of the codes, which is the table's memory
// even where the table is const.
std::string saveBigTable(const BigTable &t, const std::string &path) {
    if (t.levelCounts.size() > MAX_LEVELS) return "the table has too many levels for the header";
    if (t.fileMapped) return "the table is mapped from its file";
    char *header = blockOf(t);
    std::memset(header, 0, HEADER_BYTES);
    std::memcpy(header, MAGIC, 8);
    putHeaderField(header, H_CLASSES, N_FLIPSLICE_CLASS);
    putHeaderField(header, H_A, t.a.size);
    putHeaderField(header, H_B, t.b.size);
    putHeaderField(header, H_STATES, t.states);
    putHeaderField(header, H_HASH, t.hash);
    putHeaderField(header, H_NLEVELS, t.levelCounts.size());
    putHeaderField(header, H_BASE, static_cast<uint64_t>(static_cast<int64_t>(t.base)));
    for (size_t l = 0; l < t.levelCounts.size(); l++)
        putHeaderField(header, static_cast<int>(H_LEVELS + 8 * l), t.levelCounts[l]);
    return writeTableFile(path, header, bigTableFileBytes(t));
}

static BigTableLoadResult refused(const std::string &why) {
    return {BigTableLoad::refused, why};
}

// The number of states that each code 0..3 must have, from the level counts.
static std::vector<uint64_t> codesOfLevels(const BigTable &t) {
    std::vector<uint64_t> n(4, 0);
    for (size_t d = 0; d < t.levelCounts.size(); d++)
        n[codeOfDistance(t.base, static_cast<int>(d))] += t.levelCounts[d];
    return n;
}

// The file must have the header of this table's sizes and base, the codes must hash to the
// header's hash and count as its levels say, and the target must have the code of distance 0;
// the hash and the counts are computed block by block as the blocks are read, on all threads.
BigTableLoadResult loadBigTable(BigTable &t, const std::string &path, int threads) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return {BigTableLoad::missing, ""};
        return refused(errnoText("cannot open " + path));
    }
    struct stat st;
    const uint64_t words = bigTableWords(t.states);
    char header[HEADER_BYTES];
    std::string why;
    if (fstat(fd, &st) != 0)
        why = errnoText("cannot read " + path);
    else if (static_cast<uint64_t>(st.st_size) != bigTableFileBytes(t))
        why = "it has " + std::to_string(st.st_size) + " bytes instead of " +
              std::to_string(bigTableFileBytes(t));
    else if (pread(fd, header, HEADER_BYTES, 0) != static_cast<ssize_t>(HEADER_BYTES))
        why = errnoText("cannot read " + path);
    else if (std::memcmp(header, OLD_MAGIC, 8) == 0)
        why = "it is of an older format (QTMBIG01), which this version does not read";
    else if (std::memcmp(header, MAGIC, 8) != 0)
        why = "it does not start as a big pruning table file";
    else if (headerField(header, H_CLASSES) != N_FLIPSLICE_CLASS ||
             headerField(header, H_A) != static_cast<uint64_t>(t.a.size) ||
             headerField(header, H_B) != static_cast<uint64_t>(t.b.size) ||
             headerField(header, H_STATES) != t.states)
        why = "its header names other sizes";
    else if (headerField(header, H_BASE) != static_cast<uint64_t>(static_cast<int64_t>(t.base)))
        why = "its header names another base";
    else if (headerField(header, H_NLEVELS) == 0 || headerField(header, H_NLEVELS) > MAX_LEVELS)
        why = "its header has no valid number of levels";
    if (!why.empty()) {
        close(fd);
        return refused(why);
    }
    t.levelCounts.resize(headerField(header, H_NLEVELS));
    for (size_t l = 0; l < t.levelCounts.size(); l++)
        t.levelCounts[l] = headerField(header, static_cast<int>(H_LEVELS + 8 * l));
    t.hash = headerField(header, H_HASH);

    // The codes are checked block by block as they arrive: from the mapped pages on all
    // threads, or as each block is read.
    const uint64_t fileBytes = bigTableFileBytes(t);
    const void *map = mapTableFile(fd, fileBytes, uint64_t(64) << 20, threads,
                                   [](uint64_t, uint64_t, bool) {});
    const uint64_t *codes = t.codes;
    if (map) {
        codes = reinterpret_cast<const uint64_t *>(static_cast<const char *>(map) + HEADER_BYTES);
    } else if (t.fileMapped) {
        close(fd);
        return refused(errnoText("cannot map " + path));
    }
    std::vector<uint64_t> blocks((words + HASH_BLOCK_WORDS - 1) / HASH_BLOCK_WORDS);
    std::atomic<uint64_t> ofCode[4] = {0, 0, 0, 0};
    auto check = [&](uint64_t from, uint64_t to, bool read) {
        if (!read) return;
        uint64_t begin = from / 8, end = to / 8, n[4] = {0, 0, 0, 0};
        for (uint64_t w = begin; w < end; w++) {
            uint64_t x = codes[w], lo = x & LOW_BITS, hi = x >> 1 & LOW_BITS;
            n[1] += __builtin_popcountll(lo & ~hi);
            n[2] += __builtin_popcountll(hi & ~lo);
            n[3] += __builtin_popcountll(lo & hi);
        }
        n[0] = 32 * (end - begin) - n[1] - n[2] - n[3];
        for (int v = 0; v < 4; v++) ofCode[v] += n[v];
        blocks[begin / HASH_BLOCK_WORDS] = blockHash(codes + begin, end - begin);
    };
    bool complete = true;
    if (map)
        parallelFor(threads, static_cast<int64_t>(blocks.size()), 1, [&](int64_t k, int64_t) {
            uint64_t begin = k * HASH_BLOCK_WORDS, end = std::min(words, begin + HASH_BLOCK_WORDS);
            check(8 * begin, 8 * end, true);
        });
    else
        complete = readTableFile(fd, t.codes, 8 * words, HEADER_BYTES, 8 * HASH_BLOCK_WORDS,
                                 threads, check);
    close(fd);
    auto refuse = [&](const char *why) {
        if (map) unmapTableFile(map, fileBytes);
        return refused(why);
    };
    if (!complete) return refuse("it could not be read in full");
    uint64_t sum = 0;
    for (uint64_t l : t.levelCounts) sum += l;
    if (sum != t.states) return refuse("its level counts do not add up to the states");
    if (foldBlockHashes(hashSeed(t), blocks) != t.hash)
        return refuse("its content does not match its hash");
    if (t.expectedHash && t.hash != t.expectedHash)
        return refuse("it is not the table this program generates");
    if (static_cast<int>(codes[0] & 3) != (t.base >= 0 ? 3 : 0))
        return refuse("the target has the code of another distance");
    // The fields past the last state hold code 0.
    std::vector<uint64_t> want = codesOfLevels(t);
    want[0] += 32 * words - t.states;
    for (int v = 0; v < 4; v++)
        if (ofCode[v] != want[v]) return refuse("its codes do not count as its levels say");
    if (map) {
        freeBigTable(t);
        t.codes = const_cast<uint64_t *>(codes);
        t.mappedBytes = fileBytes;
        t.fileMapped = true;
    }
    return {BigTableLoad::loaded, ""};
}

// ---- the walk ----

uint64_t bigTableEntry(const BigTable &t, int32_t symFlipSlice, int slice, int a, int b) {
    int s = symFlipSlice & 15;
    return bigTableIndex(t, static_cast<uint32_t>(symFlipSlice >> 4), t.a.conjugate[a * 16 + s],
                         factorConjugate(t.b, b, slice, s));
}

// From each state one step to a neighbour whose code is one less mod 3: its distance is one
// less, since neighbours differ by at most one.
int bigTableDistance(const BigTable &t, uint64_t i) {
    const uint32_t nA = t.a.size, nB = t.b.size;
    for (int steps = 0; steps < 100; steps++) {
        if (i == 0) return steps;
        uint32_t c = static_cast<uint32_t>(i / (nA * nB)),
                 rem = static_cast<uint32_t>(i % (nA * nB));
        uint32_t a = rem / nB, b = rem % nB;
        int lower = (bigTableCode(t, i) + 2) % 3, q = repSlice(c);
        bool stepped = false;
        for (int m = 0; m < t.moves && !stepped; m++) {
            int32_t v = t.classMove[c * t.moves + m];
            uint64_t n = bigTableEntry(t, v, t.sliceMove[q * t.moves + m],
                                       t.a.move[a * t.moves + m], factorMove(t.b, b, q, m));
            if (bigTableCode(t, n) == lower) {
                i = n;
                stepped = true;
            }
        }
        if (!stepped) return -1;
    }
    return -1;
}

// ---- the search's table ----

BigTable bigTable;
uint8_t *nearDistance = nullptr;

std::string initNearDistance(int threads) {
    const bool half = bigTable.moves == N_HTM_MOVE;
    BigTable space;
    std::string error = allocateBigTable(space, 1, bigTable.b.size);
    if (!error.empty()) return error;
    space.a = half ? halfTurnFactor(trivialFactor()) : trivialFactor();
    space.b = bigTable.b;
    space.moves = bigTable.moves;
    space.sliceMove = bigTable.sliceMove;
    space.classMove = bigTable.classMove;
    static size_t nearBytes = 0;
    freeHugeBlock(nearDistance, nearBytes);
    nearBytes = space.states;
    nearDistance = static_cast<uint8_t *>(allocateHugeBlock(nearBytes));
    if (!nearDistance) {
        freeBigTable(space);
        return "cannot allocate " + std::to_string(nearBytes) +
               " bytes for the bound of the states at most at the base";
    }
    BigTableEvents quiet;
    error = generateBigTable(space, threads, quiet, nearDistance);
    freeBigTable(space);
    return error;
}

// Generation gives each tier's table on any number of threads, so a file whose content hash is
// another comes from some other program or version.
const BigTierInfo &bigTierInfo(BigTier tier, Metric metric) {
    // The bases leave at most a few per cent of each table's states at or below them, and next
    // to none beyond base + 3 (the level counts are in the README).
    static const BigTierInfo big = {BIG_TABLE_FILE,   BIG_TABLE_WHAT, "big", "-b", BIG_TABLE_A_SIZE,
                                    BIG_TABLE_B_SIZE, 10,             0x1b256b6ec69f88fcull};
    static const BigTierInfo huge = {
        HUGE_TABLE_FILE, HUGE_TABLE_WHAT, "huge", "-B", N_TWIST, N_S3 * N_CORNER_SPLIT, 11,
        0x33d7928278de588cull};
    static const BigTierInfo htmBig = {"pruntable-big-htm",
                                       "the big half-turn pruning table",
                                       "big half-turn",
                                       "-b",
                                       BIG_TABLE_A_SIZE,
                                       BIG_TABLE_B_SIZE,
                                       9,
                                       0x8dffbe25f606ecccull};
    static const BigTierInfo htmHuge = {"pruntable-huge-htm",
                                        "the huge half-turn pruning table",
                                        "huge half-turn",
                                        "-B",
                                        N_TWIST,
                                        N_S3 * N_CORNER_SPLIT,
                                        9,
                                        0x5301eea251e0c59cull};
    if (metric == Metric::half) return tier == BigTier::huge ? htmHuge : htmBig;
    return tier == BigTier::huge ? huge : big;
}

std::string bigTablePathBeside(const std::string &tablePath, BigTier tier, Metric metric) {
    size_t slash = tablePath.rfind('/');
    return (slash == std::string::npos ? "" : tablePath.substr(0, slash + 1)) +
           bigTierInfo(tier, metric).file;
}

void initBigTableFactors(BigTier tier, Metric metric) {
    initFlipSliceToSym(1);
    bigTable.a = twistFactor();
    bigTable.b = tier == BigTier::huge ? cornerSplitSliceClassFactor() : cornerSplitParityFactor();
    bigTable.expectedHash = bigTierInfo(tier, metric).hash;
    bigTable.base = bigTierInfo(tier, metric).base;
    if (metric == Metric::half) useHalfTurns(bigTable);
}

void useHalfTurns(BigTable &t) {
    t.a = halfTurnFactor(t.a);
    t.b = halfTurnFactor(t.b);
    t.moves = N_HTM_MOVE;
    t.sliceMove = &htmRawSliceMove[0][0];
    t.classMove = &htmSymFlipSliceClassMove[0][0];
}

std::string initBigTable(const std::string &path, int threads, BigTableEvents &events) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        events.bigLoading();
        BigTableLoadResult r = loadBigTable(bigTable, path, threads);
        if (r.status == BigTableLoad::loaded) {
            events.bigLoaded();
            return initNearDistance(threads);
        }
        events.bigLoadRefused(r.reason);
    }
    events.bigGenerating(threads);
    std::string error = generateBigTable(bigTable, threads, events);
    if (error.empty()) error = initNearDistance(threads);
    if (!error.empty()) return error;
    events.bigSaving();
    events.bigSaved(saveBigTable(bigTable, path));
    return "";
}

BigNode bigRoot(const CubieCube view[3], const int32_t symFlipSlice[3],
                const int16_t pruningDistance[3]) {
    BigNode n;
    for (int x = 0; x < 3; x++) {
        n.slice[x] = slice(view[x]);
        n.a[x] = bigTable.a.value(view[x]);
        n.b[x] = bigTable.b.value(view[x]);
        uint64_t i = bigTableEntry(bigTable, symFlipSlice[x], n.slice[x], n.a[x], n.b[x]);
        int code = bigTableCode(bigTable, i), d;
        if (bigTable.base < 0)
            d = bigTableDistance(bigTable, i);
        else
            d = std::max(codeBound(i, code), code == 3 ? pruningDistance[x] - 1 : 0);
        n.distance[x] = static_cast<int16_t>(d);
        n.code[x] = static_cast<uint8_t>(code);
        n.inverse[x] = packCube(invCubieCube(view[x]));
        n.inverseDistance[x] = inverseBound(packedEntry(n.inverse[x]));
    }
    return n;
}
