#pragma once
// The machine's power plans, as the set-power-plan action and its editor see them.
#include <string>
#include <vector>

namespace orvane::routines {

struct PowerPlan {
    std::string id;    // what activating the plan takes
    std::string name;  // what the user is shown
};

// The plans in the order the system lists them; empty when none can be read (logged).
// Blocks until the system has answered, within a time limit.
std::vector<PowerPlan> get_power_plans();

}  // namespace orvane::routines
