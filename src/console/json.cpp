// The read-solve loop for scripts: one JSON object per non-empty input line, written when the
// line's search is done, with the fields in a fixed order; and the pieces of that object.
#include "json.h"

#include "ahead.h"
#include "console.h"
#include "progress.h"

Json headJson(const SolveResult &r) {
    Json j;
    j["input"] = r.input;
    j["format"] = formatName(r.format);
    if (r.metric == Metric::half) j["metric"] = metricName(r.metric);
    if (!r.goal.empty()) j["goal"] = r.goal;
    if (!r.to.empty()) j["to"] = r.to;
    if (!r.error.empty()) j["error"] = r.error;
    return j;
}

Json solutionJson(const SolutionRecord &s) {
    return Json{{"moves", s.text}, {"length", s.moves.size()}};
}

Json depthJson(const DepthRecord &d) {
    return Json{{"depth", d.depth}, {"nodes", d.nodes}, {"tests", d.tests}};
}

Json resultJson(const SolveResult &r) {
    Json j = headJson(r);
    if (!r.error.empty()) return j;
    j["symmetries"] = r.symmetries;
    Json solutions = Json::array(), depths = Json::array();
    for (const SolutionRecord &s : r.solutions) solutions.push_back(solutionJson(s));
    for (const DepthRecord &d : r.depths) depths.push_back(depthJson(d));
    j["solutions"] = std::move(solutions);
    j["optimal"] = r.optimal;
    j["depths"] = std::move(depths);
    j["seconds"] = r.seconds;
    return j;
}

std::string jsonText(const Json &j) {
    // The indent -1 keeps the object on one line. The input is echoed byte for byte, and the
    // library's default handler would throw on bytes that are not UTF-8.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The object of one line, as one line of text.
static std::string jsonLine(char *line, const SearchOptions &search, const SolveTarget &target,
                            ProgressLine &progress) {
    SolveResult result = readLineHead(line, search.metric, target);
    if (result.error.empty()) {
        SearchEvents none;
        WithProgress events(none, progress);
        progress.cubeStarted();
        solveResult(result, search, events, target);
    }
    return jsonText(resultJson(result)) + "\n";
}

int readSolveJson(FILE *in, FILE *out, const ConsoleOptions &options, const SolveTarget &target) {
    // One line's progress at a time: with several lines searched at once there is none.
    const int atOnce = options.ahead ? options.ahead : linesAtOnce(in, stderr);
    ProgressLine progress(stderr, atOnce == 1);
    SearchOptions search = options.search;
    search.progress = progress.counter();
    auto write = [&](const std::string &text) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    };
    if (atOnce > 1) {
        solveAhead(
            in, atOnce,
            [&](LineRead r, char *line) {
                return r == LineRead::line ? jsonLine(line, search, target, progress)
                                           : std::string();
            },
            write);
        return 0;
    }
    char line[256];
    for (;;) {
        LineRead r = readCubeLine(in, line);
        if (r == LineRead::end) return 0;
        if (r == LineRead::line) write(jsonLine(line, search, target, progress));
    }
}
