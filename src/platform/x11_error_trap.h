#pragma once
// X errors on the platform layer's own connections: a window that closes between two requests
// must give a failure to report, not the toolkit's fatal error handler. Only for sources of
// the platform layer.
#include <X11/Xlib.h>

namespace orvane::platform::x11 {

// Opens a connection whose errors never reach another handler; nullptr when there is none.
Display* open_display(const char* name);
void close_display(Display* display);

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
