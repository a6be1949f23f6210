/*
 * Logs a warning the first time a feature is named in the process; the logger's name plays no part
 * in what counts as repeated.
 */
#include "common/unavailable.h"

#include <mutex>
#include <set>

#include "common/log.h"

namespace orvane {

void log_not_yet_available(const std::string& logger_name, const std::string& feature) {
    static std::mutex m;
    static std::set<std::string> said;
    {
        std::lock_guard lock(m);
        if (!said.insert(feature).second) return;
    }
    log::get(logger_name)->warn("{} is not available in this version.", feature);
}

}  // namespace orvane
