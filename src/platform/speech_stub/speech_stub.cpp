// The screen reader's controller library on Linux. The program hands it texts as
// NUL-terminated UTF-16; it speaks them through speech-dispatcher. When ORVANE_SPEECH_LOG
// names a file, each text is appended there as one UTF-8 line instead ("[cancel]" for a
// cancel), so that tests and users can read what was said.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <libspeechd.h>

namespace {

constexpr std::chrono::seconds kRetryAfter{30};

std::mutex g_mutex;
SPDConnection* g_conn = nullptr;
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
    g_conn = spd_open2("orvane", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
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
        return write_line(path, line);
    }
    SPDConnection* conn = connection();
    if (!conn) return 1;
    // The screen reader (Orca) speaks at "message" priority. Ours is the same: speech-dispatcher
    // queues messages of that priority in turn, whoever sends them, so neither cuts the other's
    // first words; "text" would be cut by every message of Orca's and cut itself. Our own
    // interruption is the explicit cancel, which drops only our messages.
    if (spd_say(conn, SPD_MESSAGE, line.c_str()) < 0) {
        // The service may have gone away: reconnect on the next text.
        drop_connection();
        return 1;
    }
    return 0;
}

__attribute__((visibility("default"))) std::int32_t nvdaController_cancelSpeech() {
    std::lock_guard lock(g_mutex);
    if (const char* path = transcript_path()) return write_line(path, "[cancel]");
    SPDConnection* conn = connection();
    if (!conn) return 1;
    if (spd_cancel(conn) < 0) {
        drop_connection();
        return 1;
    }
    return 0;
}

}  // extern "C"
