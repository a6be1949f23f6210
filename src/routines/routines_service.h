#pragma once
// The routine service: one background thread that runs the check loop (a pass, then a
// one-second wait) from the main window's start to its close.
#include <chrono>
#include <optional>

namespace orvane::routines {
// Starts the thread unless it runs. GUI thread.
void start_routine_service();
// Stops it and waits for it at most 5 seconds. Nothing happens when it does not run.
void stop_routine_service();
bool routine_service_running();
// Tests: the wait between passes and the stop's bound (empty: 1 s and 5 s).
void set_service_timing_for_tests(std::optional<std::chrono::milliseconds> interval,
                                  std::optional<std::chrono::milliseconds> stop_bound);
}  // namespace orvane::routines

namespace orvane::hotkey_manager {
void start_hotkey_service();
void stop_hotkey_service();
}  // namespace orvane::hotkey_manager
