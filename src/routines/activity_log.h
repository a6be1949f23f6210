#pragma once
// The routine activity log: the records of the logger "orvane.events", each with a record
// type ("Routine Start", "Action", "Error"). They go to the process log like any other line,
// and to the listeners (the activity-log viewer) with all their fields.
#include <chrono>
#include <functional>
#include <string>

#include <spdlog/common.h>

namespace orvane::routines {

inline const std::string EVENT_LOGGER_NAME = "orvane.events";

struct ActivityLogEntry {
    std::chrono::system_clock::time_point created;
    spdlog::level::level_enum level = spdlog::level::info;
    std::string message;
    std::string type;
};

// Writes one record when the event logger's level admits it. Any thread; listeners are called
// on it (one that must reach a window hands the record over itself).
void write_activity(spdlog::level::level_enum level, const std::string& message, const std::string& type);

using ActivityListener = std::function<void(const ActivityLogEntry&)>;
// Returns an id for remove_activity_listener.
int add_activity_listener(ActivityListener listener);
void remove_activity_listener(int id);

// The event logger's level (INFO at start; the viewer admits DEBUG while it listens).
void set_event_log_level(spdlog::level::level_enum level);

}  // namespace orvane::routines
