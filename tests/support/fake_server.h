#pragma once
// A web server on 127.0.0.1 (a free port) that gives canned answers and records every
// request it receives, so a test can check both what a web client did with an answer and
// what it sent.
//
//   FakeServer server;
//   server.on("GET", "/v1/forecast", {.status = 200, .body = R"({"temp": 21.5})"});
//   auto r = http::get({.url = server.url("/v1/forecast?city=Oslo")});
//   EXPECT_EQ(server.requests().at(0).param("city"), "Oslo");
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// One canned answer.
struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::map<std::string, std::string> headers;  // further response headers
    // Wait this long before answering (a slow server). Stopping the server cuts it short.
    std::chrono::milliseconds delay{0};
    // Announce the whole body's length, send only its first half, then drop the connection.
    bool cut_off = false;
    // A slow but steady answer: the body goes out `trickle_block` bytes at a time, each block
    // after a wait of `trickle_every` (0: all at once).
    std::size_t trickle_block = 0;
    std::chrono::milliseconds trickle_every{0};
};

// One request as the server received it.
struct Received {
    std::string method;
    std::string path;                              // without the query, percent-decoded
    std::string target;                            // the request target as sent (path and query)
    std::string query;                             // raw text after '?', "" when none
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::map<std::string, std::string> headers;    // lower-case names
    std::string body;
    int client_port = 0;                           // one per connection

    // The header's value ("" when absent); the name in any case.
    std::string header(const std::string& name) const;
    // The first value of a query parameter ("" when absent).
    std::string param(const std::string& name) const;
};

class FakeServer {
public:
    enum class Tls { off, self_signed };
    // A connection kept for later requests holds stop() up to the keep-alive time-out (1 s),
    // so by default the server closes each connection after its answer.
    enum class Connections { closed_after_each, kept };

    // Starts listening at once; throws when no port can be bound. With Tls::self_signed it
    // speaks HTTPS with a certificate no client trusts.
    explicit FakeServer(Tls tls = Tls::off, Connections connections = Connections::closed_after_each);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" + path ("https://…" with TLS).
    std::string url(const std::string& path = "/") const;

    // The answer to `method` (upper case, e.g. "GET") on `path` (the query is not matched).
    // A later call for the same method and path replaces the earlier one.
    void on(const std::string& method, const std::string& path, Reply reply);
    // An answer computed per request (sequences, echoes); it runs on a server thread.
    void on(const std::string& method, const std::string& path, std::function<Reply(const Received&)> handler);
    // The answer to every request no route matches (at first: 404, empty body).
    void otherwise(Reply reply);
    // Takes the bodies of later requests slowly: `block` bytes, then a wait of `every` (a slow
    // line). Its answer comes once the body is all in. (0: as fast as they come.)
    void read_bodies_slowly(std::size_t block, std::chrono::milliseconds every);

    // Requests in the order they arrived (recorded before any delay).
    std::vector<Received> requests() const;
    std::size_t request_count() const;
    // True once at least n requests have arrived; false after the time-out.
    bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;
    void clear_requests();

    // Stops listening, ends slow answers at once and joins the server thread; the port then
    // refuses connections. Idempotent; the destructor calls it.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::testing
