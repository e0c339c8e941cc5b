// The HTTP server: its address and the Host names it answers to, the routes of the page and the
// API with their methods, the limits of a request, and its life from the bound socket to the
// signal that ends it.
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "connections.h"
#include "page.h"
#include "solve.h"

namespace {

const size_t MAX_BODY = 4096;
const char *const BODY_TOO_LONG = "the body has more than 4096 bytes";

bool isIpv6(const std::string &host) {
    return host.find(':') != std::string::npos;
}

bool isLoopback(const std::string &host) {
    return host == "localhost" || host.rfind("127.", 0) == 0 || host == "::1";
}

bool isWildcard(const std::string &host) {
    return host == "0.0.0.0" || host == "::";
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The Host header values that name this server. A page from any other name, even one that
// resolves to this address (DNS rebinding), must not reach the API. A server on every address
// answers to any address written as such, which no name can stand for.
struct HostCheck {
    std::vector<std::string> names; // as in the header without the port, in lower case
    bool anyAddress = false;
    int port = 0;

    HostCheck(const std::string &host, int p) : port(p) {
        std::string h = lower(host);
        if (isWildcard(h)) {
            anyAddress = true;
            names = {"localhost"};
        } else {
            names = {isIpv6(h) ? "[" + h + "]" : h};
            if (isLoopback(h)) {
                names.push_back("localhost");
                names.push_back(isIpv6(h) ? "[::1]" : "127.0.0.1");
            }
        }
    }

    bool accepts(const std::string &header) const {
        std::string h = lower(header), name = h, portText;
        size_t colon = h.rfind(':');
        if (colon != std::string::npos && h.find(']', colon) == std::string::npos) {
            name = h.substr(0, colon);
            portText = h.substr(colon + 1);
        }
        if (portText.empty() ? port != 80 : portText != std::to_string(port)) return false;
        if (std::find(names.begin(), names.end(), name) != names.end()) return true;
        if (!anyAddress) return false;
        unsigned char address[16];
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), address) == 1;
        return inet_pton(AF_INET, name.c_str(), address) == 1;
    }
};

// The address as a URL's host: an IPv6 address in brackets; a server on every address is
// opened through the loopback address.
std::string urlHost(const std::string &host) {
    if (host == "0.0.0.0") return "127.0.0.1";
    if (host == "::") return "[::1]";
    return isIpv6(host) ? "[" + host + "]" : host;
}

const char *statusText(int status) {
    switch (status) {
    case 400:
        return "malformed request";
    case 413:
        return BODY_TOO_LONG;
    case 414:
        return "the request's path is too long";
    default:
        return "the request failed";
    }
}

} // namespace

int serve(const ConsoleOptions &options) {
    signal(SIGPIPE, SIG_IGN); // a client gone is seen in the failed write instead
    ConnectionLimits limits;
    limits.maxBody = MAX_BODY;
    HttpServer server(limits);
    // Set on the listening socket, which the accepted ones inherit them from: the address can be
    // bound again at once after a restart, but not twice at a time (the library's default,
    // SO_REUSEPORT, would let a second server share the port); and each of the stream's small
    // writes goes out at once instead of waiting for the client's delayed acknowledgement.
    server.set_socket_options([](int sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
    int port = options.servePort;
    errno = 0;
    if (port == 0)
        port = server.bind_to_any_port(options.serveHost);
    else if (!server.bind_to_port(options.serveHost, port))
        port = -1;
    if (port < 0) {
        std::fprintf(stderr, "qtmsolve: cannot listen on %s:%d%s%s\n",
                     urlHost(options.serveHost).c_str(), options.servePort, errno ? ": " : "",
                     errno ? std::strerror(errno) : "");
        return 1;
    }
    server.widenBacklog();
    if (!isLoopback(options.serveHost))
        std::fprintf(stderr,
                     "qtmsolve: warning: serving on %s, which other machines may reach: anyone "
                     "who can reach it can run searches on this machine\n",
                     options.serveHost.c_str());
    if (int status = consoleStartUp(options, stderr)) return status;

    std::map<std::string, const PageFile *> files;
    for (size_t i = 0; i < N_PAGE_FILES; i++) files[pageFiles[i].path] = &pageFiles[i];
    if (files.count("/index.html")) files["/"] = files["/index.html"];
    const HostCheck hosts(options.serveHost, port);
    SearchSlot slot;
    std::mutex randomLock;
    std::mt19937_64 random;
    {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        random.seed(seed);
    }

    server.set_payload_max_length(MAX_BODY);
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"}});
    // Before the body is read: the Host (and the Origin, which a browser sends with every
    // request from a page of another site), then the route and its method.
    server.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &res) {
        // The connection is closed after a refusal, as its body, if any, is left unread.
        auto refuse = [&res](int status, const std::string &why) {
            answerJson(res, status, Json{{"error", why}});
            res.set_header("Connection", "close");
            closeAfterAnswer();
            return httplib::Server::HandlerResponse::Handled;
        };
        // A second one of these could say another thing than the first, which the checks
        // below or the library would not see.
        for (const char *name :
             {"Host", "Origin", "Content-Length", "Transfer-Encoding", "Content-Encoding"})
            if (req.get_header_value_count(name) > 1)
                return refuse(400, std::string("the header ") + name + " is given more than once");
        std::string host = req.get_header_value("Host");
        if (!hosts.accepts(host))
            return refuse(403, "the Host header '" + host + "' does not name this server");
        if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + host)
            return refuse(403, "requests from the page of another site are refused");
        bool reads = req.path == "/api/solve" || req.path == "/api/read";
        bool post = reads || req.path == "/api/stop";
        if (!post && req.path != "/api/random" && req.path != "/api/info" && !files.count(req.path))
            return refuse(404, "there is nothing at " + req.path);
        if (post ? req.method != "POST" : req.method != "GET" && req.method != "HEAD") {
            const char *allowed = post ? "POST" : "GET, HEAD";
            res.set_header("Allow", allowed);
            return refuse(405, req.method + " is not allowed on " + req.path + " (only " + allowed +
                                   ")");
        }
        // Only a solve and a reading read their body; any other request's is left unread.
        bool body =
            req.has_header("Transfer-Encoding") ||
            req.get_header_value("Content-Length").find_first_not_of('0') != std::string::npos;
        if (body && !reads) closeAfterAnswer();
        // Its body, if any, means nothing: answered here, it needs none, so that a client may
        // send it without one, or without a length.
        if (req.path == "/api/stop") {
            answerJson(res, 200, Json{{"stopped", slot.stop("stop")}});
            if (body) res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The body's framing, before a byte of it is read: a body is taken as it is, at most
        // MAX_BODY bytes of it, with a length or in chunks.
        std::string length = req.get_header_value("Content-Length");
        std::string coding = lower(req.get_header_value("Transfer-Encoding"));
        if (req.has_header("Content-Encoding") &&
            lower(req.get_header_value("Content-Encoding")) != "identity")
            return refuse(415, "the body must not be compressed (Content-Encoding '" +
                                   req.get_header_value("Content-Encoding") + "')");
        if (req.has_header("Transfer-Encoding") && coding != "chunked")
            return refuse(400,
                          "the body's Transfer-Encoding must be chunked, not '" + coding + "'");
        if (req.has_header("Transfer-Encoding") && req.has_header("Content-Length"))
            return refuse(400, "a body has either a Content-Length or a Transfer-Encoding");
        if (req.has_header("Content-Length") &&
            (length.empty() || length.find_first_not_of("0123456789") != std::string::npos))
            return refuse(400, "the Content-Length '" + length + "' is no number of bytes");
        if (length.size() > 6 || (!length.empty() && std::stoul(length) > MAX_BODY))
            return refuse(413, BODY_TOO_LONG);
        if (req.method == "POST" && length.empty() && coding.empty())
            return refuse(411, "a body needs a Content-Length (or Transfer-Encoding: chunked)");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) answerJson(res, res.status, Json{{"error", statusText(res.status)}});
    });
    // The library would answer with the exception's text in a header.
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            answerJson(res, 500, Json{{"error", "the server failed to answer the request"}});
        });

    // The body is read here, so that one in chunks is cut off as soon as it passes MAX_BODY;
    // answer gets it whole.
    auto withBody = [](auto answer) {
        return [answer](const httplib::Request &, httplib::Response &res,
                        const httplib::ContentReader &read) {
            std::string body;
            bool over = false;
            bool whole = read([&](const char *data, size_t n) {
                over = body.size() + n > MAX_BODY;
                if (!over) body.append(data, n);
                return !over;
            });
            if (whole) return answer(body, res);
            closeAfterAnswer();
            answerJson(res, over ? 413 : 400,
                       Json{{"error", over ? BODY_TOO_LONG : "the body could not be read"}});
        };
    };
    server.Post("/api/solve", withBody([&](const std::string &body, httplib::Response &res) {
                    answerSolve(body, res, slot, options);
                }));
    server.Post("/api/read", withBody([&](const std::string &body, httplib::Response &res) {
                    answerRead(body, res, options);
                }));
    server.Get("/api/random", [&](const httplib::Request &, httplib::Response &res) {
        CubieCube c;
        {
            std::lock_guard<std::mutex> g(randomLock);
            c = randomCubieCube(random);
        }
        char singmaster[68];
        cubieCubeToString(c, singmaster);
        res.set_header("Cache-Control", "no-store");
        answerJson(res, 200,
                   Json{{"facelets", cubieCubeToFacelets(c)}, {"singmaster", singmaster}});
    });
    // What the page cannot tell from a solve's events before it has one: the metric solved
    // unless a request names one, the metrics whose tables are made (the other one's are made
    // on its first request), and the named goals with what each means and their patterns
    // (none for eo and dr), for its choice of goal.
    server.Get("/api/info", [&](const httplib::Request &, httplib::Response &res) {
        Json loaded = Json::array(), goals = Json::array();
        for (Metric m : {Metric::quarter, Metric::half})
            if (metricStarted(m)) loaded.push_back(metricName(m));
        for (const NamedGoal &g : namedGoals) {
            Json goal{{"name", g.name}, {"meaning", g.meaning}};
            if (std::string p = namedGoalPattern(g.name); !p.empty()) goal["pattern"] = p;
            goals.push_back(goal);
        }
        res.set_header("Cache-Control", "no-store");
        answerJson(res, 200,
                   Json{{"metric", metricName(options.search.metric)},
                        {"loaded", loaded},
                        {"goals", goals}});
    });
    // Every other route that passed the check above is a file of the page.
    server.Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
        const PageFile *f = files.at(req.path);
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char *>(f->data), f->size, f->contentType);
    });

    // SIGINT and SIGTERM go to a thread that waits for them, as every thread started from here
    // on inherits their block: it stops the search, the watcher and the server, which then
    // returns from listening once its threads are done.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread watcher([&] { slot.watch(); });
    std::atomic<bool> listening{true};
    std::thread signals([&] {
        int signal;
        sigwait(&stopSignals, &signal);
        slot.close();
        // Until the server has started listening, stop() finds nothing to stop. A request that
        // is making tables (another metric's, a goal's) cannot be stopped: the process ends
        // without it, as a save of a table is safe to end at any time.
        auto by = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        while (listening) {
            server.stop();
            if (std::chrono::steady_clock::now() > by) {
                std::fflush(stdout);
                _exit(0);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::printf("http://%s:%d/\n", urlHost(options.serveHost).c_str(), port);
    std::fflush(stdout);
    bool ok = server.listen_after_bind();
    listening = false;
    pthread_kill(signals.native_handle(), SIGTERM); // when listening ended by itself
    signals.join();
    watcher.join();
    return ok ? 0 : 1;
}
