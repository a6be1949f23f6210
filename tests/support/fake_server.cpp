/*
 * Runs an httplib server on its own thread and sends every routed request through Impl::handle,
 * which records it, wakes waiting tests, picks a reply and shapes how that reply is sent. POST
 * requests pass through handle_reading first, which can slow the intake of the body. Tests and
 * server threads share the routes, the log and the pacing values under one mutex, and one
 * condition variable signals both new requests and stopping. The constructor returns only once the
 * server is running, and stop() wakes sleeping handlers before it joins the thread.
 */
#include "fake_server.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/text_format.h"

namespace orvane::testing {
namespace {

// Form-style decoding: "+" is a blank, "%XX" a byte; a broken escape stays as written.
std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        std::optional<std::string> byte;
        // Two characters must follow the percent sign, so a trailing "%4" is copied as it stands.
        // In "a%20b" the escape at index 1 yields one blank, and the index moves past both digits
        // to reach "b".
        if (s[i] == '%' && i + 2 < s.size()) byte = text::from_hex(s.substr(i + 1, 2));
        if (s[i] == '+') {
            out += ' ';
        } else if (byte) {
            out += *byte;
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::multimap<std::string, std::string> parse_query(const std::string& q) {
    std::multimap<std::string, std::string> out;
    size_t start = 0;
    // The start may equal the size after a trailing "&"; the part is then empty and the loop ends.
    // "a=1&&b" gives a with "1" and b with an empty value.
    while (start <= q.size() && !q.empty()) {
        size_t amp = q.find('&', start);
        std::string part = q.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            // Splitting comes before decoding, so an encoded "%3D" or "%26" stays part of its name
            // or value instead of acting as a separator.
            if (eq == std::string::npos) out.emplace(decode(part), "");
            else out.emplace(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// A throwaway certificate for 127.0.0.1, signed by itself, so no client trusts it.
struct SelfSigned {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    SelfSigned() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert) throw std::runtime_error("FakeServer: could not make a key");
        // Version numbers are stored less one, so 2 means X.509 v3.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Validity starts an hour in the past, which tolerates small clock differences, and ends a
        // day from now.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        // Signing comes last because the signature covers the fields set above.
        if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("FakeServer: could not sign");
    }
    ~SelfSigned() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

}  // namespace

std::string Received::header(const std::string& name) const {
    // Impl::handle stores the names in lower case, so the name asked for has to be lowered as
    // well.
    auto it = headers.find(text::to_lower_ascii(name));
    return it == headers.end() ? std::string{} : it->second;
}

std::string Received::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string{} : it->second;
}

// The mutex guards the stopping flag, the log, the routes, the fallback and the reading pace. The
// server's handlers hold a plain pointer to this object, so the server thread must be joined
// before it is destroyed.
struct FakeServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // a request arrived, or the server is stopping
    bool stopping = false;
    std::vector<Received> received;
    std::map<std::pair<std::string, std::string>, std::function<Reply(const Received&)>> routes;
    Reply fallback{.status = 404, .body = "", .content_type = "text/plain"};
    std::size_t read_block = 0;
    std::chrono::milliseconds read_every{0};

    // Waits `d`, or less when the server stops; false once it is stopping.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // Arriving requests signal the same condition, so the predicate sends the wait back to
        // sleep unless the server is stopping.
        changed.wait_for(lock, d, [&] { return stopping; });
        return !stopping;
    }

    // A body read through the server's reader, at the pace asked for.
    void handle_reading(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::size_t block = 0;
        std::chrono::milliseconds every{0};
        {
            std::lock_guard lock(mutex);
            // The pace is copied once per request, so a change made during a transfer affects only
            // later ones.
            block = read_block;
            every = read_every;
        }
        std::string body;
        std::size_t since_pause = 0;
        const bool whole = reader([&](const char* data, size_t length) {
            body.append(data, length);
            since_pause += length;
            // Pauses fall on the boundaries of the chunks the library delivers. With a block of
            // 1000 and chunks of 600, the count reaches 1200 at the second chunk, pauses once and
            // restarts from 0. Returning false from here abandons the body.
            if (block && since_pause >= block) {
                since_pause = 0;
                return pause(every);
            }
            return true;
        });
        // A body that did not arrive whole is neither recorded nor matched to a route.
        if (!whole) return;
        // The request is const, so a copy carries the body to handle(), which then treats it like
        // one the library had read itself.
        httplib::Request copy = req;
        copy.body = std::move(body);
        handle(copy, res);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Received r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
        r.params = parse_query(r.query);
        // A header sent more than once keeps a single value, the last one visited.
        for (const auto& [k, v] : req.headers) r.headers[text::to_lower_ascii(k)] = v;
        r.body = req.body;
        r.client_port = req.remote_port;

        std::function<Reply(const Received&)> route;
        Reply reply;
        {
            // Recording and route lookup share one lock, but the route is copied out and called
            // after release, so it may itself call requests() or on().
            std::lock_guard lock(mutex);
            received.push_back(r);
            auto it = routes.find({r.method, r.path});
            if (it != routes.end()) route = it->second;
            else reply = fallback;
        }
        // Waiting tests wake before the route runs and before any delay, so they can act while the
        // answer is still pending.
        changed.notify_all();
        if (route) {
            try {
                reply = route(r);
            } catch (const std::exception& e) {
                reply = Reply{.status = 500, .body = std::string("fake server handler threw: ") + e.what(),
                              .content_type = "text/plain"};
            } catch (...) {
                reply = Reply{.status = 500, .body = "fake server handler threw", .content_type = "text/plain"};
            }
        }
        if (reply.delay.count() > 0) pause(reply.delay);

        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        // Trickling is tested first, so a reply that also asks for cut_off is trickled in full.
        if (reply.trickle_block > 0) {
            // The provider runs after handle() has returned, so it shares ownership of the body.
            auto body = std::make_shared<std::string>(reply.body);
            res.set_content_provider(body->size(), reply.content_type,
                                     [this, body, block = reply.trickle_block, every = reply.trickle_every](
                                         size_t offset, size_t, httplib::DataSink& sink) {
                                         // The library calls this again with the offset reached so
                                         // far. A 10-byte body with a block of 4 goes out as 4, 4
                                         // and 2 bytes, each after a wait; a stop during a wait
                                         // ends the transfer.
                                         if (!pause(every)) return false;
                                         sink.write(body->data() + offset, std::min(block, body->size() - offset));
                                         return true;
                                     });
        } else if (reply.cut_off) {
            auto body = std::make_shared<std::string>(reply.body);
            res.set_content_provider(body->size(), reply.content_type,
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         // The full length has already been announced, so a
                                         // 10-byte body leaves the client with 5 bytes and an
                                         // unfinished answer.
                                         sink.write(body->data(), body->size() / 2);
                                         return false;  // drops the connection
                                     });
        } else {
            res.set_content(reply.body, reply.content_type);
        }
    }
};

FakeServer::FakeServer(Tls tls, Connections connections) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls == Tls::self_signed;
    if (impl_->tls) {
        // This may be destroyed at the end of the block, because the TLS context takes its own
        // references to the certificate and key.
        SelfSigned cert;
        impl_->server = std::make_unique<httplib::SSLServer>(cert.cert, cert.key);
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    if (!impl_->server->is_valid()) throw std::runtime_error("FakeServer: server not valid");
    impl_->server->set_keep_alive_timeout(1);
    if (connections == Connections::closed_after_each) impl_->server->set_keep_alive_max_count(1);
    // Every path of every method; the body has been read by the time these run.
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    // Only POST is registered with a content reader, so the pace set by read_bodies_slowly()
    // applies to it.
    auto reading = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& reader) { impl->handle_reading(req, res, reader); };
    const std::string any = ".*";
    impl_->server->Get(any, handler).Post(any, reading).Put(any, handler).Patch(any, handler);
    impl_->server->Delete(any, handler).Options(any, handler);
    // Binding before the thread starts fixes the port that url() reports.
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("FakeServer: could not bind a port on 127.0.0.1");
    impl_->thread = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl_->server->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            impl_->thread.detach();
            throw std::runtime_error("FakeServer: server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FakeServer::~FakeServer() { stop(); }

int FakeServer::port() const { return impl_->port; }

std::string FakeServer::url(const std::string& path) const {
    return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void FakeServer::on(const std::string& method, const std::string& path, Reply reply) {
    // The lambda returns a fresh copy each time, so one canned reply serves any number of
    // requests.
    on(method, path, [reply = std::move(reply)](const Received&) { return reply; });
}

void FakeServer::on(const std::string& method, const std::string& path,
                    std::function<Reply(const Received&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

void FakeServer::otherwise(Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(reply);
}

void FakeServer::read_bodies_slowly(std::size_t block, std::chrono::milliseconds every) {
    std::lock_guard lock(impl_->mutex);
    impl_->read_block = block;
    impl_->read_every = every;
}

std::vector<Received> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t FakeServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

bool FakeServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    // The count runs from the last clear_requests(), and requests that arrived before this call
    // count too.
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= n; });
}

void FakeServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

void FakeServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex so that pause() cannot miss it between testing the flag and going to
        // sleep.
        impl_->stopping = true;
    }
    // Sleeping handlers must be woken before the join, or it would wait out their delays. A second
    // call finds the thread no longer joinable and skips the join.
    impl_->changed.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace orvane::testing
