/*
 * Turns the system's list of power profiles into id and display name pairs, or an empty list when
 * profiles are unavailable.
 */
#include "routines/power_plans.h"

#include "routines/environment.h"
#include "routines/routines_internal.h"

namespace orvane::routines {

std::vector<PowerPlan> get_power_plans() {
    auto profiles = system_facilities().power_profiles;
    if (!profiles->available()) return {};
    std::string error;
    auto listed = profiles->list(&error);
    if (!listed) {
        detail::logger()->error("Failed to get power plans: {}", detail::for_log(error));
        return {};
    }
    std::vector<PowerPlan> plans;
    // The mark goes on the name alone: an active "balanced" gives id "balanced" and name "balanced
    // *".
    for (const auto& p : *listed) plans.push_back({p.name, p.active ? p.name + " *" : p.name});
    return plans;
}

}  // namespace orvane::routines
