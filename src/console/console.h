// The console front end: options, start-up with its progress dots, and the read-solve loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

extern int32_t subOptLev;  // -1 first optimal solution only, 0 all optimal, 1..9 levels beyond
extern int32_t symRed;     // 1: solutions reduced by the cube's symmetries, 0: all
extern int32_t numThreads; // threads of the search and the table generation, "-t<n>"

void pp(); // one progress dot, flushed

// Runs body(begin, end) over the chunks of [0, n) on numThreads threads (the calling one
// among them); each chunk has `chunk` elements, the last one fewer. Returns when all are done.
void parallelFor(int64_t n, int64_t chunk, const std::function<void(int64_t, int64_t)> &body);

void parseOptions(int argc, char **argv); // sets subOptLev and symRed
// The initialisers of the start-up in their binding order, each reading only tables that
// earlier ones filled; a progress dot follows those marked.
struct StartUpStep {
    void (*init)();
    bool dotAfter;
};
extern const StartUpStep startUpSteps[16];

void startUp();               // allocates the pruning memory and fills every table
void readSolveLoop(FILE *in); // prompts, reads and solves until "x" or end of input
void cutLineEnd(char *s);     // removes the line end of a line as fgets read it
