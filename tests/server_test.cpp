// Tests of the server module's waiting room: when the bytes of a request have all arrived, so
// that a thread may take it without waiting for its client.
#include <gtest/gtest.h>

#include <string>

#include "server/connections.h"

namespace {

const size_t MAX_BODY = 4096;

bool arrived(const std::string &bytes, bool *headersDone = nullptr) {
    bool headers = false;
    bool whole = requestArrived(bytes, MAX_BODY, headers);
    if (headersDone) *headersDone = headers;
    return whole;
}

// Each request whole has arrived, and no piece of it shorter: the headers have ended from their
// empty line on, the request once its body is there.
TEST(RequestArrivedTest, OnlyTheWholeRequestHasArrived) {
    struct Case {
        std::string request;
        size_t headers; // the length of the request line and headers
    };
    const std::string post = "POST /api/solve HTTP/1.1\r\n";
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", 27},
        {post + "Content-Length: 15\r\n\r\n{\"cube\": \"R U\"}", 48},
        // Bare line feeds, a name in lower case, no blank after the colon.
        {post + "content-length:15\n\n{\"cube\": \"R U\"}", 45},
        // Chunks, one with an extension, a size in upper case, and trailer lines.
        {post + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"cu\r\nB;x=1\r\nbe\": \"R U\"}\r\n0\r\n\r\n",
         56},
        {post + "Transfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\nX-Sum: 1\r\nX-End: 2\r\n\r\n",
         56},
        {post + "Transfer-Encoding: chunked\n\n3\nabc\n0\n\n", 54},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        for (size_t n = 0; n < c.request.size(); n++) {
            bool headers = true;
            EXPECT_FALSE(arrived(c.request.substr(0, n), &headers)) << n;
            EXPECT_EQ(headers, n >= c.headers) << n;
        }
        bool headers = false;
        EXPECT_TRUE(arrived(c.request, &headers));
        EXPECT_TRUE(headers);
        // With the start of the next request behind it (a client that sends the next at once).
        EXPECT_TRUE(arrived(c.request + "GET / HT"));
    }
}

// A request that no more bytes make readable by the HTTP library (a body past the limit, one
// that waits for "100 Continue", framing that is refused) is whole at the end of its headers.
TEST(RequestArrivedTest, BodiesNotToWaitForAreWholeWithTheirHeaders) {
    const std::string post = "POST /api/solve HTTP/1.1\r\n";
    const std::string cases[] = {
        post + "Content-Length: 4097\r\n\r\n",
        post + "Content-Length: 99999999999\r\n\r\n",
        post + "Expect: 100-continue\r\nContent-Length: 15\r\n\r\n",
        post + "Content-Length: 15\r\nContent-Length: 15\r\n\r\n",
        post + "Content-Length: 1e3\r\n\r\n",
        post + "Transfer-Encoding: gzip\r\n\r\n",
        post + "Transfer-Encoding: chunked\r\nContent-Length: 15\r\n\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",      // no chunk size
        post + "Transfer-Encoding: chunked\r\n\r\n1001\r\n",    // a chunk past the limit
        post + "Transfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'R') + "\r\n801\r\n",
        post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcX", // no line end after the data
    };
    for (const std::string &c : cases) EXPECT_TRUE(arrived(c)) << c;
}

} // namespace
