#pragma once
// wxWidgets' console application object with an event loop turned on this (the main) thread,
// as the program has with its GUI; needs no display.
#include <chrono>
#include <functional>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace orvane::testing {

class ConsoleLoop {
public:
    // False when the toolkit could not be started.
    bool ok() const;
    // Runs the loop until `done` or the time-out; false on time-out.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Queues a marker behind everything queued so far and runs the loop until it ran, so
    // that whatever was queued before it has had its turn.
    bool drain();

private:
    wxInitializer init_;
    wxConsoleEventLoop loop_;
};

}  // namespace orvane::testing
