// Lines solved ahead: a reader thread, a few solving threads that each take the next line not
// yet taken, and the calling thread, which writes the texts in input order.
#include "ahead.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

int linesAtOnce(FILE *in, FILE *err) {
    return isatty(fileno(in)) || isatty(fileno(err)) ? 1 : SOLVE_AHEAD;
}

namespace {

struct Read {
    LineRead read;
    std::string line, text;
    bool taken = false, done = false;
};

} // namespace

void solveAhead(FILE *in, int atOnce, const std::function<std::string(LineRead, char *)> &solve,
                const std::function<void(const std::string &)> &write) {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Read> reads; // not yet written, in input order; references stay valid at the ends
    bool readAll = false;
    const size_t maxPending = 2 * static_cast<size_t>(atOnce) + 8;

    // The reader blocks in its read without the lock, so that the texts done meanwhile are
    // written: a program that feeds lines and waits for their answers is answered.
    std::thread reader([&] {
        char line[256];
        for (;;) {
            LineRead r = readCubeLine(in, line);
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return reads.size() < maxPending; });
            reads.push_back({r, r == LineRead::line ? line : "", "", false, false});
            readAll = r == LineRead::end;
            changed.notify_all();
            if (readAll) return;
        }
    });
    std::vector<std::thread> solvers;
    for (int w = 0; w < atOnce; w++)
        solvers.emplace_back([&] {
            std::unique_lock<std::mutex> g(lock);
            for (;;) {
                Read *next = nullptr;
                changed.wait(g, [&] {
                    for (Read &r : reads)
                        if (!r.taken) {
                            next = &r;
                            return true;
                        }
                    return readAll;
                });
                if (!next) return;
                next->taken = true;
                g.unlock();
                std::string text = solve(next->read, next->line.data());
                g.lock();
                next->text = std::move(text);
                next->done = true;
                changed.notify_all();
            }
        });

    std::unique_lock<std::mutex> g(lock);
    for (bool end = false; !end;) {
        changed.wait(g, [&] { return !reads.empty() && reads.front().done; });
        Read front = std::move(reads.front());
        reads.pop_front();
        changed.notify_all();
        g.unlock();
        write(front.text);
        end = front.read == LineRead::end;
        g.lock();
    }
    g.unlock();
    reader.join();
    for (auto &t : solvers) t.join();
}

std::string printedBy(const std::function<void(FILE *)> &body) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    if (!f) throw std::bad_alloc();
    body(f);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}
