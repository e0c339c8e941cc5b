// Process entry of the solver.
#include <cstdlib>

#include "console.h"

int main(int argc, char **argv) {
    parseOptions(argc, argv);
    startUp();
    readSolveLoop(stdin);
    std::exit(0);
}
