#include "feedback/nvda.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "common/crypto.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/latency_trace.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"

namespace fs = std::filesystem;

namespace orvane::nvda {

std::atomic<bool> NVDA_LOADED{false};

namespace {

using Clock = std::chrono::steady_clock;
using SpeakFn = std::int32_t (*)(const char16_t*);
using CancelFn = std::int32_t (*)();

constexpr std::chrono::milliseconds kDownloadTimeLimit{30000};
// The speech library is a small shared object; a larger answer is not it.
constexpr size_t kDownloadSizeLimit = 32 * 1024 * 1024;
// A burst of texts (150 reminders due at once) is said up to this many, then summed up by
// their number, so that the user is not held for minutes; a key cuts it all anyway.
constexpr int kBurstLimit = 10;
// How fast a quick listener hears speech: a burst is texts arriving before the ones before
// them could have been heard.
constexpr double kListenerCharsPerSecond = 25.0;
constexpr std::chrono::milliseconds kHeldQuiet{500};

// Kept for the life of the process (never destroyed), so a worker that outlives shutdown's
// bound never touches freed state while the process ends.
struct State {
    std::mutex mutex;
    std::condition_variable wake;   // the worker waits for texts or stop
    std::condition_variable idle;   // callers wait for the queue to drain or the worker to end
    fs::path dll_path;
    void* lib = nullptr;
    SpeakFn speak_text = nullptr;
    CancelFn cancel_speech = nullptr;
    std::deque<std::string> queue;
    bool busy = false;       // a text is being handed over
    bool running = false;    // a worker serves the queue
    bool stopping = false;
    bool cut_pending = false;       // the user acted: cut what is said before the next text
    bool said_since_cancel = false; // a cancel with nothing said since would cut nothing
    // The texts said one after another with no act of the user between them.
    int burst_said = 0;
    Clock::time_point burst_heard{};  // when a fast listener has heard the burst so far
    int burst_bound = kBurstLimit;    // 0: none
    int held = 0;                     // texts of the burst past its bound, not handed over
    Clock::time_point held_quiet{};   // when the held texts are summed up, unless more come
    std::string url_override;
    threads::ServiceThread worker{"nvda"};
};

State& state() {
    static State* s = new State;
    return *s;
}

std::shared_ptr<spdlog::logger> logger() { return log::get("nvda"); }

// UTF-8 to NUL-terminated UTF-16; a broken sequence becomes U+FFFD rather than a failure.
std::u16string to_utf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (need && i + need <= s.size()) {
                char32_t v = need == 2 ? (c & 0x1F) : need == 3 ? (c & 0x0F) : (c & 0x07);
                bool ok = true;
                for (size_t k = 1; k < need; ++k) {
                    auto cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (cc & 0x3F);
                }
                static const char32_t min_for[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= min_for[need] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = need;
                }
            }
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

Clock::duration hearing_time(const std::string& text) {
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(chars) / kListenerCharsPerSecond));
}

std::string held_summary(int count) {
    if (count == 1) return config::_("And 1 more message.");
    return text::format_braces(config::_("And {count} more messages."), {{"count", std::to_string(count)}});
}

// Called with the state's mutex held. False when the text is held back: its burst has
// reached its bound.
bool admit_to_burst(State& s, const std::string& text, Clock::time_point now) {
    if (now >= s.burst_heard) s.burst_said = 0;
    if (s.burst_bound > 0 && s.burst_said >= s.burst_bound) {
        ++s.held;
        s.held_quiet = now + kHeldQuiet;
        return false;
    }
    ++s.burst_said;
    s.burst_heard = std::max(s.burst_heard, now) + hearing_time(text);
    return true;
}

// Ends when shutdown has asked it to and everything queued has been handed over.
void serve_queue() {
    State& s = state();
    std::unique_lock lock(s.mutex);
    auto has_work = [&] { return s.stopping || s.cut_pending || !s.queue.empty(); };
    for (;;) {
        if (s.held > 0) s.wake.wait_until(lock, s.held_quiet, has_work);
        else s.wake.wait(lock, has_work);
        const auto now = Clock::now();
        const bool cut = std::exchange(s.cut_pending, false);
        std::string text;
        if (cut) {
            // Only a cancel that cuts something is made, so the transcript shows real cuts.
            if (!std::exchange(s.said_since_cancel, false)) continue;
        } else if (s.held > 0 && (s.queue.empty() ? s.stopping || now >= s.held_quiet : now >= s.burst_heard)) {
            text = held_summary(std::exchange(s.held, 0));
        } else if (!s.queue.empty()) {
            text = std::move(s.queue.front());
            s.queue.pop_front();
            if (!admit_to_burst(s, text, now)) continue;
        } else if (s.stopping) {
            break;  // everything has been handed over
        } else {
            continue;
        }
        s.busy = true;
        if (!cut) s.said_since_cancel = true;
        SpeakFn speak_text = s.speak_text;
        CancelFn cancel_speech = s.cancel_speech;
        lock.unlock();
        guard::call(logger(), "Error during NVDA speak thread", [&] {
            if (cut) {
                if (cancel_speech) cancel_speech();
                return;
            }
            latency::mark("speech", text);
            std::u16string wide = to_utf16(text);
            if (speak_text) speak_text(wide.c_str());
        });
        lock.lock();
        s.busy = false;
        s.idle.notify_all();
    }
    s.running = false;
    s.idle.notify_all();
}

bool valid_host(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

std::string sha256_hex(const std::string& data) { return text::to_hex(crypto::sha256(data)); }

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Called with the state's mutex held; true when the worker runs.
bool start_worker(State& s) {
    if (!s.running) s.running = s.worker.start("speech", [](std::stop_token) { serve_queue(); });
    return s.running;
}

void load_library(State& s, const fs::path& path) {
    // Only this path: no search of other folders, and nothing from the working folder.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        logger()->error("An unexpected error occurred while loading {}: {}", DLL_FILE, why ? why : "unknown error");
        return;
    }
    auto speak_text = reinterpret_cast<SpeakFn>(dlsym(lib, "nvdaController_speakText"));
    auto cancel_speech = reinterpret_cast<CancelFn>(dlsym(lib, "nvdaController_cancelSpeech"));
    std::lock_guard lock(s.mutex);
    s.lib = lib;
    if (speak_text && cancel_speech) {
        s.speak_text = speak_text;
        s.cancel_speech = cancel_speech;
        NVDA_LOADED = true;
        logger()->info("NVDA Controller DLL (with speak and cancel support) loaded successfully.");
        // Started now, before the start's other threads and libraries: started at the first text
        // (the welcome), beside them, it took up to some milliseconds to come up, and the
        // welcome waited for it.
        start_worker(s);
    } else {
        logger()->error("{} loaded but required functions ('speakText', 'cancelSpeech') were not found.", DLL_FILE);
    }
}

}  // namespace

fs::path DLL_PATH() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.dll_path;
}

std::string URL() {
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.url_override.empty()) return s.url_override;
    }
    std::string host = installation::get(installation::NVDA_DLL_HOST);
    if (!valid_host(host)) return {};
    return "https://" + host + URL_PATH;
}

void set_burst_bound_for_tests(int texts) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.burst_bound = texts;
}

void set_download_url_for_tests(const std::string& url) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.url_override = url;
}

bool download_dll() {
    fs::path target = DLL_PATH();
    std::string url = URL();
    logger()->info("Attempting to download {} from {}...", DLL_FILE,
                   url.empty() ? std::string("(no download host configured)") : http::redact(url));
    fs::path tmp;
    auto fail = [&](const std::string& why) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        logger()->error("Failed to download {}: {}", DLL_FILE, why);
        return false;
    };
    if (url.empty()) return fail("no download host is configured (installation setting NVDA_DLL_HOST)");
    std::string expected = text::to_lower_ascii(text::trim(installation::get(installation::NVDA_DLL_SHA256)));
    if (expected.empty()) return fail("no SHA-256 digest is configured (installation setting NVDA_DLL_SHA256)");

    http::Request req;
    req.url = url;
    req.timeout = kDownloadTimeLimit;
    req.max_body_bytes = kDownloadSizeLimit;
    auto resp = http::get(req);
    if (!resp.answered()) return fail(resp.error);
    if (!resp.ok()) return fail("the server answered with status " + std::to_string(resp.status));

    // Never written straight to the library's path: a half-written or unverified file must
    // never be there to be loaded.
    std::string tmpl = (target.parent_path() / ("." + DLL_FILE + ".XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
    tmp = tmpl;
    size_t off = 0;
    while (off < resp.body.size()) {
        ssize_t n = ::write(fd, resp.body.data() + off, resp.body.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = std::strerror(errno);
            ::close(fd);
            return fail("cannot write the temporary file: " + why);
        }
        off += static_cast<size_t>(n);
    }
    ::fchmod(fd, 0644);
    // The descriptor is closed whether or not the flush succeeded.
    int flushed = ::fsync(fd) == 0 ? 0 : errno;
    int closed = ::close(fd) == 0 ? 0 : errno;
    if (flushed || closed) return fail(std::string("cannot write the temporary file: ") + std::strerror(flushed ? flushed : closed));
    if (sha256_hex(resp.body) != expected) return fail("the SHA-256 digest of the downloaded file does not match");
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(std::string("cannot move the file into place: ") + std::strerror(errno));
    tmp.clear();
    logger()->info("{} downloaded successfully to {}.", DLL_FILE, target.string());
    return true;
}

void setup() { setup(paths::program_dir() / DLL_FILE); }

void setup(const fs::path& dll_path) {
    shutdown();
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.dll_path = fs::absolute(dll_path);
        s.lib = nullptr;
        s.speak_text = nullptr;
        s.cancel_speech = nullptr;
        s.queue.clear();
        s.stopping = false;
        s.cut_pending = false;
        s.said_since_cancel = false;
        s.burst_said = 0;
        s.burst_heard = {};
        s.burst_bound = kBurstLimit;
        s.held = 0;
        NVDA_LOADED = false;
    }
    fs::path path = DLL_PATH();
    if (!file_exists(path)) {
        if (!download_dll()) logger()->error("Cannot proceed without {}.", DLL_FILE);
    }
    guard::call(logger(), "An unexpected error occurred while loading " + DLL_FILE, [&] {
        if (file_exists(path)) load_library(s, path);
        else logger()->error("{} not found at {} after download attempt.", DLL_FILE, path.string());
    });
}

void speak(const std::string& text) {
    latency::mark("say", text);
    State& s = state();
    if (NVDA_LOADED) {
        logger()->debug("NVDA Speak Request: '{}' (Interrupt enabled: {})", text,
                        config::SPEECH_INTERRUPT_ENABLED.get() ? "True" : "False");
        std::lock_guard lock(s.mutex);
        if (s.stopping) return;
        s.queue.push_back(text);
        if (!start_worker(s)) {
            s.queue.pop_back();
            return;
        }
        s.wake.notify_one();
        return;
    }
    if (text::trim(text).rfind("Simulated", 0) == 0) return;
    log::print_line("Simulated Speak (NVDA not loaded): " + text);
}

void user_acted() {
    State& s = state();
    const bool interrupt = config::SPEECH_INTERRUPT_ENABLED.get();
    std::lock_guard lock(s.mutex);
    s.burst_said = 0;
    s.burst_heard = {};
    if (!interrupt || !s.running) return;
    s.queue.clear();
    s.held = 0;
    s.cut_pending = true;
    s.wake.notify_one();
}

bool wait_until_idle(std::chrono::milliseconds bound) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, bound,
                           [&] { return s.queue.empty() && !s.busy && !s.cut_pending && (s.held == 0 || !s.running); });
}

void shutdown(std::chrono::milliseconds bound) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        s.wake.notify_all();
    }
    s.worker.request_stop();  // it ends on `stopping`; this lets a later start replace it at once
    const bool ended = s.worker.join(bound, [&] {
        std::lock_guard lock(s.mutex);
        return fmt::format("The speech worker did not finish within {} ms; {} texts were not spoken.", bound.count(),
                           s.queue.size());
    });
    if (ended) return;
    std::lock_guard lock(s.mutex);
    s.queue.clear();
}

}  // namespace orvane::nvda
