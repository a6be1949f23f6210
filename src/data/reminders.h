#pragma once
// The user's tasks: one JSON file per task in the current user's task folder, their status
// rules, the reminder service that speaks and shows due reminders every 30 seconds, and the
// actions of its notifications (snooze, mark as done).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fileio.h"
#include "common/record_act.h"
#include "data/task_time.h"

namespace orvane::platform {
class NotificationBackend;
}
namespace orvane::feedback {
class Feedback;
}

namespace orvane::reminders {

// A task, and one step of a project: JSON objects whose keys keep their stored order.
using TaskRecord = nlohmann::ordered_json;
using SubtaskRecord = nlohmann::ordered_json;

inline const std::string REMINDER_FILE_EXT = ".orv";
// English weekday names, Monday first: the only values of "repetition_days", whatever the
// language of the interface.
inline const std::vector<std::string> DAYS_OF_WEEK{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};
inline constexpr int CHECK_INTERVAL_SECONDS = 30;
inline const std::string STATUS_PENDING = "pending";
inline const std::string STATUS_IN_PROGRESS = "in_progress";
inline const std::string STATUS_COMPLETED = "completed";
inline const std::string STATUS_ABANDONED = "abandoned";

// ---- task store --------------------------------------------------------------------------
// Keeps word characters (letters and numbers of every script, "_"), white space and "-";
// runs of "-" and white space become "_"; outer "_" go; at most 50 characters. "_" for an
// empty or missing name; empty when nothing of the name is left.
std::string sanitize_filename_component(const std::optional<std::string>& name_part);
// The file name of a task of that name ("_.orv" when the name leaves nothing).
std::string task_filename(const std::string& task_name);
// A bare name of a task file: no folder part, not "." or "..", ends in ".orv".
bool is_task_filename(const std::string& name);

// The name of the task folder of a user name (inside the data folder).
std::string task_folder_name(const std::string& user);
// The current user's task folder, created when missing; nothing when it cannot be.
std::optional<std::filesystem::path> get_user_task_dir();
std::optional<std::filesystem::path> get_task_filepath(const std::string& task_name);

// Writes the whole record (adding the two UTC time keys) to the file of its name; with an
// earlier name, the file of that name is removed afterwards. False, spoken and logged, when
// nothing was written.
bool save_task(TaskRecord& task_data,
               const std::optional<std::string>& original_task_name_for_editing = std::nullopt);
// Every readable task of the folder, each with "original_filename" set to its file's name.
// A file is parsed again only when it changed since the last call (its modification or
// change time, size or inode differ); any thread.
std::vector<TaskRecord> load_tasks();
// The task files of the folder that do not read (cut or emptied mid-write), by name, as a look
// at the folder finds them now; their tasks are left out of load_tasks. Each is logged once
// per change of the file. Any thread.
std::vector<std::string> unreadable_task_files();
// What is said of them where the user looks for their tasks (empty when there are none).
std::string unreadable_tasks_text(const std::vector<std::string>& files);
// The task of one file of the folder, read now, as load_tasks gives it; nothing when the
// name is no task file's or the file is gone or unreadable.
std::optional<TaskRecord> load_task(const std::string& task_filename);
bool delete_task_by_filename(const std::string& task_filename_to_delete);
// Whether the task's file (its "original_filename") is no longer in the folder; false when it
// is there, even unreadable, or when that cannot be told.
bool task_file_gone(const TaskRecord& task_data);

// Whether `now` is the task `seen`: a task is known by its creation (its creation time and the
// stamp of its first save), whatever its name or file; one whose creation does not tell it from
// others (made by hand, to the second) by its name as well.
bool same_record(const TaskRecord& seen, const TaskRecord& now);
// Of `among`, the one task that is `seen`: one of its name first, else the only one of its
// creation; nothing when none is, or when several are and none has its name.
std::optional<size_t> find_record(const TaskRecord& seen, const std::vector<TaskRecord>& among);
// Where the task `seen` is now, as load_task gives it: its own file while that holds it, else
// the file of the folder that holds the task of its creation (renamed or moved elsewhere);
// nothing when no file holds it or its own file does not read.
std::optional<TaskRecord> locate_task(const TaskRecord& seen);

// An act on a task as the user saw it (`seen`, a record read from its file) and what the file
// holds now: the act's outcome, and the task as its file holds it at the act (null when the
// file is gone or does not read).
struct TaskAct {
    store::ActResult result;
    TaskRecord now;
};
// Under the store's lock, on the task seen where it is now (followed to the file that holds it
// when it was renamed or moved elsewhere), only while it is one-time, not completed or
// abandoned, and at the date and time seen: completes a project, or removes a task without
// steps (one given steps elsewhere since is completed, not removed). Made on a task renamed
// elsewhere, it ends `moved` (its name and file now in the result). Refused otherwise: changed,
// gone (no file holds it), other (its file holds another task and none holds it), unreadable;
// the files left as they are.
TaskAct mark_task_as_done(const TaskRecord& seen);
// Moves the task's time `minutes` ahead (a one-time task to that day, to be reminded again),
// under the same conditions, an abandoned task included.
TaskAct snooze_task(const TaskRecord& seen, int minutes = 10);
// Deletes the task's file while it holds the task seen, by the name and with the steps seen;
// refused otherwise (`moved` for a task renamed elsewhere, which stays).
TaskAct delete_task(const TaskRecord& seen);
// What to say of a refused act on `seen`, naming what the file holds now.
std::string refusal_text(const TaskRecord& seen, const TaskAct& act);

enum class EditorSave { saved, name_taken, failed, declined, unreadable };
// The task editor's save. `build` makes the record from the task as it is stored now: from
// an empty record for a new task (`original` empty), else from the task of `original` read
// anew under the store's lock where it is now: its file, or the file that holds it since it
// was renamed or moved elsewhere (named by the record's "original_filename"); when no file
// holds it, from what its own file holds (another task), or null when that file is gone.
// Nothing from `build` writes nothing (declined). A file of `original` that does not read is kept and nothing is written
// (unreadable). The record goes to the file of its name, which must not hold another task
// (name_taken, nothing written or said); an edited task whose file name changes leaves its old
// file; one kept under another file's name, beside another task of its name, stays there.
// Failures are spoken and logged (failed). With `*beside` set by `build`, when the file of
// `original` holds another task and no file holds it, the record goes to a file no task has
// (the one of its name, else that name with "_2", "_3"...), the other task's file left as it
// is. `saved_file` gets the file written.
EditorSave save_task_from_editor(const TaskRecord& original,
                                 const std::function<std::optional<TaskRecord>(const TaskRecord* current)>& build,
                                 const bool* beside = nullptr, std::string* saved_file = nullptr);

enum class UpdateResult { written, declined, missing, failed };
// Reads the task's file anew under the store's lock, lets `change` edit that fresh record
// (false: leave the file as it is) and writes it back, so that the caller changes only its
// own keys and never writes back an older copy of the task. The file is the record's
// "original_filename" when it came from load_tasks, else the file of its "task_name".
UpdateResult update_task_file(const TaskRecord& task_data, const std::function<bool(TaskRecord&)>& change);

// ---- status ------------------------------------------------------------------------------
std::string get_task_status(const TaskRecord& task_data);
int calculate_progress(const TaskRecord& task_data);
// Marks a task whose deadline has passed as abandoned and saves it; true when written.
bool check_abandoned_status(TaskRecord& task_data);

// ---- reminder texts and notifications ----------------------------------------------------
std::string format_notification_message(const std::string& task_name, const std::string& task_time_str);
std::string format_advanced_notification_message(const std::string& task_name, int days_remaining);
// "1 day", "2 months", "1 year": the time-left text of an advance notice.
std::string time_left_text(int days_remaining);

// A reminder offers snooze and (one-time tasks) mark as done; an advance notice only informs:
// acting on it would move or complete the task before its date.
enum class NoticeKind { reminder, advance };

// Any thread: logs, queues the notification for the GUI thread, speaks the message, plays
// the sound (the default reminder sound when `sound_file` is empty).
void trigger_notification(const TaskRecord& task_data, const std::string& message, const std::string& title,
                          const std::optional<std::string>& sound_file, NoticeKind kind = NoticeKind::reminder);
// GUI thread. True when the desktop showed it.
bool _create_and_show_notification(const TaskRecord& task_data, const std::string& message,
                                   const std::string& title, NoticeKind kind);
// GUI thread: the user chose action `action` (0 snooze, 1 mark as done) of notification `id`.
void handle_notification_action(long id, int action);
// GUI thread: the notifications shown with actions and not yet ended, by id.
const std::map<long, TaskRecord>& active_notifications();
// GUI thread: ends every shown notification and forgets its registration.
void close_notifications();
// The desktop notifications used (wxNotificationMessage unless replaced).
void set_notification_backend(std::shared_ptr<platform::NotificationBackend> backend);

// ---- reminder service --------------------------------------------------------------------
// Starts the background pass (at once, then 30 seconds after each pass ends).
void start_reminder_service();
// Stops it and waits for its thread, at most 2 seconds (a pass ends between two tasks; one
// left running ends by itself, its file written whole). Shown notifications stay: the
// window that closes ends them (close_notifications, on the GUI thread).
void stop_reminder_service();
bool reminder_service_running();
// One pass on the caller's thread: abandonment, due reminders, advance notices. The reminders
// of one pass are said in bursts of ten, each with its sound, a burst once the one before was
// heard; a task is marked as reminded only once its reminder was said or shown. A stop request
// ends the pass between two tasks (or while it waits for a burst to be heard).
using PeriodCheck = std::function<void()>;
void run_reminder_pass(const PeriodCheck& period_check = {}, const std::stop_token& stop = {});

// Made once by each service thread (it may throw: the thread then runs without it); the
// check it returns runs at the start of every pass. Empty by default.
using PeriodCheckFactory = std::function<PeriodCheck()>;
void set_period_check_factory(PeriodCheckFactory factory);

// Where the component's texts are spoken and its sounds played (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// ---- surroundings ------------------------------------------------------------------------
// What the component takes from outside itself; an empty member is the program's own.
struct Environment {
    Clock clock;                                      // local time (the system clock)
    std::function<size_t(size_t n)> choose_template;  // which of n sentences (uniformly at random)
    // How task files are written (fileio::write_atomic).
    std::function<fileio::WriteResult(const std::filesystem::path&, const std::string&)> write_file;
    std::optional<std::chrono::milliseconds> check_interval;  // the wait between passes (30 s)
    std::optional<std::chrono::milliseconds> stop_bound;      // how long a stop waits for the thread (2 s)
};
// Replaces the whole environment; Environment{} gives back the program's own. Any thread.
void set_environment(Environment environment);
// The local time by the environment's clock.
LocalTime local_now();

}  // namespace orvane::reminders
