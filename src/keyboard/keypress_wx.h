#pragma once
// The keyboard component's glue to the toolkit: key events of a window matched against the
// shortcut table, and the main window's system-wide hotkeys.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/event.h>

#include "keyboard/keypress.h"

namespace orvane::platform {
class HotkeyBackend;
}
namespace orvane::feedback {
class Feedback;
}

namespace orvane::keypress {

// As get_action_for_key_event(keycode, event_modifiers); `frame` is not used for the decision.
inline std::vector<std::string> get_action_for_key_event(wxEvtHandler* /*frame*/, int keycode, int event_modifiers) {
    return get_action_for_key_event(keycode, event_modifiers);
}

// ---- global hotkeys ----------------------------------------------------------------------------
// wxGTK has no hotkey event of its own: a fire reaches `frame` as this key event, its id the
// registration id, processed on the GUI thread while `frame` exists. Bind it for all ids.
wxDECLARE_EVENT(EVT_GLOBAL_HOTKEY, wxKeyEvent);

// All of these run on the GUI thread.
void register_global_hotkeys(wxEvtHandler* frame);
void unregister_global_hotkeys(wxEvtHandler* frame);
std::optional<std::string> get_action_for_global_hotkey_id(int hotkey_id);
// True when some system-wide hotkey for `action` is registered now.
bool global_hotkey_registered(const std::string& action);
// Re-reads keys.cfg and registers its global bindings anew.
void restart_hotkey_service(wxEvtHandler* frame);
// False when this desktop gives no system-wide hotkeys (no X display, Wayland); the platform
// layer has then logged it once.
bool global_hotkeys_available();

// Where refusal warnings are spoken (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// Replaces the system hotkey facility (tests hand in a fake). Null restores the default,
// made on first use.
void set_hotkey_backend(std::shared_ptr<platform::HotkeyBackend> backend);

}  // namespace orvane::keypress
