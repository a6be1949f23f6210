#pragma once
// What the task editor's controls hold, and the task record made from them and back: the
// editor itself only moves these values in and out of its controls.
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/record_act.h"
#include "data/reminders.h"
#include "data/task_time.h"

namespace orvane::tasks {

using reminders::SubtaskRecord;
using reminders::TaskRecord;

// "repetition_type" by the position of its choice: not repetitive, weekly, monthly, yearly.
inline const std::array<std::string, 4> REPETITION_TYPES{"none", "weekly", "monthly", "yearly"};
// The advance-reminder boxes, as day counts, in the order the editor shows and reads them.
inline constexpr std::array<int, 6> ADVANCE_DAY_COUNTS{365, 180, 30, 7, 3, 1};

struct TaskForm {
    std::string name;  // as typed
    int hour = 12, minute = 0, second = 0;
    std::string sound_file;
    int repetition = 0;                   // index into REPETITION_TYPES
    std::array<bool, 7> weekdays{};       // Monday first, as reminders::DAYS_OF_WEEK
    bool advance_reminders = false;
    std::array<bool, 6> advance_days{};   // as ADVANCE_DAY_COUNTS
    bool has_deadline = false;
    std::chrono::year_month_day deadline{};  // the deadline field's date, also when unused
    // The stored deadline reads as no date and was left as it is: it is kept, never replaced
    // by a date of the editor's; `stored_deadline` is how it reads.
    bool keep_stored_deadline = false;
    std::string stored_deadline;
    std::vector<SubtaskRecord> subtasks;
};

enum class FormProblem { none, empty_name, no_weekday };
// The name is checked before the days.
FormProblem check_form(const TaskForm& form);

// The record to store: `base` (the task as it is, or an empty record for a new task) with the
// form's values; a new task also gets its date (the calendar's, else today's), its reminder
// bookkeeping and its creation time. Keys keep their places; new ones go last.
TaskRecord build_task_record(const TaskRecord& base, const TaskForm& form, bool is_new,
                             std::optional<std::chrono::year_month_day> calendar_date, reminders::LocalTime now);

// The form an editor opens with: a new task's (an empty record) at the current hour and
// minute, or the record's values. A time that does not read leaves 12:00:00; a deadline that
// does not read is kept as stored (keep_stored_deadline).
TaskForm form_from_record(const TaskRecord& record, reminders::LocalTime now);

// The keys an edit may change, as build_task_record sets them.
inline const std::vector<std::string> EDIT_KEYS{"task_name",
                                                "time",
                                                "sound_file",
                                                "repetition_type",
                                                "repetition_days",
                                                "enable_advanced_reminders",
                                                "advanced_reminder_intervals_days",
                                                "deadline",
                                                "subtasks",
                                                "status"};

// The editor's save, made by the task store on what the task's file holds at that moment. A
// new task is stored as the form makes it. An edit takes from the form only the keys the user
// changed (the record built from the form as it is against the one built from the form it
// opened with), onto the file as it is now (store::merge_fields); a key the file changed
// meanwhile as well, to another value, is a conflict: kept as the file holds it, or as the
// user chose where `answers` holds the user's choice for it (true: theirs). The steps are
// merged one by one (known by their names), so a conflict is of a step (STEP_KEY_PREFIX): a
// field of it changed on both sides, or the step changed on one side and removed on the other;
// the user's answer takes only their side of that, never a step's status set elsewhere that
// they did not change.
// A conflict of one step is named by this and the step's name (the other keys by themselves).
inline const std::string STEP_KEY_PREFIX = "subtasks/";

struct EditSave {
    // done; changed: `result.conflicts` are to be asked; moved: the task was renamed elsewhere
    // to `result.now`, in the file `result.where` (saved onto it only with `onto` naming that
    // file); other: the task's file now holds another task, `result.now`, and no file holds
    // this one (with `as_own`: saved as edited in a file of its own, `saved_file`, and
    // `result.now` names the other task, kept as it is); gone: no file holds it (saved again only with `save_again`); unreadable: the
    // file is kept and nothing written; failed (`name_taken`: the name's file holds another
    // task).
    store::ActResult result;
    bool name_taken = false;
    std::string saved_name;
    std::string saved_file;
};
struct EditRequest {
    TaskRecord seen;  // the task as the editor opened with it; empty for a new task
    TaskForm opened;  // the form the editor opened with
    TaskForm form;    // the form as it is
    std::map<std::string, bool> answers;
    bool save_again = false;
    bool as_own = false;  // the user chose to keep their task whole beside another in its file
    std::string onto;  // the file of the task renamed elsewhere the user chose to save onto
    std::optional<std::chrono::year_month_day> calendar_date;
    reminders::LocalTime now{};
};
EditSave save_edit(const EditRequest& request);

// A new step: its name and "pending".
SubtaskRecord new_subtask(const std::string& name);
// A row of the editor's step list: the name ("Unknown" when missing), " (*)" when it has a
// description, and " [DONE]" when `with_done` and it is completed.
std::string subtask_row_text(const SubtaskRecord& subtask, bool with_done);

}  // namespace orvane::tasks
