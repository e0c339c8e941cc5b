// The read-solve loop for scripts: one JSON object per non-empty input line, written when the
// line's search is done, with the fields in a fixed order.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "ahead.h"
#include "console.h"
#include "progress.h"
#include "symmetry/symmetry.h"

using Json = nlohmann::ordered_json;

namespace {

const char *formatName(CubeFormat f) {
    switch (f) {
    case CubeFormat::singmaster:
        return "singmaster";
    case CubeFormat::facelets:
        return "facelets";
    default:
        return "moves";
    }
}

// Collects what the search reports into the object's fields.
struct JsonSearch : SearchEvents {
    Json solutions = Json::array(), depths = Json::array();
    uint64_t symmetries = 0;
    void started(uint64_t s) override { symmetries = s; }
    void solution(const int8_t *moves, int length) override {
        std::string text;
        for (int i = 0; i < length; i++) text += std::string(i ? " " : "") + mv[moves[i]];
        solutions.push_back(Json{{"moves", text}, {"length", length}});
    }
    void depthCompleted(int depth, uint64_t nodes, uint64_t tests) override {
        depths.push_back(Json{{"depth", depth}, {"nodes", nodes}, {"tests", tests}});
    }
};

} // namespace

// The object of one line, as one line of text.
static std::string jsonLine(char *line, const SearchOptions &search, ProgressLine &progress) {
    Json j;
    j["input"] = std::string(line);
    ParsedCube parsed = parseCube(line);
    j["format"] = formatName(parsed.format);
    if (!parsed.error.empty()) {
        j["error"] = parsed.error;
    } else {
        JsonSearch collect;
        WithProgress events(collect, progress);
        progress.cubeStarted();
        auto start = std::chrono::steady_clock::now();
        SearchStats stats = solveOptimal(parsed.cube, search, events);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        j["symmetries"] = symCount(collect.symmetries);
        j["solutions"] = std::move(collect.solutions);
        j["optimal"] = !stats.limitReached;
        j["depths"] = std::move(collect.depths);
        j["seconds"] = took.count();
    }
    // Input lines are arbitrary bytes: what is no UTF-8 is written as U+FFFD.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

int readSolveJson(FILE *in, FILE *out, const ConsoleOptions &options) {
    ProgressLine progress(stderr);
    SearchOptions search = options.search;
    search.progress = progress.counter();
    auto write = [&](const std::string &text) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    };
    if (int atOnce = options.ahead ? options.ahead : linesAtOnce(in, stderr); atOnce > 1) {
        solveAhead(
            in, atOnce,
            [&](LineRead r, char *line) {
                return r == LineRead::line ? jsonLine(line, search, progress) : std::string();
            },
            write);
        return 0;
    }
    char line[256];
    for (;;) {
        LineRead r = readCubeLine(in, line);
        if (r == LineRead::end) return 0;
        if (r == LineRead::line) write(jsonLine(line, search, progress));
    }
}
