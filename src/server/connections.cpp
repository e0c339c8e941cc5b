// The connections of the server: the waiting room, where one thread polls every connection
// whose request is still arriving; the pool of threads that answer whole requests through the
// HTTP library, over a stream of our own with deadlines; and the end of it all at shutdown.
#include "connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const size_t MAX_HEADERS = 16384; // bytes of a request line and headers
const size_t READ_SIZE = 16384;
// How long, and how much, of what a client still sends after its answer is read and dropped
// before its connection is closed: closed with bytes unread, it would be reset, and the client
// could lose the answer.
const auto DRAIN_TIME = std::chrono::milliseconds(1000);
const size_t DRAIN_BYTES = 65536;
const auto SHUTDOWN_GRACE = std::chrono::milliseconds(500);
const auto POLL_SLICE = std::chrono::milliseconds(100);

size_t headersEnd(const std::string &b) {
    size_t crlf = b.find("\r\n\r\n"), lf = b.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
    return crlf < lf ? crlf + 4 : lf + 2;
}

bool sameName(const std::string &line, size_t colon, const char *name) {
    size_t n = std::strlen(name);
    if (colon != n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
    return true;
}

// The value in lower case, without the blanks around it.
std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    std::string t = a == std::string::npos ? "" : s.substr(a, b - a + 1);
    for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

// Whether a chunked body that starts at `at` has ended (or holds more than maxBody bytes of
// data, or is malformed: either way the library reads no further).
bool chunkedArrived(const std::string &b, size_t at, size_t maxBody) {
    size_t data = 0;
    for (;;) {
        size_t nl = b.find('\n', at);
        if (nl == std::string::npos) return b.size() - at > 256;
        size_t size = 0, p = at;
        for (; p < nl && std::isxdigit(static_cast<unsigned char>(b[p])); p++) {
            int digit = std::isdigit(static_cast<unsigned char>(b[p])) ? b[p] - '0'
                                                                       : (b[p] | 0x20) - 'a' + 10;
            size = size * 16 + static_cast<size_t>(digit);
            if (size > maxBody) return true;
        }
        if (p == at) return true;
        if (size == 0) { // trailer lines up to an empty one
            for (size_t q = nl + 1;;) {
                size_t e = b.find('\n', q);
                if (e == std::string::npos) return false;
                if (e == q || (e == q + 1 && b[q] == '\r')) return true;
                q = e + 1;
            }
        }
        data += size;
        if (data > maxBody) return true;
        at = nl + 1 + size;
        if (at >= b.size()) return false;
        if (b[at] == '\r') {
            if (at + 1 >= b.size()) return false;
            at++;
        }
        if (b[at] != '\n') return true;
        at++;
    }
}

} // namespace

bool requestArrived(const std::string &b, size_t maxBody, bool &headersDone) {
    size_t end = headersEnd(b);
    headersDone = end != std::string::npos;
    if (!headersDone) return false;
    int lengths = 0;
    bool chunked = false, otherCoding = false, expect = false;
    std::string length;
    for (size_t at = b.find('\n') + 1; at < end;) {
        size_t nl = b.find('\n', at);
        std::string line = b.substr(at, nl - at);
        at = nl + 1;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = trimmed(line.substr(colon + 1));
        if (sameName(line, colon, "content-length")) {
            lengths++;
            length = value;
        } else if (sameName(line, colon, "transfer-encoding")) {
            (value == "chunked" ? chunked : otherCoding) = true;
        } else if (sameName(line, colon, "expect")) {
            expect = true;
        }
    }
    if (expect || otherCoding || lengths > 1 || (chunked && lengths)) return true;
    if (chunked) return chunkedArrived(b, end, maxBody);
    if (!lengths) return true;
    if (length.empty() || length.size() > 6 ||
        length.find_first_not_of("0123456789") != std::string::npos)
        return true;
    size_t n = std::stoul(length);
    return n > maxBody || b.size() >= end + n;
}

namespace {

// The end of the server, which every wait and every write looks at: from then on reads fail
// and writes have SHUTDOWN_GRACE left.
struct Ending {
    std::atomic<Clock::rep> by{Clock::time_point::max().time_since_epoch().count()};
    Clock::time_point when() const { return Clock::time_point(Clock::duration(by.load())); }
    bool begun() const { return when() != Clock::time_point::max(); }
};

void closeNow(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Waits until the socket is ready for events or the limit (or the end of the server) passes,
// in slices, so that the end is noticed; false when the time is up.
bool waitFor(int fd, short events, Clock::time_point limit, const Ending &ending) {
    for (;;) {
        auto now = Clock::now();
        auto until = std::min(limit, ending.when());
        if (now >= until) return false;
        auto slice = std::min<Clock::duration>(until - now, POLL_SLICE);
        pollfd p{fd, events, 0};
        int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        if (::poll(&p, 1, ms) > 0) return true;
    }
}

std::string address(const sockaddr_storage &a, int &port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        auto *v4 = reinterpret_cast<const sockaddr_in *>(&a);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
        auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    return text;
}

// A connection as the HTTP library reads and writes it: first the bytes the waiting room has
// read, then the socket. A read fails once its deadline has passed, whatever trickles in; a
// write fails when its client takes nothing for the stall time; both fail at the end of the
// server, writes after a grace.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(int fd, std::string bytes, Clock::time_point readBy,
                     const ConnectionLimits &limits, const Ending &ending)
        : fd(fd), bytes(std::move(bytes)), readBy(readBy), limits(limits), ending(ending) {}

    bool is_readable() const override {
        pollfd p{fd, POLLIN, 0};
        return at < bytes.size() || ::poll(&p, 1, 0) > 0;
    }
    // Whether the client is still there: it has not closed its end (a full buffer is no
    // reason; the write waits).
    bool is_writable() const override {
        pollfd p{fd, POLLRDHUP, 0};
        return !failed && (::poll(&p, 1, 0) == 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
    }
    ssize_t read(char *ptr, size_t size) override {
        if (at < bytes.size()) {
            size_t n = std::min(size, bytes.size() - at);
            std::memcpy(ptr, bytes.data() + at, n);
            at += n;
            return static_cast<ssize_t>(n);
        }
        for (;;) {
            if (ending.begun()) return -1;
            ssize_t n = ::recv(fd, ptr, size, MSG_DONTWAIT);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
            if (!waitFor(fd, POLLIN, readBy, ending)) return -1;
        }
    }
    ssize_t write(const char *ptr, size_t size) override {
        size_t done = 0;
        auto progress = Clock::now();
        while (done < size && !failed) {
            ssize_t n = ::send(fd, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<size_t>(n);
                progress = Clock::now();
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                failed = true;
            } else if (!waitFor(fd, POLLOUT, progress + limits.stall, ending)) {
                failed = true;
            }
        }
        return failed ? -1 : static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0) ip = address(a, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        sockaddr_storage a{};
        socklen_t n = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0) ip = address(a, port);
    }
    socket_t socket() const override { return fd; }

    // What the waiting room read beyond the request: the start of the next one.
    std::string rest() const { return bytes.substr(at); }

    bool failed = false;
    bool closeAfter = false; // set by closeAfterAnswer

  private:
    int fd;
    std::string bytes;
    size_t at = 0;
    Clock::time_point readBy;
    const ConnectionLimits &limits;
    const Ending &ending;
};

thread_local ConnectionStream *answering = nullptr;

// A connection in the waiting room: what it has sent so far, and until when it may send the
// rest. A draining one is only read, and dropped, until it closes or its time is up.
struct Waiting {
    int fd;
    std::string bytes;
    Clock::time_point deadline;
    bool headers = false;
    bool draining = false;
    size_t drained = 0;
    int served = 0; // requests answered on it
};

// A fixed answer from the waiting room, where no thread of the HTTP library is at hand: sent if
// the socket takes it at once.
void answerAndClose(int fd, int status, const char *reason, const char *why) {
    std::string body = std::string("{\"error\":\"") + why + "\"}";
    std::string text =
        "HTTP/1.1 " + std::to_string(status) + " " + reason +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    (void)!::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    closeNow(fd);
}

} // namespace

// The waiting room and the pool, with the one lock that guards both queues.
class Connections {
  public:
    Connections(HttpServer &server, const ConnectionLimits &limits)
        : server(server), limits(limits) {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Connections() {
        shutdown();
        ::close(wake[0]);
        ::close(wake[1]);
    }

    // The threads, started when the server starts listening, so that they inherit what the
    // caller has set up for its threads by then (the signals it blocks).
    void start() {
        door = std::thread([this] { doorLoop(); });
        for (int i = 0; i < limits.threads; i++) pool.emplace_back([this] { poolLoop(); });
    }

    // A new connection, or one whose answer is written: into the waiting room.
    void wait(Waiting w) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (stopping) {
                closeNow(w.fd);
                return;
            }
            arriving.push_back(std::move(w));
        }
        poke();
    }
    void arrive(int fd) { wait(Waiting{fd, "", Clock::now() + limits.head}); }

    // Closes every waiting connection at once, gives the answers being written the grace, and
    // returns when every thread has ended.
    void shutdown() {
        {
            std::lock_guard<std::mutex> g(lock);
            if (stopping) return;
            stopping = true;
            ending.by = (Clock::now() + SHUTDOWN_GRACE).time_since_epoch().count();
        }
        poke();
        ready.notify_all();
        if (door.joinable()) door.join();
        for (auto &t : pool) t.join();
        for (auto &r : readyQueue) closeNow(r.fd);
    }

  private:
    void poke() {
        char c = 1;
        (void)!::write(wake[1], &c, 1);
    }

    void doorLoop() {
        std::vector<Waiting> room;
        std::vector<pollfd> fds;
        char buffer[READ_SIZE];
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (stopping) break;
                for (auto &w : arriving) room.push_back(std::move(w));
                arriving.clear();
            }
            // A room full of clients that send nothing cannot keep a new one out.
            while (room.size() > static_cast<size_t>(limits.waiting)) {
                auto oldest = std::min_element(room.begin(), room.end(), [](auto &a, auto &b) {
                    return a.deadline < b.deadline;
                });
                closeNow(oldest->fd);
                room.erase(oldest);
            }
            fds.assign(1, pollfd{wake[0], POLLIN, 0});
            auto next = Clock::now() + std::chrono::seconds(1);
            for (auto &w : room) {
                fds.push_back(pollfd{w.fd, POLLIN, 0});
                next = std::min(next, w.deadline);
            }
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait.count())));
            if (fds[0].revents)
                while (::read(wake[0], buffer, sizeof buffer) > 0) {
                }
            auto now = Clock::now();
            std::vector<Waiting> kept;
            for (size_t i = 0; i < room.size(); i++) {
                Waiting &w = room[i];
                if (fds[i + 1].revents && !take(w, buffer, now)) continue;
                if (now >= w.deadline) {
                    if (w.bytes.empty() || w.draining)
                        closeNow(w.fd); // an idle kept-alive connection, or one drained
                    else
                        answerAndClose(w.fd, 408, "Request Timeout",
                                       w.headers ? "the body did not arrive in time"
                                                 : "the request did not arrive in time");
                    continue;
                }
                kept.push_back(std::move(w));
            }
            room = std::move(kept);
        }
        for (auto &w : room) closeNow(w.fd);
        std::lock_guard<std::mutex> g(lock);
        for (auto &w : arriving) closeNow(w.fd);
        arriving.clear();
    }

    // Reads what a waiting connection has sent and hands it over once its request is whole;
    // false when it has left the room (handed over or closed).
    bool take(Waiting &w, char *buffer, Clock::time_point now) {
        bool open = true;
        for (;;) {
            ssize_t n = ::recv(w.fd, buffer, READ_SIZE, MSG_DONTWAIT);
            if (n > 0) {
                if (w.draining) {
                    w.drained += static_cast<size_t>(n);
                    if (w.drained <= DRAIN_BYTES) continue;
                } else {
                    w.bytes.append(buffer, static_cast<size_t>(n));
                    if (w.bytes.size() <= MAX_HEADERS + limits.maxBody + READ_SIZE) continue;
                    break;
                }
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else if (n < 0 && errno == EINTR) {
                continue;
            }
            open = false; // closed by the client, failed, or drained enough
            break;
        }
        if (w.draining) {
            if (!open) closeNow(w.fd);
            return open;
        }
        bool headers = false;
        // A client may close its end once its request is sent, and still read the answer.
        if (requestArrived(w.bytes, limits.maxBody, headers)) {
            handOver(std::move(w));
            return false;
        }
        if (!open) {
            closeNow(w.fd);
            return false;
        }
        if (headers && !w.headers) {
            w.headers = true;
            w.deadline = now + limits.body;
        }
        if (!headers && w.bytes.size() > MAX_HEADERS) {
            answerAndClose(w.fd, 431, "Request Header Fields Too Large",
                           "the request line and headers pass 16384 bytes");
            return false;
        }
        return true;
    }

    void handOver(Waiting w) {
        {
            std::lock_guard<std::mutex> g(lock);
            readyQueue.push_back(std::move(w));
        }
        ready.notify_one();
    }

    void poolLoop() {
        for (;;) {
            Waiting w;
            {
                std::unique_lock<std::mutex> g(lock);
                ready.wait(g, [&] { return stopping || !readyQueue.empty(); });
                if (stopping) return;
                w = std::move(readyQueue.front());
                readyQueue.pop_front();
            }
            answerOne(std::move(w));
        }
    }

    // Answers the request that has arrived, then puts the connection back into the room, for
    // its next request or to be drained.
    void answerOne(Waiting w) {
        ConnectionStream stream(w.fd, std::move(w.bytes), Clock::now() + limits.body, limits,
                                ending);
        answering = &stream;
        bool closed = false;
        bool last = ++w.served >= limits.perConnection || ending.begun();
        bool ok = server.answer(stream, last, closed);
        answering = nullptr;
        if (!ok || stream.failed || ending.begun()) {
            closeNow(w.fd);
            return;
        }
        Waiting next{w.fd, "", Clock::now() + limits.head};
        next.served = w.served;
        if (closed || last || stream.closeAfter) {
            ::shutdown(w.fd, SHUT_WR);
            next.draining = true;
            next.deadline = Clock::now() + DRAIN_TIME;
            return wait(std::move(next));
        }
        next.bytes = stream.rest();
        bool headers = false;
        if (!next.bytes.empty() && requestArrived(next.bytes, limits.maxBody, headers))
            return answerOne(std::move(next)); // the next request came with this one
        wait(std::move(next));
    }

    HttpServer &server;
    const ConnectionLimits limits;
    Ending ending;
    int wake[2];
    std::mutex lock;
    std::condition_variable ready;
    std::vector<Waiting> arriving;
    std::deque<Waiting> readyQueue;
    bool stopping = false;
    std::thread door;
    std::vector<std::thread> pool;
};

HttpServer::HttpServer(const ConnectionLimits &limits)
    : connections(std::make_unique<Connections>(*this, limits)) {
    // The library's accept loop hands each connection to this queue, which passes it on to the
    // waiting room at once; when the loop ends, the queue's shutdown ends the connections.
    struct Handing : httplib::TaskQueue {
        Connections &connections;
        explicit Handing(Connections &c) : connections(c) {}
        void enqueue(std::function<void()> fn) override { fn(); }
        void shutdown() override { connections.shutdown(); }
    };
    new_task_queue = [this] {
        connections->start();
        return new Handing(*connections);
    };
    set_keep_alive_max_count(static_cast<size_t>(limits.perConnection));
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.head).count());
}

HttpServer::~HttpServer() = default;

void HttpServer::widenBacklog() {
    ::listen(svr_sock_, SOMAXCONN);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    connections->arrive(sock);
    return true;
}

bool HttpServer::answer(httplib::Stream &stream, bool last, bool &closed) {
    return process_request(stream, last, closed, nullptr);
}

void closeAfterAnswer() {
    if (answering) answering->closeAfter = true;
}
