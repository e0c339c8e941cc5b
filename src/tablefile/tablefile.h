// What every table file shares: the save that leaves either the old file or the whole new one,
// the reading of a file's bytes in full on several threads, and the content hash that tells a
// damaged file from the right one. It returns its errors; it never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Writes bytes of data to the file at path so that path names either its old file or the whole
// new one, whenever the process may die: the data goes into an unnamed file in path's
// directory, synced, and gets its name only when complete (a named temporary file beside path
// where the file system has no unnamed files). Empty on success, else the reason it failed.
std::string writeTableFile(const std::string &path, const void *data, size_t bytes);

// Reads bytes from fd at offset into at, as many reads as it takes (a read interrupted by a
// signal is tried again); false when the file ends first or a read fails.
bool readTableBytes(int fd, void *at, uint64_t bytes, uint64_t offset);

// Reads bytes from fd at offset into to on `threads` threads, in blocks of `block` bytes (the
// last one fewer). Once a thread has tried its block, it calls blockDone with the block's bytes
// [begin, end) of `to` and whether they were read in full. True when every block was.
bool readTableFile(int fd, void *to, uint64_t bytes, uint64_t offset, uint64_t block,
                   int32_t threads,
                   const std::function<void(uint64_t begin, uint64_t end, bool read)> &blockDone);

// Maps the first `bytes` of fd read-only and shared, so that the page cache holds the only copy
// of the file and the next start finds it there, and asks the kernel to back the mapping with
// huge pages (MADV_COLLAPSE, Linux 6.1 on; the page cache keeps them so for later runs): tables
// are read at random, and small pages would miss the address translation cache at nearly every
// read. That is done on `threads` threads in blocks of `block` bytes (the last one fewer), each
// reported to blockDone as readTableFile reports it. The pages that this leaves small (where
// memory is short of free huge pages) are asked for again by a thread of its own after the
// return, while the caller goes on. Null where the file cannot be mapped. The mapping stays
// valid after fd is closed; a file cut short under it ends the process with SIGBUS, which the
// program's own saves never do (they replace the file, see writeTableFile). unmapTableFile
// unmaps it.
const void *
mapTableFile(int fd, uint64_t bytes, uint64_t block, int32_t threads,
             const std::function<void(uint64_t begin, uint64_t end, bool read)> &blockDone);

// Waits until every huge page of a mapping of mapTableFile has been asked for.
void waitForHugePages(const void *map);

// Unmaps `bytes` at map, once the thread that asks for its huge pages again (if any) has stopped;
// any other mapping is unmapped at once.
void unmapTableFile(const void *map, uint64_t bytes);

// A block of `bytes` zeroed bytes aligned to 2 MB and asked for as huge pages, for a table that
// is read at random (small pages would miss the address translation cache at nearly every read);
// null when the memory cannot be had. freeHugeBlock gives it back.
void *allocateHugeBlock(size_t bytes);
void freeHugeBlock(void *block, size_t bytes);

// The 64-bit fields of a table file's header, little-endian at byte offset `at`.
inline void putHeaderField(char *header, int at, uint64_t v) {
    std::memcpy(header + at, &v, 8);
}
inline uint64_t headerField(const char *header, int at) {
    uint64_t v;
    std::memcpy(&v, header + at, 8);
    return v;
}

// One step of the content hash, which spreads every bit of h over the others.
inline uint64_t mixHash(uint64_t h) {
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
}

// The hash of one block of `words` 64-bit words: four interleaved multiply-xor lanes.
uint64_t blockHash(const void *data, uint64_t words);
// The block hashes folded in order into seed.
uint64_t foldBlockHashes(uint64_t seed, const std::vector<uint64_t> &blocks);
// The content hash of `words` 64-bit words at data on `threads` threads: the hashes of its
// blocks of blockWords words (the last one fewer) folded into seed.
uint64_t contentHash(const void *data, uint64_t words, uint64_t blockWords, uint64_t seed,
                     int32_t threads);
