#pragma once
// What the natural-event monitor and the space-data requests share: service addresses that
// must be https (plain http only on the loopback address), one JSON exchange with a size cap
// and strict UTF-8, and log texts with the keys masked.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::nasa_requests {

// Larger answers are refused. An image-library search of a hundred hits with their
// descriptions comes near the other feeds' cap, so these answers have a larger one.
inline constexpr std::size_t MAX_ANSWER_BYTES = 8 * 1024 * 1024;

// The base address of a service host, without trailing slashes. Throws std::runtime_error
// unless it is an https address, or an http address of this machine.
std::string service_base(const std::string& host);

// http or https, with a host.
bool is_web_link(const std::string& link);

// Why a service gave nothing: it could not be reached, did not answer within its time, answered
// with an error status, or sent what could not be read.
enum class Problem { none, unreachable, no_answer, refused, unreadable };
struct Failure {
    Problem problem = Problem::none;
    long status = 0;   // the error status, when refused
    std::string text;  // the reason, for the log (may hold a key: mask it)
    explicit operator bool() const { return problem != Problem::none; }
};

class RequestError : public std::runtime_error {
public:
    explicit RequestError(Failure failure);
    Failure failure;
};

// The failure of the exception in flight: a RequestError's own; anything else, an answer that
// could not be read. Call only inside a catch block.
Failure current_failure();

// One GET with the given agent text and time limit; the answer must come with a success
// status, within the size cap, as UTF-8 JSON. Throws RequestError with the reason.
nlohmann::ordered_json get_json(const std::string& url, std::chrono::milliseconds timeout,
                                const std::string& user_agent);

// A text for the log: every secret (as given and percent-encoded) replaced by "HIDDEN",
// control characters escaped, cut to a few hundred characters.
std::string for_log(const std::string& text, const std::vector<std::string>& secrets = {});

// Every occurrence of `secret` in `text` replaced by "HIDDEN".
std::string mask(std::string text, const std::string& secret);

}  // namespace orvane::nasa_requests
