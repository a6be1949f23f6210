#include "common/http.h"

#include <cctype>
#include <curl/curl.h>
#include <sys/socket.h>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/runtime_library.h"
#include "common/text_format.h"

namespace orvane::http {
namespace {

// libcurl is loaded and initialised by the first request rather than linked: it brings some
// thirty libraries (TLS, Kerberos, LDAP) whose loading would otherwise delay every start.
#define ORVANE_CURL_FUNCTIONS(X)                                                                        \
    X(global_init) X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_strerror)        \
    X(easy_cleanup) X(easy_reset) X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_get) X(url_cleanup) X(free)

struct Curl {
#define ORVANE_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    ORVANE_CURL_FUNCTIONS(ORVANE_CURL_MEMBER)
#undef ORVANE_CURL_MEMBER
    std::string error;  // why it cannot be used
};

Curl load_curl() {
    Curl c;
    // Never unloaded: requests may still run on workers while the process ends.
    std::string why;
    void* lib = runtime_library::open("libcurl.so.4", why);
    if (!lib) {
        c.error = "the network library could not be loaded: " + why;
        return c;
    }
#define ORVANE_CURL_BIND(name)                                                                  \
    if (!runtime_library::bind(lib, "curl_" #name, c.name, why) && c.error.empty())            \
        c.error = "the network library lacks curl_" #name;
    ORVANE_CURL_FUNCTIONS(ORVANE_CURL_BIND)
#undef ORVANE_CURL_BIND
    if (c.error.empty() && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        c.error = "the network library could not be initialised";
    return c;
}

struct Deferral {
    std::mutex mutex;
    std::condition_variable allowed;
    bool deferred = false;
    std::thread::id by;  // which never waits: it is the one that allows the load
};
Deferral& deferral() {
    static Deferral d;
    return d;
}

const Curl& curl_library() {
    {
        Deferral& d = deferral();
        std::unique_lock lock(d.mutex);
        if (std::this_thread::get_id() != d.by)
            d.allowed.wait_for(lock, std::chrono::seconds(5), [&] { return !d.deferred; });
    }
    static const Curl c = load_curl();
    return c;
}

// Handles are kept between requests: each keeps its connections open, so that the next request
// to the same host skips the connect and TLS handshake. A handle serves one request at a time;
// the most recently used is taken first, as it most likely holds the connection asked for.
class HandlePool {
public:
    CURL* take(const Curl& c) {
        {
            std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                CURL* handle = idle_.back();
                idle_.pop_back();
                return handle;
            }
        }
        return c.easy_init();
    }
    void give_back(const Curl& c, CURL* handle) {
        c.easy_reset(handle);  // options only: its connections and caches stay
        {
            std::lock_guard lock(mutex_);
            if (idle_.size() < max_idle) {
                idle_.push_back(handle);
                return;
            }
        }
        c.easy_cleanup(handle);
    }

private:
    static constexpr std::size_t max_idle = 4;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
};

HandlePool& handle_pool() {
    // Never destroyed: a request may still run on a worker while the process ends.
    static HandlePool* pool = new HandlePool;
    return *pool;
}

// A kept connection must not be inherited by the programs this one starts.
curl_socket_t open_socket(void*, curlsocktype, struct curl_sockaddr* address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct BodySink {
    std::string* body;
    std::size_t limit;
    const std::function<bool(std::string_view)>* on_body;
    std::uint64_t taken = 0;
    bool over = false;
    bool refused = false;  // by on_body
};

size_t write_body(char* ptr, size_t size, size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    if (sink->limit && sink->taken + size * n > sink->limit) {
        sink->over = true;
        return 0;  // ends the transfer
    }
    sink->taken += size * n;
    if (!*sink->on_body) {
        sink->body->append(ptr, size * n);
        return size * n;
    }
    // Nothing may unwind through the network library.
    bool taken = false;
    try {
        taken = (*sink->on_body)(std::string_view(ptr, size * n));
    } catch (...) {
    }
    if (taken) return size * n;
    sink->refused = true;
    return 0;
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
            // A kept connection was never connected by this request, but its request was sent.
            curl_off_t connected = 0;
            long sent = 0;
            curl_library().easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            curl_library().easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
            return connected > 0 || sent > 0 ? Failure::timeout : Failure::connect;
        }
        default:
            return Failure::other;
    }
}

// What the progress callback looks after: the caller's stop, the upload's progress, and, when
// the limit is on each wait, how long nothing has moved since the connection was made.
struct Watch {
    const Request* req;
    bool stopped = false;
    bool stalled = false;
    bool connected = false;
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point since;
};

// Called once the connection is made (or a kept one taken), before the request goes out: the
// connection's own limit is over, the waits for data begin.
int on_connected(void* user, char*, char*, int, int) {
    auto* watch = static_cast<Watch*>(user);
    watch->connected = true;
    watch->since = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t download_total, curl_off_t downloaded, curl_off_t upload_total,
                curl_off_t uploaded) {
    auto* watch = static_cast<Watch*>(user);
    const Request& req = *watch->req;
    const bool all_out = upload_total > 0 && uploaded >= upload_total;
    try {
        if (req.on_upload && upload_total > 0)
            req.on_upload(static_cast<std::uint64_t>(uploaded), static_cast<std::uint64_t>(upload_total));
        if (req.on_download)
            req.on_download(static_cast<std::uint64_t>(downloaded), static_cast<std::uint64_t>(download_total));
        if (req.stop && !all_out && req.stop()) {
            watch->stopped = true;
            return 1;  // ends the transfer
        }
    } catch (...) {
        return 1;  // nothing may unwind through the network library
    }
    if (req.limit == Limit::each_wait && watch->connected) {
        const auto now = std::chrono::steady_clock::now();
        if (downloaded + uploaded != watch->moved) {
            watch->moved = downloaded + uploaded;
            watch->since = now;
        } else if (now - watch->since >= req.timeout) {
            watch->stalled = true;
            return 1;
        }
    }
    return 0;
}

std::string stall_text(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return "Operation timed out: nothing was sent or received for " +
           (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " milliseconds");
}

size_t write_header(char* ptr, size_t size, size_t n, void* user) {
    std::string line(ptr, size * n);
    auto* resp = static_cast<Response*>(user);
    // Each answer of a redirect chain starts with its status line: keep only the last one's.
    if (line.rfind("HTTP/", 0) == 0) {
        resp->headers.clear();
        resp->reason.clear();
        // "HTTP/1.1 302 Found": the words after the code.
        if (auto code = line.find(' '); code != std::string::npos)
            if (auto words = line.find(' ', code + 1); words != std::string::npos)
                resp->reason = text::trim(std::string_view(line).substr(words + 1));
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
        resp->headers[name] = value;
    }
    return size * n;
}

Response perform(const Request& req, const std::string* post_body) {
    Response resp;
    if (req.https_only && !secure_or_loopback(req.url)) {
        resp.error = "the address does not use https";
        resp.failure = Failure::other;
        return resp;
    }
    const Curl& c = curl_library();
    if (!c.error.empty()) {
        resp.error = c.error;
        resp.failure = Failure::other;
        return resp;
    }
    CURL* curl = handle_pool().take(c);
    if (!curl) {
        resp.error = "could not start a request";
        return resp;
    }
    struct curl_slist* headers = nullptr;
    for (const auto& [k, v] : req.headers) headers = c.slist_append(headers, (k + ": " + v).c_str());
    char errbuf[CURL_ERROR_SIZE] = {0};
    c.easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    BodySink sink{&resp.body, req.max_body_bytes, &req.on_body};
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    c.easy_setopt(curl, CURLOPT_HEADERDATA, &resp);
    const long limit_ms = static_cast<long>(req.timeout.count());
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, req.limit == Limit::whole_exchange ? limit_ms : 0L);
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, req.follow_redirects && !post_body ? 1L : 0L);
    c.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request is never redirected to plain http, where its headers travel in the clear.
    bool secure = req.url.rfind("https:", 0) == 0;
    c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    c.easy_setopt(curl, CURLOPT_USERAGENT, "Orvane/" ORVANE_VERSION);
    c.easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    Watch watch{&req};
    if (req.stop || req.on_upload || req.on_download || req.limit == Limit::each_wait) {
        c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        c.easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
        c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (req.limit == Limit::each_wait) {
        c.easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_connected);
        c.easy_setopt(curl, CURLOPT_PREREQDATA, &watch);
    }
    if (post_body) {
        c.easy_setopt(curl, CURLOPT_POST, 1L);
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }
    CURLcode rc = c.easy_perform(curl);
    curl_off_t sent = 0;
    if (c.easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent > 0)
        resp.sent = static_cast<std::uint64_t>(sent);
    if (rc != CURLE_OK) {
        resp.failure = watch.stalled ? Failure::timeout : classify(rc, curl, sink.over);
        resp.stopped = watch.stopped;
        resp.error = sink.over       ? "the answer is longer than " + std::to_string(req.max_body_bytes) + " bytes"
                     : watch.stopped ? "stopped before it was sent"
                     : watch.stalled ? stall_text(req.timeout)
                     : sink.refused  ? "the answer could not be kept"
                                     : (errbuf[0] ? errbuf : c.easy_strerror(rc));
        resp.status = 0;
        resp.body.clear();
        resp.reason.clear();
    } else {
        c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
    }
    c.slist_free_all(headers);
    handle_pool().give_back(c, curl);
    return resp;
}

}  // namespace

void defer_library_load() {
    std::lock_guard lock(deferral().mutex);
    deferral().deferred = true;
    deferral().by = std::this_thread::get_id();
}

void allow_library_load() {
    {
        std::lock_guard lock(deferral().mutex);
        deferral().deferred = false;
    }
    deferral().allowed.notify_all();
}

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
    const Curl& c = curl_library();
    if (!c.error.empty()) return false;
    CURLU* u = c.url();
    if (!u) return false;
    bool ok = false;
    char* scheme = nullptr;
    char* host = nullptr;
    if (c.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        c.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        c.url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        std::string s = scheme, h = host;
        bool loopback = h == "localhost" || h == "[::1]" ||
                        (h.rfind("127.", 0) == 0 && h.find_first_not_of("0123456789.") == std::string::npos);
        ok = s == "https" || (s == "http" && loopback);
    }
    c.free(scheme);
    c.free(host);
    c.url_cleanup(u);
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
