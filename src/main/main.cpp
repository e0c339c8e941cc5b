// Process entry of the solver: the options are checked before any table work, then decide
// between the console (with --json its start-up lines go to standard error, so that standard
// output holds only the objects) and the server of --serve.
#include <cstdio>

#include "console/console.h"
#include "server/server.h"

int main(int argc, char **argv) {
    ConsoleOptions options;
    std::string error = parseOptions(argc, argv, options);
    if (!error.empty()) {
        std::fprintf(stderr, "qtmsolve: %s; see 'qtmsolve --help'\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(USAGE_TEXT.c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("qtmsolve %s\n", QTM_VERSION);
        return 0;
    }
    if (options.servePort >= 0) return serve(options);
    if (int status = consoleStartUp(options, options.json ? stderr : stdout)) return status;
    PreparedGoal goal;
    if (options.hasGoal)
        if (int status = consoleGoal(options, goal)) return status;
    const SolveTarget target = consoleTarget(options, goal);
    if (options.json) return readSolveJson(stdin, stdout, options, target);
    return readSolveLoop(stdin, stdout, options, target);
}
