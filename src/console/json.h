// The JSON object of one input line as --json writes it, in the pieces that the read-solve loop
// and the server (which also streams what the search reports on the way) put together.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "qtm/qtm.h"

using Json = nlohmann::ordered_json;

// The metric's name in the objects and the server's API: "quarter" or "half".
const char *metricName(Metric metric);

// Reads the line into parsed (cutting its comment in place, as parseCube does) and returns the
// object's first fields: the line as given, how it was read, in the half-turn metric the metric
// ("metric": "half"; the quarter-turn metric's objects have no such field) and, for a refused
// line, the reason.
Json lineHead(char *line, ParsedCube &parsed, Metric metric = Metric::quarter);

// Collects what the search reports into the object's fields, each solution and depth as the
// object that they are in the object's lists.
struct JsonSearch : SearchEvents {
    Metric metric = Metric::quarter; // of the moves, which it names as the console does
    Json solutions = Json::array(), depths = Json::array();
    uint64_t symmetries = 0;
    void started(uint64_t s) override { symmetries = s; }
    void solution(const int8_t *moves, int length) override;
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override;
};

// Adds the fields after the head of an accepted line: what the search reported, whether the
// lengths are proved optimal (not when the depth limit or a stop ended the search) and the
// search's seconds.
void addSearchFields(Json &j, JsonSearch &collected, const SearchStats &stats, double seconds);

// The object as one line of text; bytes of the input that are no UTF-8 become U+FFFD.
std::string jsonText(const Json &j);
