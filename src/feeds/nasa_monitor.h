#pragma once
// The natural-event monitor ("Earth Monitor"): a background service that asks NASA's EONET
// feed for the open natural events, remembers them in nasa_cache.json, and announces those
// it has not seen before by speech and a desktop notification. It runs only while
// config::NASA_MONITOR_ENABLED is on (off unless something turns it on).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::feedback {
class Feedback;
}
namespace orvane::platform {
class NotificationBackend;
}

namespace orvane::nasa_monitor {

// One natural event, or a list of them, as the feed sent it (key order kept).
using Events = nlohmann::ordered_json;

// The events list of the feed (https, or http on the loopback address for tests).
std::string API_URL();
// nasa_cache.json in the per-user data folder.
std::filesystem::path CACHE_FILE();

// The feed's `events` member, unchanged; an empty list after any failure (logged).
Events fetch_events(int limit = 5, const std::string& status = "open");

// The remembered list; an empty list when there is none or it cannot be used.
Events load_cache();
// Replaces the remembered list (atomically; a file that could not be read is set aside first).
void save_cache(const Events& events);

// The fetched events whose id is not remembered, in the feed's order; the whole fetched list
// is remembered when any is new.
Events check_new_events();

// The announcement of a pass: "Earth Monitor: New Event detected. <title>." and the like.
std::string announcement(const Events& new_items);
// GUI thread: speaks the text and shows it as the notification "Orvane Earth Monitor".
void _notify(const std::string& message);

void start_monitoring();
// Stops the thread and waits for it at most 2 seconds.
void stop_monitoring();
bool monitoring();

// The wait between passes: NASA_CHECK_INTERVAL_HOURS, at least one hour.
std::chrono::milliseconds check_interval();

void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// What the monitor reaches outside itself; an empty member takes the program's own.
struct Environment {
    std::optional<std::chrono::milliseconds> request_timeout;  // the feed's time limit (10 s)
    std::optional<std::chrono::milliseconds> check_interval;   // the wait between passes
    std::shared_ptr<platform::NotificationBackend> notifications;  // wxNotificationMessage
};
// Replaces the whole environment; Environment{} gives back the program's own. Any thread.
void set_environment(Environment environment);

}  // namespace orvane::nasa_monitor
