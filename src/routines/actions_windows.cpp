// The actions that work on other programs' windows: finding and controlling a window, typing
// text and sending a key combination to a window.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/worker.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "routines/actions.h"
#include "routines/environment.h"
#include "routines/routines_internal.h"
#include "routines/variables.h"

namespace orvane::routines {

using detail::for_log;
using detail::logger;
using detail::text_param;

namespace {

using namespace std::chrono_literals;

std::string lowered(const std::string& text) { return detail::lower(text); }

// A whole-number parameter: a stored number as it is, a text after its placeholders are filled.
long long whole_param(const Params& params, const char* key, long long fallback) {
    // The fallback stands in only for an absent parameter. A filled text is wrapped as a value
    // again so that detail::whole_number applies the same rules to both forms.
    if (!detail::has(params, key)) return fallback;
    const Params& value = detail::member(params, key);
    if (value.is_string()) return detail::whole_number(Params(process_placeholders(value.get<std::string>())));
    return detail::whole_number(value);
}

// A text parameter that may be absent (not the same as empty).
std::optional<std::string> optional_text(const Params& params, const char* key) {
    if (!detail::has(params, key)) return std::nullopt;
    return text_param(params, key, "");
}

// For log lines: an absent criterion shows as None, an empty one as ''.
std::string quoted_or_none(const std::optional<std::string>& text) {
    return text ? "'" + for_log(*text) + "'" : std::string("None");
}

// Writes the names as a quoted list for the log: "ctrl" and "c" give ['ctrl', 'c'], and no names
// give [].
std::string key_list(const std::vector<std::string>& keys) {
    std::string shown = "[";
    for (size_t i = 0; i < keys.size(); ++i) shown += (i ? ", '" : "'") + for_log(keys[i]) + "'";
    return shown + "]";
}

// Gives the state as it was stored, for the log only. Whether it counts as on is decided
// separately with detail::truthy, so a text or a number is logged in its own form rather than as
// True or False.
std::string stored_state(const Params& params) {
    if (!detail::has(params, "state")) return "False";
    const Params& v = detail::member(params, "state");
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return for_log(v.is_string() ? v.get<std::string>() : v.dump());
}

// A name without a key symbol is left out, and the others keep their order. The result can
// therefore be shorter than the list of names that is logged.
std::vector<platform::KeySymbol> combination(const std::vector<std::string>& names) {
    std::vector<platform::KeySymbol> keys;
    for (const auto& name : names)
        if (auto key = platform::keysym_for_name(name)) keys.push_back(*key);
    return keys;
}

// Switches the fail-safe off for the span of the input and on again however it ends.
class FailSafeOff {
public:
    // The destructor sets the fail-safe to on without remembering what it was before. Two of these
    // must not overlap on the same input, because the end of the first would switch it on under
    // the other.
    explicit FailSafeOff(platform::InputSynthesis& input) : input_(input) { input_.set_fail_safe(false); }
    ~FailSafeOff() { input_.set_fail_safe(true); }
    // Copying is ruled out because the end of a copy would switch the fail-safe on while the
    // original still needs it off.
    FailSafeOff(const FailSafeOff&) = delete;
    FailSafeOff& operator=(const FailSafeOff&) = delete;

private:
    // Only a reference: the input facility has to outlive this object, so users hold the facility
    // in a variable declared earlier.
    platform::InputSynthesis& input_;
};

// Performs one named operation on a window already chosen by run_control_window; an unknown name
// does nothing. Each log line follows its call, so it is written only if the call did not throw.
// Exceptions are left to the caller, which logs them.
void carry_out(platform::WindowControl& windows, platform::WindowId w, const std::string& operation,
               const Params& params) {
    const std::string id = std::to_string(w);
    if (operation == "minimize") {
        windows.minimize(w);
        logger()->info("Action: Minimized window HWND {}", id);
    } else if (operation == "maximize") {
        windows.maximize(w);
        logger()->info("Action: Maximized window HWND {}", id);
    } else if (operation == "restore") {
        windows.restore(w);
        logger()->info("Action: Restored window HWND {}", id);
    } else if (operation == "close") {
        windows.close(w);
        logger()->info("Action: Sent close message to window HWND {}", id);
    } else if (operation == "move_resize") {
        // Read first because an absent width or height keeps the present size. An absent x or y
        // means 0, not the present position.
        const platform::WindowRect now = windows.rect(w);
        platform::WindowRect to;
        to.x = static_cast<int>(whole_param(params, "x", 0));
        to.y = static_cast<int>(whole_param(params, "y", 0));
        to.width = static_cast<int>(whole_param(params, "w", now.width));
        to.height = static_cast<int>(whole_param(params, "h", now.height));
        windows.move_resize(w, to);
        logger()->info("Action: Moved/Resized window HWND {} to ({},{}) {}x{}", id, to.x, to.y, to.width, to.height);
    } else if (operation == "set_always_on_top") {
        // An absent state means off.
        const bool above = detail::has(params, "state") && detail::truthy(detail::member(params, "state"));
        windows.set_above(w, above);
        logger()->info("Action: Set 'Always on Top' for HWND {} to {}", id, stored_state(params));
    } else if (operation == "set_transparency") {
        const long long percent = whole_param(params, "percent", 100);
        // Outside 0..100 is no opacity at all; the nearest one is meant.
        const double share = static_cast<double>(std::clamp(percent, 0LL, 100LL)) / 100.0;
        // Maps the percentage to 0..255 and drops the fraction: 50 gives 127.5 and so 127, 100
        // gives 255, and 150 was clamped to 100 and also gives 255.
        windows.set_opacity(w, static_cast<unsigned>(std::trunc(255 * share)));
        // Logs the percentage that was asked for, before clamping.
        logger()->info("Action: Set transparency for HWND {} to {}%", id, percent);
    }
}

}  // namespace

// Returns the first window, in the order the facility lists them, whose title contains the title
// text or whose program path contains the program name. One match is enough, so an earlier window
// that matches by program wins over a later one that matches by title. Case does not matter in the
// title: "note" finds "My Notes".
std::optional<platform::WindowId> find_window_by_criteria(const std::optional<std::string>& title_text,
                                                          const std::optional<std::string>& process_name) {
    const SystemFacilities f = system_facilities();
    if (!f.window_control->available()) return std::nullopt;
    const std::string title = title_text ? lowered(*title_text) : std::string();
    const std::string program = process_name ? detail::program_name(*process_name) : std::string();
    // Without a criterion there is nothing to look for. Both empty cases are ruled out here, and
    // in the loop each empty one is skipped, because an empty text would be found in every title
    // or path.
    if (title.empty() && program.empty()) return std::nullopt;
    for (platform::WindowId w : f.window_control->windows()) {
        try {
            // If the title cannot be read, the window is passed over entirely and its program is
            // not tried.
            if (!title.empty() && lowered(f.window_control->title(w)).find(title) != std::string::npos) return w;
        } catch (const std::exception&) {
            continue;  // closed meanwhile
        }
        if (program.empty()) continue;
        try {
            auto pid = f.window_control->pid(w);
            // A window without a process id, or a process without a known path, simply does not
            // match.
            auto path = pid ? f.process_control->executable_path(*pid) : std::nullopt;
            if (path && lowered(*path).find(program) != std::string::npos) return w;
        } catch (const std::exception&) {
            // A process that refuses to be read, or a window that closed: not this one.
        }
    }
    return std::nullopt;
}

void run_control_window(const Params& params, const ActionContext&) {
    auto windows = system_facilities().window_control;
    if (!windows->available()) {
        logger()->error("The window facility is not available: the \"Control Window\" action cannot run.");
        return;
    }
    const std::string target_type = text_param(params, "target_type", "specific");
    const std::string operation = text_param(params, "operation", "");
    // 0 stands for no window. Both ways of choosing a target are checked against it below, before
    // the operation runs.
    platform::WindowId target = 0;
    if (target_type == "active_window") {
        target = windows->active();
        logger()->info("Control Window: Targeting the currently active window (HWND {}).", target);
    } else {
        const std::string title_template = text_param(params, "title_text", "");
        const std::string process_template = text_param(params, "process_name", "");
        // The filled texts are used for the search, while the templates are kept for the log
        // message when nothing matches.
        const std::string title = process_placeholders(title_template);
        const std::string process = process_placeholders(process_template);
        // Tested after filling, so a placeholder that turns out empty counts as no criterion.
        if (title.empty() && process.empty()) {
            logger()->warn("Control Window action called with specific target but no criteria.");
            return;
        }
        auto found = find_window_by_criteria(title, process);
        if (!found) {
            logger()->warn("Control Window: Could not find a specific window matching '{}' or '{}'.",
                           for_log(title_template), for_log(process_template));
            return;
        }
        target = *found;
    }
    if (target == 0 || operation.empty()) {
        logger()->warn("Control Window: No target window found or no operation specified.");
        return;
    }
    try {
        // A window can close between the search and this call; what the facility throws then is
        // logged, and the routine does not see it.
        carry_out(*windows, target, operation, params);
    } catch (const std::exception& e) {
        logger()->error("Failed during 'Control Window' action: {}", for_log(e.what()));
    }
}

void run_type_text(const Params& params, const ActionContext& ctx) {
    auto input = system_facilities().input;
    if (!input->available()) {
        logger()->error("The input facility is not available: the \"Type Text\" action cannot run.");
        return;
    }
    const std::string text = text_param(params, "text", "");
    if (text.empty()) {
        logger()->warn("Action 'Type Text' called with no text specified.");
        return;
    }
    // Declared outside the try block, so the fail-safe stays off through both waits, the click and
    // the typing, and comes back on at every return below.
    FailSafeOff off(*input);
    try {
        // Filled before the first wait and the click, so the typed text does not depend on what
        // those change.
        const std::string typed = process_placeholders(text);
        // A stop request ends the wait early and the action with it: here before the click, at the
        // next wait before the typing.
        if (threads::wait_for_stop(ctx.stop, 200ms)) return;
        input->click();
        if (threads::wait_for_stop(ctx.stop, 100ms)) return;
        // Typing gets the stop token as well, so a long text can be broken off midway. The check
        // that follows keeps a text cut short from being logged as typed.
        input->type(platform::keysyms_for_text(typed), 10ms, ctx.stop);
        if (ctx.stop.stop_requested()) return;
        // The log names what the user wrote, never what it expanded to (a clipboard may hold anything).
        std::string preview = text.substr(0, std::min<size_t>(text.size(), 30));
        // Keeps the preview on one line: "a\r\nb" becomes "a b".
        std::erase(preview, '\r');
        std::replace(preview.begin(), preview.end(), '\n', ' ');
        logger()->info("Action: Typed out text starting with '{}...'", for_log(preview));
    } catch (const std::exception& e) {
        logger()->error("Failed during 'Type Text' action: {}", for_log(e.what()));
    }
}

void run_send_keys_to_window(const Params& params, const ActionContext& ctx) {
    const SystemFacilities f = system_facilities();
    if (!f.window_control->available() || !f.input->available()) {
        logger()->error("The window or input facility is not available: the \"Send Keystrokes to Window\" action "
                        "cannot run.");
        return;
    }
    // Kept unfilled for the check and the log messages below; the filled copies are used only for
    // the search.
    const std::optional<std::string> title_template = optional_text(params, "title_text");
    const std::optional<std::string> process_template = optional_text(params, "process_name");
    std::vector<std::string> keys;
    if (detail::has(params, "keys")) {
        const Params& list = detail::member(params, "keys");
        // Thrown before the try block below, so a malformed parameter reaches the caller of the
        // action instead of being logged here.
        if (!list.is_array()) throw std::invalid_argument("'keys' is not a list");
        // An entry that is not a string becomes an empty name. It still counts when the list is
        // checked for being empty.
        for (const auto& k : list) keys.push_back(k.is_string() ? process_placeholders(k.get<std::string>()) : std::string());
    }
    // Looks at the templates, not the filled texts. If filling leaves both empty,
    // find_window_by_criteria returns nothing and the action ends with the second warning.
    const bool no_fragment =
        (!title_template || title_template->empty()) && (!process_template || process_template->empty());
    if (no_fragment || keys.empty()) {
        logger()->warn("Send Keys to Window action called without target criteria or keys.");
        return;
    }
    std::optional<std::string> title, process;
    if (title_template) title = process_placeholders(*title_template);
    if (process_template) process = process_placeholders(*process_template);
    auto found = find_window_by_criteria(title, process);
    if (!found) {
        logger()->warn("Could not find a window matching title {} or process {}.", quoted_or_none(title_template),
                       quoted_or_none(process_template));
        return;
    }
    const platform::WindowId target = *found;
    const std::vector<platform::KeySymbol> combo = combination(keys);
    try {
        // Remembered so that the focus can go back to it after the keys are sent.
        const platform::WindowId before = f.window_control->active();
        // With the target already in front there is no focus to move or give back, so this path
        // presses the keys and returns.
        if (before == target) {
            logger()->info("Action: Target window is already active. Sending keystrokes {} directly.", key_list(keys));
            FailSafeOff off(*f.input);
            threads::wait_for_stop(ctx.stop, 100ms);
            f.input->press_combination(combo);
            return;
        }
        // Restoring comes before activating, so that a minimized window is open when it receives
        // the focus.
        f.window_control->restore(target);
        f.window_control->activate(target);
        // The result of the wait is not used: a stop request shortens the pause, but the sequence
        // goes on to the end so that the earlier window gets the focus back.
        threads::wait_for_stop(ctx.stop, 300ms);
        logger()->info("Action: Bringing window to front and sending keystrokes {} to HWND {}", key_list(keys), target);
        {
            // The inner block ends the fail-safe's pause right after the key press, before the
            // wait and the change of focus that follow.
            FailSafeOff off(*f.input);
            f.input->press_combination(combo);
        }
        threads::wait_for_stop(ctx.stop, 200ms);
        // 0 means that no window was active before, so there is none to return to.
        if (before != 0) {
            try {
                // Has its own handler because the keys have already been sent by now; losing the
                // earlier window is worth a warning but does not make the action a failure.
                f.window_control->activate(before);
            } catch (const std::exception& e) {
                logger()->warn("Could not restore focus to original window. It might have closed. Error: {}",
                               for_log(e.what()));
            }
        }
    } catch (const platform::FailSafeError&) {
        const std::string text =
            "Send Keystrokes was stopped because the mouse was moved to a screen corner (safety feature).";
        logger()->warn(text);
        detail::feedback_handle().speak_notice(text);
    } catch (const std::exception& e) {
        logger()->error("Failed to send keystrokes to window: {}", for_log(e.what()));
    }
}

}  // namespace orvane::routines
