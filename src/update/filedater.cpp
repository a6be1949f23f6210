#include "update/filedater.h"

#include "common/installation.h"
#include "common/log.h"
#include "common/unavailable.h"

namespace orvane::filedater {

void check_and_update_updater(const std::filesystem::path&, const std::filesystem::path&) {
    if (installation::get(installation::UPDATE_HOST).empty()) {
        log::get("filedater")->warn("Updater check failed: the update service is not configured");
        return;
    }
    log_not_yet_available("filedater", "The updater refresh");
}

}  // namespace orvane::filedater
