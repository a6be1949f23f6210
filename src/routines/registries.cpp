/*
 * Ties the type keys stored in routines to the functions that check or run them and to the labels
 * a user reads. Each table is built at its first call and then shared by const reference. Labels
 * are held in English and translated when asked for, so no table has to be rebuilt for another
 * language. Nothing here compares the function tables with the label tables, so a key has to be
 * added to both and spelled alike.
 */
#include "routines/registries.h"

#include "config/config.h"
#include "routines/actions.h"
#include "routines/conditions.h"
#include "routines/system_conditions.h"
#include "routines/variables.h"

namespace orvane::routines {

// Positions follow WEEKDAYS_EN, so index 0 is Monday in each language and a shown name leads back
// to its stored English key by index.
std::vector<std::string> get_translated_weekdays() {
    auto _ = config::get_translation_func();
    std::vector<std::string> names;
    for (const auto& day : WEEKDAYS_EN) names.push_back(_(day));
    return names;
}

// The answer of holds() is dropped and the check is false whatever the parameters say, so a check
// made through the table never finds this condition true.
bool check_global_hotkey(const Params&, const ConditionContext& ctx) {
    ctx.holds();
    return false;
}

// Every stored type in its fixed order; a type whose checker or runner is not part of this
// build yet is listed without one.
const ConditionCheckers& CONDITION_CHECKERS() {
    static const ConditionCheckers checkers{
        {"time", check_time},
        {"battery_level", check_battery_level},
        {"is_charging", check_is_charging},
        {"variable_matches", check_variable_matches},
        {"day_of_week", check_day_of_week},
        {"event_occurs", check_event_occurs},
        {"system_usage", check_system_usage},
        {"wifi_specific_network", check_wifi_specific_network},
        {"wifi_adapter_status", check_wifi_adapter_status},
        {"bluetooth_adapter_status", check_bluetooth_adapter_status},
        {"window_title", check_window_title},
        {"global_hotkey", check_global_hotkey},
        {"app_running", check_app_running},
        {"user_idle", check_user_idle},
        {"run_every", check_run_every},
        {"monitor_clipboard", check_monitor_clipboard},
    };
    return checkers;
}

const ActionRunners& ACTION_RUNNERS() {
    static const ActionRunners runners{
        {"toggle_routine", run_toggle_routine},
        {"send_to_phone", run_send_to_phone},
        {"tts", run_tts},
        {"show_notification", run_show_notification},
        {"set_power_plan", run_set_power_plan},
        {"smart_lookup", run_smart_lookup},
        {"type_text", run_type_text},
        {"set_variable", run_set_variable},
        {"modify_variable", run_modify_variable},
        {"open_app", run_open_app},
        {"control_window", run_control_window},
        {"close_application", run_close_application},
        {"open_url", run_open_url},
        {"play_sound", run_play_sound},
        {"set_volume", run_set_volume},
        {"lock_screen", run_lock_screen},
        {"send_keys_to_window", run_send_keys_to_window},
        {"delay", run_delay},
    };
    return runners;
}

// The English text is itself what gets looked up for translation, so rewording a label means
// updating its translations too.
std::string TypeMeta::label() const { return config::get_translation_func()(english); }

const std::vector<TypeMeta>& CONDITION_META() {
    // The order differs from the checkers' table: "day_of_week" is second here and fifth there.
    // Match entries by key, not by position.
    static const std::vector<TypeMeta> meta{
        {"time", "Time of Day"},
        {"day_of_week", "Day of the Week"},
        {"event_occurs", "An Event Occurs"},
        {"run_every", "Run Every"},
        {"battery_level", "Battery Level"},
        {"is_charging", "Charging Status"},
        {"variable_matches", "Variable Matches"},
        {"system_usage", "System Usage"},
        {"wifi_specific_network", "Specific WiFi Network"},
        {"wifi_adapter_status", "WiFi Adapter Status"},
        {"bluetooth_adapter_status", "Bluetooth Adapter Status"},
        {"window_title", "Active Window Title"},
        {"global_hotkey", "Global Hotkey is Pressed"},
        {"app_running", "Application is Running"},
        {"monitor_clipboard", "Monitor Clipboard"},
        {"user_idle", "User is Idle"},
    };
    return meta;
}

const std::vector<TypeMeta>& ACTION_META() {
    // Ordered apart from the runners as well: "set_volume" comes sixth here and fifteenth there.
    static const std::vector<TypeMeta> meta{
        {"toggle_routine", "Enable/Disable Another Routine"},
        {"send_to_phone", "Send Notification to Phone"},
        {"tts", "Speak a Text"},
        {"show_notification", "Show Notification"},
        {"set_power_plan", "Set Power Plan"},
        {"set_volume", "Control Volume"},
        {"smart_lookup", "Smart Lookup"},
        {"type_text", "Type Text Automatically"},
        {"set_variable", "Set Variable"},
        {"modify_variable", "Modify Variable"},
        {"open_app", "Open Application/Command"},
        {"control_window", "Control Window"},
        {"close_application", "Close Application"},
        {"open_url", "Open Website URL"},
        {"play_sound", "Play Sound (.wav)"},
        {"lock_screen", "Lock Screen"},
        {"send_keys_to_window", "Send Keystrokes to Specific Window"},
        {"delay", "Add Delay"},
    };
    return meta;
}

// The first match wins, so a key used by both a condition and an action would get the condition's
// label; no key is shared now. For example, "delay" matches no condition, is found among the
// actions and gives the translation of "Add Delay". An unknown or empty key gives nullopt, which
// leaves the fallback text to the caller.
std::optional<std::string> type_label(std::string_view key) {
    // Both tables are built before the search starts, and as statics they outlive these pointers.
    for (const auto* table : {&CONDITION_META(), &ACTION_META()})
        for (const auto& meta : *table)
            if (meta.key == key) return meta.label();
    return std::nullopt;
}

}  // namespace orvane::routines
