#pragma once
// The one HTTP client of the program (libcurl): TLS verification always on, a time limit
// on every request, and nothing of a request's secrets in the log.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace orvane::http {

// The largest answer a request takes unless it says otherwise: every service answer of the
// program is far smaller, and a larger one is refused before it fills the memory.
inline constexpr std::size_t default_max_body = 4 * 1024 * 1024;

// What a request's time limit bounds: the whole exchange, or only the connection and each wait
// for data, so that a slow but steady transfer goes on for as long as bytes keep moving (a wait
// is looked at about once a second, so it ends within a second after its limit).
enum class Limit { whole_exchange, each_wait };

struct Request {
    std::string url;
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds timeout{10000};
    // A longer answer is cut off and reported as a failure (0: no limit).
    std::size_t max_body_bytes = default_max_body;
    bool https_only = false;  // the product's services: a key never travels in the clear
    // Asked while the request runs: true ends it, unless its body has all gone out (the server
    // has it then, and its answer is waited for).
    std::function<bool()> stop;
    Limit limit = Limit::whole_exchange;
    // Off: a redirect is the answer. A POST never follows one, whatever this says: followed
    // elsewhere it would arrive there as a GET, and that address's success would be taken for
    // the POST's.
    bool follow_redirects = true;
    // Takes the answer's body in blocks as they arrive, in place of Response::body; false
    // ends the transfer (Failure::other). max_body_bytes still bounds the whole.
    std::function<bool(std::string_view block)> on_body;
    // Told how much of the request's body has gone out, as it goes (about once a second while
    // nothing moves), on the request's own thread.
    std::function<void(std::uint64_t sent, std::uint64_t total)> on_upload;
    // The same for the answer's body as it arrives (`total` 0 while its length is not known).
    std::function<void(std::uint64_t received, std::uint64_t total)> on_download;
};

// Why no answer arrived.
enum class Failure {
    none,       // answered
    connect,    // name look-up, refused, TLS, proxy, or the time limit before a connection
    timeout,    // connected, then the time limit ran out waiting for the answer (or for data)
    too_large,  // the answer passed max_body_bytes
    other,      // redirects, a broken transfer, anything else
};

struct Response {
    long status = 0;            // 0 when no answer arrived
    std::string body;
    std::string error;          // transport failure (time-out, refused, TLS); empty when answered
    std::map<std::string, std::string> headers;  // lower-case names
    std::string reason;         // the status line's words after the code ("Found"); may be empty
    Failure failure = Failure::none;
    bool stopped = false;       // ended by the request's `stop` before its body had all gone out
    std::uint64_t sent = 0;     // how much of the request's body had gone out
    bool answered() const { return error.empty(); }
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Requests wait, at most 5 s, from defer_library_load() until allow_library_load() before the
// network library is loaded; so a program's start can keep that load off its own path.
void defer_library_load();
void allow_library_load();

Response get(const Request& req);
Response post(const Request& req, const std::string& body);

// "a=b&c=d" with both sides percent-encoded (RFC 3986 unreserved characters kept).
std::string percent_encode(const std::string& text);
std::string query(const std::map<std::string, std::string>& params);

// True for https addresses, and for plain http to this machine (tests' fake servers).
bool secure_or_loopback(const std::string& url);

// A text the server sent (an error body), fit for the log: control characters escaped,
// shortened, and the request's own secrets (header values, query values) masked.
std::string outside_text(const std::string& text, const Request& req);

// The URL without its query, for log lines: keys travel in queries and never reach the log.
std::string redact(const std::string& url);

}  // namespace orvane::http
