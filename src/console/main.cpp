// Process entry of the solver.
#include "console.h"

int main(int argc, char **argv) {
    ConsoleOptions options = parseOptions(argc, argv);
    if (int status = consoleStartUp(options, stdout)) return status;
    return readSolveLoop(stdin, stdout, options.search);
}
