// The console front end: the command-line options, the start-up with its progress dots, the
// read-solve loop, and the printing of everything the library reports.
#pragma once

#include <cstdio>

#include "qtm/qtm.h"

struct ConsoleOptions {
    SearchOptions search; // the mode and the thread count, which the start-up also uses
};

// Reads the options: "+" and "+<digit>" set subOptLev, "-s..." clears symRed, "-t<n>" sets the
// thread count (default: the CPUs of the affinity mask); any other argument is ignored.
ConsoleOptions parseOptions(int argc, char **argv);

// Prints the start-up lines to out while the tables are filled; returns 0, or the exit status
// when the tables cannot be made.
int consoleStartUp(const ConsoleOptions &options, FILE *out);

// Prompts on out, reads cubes from in and solves them until a line starting with "x" or the end
// of input; returns the exit status.
int readSolveLoop(FILE *in, FILE *out, const SearchOptions &options);

void cutLineEnd(char *s); // removes the line end of a line as fgets read it
