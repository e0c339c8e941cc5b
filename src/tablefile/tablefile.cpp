// The table files' common code: the atomic, synced save with its test hook, the reading of a
// file in full on several threads, and the content hash of a block of memory.
#include "tablefile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "parallel/parallel.h"

// A test hook, read at each save and mapping: QTM_TABLE_FILE_TEST holds comma-separated words,
// "small" to map a file as where memory has no free huge pages at first (the first request is
// left out, so that the thread of its own asks for every page), "named" to save through a named
// temporary file as where unnamed files are not supported, and
// "stop:STAGE" to stop the process (SIGSTOP) at that stage of the save, so that a test can
// look at the directory and kill the process there. The stages: "opened" (the file exists,
// nothing written), "half" (half the bytes written), "written" (all written and synced, no
// name given yet), "linked" (an unnamed file given a temporary name because path exists, not
// yet renamed over it) and "renamed" (the file in place under its name, the directory not
// synced).
static bool tableFileHook(const std::string &word) {
    const char *hook = std::getenv("QTM_TABLE_FILE_TEST");
    if (!hook) return false;
    std::string words = std::string(",") + hook + ",";
    return words.find("," + word + ",") != std::string::npos;
}

static void saveStage(const char *stage) {
    if (tableFileHook(std::string("stop:") + stage)) raise(SIGSTOP);
}

// The directory part of path as open() takes it, and as the messages name it.
static std::string directoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

static std::string cannotCreate(const std::string &path) {
    std::string dir = directoryOf(path);
    return "cannot create a file in " +
           (dir == "." ? std::string("the working directory") : "the directory " + dir) + " (" +
           std::strerror(errno) + ")";
}

static std::string failed(const char *what, const std::string &name) {
    return std::string(what) + name + " (" + std::strerror(errno) + ")";
}

// Writes all bytes of data to fd, half of them first so that the "half" stage lies between,
// and syncs them to the disk. False with errno set if any of it fails.
static bool writeAndSync(int fd, const void *data, size_t bytes) {
    const char *at = static_cast<const char *>(data);
    for (size_t stop : {bytes / 2, bytes}) {
        for (size_t done = at - static_cast<const char *>(data); done < stop;) {
            // One call writes at most about 2 GB on Linux.
            ssize_t n = write(fd, at, std::min<size_t>(stop - done, size_t(1) << 30));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = ENOSPC;
                return false;
            }
            at += n;
            done += n;
        }
        if (stop < bytes) saveStage("half");
    }
    return fsync(fd) == 0;
}

// A name beside path that no file has yet, as mkstemp would choose it; empty when the random
// source fails.
static std::string freshTemporaryName(const std::string &path) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char r[6];
    if (getrandom(r, sizeof r, 0) != sizeof r) return "";
    std::string name = path + ".";
    for (unsigned char c : r) name += letters[c % 62];
    return name;
}

// Gives the unnamed file fd the name `name`: through its /proc link, which needs no privilege,
// or else by AT_EMPTY_PATH, which some systems allow only with CAP_DAC_READ_SEARCH. 0 or the
// errno of the failure.
static int linkUnnamed(int fd, const std::string &name) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno;
}

static void syncDirectory(const std::string &path) {
    int dir = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir); // the file is complete and named already; a failure here loses nothing of it
    close(dir);
}

// Moves the complete temporary file tmp over path, or removes it. Empty on success.
static std::string renameOver(const std::string &tmp, const std::string &path) {
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string error =
            "cannot rename " + tmp + " to " + path + " (" + std::strerror(errno) + ")";
        unlink(tmp.c_str());
        return error;
    }
    saveStage("renamed");
    syncDirectory(path);
    return "";
}

// The save through a named temporary file beside path, for file systems without unnamed
// files: a process killed before the rename leaves that file behind.
static std::string writeThroughNamedFile(const std::string &path, const void *data, size_t bytes) {
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return cannotCreate(path);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    saveStage("opened");
    bool ok = writeAndSync(fd, data, bytes);
    std::string error = ok ? "" : failed("cannot write ", tmp);
    if (close(fd) != 0 && error.empty()) error = failed("cannot write ", tmp);
    if (!error.empty()) {
        unlink(tmp.c_str());
        return error;
    }
    saveStage("written");
    return renameOver(tmp, path);
}

bool readTableBytes(int fd, void *at, uint64_t bytes, uint64_t offset) {
    char *to = static_cast<char *>(at);
    while (bytes > 0) {
        ssize_t n = pread(fd, to, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        bytes -= static_cast<uint64_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

std::string writeTableFile(const std::string &path, const void *data, size_t bytes) {
    // A file size limit must make the write fail with a reason, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (tableFileHook("named")) return writeThroughNamedFile(path, data, bytes);
    int fd = open(directoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EISDIR from kernels that do not know the flag, the others from file systems that do
        // not support it.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return writeThroughNamedFile(path, data, bytes);
        return cannotCreate(path);
    }
    saveStage("opened");
    // The name the file would have, had it one; the messages use it as for a named file.
    std::string tmp = freshTemporaryName(path);
    if (tmp.empty()) tmp = path + ".XXXXXX";
    if (!writeAndSync(fd, data, bytes)) {
        std::string error = failed("cannot write ", tmp);
        close(fd);
        return error;
    }
    saveStage("written");
    // Where no file has the name yet, the link itself gives the file its name at once;
    // otherwise it gets a temporary name that is then renamed over the old file.
    int linked = linkUnnamed(fd, path);
    if (linked == 0) {
        close(fd);
        saveStage("renamed");
        syncDirectory(path);
        return "";
    }
    for (int attempt = 0; linked == EEXIST && attempt < 100; attempt++) {
        std::string name = freshTemporaryName(path);
        if (name.empty()) break;
        linked = linkUnnamed(fd, name);
        if (linked == 0) tmp = name;
    }
    close(fd);
    // Where the file cannot be named at all (no /proc and no privilege), it is written again
    // under a temporary name.
    if (linked != 0) return writeThroughNamedFile(path, data, bytes);
    saveStage("linked");
    return renameOver(tmp, path);
}

bool readTableFile(int fd, void *to, uint64_t bytes, uint64_t offset, uint64_t block,
                   int32_t threads,
                   const std::function<void(uint64_t begin, uint64_t end, bool read)> &blockDone) {
    std::atomic<bool> complete{true};
    char *at = static_cast<char *>(to);
    parallelFor(threads, static_cast<int64_t>(bytes), static_cast<int64_t>(block),
                [&](int64_t begin, int64_t end) {
                    bool read = readTableBytes(fd, at + begin, end - begin, offset + begin);
                    if (!read) complete = false;
                    blockDone(begin, end, read);
                });
    return complete;
}

// Linux's request to back a range with huge pages at once, also the pages of a file in the page
// cache (from Linux 6.1; older kernels refuse it, and the pages stay as they are). Pages that the
// page cache holds as huge pages already take no time; the others are read into huge pages, from
// the page cache or the disk. Where memory is too fragmented some stay small, which costs speed
// only.
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

// The threads that ask again for the huge pages of a mapping that the first request left small,
// one for each such mapping, until they are done or told to stop. The process's exit stops and
// waits for them, so that none outlives the memory it works on.
namespace {
struct HugePageWork {
    const void *map;
    std::atomic<bool> stop{false};
    std::thread thread;
};
struct HugePageWorks {
    std::mutex lock;
    std::vector<std::unique_ptr<HugePageWork>> works;
    ~HugePageWorks() {
        std::lock_guard<std::mutex> hold(lock);
        for (auto &w : works) w->stop = true;
        for (auto &w : works) w->thread.join();
    }
};
HugePageWorks &hugePageWorks() {
    static HugePageWorks works;
    return works;
}

// The work of mapping `map` taken out of the list, or null where it has none.
std::unique_ptr<HugePageWork> takeHugePageWork(const void *map) {
    HugePageWorks &all = hugePageWorks();
    std::lock_guard<std::mutex> hold(all.lock);
    for (auto w = all.works.begin(); w != all.works.end(); ++w)
        if ((*w)->map == map) {
            std::unique_ptr<HugePageWork> work = std::move(*w);
            all.works.erase(w);
            return work;
        }
    return nullptr;
}
} // namespace

const void *mapTableFile(int fd, uint64_t bytes, uint64_t block, int32_t threads,
                         const std::function<void(uint64_t begin, uint64_t end, bool read)> &blockDone) {
    void *map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return nullptr;
    madvise(map, bytes, MADV_HUGEPAGE);
    // Each block collapses the huge pages that start in it, so that every huge page of the
    // mapping is asked for once.
    const uint64_t huge = uint64_t(1) << 21;
    char *at = static_cast<char *>(map);
    std::vector<uint64_t> failed;
    std::mutex failedLock;
    const bool small = tableFileHook("small");
    parallelFor(threads, static_cast<int64_t>(bytes), static_cast<int64_t>(block),
                [&](int64_t begin, int64_t end) {
                    uint64_t from = (begin + huge - 1) / huge * huge;
                    uint64_t to = static_cast<uint64_t>(end) == bytes
                                      ? bytes
                                      : (static_cast<uint64_t>(end) + huge - 1) / huge * huge;
                    if (to > from &&
                        (small ||
                         (madvise(at + from, to - from, MADV_COLLAPSE) != 0 && errno != EINVAL))) {
                        std::lock_guard<std::mutex> hold(failedLock);
                        for (uint64_t page = from; page + huge <= to; page += huge)
                            failed.push_back(page);
                    }
                    blockDone(begin, end, true);
                });
    if (failed.empty()) return map;
    // Right after another large file was read, memory may be too short of free huge pages for
    // part of a block. Pages that stay small cost the search much of its speed: nearly every
    // read there misses the address translation cache. So a thread of its own asks for them
    // again one by one, in up to three rounds, as the kernel reclaims and compacts memory in
    // between, while the caller goes on: each page asked for waits for the compaction, and on
    // every thread before the search starts that cost whole runs of 100 positions with the huge
    // table more than the small pages did.
    auto work = std::make_unique<HugePageWork>();
    work->map = map;
    work->thread = std::thread([at, failed, stop = &work->stop]() mutable {
        for (int round = 0; round < 3 && !failed.empty(); round++) {
            std::vector<uint64_t> again;
            for (uint64_t page : failed) {
                if (stop->load(std::memory_order_relaxed)) return;
                if (madvise(at + page, huge, MADV_COLLAPSE) != 0) again.push_back(page);
            }
            failed = std::move(again);
        }
    });
    HugePageWorks &all = hugePageWorks();
    std::lock_guard<std::mutex> hold(all.lock);
    all.works.push_back(std::move(work));
    return map;
}

void waitForHugePages(const void *map) {
    std::unique_ptr<HugePageWork> work = takeHugePageWork(map);
    if (work) work->thread.join();
}

void unmapTableFile(const void *map, uint64_t bytes) {
    std::unique_ptr<HugePageWork> work = takeHugePageWork(map);
    if (work) {
        work->stop = true;
        work->thread.join();
    }
    munmap(const_cast<void *>(map), bytes);
}

// ---- the content hash ----

uint64_t blockHash(const void *data, uint64_t words) {
    const char *at = static_cast<const char *>(data);
    uint64_t lane[4] = {1, 2, 3, 4};
    for (uint64_t i = 0; i < words; i++) {
        uint64_t w;
        std::memcpy(&w, at + 8 * i, 8);
        lane[i & 3] = (lane[i & 3] ^ w) * 0x9e3779b97f4a7c15ull;
    }
    return mixHash(lane[0] ^ mixHash(lane[1] ^ mixHash(lane[2] ^ mixHash(lane[3]))));
}

uint64_t foldBlockHashes(uint64_t seed, const std::vector<uint64_t> &blocks) {
    for (uint64_t b : blocks) seed = mixHash(seed ^ b) + 0x632be59bd9b4e019ull;
    return seed;
}

uint64_t contentHash(const void *data, uint64_t words, uint64_t blockWords, uint64_t seed,
                     int32_t threads) {
    const char *at = static_cast<const char *>(data);
    std::vector<uint64_t> blocks((words + blockWords - 1) / blockWords);
    parallelFor(threads, static_cast<int64_t>(blocks.size()), 1, [&](int64_t k, int64_t) {
        uint64_t begin = k * blockWords, end = std::min(words, begin + blockWords);
        blocks[k] = blockHash(at + 8 * begin, end - begin);
    });
    return foldBlockHashes(seed, blocks);
}

void *allocateHugeBlock(size_t bytes) {
    const size_t huge = size_t(1) << 21;
    void *p =
        mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    char *start = static_cast<char *>(p);
    char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + huge - 1) &
                                             ~(uintptr_t(huge) - 1));
    if (aligned > start) munmap(start, aligned - start);
    if (aligned + bytes < start + bytes + huge)
        munmap(aligned + bytes, start + bytes + huge - (aligned + bytes));
    madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}

void freeHugeBlock(void *block, size_t bytes) {
    if (block) munmap(block, bytes);
}
