#pragma once
// The toolkit for tests that build windows: started once per test process on the display
// the test command provides.
#include <chrono>
#include <functional>

class wxWindow;

namespace orvane::testing {

// Starts the toolkit on first call; false when there is no display to start it on.
bool gui_available();

// Processes pending GUI events (queued calls included) until `done` holds or the time runs out.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Processes what is pending now.
void pump_events();

// Closes a window (the main one included) without the exit question and lets it go.
void close_without_asking(wxWindow* window);

}  // namespace orvane::testing

#define ORVANE_REQUIRE_GUI()                                                    \
    do {                                                                        \
        if (!::orvane::testing::gui_available()) GTEST_SKIP() << "no display";  \
    } while (0)
