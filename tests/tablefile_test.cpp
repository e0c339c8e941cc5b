// Tests of the table files' common code: the save when the process is killed in the middle of
// it or runs through, and the reading of a file in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "tablefile/tablefile.h"

namespace {

// A fresh directory for each case, removed with whatever is left in it.
class TableFileTest : public ::testing::Test {
  protected:
    std::string dir, path;
    std::string newData = bytes(1 << 20, 1), oldData = bytes(3000, 2);

    void SetUp() override {
        std::string t = testing::TempDir() + "tablefileXXXXXX";
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir = t;
        path = dir + "/pruntable";
    }
    void TearDown() override {
        unsetenv("QTM_TABLE_FILE_TEST");
        std::filesystem::remove_all(dir);
    }

    static std::string bytes(size_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::string s(n, '\0');
        for (char &c : s) c = static_cast<char>(rng());
        return s;
    }

    // Whether the file system of the directory has unnamed files; without them every save
    // goes through a named temporary file.
    bool unnamedFiles() const {
        int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

    void writeOld() const { std::ofstream(path, std::ios::binary) << oldData; }

    // The directory's files, each as its name (the six random letters of a temporary name
    // shown as "XXXXXX") and what it holds: "old", "new", "half" of the new data, or its size.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename();
            if (name.rfind("pruntable.", 0) == 0 && name.size() == 16) name = "pruntable.XXXXXX";
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            out.push_back(name + "=" + describe(content.str()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string describe(const std::string &c) const {
        if (c == oldData) return "old";
        if (c == newData) return "new";
        if (c.size() == newData.size() / 2 && newData.compare(0, c.size(), c) == 0) return "half";
        return std::to_string(c.size());
    }

    // Sizes of the files in the directory that process pid has open, named or not.
    std::vector<long> openFileSizes(pid_t pid) const {
        std::vector<long> sizes;
        std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(fds, ec)) {
            std::string target = std::filesystem::read_symlink(e.path(), ec);
            struct stat st;
            if (!ec && target.rfind(dir + "/", 0) == 0 && stat(e.path().c_str(), &st) == 0)
                sizes.push_back(static_cast<long>(st.st_size));
        }
        return sizes;
    }
};

// The save in a child process, stopped by the test hook at one stage and killed there with
// SIGKILL; what the directory holds afterwards is all that is left of the save.
TEST_F(TableFileTest, SaveKilledAtEachStageLeavesTheOldFileOrTheNewOneAndNothingElse) {
    const long none = -1, half = newData.size() / 2, all = newData.size();
    struct Case {
        const char *hook;
        bool oldFile;
        long writing; // size of the file the save has open at the stop, or none
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"stop:opened", false, 0, {}},
        {"stop:half", false, half, {}},
        {"stop:written", false, all, {}},
        {"stop:renamed", false, none, {"pruntable=new"}},
        {"stop:opened", true, 0, {"pruntable=old"}},
        {"stop:half", true, half, {"pruntable=old"}},
        {"stop:written", true, all, {"pruntable=old"}},
        // The one moment a killed save leaves a name behind: between the link under a temporary
        // name and the rename over the old file, a few system calls long. That file is whole.
        {"stop:linked", true, none, {"pruntable.XXXXXX=new", "pruntable=old"}},
        {"stop:renamed", true, none, {"pruntable=new"}},
        // Where unnamed files are not supported, a kill before the rename leaves the named
        // temporary file.
        {"named,stop:opened", false, 0, {"pruntable.XXXXXX=0"}},
        {"named,stop:half", false, half, {"pruntable.XXXXXX=half"}},
        {"named,stop:written", true, none, {"pruntable.XXXXXX=new", "pruntable=old"}},
        {"named,stop:renamed", true, none, {"pruntable=new"}},
    };
    bool unnamed = unnamedFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hook) + (c.oldFile ? " over an old file" : ""));
        if (!unnamed && std::string(c.hook).rfind("named", 0) != 0) continue;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        if (c.oldFile) writeOld();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("QTM_TABLE_FILE_TEST", c.hook, 1);
            writeTableFile(path, newData.data(), newData.size());
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the save did not stop at its stage";
        std::vector<long> writing = openFileSizes(pid);
        kill(pid, SIGKILL);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(writing, c.writing == none ? std::vector<long>{} : std::vector<long>{c.writing});
        EXPECT_EQ(listing(), c.left);
    }
    if (!unnamed) GTEST_SKIP() << "no unnamed files on the file system of " << dir;
}

// A save that runs through gives the file its name with the permissions the umask leaves of
// rw-rw-rw-, whether it replaces an old file or not, and leaves no other file.
TEST_F(TableFileTest, CompleteSaveLeavesOnlyTheNewFile) {
    mode_t mask = umask(027);
    for (const char *hook : {"", "named"})
        for (bool oldFile : {false, true}) {
            SCOPED_TRACE(std::string("hook '") + hook + "'" + (oldFile ? " over an old file" : ""));
            std::filesystem::remove_all(dir);
            std::filesystem::create_directory(dir);
            if (oldFile) writeOld();
            setenv("QTM_TABLE_FILE_TEST", hook, 1);
            EXPECT_EQ(writeTableFile(path, newData.data(), newData.size()), "");
            EXPECT_EQ(listing(), std::vector<std::string>{"pruntable=new"});
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    umask(mask);
}

// The bytes from an offset on, read in blocks on several threads: every block is reported once,
// read or not, and a file that ends before the last byte makes the blocks from there on unread
// (the one it ends in too) and the read incomplete, while the blocks before it hold the file.
TEST(ReadTableFileTest, ReadsEachBlockOnceAndReportsTheOnesTheFileDoesNotHold) {
    const std::string path = testing::TempDir() + "readtablefile";
    const uint64_t offset = 100, bytes = 10000;
    std::mt19937 rng(5);
    std::string file(offset + bytes, '\0');
    for (char &c : file) c = static_cast<char>(rng());
    struct Case {
        uint64_t fileBytes, block;
        int32_t threads;
        uint64_t readUpTo; // the blocks that end by here are read, the others not
    };
    const Case cases[] = {
        {offset + bytes, 1000, 3, bytes},  {offset + bytes, 3000, 2, bytes},
        {offset + bytes, 20000, 4, bytes}, {offset + 6500, 1000, 3, 6000},
        {offset + 6500, 3000, 1, 6000},    {offset, 1000, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("a file of " + std::to_string(c.fileBytes) + " bytes, blocks of " +
                     std::to_string(c.block) + " on " + std::to_string(c.threads) + " threads");
        std::ofstream(path, std::ios::binary) << file.substr(0, c.fileBytes);
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string to(bytes, '\0');
        std::mutex m;
        std::vector<std::tuple<uint64_t, uint64_t, bool>> done;
        bool complete = readTableFile(fd, to.data(), bytes, offset, c.block, c.threads,
                                      [&](uint64_t begin, uint64_t end, bool read) {
                                          std::lock_guard<std::mutex> lock(m);
                                          done.emplace_back(begin, end, read);
                                      });
        close(fd);
        EXPECT_EQ(complete, c.readUpTo == bytes);
        std::sort(done.begin(), done.end());
        std::vector<std::tuple<uint64_t, uint64_t, bool>> want;
        for (uint64_t b = 0; b < bytes; b += c.block) {
            uint64_t e = std::min(bytes, b + c.block);
            want.emplace_back(b, e, e <= c.readUpTo);
        }
        EXPECT_EQ(done, want);
        EXPECT_EQ(to.substr(0, c.readUpTo), file.substr(offset, c.readUpTo));
    }
    std::remove(path.c_str());
}

// The kilobytes of a mapping that huge pages map, as /proc/self/smaps gives them for the
// mapping that starts at `at`; -1 where it does not say.
long hugeMappedKilobytes(const void *at) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", static_cast<unsigned long>(
                                                   reinterpret_cast<uintptr_t>(at)));
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find('-') != std::string::npos && line.find(':') > line.find(' '))
            inside = line.rfind(start, 0) == 0;
        else if (inside && line.rfind("FilePmdMapped:", 0) == 0)
            return std::stol(line.substr(14));
    }
    return -1;
}

// A mapped table file holds the file's bytes, its blocks are each reported once, and where
// the kernel backs a file's pages with huge pages at all, every whole huge page of it is so
// backed, the first and the last of each block too: a read of a small page costs the search
// a miss of the address translation cache. So it is also where the first request for them is
// left out ("small", as where memory has no free huge pages at first) and the thread that asks
// again for the pages left small does all of it.
TEST(MapTableFileTest, HoldsTheFileAndBacksEveryWholeHugePageWithOne) {
    const std::string path = testing::TempDir() + "maptablefile";
    const uint64_t huge = uint64_t(1) << 21, bytes = 8 * huge + 1000;
    std::mt19937 rng(7);
    std::string file(bytes, '\0');
    for (char &c : file) c = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary) << file;
    for (const char *hook : {"", "small"}) {
        SCOPED_TRACE(hook);
        setenv("QTM_TABLE_FILE_TEST", hook, 1);
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::mutex m;
        std::vector<std::pair<uint64_t, uint64_t>> done;
        const uint64_t block = 3 * huge;
        const void *map = mapTableFile(fd, bytes, block, 2, [&](uint64_t begin, uint64_t end, bool) {
            std::lock_guard<std::mutex> lock(m);
            done.emplace_back(begin, end);
        });
        close(fd);
        unsetenv("QTM_TABLE_FILE_TEST");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(std::string(static_cast<const char *>(map), bytes), file);
        std::sort(done.begin(), done.end());
        std::vector<std::pair<uint64_t, uint64_t>> want;
        for (uint64_t b = 0; b < bytes; b += block) want.emplace_back(b, std::min(bytes, b + block));
        EXPECT_EQ(done, want);
        waitForHugePages(map);
        long kb = hugeMappedKilobytes(map);
        unmapTableFile(map, bytes);
        if (kb <= 0) {
            std::remove(path.c_str());
            GTEST_SKIP() << "this kernel or file system maps no file page as a huge page";
        }
        EXPECT_EQ(kb, static_cast<long>(8 * huge / 1024));
    }
    std::remove(path.c_str());
}

// A mapping whose pages are still being asked for again can be unmapped at once, and a process
// that exits meanwhile waits for the thread that asks (a thread left running would abort it).
TEST(MapTableFileTest, UnmapsAndExitsWhileThePagesLeftSmallAreAskedFor) {
    const std::string path = testing::TempDir() + "maptablefile-exit";
    const uint64_t bytes = uint64_t(64) << 21;
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QTM_TABLE_FILE_TEST", "small", 1);
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) _exit(2);
        auto none = [](uint64_t, uint64_t, bool) {};
        const void *first = mapTableFile(fd, bytes, bytes, 1, none);
        const void *second = mapTableFile(fd, bytes, bytes, 1, none);
        close(fd);
        if (!first || !second) _exit(3);
        unmapTableFile(first, bytes);
        // The range is unmapped, and free for another mapping.
        if (mmap(const_cast<void *>(first), bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS |
                 MAP_FIXED_NOREPLACE, -1, 0) != first)
            _exit(4);
        std::exit(static_cast<const char *>(second)[bytes - 1] == 'x' ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the process ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

// A huge block starts on a 2 MB boundary, so that huge pages can back it from its first byte,
// comes zeroed, and holds its whole length for several sizes around the page size.
TEST(HugeBlockTest, IsAlignedZeroedAndWritableToItsEnd) {
    for (size_t bytes : {size_t(1), size_t(4096), (size_t(1) << 21) - 1, size_t(1) << 21,
                         (size_t(3) << 21) + 5}) {
        SCOPED_TRACE(bytes);
        auto *p = static_cast<unsigned char *>(allocateHugeBlock(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t(1) << 21), 0u);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[bytes - 1], 0);
        p[0] = 1;
        p[bytes - 1] = 2;
        freeHugeBlock(p, bytes);
    }
    freeHugeBlock(nullptr, 0);
}
