/*
 * Sends each record the event logger admits to the log and then to the registered listeners, on
 * the thread that wrote it. The listeners sit in one shared table under a mutex, and the level of
 * the logger decides for both outputs.
 */
#include "routines/activity_log.h"

#include <map>
#include <mutex>

#include "common/guard.h"
#include "common/log.h"

namespace orvane::routines {
namespace {

struct Listeners {
    std::mutex mutex;
    int next_id = 1;
    std::map<int, std::shared_ptr<const ActivityListener>> by_id;
};

Listeners& listeners() {
    static auto* l = new Listeners;  // threads that write may outlive static destruction
    return *l;
}

std::shared_ptr<spdlog::logger> event_logger() { return log::get(EVENT_LOGGER_NAME); }

}  // namespace

void write_activity(spdlog::level::level_enum level, const std::string& message, const std::string& type) {
    auto logger = event_logger();
    if (!logger->should_log(level)) return;
    logger->log(level, "{}", message);
    std::vector<std::shared_ptr<const ActivityListener>> targets;
    {
        // Only the pointers are copied under the lock, so a listener may add or remove listeners
        // when called. One removed meanwhile stays alive and may still get this record.
        Listeners& l = listeners();
        std::lock_guard lock(l.mutex);
        for (const auto& [id, fn] : l.by_id) targets.push_back(fn);
    }
    if (targets.empty()) return;
    const ActivityLogEntry entry{std::chrono::system_clock::now(), level, message, type};
    for (const auto& fn : targets) guard::call("routines", "An activity log listener failed", [&] { (*fn)(entry); });
}

int add_activity_listener(ActivityListener listener) {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    // Ids count up from 1 and are not given out again after a removal.
    const int id = l.next_id++;
    l.by_id.emplace(id, std::make_shared<const ActivityListener>(std::move(listener)));
    return id;
}

void remove_activity_listener(int id) {
    Listeners& l = listeners();
    std::lock_guard lock(l.mutex);
    // An unknown id changes nothing.
    l.by_id.erase(id);
}

void set_event_log_level(spdlog::level::level_enum level) { event_logger()->set_level(level); }

}  // namespace orvane::routines
