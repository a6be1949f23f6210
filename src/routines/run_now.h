#pragma once
// Running a routine at the user's request: all its actions at once, whatever its conditions
// or its "enabled", on a worker of its own, so that the window is never held up.
#include <chrono>

#include "routines/routine_types.h"

namespace orvane::routines {

// Starts a worker that runs a copy of the routine's actions and returns at once; false when
// no thread could be started (logged). Any thread.
bool run_routine_now(RoutineRecord routine);

// Waits at most `bound` for the workers still running; true when none runs.
bool wait_for_run_now_workers(std::chrono::milliseconds bound);

}  // namespace orvane::routines
