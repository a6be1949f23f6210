#include "update/updater.h"

#include "common/unavailable.h"

namespace orvane::updater {
void start_updater_service() { log_not_yet_available("updater", "The update service"); }
void stop_updater_service() {}
}  // namespace orvane::updater
