// The solver as a library, for embedding: start-up of every table with its events, reading a
// cube line (parseCube, from the cubie cube), and the optimal search with its options and
// events (solveOptimal, from the search); and the record of one line's result that every front
// shows (SolveResult). An embedding program needs only this header.
//
// The start-up makes the tables of one metric (StartUpOptions::metric: Metric::quarter, the
// default, or Metric::half, where a half turn is one move); startMetric adds the other one's
// on first use. A search sets SearchOptions::metric to a metric whose tables are made. In the
// half-turn metric the moves that SearchEvents::solution reports are indices into htmMv
// (3 * face + 0, 1 or 2 for the clockwise, half and anticlockwise turn), else into mv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bigtable/bigtable.h"
#include "cubiecube/cubiecube.h"
#include "goal/goal.h"
#include "pruning/pruning.h"
#include "search/search.h"

struct StartUpOptions {
    int32_t threads = 1;                 // threads of the table work
    std::string tablePath = "pruntable"; // the pruning table's file
    bool pruningTable = true;            // false: every table but the pruning table, for
                                         // programs that read cubes and coordinates only
    bool bigTable = false;               // also the big table, in the directory of tablePath
    BigTier bigTier = BigTier::big;      // which tier of it: -b's or -B's
    // The metric whose tables are made: the quarter-turn metric's, or only the half-turn
    // metric's, whose pruning table is the file pruningTablePath(tablePath, Metric::half).
    Metric metric = Metric::quarter;
};

// The steps of the start-up as they happen: the pruning memory, the tables with their progress
// dots (which may come from several threads at once), the pruning table's loading or
// generation (the PruningEvents), the end of the tables, and then, when asked for, the big
// table's loading or generation (the BigTableEvents).
struct StartUpEvents : PruningEvents, BigTableEvents {
    virtual void allocating() {}
    virtual void fillingTables() {}
    virtual void progressDot() {}
    virtual void tablesDone() {}
};

// Allocates the pruning memory (and the big table's) and fills every table in their binding
// order; returns what made it fail, with `what` the tier's BigTierInfo::what for the big table.
// Call it once per process, before anything else of the library.
PruningError startUp(const StartUpOptions &options, StartUpEvents &events);

// The per-user directory of the tables, with its final slash: $XDG_DATA_HOME/qtm/ (when that
// is an absolute path), else $HOME/.local/share/qtm/; empty without either.
std::string userTableDir();
// The pruning table's file (its quarter-turn name; see pruningTablePath for the metric's), as
// the solver finds it: the path named, if any; else $QTM_TABLE, if set and not empty; else
// "pruntable" in the working directory when the metric's file is there; else the per-user
// directory's when the metric's file is there; else "pruntable" in the working directory,
// where it is then generated.
std::string findTablePath(const std::string &named, Metric metric);

// Makes the pruning table of the metric (and in the half-turn metric its move tables) in a
// process whose start-up made another metric's, loading the file pruningTablePath(tablePath,
// metric) or generating and saving it there, with the events of the start-up from
// allocating() on; a big table is only ever that of the start-up's metric, and a search of
// the other metric prunes without it. The first call for a metric does the work: calls at the
// same time wait for it, later ones return at once, and one that failed leaves the next call
// to try again. Safe to call while searches of the metric already made run, and from several
// threads at once; needs a start-up with the pruning table first.
PruningError startMetric(Metric metric, const std::string &tablePath, int32_t threads,
                         StartUpEvents &events);
// Whether the pruning table of the metric is made (by the start-up or by startMetric).
bool metricStarted(Metric metric);

// The line that says why a start-up with these options failed with this error, as the fronts
// show it (without its line end): the memory that could not be had and how much the solver
// needs, or the table that could not be completed.
std::string startUpFailureLine(const PruningError &error, const StartUpOptions &options);

// The initialisers of the start-up in their binding order, each reading only tables that
// earlier ones filled; a progress dot follows those marked. The pruning table is loaded or
// generated right before step PRUNING_TABLE_STEP, with a dot after it (in the half-turn metric
// after the half-turn move tables, which need all quarter-turn move tables).
struct StartUpStep {
    void (*init)();                         // null for a step that runs on several threads,
    void (*initOnThreads)(int32_t threads); // which has this instead
    bool dotAfter;
};
const int N_START_UP_STEPS = 15;
const int PRUNING_TABLE_STEP = 14;
extern const StartUpStep startUpSteps[N_START_UP_STEPS];

// The name of a metric in the fronts' objects: "quarter" or "half".
const char *metricName(Metric metric);
// How a line was read, by name: "moves", "singmaster" or "facelets".
const char *formatName(CubeFormat format);
// The moves as the console writes them, one blank between them: indices into htmMv in the
// half-turn metric, else into mv.
std::string movesText(const int8_t *moves, int length, Metric metric);

// One solution of a result: its moves as the search reported them, and as text.
struct SolutionRecord {
    std::vector<int8_t> moves;
    std::string text;
};

// A completed depth bound with the counts so far.
struct DepthRecord {
    int depth;
    uint64_t nodes, tests;
};

// What a line's cube is solved to: the solved cube by default; a position (to), as --to gives
// it; a goal made ready in the search's metric (prepareGoal), as --goal gives it; or both, when
// the goal's pieces are brought to where the position has them.
struct SolveTarget {
    const PreparedGoal *goal = nullptr;
    bool hasTo = false;
    CubieCube to = idCube;
    std::string toText; // the position as it was given
};

// The goal of --goal (or of a server's request, or of a call of the Python module) read from
// its text: empty, or the refusal "invalid goal '<text>': <reason>".
std::string readGoalText(const std::string &text, Goal &goal);
// The position of --to (or of a request's "to", named by `where`) read as an input line is:
// empty, or the refusal "invalid cube '<text>' for <where>: <reason>".
std::string readToText(const std::string &text, const char *where, CubieCube &cube);
// The directory of a goal's table files, as prepareGoal takes it: that of the pruning table's
// file tablePath (as findTablePath finds it), empty for the working directory.
std::string goalTableDirectory(const std::string &tablePath);
// A table's size as the lines about it show it: "(109 MB)", "(4.6 MB)", "(190 kB)".
std::string tableSizeText(uint64_t bytes);

// The search of a cube to the target: solveOptimal, or solveGoal, of the cube itself or, with a
// position, of relativeTo(cube, to), whose solutions bring the cube to the position.
SearchStats solveToTarget(const CubieCube &cube, const SolveTarget &target,
                          const SearchOptions &options, SearchEvents &events);

// One input line and what its search found: what the console prints, the JSON object of
// --json and the server's events, and the Python module's result all come from this record.
struct SolveResult {
    std::string input; // the line as given, its comment included
    CubeFormat format = CubeFormat::moves;
    Metric metric = Metric::quarter;
    std::string goal;        // the goal's name or pattern, empty for the solved cube
    std::string to;          // the position solved to as it was given, empty for the solved cube
    std::string error;       // why the line was refused; empty when accepted
    CubieCube cube = idCube; // the cube to solve, of an accepted line
    // The search's, filled by solveResult:
    int32_t symmetries = 0; // the number of symmetries of the cube (1 for none)
    std::vector<SolutionRecord> solutions;
    std::vector<DepthRecord> depths;
    bool optimal = false; // the lengths are proved optimal: neither the depth limit nor a stop
    bool stopped = false; // SearchOptions::stop ended the search
    uint64_t nodes = 0, tests = 0; // at the end, the unfinished bound included
    double seconds = 0;            // the wall time of the search
};

// Reads the line (its line end cut) into the record's first fields, cutting its comment in
// place as parseCube does; the goal and the position solved to are those of the target.
SolveResult readLineHead(char *line, Metric metric, const SolveTarget &target = {});
// Searches the cube of an accepted line to the target with the options (whose metric must be
// the record's, and the prepared goal's) and fills in the rest of the record; every event of
// the search is passed on to observer right after the record has taken it in.
void solveResult(SolveResult &result, const SearchOptions &options, SearchEvents &observer,
                 const SolveTarget &target = {});
