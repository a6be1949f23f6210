#pragma once
// What the action runners share among their source files.
#include "common/worker.h"
#include "routines/actions.h"

namespace orvane::routines::detail {

// The desktop of the actions, with the program's own facilities where none was set.
Desktop desktop();
// The workers of the push and lookup requests.
threads::WorkerGroup& action_workers();

}  // namespace orvane::routines::detail
