// The server's solve requests: the fields of a request, the one search a server runs at a time
// and the stream of events (Server-Sent Events) that reports it.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "console/console.h"
#include "console/json.h"

struct SolveJob;

// The search of the server, one at a time: a request takes the slot for its search and gives it
// back when the search has ended.
class SearchSlot {
  public:
    // Asks the running search to stop for the reason given ("stop"); true when a search was
    // running.
    bool stop(const char *reason);
    // Stops the running search, refuses every later request and ends watch: the server is
    // stopping.
    void close();
    // Looks at the running search every 50 ms until close: whether its client is still there
    // (else it is stopped), whether its time is up, and whether a progress event is due. Run on
    // a thread of its own, so that the search runs on the thread of its request.
    void watch();

  private:
    friend bool takeSlot(SearchSlot &, const std::shared_ptr<SolveJob> &);
    friend void releaseSlot(SearchSlot &, const SolveJob *);
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<SolveJob> job; // the running search, if any
    bool closed = false;
};

// Answers POST /api/solve: 400 with the reason for a body that is no request, the two events of
// a refused line, 503 while another search runs, 500 when the tables of the request's metric
// or goal cannot be made (the other metric's are made on its first request), else the stream
// of the search.
void answerSolve(const std::string &body, httplib::Response &res, SearchSlot &slot,
                 const ConsoleOptions &options);

// Answers POST /api/read: the line of the body (which is read as a solve's) as the first event
// of its solve would give it, without a search.
void answerRead(const std::string &body, httplib::Response &res, const ConsoleOptions &options);

// A response of the API: the object as its body.
void answerJson(httplib::Response &res, int status, const Json &body);
