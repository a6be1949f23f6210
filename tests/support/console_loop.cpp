/*
 * Turns a wxWidgets event loop by hand until a condition holds or the time is up; drain() uses
 * this to wait for a marker it has queued.
 */
#include "console_loop.h"

#include <atomic>
#include <memory>
#include <wx/app.h>

#include "common/gui_call.h"

namespace orvane::testing {

bool ConsoleLoop::ok() const { return init_.IsOk() && wxAppConsole::GetInstance() != nullptr; }

bool ConsoleLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    wxEventLoopActivator active(&loop_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // One turn of wxWidgets' own loop: queued calls, then waiting for what comes.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        // Waits at most 10 ms, so the condition and the deadline are checked again even when no
        // event comes.
        loop_.DispatchTimeout(10);
    }
    return true;
}

bool ConsoleLoop::drain() {
    // Shared with the queued call, which may still run after a time-out has ended this function.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    gui::call_after([reached] { *reached = true; });
    return run_until([reached] { return reached->load(); });
}

}  // namespace orvane::testing
