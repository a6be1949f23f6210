/*
 * Declares the dialog functions for schedule and system items, all with one signature so that they
 * can stand together in a table keyed by type. A call takes the item's type and its stored params
 * and hands back the new params, or nothing when there are none to take over.
 * PowerPlanListerOverride stands apart from them: its lifetime decides which source of plans the
 * power-plan editor sees.
 */
#pragma once
// The editors of the schedule and system conditions and of the system actions; each is an
// EditorFn (see item_editor.h), reached through get_item_editor_dialog.
#include <functional>
#include <vector>

#include "routines/power_plans.h"
#include "ui/routines/item_editor.h"

namespace orvane::ui::routine_editors {

std::optional<Params> edit_run_every(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_day_of_week(wxWindow* parent, const std::string& type, const Params* params);

// With null params the dialog opens on its defaults, "Is below" and 30.
std::optional<Params> edit_battery_level(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_window_title(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_system_usage(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_user_idle(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_is_charging(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_wifi_network(wxWindow* parent, const std::string& type, const Params* params);
// Serves both the Wi-Fi and the Bluetooth adapter, so here `type` matters: it chooses the title
// and the question. The params have the same shape for both.
std::optional<Params> edit_adapter_status(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_app_running(wxWindow* parent, const std::string& type, const Params* params);

std::optional<Params> edit_power_plan(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_volume(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_tts(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_delay(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_notification(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_open_app(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_open_url(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_play_sound(wxWindow* parent, const std::string& type, const Params* params);
std::optional<Params> edit_toggle_routine(wxWindow* parent, const std::string& type, const Params* params);

// Where the power-plan editor gets the machine's plans (routines::get_power_plans unless
// replaced); tests hand in their own for as long as the object lives.
using PowerPlanLister = std::function<std::vector<routines::PowerPlan>()>;
class PowerPlanListerOverride {
public:
    explicit PowerPlanListerOverride(PowerPlanLister lister);
    ~PowerPlanListerOverride();
    // Not copyable: two objects with the same previous_ would each run the destructor, so its work
    // would be done twice.
    PowerPlanListerOverride(const PowerPlanListerOverride&) = delete;
    PowerPlanListerOverride& operator=(const PowerPlanListerOverride&) = delete;

private:
    PowerPlanLister previous_;
};

}  // namespace orvane::ui::routine_editors
