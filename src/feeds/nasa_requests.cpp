#include "feeds/nasa_requests.h"

#include <cstdio>
#include <stdexcept>

#include "common/http.h"
#include "common/json_format.h"
#include "common/text_format.h"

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
    if (authority.find('@') != std::string::npos) return false;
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

bool is_loopback(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace

std::string service_base(const std::string& host) {
    std::string base = text::trim(host);
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string scheme, name;
    if (!split_address(base, scheme, name) || base.find_first_of("?# \t\r\n") != std::string::npos)
        throw std::runtime_error("the service address is not usable: " + for_log(base));
    if (scheme == "https" || (scheme == "http" && is_loopback(name))) return base;
    throw std::runtime_error("the service address is not an https address: " + for_log(base));
}

bool is_web_link(const std::string& link) {
    std::string scheme, host;
    if (!split_address(link, scheme, host)) return false;
    if (link.find_first_of(" \t\r\n") != std::string::npos) return false;
    return scheme == "http" || scheme == "https";
}

nlohmann::ordered_json get_json(const std::string& url, std::chrono::milliseconds timeout,
                                const std::string& user_agent) {
    http::Request request{url, {}, timeout};
    if (!user_agent.empty()) request.headers["User-Agent"] = user_agent;
    const http::Response response = http::get(request);
    if (!response.answered()) throw std::runtime_error(response.error);
    if (response.status < 200 || response.status > 299)
        throw std::runtime_error("HTTP error " + std::to_string(response.status));
    if (response.body.size() > MAX_ANSWER_BYTES)
        throw std::runtime_error("the answer is larger than " + std::to_string(MAX_ANSWER_BYTES) + " bytes");
    if (!text::is_valid_utf8(response.body)) throw std::runtime_error("the answer is not valid UTF-8");
    auto parsed = json::parse(response.body);
    if (!parsed) throw std::runtime_error("the answer is not JSON");
    return std::move(*parsed);
}

std::string mask(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 6))
        text.replace(at, secret.size(), "HIDDEN");
    return text;
}

std::string for_log(const std::string& text, const std::vector<std::string>& secrets) {
    std::string masked = text;
    for (const auto& secret : secrets) {
        masked = mask(std::move(masked), secret);
        masked = mask(std::move(masked), http::percent_encode(secret));
    }
    std::string out;
    for (unsigned char c : masked) {
        if (out.size() >= kLogTextLimit) {
            out += "...";
            break;
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace orvane::nasa_requests
