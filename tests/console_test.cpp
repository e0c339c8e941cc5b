// Tests of the console module: the command-line options, the progress dot, and
// the parts of the read-solve loop that end before a search (prompts, skipped lines, the
// exit lines and refused descriptions).
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "tables.h"

namespace {

// parseOptions on the command name followed by the given arguments.
void parse(const std::vector<std::string> &args) {
    std::vector<std::string> words = {"qtmsolve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    parseOptions(static_cast<int>(words.size()), argv.data());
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

TEST(ParseOptionsTest, Defaults) {
    parse({});
    EXPECT_EQ(subOptLev, -1);
    EXPECT_EQ(symRed, 1);
}

struct OptionCase {
    std::vector<std::string> args;
    int32_t subOptLev, symRed;
};

TEST(ParseOptionsTest, TableOfArguments) {
    const OptionCase cases[] = {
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
        parse(c.args);
        EXPECT_EQ(subOptLev, c.subOptLev) << describe(c.args);
        EXPECT_EQ(symRed, c.symRed) << describe(c.args);
    }
}

TEST(ParseOptionsTest, EachCallStartsFromTheDefaults) {
    parse({"+3", "-s"});
    EXPECT_EQ(subOptLev, 3);
    EXPECT_EQ(symRed, 0);
    parse({});
    EXPECT_EQ(subOptLev, -1);
    EXPECT_EQ(symRed, 1);
}

TEST(ParseOptionsTest, ThreadCount) {
    const int32_t cpus = cpusInAffinityMask();
    ASSERT_GE(cpus, 1);
    parse({"-t4"});
    EXPECT_EQ(numThreads, 4);
    parse({"-t4", "+", "-s"});
    EXPECT_EQ(numThreads, 4);
    EXPECT_EQ(subOptLev, 0);
    EXPECT_EQ(symRed, 0);
    // No other argument changes the default, the number of CPUs in the affinity mask.
    const std::vector<std::vector<std::string>> others = {
        {},      {"+"},   {"+4"}, {"-s"},  {"-sx"}, {"-S"},   {"s"}, {"--s"}, {"t4"},
        {"-T4"}, {"+t4"}, {"-t"}, {"-t0"}, {"-tx"}, {"--t4"}, {"4"}, {"-s4"}};
    for (const auto &args : others) {
        parse(args);
        EXPECT_EQ(numThreads, cpus) << describe(args);
    }
    // The thread option does not touch the other two settings.
    parse({"-t4"});
    EXPECT_EQ(subOptLev, -1);
    EXPECT_EQ(symRed, 1);
}

TEST(ProgressDotTest, PrintsOneDot) {
    testing::internal::CaptureStdout();
    pp();
    pp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "..");
}

// ---- the read-solve loop, up to the search ----

const char *const kPrompt = "enter cube (x to exit): ";

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ReadSolveLoopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The child is forked, so it shares the file names computed before the fork.
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    // Runs the loop on the given input in a child process, which must end with status 0,
    // and returns what it wrote to standard output.
    std::string run(const std::string &input) {
        const std::string stem = testing::TempDir() + "qtm_console_" + std::to_string(getpid());
        const std::string inPath = stem + "_in.txt";
        const std::string outPath = stem + "_out.txt";
        {
            std::ofstream in(inPath, std::ios::binary);
            in << input;
        }
        std::remove(outPath.c_str());
        EXPECT_EXIT(
            {
                if (!std::freopen(outPath.c_str(), "w", stdout)) std::exit(3);
                FILE *f = std::fopen(inPath.c_str(), "rb");
                if (!f) std::exit(4);
                readSolveLoop(f);
                std::exit(5); // the loop never returns
            },
            testing::ExitedWithCode(0), "");
        std::string out = readFile(outPath);
        std::remove(inPath.c_str());
        std::remove(outPath.c_str());
        return out;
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
