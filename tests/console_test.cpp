// Tests of the console module: the command-line options, and the parts of the read-solve
// loop that end before a search (prompts, skipped lines, the exit lines and refused
// descriptions).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/progress.h"
#include "tables.h"

namespace {

// parseOptions on the command name followed by the given arguments; error gets its refusal.
ConsoleOptions parse(const std::vector<std::string> &args, std::string *error = nullptr) {
    std::vector<std::string> words = {"qtmsolve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ConsoleOptions o;
    std::string e = parseOptions(static_cast<int>(words.size()), argv.data(), o);
    if (error)
        *error = e;
    else
        EXPECT_EQ(e, "");
    return o;
}

int32_t cpusInAffinityMask() {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return CPU_COUNT(&set);
}

std::string describe(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += "\"" + a + "\" ";
    return s.empty() ? "(none)" : s;
}

struct OptionCase {
    std::vector<std::string> args;
    int32_t subOptLev, symRed;
};

TEST(ParseOptionsTest, TableOfArguments) {
    const OptionCase cases[] = {
        {{}, -1, 1},          {{"+"}, 0, 1},
        {{"+0"}, 0, 1},       {{"+1"}, 1, 1},
        {{"+9"}, 9, 1},       {{"+10"}, 1, 1},
        {{"+12"}, 1, 1},      {{"+a"}, 0, 1},
        {{"++"}, 0, 1},       {{"+t4"}, 0, 1},
        {{"+3", "+"}, 0, 1},  {{"+", "+3"}, 3, 1},
        {{"+5", "+2"}, 2, 1}, {{"-s"}, -1, 0},
        {{"-sx"}, -1, 0},     {{"-sym"}, -1, 0},
        {{"-s4"}, -1, 0},     {{"+", "-s"}, 0, 0},
        {{"-s", "+4"}, 4, 0}, {{"--json", "+2", "--time"}, 2, 1},
    };
    for (const OptionCase &c : cases) {
        ConsoleOptions o = parse(c.args);
        EXPECT_EQ(o.search.subOptLev, c.subOptLev) << describe(c.args);
        EXPECT_EQ(o.search.symRed, c.symRed) << describe(c.args);
        EXPECT_FALSE(o.help || o.version) << describe(c.args);
    }
}

TEST(ParseOptionsTest, ThreadCount) {
    const int32_t cpus = cpusInAffinityMask();
    ASSERT_GE(cpus, 1);
    EXPECT_EQ(parse({"-t4"}).search.threads, 4);
    EXPECT_EQ(parse({"-t10"}).search.threads, 10);
    EXPECT_EQ(parse({"-t4000"}).search.threads, 1024);
    EXPECT_EQ(parse({"-t99999999999999999999"}).search.threads, 1024);
    EXPECT_EQ(parse({"--threads", "3"}).search.threads, 3);
    EXPECT_EQ(parse({"--threads=5"}).search.threads, 5);
    EXPECT_EQ(parse({"-t2", "-t6"}).search.threads, 6);
    ConsoleOptions o = parse({"-t4", "+", "-s"});
    EXPECT_EQ(o.search.threads, 4);
    EXPECT_EQ(o.search.subOptLev, 0);
    EXPECT_EQ(o.search.symRed, 0);
    // No other argument changes the default, the number of CPUs in the affinity mask.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {}, {"+"}, {"+4"}, {"-s"}, {"-sx"}, {"-s4"}, {"+t4"}, {"--json"}})
        EXPECT_EQ(parse(args).search.threads, cpus) << describe(args);
    // The thread option does not touch the other two settings.
    o = parse({"-t4"});
    EXPECT_EQ(o.search.subOptLev, -1);
    EXPECT_EQ(o.search.symRed, 1);
}

TEST(ParseOptionsTest, LongOptions) {
    ConsoleOptions o = parse({});
    EXPECT_FALSE(o.json || o.time || o.help || o.version);
    EXPECT_TRUE(parse({"--json"}).json);
    EXPECT_TRUE(parse({"--time"}).time);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_EQ(parse({"--table", "/tmp/t"}).tablePath, "/tmp/t");
    EXPECT_EQ(parse({"--table=a b"}).tablePath, "a b");
}

// The table's file: --table, else a non-empty QTM_TABLE, else the working directory's when the
// metric's file is there, else the per-user directory's when it is there, else the working
// directory's. Run in a directory of its own, with the environment put back afterwards.
TEST(TablePathTest, LookupOrder) {
    EXPECT_EQ(parse({}).tablePath, "");
    EXPECT_EQ(parse({"--table", "here"}).tablePath, "here");
    const char *names[] = {"QTM_TABLE", "XDG_DATA_HOME", "HOME"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char *n : names) {
        const char *v = std::getenv(n);
        saved.push_back({v != nullptr, v ? v : ""});
    }
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    char dirTemplate[] = "/tmp/qtm-lookup-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    auto touch = [](const std::string &path) { std::fclose(std::fopen(path.c_str(), "w")); };
    ASSERT_EQ(system("mkdir -p data/qtm home/.local/share/qtm"), 0);
    const std::string data = dir + "/data", home = dir + "/home";

    unsetenv("QTM_TABLE");
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(userTableDir(), "");
    EXPECT_EQ(findTablePath("", Metric::quarter), "pruntable");
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(userTableDir(), home + "/.local/share/qtm/");
    setenv("XDG_DATA_HOME", "relative", 1); // not absolute: not used
    EXPECT_EQ(userTableDir(), home + "/.local/share/qtm/");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(userTableDir(), data + "/qtm/");

    // Nothing anywhere: the working directory's, where it is generated.
    EXPECT_EQ(findTablePath("", Metric::quarter), "pruntable");
    // Only in the per-user directory, and only in the quarter-turn metric's name.
    touch(data + "/qtm/pruntable");
    EXPECT_EQ(findTablePath("", Metric::quarter), data + "/qtm/pruntable");
    EXPECT_EQ(findTablePath("", Metric::half), "pruntable");
    touch(data + "/qtm/pruntable-htm");
    EXPECT_EQ(findTablePath("", Metric::half), data + "/qtm/pruntable");
    // The working directory's comes first, per metric.
    touch("pruntable-htm");
    EXPECT_EQ(findTablePath("", Metric::half), "pruntable");
    EXPECT_EQ(findTablePath("", Metric::quarter), data + "/qtm/pruntable");
    touch("pruntable");
    EXPECT_EQ(findTablePath("", Metric::quarter), "pruntable");
    // A named file, then QTM_TABLE (unless empty), before any lookup.
    setenv("QTM_TABLE", "", 1);
    EXPECT_EQ(findTablePath("", Metric::quarter), "pruntable");
    setenv("QTM_TABLE", "/data/pruntable", 1);
    EXPECT_EQ(findTablePath("", Metric::quarter), "/data/pruntable");
    EXPECT_EQ(findTablePath("mine", Metric::half), "mine");

    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
    for (size_t i = 0; i < saved.size(); i++) {
        if (saved[i].first)
            setenv(names[i], saved[i].second.c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

// Every argument that is no option is refused with a line naming it, the first one that is
// met; the ones before it have been read.
TEST(ParseOptionsTest, RefusedArguments) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-S"}, "unknown argument '-S'"},
        {{"s"}, "unknown argument 's'"},
        {{"--s"}, "unknown argument '--s'"},
        {{"-"}, "unknown argument '-'"},
        {{"3"}, "unknown argument '3'"},
        {{""}, "unknown argument ''"},
        {{"x+3"}, "unknown argument 'x+3'"},
        {{"-v"}, "unknown argument '-v'"},
        {{"--threads2"}, "unknown argument '--threads2'"},
        {{"--tablex"}, "unknown argument '--tablex'"},
        {{"--json=1"}, "unknown argument '--json=1'"},
        {{"+", "hello", "-x"}, "unknown argument 'hello'"},
        {{"-t"}, "invalid thread count in '-t' (a whole number from 1 on)"},
        {{"-t0"}, "invalid thread count in '-t0' (a whole number from 1 on)"},
        {{"-t04"}, "invalid thread count in '-t04' (a whole number from 1 on)"},
        {{"-tfoo"}, "invalid thread count in '-tfoo' (a whole number from 1 on)"},
        {{"-t12x"}, "invalid thread count in '-t12x' (a whole number from 1 on)"},
        {{"-t-1"}, "invalid thread count in '-t-1' (a whole number from 1 on)"},
        {{"--threads=0"}, "invalid thread count '0' (a whole number from 1 on)"},
        {{"--threads", "two"}, "invalid thread count 'two' (a whole number from 1 on)"},
        {{"--threads"}, "the option '--threads' needs a value"},
        {{"--table"}, "the option '--table' needs a path"},
        {{"--table="}, "the option '--table' needs a path"},
        {{"--help", "--nope"}, "unknown argument '--nope'"},
    };
    for (const auto &[args, want] : cases) {
        std::string error;
        parse(args, &error);
        EXPECT_EQ(error, want) << describe(args);
    }
}

// ---- the read-solve loop, up to the search ----

const char *const kPrompt = "enter cube (x to exit): ";

class ReadSolveLoopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { initStartUpTables(); }

    // Runs the loop on the given input, which must end with status 0, and returns what it
    // wrote.
    std::string run(const std::string &input) {
        FILE *in = std::tmpfile(), *out = std::tmpfile();
        std::fwrite(input.data(), 1, input.size(), in);
        std::rewind(in);
        EXPECT_EQ(readSolveLoop(in, out, ConsoleOptions()), 0);
        std::string written;
        std::rewind(out);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) written.append(buf, n);
        std::fclose(in);
        std::fclose(out);
        return written;
    }
};

TEST_F(ReadSolveLoopTest, EndOfInputEndsTheProcess) {
    EXPECT_EQ(run(""), kPrompt);
}

TEST_F(ReadSolveLoopTest, ExitLines) {
    for (const char *line : {"x\n", "x", "xit\n", "x R U\n", "x\r\n", "xU R\nR U\n"})
        EXPECT_EQ(run(line), kPrompt) << line;
}

TEST_F(ReadSolveLoopTest, EmptyLinesAreSkipped) {
    EXPECT_EQ(run("\n\r\n\n\r\nx\n"), std::string(kPrompt) + kPrompt + kPrompt + kPrompt + kPrompt);
}

TEST_F(ReadSolveLoopTest, RefusedDescriptionShowsThePromptAgain) {
    const std::string text = "UU FR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR";
    const std::string want =
        std::string(kPrompt) + "\nsolving optimal: " + text + "\n" +
        "invalid cube: the first group \"UU\" (position UF) shows colours that "
        "no edge has\n" +
        kPrompt + kPrompt;
    EXPECT_EQ(run(text + "\r\n\nx\n"), want);
}

TEST_F(ReadSolveLoopTest, CommentIsShownButNotChecked) {
    // The echo shows the whole line; the comment is cut before the description is read.
    const std::string text =
        "FU UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR // flipped";
    std::string out = run(text + "\n");
    EXPECT_EQ(out.rfind(std::string(kPrompt) + "\nsolving optimal: " + text +
                            "\ninvalid cube: an edge is flipped",
                        0),
              0u)
        << out;
    EXPECT_EQ(out.substr(out.size() - std::string(kPrompt).size()), kPrompt);
}

} // namespace

// ---- the progress line ----

namespace {

// Everything the master side of a pseudo-terminal has to read now.
std::string drain(int master) {
    std::string got;
    char buf[512];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return got;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, static_cast<size_t>(n));
    }
}

} // namespace

TEST(ProgressLineTest, OnlyOnATerminal) {
    FILE *file = std::tmpfile();
    {
        ProgressLine line(file);
        EXPECT_FALSE(line.active());
        EXPECT_EQ(line.counter(), nullptr);
    }
    EXPECT_EQ(std::ftell(file), 0) << "nothing is written to a file";
    std::fclose(file);
}

// A bound that runs for more than a second gets a line with its nodes so far, rewritten in
// place; erasing it clears the line, and a bound that ends within the second shows nothing.
TEST(ProgressLineTest, ShownDuringALongBoundAndErased) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    FILE *terminal = std::fopen(ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    {
        ProgressLine line(terminal);
        ASSERT_TRUE(line.active());
        ASSERT_NE(line.counter(), nullptr);
        line.cubeStarted();
        line.depthStarted(7, 100);
        line.erase();
        EXPECT_EQ(drain(master), "") << "a short bound shows nothing";

        line.depthStarted(9, 1000);
        line.counter()->fetch_add(4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(1400));
        std::string shown = drain(master);
        EXPECT_EQ(shown.rfind("\r\033[Kdepth 9: 5096 nodes, ", 0), 0u) << shown;
        EXPECT_NE(shown.find(" M nodes/s, "), std::string::npos) << shown;
        line.erase();
        EXPECT_EQ(drain(master), "\r\033[K");
        line.erase();
        EXPECT_EQ(drain(master), "") << "an erased line is not erased again";
    }
    std::fclose(terminal);
    close(master);
}
