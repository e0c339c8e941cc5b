// The start-up sequence of the library: the pruning memory, then every table in binding order
// with its progress dots, the pruning table among them; the readers of a goal and a position
// that every front refuses alike; and the result record of one line.
#include "qtm.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "coordcube/coordcube.h"
#include "flipslice/flipslice.h"
#include "parallel/parallel.h"
#include "symmetry/symmetry.h"

// Brings up the solver's tables in one fixed order and reports progress through events. Memory is
// claimed first, then a loop runs the step list, slipping the half-turn tables and the pruning
// table in before the last step, and the optional big table comes at the end. The first failure
// ends the sequence and is returned to the caller.
const StartUpStep startUpSteps[N_START_UP_STEPS] = {
    {initSymCubes, nullptr, false},       {initMoveCubes, nullptr, false},
    {initInvSymIdx, nullptr, false},      {initSymIdxMultiply, nullptr, false},
    {initMoveConjugate, nullptr, false},  {initMoveBitsConjugate, nullptr, false},
    {initGESymmetries, nullptr, false},   {initTwistConjugate, nullptr, true},
    {initRawFLipSliceRep, nullptr, true}, {initTwistMove, nullptr, true},
    {initCorn6PosMove, nullptr, true},    {initEdge4PosMove, nullptr, true},
    {nullptr, initEdge6PosMove, true},    {nullptr, initSymFlipSliceClassMove, true},
    {initNextMove, nullptr, true},
};

std::string userTableDir() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/qtm/";
    const char *home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/qtm/";
    return "";
}

static bool isFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string findTablePath(const std::string &named, Metric metric) {
    if (!named.empty()) return named;
    if (const char *env = std::getenv("QTM_TABLE"); env && *env) return env;
    const std::string here = "pruntable";
    if (isFile(pruningTablePath(here, metric))) return here;
    const std::string dir = userTableDir();
    if (!dir.empty() && isFile(pruningTablePath(dir + here, metric))) return dir + here;
    return here;
}

// Which metrics' pruning tables are made, and whether the half-turn move tables are; the
// lock makes one start-up of a metric at a time.
static std::mutex startLock;
static std::atomic<bool> started[2];
static bool halfTurnTablesMade = false;

static std::atomic<bool> &startedFlag(Metric metric) {
    return started[metric == Metric::half];
}

bool metricStarted(Metric metric) {
    return startedFlag(metric).load(std::memory_order_acquire);
}

PruningError startMetric(Metric metric, const std::string &tablePath, int32_t threads,
                         StartUpEvents &events) {
    std::lock_guard<std::mutex> g(startLock);
    if (metricStarted(metric)) return {};
    if (metric == Metric::half && !halfTurnTablesMade) {
        if (!allocateHalfTurnTables())
            return {PruningError::outOfMemory, HTM_MOVE_TABLE_BYTES, "the half-turn move tables"};
        initHalfTurnTables(threads);
        halfTurnTablesMade = true;
    }
    events.allocating();
    PruningError error = allocatePruningMemory(metric);
    if (error.kind != PruningError::none) return error;
    events.fillingTables();
    setProgressDot([&events] { events.progressDot(); });
    error = initMovesCloserToTarget(pruningTablePath(tablePath, metric), threads, events, metric);
    setProgressDot(nullptr);
    if (error.kind != PruningError::none) return error;
    events.tablesDone();
    startedFlag(metric).store(true, std::memory_order_release);
    return {};
}

PruningError startUp(const StartUpOptions &options, StartUpEvents &events) {
    std::lock_guard<std::mutex> g(startLock);
    if (options.pruningTable) {
        events.allocating();
        PruningError error = allocatePruningMemory(options.metric);
        if (error.kind != PruningError::none) return error;
    }
    if (options.metric == Metric::half && !allocateHalfTurnTables())
        return {PruningError::outOfMemory, HTM_MOVE_TABLE_BYTES, "the half-turn move tables"};
    // The big table's memory is mapped before any table work, so that a shortage shows at once.
    const BigTierInfo &tier = bigTierInfo(options.bigTier, options.metric);
    if (options.bigTable && !allocateBigTable(bigTable, tier.aSize, tier.bSize).empty())
        return {PruningError::outOfMemory, bigTableMemoryBytes(tier.aSize, tier.bSize), tier.what};
    events.fillingTables();
    setProgressDot([&events] { events.progressDot(); });
    PruningError error;
    for (int i = 0; i < N_START_UP_STEPS && error.kind == PruningError::none; i++) {
        if (i == PRUNING_TABLE_STEP && options.metric == Metric::half) {
            initHalfTurnTables(options.threads);
            halfTurnTablesMade = true;
        }
        if (i == PRUNING_TABLE_STEP && options.pruningTable) {
            error = initMovesCloserToTarget(pruningTablePath(options.tablePath, options.metric),
                                            options.threads, events, options.metric);
            if (error.kind != PruningError::none) break;
            pp();
        }
        const StartUpStep &step = startUpSteps[i];
        if (step.init)
            step.init();
        else
            step.initOnThreads(options.threads);
        if (step.dotAfter) pp();
    }
    setProgressDot(nullptr);
    if (error.kind != PruningError::none) return error;
    if (options.pruningTable) startedFlag(options.metric).store(true, std::memory_order_release);
    events.tablesDone();
    if (options.bigTable) {
        initBigTableFactors(options.bigTier, options.metric);
        std::string path = bigTablePathBeside(options.tablePath, options.bigTier, options.metric);
        if (!initBigTable(path, options.threads, events).empty())
            return {PruningError::noNewState, 0, tier.what};
    }
    return {};
}

std::string startUpFailureLine(const PruningError &error, const StartUpOptions &options) {
    const BigTierInfo &tier = bigTierInfo(options.bigTier, options.metric);
    // The heap of the start-up: the pruning table and its bitmaps, and in the half-turn metric
    // its larger table and its move tables.
    const uint64_t heap =
        options.metric == Metric::half
            ? 634087846 - PRUN_FILE_BYTES + HTM_PRUN_FILE_BYTES + HTM_MOVE_TABLE_BYTES
            : 634087846;
    char line[512];
    if (std::strcmp(error.what, tier.what) == 0) {
        if (error.kind == PruningError::outOfMemory)
            std::snprintf(line, sizeof line,
                          "out of memory: cannot allocate %zu bytes for %s; "
                          "with %s the solver needs %zu MB.",
                          error.bytes, tier.what, tier.option,
                          static_cast<size_t>((error.bytes + heap + 500000) / 1000000));
        else
            std::snprintf(line, sizeof line, "%s cannot be completed: a pass found no new state.",
                          tier.what);
    } else if (error.kind == PruningError::outOfMemory && options.metric == Metric::half) {
        std::snprintf(line, sizeof line,
                      "out of memory: cannot allocate %zu bytes for %s; in the half-turn metric "
                      "the solver needs %zu MB at start-up.",
                      error.bytes, error.what, static_cast<size_t>((heap + 500000) / 1000000));
    } else if (error.kind == PruningError::outOfMemory) {
        std::snprintf(line, sizeof line,
                      "out of memory: cannot allocate %zu bytes for %s; the solver needs "
                      "634,087,846 bytes of heap at start-up.",
                      error.bytes, error.what);
    } else {
        std::snprintf(line, sizeof line,
                      "the pruning table cannot be completed: a pass found no new state.");
    }
    return line;
}

const char *metricName(Metric metric) {
    return metric == Metric::half ? "half" : "quarter";
}

const char *formatName(CubeFormat format) {
    switch (format) {
    case CubeFormat::singmaster:
        return "singmaster";
    case CubeFormat::facelets:
        return "facelets";
    default:
        return "moves";
    }
}

std::string movesText(const int8_t *moves, int length, Metric metric) {
    const char *const *names = metric == Metric::half ? htmMv : mv;
    std::string text;
    for (int i = 0; i < length; i++) {
        if (i) text += ' ';
        text += names[moves[i]];
    }
    return text;
}

std::string readGoalText(const std::string &text, Goal &goal) {
    std::string why = parseGoal(text, goal);
    return why.empty() ? why : "invalid goal '" + text + "': " + why;
}

std::string readToText(const std::string &text, const char *where, CubieCube &cube) {
    std::vector<char> line(text.begin(), text.end());
    line.push_back(0);
    ParsedCube parsed = parseCube(line.data());
    cube = parsed.cube;
    if (parsed.error.empty()) return "";
    return "invalid cube '" + text + "' for " + where + ": " + parsed.error;
}

std::string goalTableDirectory(const std::string &tablePath) {
    size_t slash = tablePath.rfind('/');
    return slash == std::string::npos ? "" : tablePath.substr(0, slash + 1);
}

std::string tableSizeText(uint64_t bytes) {
    char text[32];
    if (bytes < 1000000)
        std::snprintf(text, sizeof text, "(%.0f kB)", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, bytes < 10000000 ? "(%.1f MB)" : "(%.0f MB)", bytes / 1e6);
    return text;
}

SearchStats solveToTarget(const CubieCube &cube, const SolveTarget &target,
                          const SearchOptions &options, SearchEvents &events) {
    const CubieCube from = target.hasTo ? relativeTo(cube, target.to) : cube;
    return target.goal ? solveGoal(from, *target.goal, options, events)
                       : solveOptimal(from, options, events);
}

SolveResult readLineHead(char *line, Metric metric, const SolveTarget &target) {
    SolveResult r;
    r.input = line;
    if (target.goal) r.goal = target.goal->goal.name;
    if (target.hasTo) r.to = target.toText;
    ParsedCube parsed = parseCube(line);
    r.format = parsed.format;
    r.metric = metric;
    r.error = std::move(parsed.error);
    r.cube = parsed.cube;
    return r;
}

namespace {
// Takes each event into the record, then hands it on.
struct Recorder : SearchEvents {
    SolveResult &r;
    SearchEvents &next;
    Recorder(SolveResult &result, SearchEvents &observer) : r(result), next(observer) {}
    void started(uint64_t s) override {
        r.symmetries = symCount(s);
        next.started(s);
    }
    void depthStarted(int d, uint64_t n) override { next.depthStarted(d, n); }
    void depthSplit(int d, size_t tasks) override { next.depthSplit(d, tasks); }
    void solution(const int8_t *moves, int length) override {
        r.solutions.push_back(
            {std::vector<int8_t>(moves, moves + length), movesText(moves, length, r.metric)});
        next.solution(moves, length);
    }
    void depthCompleted(int d, uint64_t n, uint64_t t) override {
        r.depths.push_back({d, n, t});
        next.depthCompleted(d, n, t);
    }
    void firstSolutionFound(int d) override { next.firstSolutionFound(d); }
    void depthLimitReached(int b, int l) override { next.depthLimitReached(b, l); }
};
} // namespace

void solveResult(SolveResult &result, const SearchOptions &options, SearchEvents &observer,
                 const SolveTarget &target) {
    Recorder recorder(result, observer);
    auto start = std::chrono::steady_clock::now();
    SearchStats stats = solveToTarget(result.cube, target, options, recorder);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    result.seconds = took.count();
    result.optimal = !stats.limitReached && !stats.stopped;
    result.stopped = stats.stopped;
    result.nodes = stats.nodes;
    result.tests = stats.tests;
}
