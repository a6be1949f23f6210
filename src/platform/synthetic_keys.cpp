/*
 * Matches key events against a shared list of short-lived notes, so that each noted event is
 * recognised once. expect() appends a note, and take() removes the oldest one with the same key
 * and direction; both first drop expired notes under the mutex.
 */
#include "platform/synthetic_keys.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace orvane::platform::synthetic_keys {
namespace {

struct Note {
    unsigned key_code;
    bool press;
    std::chrono::steady_clock::time_point at;
};

std::mutex g_mutex;
std::deque<Note> g_notes;

// Stops at the first note still in its lifetime, since notes are appended as they are made.
void drop_old(std::chrono::steady_clock::time_point now) {
    while (!g_notes.empty() && now - g_notes.front().at > kNoteLifetime) g_notes.pop_front();
}

}  // namespace

void expect(unsigned key_code, bool press) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(g_mutex);
    drop_old(now);
    g_notes.push_back({key_code, press, now});
}

bool take(unsigned key_code, bool press) {
    std::lock_guard lock(g_mutex);
    drop_old(std::chrono::steady_clock::now());
    auto it = std::find_if(g_notes.begin(), g_notes.end(),
                           [&](const Note& n) { return n.key_code == key_code && n.press == press; });
    if (it == g_notes.end()) return false;
    // Only one note goes, so two identical presses need two notes.
    g_notes.erase(it);
    return true;
}

}  // namespace orvane::platform::synthetic_keys
