// The console front end: the command-line options (the server's among them), the start-up with
// its progress dots, the read-solve loop in its two forms (the prompting console and JSON
// lines), and the printing of everything the library reports.
#pragma once

#include <cstdio>
#include <string>

#include "qtm/qtm.h"

struct ConsoleOptions {
    SearchOptions search; // the mode and the thread count, which the start-up also uses
    std::string tablePath; // --table; empty: as findTablePath finds it
    BigTier bigTier = BigTier::big;      // -B: the huge tier (search.bigTable set as for -b)
    bool json = false;                   // --json: one JSON object per input line
    bool time = false;                   // --time: a line with each search's seconds
    int ahead = 0; // --ahead N: input lines searched at once; 0: as linesAtOnce decides
    bool help = false, version = false; // -h/--help, --version: print that and exit
    // --serve [ADDR:]PORT: the address and port to serve the page and its API on (port 0: one
    // the system chooses); servePort is -1 without --serve.
    std::string serveHost = "127.0.0.1";
    int servePort = -1;
    int maxSeconds = 0; // --max-seconds N: the server stops each search after N seconds
    // --goal GOAL and --to CUBE: what each line's cube is solved to, as read (the goal's name
    // or pattern and the position's text as given).
    bool hasGoal = false, hasTo = false;
    Goal goal;
    CubieCube to = idCube;
    std::string toText;
};

// Reads the arguments into options: "+" and "+<digit>" set subOptLev, any argument starting
// with "-s" clears symRed, "-t<n>" and "--threads <n>" set the thread count (default: the CPUs
// of the affinity mask), and the long options. Returns empty, or for an argument that is no
// option of the solver, or options that do not go together, the line that says so.
std::string parseOptions(int argc, char **argv, ConsoleOptions &options);

extern const std::string USAGE_TEXT; // what --help prints

// Prints the start-up lines to out while the tables are filled, after a line on standard error
// that names the pruning table's file when it is not the working directory's; returns 0, or
// the exit status when the tables cannot be made.
int consoleStartUp(const ConsoleOptions &options, FILE *out);
// Makes the tables of another metric than the start-up's (startMetric) in a process started
// with the options, its lines (those of the start-up from "initializing memory." on) on out;
// empty, or the line that says why they cannot be made.
std::string consoleStartMetric(const ConsoleOptions &options, Metric metric, FILE *out);

// Makes the tables of a goal in the options' metric, threads and table directory, with their
// lines on standard error; empty, or why they cannot be made.
std::string makeGoalTables(const ConsoleOptions &options, const Goal &goal, PreparedGoal &prepared);
// The same of the options' goal; returns 0, or the exit status when they cannot be made.
int consoleGoal(const ConsoleOptions &options, PreparedGoal &goal);
// The target of the options: the goal made ready (when the options have one) and the position.
SolveTarget consoleTarget(const ConsoleOptions &options, const PreparedGoal &goal);

// The lines of a goal's tables as they are loaded, generated and saved, on out.
struct GoalTableLines : GoalTableEvents {
    FILE *out;
    uint64_t bytes = 0;
    explicit GoalTableLines(FILE *o) : out(o) {}
    void loading(const std::string &path, uint64_t bytes) override;
    void loaded() override;
    void refused(const std::string &why) override;
    void generating(uint64_t bytes, int threads) override;
    void generated(uint64_t bytes, double seconds, int levels) override;
    void saving(const std::string &path) override;
    void saved(const std::string &error) override;
};

// Prompts on out, reads cubes from in and solves them to the target until a line starting with
// "x" or the end of input; returns the exit status.
int readSolveLoop(FILE *in, FILE *out, const ConsoleOptions &options,
                  const SolveTarget &target = {});

// The same without prompts: one JSON object per non-empty line on out, nothing else.
int readSolveJson(FILE *in, FILE *out, const ConsoleOptions &options,
                  const SolveTarget &target = {});

void cutLineEnd(char *s); // removes the line end of a line as fgets read it

// What the reader of input lines found: a line to solve, a line with nothing to read, or the end
// (end of input, or a line starting with "x").
enum class LineRead { line, empty, end };
// Reads at most 255 characters as one line into line[256] and cuts its line end.
LineRead readCubeLine(FILE *in, char *line);
