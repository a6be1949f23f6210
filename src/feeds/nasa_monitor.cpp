#include "feeds/nasa_monitor.h"

#include "common/unavailable.h"

namespace orvane::nasa_monitor {
void start_monitoring() { log_not_yet_available("nasa_monitor", "The natural-event monitor"); }
void stop_monitoring() {}
}  // namespace orvane::nasa_monitor
