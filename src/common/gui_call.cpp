/*
 * Hands callbacks to the wx application's event queue and runs each through guard::call when its
 * turn comes.
 */
#include "common/gui_call.h"

#include <wx/app.h>

#include "common/guard.h"

namespace orvane::gui {
namespace {

void run_guarded(const std::function<void()>& fn) {
    guard::call("ui", guard::Failure::lines("Error in queued GUI call: ", "Unknown error in queued GUI call"), fn);
}

}  // namespace

void call_after(std::weak_ptr<char> owner, std::function<void()> fn) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;
    app->CallAfter([owner = std::move(owner), fn = std::move(fn)] {
        // Tested as the event runs, since the owner may end after the queuing; the weak token does
        // not keep it alive.
        if (owner.expired()) return;
        run_guarded(fn);
    });
}

void call_after(std::function<void()> fn) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;
    app->CallAfter([fn = std::move(fn)] { run_guarded(fn); });
}

}  // namespace orvane::gui
