// Reads one cube line from standard input and prints its first optimal solution.
#include <cstdio>
#include <cstring>

#include "qtm/qtm.h"

struct PrintSolution : SearchEvents {
    void solution(const int8_t *moves, int length) override {
        for (int i = 0; i < length; i++) std::printf("%s ", mv[moves[i]]);
        std::printf("(%dq)\n", length);
    }
};

int main() {
    char line[256] = "";
    StartUpEvents quiet; // the default events show no progress
    if (!std::fgets(line, sizeof line, stdin) ||
        startUp({.threads = 4}, quiet).kind != PruningError::none)
        return 1;
    line[std::strcspn(line, "\r\n")] = '\0';
    ParsedCube parsed = parseCube(line);
    if (!parsed.error.empty())
        return std::fprintf(stderr, "invalid cube: %s\n", parsed.error.c_str()), 1;
    PrintSolution print;
    solveOptimal(parsed.cube, {.threads = 4}, print);
}
