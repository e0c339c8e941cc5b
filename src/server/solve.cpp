// POST /api/solve: the request's fields, the slot of the one search a server runs, and the
// stream that reports the search as the console would, event by event, while it runs: the
// search on a thread of its own, the stream written by the thread of the request.
#include "solve.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "symmetry/symmetry.h"

using Clock = std::chrono::steady_clock;

// What a client asked for.
struct SolveRequest {
    std::string cube;
    int32_t subOptLev = -1, symRed = 1;
};

// The fields of a request body, or the reason it is none.
static std::string readSolveRequest(const std::string &body, SolveRequest &r) {
    Json j;
    try {
        j = Json::parse(body);
    } catch (const Json::parse_error &e) {
        return std::string("the body is no JSON: ") + e.what();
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
    return "";
}

static std::string eventText(const char *name, const Json &data) {
    return std::string("event: ") + name + "\ndata: " + jsonText(data) + "\n\n";
}

// One accepted line's search and what it has reported that the stream has not written yet.
struct SolveJob {
    Json head; // the object's first fields
    CubieCube cube;
    SearchOptions search;
    int maxSeconds = 0;

    std::atomic<bool> stopFlag{false};
    std::atomic<uint64_t> nodes{0}; // the bound's nodes so far, for the progress events

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> events; // written in this order
    bool finished = false;
    std::string reason; // why the search was stopped, the first reason given
    int depth = -1;     // the bound being searched
    uint64_t before = 0;
    Clock::time_point started, depthStarted;

    void stop(const char *why) {
        std::lock_guard<std::mutex> g(lock);
        if (reason.empty()) reason = why;
        stopFlag = true;
    }
    void push(const char *name, const Json &data) {
        {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(eventText(name, data));
        }
        wake.notify_all();
    }
};

// Forwards the search's events to the stream as it collects the object's fields.
struct StreamEvents : JsonSearch {
    SolveJob &job;
    explicit StreamEvents(SolveJob &j) : job(j) {}
    void started(uint64_t s) override {
        JsonSearch::started(s);
        job.push("symmetries", Json{{"symmetries", symCount(s)}});
    }
    void depthStarted(int d, uint64_t nodesBefore) override {
        std::lock_guard<std::mutex> g(job.lock);
        job.depth = d;
        job.before = nodesBefore;
        job.nodes = 0;
        job.depthStarted = Clock::now();
    }
    void solution(const int8_t *moves, int length) override {
        JsonSearch::solution(moves, length);
        job.push("solution", solutions.back());
    }
    void depthCompleted(int d, uint64_t n, uint64_t t) override {
        JsonSearch::depthCompleted(d, n, t);
        job.push("depth", depths.back());
    }
};

bool takeSlot(SearchSlot &slot, const std::shared_ptr<SolveJob> &job) {
    std::unique_lock<std::mutex> g(slot.lock);
    // A search whose client has just gone is noticed within the stream's 50 ms look at its
    // connection: so short a wait lets the next request in at once.
    slot.freed.wait_for(g, std::chrono::milliseconds(150),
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
    slot.freed.notify_all();
}

bool SearchSlot::stop(const char *reason) {
    std::lock_guard<std::mutex> g(lock);
    if (job) job->stop(reason);
    return job != nullptr;
}

void SearchSlot::close() {
    std::lock_guard<std::mutex> g(lock);
    closed = true;
    if (job) job->stop("shutdown");
}

// Runs the job's search on a thread and writes its events as they come, a progress event four
// times a second, and at the end the object of --json. Every 50 ms it looks whether the client
// is still there (else the search is stopped) and whether the time limit has passed. Returns
// false when the client went away.
static bool streamSearch(SolveJob &job, httplib::DataSink &sink) {
    bool connected = true;
    auto write = [&](const std::string &text) {
        connected = connected && sink.write(text.data(), text.size());
    };
    Json cube = job.head;
    cube["facelets"] = cubieCubeToFacelets(job.cube);
    char singmaster[68];
    cubieCubeToString(job.cube, singmaster);
    cube["singmaster"] = singmaster;
    write(eventText("cube", cube));

    job.started = Clock::now();
    StreamEvents events(job);
    SearchStats stats{};
    std::thread search([&] {
        stats = solveOptimal(job.cube, job.search, events);
        {
            std::lock_guard<std::mutex> g(job.lock);
            job.finished = true;
        }
        job.wake.notify_all();
    });
    const auto quarter = std::chrono::milliseconds(250), look = std::chrono::milliseconds(50);
    const auto deadline = job.maxSeconds ? job.started + std::chrono::seconds(job.maxSeconds)
                                         : Clock::time_point::max();
    auto nextProgress = job.started + quarter;
    std::unique_lock<std::mutex> g(job.lock);
    for (;;) {
        job.wake.wait_until(g, std::min(Clock::now() + look, nextProgress),
                            [&] { return job.finished || !job.events.empty(); });
        std::deque<std::string> ready;
        ready.swap(job.events);
        bool finished = job.finished;
        Json progress;
        auto now = Clock::now();
        if (!finished && job.depth >= 0 && now >= nextProgress) {
            double inDepth = std::chrono::duration<double>(now - job.depthStarted).count();
            uint64_t n = job.nodes.load(std::memory_order_relaxed);
            progress = Json{{"depth", job.depth},
                            {"nodes", job.before + n},
                            {"rate", inDepth > 0 ? static_cast<double>(n) / inDepth : 0.0},
                            {"seconds", std::chrono::duration<double>(now - job.started).count()}};
            while (nextProgress <= now) nextProgress += quarter;
        }
        g.unlock();
        for (const std::string &e : ready) write(e);
        if (!progress.is_null()) write(eventText("progress", progress));
        if (connected && !sink.is_writable()) connected = false;
        if (!connected) job.stop("disconnect");
        if (now >= deadline) job.stop("time limit");
        if (finished) break;
        g.lock();
    }
    search.join();
    std::chrono::duration<double> took = Clock::now() - job.started;
    if (stats.stopped) {
        std::lock_guard<std::mutex> r(job.lock);
        write(eventText("stopped", Json{{"reason", job.reason}}));
    }
    Json done = job.head;
    addSearchFields(done, events, stats, took.count());
    write(eventText("done", done));
    if (connected) sink.done();
    return connected;
}

void answerJson(httplib::Response &res, int status, const Json &body) {
    res.status = status;
    res.set_content(jsonText(body), "application/json");
}

void answerSolve(const httplib::Request &req, httplib::Response &res, SearchSlot &slot,
                 const ConsoleOptions &options) {
    SolveRequest request;
    std::string error = readSolveRequest(req.body, request);
    if (!error.empty()) return answerJson(res, 400, Json{{"error", error}});

    auto job = std::make_shared<SolveJob>();
    char line[256];
    request.cube.copy(line, request.cube.size());
    line[request.cube.size()] = 0;
    ParsedCube parsed;
    job->head = lineHead(line, parsed);
    res.set_header("Cache-Control", "no-store");
    // A refused line is answered at once; it needs no search and so no slot.
    if (!parsed.error.empty()) {
        res.set_content(eventText("cube", job->head) + eventText("done", job->head),
                        "text/event-stream");
        return;
    }
    job->cube = parsed.cube;
    job->search = options.search;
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
    SearchSlot *s = &slot;
    res.set_chunked_content_provider(
        "text/event-stream",
        [job, s](size_t, httplib::DataSink &sink) {
            bool connected = streamSearch(*job, sink);
            releaseSlot(*s, job.get());
            return connected;
        },
        // Also when the stream never started, as when the client left before the headers.
        [job, s](bool) { releaseSlot(*s, job.get()); });
}
