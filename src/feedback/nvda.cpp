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
#include <functional>
#include <mutex>
#include <optional>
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
#include "feedback/feedback.h"

namespace fs = std::filesystem;

namespace orvane::nvda {

std::atomic<bool> NVDA_LOADED{false};

namespace {

using Clock = std::chrono::steady_clock;
using SpeakFn = std::int32_t (*)(const char16_t*);
using CancelFn = std::int32_t (*)();
using StateFn = std::int32_t (*)();
using ListenerFn = void (*)(void (*)());

constexpr std::chrono::milliseconds kDownloadTimeLimit{30000};
// The speech library is a small shared object; a larger answer is not it.
constexpr size_t kDownloadSizeLimit = 32 * 1024 * 1024;
// A burst (150 reminders due at once) is said up to this many texts, then summed up by their
// number, so that the user is not held for minutes.
constexpr int kBurstLimit = 10;
// Texts arriving within this span of a burst's first text arrived together.
constexpr std::chrono::milliseconds kBurstSpan{1000};
// After a key, the program's own texts wait this long for the key's own words to come first.
constexpr std::chrono::milliseconds kAnswerWindow{300};
// A screen reader's reading of a dialog's title and focused control, after it is active.
constexpr std::chrono::milliseconds kDialogOpening{1500};
// The start says its welcome first; should it never come, nothing waits longer than this.
constexpr std::chrono::seconds kWelcomeWait{10};
// A text the library never reports over (a speech service gone quiet) is taken as over after
// this, beyond the time a slow listener needs for it.
constexpr std::chrono::seconds kTextOverdue{30};
constexpr double kSlowListenerCharsPerSecond = 8.0;
// The presses already counted as acts, so that one press seen by several listeners is one act.
constexpr size_t kPressesKept = 16;

// What the speech library tells of the last text handed over.
enum LibraryState : std::int32_t { kUnknown = -1, kDone = 0, kWaiting = 1, kSpeaking = 2 };

struct Item {
    std::string text;
    Kind kind = Kind::answer;
    bool cut_once = false;  // a notice cut while it was said is said again once
    int stands_for = 1;     // the texts it sums up
    bool paced = false;     // its caller waits for each ten to be heard: never held back
};

struct Held {
    int count = 0;
    std::optional<Item> first;
};

// Kept for the life of the process (never destroyed), so a worker that outlives shutdown's
// bound never touches freed state while the process ends.
struct State {
    std::mutex mutex;
    std::condition_variable wake;   // the worker waits for texts, the library's news or stop
    std::condition_variable idle;   // callers wait for the queue to drain or the worker to end
    fs::path dll_path;
    void* lib = nullptr;
    SpeakFn speak_text = nullptr;
    CancelFn cancel_speech = nullptr;
    StateFn text_state = nullptr;   // absent in a library that only speaks and cancels
    std::deque<Item> queue;
    std::optional<Item> current;    // handed over, not reported over yet
    bool current_began = false;
    Clock::time_point current_since{};
    Clock::duration current_allowed{};
    bool library_news = false;      // the library's state changed
    bool busy = false;              // a call into the library is under way
    bool running = false;           // a worker serves the queue
    bool stopping = false;
    bool cut_pending = false;       // the user acted: cut what is said before the next text
    bool said_since_cancel = false; // a library that tells no state: a cancel with nothing said since cuts nothing
    Clock::time_point notices_after{};  // a key's own words first
    Clock::time_point dialog_heard_at{};  // a dialog's opening words first
    bool awaiting_welcome = false;
    Clock::time_point welcome_deadline{};
    // The burst under way: texts arriving within kBurstSpan of its first.
    std::optional<Clock::time_point> burst_began;
    int burst_count = 0;
    int burst_bound = kBurstLimit;  // 0: none
    Held held_notices, held_answers;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> presses;  // (time, key code)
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

Clock::duration allowed_time(const std::string& text) {
    size_t chars = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    return kTextOverdue + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(static_cast<double>(chars) / kSlowListenerCharsPerSecond));
}

// The texts a burst held back, once it is over: one is said as itself, more by their number,
// after the burst's own texts. Called with the state's mutex held.
void close_burst(State& s) {
    s.burst_began.reset();
    s.burst_count = 0;
    const int count = s.held_notices.count + s.held_answers.count;
    if (count == 1) {
        s.queue.push_back(*(s.held_notices.count ? s.held_notices : s.held_answers).first);
    } else if (count > 1) {
        s.queue.push_back({feedback::more_messages(count), s.held_notices.count ? Kind::notice : Kind::answer});
    }
    s.held_notices = {};
    s.held_answers = {};
}

// Called with the state's mutex held. False when the text is held back: its burst has
// reached its bound. The start's announcements are never held.
bool admit_to_burst(State& s, const Item& item, Clock::time_point now) {
    if (item.kind == Kind::announcement) return true;
    if (s.burst_began && now - *s.burst_began >= kBurstSpan) close_burst(s);
    if (!s.burst_began) s.burst_began = now;
    if (s.burst_bound > 0 && ++s.burst_count > s.burst_bound && !item.paced) {
        Held& held = item.kind == Kind::answer ? s.held_answers : s.held_notices;
        if (held.count == 0) held.first = item;
        held.count += item.stands_for;
        return false;
    }
    return true;
}

bool has_held(const State& s) { return s.held_notices.count + s.held_answers.count > 0; }

// Whether the item may be handed over now. Called with the state's mutex held.
bool eligible(const State& s, const Item& item, Clock::time_point now) {
    if (s.awaiting_welcome && item.kind != Kind::announcement) return false;
    if (now < s.dialog_heard_at) return false;
    return item.kind == Kind::answer || now >= s.notices_after;
}

// The next time the worker has something to do without being woken, if any.
std::optional<Clock::time_point> next_deadline(const State& s, Clock::time_point now) {
    std::optional<Clock::time_point> at;
    auto take = [&](Clock::time_point t) {
        if (t > now && (!at || t < *at)) at = t;
    };
    if (s.current) take(s.current_since + s.current_allowed);
    if (has_held(s) && s.burst_began) take(*s.burst_began + kBurstSpan);
    if (!s.current && !s.queue.empty()) {
        if (s.awaiting_welcome) take(s.welcome_deadline);
        take(s.notices_after);
        take(s.dialog_heard_at);
    }
    return at;
}

// The library's word on the text handed over; called without the state's mutex.
std::int32_t library_state(StateFn text_state) { return text_state ? text_state() : kUnknown; }

void on_library_news() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.library_news = true;
    }
    s.wake.notify_one();
}

// Called with the state's mutex held, which it releases while the library is called.
void call_library(State& s, std::unique_lock<std::mutex>& lock, const std::function<void()>& call) {
    s.busy = true;
    lock.unlock();
    guard::call(logger(), "Error during NVDA speak thread", call);
    lock.lock();
    s.busy = false;
    s.idle.notify_all();
}

// The user acted: what is being said is cut. A notice the user had not heard yet waits for the
// key's own words; one they heard begin is said again once, in full, after them.
void cut(State& s, std::unique_lock<std::mutex>& lock) {
    std::optional<Item> item = std::exchange(s.current, std::nullopt);
    // Only a cancel that cuts something is made, so the transcript shows real cuts.
    if (!std::exchange(s.said_since_cancel, false) && !item) return;
    if (item && item->kind != Kind::answer && (!s.current_began || !item->cut_once)) {
        if (s.current_began) item->cut_once = true;
        s.queue.push_front(std::move(*item));
    }
    CancelFn cancel_speech = s.cancel_speech;
    call_library(s, lock, [&] {
        if (cancel_speech) cancel_speech();
    });
}

// The text handed over is over once the library says so, or when it is long overdue.
void follow_current(State& s, std::unique_lock<std::mutex>& lock, Clock::time_point now) {
    const bool overdue = now >= s.current_since + s.current_allowed;
    if (!std::exchange(s.library_news, false) && !overdue) return;
    StateFn text_state = s.text_state;
    lock.unlock();
    const std::int32_t at = library_state(text_state);
    lock.lock();
    if (!s.current) return;
    if (at == kSpeaking) s.current_began = true;
    if (at == kDone) s.said_since_cancel = false;
    if (at == kDone || at == kUnknown || overdue) {
        if (at == kWaiting || at == kSpeaking)
            logger()->warn("The speech service did not finish a text in time; going on with the next.");
        s.current.reset();
        s.idle.notify_all();
    }
}

// Hands the first text that may go now to the library; false when none may.
bool hand_over_next(State& s, std::unique_lock<std::mutex>& lock, Clock::time_point now) {
    auto next = std::find_if(s.queue.begin(), s.queue.end(), [&](const Item& i) { return eligible(s, i, now); });
    if (next == s.queue.end()) return false;
    s.current = std::move(*next);
    s.queue.erase(next);
    if (s.current->kind == Kind::announcement) s.awaiting_welcome = false;
    s.current_began = false;
    s.current_since = now;
    s.current_allowed = allowed_time(s.current->text);
    s.said_since_cancel = true;
    s.library_news = false;
    const std::string text = s.current->text;
    SpeakFn speak_text = s.speak_text;
    StateFn text_state = s.text_state;
    std::int32_t at = kUnknown;
    call_library(s, lock, [&] {
        latency::mark("speech", text);
        std::u16string wide = to_utf16(text);
        if (speak_text) speak_text(wide.c_str());
        at = library_state(text_state);
    });
    // A library that tells nothing: the text is taken as over once handed.
    if (s.current && (at == kDone || at == kUnknown)) s.current.reset();
    else if (s.current && at == kSpeaking) s.current_began = true;
    if (at == kDone) s.said_since_cancel = false;  // said in full already: nothing left to cut
    return true;
}

// Ends when shutdown has asked it to and everything queued has been handed over.
void serve_queue() {
    State& s = state();
    std::unique_lock lock(s.mutex);
    for (;;) {
        const auto now = Clock::now();
        if (s.awaiting_welcome && now >= s.welcome_deadline) s.awaiting_welcome = false;
        if (has_held(s) && s.burst_began && now - *s.burst_began >= kBurstSpan) close_burst(s);
        if (std::exchange(s.cut_pending, false)) {
            cut(s, lock);
            continue;
        }
        if (s.current) {
            follow_current(s, lock, now);
            if (!s.current) continue;
        } else if (hand_over_next(s, lock, now)) {
            continue;
        }
        if (s.stopping && !s.current) {
            if (s.queue.empty()) {
                if (!has_held(s)) break;  // everything has been handed over
                close_burst(s);
                continue;
            }
            // Waits of the start or of a key do not hold back a last word at exit.
            if (s.awaiting_welcome || s.notices_after > now || s.dialog_heard_at > now) {
                s.awaiting_welcome = false;
                s.notices_after = {};
                s.dialog_heard_at = {};
                continue;
            }
        }
        if (s.cut_pending || (s.current && s.library_news)) continue;
        if (auto at = next_deadline(s, now)) s.wake.wait_until(lock, *at);
        else s.wake.wait(lock);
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
    // Optional: a library that tells when a text is over lets one be handed over at a time.
    auto text_state = reinterpret_cast<StateFn>(dlsym(lib, "orvaneSpeech_lastTextState"));
    auto set_listener = reinterpret_cast<ListenerFn>(dlsym(lib, "orvaneSpeech_setListener"));
    if (text_state && set_listener) set_listener(on_library_news);
    else text_state = nullptr;
    std::lock_guard lock(s.mutex);
    s.lib = lib;
    if (speak_text && cancel_speech) {
        s.speak_text = speak_text;
        s.cancel_speech = cancel_speech;
        s.text_state = text_state;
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
        s.text_state = nullptr;
        s.queue.clear();
        s.current.reset();
        s.library_news = false;
        s.stopping = false;
        s.cut_pending = false;
        s.said_since_cancel = false;
        s.notices_after = {};
        s.dialog_heard_at = {};
        s.awaiting_welcome = false;
        s.burst_began.reset();
        s.burst_count = 0;
        s.burst_bound = kBurstLimit;
        s.held_notices = {};
        s.held_answers = {};
        s.presses.clear();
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

namespace {

void speak_item(Item item) {
    latency::mark("say", item.text);
    State& s = state();
    if (NVDA_LOADED) {
        logger()->debug("NVDA Speak Request: '{}' (Interrupt enabled: {})", item.text,
                        config::SPEECH_INTERRUPT_ENABLED.get() ? "True" : "False");
        std::lock_guard lock(s.mutex);
        if (s.stopping || !start_worker(s)) return;
        if (admit_to_burst(s, item, Clock::now())) s.queue.push_back(std::move(item));
        s.wake.notify_one();
        return;
    }
    if (text::trim(item.text).rfind("Simulated", 0) == 0) return;
    log::print_line("Simulated Speak (NVDA not loaded): " + item.text);
}

}  // namespace

void speak(const std::string& text, Kind kind) { speak_item({text, kind}); }

void speak_held_count(int count) {
    speak_item({feedback::more_messages(count), Kind::notice, false, std::max(count, 1)});
}

void speak(const std::string& text) { speak(text, Kind::answer); }

void speak_notice(const std::string& text) { speak(text, Kind::notice); }

void speak_paced_notice(const std::string& text) { speak_item({text, Kind::notice, false, 1, true}); }

void expect_welcome() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.awaiting_welcome = true;
    s.welcome_deadline = Clock::now() + kWelcomeWait;
}

void user_acted() {
    State& s = state();
    const bool interrupt = config::SPEECH_INTERRUPT_ENABLED.get();
    std::lock_guard lock(s.mutex);
    // The key's texts start a burst of their own; what the one before held is still said.
    if (has_held(s) && interrupt) s.held_answers = {};
    close_burst(s);
    if (Clock::now() < s.dialog_heard_at) {
        // What waited for a dialog's opening was never heard: the key lets it go, it is no answer to the key.
        for (Item& item : s.queue)
            if (item.kind == Kind::answer) item.kind = Kind::notice;
        s.dialog_heard_at = {};
        s.wake.notify_one();
    }
    if (!interrupt || !s.running) return;
    std::erase_if(s.queue, [](const Item& i) { return i.kind == Kind::answer; });
    s.notices_after = Clock::now() + kAnswerWindow;
    s.cut_pending = true;
    s.wake.notify_one();
}

void dialog_opening() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.dialog_heard_at = std::max(s.dialog_heard_at, Clock::now() + kDialogOpening);
    s.wake.notify_one();
}

void user_acted(std::uint32_t event_time, std::uint32_t key_code) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        const std::pair press{event_time, key_code};
        if (std::find(s.presses.begin(), s.presses.end(), press) != s.presses.end()) return;
        s.presses.push_back(press);
        if (s.presses.size() > kPressesKept) s.presses.pop_front();
    }
    user_acted();
}

namespace {
// Every text queued has been handed over and said. Called with the state's mutex held.
bool all_said(const State& s) {
    return (s.queue.empty() || !s.running) && !s.current && !s.busy && !s.cut_pending && (!has_held(s) || !s.running);
}

}  // namespace

bool wait_until_idle(std::chrono::milliseconds bound) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, bound, [&] { return all_said(s); });
}

bool wait_until_heard(std::chrono::milliseconds bound) {
    State& s = state();
    const Clock::time_point deadline = Clock::now() + bound;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (!s.idle.wait_until(lock, deadline, [&] { return all_said(s); })) return false;
        if (!s.running || s.burst_bound == 0 || !s.burst_began) return true;
        const Clock::time_point burst_over = *s.burst_began + kBurstSpan;
        if (Clock::now() >= burst_over) return true;
        if (burst_over > deadline) return false;
        s.idle.wait_until(lock, burst_over);
    }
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
