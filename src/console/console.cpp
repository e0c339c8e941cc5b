// The front end: command-line options, the start-up lines with their progress dots, and the
// loop that reads and solves cubes, printing what the library reports.
#include "console.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "parallel/parallel.h"
#include "symmetry/symmetry.h"

ConsoleOptions parseOptions(int argc, char **argv) {
    ConsoleOptions o;
    o.search.threads = availableCpus();
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '+') {
            o.search.subOptLev = 0;
            if (a[1] >= '1' && a[1] <= '9') o.search.subOptLev = a[1] - '0';
        }
        if (a[0] == '-' && a[1] == 's') o.search.symRed = 0;
        if (std::strcmp(a, "-b") == 0 || std::strcmp(a, "--big-table") == 0)
            o.search.bigTable = true;
        if (a[0] == '-' && a[1] == 't' && a[2] >= '1' && a[2] <= '9') {
            long n = std::strtol(a + 2, nullptr, 10);
            o.search.threads = static_cast<int32_t>(n > 1024 ? 1024 : n);
        }
    }
    return o;
}

// The start-up lines: the progress dots, the loading or generation of the pruning table and
// its saving; then the big table's lines, on standard error, so that the output of a run with
// the big table is that of a run without it but for the counts.
struct ConsoleStartUp : StartUpEvents {
    FILE *out;
    const std::string &path;
    const std::string bigPath;
    const unsigned long bigMegabytes;
    ConsoleStartUp(FILE *o, const std::string &p)
        : out(o), path(p), bigPath(bigTablePathBeside(p)),
          bigMegabytes(
              static_cast<unsigned long>(bigTableMemoryBytes(N_TWIST, N_CORNER_SPLIT) >> 20)) {}

    void allocating() override { std::fprintf(out, "initializing memory.\n"); }
    void fillingTables() override {
        std::fprintf(out, "initializing tables");
        std::fflush(out);
    }
    void progressDot() override {
        std::fprintf(out, ".");
        std::fflush(out);
    }
    void tablesDone() override { std::fprintf(out, "\r\n"); }
    void loading() override { std::fprintf(out, "\nloading pruning table (538 MB) from disk..."); }
    void loadFailed(LoadFailure failure, const char *damage) override {
        if (failure == LoadFailure::shortRead)
            std::fprintf(out, " %s could not be read in full, so the table is generated anew.",
                         path.c_str());
        else
            std::fprintf(out, " %s is damaged (%s), so the table is generated anew.", path.c_str(),
                         damage);
    }
    void generating() override {
        std::fprintf(out, "\ngenerating pruning table (538 MB), this may take half an hour.\n");
        std::fflush(out);
    }
    void levelDone(uint64_t found, uint64_t total) override {
        std::fprintf(out, "%9lu of %u entries done.\n", static_cast<unsigned long>(found),
                     static_cast<unsigned>(total));
        std::fflush(out);
    }
    void saving() override {
        std::fprintf(out, "saving pruning table (538 MB) to disk...");
        std::fflush(out);
    }
    void saved(const std::string &error) override {
        if (error.empty())
            std::fprintf(out, " done.\non the next run the table will be loaded from disk.\n");
        else
            std::fprintf(out, " not saved: %s; the table is kept in memory for this run only.\n",
                         error.c_str());
        std::fflush(out);
    }

    void bigLoading() override {
        std::fprintf(stderr, "loading big pruning table (%lu MB) from %s...", bigMegabytes,
                     bigPath.c_str());
    }
    void bigLoaded() override { std::fprintf(stderr, " done.\n"); }
    void bigLoadRefused(const std::string &reason) override {
        std::fprintf(stderr, " refused: %s; the table is generated anew.\n", reason.c_str());
    }
    void bigGenerating(int threads) override {
        std::fprintf(stderr, "generating big pruning table (%lu MB) on %d threads.\n", bigMegabytes,
                     threads);
    }
    void bigLevelDone(int d, uint64_t, uint64_t done, uint64_t states) override {
        std::fprintf(stderr, "%11" PRIu64 " of %" PRIu64 " entries done (distance %d).\n", done,
                     states, d);
    }
    void bigSaving() override {
        std::fprintf(stderr, "saving big pruning table (%lu MB) to %s...", bigMegabytes,
                     bigPath.c_str());
    }
    void bigSaved(const std::string &error) override {
        if (error.empty())
            std::fprintf(stderr, " done.\n");
        else
            std::fprintf(stderr, " not saved: %s; the table is kept in memory for this run only.\n",
                         error.c_str());
    }
};

int consoleStartUp(const ConsoleOptions &options, FILE *out) {
    StartUpOptions s;
    s.threads = options.search.threads;
    s.bigTable = options.search.bigTable;
    ConsoleStartUp events(out, s.tablePath);
    PruningError error = startUp(s, events);
    if (error.kind != PruningError::none && std::strcmp(error.what, BIG_TABLE_WHAT) == 0) {
        if (error.kind == PruningError::outOfMemory)
            std::fprintf(stderr,
                         "out of memory: cannot allocate %zu bytes for the big pruning table; "
                         "with -b the solver needs %zu MB.\n",
                         error.bytes, (error.bytes + 634087846) >> 20);
        else
            std::fprintf(stderr, "the big pruning table cannot be completed: a pass found no new "
                                 "state.\n");
        return 1;
    }
    if (error.kind == PruningError::outOfMemory) {
        std::fprintf(out,
                     "out of memory: cannot allocate %zu bytes for %s; the solver needs "
                     "634,087,846 bytes of heap at start-up.\n",
                     error.bytes, error.what);
        std::fflush(out);
        return 1;
    }
    if (error.kind == PruningError::noNewState) {
        std::fprintf(out, "the pruning table cannot be completed: a pass found no new state.\n");
        std::fflush(out);
        return 1;
    }
    return 0;
}

// One cube's report: the symmetry line, the heading of the mode, the solutions and the depth
// lines.
struct ConsoleSearch : SearchEvents {
    FILE *out;
    const SearchOptions &opt;
    ConsoleSearch(FILE *o, const SearchOptions &op) : out(o), opt(op) {}

    void started(uint64_t symmetries) override {
        if (symmetries == 1)
            std::fprintf(out, "Cube has no symmetry.\n");
        else
            std::fprintf(out, "Cube has %u symmetries.\n",
                         static_cast<unsigned>(symCount(symmetries)));
        if (opt.subOptLev == 0)
            std::fprintf(out, "Computing all optimal solutions ");
        else if (opt.subOptLev == 1)
            std::fprintf(out, "Computing suboptimal solutions (+%d level) ", opt.subOptLev);
        else if (opt.subOptLev > 1)
            std::fprintf(out, "Computing suboptimal solutions (+%d levels) ", opt.subOptLev);
        if (opt.subOptLev >= 0)
            std::fprintf(out, opt.symRed ? "up to symmetry" : "without symmetry reduction");
        std::fprintf(out, "\n");
        std::fflush(out);
    }
    void solution(const int8_t *moves, int length) override {
        for (int i = 0; i < length; i++) std::fprintf(out, "%s ", mv[moves[i]]);
        std::fprintf(out, " (%uq*)\n", static_cast<unsigned>(length));
    }
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override {
        std::fprintf(out, "depth %2u completed, %14" PRIu64 " nodes", static_cast<unsigned>(depth),
                     nodes);
        std::fprintf(out, ", %14" PRIu64 " tests\n", tests);
        std::fflush(out);
    }
    void firstSolutionFound(int) override { std::fprintf(out, "\n"); }
    void depthLimitReached(int bound, int limit) override {
        std::fprintf(out,
                     "search stopped: the next depth bound %d would pass the depth limit of %d "
                     "moves.\n",
                     bound, limit);
        std::fflush(out);
    }
};

// Cuts the line end: a line feed as last character, and independently a carriage return
// as the last but one, both judged on the length as read.
void cutLineEnd(char *s) {
    size_t n = std::strlen(s);
    if (n >= 1 && s[n - 1] == '\n') s[n - 1] = 0;
    if (n >= 2 && s[n - 2] == '\r') s[n - 2] = 0;
}

int readSolveLoop(FILE *in, FILE *out, const SearchOptions &options) {
    char manString[256];
    ConsoleSearch events(out, options);
    for (;;) {
        std::fprintf(out, "enter cube (x to exit): ");
        std::fflush(out);
        if (!std::fgets(manString, sizeof manString, in)) return 0;
        if (manString[0] == 'x') return 0;
        cutLineEnd(manString);
        if (manString[0] == 0) continue;
        std::fprintf(out, "\nsolving optimal: %s\n", manString);
        std::fflush(out);
        ParsedCube cc_a = parseCube(manString);
        if (!cc_a.error.empty()) {
            std::fprintf(out, "invalid cube: %s\n", cc_a.error.c_str());
            continue;
        }
        solveOptimal(cc_a.cube, options, events);
    }
}
