/*
 * Turns a stored task into the state of an editing form and back, and merges an edit with what the
 * task's file holds by the time it is saved. form_from_record fills the form, and
 * build_task_record writes a form over a copy of the record it started from. save_edit builds that
 * record twice, from the form as opened and as it stands now, so that the difference is the user's
 * own change; a callback run by save_task_from_editor merges it into the current record.
 * Unanswered conflicts stop the save and go back to the caller, and a later request carries the
 * answers.
 */
#include "data/task_form.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>

#include "common/date.h"
#include "common/json_format.h"
#include "data/task_text.h"

namespace orvane::tasks {
namespace {

using namespace std::chrono;

// The format must take ints and no more than three of them. It may take fewer: the deadline passes
// 0 as a third value that "-%02d-%02d" never reads, so 3 and 7 give "-03-07".
std::string two_digits_joined(int a, int b, int c, const char* sep_format) {
    char buf[48];
    std::snprintf(buf, sizeof buf, sep_format, a, b, c);
    return buf;
}

// A whole decimal number, as a time part may be written ("7", "07", "-1"); nothing for any
// other text, a number too large for an int included.
std::optional<int> whole_number(std::string_view part) {
    int value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it cannot use, so "7x" reads as 7 with the end short
    // of the text; comparing the end rejects it.
    if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop runs one step past the last character to push the final part. "12:00:00" gives
    // three parts, and an empty text gives one empty part, not none.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

bool holds_number(const TaskRecord& list, int n) {
    if (!list.is_array()) return false;
    // Compared as doubles, so a stored 7.0 counts as 7.
    return std::any_of(list.begin(), list.end(),
                       [n](const auto& v) { return v.is_number() && v.template get<double>() == n; });
}

// The result refers into the record, or to one shared null for a missing key, so the record must
// outlive it and must not be a temporary.
const TaskRecord& member(const TaskRecord& record, const char* key) {
    static const TaskRecord null_value;
    if (!record.is_object()) return null_value;
    auto it = record.find(key);
    return it == record.end() ? null_value : *it;
}

// A step is known by its name and, among steps of one name, its place.
std::vector<std::pair<std::string, const TaskRecord*>> keyed_steps(const TaskRecord& steps) {
    // The pointers lead into `steps`, which must stay alive and unchanged while the keys are in
    // use.
    std::vector<std::pair<std::string, const TaskRecord*>> keyed;
    if (!steps.is_array()) return keyed;
    std::map<std::string, int> seen;
    for (const auto& step : steps) {
        const std::string name = step.is_object() ? json::string_or(step, "name", "") : step.dump();
        // Two steps named "Call" get the keys "Call\n0" and "Call\n1". A renamed step therefore
        // gets a new key, and the merge sees one step removed and another added.
        keyed.emplace_back(name + "\n" + std::to_string(seen[name]++), &step);
    }
    return keyed;
}

// The name may itself hold a line break; the last one is the separator that keyed_steps added.
std::string step_of_key(const std::string& key) { return key.substr(0, key.rfind('\n')); }

const TaskRecord* find_step(const std::vector<std::pair<std::string, const TaskRecord*>>& keyed,
                            const std::string& key) {
    for (const auto& [k, step] : keyed)
        if (k == key) return step;
    return nullptr;
}

struct StepMerge {
    TaskRecord steps = TaskRecord::array();
    std::vector<std::string> conflicts;  // STEP_KEY_PREFIX and the step's name, once each
};

// The steps merged one by one: a step added, removed or changed on one side only is taken from
// that side; a step changed on both sides in one of its fields, or changed on one side and
// removed on the other, is a conflict, kept as the file holds it unless `answers` gives it to
// the user.
StepMerge merge_steps(const TaskRecord& base, const TaskRecord& mine, const TaskRecord& theirs,
                      const std::map<std::string, bool>& answers) {
    StepMerge merge;
    // With no change by the user, or the same change on both sides, the file's steps stand and
    // nothing can conflict.
    if (mine == base || mine == theirs) {
        merge.steps = theirs.is_array() ? theirs : TaskRecord::array();
        return merge;
    }
    if (theirs == base) {
        merge.steps = mine;
        return merge;
    }
    const auto b = keyed_steps(base), m = keyed_steps(mine), t = keyed_steps(theirs);
    // Notes the question even when it is already answered; save_edit drops the answered ones.
    // Without an answer it returns false, which keeps the file's side. Steps of the same name
    // share one question and one answer.
    auto conflict = [&](const std::string& key) {
        const std::string asked = STEP_KEY_PREFIX + step_of_key(key);
        if (std::find(merge.conflicts.begin(), merge.conflicts.end(), asked) == merge.conflicts.end())
            merge.conflicts.push_back(asked);
        auto answer = answers.find(asked);
        return answer != answers.end() && answer->second;  // true: the user's
    };
    std::vector<std::pair<std::string, TaskRecord>> out;
    for (const auto& [key, mine_step] : m) {
        const TaskRecord* before = find_step(b, key);
        const TaskRecord* there = find_step(t, key);
        if (!before) {
            out.emplace_back(key, *mine_step);  // added here
        } else if (!there) {
            // Removed elsewhere: gone, unless changed here.
            if (*mine_step != *before && conflict(key)) out.emplace_back(key, *mine_step);
        } else if (!mine_step->is_object() || !there->is_object() || !before->is_object()) {
            // Steps that are not objects have no fields to merge, so the whole value is taken from
            // the user if changed here, else from the file.
            out.emplace_back(key, *mine_step == *before ? *there : *mine_step);
        } else {
            // Starting from the file's step keeps changes made there to fields the user left
            // alone. If the user sets the status and the file has a new description, both end up
            // in the result.
            TaskRecord step = *there;
            for (const auto& [field, value] : mine_step->items()) {
                // A missing field reads as null, so a field added on one side counts as a change
                // from null.
                const TaskRecord was = before->value(field, TaskRecord());
                const TaskRecord is = there->value(field, TaskRecord());
                if (value == was || value == is) continue;
                // The order matters: conflict() runs only when the file's value has changed too,
                // so a change made here alone raises no question.
                if (is == was || conflict(key)) step[field] = value;
            }
            out.emplace_back(key, std::move(step));
        }
    }
    // Steps of the file the user did not keep here: added elsewhere, or removed here after a
    // change elsewhere; each after the step before it in the file.
    for (size_t i = 0; i < t.size(); ++i) {
        const auto& [key, there] = t[i];
        if (find_step(m, key)) continue;
        const TaskRecord* before = find_step(b, key);
        // Skipped when the file's step is as it was, or when the user's removal was chosen in an
        // answer. Otherwise the changed step is put back below.
        if (before && (*there == *before || conflict(key))) continue;  // removed here
        size_t at = 0;
        // Walks back to the nearest earlier step of the file that is already in the result. With
        // A, B, C in the file and A, C in the result, B finds A at index 0 and goes in at 1. When
        // none is found, it goes first.
        for (size_t j = i; j-- > 0 && at == 0;)
            for (size_t k = 0; k < out.size(); ++k)
                if (out[k].first == t[j].first) at = k + 1;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), {key, *there});
    }
    for (auto& [key, step] : out) merge.steps.push_back(std::move(step));
    return merge;
}

}  // namespace

FormProblem check_form(const TaskForm& form) {
    if (reminders::trim_spaces(form.name).empty()) return FormProblem::empty_name;
    // At least one weekday is needed for repetition 1. The name is tested first, so a form with
    // both problems reports the empty name.
    if (form.repetition == 1 && std::none_of(form.weekdays.begin(), form.weekdays.end(), std::identity{}))
        return FormProblem::no_weekday;
    return FormProblem::none;
}

TaskRecord build_task_record(const TaskRecord& base, const TaskForm& form, bool is_new,
                             std::optional<year_month_day> calendar_date, reminders::LocalTime now) {
    // Copying the base keeps keys the form knows nothing about, and those set below only for new
    // tasks.
    TaskRecord r = base.is_object() ? base : TaskRecord::object();
    const std::string& type = REPETITION_TYPES[static_cast<size_t>(std::clamp(form.repetition, 0, 3))];
    r["task_name"] = reminders::trim_spaces(form.name);
    r["time"] = two_digits_joined(form.hour, form.minute, form.second, "%02d:%02d:%02d");
    r["sound_file"] = form.sound_file.empty() ? TaskRecord(nullptr) : TaskRecord(form.sound_file);
    r["repetition_type"] = type;
    TaskRecord day_names = TaskRecord::array();
    if (type == "weekly")
        for (size_t i = 0; i < form.weekdays.size(); ++i)
            if (form.weekdays[i]) day_names.push_back(reminders::DAYS_OF_WEEK[i]);
    r["repetition_days"] = day_names;

    TaskRecord intervals = TaskRecord::array();
    if (type == "none") {
        r["enable_advanced_reminders"] = form.advance_reminders;
        std::vector<int> counts;
        if (form.advance_reminders)
            for (size_t i = 0; i < ADVANCE_DAY_COUNTS.size(); ++i)
                if (form.advance_days[i]) counts.push_back(ADVANCE_DAY_COUNTS[i]);
        // Sorting through reverse iterators puts the largest count first: 3 and 7 are stored as 7,
        // 3.
        std::sort(counts.rbegin(), counts.rend());
        for (int c : counts) intervals.push_back(c);
    } else {
        // A repeating task has its advance reminders switched off and its list emptied, whatever
        // the form still holds.
        r["enable_advanced_reminders"] = false;
    }
    r["advanced_reminder_intervals_days"] = intervals;

    // Only a new task gets a target date, a creation time and fresh reminder marks. An edit keeps
    // those of the base, so saving it does not by itself make a task count as not yet reminded.
    if (is_new) {
        year_month_day date = calendar_date.value_or(year_month_day{floor<days>(now)});
        r["target_date"] = dates::iso_text(date);
        r["notified_final"] = false;
        r["last_notified_date"] = "";
        r["sent_advanced_reminders"] = TaskRecord::array();
        r["created_at"] = reminders::iso_text(now);
    }

    if (form.has_deadline && form.keep_stored_deadline) {
        // A deadline that could not be read as a date goes back exactly as stored, so editing
        // other fields does not destroy it.
        r["deadline"] = member(base, "deadline");
    } else if (form.has_deadline) {
        // The year as a plain number, the month and day with two digits.
        r["deadline"] = std::to_string(static_cast<int>(form.deadline.year())) +
                        two_digits_joined(static_cast<int>(static_cast<unsigned>(form.deadline.month())),
                                          static_cast<int>(static_cast<unsigned>(form.deadline.day())), 0,
                                          "-%02d-%02d");
    } else {
        r["deadline"] = nullptr;
    }
    TaskRecord subtasks = TaskRecord::array();
    for (const auto& s : form.subtasks) subtasks.push_back(s);
    r["subtasks"] = subtasks;
    // Worked out last, so that the status is taken from the record with its new deadline and
    // steps.
    r["status"] = reminders::get_task_status(r);
    return r;
}

TaskForm form_from_record(const TaskRecord& record, reminders::LocalTime now) {
    TaskForm form;
    const local_days today = floor<days>(now);
    // Gives the form a valid date to start from even when the task has no deadline.
    form.deadline = year_month_day{today};
    const bool is_new = !record.is_object() || record.empty();
    if (is_new) {
        // At 14:35:20 there are 52520 seconds since midnight: 52520 / 3600 is 14, and 52520 / 60
        // is 875, which leaves 35 after the whole hours. The seconds are set to 0.
        const auto since_midnight = floor<seconds>(now - today);
        form.hour = static_cast<int>(since_midnight.count() / 3600);
        form.minute = static_cast<int>(since_midnight.count() / 60 % 60);
        form.second = 0;
    } else {
        form.name = json::string_or(record, "task_name", "");
        form.sound_file = json::string_or(record, "sound_file", "");
        const TaskRecord& time = member(record, "time");
        // A missing or null time means noon. A value of another type becomes an empty text, which
        // splits into one part and leaves the form's own default time.
        std::string time_text = time.is_null() ? "12:00:00" : time.is_string() ? time.get<std::string>() : "";
        auto parts = split(time_text, ':');
        if (parts.size() == 3) {
            auto h = whole_number(parts[0]), m = whole_number(parts[1]), s = whole_number(parts[2]);
            // All three parts must read, so a time is never half taken from the record.
            if (h && m && s) {
                form.hour = *h;
                form.minute = *m;
                form.second = *s;
            }
        }
        const std::string type = json::string_or(record, "repetition_type", "none");
        auto known = std::find(REPETITION_TYPES.begin(), REPETITION_TYPES.end(), type);
        // An unknown repetition is shown as the first type, index 0.
        form.repetition = known == REPETITION_TYPES.end() ? 0 : static_cast<int>(known - REPETITION_TYPES.begin());
        if (type == "weekly") {
            const TaskRecord& listed = member(record, "repetition_days");
            for (size_t i = 0; i < reminders::DAYS_OF_WEEK.size(); ++i)
                form.weekdays[i] = listed.is_array() && std::find(listed.begin(), listed.end(),
                                                                  TaskRecord(reminders::DAYS_OF_WEEK[i])) != listed.end();
        }
        const TaskRecord& enabled = member(record, "enable_advanced_reminders");
        form.advance_reminders = enabled.is_boolean() && enabled.get<bool>();
        const TaskRecord& intervals = member(record, "advanced_reminder_intervals_days");
        for (size_t i = 0; i < ADVANCE_DAY_COUNTS.size(); ++i)
            form.advance_days[i] = holds_number(intervals, ADVANCE_DAY_COUNTS[i]);
    }

    const TaskRecord& deadline = member(record, "deadline");
    // Null, a missing key and an empty text all mean no deadline.
    form.has_deadline = !deadline.is_null() && !(deadline.is_string() && deadline.get<std::string>().empty());
    if (form.has_deadline) {
        auto date = deadline.is_string() ? dates::parse_iso_date(deadline.get<std::string>()) : std::nullopt;
        if (date) {
            form.deadline = *date;
        } else {
            // The flag makes build_task_record write the stored value back instead of
            // form.deadline, which still holds today. The text kept beside it shows what is
            // stored, as JSON when it is not a string.
            form.keep_stored_deadline = true;
            form.stored_deadline = deadline.is_string() ? deadline.get<std::string>() : deadline.dump();
        }
    }

    const TaskRecord& subtasks = member(record, "subtasks");
    if (subtasks.is_array())
        for (const auto& s : subtasks) form.subtasks.push_back(s);
    return form;
}

EditSave save_edit(const EditRequest& request) {
    EditSave save;
    const bool is_new = !request.seen.is_object() || request.seen.empty();
    auto build = [&](const TaskRecord& base, const TaskForm& form) {
        return build_task_record(base, form, is_new, request.calendar_date, request.now);
    };
    // Both records pass through the same rewriting, so a stored "7:05:00" becomes "07:05:00" in
    // each and does not look like a change by the user.
    const TaskRecord opened = build(request.seen, request.opened);
    const TaskRecord edited = build(request.seen, request.form);
    bool gone = false;
    bool beside = false;
    std::optional<store::ActResult> refused;
    const auto stored = reminders::save_task_from_editor(request.seen, [&](const TaskRecord* current)
                                                             -> std::optional<TaskRecord> {
        // A new task has no earlier state to merge with, so the form is built straight onto the
        // record given.
        if (is_new) return build(current ? *current : TaskRecord::object(), request.form);
        if (!current) {
            // Remembered outside the callback, because a declined save does not say why. The first
            // attempt ends here; with save_again the edit goes on as if the file still held the
            // task seen.
            gone = true;
            if (!request.save_again) return std::nullopt;
        } else if (!store::same_fields(request.seen, *current, {"created_at"}) ||
                   (request.seen.contains("created_at_utc") && current->contains("created_at_utc") &&
                    !store::same_fields(request.seen, *current, {"created_at_utc"}))) {
            // Another task, though made in the same second: the stamps of their first saves differ.
            // Never a mix of the two: theirs as they edited it, beside it, once asked.
            if (!request.as_own) {
                // Nothing is written; the result names the task now in the file so that the user
                // can be asked.
                refused = store::ActResult::of(store::Outcome::other, json::string_or(*current, "task_name", ""));
                return std::nullopt;
            }
            // save_task_from_editor reads this flag through the pointer passed to it, so it must
            // be set before the callback returns.
            beside = true;
            save.saved_name = json::string_or(edited, "task_name", "");
            save.result.now = json::string_or(*current, "task_name", "");
            return edited;
        } else if (const std::string name = json::string_or(*current, "task_name", ""),
                   where = json::string_or(*current, "original_filename", "");
                   name != json::string_or(request.seen, "task_name", "") &&
                   where != json::string_or(request.seen, "original_filename", "")) {
            // Renamed elsewhere, into a file of its new name: saved onto it only once the user
            // heard that name (a name changed in its own file is one field of the merge).
            if (request.onto != where) {
                // The result carries the new file name, which a later request gives back as
                // `onto`. If the task was moved yet again in between, the names differ and the
                // question is put once more.
                refused = store::ActResult::of(store::Outcome::moved, name);
                refused->where = where;
                return std::nullopt;
            }
        }
        // For a file that is gone, the record seen stands in for the current one, so nothing
        // counts as changed elsewhere.
        const TaskRecord& now = current ? *current : request.seen;
        std::vector<std::string> keys = EDIT_KEYS;
        // The steps are left out here because merge_steps handles them one by one; as a single
        // field, changes to two different steps would clash.
        keys.erase(std::remove(keys.begin(), keys.end(), "subtasks"), keys.end());
        store::FieldMerge merge = store::merge_fields(request.seen, opened, edited, now, keys);
        std::vector<std::string> unanswered;
        for (const std::string& key : merge.conflicts) {
            auto answer = request.answers.find(key);
            // An answer of true puts the user's value in; false leaves what the merge chose.
            if (answer == request.answers.end()) unanswered.push_back(key);
            else if (answer->second) merge.record[key] = edited.at(key);
        }
        // Steps one by one: a step added here and one completed elsewhere are no conflict.
        StepMerge steps = merge_steps(member(opened, "subtasks"), member(edited, "subtasks"),
                                      member(now, "subtasks"), request.answers);
        merge.record["subtasks"] = std::move(steps.steps);
        // merge_steps has already applied the answers, so only the open questions are collected.
        for (const std::string& key : steps.conflicts)
            if (!request.answers.count(key)) unanswered.push_back(key);
        // All open questions go back together, and nothing is written while one remains.
        if (!unanswered.empty()) {
            save.result.conflicts = std::move(unanswered);
            return std::nullopt;
        }
        // Taken from the merged record, since the name may have been changed in the file and not
        // in the form.
        save.saved_name = json::string_or(merge.record, "task_name", "");
        return merge.record;
    }, &beside, &save.saved_file);
    switch (stored) {
        case reminders::EditorSave::saved:
            // The callback returns early for a new task without setting the name, so it is set
            // here.
            if (is_new) save.saved_name = json::string_or(edited, "task_name", "");
            save.result.outcome = store::Outcome::done;
            break;
        case reminders::EditorSave::declined:
            // A refusal replaces the whole result. The other cases set only the outcome, which
            // keeps the conflicts listed by the callback: a decline with the file present and no
            // refusal means open conflicts, reported as changed.
            if (refused) save.result = *refused;
            else
                save.result.outcome = gone && request.save_again ? store::Outcome::failed
                                      : gone                    ? store::Outcome::gone
                                                                : store::Outcome::changed;
            break;
        case reminders::EditorSave::unreadable:
            save.result.outcome = store::Outcome::unreadable;
            break;
        case reminders::EditorSave::name_taken:
            // The flag tells this apart from other failures, which have the same outcome but were
            // already spoken by the store.
            save.name_taken = true;
            save.result.outcome = store::Outcome::failed;
            break;
        case reminders::EditorSave::failed:
            save.result.outcome = store::Outcome::failed;
            break;
    }
    return save;
}

SubtaskRecord new_subtask(const std::string& name) {
    SubtaskRecord s = SubtaskRecord::object();
    s["name"] = name;
    s["status"] = reminders::STATUS_PENDING;
    return s;
}

// A finished step named "Paint" that has a description reads "Paint (*) [DONE]"; without with_done
// it reads "Paint (*)".
std::string subtask_row_text(const SubtaskRecord& subtask, bool with_done) {
    std::string row = json::string_or(subtask, "name", "Unknown");
    if (!json::string_or(subtask, "description", "").empty()) row += " (*)";
    if (with_done && reminders::get_task_status(subtask) == reminders::STATUS_COMPLETED) row += " [DONE]";
    return row;
}

}  // namespace orvane::tasks
