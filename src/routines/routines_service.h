#pragma once
// The routine service: one background thread that runs the check loop (a pass, then a
// one-second wait) from the main window's start to its close. Its clock and timing come
// from the environment (routines/environment.h).

namespace orvane::routines {
// Starts the thread unless it runs. GUI thread.
void start_routine_service();
// Stops it and waits for it at most 5 seconds. Nothing happens when it does not run.
void stop_routine_service();
bool routine_service_running();
}  // namespace orvane::routines

// The routine hotkeys start and stop with the routine service.
#include "routines/hotkey_service.h"
