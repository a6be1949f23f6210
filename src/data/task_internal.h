#pragma once
// State shared by the files of the reminders component.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/spdlog.h>

#include "data/reminders.h"

namespace orvane::reminders::detail {

std::shared_ptr<spdlog::logger> logger();
// The environment as it stands (a snapshot: a change made meanwhile takes the next call).
std::shared_ptr<const Environment> environment();
void speak(const std::string& text);
// A text said on the service's own (a reminder): the user's next key does not drop it.
void speak_notice(const std::string& text);
void play(const std::string& sound);

// Serialises every write of a task file (and the reads that decide such a write).
std::mutex& store_mutex();

// The task's name for messages: its "task_name", or the translated "Unnamed Task".
std::string display_name(const TaskRecord& record);
// "repetition_type", "none" when the key is missing.
std::string repetition_type(const TaskRecord& record);
bool flag(const TaskRecord& record, const char* key);

// Every readable task of the folder as load_tasks gives it, handed to `visit` by reference to
// the record kept from the last read (a file that changed is read again first), under the
// kept records' lock: `visit` must not load tasks itself, and copies what it keeps.
void visit_tasks(const std::function<void(const TaskRecord&)>& visit);

// A task not completed or abandoned whose deadline lies before `today`; throws for a deadline
// that is no text.
bool abandonment_due(const TaskRecord& record, std::chrono::local_days today);

}  // namespace orvane::reminders::detail
