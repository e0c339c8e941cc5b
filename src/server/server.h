// The web front end beside the console: the page built into the binary and its JSON API over
// HTTP, with the tables started once for every request.
#pragma once

#include "console/console.h"

// Binds to the options' address, starts the tables (their lines on standard error), prints the
// URL to open on standard output and serves until SIGINT or SIGTERM, which stop the running
// search; returns the exit status: 0 then, 1 when the address cannot be had or the tables
// cannot be made.
int serve(const ConsoleOptions &options);
