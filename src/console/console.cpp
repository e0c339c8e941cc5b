// The front end: command-line options, the start-up lines with their progress dots, and the
// loop that reads and solves cubes, printing what the library reports.
#include "console.h"

#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ahead.h"
#include "parallel/parallel.h"
#include "progress.h"
#include "symmetry/symmetry.h"

// A whole number from 1 on, nothing after it; above most it is most.
static bool readCount(const char *text, long most, int32_t &count) {
    // The first character has to be 1 to 9, so an empty text, a sign, a leading blank and "0" or
    // "08" are refused. count is written only on success, so a refused text leaves the caller's
    // value as it was.
    if (*text < '1' || *text > '9') return false;
    long n = 0;
    // Clamping after each digit keeps n small however many digits follow. With most 1024, "99999"
    // runs 9, 99, 999, then 9999 becomes 1024, and 1024 * 10 + 9 becomes 1024 again.
    for (; *text >= '0' && *text <= '9'; text++)
        if ((n = n * 10 + (*text - '0')) > most) n = most;
    // The loop stops at the first character that is no digit; unless that is the end of the text,
    // as in "8x", the whole text is refused.
    if (*text) return false;
    count = static_cast<int32_t>(n);
    return true;
}

// A thread count: above 1024 it is 1024.
static bool readThreads(const char *text, int32_t &threads) {
    // A large number is lowered, not refused: "5000" succeeds with 1024. A caller with a smaller
    // limit has to test it itself, as --ahead does.
    return readCount(text, 1024, threads);
}

// [ADDR:]PORT, ADDR a host name, an IPv4 address or an IPv6 address in brackets, PORT from 0 to
// 65535.
static bool readServeAddress(const std::string &text, std::string &host, int &port) {
    // The split is at the last colon, because an IPv6 address has colons of its own: "[::1]:8080"
    // gives "[::1]" and "8080". Without a colon the whole text is the port and host keeps the
    // value it had.
    size_t colon = text.rfind(':');
    std::string p = colon == std::string::npos ? text : text.substr(colon + 1);
    if (colon != std::string::npos) {
        std::string h = text.substr(0, colon);
        // Brackets come off only as a pair with something between them. What is left with a
        // bracket or colon is refused: "[]:80" for its brackets, "::1:80" because an IPv6 address
        // without brackets can't be told from its port.
        if (h.size() > 2 && h.front() == '[' && h.back() == ']')
            h = h.substr(1, h.size() - 2);
        else if (h.find_first_of("[]:") != std::string::npos)
            return false;
        // ":8080" ends here: a colon promises an address, and the default is had by leaving out
        // both.
        if (h.empty()) return false;
        host = h;
    }
    // Five digits at most keep std::stoi from throwing: the largest text that gets through is
    // "99999", which fits an int and is then refused by the range test.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(p);
    return port <= 65535;
}

std::string parseOptions(int argc, char **argv, ConsoleOptions &o) {
    o.search.threads = availableCpus();
    std::string perRequest; // the first argument that a request of the server chooses itself
    std::string perTarget;  // the same of --goal and --to
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // The value of a long option, given as "--name=value" or as the next argument.
        auto value = [&](const char *name, std::string &to) {
            std::string n = name;
            if (a.rfind(n + "=", 0) == 0) {
                to = a.substr(n.size() + 1);
                return true;
            }
            if (a != n || i + 1 >= argc) return false;
            to = argv[++i];
            return true;
        };
        std::string v;
        if (perRequest.empty() &&
            (a[0] == '+' || a.rfind("-s", 0) == 0 || a == "--json" || a == "--time"))
            perRequest = a;
        if (perTarget.empty() && (a.rfind("--goal", 0) == 0 || a.rfind("--to", 0) == 0))
            perTarget = a.substr(0, a.find('='));
        if (a[0] == '+') {
            o.search.subOptLev = 0;
            if (a[1] >= '1' && a[1] <= '9') o.search.subOptLev = a[1] - '0';
        } else if (a.rfind("-s", 0) == 0) {
            o.search.symRed = 0;
        } else if (a.rfind("-t", 0) == 0) {
            if (!readThreads(a.c_str() + 2, o.search.threads))
                return "invalid thread count in '" + a + "' (a whole number from 1 on)";
        } else if (a.rfind("--threads", 0) == 0 && value("--threads", v)) {
            if (!readThreads(v.c_str(), o.search.threads))
                return "invalid thread count '" + v + "' (a whole number from 1 on)";
        } else if (a.rfind("--table", 0) == 0 && value("--table", v)) {
            if (v.empty()) return "the option '--table' needs a path";
            o.tablePath = v;
        } else if (a.rfind("--serve", 0) == 0 && value("--serve", v)) {
            if (!readServeAddress(v, o.serveHost, o.servePort))
                return "invalid address '" + v + "' for --serve ([ADDR:]PORT, e.g. 8080)";
        } else if (a.rfind("--max-seconds", 0) == 0 && value("--max-seconds", v)) {
            if (!readCount(v.c_str(), 1000000000, o.maxSeconds))
                return "invalid time limit '" + v + "' (a whole number of seconds from 1 on)";
        } else if (a.rfind("--goal", 0) == 0 && value("--goal", v)) {
            if (v.empty()) return "the option '--goal' needs a goal";
            if (std::string why = readGoalText(v, o.goal); !why.empty()) return why;
            o.hasGoal = true;
        } else if (a.rfind("--to", 0) == 0 && value("--to", v)) {
            if (v.empty()) return "the option '--to' needs a cube";
            if (std::string why = readToText(v, "--to", o.to); !why.empty()) return why;
            o.hasTo = true;
            o.toText = v;
        } else if (a == "-b" || a == "--big-table") {
            o.search.bigTable = true;
            o.bigTier = BigTier::big;
        } else if (a == "-B" || a == "--huge-table") {
            o.search.bigTable = true;
            o.bigTier = BigTier::huge;
        } else if (a == "--htm") {
            o.search.metric = Metric::half;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--time") {
            o.time = true;
        } else if (a.rfind("--ahead", 0) == 0 && value("--ahead", v)) {
            int32_t n = 0;
            if (!readThreads(v.c_str(), n) || n > 64)
                return "invalid count '" + v + "' for '--ahead' (a whole number from 1 to 64)";
            o.ahead = n;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--threads") {
            return "the option '--threads' needs a value";
        } else if (a == "--table") {
            return "the option '--table' needs a path";
        } else if (a == "--ahead") {
            return "the option '--ahead' needs a value";
        } else if (a == "--serve") {
            return "the option '--serve' needs [ADDR:]PORT";
        } else if (a == "--max-seconds") {
            return "the option '--max-seconds' needs a number of seconds";
        } else if (a == "--goal") {
            return "the option '--goal' needs a goal";
        } else if (a == "--to") {
            return "the option '--to' needs a cube";
        } else {
            return "unknown argument '" + a + "'";
        }
    }
    if (o.servePort < 0) {
        if (o.maxSeconds) return "the option '--max-seconds' needs --serve";
    } else if (!perRequest.empty()) {
        return "'" + perRequest + "' does not go with --serve: each request chooses its mode " +
               "and format (no +, -s, --json or --time)";
    } else if (!perTarget.empty()) {
        return "'" + perTarget + "' does not go with --serve: each request gives its goal and " +
               "position (the fields \"goal\" and \"to\" of POST /api/solve)";
    }
    return "";
}

static const char *const USAGE_HEAD =
    "usage: qtmsolve [+[N]] [-s] [-tN] [--htm] [-b | -B] [--table PATH] [--json] [--time]\n"
    "                [--ahead N] [--goal GOAL] [--to CUBE]\n"
    "       qtmsolve --serve [ADDR:]PORT [--max-seconds N] [-tN] [--htm] [-b | -B]\n"
    "                [--table PATH]\n"
    "       qtmsolve -h | --help | --version\n"
    "\n"
    "Reads one cube per line on standard input and prints its shortest solutions in the\n"
    "quarter-turn metric (a half turn counts as two moves), or with --htm in the half-turn\n"
    "metric. The first run generates the pruning table (538 MB) and saves it; later runs\n"
    "load it.\n"
    "\n"
    "Options:\n"
    "  (none)            stop at the first optimal solution\n"
    "  +                 print all optimal solutions\n"
    "  +N                N = 1..9: all solutions up to N levels (2N moves; with --htm N\n"
    "                    moves) longer than optimal\n"
    "                    (only the first digit counts: +12 means +1)\n"
    "  -s                no reduction by the cube's symmetries (any argument starting with -s)\n"
    "  -tN, --threads N  use N threads (default: the CPUs this process may run on)\n"
    "  --htm             the half-turn metric: a half turn is one move, written U2, and the\n"
    "                    lengths (3f*); it uses the file pruntable-htm (1127 MB) beside the\n"
    "                    pruning table's path, generated there on first use, in place of\n"
    "                    the pruning table (and with -b or -B pruntable-big-htm or\n"
    "                    pruntable-huge-htm)\n"
    "  --table PATH      the pruning table's file, generated and saved there when missing;\n"
    "                    by default $QTM_TABLE, else pruntable in the working directory if\n"
    "                    it is there, else in the per-user directory $XDG_DATA_HOME/qtm/\n"
    "                    (else ~/.local/share/qtm/) if it is there, else pruntable in the\n"
    "                    working directory (with --htm the same for pruntable-htm); a file\n"
    "                    that is not the working directory's is named on standard error\n"
    "  --json            one JSON object per input line on standard output and nothing else\n"
    "                    there; the start-up lines go to standard error\n"
    "  -b, --big-table   prune with the big table as well: the same output, far fewer nodes;\n"
    "                    it needs 4.9 GB more memory and the file pruntable-big beside the\n"
    "                    pruning table (4.9 GB, generated there on first use in a minute or\n"
    "                    more); its start-up lines go to standard error\n"
    "  -B, --huge-table  the same with the huge table, stronger still: it needs 14.8 GB more\n"
    "                    memory and the file pruntable-huge (14.8 GB, generated on first use)\n"
    "  --time            after each cube, a line with the seconds of its search\n"
    "  --ahead N         search up to N input lines at once, their output still in input\n"
    "                    order (default: 2 when neither standard input nor standard error\n"
    "                    is a terminal, else 1, one line after the other)\n"
    "  --goal GOAL       the shortest sequences to GOAL instead of the solved cube: the goal's\n"
    "                    pieces placed and oriented, the others anywhere. GOAL is one of\n";

// The named goals with what each means, each meaning wrapped under the one before.
static std::string goalList() {
    std::string list;
    for (const NamedGoal &g : namedGoals) {
        char head[40];
        std::snprintf(head, sizeof head, "%22s%-8s ", "", g.name);
        std::string line = head, word;
        for (const char *p = g.meaning;; p++) {
            if (*p && *p != ' ') {
                word += *p;
                continue;
            }
            if (line.size() + word.size() > 91) {
                list += line + "\n";
                line = std::string(31, ' ');
            } else if (line.size() > 31) {
                line += ' ';
            }
            line += word;
            word.clear();
            if (!*p) break;
        }
        list += line + "\n";
    }
    return list;
}

static const char *const USAGE_TAIL =
    "                    or a pattern: 54 characters in the order of a facelet string, a\n"
    "                    face letter where the sticker must show that face's colour and .\n"
    "                    where it may show anything (a piece given whole or not at all); the\n"
    "                    larger tables of a goal are generated on first use and saved as\n"
    "                    pruntable-goal-<hash> beside the pruning table\n"
    "  --to CUBE         solve each line's cube to the position CUBE (moves, Singmaster or\n"
    "                    facelets) instead of the solved cube; with --goal, the goal's pieces\n"
    "                    go where CUBE has them\n"
    "  --serve [ADDR:]PORT  serve a page to paint, solve and replay cubes on, and its JSON\n"
    "                    API, at http://ADDR:PORT/ (ADDR 127.0.0.1 when left out; port 0: a\n"
    "                    free one) until Ctrl-C; the start-up lines go to standard error\n"
    "  --max-seconds N   with --serve: stop each search after N seconds\n"
    "  -h, --help        print this text\n"
    "  --version         print the version\n"
    "\n"
    "Input, one cube per line:\n"
    "  moves             R U R' U'   RUR'U'   r u2 r- u3   (face turns only: a letter of\n"
    "                    U R F D L B in either case, then 2, ', - or 3)\n"
    "  Singmaster        UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR\n"
    "  facelets          UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB\n"
    "                    (54 letters: the faces U R F D L B, each read row by row)\n"
    "  Text from \"(\" or \"//\" on is a comment. A line starting with x ends the program.\n"
    "  Anything else is refused with the reason (wide and slice turns, rotations, other\n"
    "  characters, a position with a typo).\n"
    "\n"
    "Examples:\n"
    "  echo \"R U R' U'\" | qtmsolve +\n"
    "  echo \"D2 R F' U L2 B\" | qtmsolve --htm + --goal cross\n"
    "  (once, to keep the tables in the per-user directory for every later run:\n"
    "  mkdir -p ~/.local/share/qtm && qtmsolve --table ~/.local/share/qtm/pruntable </dev/null)\n";

const std::string USAGE_TEXT = USAGE_HEAD + goalList() + USAGE_TAIL;

// The start-up lines: the progress dots, the loading or generation of the pruning table and
// its saving; then the big table's lines, on standard error, so that the output of a run with
// the big table is that of a run without it but for the counts.
struct ConsoleStartUp : StartUpEvents {
    // Borrowed: the caller keeps it open during the start-up and closes it if need be.
    FILE *out;
    const std::string path; // the pruning table's file in the metric
    const char *table;      // its name in the lines, with its size
    // The constructor reads tier for bigMegabytes, and members are initialized in the order of
    // their declaration, so tier has to stay declared before bigMegabytes.
    const BigTierInfo &tier;
    const std::string bigPath;
    // Rounded to the nearest million bytes: 1,499,999 gives 1 and 1,500,000 gives 2.
    const unsigned long bigMegabytes;
    ConsoleStartUp(FILE *o, const std::string &p, BigTier t, Metric metric)
        : out(o), path(pruningTablePath(p, metric)),
          table(metric == Metric::half ? "half-turn pruning table (1127 MB)"
                                       : "pruning table (538 MB)"),
          tier(bigTierInfo(t, metric)), bigPath(bigTablePathBeside(p, t, metric)),
          bigMegabytes(static_cast<unsigned long>(
              (bigTableMemoryBytes(tier.aSize, tier.bSize) + 500000) / 1000000)) {}

    void allocating() override { std::fprintf(out, "initializing memory.\n"); }
    void fillingTables() override {
        std::fprintf(out, "initializing tables");
        // The line has no end yet, so without the flush a buffered stream would hold back the
        // text, and later the dots, until the tables are done.
        std::fflush(out);
    }
    void progressDot() override {
        std::fprintf(out, ".");
        std::fflush(out);
    }
    void tablesDone() override { std::fprintf(out, "\r\n"); }
    // Left without a line end: loadFailed adds its reason to the same line, and generating begins
    // with a line feed that closes it.
    void loading() override { std::fprintf(out, "\nloading %s from disk...", table); }
    void loadFailed(LoadFailure failure, const char *damage) override {
        if (failure == LoadFailure::shortRead)
            std::fprintf(out, " %s could not be read in full, so the table is generated anew.",
                         path.c_str());
        else
            std::fprintf(out, " %s is damaged (%s), so the table is generated anew.", path.c_str(),
                         damage);
    }
    void generating() override {
        std::fprintf(out, "\ngenerating %s, this may take half an hour.\n", table);
        std::fflush(out);
    }
    void levelDone(uint64_t found, uint64_t total) override {
        // total is printed as an unsigned int, so it has to stay below 2^32.
        std::fprintf(out, "%9lu of %u entries done.\n", static_cast<unsigned long>(found),
                     static_cast<unsigned>(total));
        std::fflush(out);
    }
    void saving() override {
        std::fprintf(out, "saving %s to disk...", table);
        std::fflush(out);
    }
    // The end of a saving line: done, or why not.
    static void savedLine(FILE *f, const std::string &error, const char *done) {
        // An empty error means the file was written. A failed save is reported and no more, since
        // the run goes on with the table in memory.
        if (error.empty())
            std::fputs(done, f);
        else
            std::fprintf(f, " not saved: %s; the table is kept in memory for this run only.\n",
                         error.c_str());
        std::fflush(f);
    }
    void saved(const std::string &error) override {
        savedLine(out, error, " done.\non the next run the table will be loaded from disk.\n");
    }

    void bigLoading() override {
        std::fprintf(stderr, "loading %s pruning table (%lu MB) from %s...", tier.name,
                     bigMegabytes, bigPath.c_str());
    }
    void bigLoaded() override { std::fprintf(stderr, " done.\n"); }
    void bigLoadRefused(const std::string &reason) override {
        std::fprintf(stderr, " refused: %s; the table is generated anew.\n", reason.c_str());
    }
    void bigGenerating(int threads) override {
        std::fprintf(stderr, "generating %s pruning table (%lu MB) on %d threads.\n", tier.name,
                     bigMegabytes, threads);
    }
    void bigLevelDone(int d, uint64_t, uint64_t done, uint64_t states) override {
        std::fprintf(stderr, "%11" PRIu64 " of %" PRIu64 " entries done (distance %d).\n", done,
                     states, d);
    }
    void bigFartherDone(int d, uint64_t, uint64_t states) override {
        std::fprintf(stderr, "%11" PRIu64 " of %" PRIu64 " entries done (distance %d or more).\n",
                     states, states, d);
    }
    void bigSaving() override {
        std::fprintf(stderr, "saving %s pruning table (%lu MB) to %s...", tier.name, bigMegabytes,
                     bigPath.c_str());
    }
    void bigSaved(const std::string &error) override { savedLine(stderr, error, " done.\n"); }
};

int consoleStartUp(const ConsoleOptions &options, FILE *out) {
    StartUpOptions s;
    s.threads = options.search.threads;
    s.tablePath = findTablePath(options.tablePath, options.search.metric);
    s.bigTable = options.search.bigTable;
    s.bigTier = options.bigTier;
    s.metric = options.search.metric;
    const std::string file = pruningTablePath(s.tablePath, s.metric);
    if (file != pruningTablePath("pruntable", s.metric)) {
        std::fprintf(stderr, "using the table file %s\n", file.c_str());
        std::fflush(stderr);
    }
    ConsoleStartUp events(out, s.tablePath, s.bigTier, s.metric);
    PruningError error = startUp(s, events);
    if (error.kind == PruningError::none) return 0;
    // A line about the big table goes to standard error, as all of its lines do.
    FILE *to = std::strcmp(error.what, bigTierInfo(s.bigTier, s.metric).what) == 0 ? stderr : out;
    std::fprintf(to, "%s\n", startUpFailureLine(error, s).c_str());
    std::fflush(to);
    return 1;
}

std::string consoleStartMetric(const ConsoleOptions &options, Metric metric, FILE *out) {
    StartUpOptions s;
    s.threads = options.search.threads;
    s.tablePath = findTablePath(options.tablePath, metric);
    s.metric = metric;
    ConsoleStartUp events(out, s.tablePath, options.bigTier, metric);
    PruningError error = startMetric(metric, s.tablePath, s.threads, events);
    std::fflush(out);
    return error.kind == PruningError::none ? "" : startUpFailureLine(error, s);
}

// ---- the goal's tables ----

void GoalTableLines::loading(const std::string &path, uint64_t b) {
    bytes = b;
    std::fprintf(out, "loading a table of the goal %s from %s...", tableSizeText(b).c_str(),
                 path.c_str());
    std::fflush(out);
}
void GoalTableLines::loaded() {
    std::fprintf(out, " done.\n");
}
void GoalTableLines::refused(const std::string &why) {
    std::fprintf(out, " refused: %s; the table is generated anew.\n", why.c_str());
}
void GoalTableLines::generating(uint64_t b, int threads) {
    bytes = b;
    std::fprintf(out, "generating a table of the goal %s on %d threads...",
                 tableSizeText(b).c_str(), threads);
    std::fflush(out);
}
void GoalTableLines::generated(uint64_t, double seconds, int levels) {
    std::fprintf(out, " done in %.2f s (%d levels).\n", seconds, levels);
}
void GoalTableLines::saving(const std::string &path) {
    std::fprintf(out, "saving a table of the goal %s to %s...", tableSizeText(bytes).c_str(),
                 path.c_str());
    std::fflush(out);
}
void GoalTableLines::saved(const std::string &error) {
    ConsoleStartUp::savedLine(out, error, " done.\n");
}

std::string makeGoalTables(const ConsoleOptions &options, const Goal &goal,
                           PreparedGoal &prepared) {
    GoalTableOptions t;
    t.directory = goalTableDirectory(findTablePath(options.tablePath, options.search.metric));
    t.threads = options.search.threads;
    t.metric = options.search.metric;
    GoalTableLines lines(stderr);
    return prepareGoal(goal, t, lines, prepared);
}

int consoleGoal(const ConsoleOptions &options, PreparedGoal &goal) {
    // The start-up's lines on standard output come first, also where it is a pipe.
    std::fflush(stdout);
    std::string error = makeGoalTables(options, options.goal, goal);
    if (error.empty()) return 0;
    std::fprintf(stderr, "qtmsolve: the tables of the goal cannot be made: %s\n", error.c_str());
    return 1;
}

SolveTarget consoleTarget(const ConsoleOptions &options, const PreparedGoal &goal) {
    SolveTarget t;
    if (options.hasGoal) t.goal = &goal;
    t.hasTo = options.hasTo;
    t.to = options.to;
    t.toText = options.toText;
    return t;
}

// One cube's report: the symmetry line, the heading of the mode, the solutions and the depth
// lines.
struct ConsoleSearch : SearchEvents {
    FILE *out;
    // A reference: the options have to outlive this object, as those of readSolveLoop do.
    const SearchOptions &opt;
    ConsoleSearch(FILE *o, const SearchOptions &op) : out(o), opt(op) {}

    // The argument is not the number to print: symCount derives that from it, and the value 1 is
    // the cube without symmetry.
    void started(uint64_t symmetries) override {
        if (symmetries == 1)
            std::fprintf(out, "Cube has no symmetry.\n");
        else
            std::fprintf(out, "Cube has %u symmetries.\n",
                         static_cast<unsigned>(symCount(symmetries)));
        // A negative level prints no heading, leaving just the line feed below. The others end in
        // a blank, because the words on symmetry reduction finish the same line.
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
        const bool half = opt.metric == Metric::half;
        // Each move is followed by a blank and the ending starts with one, so two blanks stand
        // before the bracket. A length of 0 prints the ending alone, " (0q*)".
        for (int i = 0; i < length; i++)
            std::fprintf(out, "%s ", half ? htmMv[moves[i]] : mv[moves[i]]);
        std::fprintf(out, half ? " (%uf*)\n" : " (%uq*)\n", static_cast<unsigned>(length));
    }
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override {
        std::fprintf(out, "depth %2u completed, %14" PRIu64 " nodes", static_cast<unsigned>(depth),
                     nodes);
        std::fprintf(out, ", %14" PRIu64 " tests\n", tests);
        // solution does not flush, so its lines show at the latest with the next flush, such as
        // this one after a finished depth.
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
    // n is taken once, before any cut, so the second test still looks at the place before the line
    // feed: "U\r\n" has n = 3, loses s[2] and s[1] and leaves "U". The tests on n keep the index
    // from going below 0.
    size_t n = std::strlen(s);
    if (n >= 1 && s[n - 1] == '\n') s[n - 1] = 0;
    if (n >= 2 && s[n - 2] == '\r') s[n - 2] = 0;
}

// line has to hold 256 characters: fgets stores up to 255 and the closing zero. The buffers here
// and in solveAhead have that size and must change with it.
LineRead readCubeLine(FILE *in, char *line) {
    // line[0] is looked at only after a successful read. The end of the input, a read error and a
    // small "x" in the first place all count as the end; a capital "X" does not.
    if (!std::fgets(line, 256, in) || line[0] == 'x') return LineRead::end;
    // Cut before the test for emptiness, so that a line of just "\n" or "\r\n" counts as empty.
    cutLineEnd(line);
    return line[0] ? LineRead::line : LineRead::empty;
}

// What the echo line adds for a target other than the solved cube: " (goal cross, to R U)".
static std::string targetText(const SolveTarget &target) {
    std::string t;
    if (target.goal) t = "goal " + target.goal->goal.name;
    if (target.hasTo) t += (t.empty() ? "to " : ", to ") + target.toText;
    return t.empty() ? t : " (" + t + ")";
}

// One line's report after its echo: the refusal, or the search's lines and the time line.
static void reportLine(FILE *out, char *line, const ConsoleOptions &options,
                       const SearchOptions &search, const SolveTarget &target,
                       ProgressLine &progress) {
    std::fprintf(out, "\nsolving optimal: %s%s\n", line, targetText(target).c_str());
    std::fflush(out);
    ParsedCube cc_a = parseCube(line);
    if (!cc_a.error.empty()) {
        std::fprintf(out, "invalid cube: %s\n", cc_a.error.c_str());
        return;
    }
    ConsoleSearch console(out, search);
    WithProgress events(console, progress);
    progress.cubeStarted();
    auto start = std::chrono::steady_clock::now();
    solveToTarget(cc_a.cube, target, search, events);
    if (options.time) {
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::fprintf(out, "search time: %.3f s\n", took.count());
        std::fflush(out);
    }
}

static const char PROMPT[] = "enter cube (x to exit): ";

int readSolveLoop(FILE *in, FILE *out, const ConsoleOptions &options, const SolveTarget &target) {
    // One line's progress at a time: with several lines searched at once there is none.
    const int atOnce = options.ahead ? options.ahead : linesAtOnce(in, stderr);
    ProgressLine progress(stderr, atOnce == 1);
    SearchOptions search = options.search;
    search.progress = progress.counter();
    if (atOnce > 1) {
        solveAhead(
            in, atOnce,
            [&](LineRead r, char *line) {
                return printedBy([&](FILE *f) {
                    std::fputs(PROMPT, f);
                    if (r == LineRead::line) reportLine(f, line, options, search, target, progress);
                });
            },
            [&](const std::string &text) {
                std::fwrite(text.data(), 1, text.size(), out);
                std::fflush(out);
            });
        return 0;
    }
    char manString[256];
    for (;;) {
        std::fputs(PROMPT, out);
        std::fflush(out);
        LineRead r = readCubeLine(in, manString);
        if (r == LineRead::end) return 0;
        if (r == LineRead::line) reportLine(out, manString, options, search, target, progress);
    }
}
