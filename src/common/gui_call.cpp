#include "common/gui_call.h"

#include <exception>
#include <wx/app.h>

#include "common/log.h"

namespace orvane::gui {
namespace {

void run_guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::get("ui")->error("Error in queued GUI call: {}", e.what());
    } catch (...) {
        log::get("ui")->error("Unknown error in queued GUI call");
    }
}

}  // namespace

void call_after(std::weak_ptr<char> owner, std::function<void()> fn) {
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;
    app->CallAfter([owner = std::move(owner), fn = std::move(fn)] {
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
