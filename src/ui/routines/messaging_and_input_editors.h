#pragma once
// The editors of events, times, the clipboard, messages, variables, windows and keys. Each
// takes the stored params (null for a new item) and returns the new params, or nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/routines/item_editor.h"

namespace orvane::ui::routine_editors {

std::optional<Params> edit_event_occurs(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_time(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_monitor_clipboard(wxWindow* parent, const std::string& type, const Params* params);

std::optional<Params> edit_send_to_phone(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_smart_lookup(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_type_text(wxWindow* parent, const std::string& type, const Params* params);

std::optional<Params> edit_modify_variable(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_set_variable(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_variable_matches(wxWindow* parent, const std::string& type, const Params* params);

std::optional<Params> edit_control_window(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_close_application(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_send_keys_to_window(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_global_hotkey(wxWindow* parent, const std::string& type, const Params* params);

// Where the event editor gets the current year's event types of the user's country: at once
// when they are in memory, else from a worker (the holiday services may take seconds), so the
// dialog never waits on the network. Empty functions take the holiday component's.
struct EventTypeSource {
    std::function<std::optional<std::vector<std::string>>(int year, const std::string& country)> at_hand;
    std::function<std::vector<std::string>(int year, const std::string& country)> fetch;
};
void set_event_type_source(EventTypeSource source);

// The secret topic a phone notification goes to: a fixed prefix and 24 random letters and digits.
// Throws when the system has no secure random source.
std::string new_secure_topic();

// Whether `key` names a function key that a routine hotkey can be registered with.
bool is_hotkey_function_key(const std::string& key);

}  // namespace orvane::ui::routine_editors
