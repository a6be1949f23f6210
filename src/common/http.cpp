#include "common/http.h"

#include <cctype>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>
#include <vector>

#include "common/text_format.h"

namespace orvane::http {
namespace {

std::once_flag g_init;

struct BodySink {
    std::string* body;
    std::size_t limit;
    bool over = false;
};

size_t write_body(char* ptr, size_t size, size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    if (sink->limit && sink->body->size() + size * n > sink->limit) {
        sink->over = true;
        return 0;  // ends the transfer
    }
    sink->body->append(ptr, size * n);
    return size * n;
}

Failure classify(CURLcode rc, CURL* curl, bool over_limit) {
    if (over_limit) return Failure::too_large;
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_PROXY:
            return Failure::connect;
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            return connected > 0 ? Failure::timeout : Failure::connect;
        }
        default:
            return Failure::other;
    }
}

size_t write_header(char* ptr, size_t size, size_t n, void* user) {
    std::string line(ptr, size * n);
    auto* headers = static_cast<std::map<std::string, std::string>*>(user);
    // Each answer of a redirect chain starts with its status line: keep only the last one's.
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();
        return size * n;
    }
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        auto b = value.find_first_not_of(" \t");
        auto e = value.find_last_not_of(" \t\r\n");
        value = b == std::string::npos ? "" : value.substr(b, e - b + 1);
        (*headers)[name] = value;
    }
    return size * n;
}

Response perform(const Request& req, const std::string* post_body) {
    std::call_once(g_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Response resp;
    if (req.https_only && !secure_or_loopback(req.url)) {
        resp.error = "the address does not use https";
        resp.failure = Failure::other;
        return resp;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        resp.error = "could not start a request";
        return resp;
    }
    struct curl_slist* headers = nullptr;
    for (const auto& [k, v] : req.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    BodySink sink{&resp.body, req.max_body_bytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &resp.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request is never redirected to plain http, where its headers travel in the clear.
    bool secure = req.url.rfind("https:", 0) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orvane/" ORVANE_VERSION);
    if (post_body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        resp.failure = classify(rc, curl, sink.over);
        resp.error = sink.over ? "the answer is longer than " + std::to_string(req.max_body_bytes) + " bytes"
                               : (errbuf[0] ? errbuf : curl_easy_strerror(rc));
        resp.status = 0;
        resp.body.clear();
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return resp;
}

}  // namespace

Response get(const Request& req) { return perform(req, nullptr); }
Response post(const Request& req, const std::string& body) { return perform(req, &body); }

std::string percent_encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (unreserved || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string query(const std::map<std::string, std::string>& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += percent_encode(k) + "=" + percent_encode(v);
    }
    return out;
}

bool secure_or_loopback(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string s = scheme, h = host;
        bool loopback = h == "localhost" || h == "[::1]" ||
                        (h.rfind("127.", 0) == 0 && h.find_first_not_of("0123456789.") == std::string::npos);
        ok = s == "https" || (s == "http" && loopback);
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return ok;
}

std::string outside_text(const std::string& text, const Request& req) {
    std::vector<std::string> secrets;
    for (const auto& [name, value] : req.headers) {
        std::string lower = text::to_lower_ascii(name);
        if (lower == "user-agent" || lower == "accept" || lower == "content-type") continue;
        secrets.push_back(value);
        if (auto space = value.find(' '); space != std::string::npos) secrets.push_back(value.substr(space + 1));
    }
    if (auto q = req.url.find('?'); q != std::string::npos) {
        std::string rest = req.url.substr(q + 1);
        for (size_t at = 0; at <= rest.size();) {
            size_t amp = rest.find('&', at);
            std::string pair = rest.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            if (auto eq = pair.find('='); eq != std::string::npos && eq + 1 < pair.size()) secrets.push_back(pair.substr(eq + 1));
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
    }
    // A value of a few characters would mask ordinary words; no secret is that short. Longest
    // first, so a token inside a header value is masked whole.
    std::erase_if(secrets, [](const std::string& v) { return v.size() < 4; });
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return text::for_log(text, secrets);
}

std::string redact(const std::string& url) {
    auto q = url.find('?');
    return q == std::string::npos ? url : url.substr(0, q);
}

}  // namespace orvane::http
