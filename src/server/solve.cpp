// POST /api/solve: the request's fields, the slot of the one search a server runs with its
// watcher, and the stream that reports the search as the console would, event by event, while
// it runs on the thread of its request.
#include "solve.h"

#include <atomic>
#include <chrono>

using Clock = std::chrono::steady_clock;

// What a client asked for.
struct SolveRequest {
    std::string cube;
    int32_t subOptLev = -1, symRed = 1;
    Metric metric = Metric::quarter;
    bool hasGoal = false, hasTo = false; // "goal" and "to", read as --goal and --to read them
    Goal goal;
    CubieCube to = idCube;
    std::string toText;
};

// The fields of a request body, or the reason it is none; the metric is the server's unless the
// body names one.
static std::string readSolveRequest(const std::string &body, Metric served, SolveRequest &r) {
    r.metric = served;
    Json j;
    try {
        j = Json::parse(body);
    } catch (const Json::exception &e) {
        // Malformed, or a number past a double's range; the library's reason without its
        // "[json.exception.parse_error.101] " in front.
        std::string why = e.what();
        size_t cut = why.find("] ");
        return "the body is no JSON: " + (cut == std::string::npos ? why : why.substr(cut + 2));
    }
    if (!j.is_object()) return "the body must be a JSON object with the field \"cube\"";
    auto cube = j.find("cube");
    if (cube == j.end() || !cube->is_string()) return "\"cube\" must be a string: one input line";
    r.cube = cube->get<std::string>();
    // As the console reads lines: at most 255 bytes, no line feed inside, nothing to skip.
    if (r.cube.empty()) return "\"cube\" is empty";
    if (r.cube.size() > 255)
        return "\"cube\" has " + std::to_string(r.cube.size()) +
               " bytes; the solver reads at most 255 as one line";
    if (r.cube.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        return "\"cube\" must be one line, without line feeds or NUL characters";
    if (auto mode = j.find("mode"); mode != j.end()) {
        std::string m = mode->is_string() ? mode->get<std::string>() : "";
        if (m == "all")
            r.subOptLev = 0;
        else if (m.size() == 2 && m[0] == '+' && m[1] >= '1' && m[1] <= '9')
            r.subOptLev = m[1] - '0';
        else if (m != "optimal")
            return "\"mode\" must be \"optimal\", \"all\" or \"+1\" to \"+9\"";
    }
    if (auto symmetry = j.find("symmetry"); symmetry != j.end()) {
        if (!symmetry->is_boolean()) return "\"symmetry\" must be true or false";
        r.symRed = symmetry->get<bool>() ? 1 : 0;
    }
    if (auto goal = j.find("goal"); goal != j.end()) {
        if (!goal->is_string() || goal->get<std::string>().empty())
            return "\"goal\" must be a goal's name or a pattern";
        if (std::string why = readGoalText(goal->get<std::string>(), r.goal); !why.empty())
            return why;
        r.hasGoal = true;
    }
    if (auto to = j.find("to"); to != j.end()) {
        if (!to->is_string() || to->get<std::string>().empty())
            return "\"to\" must be a cube: moves, Singmaster or facelets";
        r.toText = to->get<std::string>();
        if (std::string why = readToText(r.toText, "\"to\"", r.to); !why.empty()) return why;
        r.hasTo = true;
    }
    if (auto metric = j.find("metric"); metric != j.end()) {
        std::string m = metric->is_string() ? metric->get<std::string>() : "";
        if (m != metricName(Metric::quarter) && m != metricName(Metric::half))
            return "\"metric\" must be \"quarter\" or \"half\"";
        r.metric = m == metricName(Metric::half) ? Metric::half : Metric::quarter;
    }
    return "";
}

// The line's reading as the cube event gives it: its head, and the position as facelets and in
// Singmaster notation, or the reason it is refused; with a goal the stickers it looks at, with a
// position solved to that position's facelets, for a page to show what matters.
static Json cubeJson(const SolveResult &read, const SolveRequest &request) {
    Json cube = headJson(read);
    if (!read.error.empty()) return cube;
    cube["facelets"] = cubieCubeToFacelets(read.cube);
    char singmaster[68];
    cubieCubeToString(read.cube, singmaster);
    cube["singmaster"] = singmaster;
    if (request.hasGoal) cube["goalStickers"] = goalStickers(request.goal);
    if (request.hasTo) cube["toFacelets"] = cubieCubeToFacelets(request.to);
    return cube;
}

// What the request solves to: its position, if any (its goal's tables are made apart).
static SolveTarget requestTarget(const SolveRequest &request) {
    SolveTarget target;
    target.hasTo = request.hasTo;
    target.to = request.to;
    target.toText = request.toText;
    return target;
}

// The request's line as the console reads a line, at most 255 bytes (readSolveRequest checks),
// the head naming the request's goal and position.
static SolveResult readLine(const SolveRequest &request, Metric metric, const SolveTarget &target) {
    char line[256];
    request.cube.copy(line, request.cube.size());
    line[request.cube.size()] = 0;
    SolveResult read = readLineHead(line, metric, target);
    if (request.hasGoal) read.goal = request.goal.name;
    return read;
}

static std::string eventText(const char *name, const Json &data) {
    return std::string("event: ") + name + "\ndata: " + jsonText(data) + "\n\n";
}

// One accepted line's search: what it needs, the state that its thread, the slot's watcher and
// a stop share, and the stream that its thread and the watcher both write to. A write may wait
// long for a slow client, and so holds only the write lock: a stop never waits for it.
struct SolveJob {
    SolveResult result; // the line's head, and the search's record as it goes
    Json cube;          // the stream's first event
    SearchOptions search;
    SolveTarget target;
    std::shared_ptr<const PreparedGoal> goal; // the target's goal, while the job needs it
    int maxSeconds = 0;

    std::atomic<bool> stopFlag{false};
    std::atomic<uint64_t> nodes{0}; // the bound's nodes so far, for the progress events

    std::mutex stateLock; // for what follows, held for no I/O
    std::string reason;   // why the search was stopped, the first reason given
    int depth = -1;       // the bound being searched
    uint64_t before = 0;
    Clock::time_point started, depthStarted, nextProgress, deadline = Clock::time_point::max();

    std::mutex writeLock;              // for what follows, and for every write to the sink
    httplib::DataSink *sink = nullptr; // while the stream is written
    bool connected = true;

    // With stateLock held.
    void stopLocked(const char *why) {
        if (reason.empty()) reason = why;
        stopFlag = true;
    }
    void stop(const char *why) {
        std::lock_guard<std::mutex> g(stateLock);
        stopLocked(why);
    }
    // With writeLock held: the write fails from the first failed one on.
    void write(const char *name, const Json &data) {
        std::string text = eventText(name, data);
        connected = connected && sink && sink->write(text.data(), text.size());
    }
    void send(const char *name, const Json &data) {
        std::lock_guard<std::mutex> g(writeLock);
        write(name, data);
    }

    // The watcher's look: the time limit, the client, the progress. While a write waits for a
    // slow client, the progress event is left out and the client judged by that write.
    void look() {
        auto now = Clock::now();
        Json progress;
        {
            std::lock_guard<std::mutex> g(stateLock);
            if (now >= deadline) stopLocked("time limit");
            if (depth >= 0 && now >= nextProgress && !stopFlag) {
                double inDepth = std::chrono::duration<double>(now - depthStarted).count();
                uint64_t n = nodes.load(std::memory_order_relaxed);
                progress = Json{{"depth", depth},
                                {"nodes", before + n},
                                {"rate", inDepth > 0 ? static_cast<double>(n) / inDepth : 0.0},
                                {"seconds", std::chrono::duration<double>(now - started).count()}};
                while (nextProgress <= now) nextProgress += std::chrono::milliseconds(250);
            }
        }
        std::unique_lock<std::mutex> g(writeLock, std::try_to_lock);
        if (!g.owns_lock() || !sink) return;
        if (connected && !sink->is_writable()) connected = false;
        if (!connected) return stop("disconnect");
        if (!progress.is_null()) write("progress", progress);
    }
};

// Writes the search's events to the stream, each right after the record has taken it in.
struct StreamEvents : SearchEvents {
    SolveJob &job;
    explicit StreamEvents(SolveJob &j) : job(j) {}
    void started(uint64_t) override {
        job.send("symmetries", Json{{"symmetries", job.result.symmetries}});
    }
    void depthStarted(int d, uint64_t nodesBefore) override {
        std::lock_guard<std::mutex> g(job.stateLock);
        job.depth = d;
        job.before = nodesBefore;
        job.nodes = 0;
        job.depthStarted = Clock::now();
    }
    void solution(const int8_t *, int) override {
        job.send("solution", solutionJson(job.result.solutions.back()));
    }
    void depthCompleted(int, uint64_t, uint64_t) override {
        job.send("depth", depthJson(job.result.depths.back()));
    }
};

bool takeSlot(SearchSlot &slot, const std::shared_ptr<SolveJob> &job) {
    std::unique_lock<std::mutex> g(slot.lock);
    // A search whose client has just gone is noticed within the watcher's 50 ms: so short a
    // wait lets the next request in at once.
    slot.changed.wait_for(g, std::chrono::milliseconds(150),
                          [&] { return !slot.job || slot.closed; });
    if (slot.job || slot.closed) return false;
    slot.job = job;
    return true;
}

void releaseSlot(SearchSlot &slot, const SolveJob *job) {
    {
        std::lock_guard<std::mutex> g(slot.lock);
        if (slot.job.get() != job) return;
        slot.job.reset();
    }
    slot.changed.notify_all();
}

bool SearchSlot::stop(const char *reason) {
    std::lock_guard<std::mutex> g(lock);
    if (job) job->stop(reason);
    return job != nullptr;
}

void SearchSlot::close() {
    {
        std::lock_guard<std::mutex> g(lock);
        closed = true;
        if (job) job->stop("shutdown");
    }
    changed.notify_all();
}

void SearchSlot::watch() {
    std::unique_lock<std::mutex> g(lock);
    while (!closed) {
        changed.wait_for(g, std::chrono::milliseconds(50));
        std::shared_ptr<SolveJob> j = job;
        if (!j) continue;
        g.unlock();
        j->look();
        g.lock();
    }
}

// Runs the job's search on this thread, the request's, writing its events as they come, and at
// the end the object of --json; meanwhile the slot's watcher adds the progress events and stops
// the search when its client goes or its time is up. The slot is given back when the search
// ends. Returns false when the client went away.
static bool streamSearch(SolveJob &job, httplib::DataSink &sink, SearchSlot &slot) {
    {
        std::lock_guard<std::mutex> g(job.stateLock);
        job.started = Clock::now();
        job.nextProgress = job.started + std::chrono::milliseconds(250);
        if (job.maxSeconds) job.deadline = job.started + std::chrono::seconds(job.maxSeconds);
    }
    {
        std::lock_guard<std::mutex> g(job.writeLock);
        job.sink = &sink;
        job.write("cube", job.cube);
    }
    StreamEvents events(job);
    solveResult(job.result, job.search, events, job.target);
    // The search is over: the next may start while its last events are written, so that a
    // client that has read them finds the server free.
    releaseSlot(slot, &job);

    std::string reason;
    {
        std::lock_guard<std::mutex> g(job.stateLock);
        reason = job.reason;
    }
    std::lock_guard<std::mutex> g(job.writeLock);
    if (job.result.stopped) job.write("stopped", Json{{"reason", reason}});
    job.write("done", resultJson(job.result));
    if (job.connected) sink.done();
    job.sink = nullptr;
    return job.connected;
}

void answerJson(httplib::Response &res, int status, const Json &body) {
    res.status = status;
    res.set_content(jsonText(body), "application/json");
}

void answerSolve(const std::string &body, httplib::Response &res, SearchSlot &slot,
                 const ConsoleOptions &options) {
    SolveRequest request;
    std::string error = readSolveRequest(body, options.search.metric, request);
    if (!error.empty()) return answerJson(res, 400, Json{{"error", error}});

    auto job = std::make_shared<SolveJob>();
    job->target = requestTarget(request);
    job->result = readLine(request, request.metric, job->target);
    res.set_header("Cache-Control", "no-store");
    // A refused line is answered at once; it needs no search and so no slot.
    if (!job->result.error.empty()) {
        Json head = headJson(job->result);
        res.set_content(eventText("cube", head) + eventText("done", head), "text/event-stream");
        return;
    }
    job->cube = cubeJson(job->result, request);
    job->search = options.search;
    job->search.metric = request.metric;
    // The big tables are those of the start-up's metric alone.
    job->search.bigTable = options.search.bigTable && request.metric == options.search.metric;
    job->search.subOptLev = request.subOptLev;
    job->search.symRed = request.symRed;
    job->search.progress = &job->nodes;
    job->search.stop = &job->stopFlag;
    job->maxSeconds = options.maxSeconds;
    if (!takeSlot(slot, job)) {
        res.set_header("Retry-After", "1");
        return answerJson(res, 503,
                          Json{{"error", "another search is running; this server runs one "
                                         "search at a time (POST /api/stop ends it)"}});
    }
    // The other metric's tables are made on its first request, and the goal's tables, while the
    // request holds the slot, one request at a time; the last goal is kept so that the next
    // request for it finds them made.
    if (!metricStarted(request.metric)) {
        if (std::string why = consoleStartMetric(options, request.metric, stderr); !why.empty()) {
            releaseSlot(slot, job.get());
            return answerJson(
                res, 500,
                Json{{"error", std::string("the tables of the ") + metricName(request.metric) +
                                   "-turn metric cannot be made: " + why}});
        }
    }
    if (request.hasGoal) {
        static std::shared_ptr<const PreparedGoal> lastGoal;
        if (!lastGoal || lastGoal->goal.name != request.goal.name ||
            lastGoal->metric != request.metric) {
            auto prepared = std::make_shared<PreparedGoal>();
            lastGoal.reset();
            ConsoleOptions inMetric = options;
            inMetric.search.metric = request.metric;
            if (std::string why = makeGoalTables(inMetric, request.goal, *prepared); !why.empty()) {
                releaseSlot(slot, job.get());
                return answerJson(res, 500,
                                  Json{{"error", "the tables of the goal cannot be made: " + why}});
            }
            lastGoal = prepared;
        }
        job->goal = lastGoal;
        job->target.goal = job->goal.get();
    }
    SearchSlot *s = &slot;
    res.set_chunked_content_provider(
        "text/event-stream",
        [job, s](size_t, httplib::DataSink &sink) { return streamSearch(*job, sink, *s); },
        // Also when the stream never started, as when the client left before the headers.
        [job, s](bool) { releaseSlot(*s, job.get()); });
}

void answerRead(const std::string &body, httplib::Response &res, const ConsoleOptions &options) {
    SolveRequest request;
    std::string error = readSolveRequest(body, options.search.metric, request);
    if (!error.empty()) return answerJson(res, 400, Json{{"error", error}});
    answerJson(res, 200,
               cubeJson(readLine(request, request.metric, requestTarget(request)), request));
}
