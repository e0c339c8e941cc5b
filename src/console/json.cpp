// The read-solve loop for scripts: one JSON object per non-empty input line, written when the
// line's search is done, with the fields in a fixed order; and the pieces of that object.
#include "json.h"

#include <chrono>

#include "ahead.h"
#include "console.h"
#include "progress.h"
#include "symmetry/symmetry.h"

static const char *formatName(CubeFormat f) {
    switch (f) {
    case CubeFormat::singmaster:
        return "singmaster";
    case CubeFormat::facelets:
        return "facelets";
    default:
        return "moves";
    }
}

const char *metricName(Metric metric) {
    return metric == Metric::half ? "half" : "quarter";
}

Json lineHead(char *line, ParsedCube &parsed, Metric metric) {
    Json j;
    // Copied before parseCube, which ends the line where a comment starts; taken afterwards,
    // "input" would lose the comment.
    j["input"] = std::string(line);
    parsed = parseCube(line);
    j["format"] = formatName(parsed.format);
    if (metric == Metric::half) j["metric"] = metricName(metric);
    if (!parsed.error.empty()) j["error"] = parsed.error;
    return j;
}

// Joins the move names with single blanks, none before the first: U and R' give "U R'" with length
// 2. The indexes in moves are looked up in the name table of metric, so that field must be set
// before the search reports.
void JsonSearch::solution(const int8_t *moves, int length) {
    std::string text;
    const char *const *names = metric == Metric::half ? htmMv : mv;
    for (int i = 0; i < length; i++) text += std::string(i ? " " : "") + names[moves[i]];
    solutions.push_back(Json{{"moves", text}, {"length", length}});
}

void JsonSearch::depthCompleted(int depth, uint64_t nodes, uint64_t tests) {
    depths.push_back(Json{{"depth", depth}, {"nodes", nodes}, {"tests", tests}});
}

void addSearchFields(Json &j, JsonSearch &collected, const SearchStats &stats, double seconds) {
    j["symmetries"] = symCount(collected.symmetries);
    // Both lists are moved out, so collected cannot fill a second object; call this once the
    // search has returned.
    j["solutions"] = std::move(collected.solutions);
    j["optimal"] = !stats.limitReached && !stats.stopped;
    j["depths"] = std::move(collected.depths);
    j["seconds"] = seconds;
}

std::string jsonText(const Json &j) {
    // The indent -1 keeps the object on one line. The input is echoed byte for byte, and the
    // library's default handler would throw on bytes that are not UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The object of one line, as one line of text.
static std::string jsonLine(char *line, const SearchOptions &search, ProgressLine &progress) {
    ParsedCube parsed;
    Json j = lineHead(line, parsed, search.metric);
    // A refused line keeps just its head: parsed.cube is then the solved cube, not what was typed.
    if (parsed.error.empty()) {
        JsonSearch collect;
        collect.metric = search.metric;
        WithProgress events(collect, progress);
        progress.cubeStarted();
        auto start = std::chrono::steady_clock::now();
        SearchStats stats = solveOptimal(parsed.cube, search, events);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        addSearchFields(j, collect, stats, took.count());
    }
    return jsonText(j) + "\n";
}

int readSolveJson(FILE *in, FILE *out, const ConsoleOptions &options) {
    // One line's progress at a time: with several lines searched at once there is none.
    const int atOnce = options.ahead ? options.ahead : linesAtOnce(in, stderr);
    ProgressLine progress(stderr, atOnce == 1);
    SearchOptions search = options.search;
    search.progress = progress.counter();
    auto write = [&](const std::string &text) {
        std::fwrite(text.data(), 1, text.size(), out);
        // Flushed after each object, so that a script reading through a pipe gets it at once, not
        // when the buffer fills.
        std::fflush(out);
    };
    if (atOnce > 1) {
        solveAhead(
            in, atOnce,
            [&](LineRead r, char *line) {
                // An empty line gives empty text, from which write puts nothing on out.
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
