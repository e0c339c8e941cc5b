// The server's connections, kept apart from the threads that answer requests: a connection
// waits for its whole request without a thread, within deadlines that a trickle does not
// renew; then a thread of a bounded pool answers it through the HTTP library; a kept-alive
// connection waits for its next request the same way. At the end every connection is closed
// within half a second.
#pragma once

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>

struct ConnectionLimits {
    // From a connection's start, or its last answer, to the end of a request's headers.
    std::chrono::milliseconds head{5000};
    // From the end of the headers to the end of the body.
    std::chrono::milliseconds body{5000};
    // An answer's write that makes no progress for so long fails: its client reads no more.
    std::chrono::milliseconds stall{10000};
    // A body announced longer is not waited for: the routes refuse it without reading it.
    size_t maxBody = 4096;
    int threads = 16;        // the threads that answer requests whose bytes are all there
    int waiting = 768;       // connections waiting at most; the one waiting longest makes room
    int perConnection = 100; // requests on one connection, then it is closed
};

class Connections;

// The HTTP library's server with its connections handled as above.
class HttpServer : public httplib::Server {
  public:
    explicit HttpServer(const ConnectionLimits &limits);
    ~HttpServer() override;
    // After binding: lets the kernel queue as many new connections as it allows (the library
    // asks for 5, which a burst of connections passes).
    void widenBacklog();

  private:
    friend class Connections;
    bool process_and_close_socket(socket_t sock) override;
    bool answer(httplib::Stream &stream, bool last, bool &closed);
    std::unique_ptr<Connections> connections;
};

// The connection of the request being answered on this thread is closed after the answer: its
// body, if any, is left unread (what the client still sends is read for a moment and dropped,
// so that the answer reaches it).
void closeAfterAnswer();

// Whether the bytes hold a request that the HTTP library can read without waiting: its
// headers and, when they announce one of at most maxBody bytes, its body. headersDone tells
// whether the headers have ended. A request that no waiting makes readable (a body announced
// longer than maxBody, a body after "Expect: 100-continue", framing the library refuses) is
// whole as soon as its headers are.
bool requestArrived(const std::string &bytes, size_t maxBody, bool &headersDone);
