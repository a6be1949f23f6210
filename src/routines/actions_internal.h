#pragma once
// What the action runners share among their source files.
#include <string>

#include "common/worker.h"
#include "routines/actions.h"

namespace orvane::routines::detail {

// The desktop of the actions, with the program's own facilities where none was set.
Desktop desktop();
// The workers of the push and lookup requests.
threads::WorkerGroup& action_workers();
// A text parameter; a missing key gives `fallback`, any other kind of value throws.
std::string text_param(const Params& params, const char* key, const std::string& fallback = "");

}  // namespace orvane::routines::detail
