// Tests of the console module: the command-line options, and the parts of the read-solve
// loop that end before a search (prompts, skipped lines, the exit lines and refused
// descriptions).
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "tables.h"

namespace {

// parseOptions on the command name followed by the given arguments.
SearchOptions parse(const std::vector<std::string> &args) {
    std::vector<std::string> words = {"qtmsolve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(words.size()), argv.data()).search;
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
        {{}, -1, 1},
        {{"+"}, 0, 1},
        {{"+0"}, 0, 1},
        {{"+1"}, 1, 1},
        {{"+9"}, 9, 1},
        {{"+10"}, 1, 1},
        {{"+12"}, 1, 1},
        {{"+a"}, 0, 1},
        {{"++"}, 0, 1},
        {{"+3", "+"}, 0, 1},
        {{"+", "+3"}, 3, 1},
        {{"+5", "+2"}, 2, 1},
        {{"-s"}, -1, 0},
        {{"-sx"}, -1, 0},
        {{"-sym"}, -1, 0},
        {{"-S"}, -1, 1},
        {{"s"}, -1, 1},
        {{"--s"}, -1, 1},
        {{"-"}, -1, 1},
        {{"+", "-s"}, 0, 0},
        {{"-s", "+4"}, 4, 0},
        {{"3"}, -1, 1},
        {{"x+3"}, -1, 1},
        {{"hello", "+7", "-x"}, 7, 1},
        {{""}, -1, 1},
    };
    for (const OptionCase &c : cases) {
        SearchOptions o = parse(c.args);
        EXPECT_EQ(o.subOptLev, c.subOptLev) << describe(c.args);
        EXPECT_EQ(o.symRed, c.symRed) << describe(c.args);
    }
}

TEST(ParseOptionsTest, ThreadCount) {
    const int32_t cpus = cpusInAffinityMask();
    ASSERT_GE(cpus, 1);
    EXPECT_EQ(parse({"-t4"}).threads, 4);
    EXPECT_EQ(parse({"-t4000"}).threads, 1024);
    SearchOptions o = parse({"-t4", "+", "-s"});
    EXPECT_EQ(o.threads, 4);
    EXPECT_EQ(o.subOptLev, 0);
    EXPECT_EQ(o.symRed, 0);
    // No other argument changes the default, the number of CPUs in the affinity mask.
    const std::vector<std::vector<std::string>> others = {
        {},      {"+"},   {"+4"}, {"-s"},  {"-sx"}, {"-S"},   {"s"}, {"--s"}, {"t4"},
        {"-T4"}, {"+t4"}, {"-t"}, {"-t0"}, {"-tx"}, {"--t4"}, {"4"}, {"-s4"}};
    for (const auto &args : others) EXPECT_EQ(parse(args).threads, cpus) << describe(args);
    // The thread option does not touch the other two settings.
    o = parse({"-t4"});
    EXPECT_EQ(o.subOptLev, -1);
    EXPECT_EQ(o.symRed, 1);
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
        EXPECT_EQ(readSolveLoop(in, out, SearchOptions()), 0);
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
