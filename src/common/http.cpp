#include "common/http.h"

#include <cctype>
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>

namespace orvane::http {
namespace {

// libcurl is loaded and initialised at the first request rather than linked: it brings some
// thirty libraries (TLS, Kerberos, LDAP) whose loading would otherwise delay every start.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    std::string error;  // why it could not be loaded
};

template <class Fn>
void bind(void* lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!out && error.empty()) error = std::string("the network library lacks ") + name;
}

Curl load_curl() {
    Curl c;
    // Never unloaded: requests may still run on workers while the process ends.
    void* lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        c.error = std::string("the network library could not be loaded: ") + (why ? why : "unknown error");
        return c;
    }
    bind(lib, "curl_global_init", c.global_init, c.error);
    bind(lib, "curl_easy_init", c.easy_init, c.error);
    bind(lib, "curl_easy_setopt", c.easy_setopt, c.error);
    bind(lib, "curl_easy_perform", c.easy_perform, c.error);
    bind(lib, "curl_easy_getinfo", c.easy_getinfo, c.error);
    bind(lib, "curl_easy_strerror", c.easy_strerror, c.error);
    bind(lib, "curl_easy_cleanup", c.easy_cleanup, c.error);
    bind(lib, "curl_slist_append", c.slist_append, c.error);
    bind(lib, "curl_slist_free_all", c.slist_free_all, c.error);
    if (c.error.empty() && c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "the network library could not be initialised";
    return c;
}

// Loaded and initialised once, by the first request.
const Curl& curl_library() {
    static const Curl c = load_curl();
    return c;
}

size_t write_body(char* ptr, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(ptr, size * n);
    return size * n;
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
    Response resp;
    const Curl& c = curl_library();
    if (!c.error.empty()) {
        resp.error = c.error;
        return resp;
    }
    CURL* curl = c.easy_init();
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
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &resp.body);
    c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    c.easy_setopt(curl, CURLOPT_HEADERDATA, &resp.headers);
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout.count()));
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    c.easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // An https request is never redirected to plain http, where its headers travel in the clear.
    bool secure = req.url.rfind("https:", 0) == 0;
    c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    c.easy_setopt(curl, CURLOPT_USERAGENT, "Orvane/" ORVANE_VERSION);
    if (post_body) {
        c.easy_setopt(curl, CURLOPT_POST, 1L);
        c.easy_setopt(curl, CURLOPT_POSTFIELDS, post_body->data());
        c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
    }
    CURLcode rc = c.easy_perform(curl);
    if (rc != CURLE_OK) {
        resp.error = errbuf[0] ? errbuf : c.easy_strerror(rc);
        resp.status = 0;
        resp.body.clear();
    } else {
        c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
    }
    c.slist_free_all(headers);
    c.easy_cleanup(curl);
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

std::string redact(const std::string& url) {
    auto q = url.find('?');
    return q == std::string::npos ? url : url.substr(0, q);
}

}  // namespace orvane::http
