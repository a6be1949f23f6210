// What the actions reach of the desktop, and the workers that carry their requests.
#include <memory>
#include <mutex>

#include "common/gui_call.h"
#include "common/worker.h"
#include "platform/browser.h"
#include "platform/clipboard_text.h"
#include "platform/session_lock.h"
#include "routines/actions.h"
#include "routines/actions_internal.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using detail::logger;

constexpr int kNotificationSeconds = 10;

// Guards g_desktop, and is held only while the set is replaced or copied, never while one of its
// functions runs.
std::mutex g_desktop_mutex;
Desktop g_desktop;

Desktop program_desktop() {
    Desktop d;
    d.open_url = [](const std::string& url) {
        // The text is captured by copy because the queued call may run after the caller's string
        // is gone.
        gui::call_after([url] {
            if (!platform::open_in_browser(url)) logger()->error("No web browser could be started.");
        });
    };
    d.notify = [](const std::string& title, const std::string& message) {
        return feedback::deliver_notice({title, message, kNotificationSeconds, {}}, detail::feedback_handle());
    };
    d.copy_to_clipboard = [](const std::string& text) {
        gui::call_after([text] {
            if (!platform::copy_text_to_clipboard(text)) logger()->error("Failed to copy the lookup result to the clipboard.");
        });
        // Says only that the copy was handed on: a failure shows up later, in the log alone.
        return true;
    };
    // An empty string means the session was locked; anything else is the failure's text, so exit
    // status 1 gives "loginctl lock-session ended with status 1".
    d.lock_session = [] {
        platform::CommandResult r = platform::lock_session();
        if (!r.started || r.timed_out) return r.error;
        if (r.exit_code != 0) return "loginctl lock-session ended with status " + std::to_string(r.exit_code);
        return std::string();
    };
    return d;
}

}  // namespace

// Replaces the whole set, not single functions: members left empty fall back to the program's own
// in detail::desktop().
void set_desktop(Desktop desktop) {
    std::lock_guard lock(g_desktop_mutex);
    g_desktop = std::move(desktop);
}

namespace detail {

// Fills each gap separately, so a caller may install just one function. The result is a copy: a
// later set_desktop does not change one already handed out.
Desktop desktop() {
    Desktop own = program_desktop();
    std::lock_guard lock(g_desktop_mutex);
    Desktop d = g_desktop;
    if (!d.open_url) d.open_url = own.open_url;
    if (!d.notify) d.notify = own.notify;
    if (!d.copy_to_clipboard) d.copy_to_clipboard = own.copy_to_clipboard;
    if (!d.lock_session) d.lock_session = own.lock_session;
    return d;
}

threads::WorkerGroup& action_workers() {
    // Never destroyed: a worker past its bound must not meet a freed group.
    static auto* group = new threads::WorkerGroup("routines", "routine action", std::chrono::seconds(2));
    return *group;
}

}  // namespace detail

bool wait_for_action_workers(std::chrono::milliseconds bound) { return detail::action_workers().wait_idle(bound); }


}  // namespace orvane::routines
