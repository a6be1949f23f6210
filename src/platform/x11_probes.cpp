// Idle time and the foreground window on X11, each on a connection of its own opened at first
// use and guarded by a mutex, since the routine thread and hotkey workers ask at once.
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/foreground_window.h"
#include "platform/idle_time.h"
#include "platform/x11_connection.h"
#include "platform/x11_extensions.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace orvane::platform {
namespace {

class X11IdleClock : public IdleClock {
public:
    explicit X11IdleClock(const std::string& name) : x_(x11::shared_connection(name)) {}
    bool available() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.get();
        const auto* xss = x11::screen_saver();
        int event = 0, error = 0;
        // A loaded library is not enough: the server of this display must have the extension too.
        // The event and error numbers it returns are not used.
        return d && xss && xss->XScreenSaverQueryExtension(d, &event, &error);
    }
    std::optional<double> idle_seconds() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.get();
        const auto* xss = x11::screen_saver();
        if (!d || !xss) return std::nullopt;
        // The record comes from the library and must be released with XFree, whether the query
        // succeeds or not. A failed query leaves the result empty, so an unknown idle time is not
        // mistaken for zero seconds.
        XScreenSaverInfo* info = xss->XScreenSaverAllocInfo();
        if (!info) return std::nullopt;
        std::optional<double> result;
        // The server counts in milliseconds: 2500 becomes 2.5 seconds.
        if (xss->XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) result = static_cast<double>(info->idle) / 1000.0;
        XFree(info);
        return result;
    }

private:
    std::shared_ptr<x11::SharedConnection> x_;
};

// One property of a window, as raw bytes; empty when the window lacks it.
std::string property(Display* d, Window w, Atom name, Atom type, int& format, unsigned long& items) {
    Atom actual = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    items = 0;
    format = 0;
    // The length is counted in units of 32 bits, so 1 << 16 reads at most 256 KiB of the value.
    if (XGetWindowProperty(d, w, name, 0, 1 << 16, False, type, &actual, &format, &items, &after, &data) != Success || !data)
        return {};
    // Xlib returns items of format 32 as C longs, whatever the size of a long: where it has 8
    // bytes, two such items take 16 bytes, while two items of format 8 take 2.
    std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    std::string bytes(reinterpret_cast<const char*>(data), items * unit);
    XFree(data);
    return actual == None ? std::string() : bytes;
}

class X11WindowProbe : public WindowProbe {
public:
    explicit X11WindowProbe(const std::string& name) : x_(x11::shared_connection(name)) {}
    bool available() override {
        std::lock_guard lock(x_->mutex);
        return x_->connection.get() != nullptr;
    }
    std::optional<ForegroundWindow> foreground() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.get();
        // A missing display is an exception, while a desktop without an active window is an empty
        // result, so the caller can tell the two apart.
        if (!d) throw std::runtime_error("no X display");
        int format = 0;
        unsigned long items = 0;
        std::string active = property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, format, items);
        // Both are checked before the bytes are read as a long, since an absent property gives an
        // empty string.
        if (items < 1 || format != 32) return std::nullopt;
        Window w = static_cast<Window>(*reinterpret_cast<const long*>(active.data()));
        if (w == None) return std::nullopt;
        // The window may close between the two reads; its errors must not end the program.
        x11::ErrorTrap trap;
        ForegroundWindow result;
        result.title = property(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), format, items);
        if (result.title.empty()) result.title = property(d, w, XA_WM_NAME, AnyPropertyType, format, items);
        std::string pid = property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, format, items);
        // The item count and format are overwritten by each read, so this test must directly
        // follow the read of the process id.
        if (items >= 1 && format == 32) result.pid = *reinterpret_cast<const long*>(pid.data());
        // Waits for the answers while the trap still lives, so that a late error is recorded by
        // it. The code is ignored: a window that closed meanwhile yields whatever was read before.
        trap.sync(d);
        return result;
    }

private:
    std::shared_ptr<x11::SharedConnection> x_;
};

}  // namespace

std::shared_ptr<IdleClock> make_x11_idle_clock(const std::string& display_name) {
    return std::make_shared<X11IdleClock>(display_name);
}

std::shared_ptr<WindowProbe> make_x11_window_probe(const std::string& display_name) {
    return std::make_shared<X11WindowProbe>(display_name);
}

}  // namespace orvane::platform
