#include "routines/routines_service.h"

#include "common/unavailable.h"

namespace orvane::routines {
void start_routine_service() { log_not_yet_available("routines", "The routine service"); }
void stop_routine_service() {}
}  // namespace orvane::routines

namespace orvane::hotkey_manager {
void start_hotkey_service() { log_not_yet_available("routines", "The routine hotkey service"); }
void stop_hotkey_service() {}
}  // namespace orvane::hotkey_manager
