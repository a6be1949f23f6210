/*
 * Decides what the rows of the task tree show, how a status change spreads between a project and
 * its subtasks, and what is spoken about a row. The change functions edit a record in memory and
 * reach the user through StatusPrompts. change_row carries such a change to the stored file: it
 * runs it once on a freshly loaded copy with live prompts, then again inside update_task_file with
 * the recorded answers. Subtasks are addressed by index, so match_step first finds where the seen
 * step stands now.
 */
#include "data/task_tree.h"

#include <algorithm>
#include <ctime>

#include "common/date.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "data/task_text.h"

namespace orvane::tasks {
namespace {

using namespace std::chrono;
using reminders::STATUS_ABANDONED;
using reminders::STATUS_COMPLETED;
using reminders::STATUS_IN_PROGRESS;
using reminders::STATUS_PENDING;

// A value of the record, or null.
const TaskRecord& member(const TaskRecord& record, const char* key) {
    // The static null lets a missing key be returned by reference, so callers see a missing key
    // and a stored null alike. Otherwise the reference points into `record` and lasts no longer
    // than that value does.
    static const TaskRecord null_value;
    if (!record.is_object()) return null_value;
    auto it = record.find(key);
    return it == record.end() ? null_value : *it;
}

std::string text_or(const TaskRecord& record, const char* key, const std::string& fallback) {
    // A value of another type, such as the number 5, gives the fallback rather than its text. An
    // empty string is text and is returned as it is, without the fallback.
    const TaskRecord& v = member(record, key);
    return v.is_string() ? v.get<std::string>() : fallback;
}

// The value as it reads: text as it is, anything else as JSON.
std::string shown(const TaskRecord& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// A value present and not empty text (the deadline, a time).
bool holds_value(const TaskRecord& value) {
    // A 0 or a false counts as present.
    return !value.is_null() && !(value.is_string() && value.get<std::string>().empty());
}

// A deadline that is missing and one that does not read as a date both give nullopt. Such a text
// therefore locks nothing and counts no days, yet project_row and progress_text still show it as
// written.
std::optional<local_days> deadline_day(const TaskRecord& task) {
    const TaskRecord& d = member(task, "deadline");
    if (!d.is_string()) return std::nullopt;
    auto date = dates::parse_iso_date(d.get<std::string>());
    if (!date) return std::nullopt;
    return local_days(*date);
}

// Touches ASCII letters alone; the bytes of a multi-byte UTF-8 character lie outside a to z and
// pass through unchanged, whatever the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Fills each "{}" in turn; any further "{}" stays as written.
std::string fill(std::string_view tmpl, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < tmpl.size();) {
        // `compare` stops at the end of the template, so a single brace in last place is copied as
        // it is. Inserted values are not scanned again: a "{}" inside a user's note stays text.
        if (next < values.size() && tmpl.compare(i, 2, "{}") == 0) {
            out += values[next++];
            i += 2;
        } else {
            out += tmpl[i++];
        }
    }
    return out;
}

std::string moment_text(reminders::LocalTime t, const char* pattern) {
    auto day = floor<days>(t);
    auto rest = floor<seconds>(t - day);
    std::tm tm = dates::to_tm(year_month_day{day});
    // For 09:05:30 `rest` is 32730 seconds: 32730 / 3600 is 9, 545 % 60 is 5, and 32730 % 60 is
    // 30.
    tm.tm_hour = static_cast<int>(rest.count() / 3600);
    tm.tm_min = static_cast<int>(rest.count() / 60 % 60);
    tm.tm_sec = static_cast<int>(rest.count() % 60);
    return config::format_time_of_day(pattern, tm);
}

// Null stands for no list, an index past its end, or an entry that is not an object. The pointer
// leads into the task's own array, so writes through it change the task, and removing a step may
// invalidate it.
SubtaskRecord* subtask_at(TaskRecord& task, size_t index) {
    if (!task.is_object()) return nullptr;
    auto it = task.find("subtasks");
    if (it == task.end() || !it->is_array() || index >= it->size()) return nullptr;
    SubtaskRecord& sub = (*it)[index];
    return sub.is_object() ? &sub : nullptr;
}

bool is_completed(const TaskRecord& record) { return reminders::get_task_status(record) == STATUS_COMPLETED; }

StatusChange refused(std::string why) {
    StatusChange c;
    c.result = StatusChange::Result::refused;
    c.refusal = std::move(why);
    return c;
}

StatusChange changed() {
    StatusChange c;
    c.result = StatusChange::Result::changed;
    return c;
}

}  // namespace

// ---- rows ------------------------------------------------------------------------------------

void sort_for_tree(std::vector<TaskRecord>& tasks) {
    // Each task's key read once, not at each of its comparisons.
    std::vector<std::pair<std::pair<std::string, std::string>, size_t>> keyed;
    keyed.reserve(tasks.size());
    // The keys compare as text, date before time. "9999-99-99" puts a task without a date behind
    // the real dates, and "23:59:59" puts one without a time at the end of its day.
    for (size_t i = 0; i < tasks.size(); ++i)
        keyed.push_back({{text_or(tasks[i], "target_date", "9999-99-99"), text_or(tasks[i], "time", "23:59:59")}, i});
    // Only the key is compared, not the index, so stability is what keeps tasks of equal date and
    // time in their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TaskRecord> sorted;
    sorted.reserve(tasks.size());
    // Moving empties the records in `tasks`, which is safe for the order because the keys hold
    // their own copies of the text. Each index occurs once, so no record is moved twice.
    for (const auto& entry : keyed) sorted.push_back(std::move(tasks[entry.second]));
    tasks = std::move(sorted);
}

RowTexts project_row(const TaskRecord& task, Today today, const config::TranslateFn& _) {
    RowTexts row;
    const TaskRecord& name = member(task, "task_name");
    // A name that is not text is shown as its JSON; the placeholder stands in for a missing or
    // null one.
    row[0] = name.is_null() ? _("Unnamed") : shown(name);
    const TaskRecord& deadline = member(task, "deadline");
    row[1] = holds_value(deadline) ? shown(deadline) : "-";
    std::string status = reminders::get_task_status(task);
    row[2] = (status == STATUS_ABANDONED ? "[!]" : "") + upper(status);
    row[3] = std::to_string(reminders::calculate_progress(task)) + "%";
    const TaskRecord& time = member(task, "time");
    row[4] = time.is_null() ? "" : shown(time);
    // A deadline that reads as a date replaces the time of day in this column. Due on 2024-01-05,
    // a task shows "2 Days Left" on the 3rd, and on the 6th, with -1 left, "Overdue!". A deadline
    // that is no date leaves the time standing.
    if (holds_value(deadline))
        if (auto day = deadline_day(task)) {
            long long left = (*day - today).count();
            row[4] = left < 0    ? _("Overdue!")
                     : left == 0 ? _("Due Today")
                     : left == 1 ? _("1 Day Left")
                                 : fill(_("{} Days Left"), {std::to_string(left)});
        }
    std::string sound = text_or(task, "sound_file", "");
    // Both kinds of slash end a folder name, so paths written on Windows shorten too:
    // "C:\sounds\bell.wav" gives "bell.wav". Without a slash the whole text is kept.
    row[5] = sound.substr(sound.find_last_of("\\/") == std::string::npos ? 0 : sound.find_last_of("\\/") + 1);
    return row;
}

RowTexts subtask_row(const SubtaskRecord& subtask) {
    RowTexts row;
    row[0] = text_or(subtask, "name", "Subtask");
    // The mark tells that there is a description; its text is not part of the row but is read out
    // by progress_text.
    if (!text_or(subtask, "description", "").empty()) row[0] += " (*)";
    row[2] = upper(reminders::get_task_status(subtask));
    return row;
}

// ---- prompts ---------------------------------------------------------------------------------

RecordedPrompts RecordedPrompts::replay() const {
    // The live prompts are not handed over, so a replay cannot put a question to the user. It
    // answers from what was recorded and notes in asked_anew_ when something else is asked.
    RecordedPrompts r;
    r.reopen_ = reopen_;
    r.abandon_ = abandon_;
    r.note_ = note_;
    r.replaying_ = true;
    return r;
}

bool RecordedPrompts::confirm_reopen() {
    // The first call asks and records; later calls return the same answer, so a change may ask
    // twice without bothering the user twice. A question that is new to a replay is answered with
    // no and raises asked_anew_, on which change_row discards the result.
    if (!reopen_) {
        asked_anew_ = asked_anew_ || replaying_;
        reopen_ = !replaying_ && live_ && live_->confirm_reopen();
    }
    return *reopen_;
}

std::optional<std::string> RecordedPrompts::completion_note() {
    // The outer optional tells whether the question was put, the inner one whether a note came
    // back. A user who gave no note has therefore answered and is not asked again.
    if (!note_) {
        asked_anew_ = asked_anew_ || replaying_;
        note_ = !replaying_ && live_ ? live_->completion_note() : std::nullopt;
    }
    return *note_;
}

bool RecordedPrompts::confirm_abandon() {
    if (!abandon_) {
        asked_anew_ = asked_anew_ || replaying_;
        abandon_ = !replaying_ && live_ && live_->confirm_abandon();
    }
    return *abandon_;
}

// ---- status changes -------------------------------------------------------------------------

std::optional<std::string> lock_refusal(const TaskRecord& task, Today today) {
    // Tested before the deadline, so a task both abandoned and overdue is reported as abandoned.
    if (reminders::get_task_status(task) == STATUS_ABANDONED) return "This task is abandoned and frozen.";
    // The lock begins the day after the deadline: a task due on the 5th can still be changed on
    // the 5th. Completed tasks are exempt, whatever the date.
    if (auto deadline = deadline_day(task); deadline && today > *deadline && !is_completed(task))
        return "This task is overdue and locked.";
    return std::nullopt;
}

// When no note is given, a completion_note already on the task stays.
void prompt_completion_note(TaskRecord& task, StatusPrompts& prompts) {
    if (auto note = prompts.completion_note()) add_completion_note(task, *note);
}

bool add_completion_note(TaskRecord& task, const std::string& entered) {
    std::string trimmed = reminders::trim_spaces(entered);
    // Blank input is turned down before the assignment, so it cannot wipe out an earlier note.
    if (trimmed.empty() || !task.is_object()) return false;
    task["completion_note"] = trimmed;
    return true;
}

// Derives the project's status from its steps: of three, none completed gives pending, one or two
// give in progress, and all three give completed and ask for the note. A task without steps
// returns early, since zero of zero would otherwise count as completed.
void update_parent_status(TaskRecord& task, StatusPrompts& prompts) {
    const TaskRecord& subtasks = member(task, "subtasks");
    if (!subtasks.is_array() || subtasks.empty()) return;
    size_t done = static_cast<size_t>(std::count_if(subtasks.begin(), subtasks.end(), is_completed));
    if (done == subtasks.size()) {
        task["status"] = STATUS_COMPLETED;
        prompt_completion_note(task, prompts);
    } else {
        task["status"] = done > 0 ? STATUS_IN_PROGRESS : STATUS_PENDING;
    }
}

StatusChange toggle_status(TaskRecord& task, RowRef row, reminders::LocalTime now, StatusPrompts& prompts) {
    if (!task.is_object()) return {};
    // The lock is tested before anything is written, so a refusal leaves the record untouched. An
    // empty StatusChange, by contrast, means that nothing was done and there is no reason to
    // report.
    if (auto why = lock_refusal(task, floor<days>(now))) return refused(*why);
    const std::string stamp = reminders::iso_text(now);
    StatusChange change = changed();
    if (row.is_subtask) {
        // Without this, setting a step back to pending would make update_parent_status re-open the
        // project without the confirm_reopen question.
        if (is_completed(task)) return refused("Parent project is completed. Re-open project to change subtasks.");
        SubtaskRecord* sub = subtask_at(task, row.sub_index);
        if (!sub) return {};
        if (!is_completed(*sub)) {
            (*sub)["status"] = STATUS_COMPLETED;
            (*sub)["completed_at"] = stamp;
            // Added after status and stamp are set, so the entry describes the finished step. The
            // flag is false for a step and true for a project.
            change.completions.push_back({*sub, false});
        } else {
            (*sub)["status"] = STATUS_PENDING;
            // The stamp has to go with the status: completing the project passes over steps that
            // carry one.
            sub->erase("completed_at");
        }
        update_parent_status(task, prompts);
        // Its last step completes the project: scored as a project, its note's words counted.
        if (is_completed(task)) change.completions.push_back({task, true});
        return change;
    }
    if (is_completed(task)) {
        if (!prompts.confirm_reopen()) return {};
        // Re-opening touches the project alone; its steps keep their status and stamps. No
        // completion is recorded on this path.
        task["status"] = STATUS_IN_PROGRESS;
        task.erase("completed_at");
        return change;
    }
    const TaskRecord& subtasks = member(task, "subtasks");
    // all_of is true for an empty list, so a project whose list holds no steps can be completed
    // directly.
    if (subtasks.is_array() && !std::all_of(subtasks.begin(), subtasks.end(), is_completed))
        return refused("You must complete all subtasks to mark the project as complete.");
    task["status"] = STATUS_COMPLETED;
    task["completed_at"] = stamp;
    // The steps are completed by now, but one marked through apply_menu_command has no
    // completed_at. Those get the project's stamp; the others keep the time at which they were
    // done.
    if (auto it = task.find("subtasks"); it != task.end() && it->is_array())
        for (auto& sub : *it)
            if (sub.is_object() && !sub.contains("completed_at")) {
                sub["status"] = STATUS_COMPLETED;
                sub["completed_at"] = stamp;
            }
    // The note has to be on the task before the next line, so that the completion entry includes
    // it.
    prompt_completion_note(task, prompts);
    change.completions.push_back({task, true});
    return change;
}

std::vector<MenuCommand> menu_commands(const TaskRecord& task, RowRef row) {
    // The status read is the project's, so the steps of an abandoned project offer nothing but
    // deletion either.
    if (reminders::get_task_status(task) == STATUS_ABANDONED) return {DELETE_ROW};
    if (row.is_subtask) return {MARK_COMPLETED, MARK_PENDING, DELETE_ROW};
    return {MARK_PROJECT_COMPLETED, ABANDON_PROJECT, DELETE_ROW};
}

StatusChange apply_menu_command(TaskRecord& task, RowRef row, MenuCommand command, StatusPrompts& prompts) {
    // An abandoned task is turned away here as well, in step with menu_commands, which offers it
    // only DELETE_ROW. Unlike toggle_status, the commands below set no completed_at and record no
    // completions.
    if (!task.is_object() || reminders::get_task_status(task) == STATUS_ABANDONED) return {};
    switch (command) {
        case MARK_COMPLETED:
        case MARK_PENDING: {
            // A project row gives null here, so a step command sent to it does nothing.
            SubtaskRecord* sub = row.is_subtask ? subtask_at(task, row.sub_index) : nullptr;
            if (!sub) return {};
            (*sub)["status"] = command == MARK_COMPLETED ? STATUS_COMPLETED : STATUS_PENDING;
            update_parent_status(task, prompts);
            return changed();
        }
        case MARK_PROJECT_COMPLETED:
            if (row.is_subtask) return {};
            task["status"] = STATUS_COMPLETED;
            if (auto it = task.find("subtasks"); it != task.end() && it->is_array())
                for (auto& sub : *it)
                    if (sub.is_object()) sub["status"] = STATUS_COMPLETED;
            prompt_completion_note(task, prompts);
            return changed();
        case ABANDON_PROJECT:
            // The order matters: on a subtask row the user is not asked at all. A no leaves the
            // record as it was.
            if (row.is_subtask || !prompts.confirm_abandon()) return {};
            task["status"] = STATUS_ABANDONED;
            return changed();
        // Deleting is no status change and leaves the record alone; remove_subtask is what takes
        // out a step.
        case DELETE_ROW:
            break;
    }
    return {};
}

bool remove_subtask(TaskRecord& task, size_t sub_index) {
    if (!task.is_object()) return false;
    auto it = task.find("subtasks");
    if (it == task.end() || !it->is_array() || sub_index >= it->size()) return false;
    // The steps behind move down by one, so an index held for one of them now points at its
    // neighbour.
    it->erase(sub_index);
    return true;
}

// ---- finding a step -------------------------------------------------------------------------

namespace {

// Names are compared as JSON values, and a missing one is null, so two steps without a name count
// as having the same name.
const TaskRecord& step_name(const TaskRecord& step) { return member(step, "name"); }

// The result is an array in every case, so callers can take its size and loop over it without a
// test of their own.
const TaskRecord& steps_of(const TaskRecord& task) {
    static const TaskRecord none = TaskRecord::array();
    const TaskRecord& steps = member(task, "subtasks");
    return steps.is_array() ? steps : none;
}

// For each step of `a`, its place in `b`: the longest run of equal steps in order (where two
// alignments are as long, a step of `b` is passed over before one of `a`, so steps put in front
// elsewhere leave the others as they were; the other way round with `a_first`), then, between
// two equal steps, those of one name paired in order.
std::vector<std::optional<size_t>> align_steps(const TaskRecord& a, const TaskRecord& b, bool a_first = false) {
    const size_t n = a.size(), m = b.size();
    // run[i][j] is the length of the longest run of equal steps between `a` from i on and `b` from
    // j on. It is filled from the end, and the extra row and column of zeros make i + 1 and j + 1
    // valid at the edge. Time and memory grow with n times m.
    std::vector<std::vector<size_t>> run(n + 1, std::vector<size_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            run[i][j] = a[i] == b[j] ? run[i + 1][j + 1] + 1 : std::max(run[i + 1][j], run[i][j + 1]);
    std::vector<std::optional<size_t>> at(n);
    std::vector<std::pair<size_t, size_t>> equal;
    // Walks the table from the front. With a = X Y and b = Y X, one step can be kept either way:
    // passing over `b` first puts X on place 1, while `a_first` passes over X and puts Y on place
    // 0.
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j]) {
            at[i] = j;
            equal.emplace_back(i++, j++);
        } else if (a_first ? run[i][j + 1] > run[i + 1][j] : run[i][j + 1] >= run[i + 1][j]) {
            ++j;
        } else {
            ++i;
        }
    }
    // An end marker past both lists, so the loop below also handles the steps behind the last
    // equal pair.
    equal.emplace_back(n, m);
    size_t from_a = 0, from_b = 0;
    for (auto [to_a, to_b] : equal) {
        // Moves forward only, which keeps the pairs in order and uses no step of `b` twice. A step
        // of `a` that finds no partner leaves it where it was, so the next one searches the same
        // stretch.
        size_t next_b = from_b;
        for (size_t i = from_a; i < to_a; ++i)
            for (size_t j = next_b; j < to_b; ++j)
                if (step_name(b[j]) == step_name(a[i])) {
                    at[i] = j;
                    next_b = j + 1;
                    break;
                }
        // Skips the equal pair itself; the next stretch begins right behind it in both lists.
        from_a = to_a + 1;
        from_b = to_b + 1;
    }
    return at;
}

FoundStep match_aligned(const TaskRecord& before, size_t sub_index, const TaskRecord& now, bool a_first) {
    FoundStep found;
    // `sub_index` must lie within `before`; match_step has tested that.
    const TaskRecord& heard = before[sub_index];
    const auto places = align_steps(before, now, a_first);
    auto at = places[sub_index];
    if (!at) {
        // Left over by the alignment: a step of `current` no step of `seen` was put on, equal
        // to the heard one, else of its name.
        std::vector<bool> taken(now.size(), false);
        for (const auto& place : places)
            if (place) taken[*place] = true;
        // The first pass over the whole list looks for an equal step, the second for one of the
        // same name, so a step that merely moved is not lost to a changed namesake in front of it.
        // If X Y became Y X and the alignment kept Y, X is found here on place 1.
        for (bool equal_only : {true, false})
            for (size_t j = 0; j < now.size() && !at; ++j)
                if (!taken[j] && (equal_only ? now[j] == heard : step_name(now[j]) == step_name(heard))) at = j;
    }
    if (!at) return found;
    found.index = *at;
    // A step found by its name alone differs in some other field and is reported as changed.
    found.match = now[*at] == heard ? FoundStep::Match::same : FoundStep::Match::changed;
    return found;
}

}  // namespace

FoundStep match_step(const TaskRecord& seen, size_t sub_index, const TaskRecord& current) {
    const TaskRecord& before = steps_of(seen);
    const TaskRecord& now = steps_of(current);
    // An index past the seen list gives the same default result as a step for which no place was
    // found.
    if (sub_index >= before.size()) return {};
    FoundStep found = match_aligned(before, sub_index, now, false);
    // The second run breaks ties the other way. If both put the heard step on the same place, the
    // answer does not depend on the choice between equally long alignments.
    const FoundStep other = match_aligned(before, sub_index, now, true);
    // Two alignments as good put the heard step on different steps (two alike, one changed in
    // its place): which is which is not known, so it counts as changed, never as the other.
    if (other.match != found.match || other.index != found.index) {
        // Chooses which place to report with the doubtful result: the second one if the first
        // alignment found none, or if the first found an equal step and the second a changed one.
        // still_as_seen uses the index of a `same` match alone, so no change is applied to a place
        // chosen here.
        if (found.match == FoundStep::Match::gone ||
            (found.match == FoundStep::Match::same && other.match == FoundStep::Match::changed))
            found.index = other.index;
        found.match = FoundStep::Match::changed;
    }
    return found;
}

// ---- a change on the file as it is now --------------------------------------------------------

namespace {

// Still the task seen, by the name the user heard: its file was not given to another task, not
// even one of that name made in the same second.
bool same_task(const TaskRecord& seen, const TaskRecord& now) {
    return store::same_fields(seen, now, {"task_name"}) && reminders::same_record(seen, now);
}

// What a change of the row depends on, as the tree showed it: the task, its status and
// deadline (its locks), and the row's step. Nothing when it still holds; else the refusal.
std::vector<TaskRecord> step_names(const TaskRecord& task) {
    std::vector<TaskRecord> names;
    for (const auto& step : steps_of(task)) names.push_back(step_name(step));
    return names;
}

std::optional<RowAct> still_as_seen(const TaskRecord& seen, RowRef row, const TaskRecord& now, RowRef& row_now,
                                    bool steps_heard) {
    RowAct refused;
    refused.outcome = store::Outcome::changed;
    if (!same_task(seen, now) || !store::same_fields(seen, now, {"status", "deadline"})) return refused;
    // Compares the names in order and in number: a step added, removed, renamed or moved to
    // another place refuses the act, while a step whose status alone changed does not. Callers ask
    // for this when the whole list was read to the user.
    if (steps_heard && step_names(seen) != step_names(now)) {
        refused.of_steps = true;
        return refused;
    }
    row_now = row;
    if (!row.is_subtask) return std::nullopt;
    const FoundStep found = match_step(seen, row.sub_index, now);
    if (found.match == FoundStep::Match::same) {
        // The step may have moved, so the change has to use this index and not the one from the
        // tree.
        row_now.sub_index = found.index;
        return std::nullopt;
    }
    // Tells change_row that the task itself still matched and the step alone did not, which keeps
    // it from giving a lock of the task as the reason.
    refused.of_step = true;
    refused.outcome = found.match == FoundStep::Match::gone ? store::Outcome::gone : store::Outcome::changed;
    return refused;
}

}  // namespace

RowAct change_row(const TaskRecord& seen, RowRef row, const RowChange& change, StatusPrompts& prompts, Today today,
                  bool steps_heard) {
    RowAct act;
    const std::string file = json::string_or(seen, "original_filename", "");
    // The questions, the completion note among them, are asked on what the file holds now,
    // outside the store's lock; the answers are then replayed under it.
    std::optional<TaskRecord> fresh = reminders::load_task(file);
    if (!fresh || !same_task(seen, *fresh)) {
        // Not where the tree showed it, or under another name: the user is told its name now
        // before anything is changed.
        if (auto found = reminders::locate_task(seen)) {
            act.outcome = store::Outcome::moved;
            act.now = json::string_or(*found, "task_name", "");
            act.where = json::string_or(*found, "original_filename", "");
            return act;
        }
        // No such task was located elsewhere either. The file then holds another task, whose name
        // is reported, or it did not load, and task_file_gone separates a deleted file from an
        // unreadable one.
        if (fresh) {
            act.outcome = store::Outcome::other;
            act.now = json::string_or(*fresh, "task_name", "");
        } else {
            act.outcome = reminders::task_file_gone(seen) ? store::Outcome::gone : store::Outcome::unreadable;
        }
        return act;
    }
    RowRef row_now;
    if (auto refused = still_as_seen(seen, row, *fresh, row_now, steps_heard)) {
        // Locked elsewhere meanwhile (abandoned, or past its deadline): refused for what the
        // file says.
        if (auto why = lock_refusal(*fresh, today); why && !refused->of_step && same_task(seen, *fresh)) {
            // Reported as done with a refused change, the same form a refusal by the change itself
            // takes, so the user hears the reason for the lock.
            refused->outcome = store::Outcome::done;
            refused->change.result = StatusChange::Result::refused;
            refused->change.refusal = *why;
        }
        return *refused;
    }
    // This run edits the loaded copy in memory and puts the questions to the user. Nothing is
    // stored yet.
    RecordedPrompts asked(prompts);
    act.change = change(*fresh, row_now, asked);
    act.outcome = store::Outcome::done;
    // A refusal, or a no from the user, ends here without going near the stored file.
    if (act.change.result != StatusChange::Result::changed) return act;

    // The task as the user's answers made it. Whether it came out completed decides below if a
    // note typed for it may go onto a task completed elsewhere.
    const TaskRecord decided = *fresh;
    const std::optional<std::string> note = asked.note_given();
    RecordedPrompts answers = asked.replay();
    std::optional<RowAct> refused;
    StatusChange applied;
    // The change is run again on `current` instead of storing `fresh`, so fields that were edited
    // while the user was answering are not overwritten. The callback returns true only where
    // `current` should be stored; `refused` and `applied` carry the rest of the outcome out.
    const auto result = reminders::update_task_file(seen, [&](TaskRecord& current) {
        RowRef row_then;
        // Checked once more because the file may have changed while the questions were open. The
        // step's place is looked up anew too, hence `row_then` and not `row_now`.
        refused = still_as_seen(seen, row, current, row_then, steps_heard);
        if (refused) {
            // Completed elsewhere while its note was asked: the note is kept on it, unless it
            // holds one of its own.
            const bool completed_elsewhere = !refused->of_step && same_task(seen, current) &&
                                             reminders::get_task_status(current) == reminders::STATUS_COMPLETED &&
                                             reminders::get_task_status(decided) == reminders::STATUS_COMPLETED;
            if (!completed_elsewhere || !note || reminders::trim_spaces(*note).empty()) return false;
            const std::string own = json::string_or(current, "completion_note", "");
            // A note already there with the same text passes this test and is reported as kept.
            if (!own.empty() && own != reminders::trim_spaces(*note)) {
                refused->note = RowAct::Note::not_kept;
                return false;
            }
            refused->note = RowAct::Note::kept;
            add_completion_note(current, *note);
            return true;
        }
        applied = change(current, row_then, answers);
        // A question the user was not asked would decide it: the file changed in what it
        // depends on.
        if (answers.asked_anew()) {
            refused = RowAct{};
            refused->outcome = store::Outcome::changed;
            return false;
        }
        return applied.result == StatusChange::Result::changed;
    });
    switch (result) {
        case reminders::UpdateResult::written:
        case reminders::UpdateResult::declined:
            // Tested for a written file too: when only the note was put on a task completed
            // elsewhere, the file is stored and the user's change is refused all the same.
            if (refused) return *refused;
            // The second run's result replaces the first, so the completions describe what was
            // stored and not the earlier copy.
            act.change = applied;
            return act;
        case reminders::UpdateResult::missing:
            // Cleared as a whole, because `act` still holds the completions of the first run and
            // none of them was stored.
            act = {};
            act.outcome = store::Outcome::gone;
            return act;
        case reminders::UpdateResult::failed:
            break;
    }
    // A file that does not read is kept as it is, for the next act to try again.
    act.outcome = !reminders::load_task(file) && !reminders::task_file_gone(seen) ? store::Outcome::unreadable
                                                                                  : store::Outcome::failed;
    act.change.completions.clear();  // nothing stored earns nothing
    return act;
}

// ---- spoken reports ---------------------------------------------------------------------------

std::string progress_text(const TaskRecord& task, RowRef row, Today today, const config::TranslateFn& _) {
    if (row.is_subtask) {
        // An index past the list reads an empty object, so the report falls back on its defaults
        // instead of failing.
        const TaskRecord& subtasks = member(task, "subtasks");
        SubtaskRecord sub = subtasks.is_array() && row.sub_index < subtasks.size() ? subtasks[row.sub_index]
                                                                                   : SubtaskRecord::object();
        std::string status = reminders::get_task_status(sub);
        std::string done;
        // A stamp is spoken only for a completed step and only if parse_iso reads it; with an
        // offset or "Z" in it the phrase is left out.
        if (status == STATUS_COMPLETED && holds_value(member(sub, "completed_at")))
            if (auto at = reminders::parse_iso(text_or(sub, "completed_at", "")))
                done = fill(_(". Done at {}"), {moment_text(*at, "%H:%M")});
        std::string description = text_or(sub, "description", "");
        std::string desc = description.empty() ? "" : fill(_("Description: {}"), {description});
        return text::format_braces(_("Subtask: {name}. Status: {status}{comp_stat}. {desc}"),
                                   {{"name", text_or(sub, "name", "Subtask")},
                                    {"status", status},
                                    {"comp_stat", done},
                                    {"desc", desc}});
    }

    const std::string name = text_or(task, "task_name", "Unnamed");
    const std::string status = reminders::get_task_status(task);
    const TaskRecord& deadline_value = member(task, "deadline");
    const bool has_deadline = holds_value(deadline_value);
    const std::string deadline_text = has_deadline ? shown(deadline_value) : _("No deadline");
    // Together with has_deadline this makes three cases: no deadline, a text that is no date, and
    // a date. The middle one is spoken as written, but gets neither a count of days nor a remark
    // on early or late.
    const auto deadline = deadline_day(task);

    std::string time_stat;
    if (deadline) {
        // Due on the 5th and today the 8th gives n = -3, spoken as "Overdue by 3 days"; the sign
        // is turned for the text.
        long long n = (*deadline - today).count();
        time_stat = n < 0    ? fill(_("Overdue by {} days"), {std::to_string(-n)})
                    : n == 0 ? _("Due Today")
                             : fill(_("{} Days Left"), {std::to_string(n)});
    }

    std::string comp_stat;
    if (status == STATUS_COMPLETED && holds_value(member(task, "completed_at")))
        if (auto at = reminders::parse_iso(text_or(task, "completed_at", ""))) {
            std::string moment = moment_text(*at, "%d %b %H:%M");
            if (!has_deadline) {
                comp_stat = fill(_(". Good job. Completed on {}."), {moment});
            } else if (deadline) {
                // The time of day is cut off first, so a task finished late in the evening of its
                // deadline gives 0 and counts as in time. Due on the 5th and done on the 3rd at
                // 22:00 gives 2 days early.
                long long d = (*deadline - floor<days>(*at)).count();
                comp_stat = d > 0 ? fill(_(". Wow, good job! You completed this on {}. Finished {} days early! "
                                           "You're on fire! \U0001F525"),
                                         {moment, std::to_string(d)})
                            : d == 0 ? fill(_(". Phew! Just in time. Completed on {}."), {moment})
                                     : fill(_(". Well, at least it's done. You completed this on {}, which was {} "
                                              "days late. Shame for you. \U0001F972"),
                                            {moment, std::to_string(-d)});
            }
        }

    std::string note_text = text_or(task, "completion_note", "");
    std::string note = note_text.empty() ? "" : fill(_("Note: {}"), {note_text});
    std::string text = text::format_braces(
        _("Project: {name}. Status: {status}. Progress: {progress} percent. {time_stat}{comp_stat} Deadline: "
          "{deadline}. {note}"),
        {{"name", name},
         {"status", status},
         {"progress", std::to_string(reminders::calculate_progress(task))},
         {"time_stat", time_stat},
         {"comp_stat", comp_stat},
         {"deadline", deadline_text},
         {"note", note}});
    // The closing remark goes to a task that is not completed and has a real date as its deadline;
    // before that day nothing is added.
    if (status != STATUS_COMPLETED && deadline) {
        if (today == *deadline) text += _(" Today is the deadline! Chop chop!");
        else if (today > *deadline)
            text += _(" Today is past the deadline. Unfortunately, you did not manage to complete it. Shame for you.");
    }
    return text;
}

std::string stats_text(const std::tuple<long long, long long, long long, std::string>& stats,
                       const config::TranslateFn& _) {
    // The names bind by position, and the first three are of one type, so a changed order in the
    // tuple would still compile and swap the numbers spoken.
    const auto& [xp, tasks, words, rank] = stats;
    return text::format_braces(_("Rank: {rank}\nXP: {xp}\nTasks Completed: {tasks}\nWords Written: {words}"),
                               {{"rank", rank},
                                {"xp", std::to_string(xp)},
                                {"tasks", std::to_string(tasks)},
                                {"words", std::to_string(words)}});
}

}  // namespace orvane::tasks
