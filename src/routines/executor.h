#pragma once
// Carrying out a routine: its actions one after another, each through its registered runner,
// with the activity records of the run.
#include <stop_token>
#include <string>
#include <string_view>

#include "routines/registries.h"
#include "routines/routine_types.h"

namespace orvane::routines {

// A type key as a title: "send_keys_to_window" gives "Send Keys To Window".
std::string action_title(std::string_view type_key);

// Runs every action of the routine in order on the calling thread, whatever its conditions
// or its "enabled". An action whose type has no runner is skipped, one without a type is
// skipped with a warning, and a runner's failure is logged and the next action runs. Once
// `stop` is requested the remaining actions are left out.
void run_all_actions(const RoutineRecord& routine, const ActionRunners& runners = ACTION_RUNNERS(),
                     std::stop_token stop = {});

}  // namespace orvane::routines
