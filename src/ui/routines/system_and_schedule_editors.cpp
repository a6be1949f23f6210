/*
 * Pairs the type key of a schedule condition, system condition or system action with the function
 * that edits it, and lends the pairs out as a read-only span.
 */
#include "ui/routines/system_and_schedule_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// Two keys share edit_adapter_status, which picks its wording by the type it is given.
constexpr ItemEditor EDITORS[] = {
    {"run_every", edit_run_every},
    {"battery_level", edit_battery_level},
    {"window_title", edit_window_title},
    {"system_usage", edit_system_usage},
    {"user_idle", edit_user_idle},
    {"is_charging", edit_is_charging},
    {"day_of_week", edit_day_of_week},
    {"wifi_specific_network", edit_wifi_network},
    {"wifi_adapter_status", edit_adapter_status},
    {"bluetooth_adapter_status", edit_adapter_status},
    {"app_running", edit_app_running},
    {"set_power_plan", edit_power_plan},
    {"set_volume", edit_volume},
    {"tts", edit_tts},
    {"delay", edit_delay},
    {"show_notification", edit_notification},
    {"open_app", edit_open_app},
    {"open_url", edit_open_url},
    {"play_sound", edit_play_sound},
    {"toggle_routine", edit_toggle_routine},
};

}  // namespace

// The span stays valid for the whole run, as EDITORS has static storage.
std::span<const ItemEditor> system_and_schedule_editors() { return EDITORS; }

}  // namespace orvane::ui::routine_editors
