// The pruning table: its memory, its generation by breadth-first level passes, and the file
// "pruntable" that keeps it between runs.
#include "pruning.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "symmetry/symmetry.h"

uint16_t *movesCloserToTarget[2187];
uint8_t *visitedA;
uint8_t *visitedB;

static const char *const PRUN_FILE = "pruntable";

static void *allocateOrExit(size_t bytes, const char *what) {
    void *p = std::calloc(1, bytes);
    if (!p) {
        std::printf("out of memory: cannot allocate %zu bytes for %s; the solver needs "
                    "634,087,846 bytes of heap at start-up.\n",
                    bytes, what);
        std::fflush(stdout);
        std::exit(1);
    }
    return p;
}

void allocatePruningMemory() {
    visitedA = static_cast<uint8_t *>(allocateOrExit(VISITED_BYTES, "the bitmap visitedA"));
    visitedB = static_cast<uint8_t *>(allocateOrExit(VISITED_BYTES, "the bitmap visitedB"));
    for (int t = 0; t < 2187; t++)
        movesCloserToTarget[t] = static_cast<uint16_t *>(
            allocateOrExit(PRUN_ROW_BYTES, "a row of the pruning table movesCloserToTarget"));
}

static void freeBitmaps() {
    std::free(visitedA);
    std::free(visitedB);
    visitedA = visitedB = nullptr;
}

static inline bool testBit(const uint8_t *bits, uint32_t i) { return bits[i >> 3] & (1u << (i & 7)); }
static inline void setBit(uint8_t *bits, uint32_t i) { bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7)); }

// Why a loaded table cannot be the right one, or nullptr when it passes the checks that
// one pass over it allows: the target's entry is 0 and no other is, no entry names a move
// beyond the twelve, and one turn of U or D from the target is undone by U, U', D or D'.
static const char *pruningTableDamage() {
    if (movesCloserToTarget[0][0] != 0) return "the solved state has moves closer to it";
    if (movesCloserToTarget[0][1] != 0x00C3) return "the state one U turn from solved is wrong";
    uint16_t high = 0;
    uint64_t zeros = 0;
    for (int t = 0; t < 2187; t++) {
        const uint16_t *row = movesCloserToTarget[t];
        for (int i = 0; i < PRUN_ROW_ENTRIES; i++) {
            high |= row[i];
            zeros += row[i] == 0;
        }
    }
    if (high & 0xF000) return "an entry names a move that does not exist";
    if (zeros != 1) return "states other than the solved one have no move closer to it";
    return nullptr;
}

static void clearPruningTable() {
    for (int t = 0; t < 2187; t++) std::memset(movesCloserToTarget[t], 0, PRUN_ROW_BYTES);
}

// Reads the whole file into the rows with eleven progress dots. False if the file is not
// there, has another size, cannot be read in full, or holds no plausible table.
static bool loadPruningTable() {
    FILE *f = std::fopen(PRUN_FILE, "r+b");
    if (!f) return false;
    if (std::fseek(f, 0, SEEK_END) != 0 || std::ftell(f) != static_cast<long>(PRUN_FILE_BYTES)) {
        std::fclose(f);
        return false;
    }
    std::fseek(f, 0, SEEK_SET);
    std::printf("\nloading pruning table (538 MB) from disk...");
    for (int t = 0; t < 2187; t++) {
        if (t % 200 == 0) pp();
        if (std::fread(movesCloserToTarget[t], PRUN_ROW_BYTES, 1, f) != 1) {
            std::fclose(f);
            std::printf(" pruntable could not be read in full, so the table is generated anew.");
            clearPruningTable();
            return false;
        }
    }
    std::fclose(f);
    if (const char *damage = pruningTableDamage()) {
        std::printf(" pruntable is damaged (%s), so the table is generated anew.", damage);
        clearPruningTable();
        return false;
    }
    return true;
}

static void generatePruningTable() {
    std::printf("\ngenerating pruning table (538 MB), this may take half an hour.\n");
    std::fflush(stdout);
    setBit(visitedA, 0);
    setBit(visitedB, 0);
    uint32_t count = 1;
    while (count != N_STATES) {
        uint32_t before = count;
        for (uint32_t c = 0; c < 64430; c++)
            for (uint32_t t = 0; t < 2187; t++)
                for (uint32_t p = 0; p < 2; p++) {
                    uint32_t idx = c * 4374 + t * 2 + p;
                    if (testBit(visitedA, idx)) continue;
                    for (int m = 0; m < 12; m++) {
                        int32_t v = symFlipSliceClassMove[c][m];
                        uint32_t nc = static_cast<uint32_t>(v) >> 4;
                        uint32_t nt = twistConjugate[twistMove[t][m]][v & 15];
                        uint32_t nidx = nc * 4374 + nt * 2 + (p ^ 1);
                        if (testBit(visitedA, nidx)) {
                            movesCloserToTarget[t][2 * c + p] |= static_cast<uint16_t>(1u << m);
                            if (!testBit(visitedB, idx)) {
                                setBit(visitedB, idx);
                                count++;
                            }
                        }
                    }
                }
        for (uint32_t i = 0; i < VISITED_BYTES; i++) visitedA[i] |= visitedB[i];
        std::printf("%9lu of %u entries done.\n", static_cast<unsigned long>(count), N_STATES);
        std::fflush(stdout);
        if (count == before) {
            std::printf("the pruning table cannot be completed: a pass found no new state.\n");
            std::exit(1);
        }
    }
}

// Writes the table into a temporary file beside "pruntable" and renames it over "pruntable"
// once it is complete, so that no reader ever sees a partial file. Empty on success, else
// the reason it failed.
static std::string savePruningTable() {
    char tmpName[] = "pruntable.XXXXXX";
    int fd = mkstemp(tmpName);
    if (fd < 0) return std::string("cannot create a file in the working directory (") +
                       std::strerror(errno) + ")";
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "wb");
    std::string error;
    if (!f) {
        error = std::string("cannot write ") + tmpName + " (" + std::strerror(errno) + ")";
        close(fd);
    } else {
        for (int t = 0; t < 2187 && error.empty(); t++)
            if (std::fwrite(movesCloserToTarget[t], PRUN_ROW_BYTES, 1, f) != 1)
                error = std::string("cannot write ") + tmpName + " (" + std::strerror(errno) + ")";
        if (std::fclose(f) != 0 && error.empty())
            error = std::string("cannot write ") + tmpName + " (" + std::strerror(errno) + ")";
    }
    if (error.empty() && std::rename(tmpName, PRUN_FILE) != 0)
        error = std::string("cannot rename ") + tmpName + " to pruntable (" + std::strerror(errno) + ")";
    if (!error.empty()) std::remove(tmpName);
    return error;
}

void initMovesCloserToTarget() {
    if (loadPruningTable()) {
        freeBitmaps();
        return;
    }
    generatePruningTable();
    std::printf("saving pruning table (538 MB) to disk...");
    std::fflush(stdout);
    std::string error = savePruningTable();
    freeBitmaps();
    if (error.empty())
        std::printf(" done.\non the next run the table will be loaded from disk.\n");
    else
        std::printf(" not saved: %s; the table is kept in memory for this run only.\n",
                    error.c_str());
    std::fflush(stdout);
}
