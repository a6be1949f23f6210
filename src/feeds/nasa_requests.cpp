/*
 * Checks service addresses, performs one JSON GET and prepares failure texts for the log.
 * `get_json` turns each way an exchange can fail into a `RequestError` carrying a `Failure`, which
 * `current_failure` recovers in a catch block. `for_log` masks secrets first and hands the result
 * to the shared escaping and cutting.
 */
#include "feeds/nasa_requests.h"

#include <stdexcept>

#include "common/http.h"
#include "common/json_format.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "feeds/feed_support.h"

namespace orvane::nasa_requests {
namespace {

constexpr std::size_t kLogTextLimit = 300;

// "scheme://host[:port]..." split into its scheme and host; false when it is not that shape.
bool split_address(const std::string& address, std::string& scheme, std::string& host) {
    const auto colon = address.find("://");
    if (colon == std::string::npos) return false;
    scheme = text::to_lower_ascii(address.substr(0, colon));
    std::string rest = address.substr(colon + 3);
    const auto end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    // With user details before the host, cutting at the first colon below would take the user name
    // for the host, so such addresses are refused.
    if (authority.find('@') != std::string::npos) return false;
    // An IPv6 address has colons of its own, so it is cut at the bracket: "[::1]:80" gives
    // "[::1]".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    host = text::to_lower_ascii(host);
    return !host.empty();
}

}  // namespace

std::string service_base(const std::string& host) {
    std::string scheme, name;
    const std::string shown = text::trim(host);
    // Callers append a path to this address; after a "?" or "#" that path would become part of the
    // query or fragment.
    if (!split_address(shown, scheme, name) || shown.find_first_of("?# \t\r\n") != std::string::npos)
        throw std::runtime_error("the service address is not usable: " + for_log(shown));
    // https, or plain http on this machine (the tests' stand-ins).
    auto base = feeds::service_url(shown, "");
    if (!base) throw std::runtime_error("the service address is not an https address: " + for_log(shown));
    return *base;
}

bool is_web_link(const std::string& link) {
    std::string scheme, host;
    if (!split_address(link, scheme, host)) return false;
    if (link.find_first_of(" \t\r\n") != std::string::npos) return false;
    return scheme == "http" || scheme == "https";
}

// The base class is initialised first and copies the text, so `f` can be moved into the member
// afterwards.
RequestError::RequestError(Failure f) : std::runtime_error(f.text), failure(std::move(f)) {}

Failure current_failure() {
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight this ends the
        // program through std::terminate.
        throw;
    } catch (const RequestError& e) {
        return e.failure;
    } catch (const std::exception& e) {
        return {Problem::unreadable, 0, e.what()};
    } catch (...) {
        return {Problem::unreadable, 0, "an unknown failure"};
    }
}

nlohmann::ordered_json get_json(const std::string& url, std::chrono::milliseconds timeout,
                                const std::string& user_agent) {
    http::Request request{url, {}, timeout, MAX_ANSWER_BYTES};
    if (!user_agent.empty()) request.headers["User-Agent"] = user_agent;
    const http::Response response = http::get(request);
    // `fail` always throws, so each line below runs only when the checks above it have passed.
    auto fail = [](Problem problem, std::string why, long status = 0) {
        throw RequestError({problem, status, std::move(why)});
    };
    if (!response.answered()) {
        if (response.failure == http::Failure::timeout) fail(Problem::no_answer, response.error);
        if (response.failure == http::Failure::too_large) fail(Problem::unreadable, response.error);
        fail(Problem::unreachable, response.error);
    }
    // Redirect statuses count as refused too: anything outside 200 to 299 ends here.
    if (response.status < 200 || response.status > 299)
        fail(Problem::refused, "HTTP error " + std::to_string(response.status), response.status);
    if (response.body.size() > MAX_ANSWER_BYTES)
        fail(Problem::unreadable, "the answer is larger than " + std::to_string(MAX_ANSWER_BYTES) + " bytes");
    // Tested before parsing so the reason can tell wrong encoding from text that is not JSON.
    if (!text::is_valid_utf8(response.body)) fail(Problem::unreadable, "the answer is not valid UTF-8");
    auto parsed = json::parse_outside(response.body);
    if (!parsed) fail(Problem::unreadable, "the answer is not JSON");
    return std::move(*parsed);
}

std::string mask(std::string text, const std::string& secret) {
    // An empty text is found at every position, so without this return the loop would insert
    // "HIDDEN" without end.
    if (secret.empty()) return text;
    // The search resumes after the six letters of "HIDDEN", so a secret such as "D" is not found
    // again in its own replacement.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 6))
        text.replace(at, secret.size(), "HIDDEN");
    return text;
}

std::string for_log(const std::string& text, const std::vector<std::string>& secrets) {
    std::string masked = text;
    // Masking comes before the cut, which could otherwise leave part of a secret that no longer
    // matches. The encoded form is masked as well, because that is how a key stands in a request
    // address.
    for (const auto& secret : secrets) {
        masked = mask(std::move(masked), secret);
        masked = mask(std::move(masked), http::percent_encode(secret));
    }
    return feeds::for_log(masked, kLogTextLimit);
}

}  // namespace orvane::nasa_requests
