#include "routines/power_plans.h"

namespace orvane::routines {

std::vector<PowerPlan> get_power_plans() { return {}; }

}  // namespace orvane::routines
