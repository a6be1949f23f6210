/*
 * Turns the global bindings of the shortcut table into system-wide key grabs and brings their
 * presses back to one window. Registering gives each grab its own id and remembers which action
 * the id stands for. A press comes back through the backend's callback, is queued to the GUI
 * thread and reaches the window as an event carrying that id, which is then looked up to find the
 * action. The id list and the target window have no lock and belong to the GUI thread; only the
 * backend pointer has a mutex. A changed table takes effect once registration runs again, which
 * first drops the earlier grabs.
 */
#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <wx/event.h>
#include <wx/weakref.h>
#include <wx/windowid.h>

#include "common/gui_call.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "feedback/feedback.h"
#include "keyboard/keypress_internal.h"
#include "keyboard/keypress_wx.h"
#include "platform/hotkeys.h"

namespace orvane::keypress {

// Only the id and the event object are filled in, so a handler has to go by the id; the key code
// in the event does not tell which key was pressed.
wxDEFINE_EVENT(EVT_GLOBAL_HOTKEY, wxKeyEvent);

namespace {

auto logger() { return log::get("keypress"); }

// An entry is made only after the backend has accepted the grab, so a refused binding leaves
// nothing to unregister.
struct Registration {
    wxWindowIDRef id_ref;  // keeps the id reserved while it is registered
    std::string action;
};

// GUI thread only: registration id to action, in order of entry.
std::vector<std::pair<int, Registration>> _registered_global_hotkey_ids;
// The weak reference turns null when the window is destroyed, so a press still in the queue does
// not reach a dead pointer.
wxWeakRef<wxEvtHandler> g_target;

std::mutex g_mutex;  // guards the backend
// Users work on their own shared_ptr copy, so replacing the backend does not destroy an object
// that is in the middle of a call.
std::shared_ptr<platform::HotkeyBackend> g_backend;

feedback::Handle& feedback_handle() {
    // Allocated once and not deleted, so speech asked for late in the program's exit does not meet
    // a destroyed static object.
    static auto* handle = new feedback::Handle("keypress");
    return *handle;
}

// On the GUI thread: hands a fire to the window as the toolkit's hotkey event.
void deliver(int id) {
    wxEvtHandler* target = g_target.get();
    // A press queued before the hotkeys were unregistered or the window went away ends here.
    if (!target) return;
    wxKeyEvent event(EVT_GLOBAL_HOTKEY);
    event.SetId(id);
    event.SetEventObject(target);
    target->ProcessEvent(event);
}

// The callback does no more than queue the id: deliver reads GUI-thread state and must run there,
// whichever thread the press was noticed on.
void attach(platform::HotkeyBackend& backend) {
    // The press itself was reported as the user's act by the backend, before this.
    backend.set_fire_callback([](int id) { gui::call_after([id] { deliver(id); }); });
}

std::shared_ptr<platform::HotkeyBackend> backend() {
    // The lock is held while the backend is created, so two first callers cannot each make one.
    std::lock_guard lock(g_mutex);
    if (!g_backend) {
        g_backend = platform::make_x11_hotkey_backend();
        attach(*g_backend);
    }
    return g_backend;
}

// GUI thread: the bindings not grabbed for what they are (no modifier, no key of this layout),
// already named to the user in this run.
std::set<std::string>& told_not_grabbed() {
    // Entries are the action and the shortcut text joined by a line break, so registering again
    // stays quiet while a changed shortcut is told anew.
    static std::set<std::string> told;
    return told;
}

void speak_later(std::string text) {
    gui::call_after([text = std::move(text)] { feedback_handle().speak_notice(text); });
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

// The callback is attached before the backend is published, so nobody can register on one that has
// nowhere to send a press. Null makes the next use create the X11 backend. The id list is not
// touched, so swap backends while nothing is registered.
void set_hotkey_backend(std::shared_ptr<platform::HotkeyBackend> backend) {
    if (backend) attach(*backend);
    std::lock_guard lock(g_mutex);
    g_backend = std::move(backend);
}

bool global_hotkeys_available() { return backend()->available(); }

bool desktop_can_grab(const HotkeyBinding& binding) {
    const std::optional<int> code = keycode_of(binding);
    // An unknown key name is answered before the backend is asked, so it gives false even where
    // there are no global hotkeys.
    if (!code) return false;
    auto be = backend();
    return !be->available() || be->can_grab(modifier_flags_of(binding), *code);
}

void unregister_global_hotkeys(wxEvtHandler* /*frame*/) {
    // With nothing registered, no backend is created just to be told nothing.
    if (_registered_global_hotkey_ids.empty()) return;
    auto be = backend();
    for (const auto& [id, reg] : _registered_global_hotkey_ids) {
        if (be->unregister_hotkey(id))
            logger()->info("Unregistered global hotkey ID {}", id);
        else
            logger()->warn("Failed to unregister global hotkey ID {}. It might have already been unregistered or the window was destroyed.", id);
    }
    // Ids the backend refused to release are forgotten as well; the warning above is their only
    // trace.
    _registered_global_hotkey_ids.clear();
    g_target = nullptr;
}

void register_global_hotkeys(wxEvtHandler* frame) {
    // The old grabs go first, or an unchanged combination would still be held by this program when
    // it is asked for again.
    unregister_global_hotkeys(frame);
    std::shared_ptr<HotkeyMap> table = load_hotkeys();
    _initialize_key_maps();
    config::TranslateFn tr = config::get_translation_func();
    static bool told_damage = false;
    // Reads the result of load_hotkeys above, so the two must stay in this order. std::exchange
    // runs only when there is damage, so the notice is spent on the first damaged read and spoken
    // once in a run, even on a desktop without global hotkeys.
    if (!last_hotkeys_read().damage.empty() && !std::exchange(told_damage, true))
        speak_later(tr("Your hotkeys could not be read from keys.cfg. The default hotkeys are used for now; the file "
                       "is kept as it is until you save hotkeys of your own."));
    auto be = backend();
    if (!be->available()) return;  // logged once by the platform layer
    g_target = frame;

    // What this pass registered: a combination the table gives twice is refused as the
    // program's own, not blamed on another program.
    struct Held {
        int modifiers, code;
        std::string description;
    };
    // Filled in table order, so of two equal combinations the earlier one gets the grab.
    std::vector<Held> held;
    for (const auto& [action, bindings] : *table) {
        for (const auto& b : bindings) {
            if (b.scope != "global") continue;
            // The reservation lasts as long as a reference to it: a binding skipped below gives
            // its id back at the end of the pass, while a successful one copies the reference into
            // the list.
            wxWindowIDRef id_ref(wxIdManager::ReserveId());
            const int id = id_ref.GetValue();
            std::optional<int> code = keycode_of(b);
            if (!code) {
                logger()->error("Could not register global hotkey for action '{}': Unknown key '{}'", action, b.key_or_empty());
                continue;
            }
            const std::string shortcut = hotkey_data_to_string(b);
            if (!can_be_global(b)) {
                logger()->error("Did not register global hotkey for action '{}' ({}): a global hotkey needs a modifier",
                                action, shortcut);
                // insert reports true only for a new entry, which limits the warning to one per
                // action and shortcut.
                if (told_not_grabbed().insert(action + "\n" + shortcut).second)
                    speak_later(text::format_braces(
                        tr("Warning: The shortcut {shortcut} of {action} was not made a global hotkey: without Ctrl, "
                           "Alt or Win it would take that key from every program."),
                        {{"shortcut", shortcut}, {"action", b.description.value_or(action)}}));
                continue;
            }
            const int modifiers = modifier_flags_of(b);
            // Flags and codes are compared, not text, so CTRL, SHIFT and SHIFT, CTRL with the same
            // key count as one combination.
            auto holder = std::find_if(held.begin(), held.end(),
                                       [&](const Held& h) { return h.modifiers == modifiers && h.code == *code; });
            if (holder != held.end()) {
                logger()->error("Did not register global hotkey for action '{}' ({}): '{}' of this program holds it",
                                action, shortcut, holder->description);
                speak_later(text::format_braces(
                    tr("Warning: Could not register the shortcut {shortcut} for {action}. It is already used by "
                       "{other} in this program."),
                    {{"shortcut", shortcut}, {"action", b.description.value_or(action)}, {"other", holder->description}}));
                continue;
            }
            if (be->register_hotkey(id, modifiers, *code)) {
                held.push_back({modifiers, *code, b.description.value_or(action)});
                _registered_global_hotkey_ids.emplace_back(id, Registration{id_ref, action});
                logger()->info("Successfully registered global hotkey for '{}' ({}) with ID {}", action, shortcut, id);
            } else if (!be->can_grab(modifiers, *code)) {
                // can_grab is asked only after a refusal, to tell a combination this desktop can
                // never grab, told once, from one that may be held elsewhere and could succeed at
                // a later registration, told each time.
                logger()->error("Failed to register global hotkey for action '{}' ({}): this desktop cannot grab it",
                                action, shortcut);
                if (told_not_grabbed().insert(action + "\n" + shortcut).second)
                    speak_later(text::format_braces(
                        tr("Warning: The shortcut {shortcut} cannot be a global hotkey on this system."),
                        {{"shortcut", shortcut}}));
            } else {
                logger()->error("Failed to register global hotkey for action '{}' ({})", action, shortcut);
                speak_later(text::format_braces(
                    tr("Warning: Could not register the shortcut: {shortcut}. It might already be in use by another program."),
                    {{"shortcut", shortcut}}));
            }
        }
    }
}

std::optional<std::string> get_action_for_global_hotkey_id(int hotkey_id) {
    for (const auto& [id, reg] : _registered_global_hotkey_ids)
        if (id == hotkey_id) return reg.action;
    // Also the answer for a press that was queued before its id was unregistered.
    return std::nullopt;
}

bool global_hotkey_registered(const std::string& action) {
    // One grabbed binding is enough; an action whose global bindings were all refused gives false.
    for (const auto& [id, reg] : _registered_global_hotkey_ids)
        if (reg.action == action) return true;
    return false;
}

void restart_hotkey_service(wxEvtHandler* frame) {
    logger()->info("Restarting global hotkey service...");
    unregister_global_hotkeys(frame);
    // The forced read refreshes the cache that register_global_hotkeys then takes its table from.
    // When the file is unusable the keys in force stay, and the same ones are registered again.
    load_hotkeys(true);
    register_global_hotkeys(frame);
}

}  // namespace orvane::keypress
