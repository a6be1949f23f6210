#pragma once
// What the routine component takes from outside itself, so that tests control it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "routines/routine_types.h"

namespace orvane::routines {

class CalendarDays;

// The clipboard's text as routines read it: nothing when it cannot be read; `available`
// false when there is no clipboard facility at all.
struct ClipboardReader {
    bool available = false;
    std::function<std::optional<std::string>()> read;
};

// An empty member is the program's own.
struct Environment {
    Clock clock;                                  // both clocks of the service's loop (the system's)
    std::shared_ptr<CalendarDays> calendar_days;  // what the event condition reads (the holiday cache)
    ClipboardReader clipboard;                    // (none: the window installs the clipboard's reader)
    std::optional<std::chrono::milliseconds> check_interval;  // the wait between passes (1 s)
    std::optional<std::chrono::milliseconds> stop_bound;      // how long a stop waits for the thread (5 s)
};
// Replaces the whole environment; Environment{} gives back the program's own. Any thread.
void set_environment(Environment environment);
Environment environment();

}  // namespace orvane::routines
