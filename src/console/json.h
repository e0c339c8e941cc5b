// The JSON object of one input line as --json writes it, built from the library's result
// record in one place for the read-solve loop and the server (which also streams its pieces:
// the head, each solution and each depth).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "qtm/qtm.h"

using Json = nlohmann::ordered_json;

// The object's first fields: the line as given, how it was read, in the half-turn metric the
// metric ("metric": "half"; the quarter-turn metric's objects have no such field), the goal and
// the position solved to when there are such, and, for a refused line, the reason.
Json headJson(const SolveResult &r);
Json solutionJson(const SolutionRecord &s); // {"moves": "U R U' R'", "length": 4}
Json depthJson(const DepthRecord &d);       // {"depth": d, "nodes": n, "tests": t}
// The whole object: the head and, for an accepted line, what the search found, whether the
// lengths are proved optimal and the search's seconds.
Json resultJson(const SolveResult &r);

// The object as one line of text; bytes of the input that are no UTF-8 become U+FFFD.
std::string jsonText(const Json &j);
