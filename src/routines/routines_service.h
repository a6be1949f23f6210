#pragma once
namespace orvane::routines {
void start_routine_service();
void stop_routine_service();
}  // namespace orvane::routines
namespace orvane::hotkey_manager {
void start_hotkey_service();
void stop_hotkey_service();
}  // namespace orvane::hotkey_manager
