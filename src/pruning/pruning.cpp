// The pruning table: its memory, its generation by breadth-first level passes, and the file
// "pruntable" that keeps it between runs.
#include "pruning.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "parallel/parallel.h"
#include "tablefile/tablefile.h"

uint16_t *movesCloserToTarget[N_TWIST];
uint8_t *visitedA;
uint8_t *visitedB;

uint32_t *htmMovesCloserToTarget[N_TWIST];

// The rows of a table of `rowBytes` per twist, in one block, which the kernel may back with
// huge pages: the search's random reads then miss the address translation cache far less
// often.
static size_t rowsBlockBytes(uint64_t rowBytes) {
    const size_t huge = size_t(1) << 21;
    return (rowBytes * N_TWIST + huge - 1) / huge * huge;
}

template <typename Entry> static void setRows(Entry **rows, const void *block, uint64_t rowBytes) {
    for (int t = 0; t < N_TWIST; t++)
        rows[t] = reinterpret_cast<Entry *>(
            const_cast<char *>(static_cast<const char *>(block) + t * rowBytes));
}

template <typename Entry>
static PruningError allocateRows(Entry **rows, uint64_t rowBytes, const char *what) {
    const size_t table = rowsBlockBytes(rowBytes);
    void *block = mmap(nullptr, table, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return {PruningError::outOfMemory, table, what};
    madvise(block, table, MADV_HUGEPAGE);
    setRows(rows, block, rowBytes);
    return {};
}

PruningError allocatePruningMemory(Metric metric) {
    // Rounded up to whole 64-bit words, which the generation works in; the padding stays 0.
    const size_t bytes = (VISITED_BYTES + 7) / 8 * 8;
    if (!(visitedA = static_cast<uint8_t *>(std::calloc(1, bytes))))
        return {PruningError::outOfMemory, bytes, "the bitmap visitedA"};
    if (!(visitedB = static_cast<uint8_t *>(std::calloc(1, bytes))))
        return {PruningError::outOfMemory, bytes, "the bitmap visitedB"};
    if (metric == Metric::half)
        return allocateRows(htmMovesCloserToTarget, HTM_PRUN_ROW_BYTES,
                            "the half-turn pruning table htmMovesCloserToTarget");
    return allocateRows(movesCloserToTarget, PRUN_ROW_BYTES,
                        "the pruning table movesCloserToTarget");
}

static void freeBitmaps() {
    std::free(visitedA);
    std::free(visitedB);
    visitedA = visitedB = nullptr;
}

// The two metrics' tables: their entries and rows, the neighbour of a state for each move, the
// entry of a state found at a level with its closer moves, and what tells the one right table
// from a damaged file.
struct QuarterTable {
    using Entry = uint16_t;
    static constexpr int N = N_MOVE;
    static constexpr uint64_t ROW_BYTES = PRUN_ROW_BYTES, FILE_BYTES = PRUN_FILE_BYTES;
    static constexpr uint64_t HASH = 0x2d4b0ddb56f6a8d5ull;
    // One U turn from the target: U, U', D and D' lead back.
    static constexpr Entry ONE_U_TURN = 0x00C3;
    static constexpr Entry BAD_BITS = 0xF000;
    static Entry **rows() { return movesCloserToTarget; }
    // The state index of the neighbour that move m leads to from state (c, t, p), with the
    // twist carried into the frame of the new class's representative.
    static uint32_t neighbour(uint32_t c, uint32_t t, uint32_t p, int m) {
        int32_t v = symFlipSliceMove(static_cast<int32_t>(c) << 4, m);
        return stateIndex(static_cast<uint32_t>(v) >> 4, twistConjugate[twistMove[t][m]][v & 15],
                          p ^ 1);
    }
    static Entry entry(uint32_t moves, int) { return static_cast<Entry>(moves); }
};

struct HalfTable {
    using Entry = uint32_t;
    static constexpr int N = N_HTM_MOVE;
    static constexpr uint64_t ROW_BYTES = HTM_PRUN_ROW_BYTES, FILE_BYTES = HTM_PRUN_FILE_BYTES;
    static constexpr uint64_t HASH = 0x03fc80395990e61dull;
    static constexpr Entry ONE_U_TURN = 0x01000A05; // distance 1: U, U', D and D'
    static constexpr Entry BAD_BITS = 0xE0FC0000;   // no moves beyond 18, distances below 32
    static Entry **rows() { return htmMovesCloserToTarget; }
    static uint32_t neighbour(uint32_t c, uint32_t t, uint32_t p, int m) {
        int32_t v = htmSymFlipSliceMove(static_cast<int32_t>(c) << 4, m);
        return stateIndex(static_cast<uint32_t>(v) >> 4, twistConjugate[htmTwistMove[t][m]][v & 15],
                          p ^ (htmIsHalfTurn(m) ? 0 : 1));
    }
    static Entry entry(uint32_t moves, int level) {
        return moves | static_cast<uint32_t>(level) << 24;
    }
};

// The table is one fixed set of values, so a hash of its content tells a damaged file from
// the right one even where every entry looks plausible.
//
// Why a loaded table cannot be the right one, or nullptr when it passes the checks of one
// pass over it: the target's entry is 0 and no other is, no entry names a move that does not
// exist, one turn of U or D from the target is undone by U, U', D or D', and the content hash
// is that of the generated table. The hash of each row is folded in row order.
template <class T> static const char *pruningTableDamage(int32_t threads) {
    using Entry = typename T::Entry;
    Entry **rows = T::rows();
    if (rows[0][0] != 0) return "the solved state has moves closer to it";
    if (rows[0][1] != T::ONE_U_TURN) return "the state one U turn from solved is wrong";
    std::atomic<Entry> high{0};
    std::atomic<uint64_t> zeros{0};
    std::vector<uint64_t> rowHash(N_TWIST);
    parallelFor(threads, N_TWIST, 16, [&](int64_t begin, int64_t end) {
        Entry h = 0;
        uint64_t z = 0;
        for (int64_t t = begin; t < end; t++) {
            const Entry *row = rows[t];
            for (int i = 0; i < PRUN_ROW_ENTRIES; i++) {
                h |= row[i];
                z += row[i] == 0;
            }
            rowHash[t] = blockHash(row, T::ROW_BYTES / 8);
        }
        high |= h;
        zeros += z;
    });
    if (high & T::BAD_BITS) return "an entry names a move that does not exist";
    if (zeros != 1) return "states other than the solved one have no move closer to it";
    if (foldBlockHashes(0, rowHash) != T::HASH) return "it is not the table this program generates";
    return nullptr;
}

template <class T> static void clearPruningTable() {
    for (int t = 0; t < N_TWIST; t++) std::memset(T::rows()[t], 0, T::ROW_BYTES);
}

// Makes the file the table, with eleven progress dots: its pages mapped in place of the rows'
// memory (see mapTableFile), so that the page cache holds the only copy and solvers started
// side by side share it, or, where the file cannot be mapped, read into that memory. False if
// the file is not there, has another size, cannot be read in full, or holds no plausible
// table; the rows are then their own memory again, cleared. Reading is all it needs, so a
// read-only file serves.
template <class T>
static bool loadPruningTable(const std::string &path, int32_t threads, PruningEvents &events) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) != static_cast<long>(T::FILE_BYTES)) {
        std::fclose(f);
        return false;
    }
    std::fseek(f, 0, SEEK_SET);
    events.loading();
    // Blocks of 200 rows on all threads, each with one dot.
    typename T::Entry *own = T::rows()[0];
    const uint64_t block = 200 * T::ROW_BYTES;
    auto dot = [](uint64_t, uint64_t, bool) { pp(); };
    const void *map = mapTableFile(fileno(f), T::FILE_BYTES, block, threads, dot);
    bool complete = true;
    if (map)
        setRows(T::rows(), map, T::ROW_BYTES);
    else
        complete = readTableFile(fileno(f), own, T::FILE_BYTES, 0, block, threads, dot);
    std::fclose(f);
    const char *damage = complete ? pruningTableDamage<T>(threads) : nullptr;
    if (!complete || damage) {
        if (map) {
            unmapTableFile(map, T::FILE_BYTES);
            setRows(T::rows(), own, T::ROW_BYTES);
        }
        if (!complete)
            events.loadFailed(LoadFailure::shortRead, "");
        else
            events.loadFailed(LoadFailure::damaged, damage);
        clearPruningTable<T>();
        return false;
    }
    if (map) munmap(own, rowsBlockBytes(T::ROW_BYTES));
    return true;
}

// The moves of state (c, t, p) that lead into the set `closer`.
template <class T>
static inline uint32_t closerMoves(const uint64_t *closer, uint32_t c, uint32_t t, uint32_t p) {
    uint32_t mask = 0;
    for (int m = 0; m < T::N; m++) {
        uint32_t n = T::neighbour(c, t, p, m);
        if (closer[n >> 6] >> (n & 63) & 1) mask |= 1u << m;
    }
    return mask;
}

// Calls f(c, t, p, index) for every state whose bit is set in bits(w) for the words w of
// [wBegin, wEnd); bits(w) must be 0 beyond the last state.
template <typename Bits, typename F>
static inline void forEachState(int64_t wBegin, int64_t wEnd, Bits bits, F f) {
    for (int64_t w = wBegin; w < wEnd; w++)
        for (uint64_t b = bits(w); b; b &= b - 1) {
            uint32_t i = static_cast<uint32_t>(w * 64 + __builtin_ctzll(b));
            uint32_t c = i / STATES_PER_CLASS, rem = i % STATES_PER_CLASS;
            f(c, rem >> 1, rem & 1, i);
        }
}

// The symmetries (bit s) under which the representative of each class keeps its
// flip-slice: a state of such a class has the same distance as the states whose twist
// is conjugated by any of them.
static std::vector<uint16_t> representativeStabilizers(int32_t threads) {
    std::vector<uint16_t> stab(N_FLIPSLICE_CLASS);
    parallelFor(threads, N_FLIPSLICE_CLASS, 256, [&](int64_t begin, int64_t end) {
        for (int64_t c = begin; c < end; c++) {
            CubieCube rep = representativeCube(static_cast<int>(c));
            for (int s = 0; s < N_SYM_UD; s++) {
                CubieCube t = edgeConjugate(rep, s);
                if (slice(t) * N_FLIP + flip(t) == rawFlipSliceRep[c]) stab[c] |= 1u << s;
            }
        }
    });
    return stab;
}

// Breadth-first generation, one level per pass. At the start of pass d, `done` holds the
// states of distance below d and `prev` those below d - 1. A pass finds the states of
// distance d either by expanding the last level (while it is small against what remains)
// or by testing every state not yet found; either way each new state's entry gets the moves
// that lead into `done`, so the table is the same as a plain scan of all states per pass
// would give. New states are marked in `prev`, which is then merged and the roles swapped.
template <class T>
static PruningError generatePruningTable(int32_t threads, PruningEvents &events) {
    events.generating();
    const int64_t words = (N_STATES + 63) / 64;
    // 64 classes of states fill exactly this many words, so no word is shared by two chunks.
    const int64_t chunkWords = STATES_PER_CLASS;
    uint64_t *done = reinterpret_cast<uint64_t *>(visitedB);
    uint64_t *prev = reinterpret_cast<uint64_t *>(visitedA);
    std::vector<uint16_t> stab = representativeStabilizers(threads);
    done[0] = 1;
    uint64_t count = 1, frontier = 1;
    for (int level = 1; count != N_STATES; level++) {
        uint64_t remaining = N_STATES - count;
        if (frontier * 3 < remaining) {
            parallelFor(threads, words, chunkWords, [&](int64_t wb, int64_t we) {
                forEachState(
                    wb, we,
                    [&](int64_t w) {
                        // Other threads set bits of prev only where done is 0.
                        return done[w] & ~__atomic_load_n(&prev[w], __ATOMIC_RELAXED);
                    },
                    [&](uint32_t c, uint32_t t, uint32_t p, uint32_t) {
                        for (int m = 0; m < T::N; m++) {
                            uint32_t n = T::neighbour(c, t, p, m);
                            if (done[n >> 6] >> (n & 63) & 1) continue;
                            __atomic_fetch_or(&prev[n >> 6], uint64_t(1) << (n & 63),
                                              __ATOMIC_RELAXED);
                            uint32_t nc = n / STATES_PER_CLASS, nt = n % STATES_PER_CLASS >> 1;
                            uint32_t base = n - N_PARITY * nt;
                            for (uint32_t sy = stab[nc] & ~1u; sy; sy &= sy - 1) {
                                uint32_t k =
                                    base + twistConjugate[nt][__builtin_ctz(sy)] * N_PARITY;
                                __atomic_fetch_or(&prev[k >> 6], uint64_t(1) << (k & 63),
                                                  __ATOMIC_RELAXED);
                            }
                        }
                    });
            });
            parallelFor(threads, words, chunkWords, [&](int64_t wb, int64_t we) {
                forEachState(
                    wb, we, [&](int64_t w) { return prev[w] & ~done[w]; },
                    [&](uint32_t c, uint32_t t, uint32_t p, uint32_t) {
                        T::rows()[t][2 * c + p] = T::entry(closerMoves<T>(done, c, t, p), level);
                    });
            });
        } else {
            const uint64_t lastWordBits = ~uint64_t(0) >> (64 * words - N_STATES);
            parallelFor(threads, words, chunkWords, [&](int64_t wb, int64_t we) {
                forEachState(
                    wb, we,
                    [&](int64_t w) {
                        return ~done[w] & (w == words - 1 ? lastWordBits : ~uint64_t(0));
                    },
                    [&](uint32_t c, uint32_t t, uint32_t p, uint32_t i) {
                        uint32_t mask = closerMoves<T>(done, c, t, p);
                        if (!mask) return;
                        T::rows()[t][2 * c + p] = T::entry(mask, level);
                        prev[i >> 6] |= uint64_t(1) << (i & 63);
                    });
            });
        }
        std::atomic<uint64_t> total{0}, fresh{0};
        parallelFor(threads, words, chunkWords, [&](int64_t wb, int64_t we) {
            uint64_t n = 0, f = 0;
            for (int64_t w = wb; w < we; w++) {
                f += __builtin_popcountll(prev[w] & ~done[w]);
                prev[w] |= done[w];
                n += __builtin_popcountll(prev[w]);
            }
            total += n;
            fresh += f;
        });
        std::swap(prev, done);
        frontier = fresh;
        uint64_t before = count;
        count = total;
        events.levelDone(count, N_STATES);
        if (count == before) return {PruningError::noNewState, 0, ""};
    }
    return {};
}

template <class T>
static PruningError initTable(const std::string &path, int32_t threads, PruningEvents &events) {
    if (loadPruningTable<T>(path, threads, events)) {
        freeBitmaps();
        return {};
    }
    PruningError error = generatePruningTable<T>(threads, events);
    if (error.kind != PruningError::none) {
        freeBitmaps();
        return error;
    }
    events.saving();
    std::string saveError = writeTableFile(path, T::rows()[0], T::FILE_BYTES);
    freeBitmaps();
    events.saved(saveError);
    return {};
}

PruningError initMovesCloserToTarget(const std::string &path, int32_t threads,
                                     PruningEvents &events, Metric metric) {
    return metric == Metric::half ? initTable<HalfTable>(path, threads, events)
                                  : initTable<QuarterTable>(path, threads, events);
}

std::string pruningTablePath(const std::string &tablePath, Metric metric) {
    if (metric == Metric::quarter) return tablePath;
    size_t slash = tablePath.rfind('/');
    return (slash == std::string::npos ? "" : tablePath.substr(0, slash + 1)) + HTM_TABLE_FILE;
}
