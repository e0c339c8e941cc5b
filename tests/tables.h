// Start-up tables for the tests, filled once per test process.
#pragma once

// Every start-up table except the pruning table, in the order the front end fills them.
void initStartUpTables();
// The start-up tables and the pruning table, loaded from "pruntable" in the working
// directory (the shared table of the test fixture).
void initAllTables();
