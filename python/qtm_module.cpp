// The Python module qtm, a thin binding over the library: cubes (Cube), the solver with its
// tables (Solver), the goals with their tables, the result record of a solve (Result) and the
// events of a search as it runs.
// A search runs with the GIL released, on the calling thread for solve (where SIGINT sets its
// stop flag as well) and on a thread of its own for the events of solve_iter, whose caller
// waits for them and looks for signals between waits: either way Ctrl-C stops the search
// through its stop flag.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "parallel/parallel.h"
#include "qtm/qtm.h"
#include "symmetry/symmetry.h"

namespace py = pybind11;
using Clock = std::chrono::steady_clock;

namespace {

// A cube, with the text it was read from and how, so that a solve's result shows the input as
// qtmsolve --json does; a cube made by the module has its facelet string as its text.
struct Cube {
    CubieCube cube = idCube;
    std::string input;
    CubeFormat format = CubeFormat::facelets;
};

Cube cubeOf(const CubieCube &c) {
    return {c, cubieCubeToFacelets(c), CubeFormat::facelets};
}

// The text as one input line of the console, or ValueError: at most 255 bytes, one line.
ParsedCube parseText(const std::string &text, char (&line)[256]) {
    if (text.size() > 255)
        throw py::value_error("the text has " + std::to_string(text.size()) +
                              " bytes; the solver reads at most 255 as one line");
    if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
        throw py::value_error("the text must be one line, without line ends or NUL characters");
    text.copy(line, text.size());
    line[text.size()] = 0;
    return parseCube(line);
}

Cube readCube(const std::string &text) {
    char line[256];
    ParsedCube parsed = parseText(text, line);
    if (!parsed.error.empty()) throw py::value_error(parsed.error);
    return {parsed.cube, text, parsed.format};
}

// The net as the page draws it, in the page's colours: U above F, L F R B in a row, D below.
std::string netSvg(const CubieCube &c) {
    static const char *const colour[] = {"#f4f4f4", "#c8102e", "#009b48",
                                         "#ffd500", "#ff6a13", "#0046ad"};
    static const int cell[6][2] = {{1, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 1}, {3, 1}}; // U R F D L B
    const int size = 30, gap = 3, span = 3 * size + 4 * gap;
    const std::string facelets = cubieCubeToFacelets(c);
    const std::string width = std::to_string(4 * span), height = std::to_string(3 * span);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + width + " " +
                      height + "\" width=\"" + width + "\" height=\"" + height + "\">";
    for (int i = 0; i < 54; i++) {
        const int face = i / 9, within = i % 9;
        const int x = cell[face][0] * span + gap + within % 3 * (size + gap);
        const int y = cell[face][1] * span + gap + within / 3 * (size + gap);
        const char *fill = colour[std::string("URFDLB").find(facelets[i])];
        svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" width=\"30\" height=\"30\" rx=\"4\" fill=\"" + fill +
               "\" stroke=\"#333\" stroke-width=\"1\"/>";
    }
    return svg + "</svg>";
}

Metric readMetric(const std::string &metric) {
    if (metric == metricName(Metric::quarter)) return Metric::quarter;
    if (metric == metricName(Metric::half)) return Metric::half;
    throw py::value_error("metric must be \"quarter\" or \"half\", not \"" + metric + "\"");
}

// Lines about the tables, one at a time, to the callback or to sys.stderr; from any thread.
struct ProgressLines {
    py::object callback; // None: sys.stderr
    void line(const std::string &text) {
        py::gil_scoped_acquire gil;
        try {
            if (callback.is_none())
                py::module_::import("sys").attr("stderr").attr("write")(text + "\n");
            else
                callback(text);
        } catch (py::error_already_set &e) {
            e.discard_as_unraisable("the progress callback of qtm.Solver");
        }
    }
};

// The start-up's lines.
struct PyStartUp : StartUpEvents, ProgressLines {
    std::string path, table, bigPath;
    const char *bigName;
    PyStartUp(py::object cb, const StartUpOptions &o)
        : ProgressLines{std::move(cb)}, path(pruningTablePath(o.tablePath, o.metric)),
          table(o.metric == Metric::half ? "half-turn pruning table (1127 MB)"
                                         : "pruning table (538 MB)"),
          bigPath(bigTablePathBeside(o.tablePath, o.bigTier, o.metric)),
          bigName(bigTierInfo(o.bigTier, o.metric).name) {}

    void loading() override { line("loading " + table + " from " + path); }
    void loadFailed(LoadFailure failure, const char *damage) override {
        line(path +
             (failure == LoadFailure::shortRead ? " could not be read in full"
                                                : std::string(" is damaged (") + damage + ")") +
             ", so the table is generated anew.");
    }
    void generating() override { line("generating " + table + ", this may take a while"); }
    void levelDone(uint64_t found, uint64_t total) override {
        line(std::to_string(found) + " of " + std::to_string(total) + " entries done.");
    }
    void saved(const std::string &error) override {
        line("saving " + table + " to " + path +
             (error.empty() ? ": done." : ": not saved: " + error + "; kept for this process"));
    }
    void bigLoading() override {
        line(std::string("loading ") + bigName + " table from " + bigPath);
    }
    void bigLoadRefused(const std::string &reason) override {
        line(bigPath + " refused: " + reason + "; the table is generated anew.");
    }
    void bigGenerating(int threads) override {
        line(std::string("generating ") + bigName + " table on " + std::to_string(threads) +
             " threads");
    }
    void bigLevelDone(int d, uint64_t, uint64_t done, uint64_t states) override {
        line(std::to_string(done) + " of " + std::to_string(states) + " entries done (distance " +
             std::to_string(d) + ").");
    }
    void bigSaved(const std::string &error) override {
        line(std::string("saving ") + bigName + " table to " + bigPath +
             (error.empty() ? ": done." : ": not saved: " + error + "; kept for this process"));
    }
};

// What the process's first Solver started: the tables of its metric, and the big table of
// that metric if it asked for one.
std::mutex startLock;
bool processStarted = false;
bool bigTableMade = false;
BigTier startedTier = BigTier::big;
Metric startedMetric = Metric::quarter;

[[noreturn]] void startUpFailed(const PruningError &error, const StartUpOptions &options) {
    std::string line = startUpFailureLine(error, options);
    if (error.kind == PruningError::outOfMemory) {
        PyErr_SetString(PyExc_MemoryError, line.c_str());
        throw py::error_already_set();
    }
    throw std::runtime_error(line);
}

struct Solver {
    Metric metric = Metric::quarter;
    bool bigTable = false;
    int32_t threads = 1;
    std::string tablePath;
    py::object progress; // where the lines about a goal's tables go, as the start-up's went
};

Solver makeSolver(const std::string &metricText, std::optional<std::string> tierText,
                  std::optional<int> threads, std::optional<std::string> table,
                  py::object progress) {
    Solver s;
    s.metric = readMetric(metricText);
    StartUpOptions o;
    if (tierText) {
        if (*tierText != "big" && *tierText != "huge")
            throw py::value_error("tier must be None, \"big\" or \"huge\", not \"" + *tierText +
                                  "\"");
        o.bigTable = s.bigTable = true;
        o.bigTier = *tierText == "huge" ? BigTier::huge : BigTier::big;
    }
    if (threads && *threads < 1) throw py::value_error("threads must be 1 or more");
    s.threads = threads ? *threads : availableCpus();
    s.tablePath = findTablePath(table ? *table : "", s.metric);
    s.progress = progress;
    o.threads = s.threads;
    o.tablePath = s.tablePath;
    o.metric = s.metric;
    PyStartUp events(progress, o);
    PruningError error;
    bool tierRefused = false;
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> g(startLock);
        if (!processStarted) {
            error = startUp(o, events);
            processStarted = error.kind == PruningError::none;
            bigTableMade = processStarted && o.bigTable;
            startedTier = o.bigTier;
            startedMetric = s.metric;
        } else if (o.bigTable) {
            tierRefused = !(bigTableMade && startedTier == o.bigTier && startedMetric == s.metric);
        } else {
            error = startMetric(s.metric, s.tablePath, s.threads, events);
        }
    }
    if (tierRefused)
        throw py::value_error(std::string("the ") + bigTierInfo(o.bigTier, s.metric).name +
                              " table of a process is made by its first Solver, and this "
                              "process started without it in this metric: ask for the tier in "
                              "the first Solver of the process");
    if (error.kind != PruningError::none) startUpFailed(error, o);
    return s;
}

// The lines of a goal's tables as they are loaded, generated and saved.
struct PyGoalTables : GoalTableEvents, ProgressLines {
    std::string path, size;
    explicit PyGoalTables(py::object cb) : ProgressLines{std::move(cb)} {}
    void loading(const std::string &p, uint64_t bytes) override {
        path = p;
        size = tableSizeText(bytes);
        line("loading a table of the goal " + size + " from " + path);
    }
    void refused(const std::string &why) override {
        line(path + " refused: " + why + "; the table is generated anew.");
    }
    void generating(uint64_t bytes, int threads) override {
        size = tableSizeText(bytes);
        line("generating a table of the goal " + size + " on " + std::to_string(threads) +
             " threads");
    }
    void generated(uint64_t, double seconds, int levels) override {
        char took[64];
        std::snprintf(took, sizeof took, " in %.2f s (%d levels).", seconds, levels);
        line("generated a table of the goal " + size + took);
    }
    void saving(const std::string &p) override { path = p; }
    void saved(const std::string &error) override {
        line("saving a table of the goal " + size + " to " + path +
             (error.empty() ? ": done." : ": not saved: " + error + "; kept for this process"));
    }
};

// The goals made ready in this process, by metric and by the name or pattern as given: each is
// made on its first search and kept for every later one.
std::mutex goalLock;
std::map<std::pair<Metric, std::string>, std::shared_ptr<const PreparedGoal>> preparedGoals;

std::shared_ptr<const PreparedGoal> goalTables(const Solver &s, const Goal &goal) {
    PyGoalTables events(s.progress);
    std::shared_ptr<const PreparedGoal> made;
    std::string why;
    {
        py::gil_scoped_release nogil;
        std::lock_guard<std::mutex> g(goalLock);
        auto kept = preparedGoals.find({s.metric, goal.name});
        if (kept != preparedGoals.end()) {
            made = kept->second;
        } else {
            auto prepared = std::make_shared<PreparedGoal>();
            GoalTableOptions o;
            o.directory = goalTableDirectory(s.tablePath);
            o.threads = s.threads;
            o.metric = s.metric;
            why = prepareGoal(goal, o, events, *prepared);
            if (why.empty()) made = preparedGoals[{s.metric, goal.name}] = prepared;
        }
    }
    if (!why.empty()) throw std::runtime_error("the tables of the goal cannot be made: " + why);
    return made;
}

// One search on a thread of its own, and what it reports, for a caller that waits for its end
// or takes its events one by one. Everything but the record is guarded by lock.
struct Run {
    SolveResult result;
    SearchOptions search;
    std::shared_ptr<const PreparedGoal> goal; // the target's goal, if any
    SolveTarget target;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> nodes{0};

    std::mutex lock;
    std::condition_variable changed;
    // The events not yet taken: their kind, numbers and text (no Python objects, which need
    // the GIL).
    struct Pending {
        std::string kind;
        std::vector<uint64_t> numbers;
        std::string text;
    };
    std::deque<Pending> pending;
    bool done = false;
    int depth = -1;
    uint64_t before = 0;
    Clock::time_point started, depthStarted, nextProgress;
    std::thread worker;

    struct Observer : SearchEvents {
        Run &run;
        explicit Observer(Run &r) : run(r) {}
        void push(const char *kind, std::vector<uint64_t> numbers, std::string text = "") {
            {
                std::lock_guard<std::mutex> g(run.lock);
                run.pending.push_back({kind, std::move(numbers), std::move(text)});
            }
            run.changed.notify_all();
        }
        void started(uint64_t) override {
            push("symmetries", {static_cast<uint64_t>(run.result.symmetries)});
        }
        void depthStarted(int d, uint64_t n) override {
            std::lock_guard<std::mutex> g(run.lock);
            run.depth = d;
            run.before = n;
            run.nodes = 0;
            run.depthStarted = Clock::now();
        }
        void solution(const int8_t *, int length) override {
            push("solution", {static_cast<uint64_t>(length)}, run.result.solutions.back().text);
        }
        void depthCompleted(int d, uint64_t n, uint64_t t) override {
            push("depth", {static_cast<uint64_t>(d), n, t});
        }
    };

    void start() {
        search.stop = &stop;
        search.progress = &nodes;
        started = Clock::now();
        nextProgress = started + std::chrono::milliseconds(250);
        worker = std::thread([this] {
            Observer observer(*this);
            solveResult(result, search, observer, target);
            {
                std::lock_guard<std::mutex> g(lock);
                done = true;
            }
            changed.notify_all();
        });
    }
    // Stops the search and waits for its thread.
    void finish() {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    ~Run() { finish(); }
};

py::dict eventData(const std::string &kind, const std::vector<uint64_t> &n,
                   const std::string &text) {
    py::dict d;
    if (kind == "symmetries") {
        d["symmetries"] = n[0];
    } else if (kind == "solution") {
        d["moves"] = text;
        d["length"] = n[0];
    } else {
        d["depth"] = n[0];
        d["nodes"] = n[1];
        d["tests"] = n[2];
    }
    return d;
}

// Waits, with the GIL released, until the run is done, has an event, or a progress event is
// due, at most 100 ms at a time; between waits a signal's Python handler runs,
// and when it raises (KeyboardInterrupt) the search is stopped and the exception goes on.
void waitForRun(Run &run) {
    for (;;) {
        bool ready;
        {
            py::gil_scoped_release nogil;
            std::unique_lock<std::mutex> g(run.lock);
            auto due = [&] {
                return run.done || !run.pending.empty() ||
                       (run.depth >= 0 && Clock::now() >= run.nextProgress);
            };
            run.changed.wait_for(g, std::chrono::milliseconds(100), due);
            ready = due();
        }
        if (PyErr_CheckSignals() != 0) {
            {
                py::gil_scoped_release nogil;
                run.finish();
            }
            throw py::error_already_set();
        }
        if (ready) return;
    }
}

// What a search asks for beside its cube.
struct Mode {
    bool all = false;
    std::optional<int> extra;
    bool reduce = true;
    std::optional<std::string> goal;
    py::object to; // None, a Cube or a line of text
};

// A Cube passed as an argument, or TypeError.
Cube cubeArgument(const py::object &o, const char *name) {
    if (!py::isinstance<Cube>(o))
        throw py::type_error(std::string(name) + " must be a qtm.Cube or a string, not " +
                             std::string(py::str(o.get_type().attr("__name__"))));
    return o.cast<Cube>();
}

// A run's record, target and search options for the cube and the mode: everything is read and
// refused first (the goal and the position before the cube, as qtmsolve refuses its arguments
// before it reads a line), and only then are the goal's tables made (or found made).
std::shared_ptr<Run> newRun(const Solver &s, py::object cube, const Mode &mode) {
    auto run = std::make_shared<Run>();
    Goal goal;
    if (mode.goal) {
        if (mode.goal->empty())
            throw py::value_error("goal is empty: give a goal's name (qtm.goals() lists them) "
                                  "or a pattern of 54 characters");
        if (std::string why = readGoalText(*mode.goal, goal); !why.empty())
            throw py::value_error(why);
        run->result.goal = *mode.goal;
    }
    if (py::isinstance<py::str>(mode.to)) {
        std::string text = mode.to.cast<std::string>();
        if (text.empty())
            throw py::value_error("to is empty: give a cube (moves, Singmaster or facelets)");
        if (std::string why = readToText(text, "\"to\"", run->target.to); !why.empty())
            throw py::value_error(why);
        run->target.toText = text;
    } else if (!mode.to.is_none()) {
        Cube to = cubeArgument(mode.to, "to");
        run->target.to = to.cube;
        run->target.toText = to.input;
    }
    run->target.hasTo = !mode.to.is_none();
    run->result.to = run->target.toText;
    if (mode.extra && (*mode.extra < 1 || *mode.extra > 9))
        throw py::value_error("extra must be from 1 to 9");
    Cube c = py::isinstance<py::str>(cube) ? readCube(cube.cast<std::string>())
                                           : cubeArgument(cube, "cube");
    run->result.input = c.input;
    run->result.format = c.format;
    run->result.metric = s.metric;
    run->result.cube = c.cube;
    if (mode.goal) {
        run->goal = goalTables(s, goal);
        run->target.goal = run->goal.get();
        // A Ctrl-C while the tables were made ends the call before the search.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    run->search.subOptLev = mode.extra ? *mode.extra : mode.all ? 0 : -1;
    run->search.symRed = mode.reduce ? 1 : 0;
    run->search.threads = s.threads;
    run->search.metric = s.metric;
    run->search.bigTable = s.bigTable;
    return run;
}

// While a search runs on the main thread with the GIL released, SIGINT also sets its stop
// flag, and then goes on to the handler that was there (Python's, which raises
// KeyboardInterrupt once the thread is back in Python). Where SIGINT is ignored or has no
// handler of Python's, nothing changes.
std::atomic<std::atomic<bool> *> interruptStop{nullptr};
struct sigaction pythonInterrupt;

void onInterrupt(int sig, siginfo_t *info, void *context) {
    if (std::atomic<bool> *stop = interruptStop.load()) stop->store(true);
    if (pythonInterrupt.sa_flags & SA_SIGINFO)
        pythonInterrupt.sa_sigaction(sig, info, context);
    else
        pythonInterrupt.sa_handler(sig);
}

class StopOnInterrupt {
  public:
    explicit StopOnInterrupt(std::atomic<bool> &stop) {
        if (PyThread_get_thread_ident() != mainThread()) return;
        struct sigaction current;
        if (sigaction(SIGINT, nullptr, &current) != 0) return;
        const bool function = current.sa_flags & SA_SIGINFO
                                  ? current.sa_sigaction != nullptr
                                  : current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL;
        if (!function) return;
        pythonInterrupt = current;
        interruptStop = &stop;
        struct sigaction ours = current;
        ours.sa_flags |= SA_SIGINFO;
        ours.sa_sigaction = onInterrupt;
        installed = sigaction(SIGINT, &ours, nullptr) == 0;
    }
    ~StopOnInterrupt() {
        if (!installed) return;
        sigaction(SIGINT, &pythonInterrupt, nullptr);
        interruptStop = nullptr;
    }

  private:
    static unsigned long mainThread() {
        static const unsigned long id = py::module_::import("threading")
                                            .attr("main_thread")()
                                            .attr("ident")
                                            .cast<unsigned long>();
        return id;
    }
    bool installed = false;
};

// Solves on the calling thread with the GIL released; SIGINT stops the search, and its
// KeyboardInterrupt is raised once the search has ended.
SolveResult solveHere(Run &run) {
    run.search.stop = &run.stop;
    {
        StopOnInterrupt interrupt(run.stop);
        py::gil_scoped_release nogil;
        SearchEvents none;
        solveResult(run.result, run.search, none, run.target);
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    return run.result;
}

// Starts the search on a thread of its own, its events kept for the caller.
std::shared_ptr<Run> startRun(const Solver &s, py::object cube, const Mode &mode) {
    std::shared_ptr<Run> run = newRun(s, cube, mode);
    run->start();
    return run;
}

// The events of one search, as the server streams them, for a for loop.
struct SolveIter {
    std::shared_ptr<Run> run;
    bool ended = false;

    py::tuple next() {
        if (ended) throw py::stop_iteration();
        for (;;) {
            {
                std::unique_lock<std::mutex> g(run->lock);
                if (!run->pending.empty()) {
                    Run::Pending e = std::move(run->pending.front());
                    run->pending.pop_front();
                    g.unlock();
                    return py::make_tuple(e.kind, eventData(e.kind, e.numbers, e.text));
                }
                if (run->done) {
                    g.unlock();
                    {
                        py::gil_scoped_release nogil;
                        run->finish();
                    }
                    ended = true;
                    return py::make_tuple("done", run->result);
                }
                auto now = Clock::now();
                if (run->depth >= 0 && now >= run->nextProgress) {
                    double inDepth = std::chrono::duration<double>(now - run->depthStarted).count();
                    uint64_t n = run->nodes.load(std::memory_order_relaxed);
                    py::dict d;
                    d["depth"] = run->depth;
                    d["nodes"] = run->before + n;
                    d["rate"] = inDepth > 0 ? static_cast<double>(n) / inDepth : 0.0;
                    d["seconds"] = std::chrono::duration<double>(now - run->started).count();
                    while (run->nextProgress <= now)
                        run->nextProgress += std::chrono::milliseconds(250);
                    return py::make_tuple("progress", d);
                }
            }
            waitForRun(*run);
        }
    }
    void close() {
        py::gil_scoped_release nogil;
        run->finish();
        ended = true;
    }
};

std::optional<std::string> optionalText(const std::string &text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The named goals with what each means, in the order of the help text.
py::dict goalNames() {
    py::dict names;
    for (const NamedGoal &g : namedGoals) names[g.name] = g.meaning;
    return names;
}

// What the repr of a result adds for its target, as the echo line does: ", goal cross, to R".
std::string targetText(const SolveResult &r) {
    std::string t;
    if (!r.goal.empty()) t = ", goal " + r.goal;
    if (!r.to.empty()) t += ", to " + r.to;
    return t;
}

std::vector<std::string> solutionTexts(const SolveResult &r) {
    std::vector<std::string> t;
    for (const SolutionRecord &s : r.solutions) t.push_back(s.text);
    return t;
}

} // namespace

PYBIND11_MODULE(qtm, m) {
    m.doc() = "An optimal solver for the 3x3x3 cube in the quarter-turn metric (a half turn is "
              "two moves) or the half-turn metric, and its cubes.\n\n"
              "    >>> import qtm\n"
              "    >>> qtm.Solver().solve(qtm.Cube(\"R U R' U'\")).solutions\n"
              "    [\"U R U' R'\"]\n\n"
              "The Solver finds its tables as qtmsolve does (the table argument, $QTM_TABLE, "
              "pruntable in the working directory, then in $XDG_DATA_HOME/qtm/ or "
              "~/.local/share/qtm/), loads or generates them once per process and shares them "
              "with every later Solver. It also solves to goals other than the solved cube, "
              "such as the D cross (qtm.goals() lists them), and to other positions:\n\n"
              "    >>> qtm.Solver().solve(\"R U F\", goal=\"cross\").solutions\n"
              "    [\"F' R'\"]";
    // The cube's tables of moves and symmetries, which a Cube needs before any Solver.
    initSymCubes();
    initMoveCubes();
    initInvSymIdx();

    py::class_<Cube>(m, "Cube",
                     "A cube position. Cube(text) reads any line that qtmsolve reads: a move "
                     "sequence (\"R U R' U'\"), a position in Singmaster notation or 54 facelet "
                     "letters; a text it refuses raises ValueError with the solver's reason.")
        .def(py::init([](const std::string &text) { return readCube(text); }), py::arg("text"))
        .def_static(
            "random",
            [](std::optional<uint64_t> seed) {
                std::mt19937_64 rng(seed ? *seed : std::random_device()());
                return cubeOf(randomCubieCube(rng));
            },
            py::arg("seed") = py::none(),
            "A uniformly random position (the same one for the same seed).")
        .def(
            "facelets", [](const Cube &c) { return cubieCubeToFacelets(c.cube); },
            "The 54 facelet letters, the faces U R F D L B each read row by row.")
        .def(
            "singmaster",
            [](const Cube &c) {
                char text[68];
                cubieCubeToString(c.cube, text);
                return std::string(text);
            },
            "The position in Singmaster notation: the twelve edges, then the eight corners.")
        .def(
            "apply",
            [](const Cube &c, const std::string &moves) {
                Cube m = readCube(moves);
                if (m.format != CubeFormat::moves)
                    throw py::value_error("\"" + moves + "\" is no move sequence");
                CubieCube out;
                multiply(c.cube, m.cube, out);
                return cubeOf(out);
            },
            py::arg("moves"), "The cube after the moves, a move sequence such as \"R U2 F'\".")
        .def(
            "inverse", [](const Cube &c) { return cubeOf(invCubieCube(c.cube)); },
            "The inverse position: the one that the inverse of a solution solves.")
        .def(
            "symmetries", [](const Cube &c) { return symCount(getSymmetries(c.cube)); },
            "The number of the 48 rotations and reflections that leave the cube as it is.")
        .def(
            "is_solved", [](const Cube &c) { return c.cube == idCube; }, "Whether it is solved.")
        .def("__eq__", [](const Cube &a, const Cube &b) { return a.cube == b.cube; })
        .def("__hash__",
             [](const Cube &c) { return py::hash(py::str(cubieCubeToFacelets(c.cube))); })
        .def("__repr__",
             [](const Cube &c) { return "Cube('" + cubieCubeToFacelets(c.cube) + "')"; })
        .def(
            "_repr_svg_", [](const Cube &c) { return netSvg(c.cube); },
            "The net as a picture, in the colours of the solver's page (for notebooks).");

    m.def("goals", &goalNames,
          "The named goals, {name: what it asks for}, for Solver.solve(cube, goal=name): the "
          "crosses and blocks (solved pieces, the others anywhere), f2l, all corners, edge "
          "orientation (eo) and domino reduction (dr). A pattern of 54 characters serves as a "
          "goal as well.");

    py::class_<SolveResult>(m, "Result",
                            "What a solve found: the fields of qtmsolve --json's object.")
        .def_readonly("input", &SolveResult::input, "The line as given (or the facelets).")
        .def_property_readonly(
            "format", [](const SolveResult &r) { return formatName(r.format); },
            "How the input was read: \"moves\", \"singmaster\" or \"facelets\".")
        .def_property_readonly(
            "metric", [](const SolveResult &r) { return metricName(r.metric); },
            "\"quarter\" or \"half\".")
        .def_property_readonly(
            "goal", [](const SolveResult &r) { return optionalText(r.goal); },
            "The goal's name or pattern as given, or None for the solved cube.")
        .def_property_readonly(
            "to", [](const SolveResult &r) { return optionalText(r.to); },
            "The position solved to as given (a Cube's text), or None for the solved cube.")
        .def_readonly("symmetries", &SolveResult::symmetries,
                      "The number of symmetries of the cube (1 for none), as --json has it; with a "
                      "goal, of those that also keep the goal.")
        .def_property_readonly("solutions", solutionTexts,
                               "The solutions in the solver's order, as text (\"\" for the "
                               "solved cube).")
        .def_property_readonly(
            "moves",
            [](const SolveResult &r) {
                std::vector<std::vector<std::string>> all;
                for (const SolutionRecord &s : r.solutions) {
                    std::vector<std::string> one;
                    for (int8_t move : s.moves)
                        one.push_back(r.metric == Metric::half ? htmMv[move] : mv[move]);
                    all.push_back(one);
                }
                return all;
            },
            "The solutions as lists of moves.")
        .def_property_readonly(
            "lengths",
            [](const SolveResult &r) {
                std::vector<size_t> l;
                for (const SolutionRecord &s : r.solutions) l.push_back(s.moves.size());
                return l;
            },
            "The length of each solution, in the metric's moves.")
        .def_property_readonly(
            "length",
            [](const SolveResult &r) -> py::object {
                if (r.solutions.empty()) return py::none();
                return py::int_(r.solutions.front().moves.size());
            },
            "The length of the shortest solution (None when the search found none).")
        .def_readonly("optimal", &SolveResult::optimal,
                      "True when the search proved the lengths optimal.")
        .def_readonly("stopped", &SolveResult::stopped, "True when a stop ended the search.")
        .def_property_readonly(
            "depths",
            [](const SolveResult &r) {
                py::list l;
                for (const DepthRecord &d : r.depths) {
                    py::dict e;
                    e["depth"] = d.depth;
                    e["nodes"] = d.nodes;
                    e["tests"] = d.tests;
                    l.append(e);
                }
                return l;
            },
            "Each completed depth bound: {\"depth\", \"nodes\", \"tests\"}, counts cumulative.")
        .def_readonly("nodes", &SolveResult::nodes, "Nodes of the whole search.")
        .def_readonly("tests", &SolveResult::tests, "Tests of the whole search.")
        .def_readonly("seconds", &SolveResult::seconds, "The wall time of the search.")
        .def("__repr__", [](const SolveResult &r) {
            return "<qtm.Result of \"" + r.input + "\" (" + metricName(r.metric) + targetText(r) +
                   "): " + std::to_string(r.solutions.size()) + " solutions" +
                   (r.solutions.empty()
                        ? std::string()
                        : ", " + std::to_string(r.solutions.front().moves.size()) + " moves") +
                   ">";
        });

    py::class_<SolveIter>(m, "SolveEvents",
                          "The events of one search: (kind, data) pairs as the server streams "
                          "them: symmetries, each solution, each depth, progress four times a "
                          "second, and last (\"done\", Result). Leaving the loop stops the "
                          "search.")
        .def("__iter__", [](SolveIter &it) -> SolveIter & { return it; })
        .def("__next__", &SolveIter::next)
        .def("close", &SolveIter::close, "Stops the search, if it still runs.")
        .def("__enter__", [](SolveIter &it) -> SolveIter & { return it; })
        .def("__exit__", [](SolveIter &it, py::args) { it.close(); });

    py::class_<Solver>(m, "Solver",
                       "The solver with its tables. Solver(metric=\"quarter\" | \"half\", "
                       "tier=None | \"big\" | \"huge\", threads=None, table=None, progress=None)"
                       ": the tables are found as qtmsolve finds them (table, $QTM_TABLE, the "
                       "working directory, the per-user directory), loaded or generated once "
                       "per process and shared by every Solver; the start-up's lines, and those "
                       "of a goal's tables (made beside the pruning table's file), go to "
                       "progress(line) or else to sys.stderr. The big tables of a tier are made "
                       "only by the first Solver of a process. An out-of-memory start-up raises "
                       "MemoryError with the line qtmsolve prints.")
        .def(py::init(&makeSolver), py::arg("metric") = "quarter", py::arg("tier") = py::none(),
             py::arg("threads") = py::none(), py::arg("table") = py::none(),
             py::arg("progress") = py::none())
        .def_property_readonly("metric", [](const Solver &s) { return metricName(s.metric); })
        .def_readonly("threads", &Solver::threads)
        .def_readonly("table", &Solver::tablePath, "The pruning table's file.")
        .def(
            "solve",
            [](const Solver &s, py::object cube, bool all, std::optional<int> extra, bool reduce,
               std::optional<std::string> goal, py::object to) {
                return solveHere(*newRun(s, cube, {all, extra, reduce, goal, to}));
            },
            py::arg("cube"), py::arg("all") = false, py::arg("extra") = py::none(),
            py::arg("reduce") = true, py::arg("goal") = py::none(), py::arg("to") = py::none(),
            "Solves a Cube (or a line of text) and returns its Result: the first optimal "
            "solution; with all=True every optimal one; with extra=N (1 to 9) all up to N "
            "levels longer (qtmsolve's +N); reduce=False lists symmetric images too (-s).\n\n"
            "goal (qtmsolve's --goal) asks for the shortest sequences that bring the cube to any "
            "state where the goal's pieces are solved: a name of qtm.goals() or a pattern of 54 "
            "characters in the facelets' order, a face letter for a sticker that must show that "
            "face's colour and \".\" for one that may show anything. to (--to) solves the cube to "
            "that position (a Cube or a line of text) in place of the solved cube; with a goal, "
            "the goal's pieces go where that position has them. A refused goal or position "
            "raises ValueError with qtmsolve's reason. A goal's tables are made on its first "
            "search in the Solver's metric, their lines to the Solver's progress callback or "
            "else to sys.stderr, and kept for every later search of the process.\n\n"
            "Ctrl-C stops the search (KeyboardInterrupt).")
        .def(
            "solve_iter",
            [](const Solver &s, py::object cube, bool all, std::optional<int> extra, bool reduce,
               std::optional<std::string> goal, py::object to) {
                return SolveIter{startRun(s, cube, {all, extra, reduce, goal, to})};
            },
            py::arg("cube"), py::arg("all") = false, py::arg("extra") = py::none(),
            py::arg("reduce") = true, py::arg("goal") = py::none(), py::arg("to") = py::none(),
            "The same search, its events as they come: for kind, data in solver.solve_iter(c).");
}
