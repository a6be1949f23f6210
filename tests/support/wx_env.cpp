/*
 * Runs wxWidgets inside a test process that never enters the toolkit's main loop, so window events
 * move when a test pumps them. gui_available has to come first: without an application object
 * pump_events returns at once. pump_until repeats that pump around a condition, and
 * close_without_asking ends with one so that the window's queued deletion is carried out.
 */
#include "wx_env.h"

#include <cstdlib>
#include <thread>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/window.h>

#include "config/config.h"

namespace orvane::testing {
namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

bool gui_available() {
    static const bool ok = [] {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        wxApp::SetInstance(new TestApp());
        static char name[] = "orvane-tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        if (!wxEntryStart(argc, argv)) return false;
        wxTheApp->CallOnInit();
        return true;
    }();
    return ok;
}

void pump_events() {
    if (!wxTheApp) return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoop> own;
    if (!loop) {
        own = std::make_unique<wxEventLoop>();
        wxEventLoopBase::SetActive(own.get());
        loop = own.get();
    }
    // The bound of 50 keeps events that go on raising new ones from trapping the caller.
    for (int i = 0; i < 50 && loop->Pending(); ++i) loop->Dispatch();
    wxTheApp->ProcessPendingEvents();
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    if (own) wxEventLoopBase::SetActive(nullptr);
}

void close_without_asking(wxWindow* window) {
    config::CONFIRM_ON_EXIT = false;
    window->Close(true);
    pump_events();
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        pump_events();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A condition met during the last sleep still counts.
    pump_events();
    return done();
}

}  // namespace orvane::testing
