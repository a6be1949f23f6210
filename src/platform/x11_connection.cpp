/*
 * Opens X connections whose errors are kept per thread, and shares one per display name.
 * open_display registers each connection; the process-wide handler swallows errors on registered
 * ones, noting the first in the thread's innermost ErrorTrap, and passes others to the handler it
 * replaced. Xlib buffers requests, so a trap's code is complete only after sync().
 */
#include "platform/x11_connection.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/desktop_session.h"

namespace orvane::platform::x11 {
namespace {

std::mutex g_mutex;
std::set<Display*> g_ours;
XErrorHandler g_previous = nullptr;
thread_local int* t_slot = nullptr;

int handler(Display* display, XErrorEvent* error) {
    bool ours = false;
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(g_mutex);
        ours = g_ours.count(display) > 0;
        previous = g_previous;
    }
    if (ours) {
        if (t_slot && *t_slot == 0) *t_slot = error->error_code;
        return 0;
    }
    return previous ? previous(display, error) : 0;
}

}  // namespace

Display* open_display(const char* name) {
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    static std::once_flag installed;
    // Once only: a second installation would get this same handler back as the previous one, and
    // it would call itself endlessly.
    std::call_once(installed, [] {
        XErrorHandler previous = XSetErrorHandler(handler);
        std::lock_guard lock(g_mutex);
        g_previous = previous;
    });
    std::lock_guard lock(g_mutex);
    g_ours.insert(display);
    return display;
}

void close_display(Display* display) {
    if (!display) return;
    {
        std::lock_guard lock(g_mutex);
        g_ours.erase(display);
    }
    XCloseDisplay(display);
}

Display* Connection::get() {
    if (!tried_) {
        // Set before the attempt, so a failed open is remembered and not repeated.
        tried_ = true;
        const bool wayland_only = name_.empty() && (!std::getenv("DISPLAY") || is_wayland_session());
        if (!wayland_only) display_ = open_display(name_.empty() ? nullptr : name_.c_str());
    }
    return display_;
}

Display* Connection::need() {
    Display* d = get();
    if (!d) throw std::runtime_error("no X display");
    return d;
}

std::shared_ptr<SharedConnection> shared_connection(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<SharedConnection>> held;
    std::lock_guard lock(mutex);
    std::weak_ptr<SharedConnection>& slot = held[name];
    // Only weak references are kept, so the last holder's release closes the connection.
    std::shared_ptr<SharedConnection> c = slot.lock();
    if (!c) slot = c = std::make_shared<SharedConnection>(name);
    return c;
}

// Traps nest: each restores the slot it found, so they must end in reverse order on their own
// thread.
ErrorTrap::ErrorTrap() : previous_(t_slot) { t_slot = &code_; }
ErrorTrap::~ErrorTrap() { t_slot = previous_; }

int ErrorTrap::sync(Display* display) {
    XSync(display, False);
    return code_;
}

}  // namespace orvane::platform::x11
