// Lines solved ahead: while one cube's search leaves cores idle (at the end of each depth
// bound, or for an easy cube), the next lines' searches fill them, and each line's output is
// written in input order, the same bytes as one line after the other.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "console.h"

// How many lines the read-solve loops search at once: 1 (one after the other, every line's
// output as soon as it is printed) when input or standard error is a terminal, where a person
// types lines or watches the progress line; otherwise SOLVE_AHEAD.
const int SOLVE_AHEAD = 2;
int linesAtOnce(FILE *in, FILE *err);

// Reads lines from in on a thread of its own, as readCubeLine reads them, up to its end or a
// line starting with "x", and turns every read, the last one included, into its text by
// solve(read, line) on up to `atOnce` threads; write gets each text in input order as soon as
// it and all texts before it are done. solve must be safe to call from several threads at
// once. A few more lines than `atOnce` are read ahead, never the whole input.
void solveAhead(FILE *in, int atOnce, const std::function<std::string(LineRead, char *)> &solve,
                const std::function<void(const std::string &)> &write);

// The text that body prints to a stream of its own.
std::string printedBy(const std::function<void(FILE *)> &body);
