// The task store's acts: a reminder's Mark as Done and Snooze on the task as its notice showed
// it, the editor's save on the task as the editor opened with it, and the tree's status changes
// and deletion on the task as the tree showed it, while the task's file is changed, replaced,
// deleted or half-written outside.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "acts_table.h"
#include "data/reminders.h"
#include "data/task_form.h"
#include "data/task_tree.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;
using reminders::TaskRecord;

// Builds a one-off task that is 08:00 old on its own target date: "2030-01-02" gives created_at
// "2030-01-02T08:00:00". Two tasks built for different dates therefore differ in created_at as
// well, while two built for the same date share it, which the test of tasks made in the same
// second relies on.
TaskRecord one_time(const std::string& name, const std::string& date, const std::string& time) {
    return {{"task_name", name},
            {"time", time},
            {"sound_file", nullptr},
            {"repetition_type", "none"},
            {"repetition_days", TaskRecord::array()},
            {"target_date", date},
            {"notified_final", true},
            {"last_notified_date", ""},
            {"subtasks", TaskRecord::array()},
            {"status", "pending"},
            {"created_at", date + "T08:00:00"}};
}

// Dereferences the task directory without a check, so that directory must be set before any helper
// here is called.
fs::path task_file(const std::string& name) { return *reminders::get_user_task_dir() / name; }

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened yields an
// empty string, the same as an empty file, so callers that must tell the two apart also ask
// fs::exists.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes straight to the file, past the store, as another program would. The temporary stream is
// closed at the end of the statement, so the whole text is on disk before the next line reads it.
void write_outside(const std::string& name, const std::string& text) {
    std::ofstream(task_file(name), std::ios::binary | std::ios::trunc) << text;
}

// The task as a notice shows it: stored afresh, then read from its file.
TaskRecord seen_task(TaskRecord record) {
    // The file name comes from the task name, so a task called "Changed" is stored as Changed.orv,
    // the name the helpers below use directly.
    const std::string file = reminders::task_filename(record["task_name"].get<std::string>());
    // Clears what an earlier pass of a loop left under this name, so that the save makes a new
    // file instead of meeting an old one. Removing a file that is not there is no error.
    fs::remove(task_file(file));
    EXPECT_TRUE(reminders::save_task(record));
    // The record is read back rather than returned as given, so it also holds whatever the save
    // itself put in the file. A failed load is reported and gives an empty object, which lets the
    // test go on without throwing.
    auto seen = reminders::load_task(file);
    EXPECT_TRUE(seen.has_value());
    return seen.value_or(TaskRecord::object());
}

// Parses the file as it is now, without the store's loading. Parsing throws on cut text, so this
// is for files known to hold a whole record.
TaskRecord stored(const std::string& name) { return TaskRecord::parse(bytes_of(task_file(name))); }

using Act = reminders::TaskAct (*)(const TaskRecord&);
// The wrappers have exactly the signature of Act, so a test can loop over {done, snooze} and
// choose its expected text or field by comparing the pointer with done.
reminders::TaskAct done(const TaskRecord& seen) { return reminders::mark_task_as_done(seen); }
reminders::TaskAct snooze(const TaskRecord& seen) { return reminders::snooze_task(seen); }

// The act is refused with `outcome` and `said`, the file left as the outside change made it.
void refused(const TaskRecord& seen, Act act, store::Outcome outcome, const std::string& said) {
    // Looks at Changed.orv only, so the outside change must have been made to that file before
    // this is called.
    const fs::path path = task_file("Changed.orv");
    // Existence is noted apart from the bytes because a missing file also reads as "". It is
    // compared again after the act: a file that was there must not be deleted, and one that was
    // gone must not be written anew.
    const bool there = fs::exists(path);
    const std::string before = there ? bytes_of(path) : "";
    const reminders::TaskAct result = act(seen);
    EXPECT_EQ(result.result.outcome, outcome);
    EXPECT_EQ(reminders::refusal_text(seen, result), said);
    EXPECT_EQ(fs::exists(path), there) << "nothing the user did not see is deleted";
    if (there) { EXPECT_EQ(bytes_of(path), before); }
}

// Mark as Done and Snooze on one task file, after the change outside.
void both_refused(const std::function<void(TaskRecord&)>& outside, store::Outcome outcome, const std::string& said_done,
                  const std::string& said_snooze) {
    // Both acts get a fresh task, so nothing the first one did can affect the second.
    for (Act act : {done, snooze}) {
        SCOPED_TRACE(act == done ? "Mark as Done" : "Snooze");
        // The order matters: the user's copy is taken first, then the file is changed, so `seen`
        // is out of date when the act runs. The bytes to compare with are read in refused(), after
        // this write, so the layout dump(4) gives does not matter.
        const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
        TaskRecord now = stored("Changed.orv");
        outside(now);
        write_outside("Changed.orv", now.dump(4));
        refused(seen, act, outcome, act == done ? said_done : said_snooze);
    }
}

// Common ending of most refusal texts. The ones for a task that now repeats and for an abandoned
// task are worded differently and do not use it.
const std::string kNothing = "; nothing was changed.";

// Another copy renames the task (its file goes with its name), or a sync client renames only
// the file; the content is otherwise as it was.
void renamed_outside(const std::string& name, const std::string& file) {
    // The record is read before its file is removed. Passing "Voyage" and "Voyage.orv" changes
    // both name and file; passing "Changed" and "Changed_synced.orv" changes the file alone.
    // created_at and the other fields stay as they were.
    TaskRecord now = stored("Changed.orv");
    now["task_name"] = name;
    fs::remove(task_file("Changed.orv"));
    write_outside(file, now.dump(4));
}

// Lists whatever is in the directory, with no filter on the extension, so comparing with an exact
// list also catches a duplicate or a leftover file. Tests that do so need the directory to hold
// nothing from elsewhere.
std::vector<std::string> task_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(*reminders::get_user_task_dir()))
        names.push_back(entry.path().filename().string());
    // A directory is iterated in no set order, so the names are sorted to make the comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
}

// ---- the editor and the tree ----

TaskRecord project(const std::string& status, TaskRecord steps) {
    // Name, date and created_at are fixed, so two projects made here with the same arguments are
    // equal until a test changes one of them.
    TaskRecord walls = one_time("Changed", "2030-01-02", "09:00:00");
    walls["subtasks"] = std::move(steps);
    walls["status"] = status;
    return walls;
}

TaskRecord step(const std::string& name, const std::string& status) { return {{"name", name}, {"status", status}}; }

// Starts from the file as it is now, not from what the user saw, so several outside changes in a
// row add up.
void outside_change(const std::function<void(TaskRecord&)>& change) {
    TaskRecord now = stored("Changed.orv");
    change(now);
    write_outside("Changed.orv", now.dump(4));
}

// The editor's save of `seen` with the hour set to 18.
tasks::EditSave save_at_six(const TaskRecord& seen, bool save_again = false) {
    tasks::EditRequest request;
    request.seen = seen;
    // The form as opened and the form as submitted start out the same and differ only in the hour,
    // so the save carries a single edit: 09:00:00 becomes 18:00:00 and the minutes stay. Anything
    // else that differs in the file must have come from outside.
    request.opened = tasks::form_from_record(seen, reminders::local_now());
    request.form = request.opened;
    request.form.hour = 18;
    request.save_again = save_again;
    request.now = reminders::local_now();
    return tasks::save_edit(request);
}

// The tree's questions, answered yes or with a note, the file changed outside while each is open.
class AnsweredMeanwhile : public tasks::StatusPrompts {
public:
    // An empty function is allowed and means that the file is left alone while the question is
    // open.
    explicit AnsweredMeanwhile(std::function<void(TaskRecord&)> meanwhile) : meanwhile_(std::move(meanwhile)) {}
    bool confirm_reopen() override { return asked(); }
    // The answer of asked() is dropped on purpose; the call is made for its change to the file. A
    // note is given whatever happened.
    std::optional<std::string> completion_note() override {
        asked();
        return "Went well";
    }
    bool confirm_abandon() override { return asked(); }

private:
    // The file is changed before the answer is returned, so the caller goes on with an answer to a
    // question about an older state. It runs once per question, so a change that appends, like the
    // push_back of a step further down, would append again if a second question were asked.
    bool asked() {
        if (meanwhile_) outside_change(meanwhile_);
        return true;
    }
    std::function<void(TaskRecord&)> meanwhile_;
};

// Presses the toggle on one row. An empty RowRef stands for the project's own row, and {true, 1}
// for the step at index 1, counted from zero in the list as the user saw it.
tasks::RowAct space_on(const TaskRecord& seen, tasks::RowRef row, const std::function<void(TaskRecord&)>& meanwhile) {
    AnsweredMeanwhile prompts(meanwhile);
    // The clock is read once, and both the toggle and the day passed to change_row come from that
    // reading, so they agree even if midnight passes during the test.
    const auto now = reminders::local_now();
    return tasks::change_row(
        seen, row,
        [&](TaskRecord& task, tasks::RowRef r, tasks::StatusPrompts& p) { return tasks::toggle_status(task, r, now, p); },
        prompts, std::chrono::floor<std::chrono::days>(now));
}

tasks::RowAct menu_on(const TaskRecord& seen, tasks::RowRef row, tasks::MenuCommand command,
                      const std::function<void(TaskRecord&)>& meanwhile) {
    AnsweredMeanwhile prompts(meanwhile);
    // The callback applies the menu command to the record change_row hands it, not to `seen`. The
    // last argument is true only for MARK_PROJECT_COMPLETED, the command whose test below expects
    // a change among the steps to stop it.
    return tasks::change_row(
        seen, row,
        [&](TaskRecord& task, tasks::RowRef r, tasks::StatusPrompts& p) {
            return tasks::apply_menu_command(task, r, command, p);
        },
        prompts, std::chrono::floor<std::chrono::days>(reminders::local_now()),
        command == tasks::MARK_PROJECT_COMPLETED);
}

// The editor's save of `seen` with its steps as `steps`, the answers given.
tasks::EditSave save_steps(const TaskRecord& seen, const std::vector<TaskRecord>& steps,
                           const std::map<std::string, bool>& answers = {}) {
    tasks::EditRequest request;
    request.seen = seen;
    request.opened = tasks::form_from_record(seen, reminders::local_now());
    request.form = request.opened;
    // Only the submitted form gets the new steps; `opened` keeps the ones the user started from.
    // The difference between the two is what the user edited. `answers` maps a conflict's key,
    // such as "subtasks/Dig", to true for keeping the user's version.
    request.form.subtasks = steps;
    request.answers = answers;
    request.now = reminders::local_now();
    return tasks::save_edit(request);
}

// Each row gives the area, the act, what happened to the file outside, and the check itself. Rows
// share the file name Changed.orv, so a row starts by storing its own task through seen_task
// instead of counting on what an earlier one left.
static ActRows added{{
    {"tasks", "reminder Mark as Done, Snooze", "replaced by another task",
     [](ActsTest&) {
         const std::string said = "The file of the task 'Changed' now holds the task 'Other thing'" + kNothing;
         both_refused(
             [](TaskRecord& r) {
                 // The whole record is exchanged while the file keeps its name, so Changed.orv now
                 // holds a task with another name and another created_at. The refusal has to
                 // mention both names, the one the user saw and the one found there.
                 r = one_time("Other thing", "2030-03-01", "17:00:00");
                 r["created_at"] = "2030-02-11T10:00:00";
             },
             store::Outcome::other, said, said);
     }},
    {"tasks", "reminder Mark as Done, Snooze", "made repeating",
     [](ActsTest&) {
         const std::string said = "The task 'Changed' now repeats; it was changed elsewhere and nothing was changed.";
         both_refused(
             [](TaskRecord& r) {
                 // Date and time stay as seen; only the repetition is new. That alone must stop
                 // the act, since the notice was for a one-off task.
                 r["repetition_type"] = "weekly";
                 r["repetition_days"] = {"Monday"};
             },
             store::Outcome::changed, said, said);
     }},
    {"tasks", "reminder Mark as Done, Snooze", "completed",
     [](ActsTest&) {
         const std::string said = "The task 'Changed' was completed elsewhere" + kNothing;
         both_refused([](TaskRecord& r) { r["status"] = "completed"; }, store::Outcome::changed, said, said);
     }},
    {"tasks", "reminder Mark as Done, Snooze", "rescheduled",
     [](ActsTest&) {
         // The text gives the new date and time from the file, "2030-02-01" and "10:30:00", not
         // the ones the user saw.
         const std::string said = "The task 'Changed' was moved elsewhere to 2030-02-01 10:30:00" + kNothing;
         both_refused(
             [](TaskRecord& r) {
                 r["target_date"] = "2030-02-01";
                 r["time"] = "10:30:00";
             },
             store::Outcome::changed, said, said);
     }},
    {"tasks", "reminder Mark as Done", "abandoned by the reminders",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         TaskRecord now = stored("Changed.orv");
         now["status"] = "abandoned";
         write_outside("Changed.orv", now.dump(4));
         // The refusal for an abandoned task is a fixed sentence without the task's name, though
         // the outcome is `changed` like that of the other outside edits.
         refused(seen, done, store::Outcome::changed, "Cannot change status of an abandoned task.");
     }},
    {"tasks", "reminder Mark as Done, Snooze", "deleted",
     [](ActsTest&) {
         // both_refused cannot serve here because it writes the record back after the change. With
         // the file gone, refused() checks that the act does not bring it back.
         for (Act act : {done, snooze}) {
             const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
             fs::remove(task_file("Changed.orv"));
             refused(seen, act, store::Outcome::gone, "The task 'Changed' no longer exists" + kNothing);
         }
     }},
    {"tasks", "reminder Mark as Done, Snooze", "half-written",
     [](ActsTest&) {
         for (Act act : {done, snooze}) {
             const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
             // The text stops inside a string, so it does not parse as a record. It is written
             // directly because both_refused can only produce whole records.
             write_outside("Changed.orv", "{\"task_name\": \"Chan");
             refused(seen, act, store::Outcome::unreadable, "The task 'Changed' cannot be read now" + kNothing);
         }
     }},
    {"tasks", "reminder Mark as Done, Snooze", "changed elsewhere in what they do not touch",
     [](ActsTest&) {
         // A sound chosen and steps added elsewhere: the act is made and both changes kept;
         // the project with its new steps is completed, not deleted.
         for (Act act : {done, snooze}) {
             SCOPED_TRACE(act == done ? "Mark as Done" : "Snooze");
             const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
             TaskRecord now = stored("Changed.orv");
             now["sound_file"] = "/home/ann/bell.wav";
             // The outer braces make a list with one step in it. With one pair fewer this would be
             // a single object of two keys, and the size check below would find 2 instead of 1.
             now["subtasks"] = {{{"name", "Bring card"}, {"status", "pending"}}};
             write_outside("Changed.orv", now.dump(4));
             // The act is expected to land on the record as the file has it now. Writing `seen`
             // back with a new status or time would lose the sound and the step.
             EXPECT_TRUE(act(seen).result.done());
             const TaskRecord after = stored("Changed.orv");
             EXPECT_EQ(after["sound_file"], "/home/ann/bell.wav");
             EXPECT_EQ(after["subtasks"].size(), 1u);
             if (act == done) EXPECT_EQ(after["status"], "completed");
             else EXPECT_NE(after["time"], "09:00:00");
         }
     }},
    {"tasks", "reminder Mark as Done, Snooze", "renamed by another copy",
     [](ActsTest&) {
         // Made on the task where it is now, said by its new name; never recreated as it was.
         for (Act act : {done, snooze}) {
             SCOPED_TRACE(act == done ? "Mark as Done" : "Snooze");
             // seen_task clears only Changed.orv, so the Voyage.orv of the first pass would
             // otherwise still be there when the second pass stores its task.
             fs::remove(task_file("Voyage.orv"));
             // The step makes this a project, which Mark as Done completes and keeps, so there is
             // a record left to check afterwards.
             const TaskRecord seen = seen_task(project("pending", {step("Pack", "completed")}));
             renamed_outside("Voyage", "Voyage.orv");
             const reminders::TaskAct result = act(seen);
             // For the reminder's acts `moved` means that the act was made and the task has a new
             // name. In the editor and tree tests below the same outcome means that nothing was
             // written yet.
             EXPECT_EQ(result.result.outcome, store::Outcome::moved);
             EXPECT_EQ(result.result.now, "Voyage");
             EXPECT_EQ(result.result.where, "Voyage.orv");
             EXPECT_EQ(task_files(), std::vector<std::string>{"Voyage.orv"});
             const TaskRecord after = TaskRecord::parse(bytes_of(task_file("Voyage.orv")));
             EXPECT_EQ(after["task_name"], "Voyage");
             // The act decides which field is looked at: the status after Mark as Done, the time
             // after Snooze.
             EXPECT_EQ(act == done ? after["status"] == "completed" : after["time"] != "09:00:00", true);
         }
     }},
    {"tasks", "reminder Mark as Done", "file renamed by a sync client",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", {step("Pack", "completed")}));
         renamed_outside("Changed", "Changed_synced.orv");
         const reminders::TaskAct result = reminders::mark_task_as_done(seen);
         EXPECT_EQ(result.result.outcome, store::Outcome::done) << "the same name: nothing new to tell";
         // The act follows the task to its present file and leaves it there. The editor's save in
         // the same situation, tested further down, puts the task back in Changed.orv.
         EXPECT_EQ(result.result.where, "Changed_synced.orv");
         EXPECT_EQ(task_files(), std::vector<std::string>{"Changed_synced.orv"});
     }},
    {"tasks", "editor save", "renamed by another copy",
     [](ActsTest&) {
         fs::remove(task_file("Voyage.orv"));
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         renamed_outside("Voyage", "Voyage.orv");
         // Asked, by the new name, before anything is written; the answer "save again" given for
         // a removal does not make a second task either.
         for (bool save_again : {false, true}) {
             // Neither pass may write, so the second meets the same Voyage.orv as the first and
             // can reuse `seen`.
             const tasks::EditSave saved = save_at_six(seen, save_again);
             EXPECT_EQ(saved.result.outcome, store::Outcome::moved);
             EXPECT_EQ(saved.result.now, "Voyage");
             EXPECT_EQ(saved.result.where, "Voyage.orv");
             EXPECT_EQ(task_files(), std::vector<std::string>{"Voyage.orv"});
         }
         tasks::EditRequest request;
         request.seen = seen;
         request.opened = tasks::form_from_record(seen, reminders::local_now());
         request.form = request.opened;
         request.form.hour = 18;
         // Naming the file the task was found in is the user's consent to save there; without it
         // the save above stopped at `moved`.
         request.onto = "Voyage.orv";
         request.now = reminders::local_now();
         const tasks::EditSave saved = tasks::save_edit(request);
         EXPECT_EQ(saved.result.outcome, store::Outcome::done);
         // The form still says "Changed", but the user did not edit the name, so the rename made
         // elsewhere stands and only the hour is taken from the form.
         EXPECT_EQ(saved.saved_name, "Voyage");
         EXPECT_EQ(task_files(), std::vector<std::string>{"Voyage.orv"}) << "one task, no duplicate";
         const TaskRecord after = TaskRecord::parse(bytes_of(task_file("Voyage.orv")));
         EXPECT_EQ(after["task_name"], "Voyage");
         EXPECT_EQ(after["time"], "18:00:00");
         EXPECT_EQ(after["created_at"], seen["created_at"]);
     }},
    {"tasks", "editor save", "file renamed by a sync client",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         renamed_outside("Changed", "Changed_synced.orv");
         EXPECT_EQ(save_at_six(seen).result.outcome, store::Outcome::done);
         EXPECT_EQ(task_files(), std::vector<std::string>{"Changed.orv"}) << "one task, in the file of its name";
         EXPECT_EQ(stored("Changed.orv")["time"], "18:00:00");
     }},
    {"tasks", "tree step, delete", "renamed by another copy",
     [](ActsTest&) {
         fs::remove(task_file("Voyage.orv"));
         const TaskRecord seen = seen_task(project("pending", {step("Pack", "pending")}));
         renamed_outside("Voyage", "Voyage.orv");
         const std::string before = bytes_of(task_file("Voyage.orv"));
         // No change is made while a question is open; the rename is already done. The row acted
         // on is the step at index 0.
         const tasks::RowAct act = space_on(seen, {true, 0}, {});
         EXPECT_EQ(act.outcome, store::Outcome::moved);
         EXPECT_EQ(act.now, "Voyage");
         EXPECT_EQ(act.where, "Voyage.orv");
         // The tree act above left the file alone, so the delete meets the same renamed task and
         // must refuse it too.
         const reminders::TaskAct deleted = reminders::delete_task(seen);
         EXPECT_EQ(deleted.result.outcome, store::Outcome::moved);
         EXPECT_EQ(reminders::refusal_text(seen, deleted),
                   "The task 'Changed' was renamed elsewhere to 'Voyage'" + kNothing);
         EXPECT_EQ(bytes_of(task_file("Voyage.orv")), before) << "the user heard another name";
         EXPECT_EQ(task_files(), std::vector<std::string>{"Voyage.orv"});
     }},
    {"tasks", "editor save", "changed",
     [](ActsTest&) {
         // The time changed here, a step completed there: both kept, nothing asked.
         const TaskRecord seen = seen_task(project("pending", {step("Buy paint", "pending")}));
         outside_change([](TaskRecord& r) {
             r["subtasks"][0]["status"] = "completed";
             r["status"] = "in_progress";
         });
         // The merge goes field by field. The time went from 09:00:00 to 18:00:00 in the form
         // only, so the form's value wins; the status went from pending to in_progress in the file
         // only, so the file's value wins.
         EXPECT_TRUE(save_at_six(seen).result.done());
         const TaskRecord after = stored("Changed.orv");
         EXPECT_EQ(after["time"], "18:00:00");
         EXPECT_EQ(after["subtasks"][0]["status"], "completed");
         EXPECT_EQ(after["status"], "in_progress");
     }},
    {"tasks", "editor save", "deleted",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         fs::remove(task_file("Changed.orv"));
         EXPECT_EQ(save_at_six(seen).result.outcome, store::Outcome::gone);
         EXPECT_FALSE(fs::exists(task_file("Changed.orv"))) << "not written again unasked";
         // The same stale record is saved again, now with the user's consent, and only then is the
         // file made anew.
         EXPECT_TRUE(save_at_six(seen, true).result.done());
         EXPECT_EQ(stored("Changed.orv")["time"], "18:00:00");
     }},
    {"tasks", "editor save", "replaced by another task",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         write_outside("Changed.orv", one_time("Changed", "2030-03-01", "17:00:00").dump(4));
         // The other task has the same name, so the name cannot tell them apart. Its created_at
         // differs from the 2030-01-02T08:00:00 the user saw.
         outside_change([](TaskRecord& r) { r["created_at"] = "2030-02-01T08:00:00"; });
         const std::string before = bytes_of(task_file("Changed.orv"));
         const tasks::EditSave saved = save_at_six(seen);
         EXPECT_EQ(saved.result.outcome, store::Outcome::other);
         EXPECT_EQ(saved.result.now, "Changed");
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
         // Asked to save it again, still nothing is mixed into the other task.
         EXPECT_EQ(save_at_six(seen, true).result.outcome, store::Outcome::other);
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
     }},
    {"tasks", "editor save, tree step, Mark as Done", "replaced by another task of that name made in that second",
     [](ActsTest&) {
         // Tasks made by hand share whole seconds: the stamp of the first save tells them apart.
         const TaskRecord seen = seen_task(project("pending", {step("Call", "pending")}));
         // Name, date, created_at and step match the user's task, so only created_at_utc can show
         // that this is another one.
         TaskRecord other = project("pending", {step("Call", "pending")});
         other["created_at_utc"] = "2030-02-11T10:00:00.123456";
         write_outside("Changed.orv", other.dump(4));
         const std::string before = bytes_of(task_file("Changed.orv"));
         // The three acts run one after another on the same file. That works because none of them
         // may write, and the single comparison at the end covers them together.
         EXPECT_EQ(save_at_six(seen).result.outcome, store::Outcome::other);
         EXPECT_EQ(space_on(seen, {true, 0}, {}).outcome, store::Outcome::other);
         EXPECT_EQ(reminders::mark_task_as_done(seen).result.outcome, store::Outcome::other);
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), before) << "nothing mixed into the other task";
     }},
    {"tasks", "editor save", "replaced by another task, then keep mine or keep the other",
     [](ActsTest&) {
         // The other task by the user's name or by another; the user's edit with their name or a
         // new one. Either way both stay whole, in files of their own.
         struct Case {
             std::string other_name, my_name, my_file;
         };
         // The file name depends on which files exist, not on which task names do. In the first
         // two cases Changed.orv is taken, even when the task inside is called "Other thing", so
         // "Changed" goes to Changed_2.orv. "Trip" is free and gets Trip.orv.
         for (const Case& c : {Case{"Changed", "Changed", "Changed_2.orv"}, Case{"Other thing", "Changed", "Changed_2.orv"},
                               Case{"Changed", "Trip", "Trip.orv"}}) {
             SCOPED_TRACE(c.other_name + " / " + c.my_name);
             // The directory is emptied for each case, because a Changed_2.orv left by the one
             // before would change the file name chosen and the listings checked.
             for (const auto& file : task_files()) fs::remove(task_file(file));
             const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
             TaskRecord other = one_time(c.other_name, "2030-03-01", "17:00:00");
             other["created_at"] = "2030-02-01T08:00:00";
             write_outside("Changed.orv", other.dump(4));
             const std::string before = bytes_of(task_file("Changed.orv"));
             tasks::EditRequest request;
             request.seen = seen;
             request.opened = tasks::form_from_record(seen, reminders::local_now());
             request.form = request.opened;
             request.form.name = c.my_name;
             request.form.hour = 18;
             request.now = reminders::local_now();
             // Keep the other: nothing written.
             EXPECT_EQ(tasks::save_edit(request).result.outcome, store::Outcome::other);
             EXPECT_EQ(task_files(), std::vector<std::string>{"Changed.orv"});
             EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
             // Save mine: the user's task whole beside it.
             request.as_own = true;
             const tasks::EditSave saved = tasks::save_edit(request);
             // Stops here on failure, since the lines below would parse a file that was not
             // written.
             ASSERT_EQ(saved.result.outcome, store::Outcome::done);
             // Even after a successful save, `now` still names the other task found in the file,
             // while saved_name is the user's.
             EXPECT_EQ(saved.result.now, c.other_name);
             EXPECT_EQ(saved.saved_name, c.my_name);
             EXPECT_EQ(saved.saved_file, c.my_file);
             // The expected list is in sorted order, "." coming before "_". The extra parentheses
             // keep the comma inside the braces from splitting the macro's arguments.
             EXPECT_EQ(task_files(), (std::vector<std::string>{"Changed.orv", c.my_file}));
             EXPECT_EQ(bytes_of(task_file("Changed.orv")), before) << "the other task left byte for byte";
             const TaskRecord mine = stored(c.my_file);
             EXPECT_EQ(mine["task_name"], c.my_name);
             EXPECT_EQ(mine["time"], "18:00:00");
             EXPECT_EQ(mine["target_date"], "2030-01-02") << "nothing of the other task";
             EXPECT_EQ(mine["created_at"], seen["created_at"]);
             // Edited again, it stays in its file beside the other.
             auto reread = reminders::load_task(c.my_file);
             ASSERT_TRUE(reread.has_value());
             // The task may be called "Changed" while living in Changed_2.orv. Saving must not
             // take it back to Changed.orv, as it would if that file were free, because the other
             // task is there.
             EXPECT_EQ(save_at_six(*reread).result.outcome, store::Outcome::done);
             EXPECT_EQ(task_files(), (std::vector<std::string>{"Changed.orv", c.my_file}));
             EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
         }
     }},
    {"tasks", "editor save", "half-written",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
         write_outside("Changed.orv", "{\"task_name\": \"Chan");
         EXPECT_EQ(save_at_six(seen).result.outcome, store::Outcome::unreadable);
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), "{\"task_name\": \"Chan") << "kept as it is";
     }},
    {"tasks", "tree re-open", "re-opened elsewhere while asked",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("completed", {step("Buy paint", "completed")}));
         // The user agreed to re-open a completed project, but by then the file says in_progress.
         // Toggling that state would complete the project, the opposite of what was agreed to, so
         // the act must stop.
         const tasks::RowAct act = space_on(seen, {}, [](TaskRecord& r) { r["status"] = "in_progress"; });
         EXPECT_EQ(act.outcome, store::Outcome::changed);
         EXPECT_TRUE(act.change.completions.empty()) << "nothing scored";
         EXPECT_EQ(stored("Changed.orv")["status"], "in_progress") << "not completed again";
     }},
    {"tasks", "tree completion note", "completed elsewhere while asked",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", TaskRecord::array()));
         const tasks::RowAct act = space_on(seen, {}, [](TaskRecord& r) { r["status"] = "completed"; });
         EXPECT_EQ(act.outcome, store::Outcome::changed);
         // The completion is not made a second time, but the note the user typed is still saved on
         // the project that was completed elsewhere.
         EXPECT_EQ(act.note, tasks::RowAct::Note::kept);
         EXPECT_TRUE(act.change.completions.empty()) << "completed and scored elsewhere";
         EXPECT_EQ(stored("Changed.orv")["completion_note"], "Went well");
     }},
    {"tasks", "tree step", "replaced by another task",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", {step("Call", "pending")}));
         // The other task has the same step at the same index, so the row alone would match. Its
         // name and created_at are what give it away.
         TaskRecord other = project("pending", {step("Call", "pending")});
         other["task_name"] = "Other thing";
         other["created_at"] = "2030-02-11T10:00:00";
         write_outside("Changed.orv", other.dump(4));
         const std::string before = bytes_of(task_file("Changed.orv"));
         const tasks::RowAct act = space_on(seen, {true, 0}, {});
         EXPECT_EQ(act.outcome, store::Outcome::other);
         EXPECT_EQ(act.now, "Other thing");
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
     }},
    {"tasks", "tree step", "the one heard of two alike completed",
     [](ActsTest&) {
         // Two steps "Call" alike; the first, the one heard, completed elsewhere: the second,
         // which the user did not act on, is not completed in its stead.
         const TaskRecord seen = seen_task(
             project("in_progress", {step("Dig", "completed"), step("Call", "pending"), step("Call", "pending")}));
         outside_change([](TaskRecord& r) { r["subtasks"][1]["status"] = "completed"; });
         const std::string before = bytes_of(task_file("Changed.orv"));
         // Index 1 is the first "Call". In the file it is completed and the equal one at index 2
         // is still pending, so looking for a pending step by name would hit the wrong one.
         const tasks::RowAct act = space_on(seen, {true, 1}, {});
         EXPECT_EQ(act.outcome, store::Outcome::changed);
         EXPECT_TRUE(act.change.completions.empty()) << "nothing scored";
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
     }},
    {"tasks", "tree step", "half-written",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", {step("Call", "pending")}));
         write_outside("Changed.orv", "{\"task_name\": \"Chan");
         EXPECT_EQ(space_on(seen, {true, 0}, {}).outcome, store::Outcome::unreadable);
         EXPECT_EQ(bytes_of(task_file("Changed.orv")), "{\"task_name\": \"Chan");
     }},
    {"tasks", "editor save", "a step completed elsewhere, one added here",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", {step("Dig", "pending"), step("Call", "pending")}));
         outside_change([](TaskRecord& r) { r["subtasks"][0]["status"] = "completed"; });
         // "Dig" is pending in the form only because it was so when opened; that is not an edit,
         // so the file's completed wins. "Paint" is in the form alone and is added at the end.
         const tasks::EditSave saved =
             save_steps(seen, {step("Dig", "pending"), step("Call", "pending"), step("Paint", "pending")});
         EXPECT_EQ(saved.result.outcome, store::Outcome::done) << "no conflict to ask";
         EXPECT_EQ(stored("Changed.orv")["subtasks"],
                   TaskRecord({step("Dig", "completed"), step("Call", "pending"), step("Paint", "pending")}));
     }},
    {"tasks", "editor save", "a step changed on both sides, then keep mine",
     [](ActsTest&) {
         // The same step's description changed here and there, and completed there: the question
         // names the step, and Keep My Changes takes the description only, never the status.
         TaskRecord dig = step("Dig", "pending");
         dig["description"] = "by the wall";
         const TaskRecord seen = seen_task(project("pending", {dig, step("Call", "pending")}));
         outside_change([](TaskRecord& r) {
             r["subtasks"][0]["description"] = "by the gate";
             r["subtasks"][0]["status"] = "completed";
             r["subtasks"].push_back(step("Sweep", "pending"));
         });
         TaskRecord mine = dig;
         mine["description"] = "by the shed";
         tasks::EditSave saved = save_steps(seen, {mine, step("Call", "pending")});
         EXPECT_EQ(saved.result.outcome, store::Outcome::changed);
         // A conflict's key is "subtasks/" followed by the step's name, and the answer in the next
         // save must use the same key.
         EXPECT_EQ(saved.result.conflicts, std::vector<std::string>{"subtasks/Dig"});
         saved = save_steps(seen, {mine, step("Call", "pending")}, {{"subtasks/Dig", true}});
         EXPECT_EQ(saved.result.outcome, store::Outcome::done);
         const TaskRecord steps = stored("Changed.orv")["subtasks"];
         // Dig, Call and the Sweep added outside make three. The check must stop the test on
         // failure, as the lines below index into the list.
         ASSERT_EQ(steps.size(), 3u);
         EXPECT_EQ(steps[0]["description"], "by the shed");
         EXPECT_EQ(steps[0]["status"], "completed") << "completed elsewhere stays completed";
         EXPECT_EQ(steps[2]["name"], "Sweep") << "added elsewhere, kept";
     }},
    {"tasks", "tree menu Mark Project Completed", "a step added, another renamed elsewhere while asked",
     [](ActsTest&) {
         for (bool added : {true, false}) {
             SCOPED_TRACE(added ? "added" : "renamed");
             const TaskRecord seen = seen_task(project("pending", {step("Dig", "pending")}));
             // When the step is renamed the number of steps stays at 1, so comparing counts would
             // miss it; the steps themselves must be compared with those the user was asked about.
             const tasks::RowAct act = menu_on(seen, {}, tasks::MARK_PROJECT_COMPLETED, [added](TaskRecord& r) {
                 if (added) r["subtasks"].push_back(step("Paint", "pending"));
                 else r["subtasks"][0]["name"] = "Dig deep";
             });
             EXPECT_EQ(act.outcome, store::Outcome::changed);
             EXPECT_TRUE(act.of_steps);
             const TaskRecord after = stored("Changed.orv");
             EXPECT_EQ(after["status"], "pending") << "nothing completed the user did not hear";
             for (const auto& s : after["subtasks"]) EXPECT_EQ(s["status"], "pending");
         }
     }},
    {"tasks", "tree menu Mark as Completed, Pending", "abandoned elsewhere",
     [](ActsTest&) {
         for (auto command : {tasks::MARK_COMPLETED, tasks::MARK_PENDING}) {
             const TaskRecord seen = seen_task(project("in_progress", {step("Dig", "completed"), step("Call", "pending")}));
             outside_change([](TaskRecord& r) { r["status"] = "abandoned"; });
             const std::string before = bytes_of(task_file("Changed.orv"));
             // The row is chosen so that the command has something to do: the pending "Call" at
             // index 1 for completing, the completed "Dig" at index 0 for setting back. The
             // refusal can then only come from the project being abandoned.
             const tasks::RowAct act = menu_on(seen, {true, command == tasks::MARK_COMPLETED ? 1u : 0u}, command, {});
             EXPECT_EQ(act.change.result, tasks::StatusChange::Result::refused);
             EXPECT_EQ(act.change.refusal, "This task is abandoned and frozen.") << "said why";
             EXPECT_EQ(bytes_of(task_file("Changed.orv")), before);
         }
     }},
    {"tasks", "tree last step", "completes the project",
     [](ActsTest&) {
         // Scored as a project completed from its row: the step, then the project with its note.
         TaskRecord walls = project("in_progress", {step("Dig", "completed"), step("Call", "pending")});
         // Replaces the creation time of 2030 that one_time gives with one in the past. This is
         // the one row that expects completions to be reported.
         walls["created_at"] = "2020-01-01T08:00:00";
         const TaskRecord seen = seen_task(walls);
         const tasks::RowAct act = space_on(seen, {true, 1}, {});
         ASSERT_EQ(act.outcome, store::Outcome::done);
         // Completing "Call" leaves no step pending, so two completions are due: first the step,
         // then the project. The count is asserted before the entries are indexed.
         ASSERT_EQ(act.change.completions.size(), 2u);
         EXPECT_FALSE(act.change.completions[0].is_project);
         EXPECT_TRUE(act.change.completions[1].is_project);
         EXPECT_EQ(act.change.completions[1].record["completion_note"], "Went well");
         EXPECT_EQ(stored("Changed.orv")["status"], "completed");
     }},
    {"tasks", "load, look, save", "cut, then emptied, by a writer",
     [](ActsTest&) {
         // Said where the user looks, kept byte for byte, the act refused; read again once whole.
         for (const std::string& cut : {std::string("{\"task_name\": \"Chan"), std::string()}) {
             SCOPED_TRACE(cut.empty() ? "emptied" : "cut");
             const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
             // Kept so that the writer can finish its work later in the pass by putting back
             // exactly these bytes.
             const std::string whole = bytes_of(task_file("Changed.orv"));
             // Expects this to be the only task in the directory, so files left there by anything
             // else would break the counts.
             EXPECT_EQ(reminders::load_tasks().size(), 1u);
             write_outside("Changed.orv", cut);
             // The task drops out of the list, but its file must be named as unreadable, so that
             // the user does not take it for deleted.
             EXPECT_TRUE(reminders::load_tasks().empty());
             EXPECT_EQ(reminders::unreadable_task_files(), std::vector<std::string>{"Changed.orv"});
             EXPECT_EQ(reminders::unreadable_tasks_text(reminders::unreadable_task_files()),
                       "The task file Changed.orv cannot be read, so its task is left out until it reads again. It is "
                       "kept as it is.");
             EXPECT_EQ(save_at_six(seen).result.outcome, store::Outcome::unreadable);
             EXPECT_EQ(reminders::mark_task_as_done(seen).result.outcome, store::Outcome::unreadable);
             EXPECT_EQ(bytes_of(task_file("Changed.orv")), cut);
             write_outside("Changed.orv", whole);
             // Nothing is reset between the two states: once the file is whole, the next look
             // finds it readable and the task is back in the list.
             EXPECT_TRUE(reminders::unreadable_task_files().empty());
             EXPECT_EQ(reminders::load_tasks().size(), 1u);
         }
     }},
    {"tasks", "tree delete", "steps added elsewhere",
     [](ActsTest&) {
         const TaskRecord seen = seen_task(project("pending", TaskRecord::array()));
         outside_change([](TaskRecord& r) { r["subtasks"] = {step("Buy paint", "pending")}; });
         const reminders::TaskAct act = reminders::delete_task(seen);
         EXPECT_EQ(act.result.outcome, store::Outcome::changed);
         EXPECT_TRUE(fs::exists(task_file("Changed.orv"))) << "not deleted unseen";
         // The same delete goes through with a freshly loaded record, which already has the new
         // step. The refusal above thus came from what the user had not seen, not from the task
         // having steps.
         EXPECT_TRUE(reminders::delete_task(reminders::load_task("Changed.orv").value()).result.done());
         EXPECT_FALSE(fs::exists(task_file("Changed.orv")));
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
