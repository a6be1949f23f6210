// The screen reader's controller library on Linux. The program hands it texts as
// NUL-terminated UTF-16; it speaks them through speech-dispatcher. When ORVANE_SPEECH_LOG
// names a file, each text is appended there as one UTF-8 line instead ("[cancel]" for a
// cancel), so that tests and users can read what was said; with ORVANE_SPEECH_LOG_RATE (characters
// a second) each of those texts lasts as long as a listener at that rate takes to hear it.
//
// Beyond the controller's two functions it tells the state of the last text handed over
// (orvaneSpeech_lastTextState), so that the program hands over one text at a time and knows
// whether a text it cuts had begun.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <libspeechd.h>

namespace {

constexpr std::chrono::seconds kRetryAfter{30};

enum TextState : std::int32_t { kUnknown = -1, kDone = 0, kWaiting = 1, kSpeaking = 2 };

std::mutex g_mutex;
SPDConnection* g_conn = nullptr;
bool g_events = false;  // speech-dispatcher tells when our texts begin and end

// The last text's state. Its own lock, never held across a call into speech-dispatcher, whose
// reader thread delivers the events while a call waits for its reply.
std::mutex g_state_mutex;
// Never destroyed: the transcript clock waits on it to the process's end, and glibc's destruction
// of a condition variable waits for its waiters, so exit would hang.
std::condition_variable& g_state_changed = *new std::condition_variable;
size_t g_last_id = 0;
std::int32_t g_state = kUnknown;
std::map<size_t, std::int32_t> g_early;  // events of texts whose id spd_say has not returned yet
void (*g_listener)() = nullptr;
std::chrono::steady_clock::time_point g_transcript_end;  // when the transcript's text is over

void tell_listener() {
    void (*listener)();
    {
        std::lock_guard lock(g_state_mutex);
        listener = g_listener;
    }
    g_state_changed.notify_all();
    if (listener) listener();
}

void set_state(std::int32_t state) {
    {
        std::lock_guard lock(g_state_mutex);
        g_state = state;
    }
    tell_listener();
}

void on_event(size_t msg_id, size_t, SPDNotificationType type) {
    const std::int32_t state = type == SPD_EVENT_BEGIN ? kSpeaking : kDone;
    {
        std::lock_guard lock(g_state_mutex);
        if (msg_id == g_last_id) {
            if (g_state != kDone) g_state = state;
        } else if (msg_id > g_last_id) {
            g_early[msg_id] = state;
        }
    }
    tell_listener();
}

double transcript_rate() {
    const char* rate = std::getenv("ORVANE_SPEECH_LOG_RATE");
    return rate && *rate ? std::atof(rate) : 0.0;
}

// Ends each transcript text once its time is over.
void transcript_clock() {
    std::unique_lock lock(g_state_mutex);
    for (;;) {
        g_state_changed.wait(lock, [] { return g_state == kSpeaking; });
        const auto end = g_transcript_end;
        if (g_state_changed.wait_until(lock, end, [&] { return g_state != kSpeaking || g_transcript_end != end; }))
            continue;
        g_state = kDone;
        lock.unlock();
        tell_listener();
        lock.lock();
    }
}

void start_transcript_text(size_t chars, double rate) {
    static std::once_flag clock_started;
    std::call_once(clock_started, [] { std::thread(transcript_clock).detach(); });
    {
        std::lock_guard lock(g_state_mutex);
        g_transcript_end = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(static_cast<double>(chars) / rate));
        g_state = kSpeaking;
    }
    tell_listener();
}
bool g_reported = false;
bool g_tried = false;
std::chrono::steady_clock::time_point g_last_try;

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A lone surrogate becomes U+FFFD.
std::string to_utf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

const char* transcript_path() {
    const char* path = std::getenv("ORVANE_SPEECH_LOG");
    return path && *path ? path : nullptr;
}

// One line per call; flushed and closed at once so a reader sees it whole.
std::int32_t write_line(const char* path, const std::string& line) {
    std::FILE* f = std::fopen(path, "a");
    if (!f) return 1;
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : 1;
}

// The connection to speech-dispatcher, opened on first use. A service that cannot be reached
// is reported once; it is tried again now and then, quietly.
SPDConnection* connection() {
    if (g_conn) return g_conn;
    auto now = std::chrono::steady_clock::now();
    if (g_tried && now - g_last_try < kRetryAfter) return nullptr;
    g_tried = true;
    g_last_try = now;
    char* error = nullptr;
    g_conn = spd_open2("orvane", "main", nullptr, SPD_MODE_THREADED, nullptr, 1, &error);
    if (g_conn) {
        g_conn->callback_begin = on_event;
        g_conn->callback_end = on_event;
        g_conn->callback_cancel = on_event;
        g_events = spd_set_notification_on(g_conn, SPD_BEGIN) == 0 && spd_set_notification_on(g_conn, SPD_END) == 0 &&
                   spd_set_notification_on(g_conn, SPD_CANCEL) == 0;
    }
    if (!g_conn && !g_reported) {
        g_reported = true;
        std::fprintf(stderr, "Speech is not available: speech-dispatcher could not be reached (%s).\n",
                     error ? error : "no details");
        std::fflush(stderr);
    }
    std::free(error);
    return g_conn;
}

void drop_connection() {
    if (g_conn) spd_close(g_conn);
    g_conn = nullptr;
    g_tried = false;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t nvdaController_speakText(const char16_t* text) {
    std::string line = to_utf8(text);
    std::lock_guard lock(g_mutex);
    if (const char* path = transcript_path()) {
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        const std::int32_t written = write_line(path, line);
        if (const double rate = transcript_rate(); rate > 0)
            start_transcript_text(static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
                                      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                  })),
                                  rate);
        return written;
    }
    SPDConnection* conn = connection();
    if (!conn) return 1;
    // The screen reader (Orca) speaks at "message" priority. Ours is the same: speech-dispatcher
    // queues messages of that priority in turn, whoever sends them, so neither cuts the other's
    // first words; "text" would be cut by every message of Orca's and cut itself. Our own
    // interruption is the explicit cancel, which drops only our messages.
    const int id = spd_say(conn, SPD_MESSAGE, line.c_str());
    if (id < 0) {
        // The service may have gone away: reconnect on the next text.
        drop_connection();
        set_state(kUnknown);
        return 1;
    }
    {
        std::lock_guard state_lock(g_state_mutex);
        g_last_id = static_cast<size_t>(id);
        auto early = g_early.find(g_last_id);
        g_state = !g_events ? kUnknown : early != g_early.end() ? early->second : kWaiting;
        g_early.erase(g_early.begin(), g_early.upper_bound(g_last_id));
    }
    tell_listener();
    return 0;
}

__attribute__((visibility("default"))) std::int32_t nvdaController_cancelSpeech() {
    std::lock_guard lock(g_mutex);
    if (const char* path = transcript_path()) {
        {
            std::lock_guard state_lock(g_state_mutex);
            if (g_state == kSpeaking) g_state = kDone;
        }
        tell_listener();
        return write_line(path, "[cancel]");
    }
    SPDConnection* conn = connection();
    if (!conn) return 1;
    if (spd_cancel(conn) < 0) {
        drop_connection();
        set_state(kUnknown);
        return 1;
    }
    set_state(g_events ? kDone : kUnknown);
    return 0;
}

// -1: not known (the program then takes a text as over once handed); 0: over (said or cut);
// 1: waiting its turn behind other speech; 2: being said.
__attribute__((visibility("default"))) std::int32_t orvaneSpeech_lastTextState() {
    std::lock_guard lock(g_state_mutex);
    return g_state;
}

// Called, from any thread and with no lock of this library held, whenever that state changes.
__attribute__((visibility("default"))) void orvaneSpeech_setListener(void (*listener)()) {
    std::lock_guard lock(g_state_mutex);
    g_listener = listener;
}

}  // extern "C"
