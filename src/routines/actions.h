#pragma once
// The action runners: what a routine does when it fires. Each takes the action's parameters
// and the run's context; what one throws is logged by the executor and the next action runs.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "feedback/notice.h"
#include "platform/windows.h"
#include "routines/routine_types.h"

namespace orvane::routines {

void run_toggle_routine(const Params& params, const ActionContext& ctx);
void run_set_variable(const Params& params, const ActionContext& ctx);
void run_modify_variable(const Params& params, const ActionContext& ctx);
void run_tts(const Params& params, const ActionContext& ctx);
void run_play_sound(const Params& params, const ActionContext& ctx);
// Waits on the run's stop token, so a stopping service is not held up.
void run_delay(const Params& params, const ActionContext& ctx);
void run_open_url(const Params& params, const ActionContext& ctx);
void run_lock_screen(const Params& params, const ActionContext& ctx);
// Any thread: `title` and `message` shown as they are (no placeholders), or said where no
// notification can be shown; returns once the desktop has answered.
void run_show_notification(const Params& params, const ActionContext& ctx = {});
// The same for other components' notices, with what became of it.
feedback::NoticeResult show_notification(const std::string& title, const std::string& message);
// These two return at once; the request runs on an action worker.
void run_send_to_phone(const Params& params, const ActionContext& ctx);
void run_smart_lookup(const Params& params, const ActionContext& ctx);

// Windows, keystrokes, programs, power profiles and volume; these wait in the caller's thread
// (each command within its time-out).
void run_control_window(const Params& params, const ActionContext& ctx);
void run_type_text(const Params& params, const ActionContext& ctx);
void run_send_keys_to_window(const Params& params, const ActionContext& ctx);
void run_open_app(const Params& params, const ActionContext& ctx);
void run_close_application(const Params& params, const ActionContext& ctx);
void run_set_power_plan(const Params& params, const ActionContext& ctx);
void run_set_volume(const Params& params, const ActionContext& ctx);

// The first top-level window whose title contains `title_text` or whose program's path
// contains `process_name` (both without regard to case; an empty fragment is not given), each
// window tested for both before the next. None when nothing matches or there is no window list.
std::optional<platform::WindowId> find_window_by_criteria(const std::optional<std::string>& title_text,
                                                          const std::optional<std::string>& process_name);

// A command's arguments: split first, then the placeholders filled inside each, so that no
// filled value adds or splits an argument. Throws platform::CommandSplitError.
std::vector<std::string> command_arguments(const std::string& command);

// Four groups of one to three digits separated by dots (no range check).
bool _is_ip_address(const std::string& text);

// What the actions reach of the desktop. An empty member is the program's own; a facility that
// is absent is a member that says so.
struct Desktop {
    // Any thread; returns at once (the browser starts on the GUI thread).
    std::function<void(const std::string& url)> open_url;
    // Any thread; returns once the notice was shown, or said in its place, or neither.
    std::function<feedback::NoticeResult(const std::string& title, const std::string& message)> notify;
    // Any thread; returns at once. False: there is no clipboard facility.
    std::function<bool(const std::string& text)> copy_to_clipboard;
    // The failure's text, empty when the lock was asked for.
    std::function<std::string()> lock_session;
};
// Replaces what the actions use; Desktop{} gives back the program's own. Any thread.
void set_desktop(Desktop desktop);

// Waits at most `bound` for the push and lookup requests still running (the service's stop).
bool wait_for_action_workers(std::chrono::milliseconds bound);

}  // namespace orvane::routines
