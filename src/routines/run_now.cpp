#include "routines/run_now.h"

#include <utility>

#include "common/worker.h"
#include "routines/executor.h"

namespace orvane::routines {
namespace {

// Never destroyed: each worker holds its own copy of its routine and ends by itself, and one
// still running at exit must not meet a freed group.
threads::WorkerGroup& workers() {
    static auto* group = new threads::WorkerGroup("routines", "routine run-now", std::chrono::seconds(2));
    return *group;
}

}  // namespace

bool run_routine_now(RoutineRecord routine) {
    return workers().start("routine run-now", [routine = std::move(routine)] { run_all_actions(routine); });
}

bool wait_for_run_now_workers(std::chrono::milliseconds bound) { return workers().wait_idle(bound); }

}  // namespace orvane::routines
