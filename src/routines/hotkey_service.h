#pragma once
// The routine hotkey service: routines with a global-hotkey condition fire when their key
// combination is pressed anywhere on the desktop. The combinations are read from the routine
// files at each start; each press runs the routines of its combination on a worker of its own.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "routines/routine_types.h"

namespace orvane::hotkey_manager {

// GUI thread. A start while the service runs does nothing; a restart reads the routines anew.
void start_hotkey_service();
// Stops the listener (waiting a short bound) and forgets the combinations.
void stop_hotkey_service();
void restart_hotkey_service();
bool hotkey_service_running();

// The combination text of a hotkey condition: "<ctrl>", "<alt>", "<shift>", "<cmd>" and the key
// ("<f5>" for a function key) joined by "+"; the empty text when it has no key nor modifier.
std::string _build_hotkey_string(const routines::Params& params);

// How a hotkey condition's combination is named to the user: "CTRL+ALT+M", as the program's own hotkeys.
std::string shown_hotkey(const routines::Params& params);
// The description of the program's own global hotkey on a hotkey condition's combination, if one is.
std::optional<std::string> program_hotkey_holding(const routines::Params& params);

// The names of the routines (", " between them) whose registered hotkey is the combination of a
// program's global binding (modifier names "CTRL", "ALT", "SHIFT", "WIN"; the key as keys.cfg
// names it, "J" or "F13"), or nothing when no routine holds it.
std::optional<std::string> routines_holding(const std::vector<std::string>& modifiers, const std::string& key);

// On the listener's thread: starts a worker that runs the combination's routines whose other
// conditions hold, and returns at once.
void on_hotkey_activated(const std::string& hotkey_string);

// The routine files as the routine service read them again (any thread): while the service is
// started, the combinations registered follow the files (a routine renamed, switched on or
// off, given another hotkey, added or removed elsewhere) as a restart would read them. Nothing
// when they are as registered.
void follow_routine_files(const std::vector<routines::RoutineRecord>& routines);

// The combinations the running listener watches, in registration order.
std::vector<std::string> registered_hotkeys();
// Waits at most `bound` for the workers of earlier presses; true when none runs.
bool wait_for_hotkey_workers(std::chrono::milliseconds bound);

}  // namespace orvane::hotkey_manager
