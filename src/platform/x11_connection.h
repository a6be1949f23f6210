#pragma once
// The platform layer's own X connections, and their errors: a window that closes between two
// requests must give a failure to report, not the toolkit's fatal error handler. Only for
// sources of the platform layer.
#include <memory>
#include <mutex>
#include <string>

#include <X11/Xlib.h>

namespace orvane::platform::x11 {

// Opens a connection whose errors never reach another handler; nullptr when there is none.
Display* open_display(const char* name);
void close_display(Display* display);

// A connection opened at first use and closed with the object; not thread-safe (its owner's
// mutex guards it).
class Connection {
public:
    explicit Connection(std::string name) : name_(std::move(name)) {}
    ~Connection() { close_display(display_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // nullptr when there is no X display (none named, or a Wayland session).
    Display* get();
    // The same, or throws std::runtime_error.
    Display* need();

private:
    std::string name_;
    bool tried_ = false;
    Display* display_ = nullptr;
};

// One connection for the short requests of the platform's facilities on one display (idle
// time, windows, typing): a connection of its own each would cost each a socket and some
// 150 KiB of buffers. Every use holds `mutex`.
struct SharedConnection {
    explicit SharedConnection(std::string name) : connection(std::move(name)) {}
    std::mutex mutex;
    Connection connection;
};
// The one for `name` while any facility holds it.
std::shared_ptr<SharedConnection> shared_connection(const std::string& name);

// While it lives, the errors of this thread's requests are recorded instead of reported.
class ErrorTrap {
public:
    ErrorTrap();
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server's answers, then the first error code seen (0: none).
    int sync(Display* display);

private:
    int* previous_;
    int code_ = 0;
};

}  // namespace orvane::platform::x11
