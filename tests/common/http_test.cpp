/*
 * Checks the HTTP client against a small server run inside the test process, plus its helpers for
 * encoding, masking and judging addresses. A test registers replies by method and path, sends a
 * request and then looks at both ends: the Response returned and the requests the server recorded.
 * Failures come back as values: answered() tells whether a complete answer arrived, ok() whether
 * it was also a success, and error and failure say why not. Timing tests use limits well apart, so
 * that a slow machine does not change their outcome. Some later tests depend on connections being
 * shared between threads.
 */
#include "common/http.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake_server.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::FakeServer;
using orvane::testing::Received;
using orvane::testing::Reply;

namespace {

class Http : public ::testing::Test {
protected:
    // A proxy of the machine must not come between the client and the fake server.
    void SetUp() override { setenv("NO_PROXY", "127.0.0.1", 1); }
    // A new fixture is built for each test, so routes and the request count start empty.
    FakeServer server;
};

// The steady clock is not moved by changes of the system time.
double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST_F(Http, GetSendsHeadersAndQueryAndReturnsTheAnswer) {
    server.on("GET", "/v1/forecast",
              Reply{.status = 200, .body = R"({"temp": 21.5})", .headers = {{"X-Remaining", "42"}}});
    // The values contain a space, a letter outside ASCII and "&". Unencoded, "k&1" would split
    // into two parameters; the checks on param() below show that both values arrive whole.
    http::Response r = http::get({.url = server.url("/v1/forecast?") + http::query({{"city", "São Paulo"}, {"key", "k&1"}}),
                                  .headers = {{"Accept", "application/json"}, {"X-Api-Key", "secret"}}});

    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"temp": 21.5})");
    // Header names are stored in lower case in the answer, whatever the server wrote, so look-ups
    // have to use lower case.
    EXPECT_EQ(r.headers["x-remaining"], "42");
    EXPECT_EQ(r.headers["content-type"], "application/json");

    ASSERT_EQ(server.request_count(), 1u);
    Received got = server.requests()[0];
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.path, "/v1/forecast");
    EXPECT_EQ(got.param("city"), "São Paulo");
    EXPECT_EQ(got.param("key"), "k&1");
    EXPECT_EQ(got.header("accept"), "application/json");
    EXPECT_EQ(got.header("X-API-KEY"), "secret");
    // The request sets no User-Agent, so this one is added by the client. rfind with position 0
    // tests just the beginning, which leaves the version free to change.
    EXPECT_EQ(got.header("user-agent").rfind("Orvane/", 0), 0u) << got.header("user-agent");
}

TEST_F(Http, PostSendsTheBodyAsGiven) {
    server.on("POST", "/push", Reply{.status = 201, .body = "created"});
    // The body has a two-byte letter and a zero byte inside. The 21 bytes are 16 of JSON, the zero
    // and "tail"; a client that measured the body as a C string would send 16.
    const std::string body = std::string("{\"text\": \"Zo\xc3\xab\"}\0tail", 21);
    http::Response r =
        http::post({.url = server.url("/push"), .headers = {{"Content-Type", "application/json"}}}, body);

    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "created");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, body);
    EXPECT_EQ(server.requests()[0].header("content-type"), "application/json");

    // An empty body must still produce a request.
    http::post({.url = server.url("/push")}, "");
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[1].body, "");
}

// Any complete reply counts as answered, whatever its status, and its body is kept for error
// statuses too. Just the 2xx rows count as ok.
TEST_F(Http, StatusesAndBodiesComeBackAsTheServerSentThem) {
    struct Case {
        int status;
        std::string body;
        bool ok;
    };
    const Case cases[] = {
        {200, "not json at all", true},
        {204, "", true},
        {301, "", false},  // a redirect without a target is an answer, not a success
        {404, R"({"error": "no such city"})", false},
        {429, "slow down", false},
        {500, "<html>oops</html>", false},
        {503, "", false},
    };
    for (const auto& c : cases) {
        // Registering the same path again replaces the previous reply, so one address serves the
        // whole table.
        server.on("GET", "/s", Reply{.status = c.status, .body = c.body, .content_type = "text/plain"});
        http::Response r = http::get({.url = server.url("/s")});
        EXPECT_TRUE(r.answered()) << c.status << ": " << r.error;
        EXPECT_EQ(r.ok(), c.ok) << c.status;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body) << c.status;
    }
}

TEST_F(Http, FollowsARedirectAndReportsOnlyTheFinalAnswer) {
    // The first reply carries a header the second lacks. If headers were collected over both
    // answers, "x-old" would show up in the result.
    server.on("GET", "/old", Reply{.status = 302, .headers = {{"Location", "/new"}, {"X-Old", "1"}}});
    server.on("GET", "/new", Reply{.status = 200, .body = "here"});
    http::Response r = http::get({.url = server.url("/old")});
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.body, "here");
    EXPECT_EQ(r.headers.count("location"), 0u);
    EXPECT_EQ(r.headers.count("x-old"), 0u);
    // Both steps reached the server, so the redirect was really followed.
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(Http, SlowServerHitsTheTimeLimit) {
    // The delay is far longer than the 300 ms allowed, so the client can end early just by its own
    // limit.
    server.on("GET", "/slow", Reply{.body = "late", .delay = 10s});
    auto start = std::chrono::steady_clock::now();
    http::Response r = http::get({.url = server.url("/slow"), .timeout = 300ms});
    double took = seconds_since(start);

    EXPECT_FALSE(r.answered());
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    // The lower bound shows that the client did wait, with a little room for timer inaccuracy; the
    // upper one is far below the server's ten seconds.
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 3.0);
    // A request that timed out is not sent a second time.
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Http, AnswerCutShortIsAnError) {
    // The connection ends before the announced length has arrived. The part received is dropped,
    // so a caller cannot take it for the whole.
    server.on("GET", "/cut", Reply{.body = std::string(1000, 'x'), .cut_off = true});
    http::Response r = http::get({.url = server.url("/cut"), .timeout = 5s});
    EXPECT_FALSE(r.answered());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.body, "");
}

TEST_F(Http, NobodyListeningIsAnErrorAtOnce) {
    // The address is built while the server still runs; after stop() nothing listens on its port.
    std::string url = server.url("/gone");
    server.stop();
    auto start = std::chrono::steady_clock::now();
    http::Response r = http::get({.url = url, .timeout = 5s});
    EXPECT_FALSE(r.answered());
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.status, 0);
    // Well under the five seconds allowed, which tells a refused connection from one that timed
    // out.
    EXPECT_LT(seconds_since(start), 2.0);

    EXPECT_FALSE(http::post({.url = url, .timeout = 5s}, "x").answered());
}

TEST_F(Http, AStopEndsARequestOnlyWhileItsBodyIsStillGoingOut) {
    // The thread keeps a reference to the flag, so it is joined before the flag is used again or
    // goes out of scope.
    auto stop_after = [](std::atomic<bool>& stop) {
        return std::thread([&stop] {
            std::this_thread::sleep_for(300ms);
            stop = true;
        });
    };
    // A listener that never reads: a body larger than the sockets hold cannot all go out.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof addr;
    // The port was left at 0, so bind() chose a free one, which is read back here.
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    const std::string stalled = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/feedback";
    std::atomic<bool> stop{false};
    std::thread stopper = stop_after(stop);
    const auto start = std::chrono::steady_clock::now();
    // 64 MiB cannot fit in the socket buffers, so the body is still going out when the flag is set
    // after 300 ms. The time limit of 30 s lies beyond the bound checked below, which leaves the
    // stop as what ended the request.
    const http::Response cut = http::post({.url = stalled, .timeout = 30s, .stop = [&] { return stop.load(); }},
                                          std::string(std::size_t{64} << 20, 'x'));
    stopper.join();
    close(listener);
    EXPECT_TRUE(cut.stopped);
    EXPECT_FALSE(cut.answered());
    EXPECT_LT(seconds_since(start), 15.0);

    // Sent whole before the stop: the answer is waited for.
    server.on("POST", "/late", Reply{.body = "taken", .delay = 1500ms});
    // The flag is cleared before the new thread starts. It is set again at about 300 ms, when the
    // six bytes of "report" are long gone and the answer is still more than a second away.
    stop = false;
    stopper = stop_after(stop);
    const http::Response taken =
        http::post({.url = server.url("/late"), .timeout = 10s, .stop = [&] { return stop.load(); }}, "report");
    stopper.join();
    // Once the body is out the server may already have acted on it, so giving up then would leave
    // the outcome unknown.
    EXPECT_FALSE(taken.stopped);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, "taken");
}

TEST_F(Http, OnlyWebAddressesAreFetched) {
    // The transfer library may know other schemes too, local files among them; whatever is not a
    // web address must end without an answer.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url", ""}) {
        http::Response r = http::get({.url = url, .timeout = 2s});
        EXPECT_FALSE(r.answered()) << url;
        EXPECT_EQ(r.body, "") << url;
    }
}

// The limit itself is still allowed: 1000 bytes pass a limit of 1000, and 1001 do not. No part of
// an answer that is too long is handed over.
TEST_F(Http, AnswerLargerThanTheRequestTakesIsRefused) {
    server.on("GET", "/exact", Reply{.body = std::string(1000, 'x')});
    server.on("GET", "/over", Reply{.body = std::string(1001, 'x')});
    server.on("GET", "/huge", Reply{.body = std::string(http::default_max_body + 1, 'x')});
    http::Response exact = http::get({.url = server.url("/exact"), .max_body_bytes = 1000});
    EXPECT_TRUE(exact.ok()) << exact.error;
    EXPECT_EQ(exact.body.size(), 1000u);
    for (auto [path, limit] : {std::pair{"/over", std::size_t{1000}}, std::pair{"/huge", http::default_max_body}}) {
        http::Response r = http::get({.url = server.url(path), .max_body_bytes = limit});
        EXPECT_FALSE(r.answered()) << path;
        EXPECT_EQ(r.error, "the answer is longer than " + std::to_string(limit) + " bytes") << path;
        EXPECT_TRUE(r.body.empty()) << path;
    }
}

TEST_F(Http, HttpsOnlyRequestsGoNowhereInTheClear) {
    server.on("GET", "/quotes", Reply{.body = "[]"});
    EXPECT_TRUE(http::get({.url = server.url("/quotes"), .https_only = true}).ok()) << "loopback is allowed for tests";
    // The address lies in a range reserved for documentation, where no server answers. The error
    // text shows that the scheme stopped the request, not the 200 ms limit.
    http::Response r = http::get({.url = "http://192.0.2.1/quotes", .timeout = 200ms, .https_only = true});
    EXPECT_EQ(r.error, "the address does not use https");

    // Plain http is accepted just when the host itself is loopback, with or without a port. A host
    // name that merely begins with the loopback address is refused, and so is one with a user name
    // in front of a foreign host.
    const std::pair<const char*, bool> addresses[] = {
        {"https://example.org/x", true},     {"http://127.0.0.1:8080/x", true}, {"http://localhost/x", true},
        {"http://[::1]:80/x", true},         {"http://example.org/x", false},   {"http://127.0.0.1.example.org/x", false},
        {"http://user@example.org/x", false}, {"ftp://127.0.0.1/x", false},      {"not an address", false},
    };
    for (auto [url, secure] : addresses) EXPECT_EQ(http::secure_or_loopback(url), secure) << url;
}

TEST(HttpText, OutsideTextsAreMaskedEscapedAndShortened) {
    const http::Request req{.url = "https://api.example.org/v1?city=Oslo&appid=querysecret1",
                            .headers = {{"Authorization", "Bearer tok-12345"}, {"User-Agent", "Orvane/1.7.0"}}};
    // Both the whole header value and the token inside it are masked. The longer one has to be
    // replaced first, or the last part would read "Bearer ***" in place of "***".
    EXPECT_EQ(http::outside_text("bad token tok-12345 for querysecret1 (Bearer tok-12345)", req),
              "bad token *** for *** (***)");
    // Line breaks and control characters become visible escapes, so a text from outside cannot
    // start a line of its own in the log.
    EXPECT_EQ(http::outside_text("line\n2025-01-01 - INFO - forged\r\x01", req), "line\\n2025-01-01 - INFO - forged\\r\\x01");
    EXPECT_EQ(http::outside_text("Orvane/1.7.0 says no", req), "Orvane/1.7.0 says no") << "only secrets are masked";
    // The text has 299 + 2 + 1000 = 1301 bytes. A cut at 300 would split the two-byte letter, so
    // 299 are kept and the full size is named.
    std::string long_text = std::string(299, 'a') + "\xc3\xab" + std::string(1000, 'b');
    EXPECT_EQ(http::outside_text(long_text, req), std::string(299, 'a') + "... (1301 bytes)")
        << "cut before a character that does not fit whole";
}

TEST(HttpTls, CertificateNoOneTrustsIsRefused) {
    // This test has no fixture, so it sets the proxy exception itself.
    setenv("NO_PROXY", "127.0.0.1", 1);
    FakeServer tls(FakeServer::Tls::self_signed);
    tls.on("GET", "/", Reply{.body = "should not arrive"});
    http::Response r = http::get({.url = tls.url("/"), .timeout = 5s});
    EXPECT_FALSE(r.answered());
    EXPECT_NE(r.error, "");
    EXPECT_EQ(r.body, "");
    // The refusal comes during the TLS handshake, before any path or header has been sent.
    EXPECT_EQ(tls.request_count(), 0u);
}

TEST(HttpText, PercentEncodeQueryAndRedact) {
    // Letters, digits and "-", "_", ".", "~" stay as they are; other characters are encoded byte
    // by byte in upper-case hex, so "ã" becomes %C3%A3. A space is %20, not "+". The zero-byte
    // case needs its explicit length of 6.
    const std::pair<std::string, std::string> encoded[] = {
        {"abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"a b", "a%20b"},
        {"&=?/#+%", "%26%3D%3F%2F%23%2B%25"},
        {":@!$'()*,;[]", "%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"},
        {"São", "S%C3%A3o"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
        {std::string("nul\0x\n", 6), "nul%00x%0A"},
        {"", ""},
    };
    for (const auto& [in, out] : encoded) EXPECT_EQ(http::percent_encode(in), out) << in;

    // Parameters come out ordered by name, not as written, so equal sets of parameters give equal
    // text.
    EXPECT_EQ(http::query({{"q", "rain & snow"}, {"appid", "k=1"}}), "appid=k%3D1&q=rain%20%26%20snow");
    EXPECT_EQ(http::query({}), "");

    // Query and fragment are cut off from the "?" on, which leaves a form of the address that
    // shows no keys passed as parameters.
    const std::pair<std::string, std::string> redacted[] = {
        {"https://api.example.org/v1/forecast?key=SECRET&q=Oslo", "https://api.example.org/v1/forecast"},
        {"https://api.example.org/v1/forecast", "https://api.example.org/v1/forecast"},
        {"https://h/p?", "https://h/p"},
        {"https://h/p?a=1#frag", "https://h/p"},
    };
    for (const auto& [in, out] : redacted) {
        EXPECT_EQ(http::redact(in), out);
        EXPECT_EQ(http::redact(in).find("SECRET"), std::string::npos);
    }
}

// The fixture's own promises, which every web client's tests lean on.
TEST(FakeServerFixture, RoutesFallbackHandlersAndAPromptStop) {
    setenv("NO_PROXY", "127.0.0.1", 1);
    FakeServer server;
    EXPECT_EQ(http::get({.url = server.url("/nothing")}).status, 404);
    server.otherwise(Reply{.status = 503, .body = "down"});
    EXPECT_EQ(http::get({.url = server.url("/nothing")}).body, "down");

    int calls = 0;
    // The handler is called anew for each request, so a server that fails once and then recovers
    // can be played with a counter.
    server.on("GET", "/flaky", [&calls](const Received& r) {
        return ++calls == 1 ? Reply{.status = 500} : Reply{.body = "echo " + r.param("q")};
    });
    EXPECT_EQ(http::get({.url = server.url("/flaky?q=1")}).status, 500);
    EXPECT_EQ(http::get({.url = server.url("/flaky?q=a+b%21")}).body, "echo a b!");
    // The record keeps the query as it was sent, while param() decodes it: "+" to a space and %21
    // to "!".
    EXPECT_EQ(server.requests().back().query, "q=a+b%21");

    // An exception in a handler is turned into a 500 with its text in the body, so a mistake in a
    // test shows up in the answer.
    server.on("POST", "/throws", [](const Received&) -> Reply { throw std::runtime_error("bad fixture"); });
    http::Response thrown = http::post({.url = server.url("/throws")}, "");
    EXPECT_EQ(thrown.status, 500);
    EXPECT_NE(thrown.body.find("bad fixture"), std::string::npos);

    // Forgetting the earlier requests lets the wait below count from zero.
    server.clear_requests();
    server.on("GET", "/slow", Reply{.delay = 60s});
    std::thread client([&] { http::get({.url = server.url("/slow"), .timeout = 60s}); });
    // The server must be busy with the slow reply before it is stopped, or the test would not show
    // that stop() cuts such a reply short.
    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    auto start = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(seconds_since(start), 3.0);
    client.join();
    // Just one request came since the clearing, so waiting for two runs out and gives false.
    EXPECT_FALSE(server.wait_for_requests(2, 10ms));
}

TEST_F(Http, FailuresSayWhyNoAnswerCame) {
    server.on("GET", "/big", Reply{.body = std::string(5000, 'x')});
    server.on("GET", "/slow", Reply{.body = "{}", .delay = 1500ms});
    // The same route with 5000 bytes is refused at 4096 and accepted at exactly 5000.
    http::Response big = http::get({.url = server.url("/big"), .max_body_bytes = 4096});
    EXPECT_FALSE(big.answered());
    EXPECT_EQ(big.failure, http::Failure::too_large);
    EXPECT_EQ(big.error, "the answer is longer than 4096 bytes");
    EXPECT_TRUE(big.body.empty());
    EXPECT_TRUE(http::get({.url = server.url("/big"), .max_body_bytes = 5000}).ok());

    http::Response slow = http::get({.url = server.url("/slow"), .timeout = 300ms});
    EXPECT_EQ(slow.failure, http::Failure::timeout) << slow.error;
    // Nothing is expected to listen on this low port, so the connection is refused at once, and
    // that must not be reported as a time-out.
    http::Response refused = http::get({.url = "http://127.0.0.1:9/", .timeout = 1000ms});
    EXPECT_EQ(refused.failure, http::Failure::connect) << refused.error;
    EXPECT_EQ(http::get({.url = server.url("/big")}).failure, http::Failure::none);
}

// Requests made one after another, from any thread, share one connection to a host while the
// server keeps it; a connection the server has closed is replaced without a failure. No kept
// connection passes to the programs this one starts.
TEST(HttpConnections, SuccessiveRequestsReuseTheConnection) {
    setenv("NO_PROXY", "127.0.0.1", 1);
    FakeServer server(FakeServer::Tls::off, FakeServer::Connections::kept);
    server.on("GET", "/ok", Reply{.status = 200, .body = "ok"});
    EXPECT_TRUE(http::get({.url = server.url("/ok")}).ok());
    // Made from another thread, which shows that kept connections are shared and not held by each
    // thread for itself.
    std::thread other([&] { EXPECT_TRUE(http::get({.url = server.url("/ok")}).ok()); });
    other.join();
    auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].client_port, got[1].client_port);

    int kept = -1;
    // Walks through the open descriptors of this process to find the kept connection: an IPv4
    // socket whose far end has the server's port. getpeername fails for anything that is not a
    // connected socket, so files are passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == server.port())
            kept = fd;
    }
    ASSERT_GE(kept, 0) << "no connection was kept";
    // With this flag the system closes the descriptor when another program is started by exec.
    EXPECT_TRUE(fcntl(kept, F_GETFD) & FD_CLOEXEC);

    std::this_thread::sleep_for(1500ms);  // past the server's keep-alive: it closes its end
    EXPECT_TRUE(http::get({.url = server.url("/ok")}).ok());
    EXPECT_EQ(server.request_count(), 3u);

    // On a kept connection, an answer that does not come in time is a time-out, not a failure to
    // connect.
    server.on("GET", "/slow", Reply{.body = "{}", .delay = 1500ms});
    http::Response slow = http::get({.url = server.url("/slow"), .timeout = 300ms});
    // Index 2 is the request made after the reconnection. The same port shows that the slow one
    // went over a connection already open.
    EXPECT_EQ(server.requests().back().client_port, server.requests()[2].client_port);
    EXPECT_EQ(slow.failure, http::Failure::timeout) << slow.error;
}

// A start that defers the network library: other threads' requests wait for it to be allowed;
// the thread that deferred it is never held up by itself.
TEST_F(Http, DeferredLoadHoldsOtherThreadsUntilAllowed) {
    server.on("GET", "/ok", Reply{.status = 200, .body = "ok"});
    // This call ties the permission to the calling thread, so it has to come from the thread that
    // also makes the request below.
    http::defer_library_load();
    std::atomic<bool> done{false};
    std::thread other([&] {
        EXPECT_TRUE(http::get({.url = server.url("/ok")}).ok());
        done = true;
    });
    EXPECT_TRUE(http::get({.url = server.url("/ok")}).ok());
    // Gives the other thread time to reach its wait; without the pause, finding it unfinished
    // would prove little.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(done);
    // Has to come before the join, since the other thread cannot finish until then.
    http::allow_library_load();
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(server.request_count(), 2u);
}

// A limit on each wait lets a slow but steady transfer go on, in either direction, and still
// ends one where nothing moves; a limit on the whole exchange ends the steady one too.
TEST_F(Http, ALimitOnEachWaitBoundsOnlyTheConnectionAndEachWaitForData) {
    const std::string body(1200, 'v');
    // 1200 bytes in blocks of 100 every 100 ms take over a second, more than the limit of 500 ms,
    // though no single pause comes near it. The first request must therefore succeed and the same
    // one under the default limit fail.
    server.on("GET", "/steady", Reply{.body = body, .trickle_block = 100, .trickle_every = 100ms});
    server.on("GET", "/silent", Reply{.body = "late", .delay = 5s});
    const auto limit = http::Limit::each_wait;
    http::Response steady = http::get({.url = server.url("/steady"), .timeout = 500ms, .limit = limit});
    EXPECT_TRUE(steady.ok()) << steady.error;
    EXPECT_EQ(steady.body, body);
    http::Response whole = http::get({.url = server.url("/steady"), .timeout = 500ms});
    EXPECT_EQ(whole.failure, http::Failure::timeout) << whole.error;

    const auto start = std::chrono::steady_clock::now();
    http::Response silent = http::get({.url = server.url("/silent"), .timeout = 500ms, .limit = limit});
    EXPECT_EQ(silent.failure, http::Failure::timeout) << silent.error;
    // The text tells this case from a limit on the whole exchange: it names the silence and its
    // length.
    EXPECT_EQ(silent.error, "Operation timed out: nothing was sent or received for 500 milliseconds");
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_EQ(http::get({.url = "http://127.0.0.1:9/", .timeout = 1s, .limit = limit}).failure, http::Failure::connect);

    // Read by the server a block at a time: the upload takes longer than the limit, its
    // progress is told as it goes, and the answer comes.
    server.on("POST", "/upload", Reply{.body = "taken"});
    // 20 MiB read in blocks of 256 KiB are 80 blocks. At 40 ms each that is about 3.2 s, above the
    // limit of 2 s, while the single waits stay short.
    server.read_bodies_slowly(256 * 1024, 40ms);
    const std::string upload(20 << 20, 'u');
    std::vector<std::uint64_t> told;
    const auto began = std::chrono::steady_clock::now();
    http::Response up = http::post({.url = server.url("/upload"), .timeout = 2s, .limit = limit,
                                    .on_upload = [&](std::uint64_t sent, std::uint64_t total) {
                                        EXPECT_EQ(total, upload.size());
                                        // Progress may be told repeatedly with the same number.
                                        // Keeping just the changes makes the count below stand for
                                        // real steps.
                                        if (told.empty() || told.back() != sent) told.push_back(sent);
                                    }},
                                   upload);
    EXPECT_TRUE(up.ok()) << up.error;
    EXPECT_GT(seconds_since(began), 2.0);
    EXPECT_EQ(up.sent, upload.size());
    EXPECT_EQ(server.requests().back().body.size(), upload.size());
    ASSERT_GE(told.size(), 3u);
    // The numbers never go back, and the last one is the full size, so a progress display can rely
    // on reaching its end.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), upload.size());
}

TEST_F(Http, ARedirectNotFollowedIsTheAnswerAndAPostNeverFollowsOne) {
    server.on("POST", "/old", Reply{.status = 302, .body = "", .headers = {{"Location", "/new"}}});
    // Registered so that a client which did follow would succeed with this page and be noticed by
    // the status.
    server.on("GET", "/new", Reply{.body = "a page"});
    http::Response r = http::post({.url = server.url("/old")}, "report");
    EXPECT_TRUE(r.answered()) << r.error;
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.reason, "Found");
    EXPECT_EQ(r.headers["location"], "/new");
    // The six bytes of "report": what was sent is counted even if the answer is not a success.
    EXPECT_EQ(r.sent, 6u);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Http, AnAnswerTakenInBlocks) {
    const std::string body(300000, 'b');
    server.on("GET", "/file", Reply{.body = body});
    std::string taken;
    // The block is a view handed over during the transfer, so it is copied into a string here.
    // Returning true asks for the next one.
    http::Response r = http::get({.url = server.url("/file"), .on_body = [&](std::string_view block) {
                                      taken += block;
                                      return true;
                                  }});
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(taken, body);
    // What was given to the taker is not kept a second time in the response.
    EXPECT_TRUE(r.body.empty());

    // The taker refuses, or the whole passes the limit: the transfer ends as a failure.
    r = http::get({.url = server.url("/file"), .on_body = [](std::string_view) { return false; }});
    EXPECT_EQ(r.failure, http::Failure::other);
    EXPECT_EQ(r.error, "the answer could not be kept");
    // The size limit applies to blocks as well, although the taker accepts each of them: 300000
    // bytes pass 1000.
    r = http::get({.url = server.url("/file"), .max_body_bytes = 1000, .on_body = [](std::string_view) { return true; }});
    EXPECT_EQ(r.failure, http::Failure::too_large);
}
