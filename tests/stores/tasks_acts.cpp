// The task store's acts: a reminder's Mark as Done and Snooze on the task as its notice showed
// it, while the task's file is changed, replaced, deleted or half-written outside.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "acts_table.h"
#include "data/reminders.h"

namespace orvane::testing::acts {
namespace {

namespace fs = std::filesystem;
using reminders::TaskRecord;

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

fs::path task_file(const std::string& name) { return *reminders::get_user_task_dir() / name; }

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_outside(const std::string& name, const std::string& text) {
    std::ofstream(task_file(name), std::ios::binary | std::ios::trunc) << text;
}

// The task as a notice shows it: stored afresh, then read from its file.
TaskRecord seen_task(TaskRecord record) {
    const std::string file = reminders::task_filename(record["task_name"].get<std::string>());
    fs::remove(task_file(file));
    EXPECT_TRUE(reminders::save_task(record));
    auto seen = reminders::load_task(file);
    EXPECT_TRUE(seen.has_value());
    return seen.value_or(TaskRecord::object());
}

TaskRecord stored(const std::string& name) { return TaskRecord::parse(bytes_of(task_file(name))); }

using Act = reminders::TaskAct (*)(const TaskRecord&);
reminders::TaskAct done(const TaskRecord& seen) { return reminders::mark_task_as_done(seen); }
reminders::TaskAct snooze(const TaskRecord& seen) { return reminders::snooze_task(seen); }

// The act is refused with `outcome` and `said`, the file left as the outside change made it.
void refused(const TaskRecord& seen, Act act, store::Outcome outcome, const std::string& said) {
    const fs::path path = task_file("Changed.orv");
    const bool there = fs::exists(path);
    const std::string before = there ? bytes_of(path) : "";
    const reminders::TaskAct result = act(seen);
    EXPECT_EQ(result.result.outcome, outcome);
    EXPECT_EQ(reminders::refusal_text(seen, result), said);
    EXPECT_EQ(fs::exists(path), there) << "nothing the user did not see is deleted";
    if (there) EXPECT_EQ(bytes_of(path), before);
}

// Mark as Done and Snooze on one task file, after the change outside.
void both_refused(const std::function<void(TaskRecord&)>& outside, store::Outcome outcome, const std::string& said_done,
                  const std::string& said_snooze) {
    for (Act act : {done, snooze}) {
        SCOPED_TRACE(act == done ? "Mark as Done" : "Snooze");
        const TaskRecord seen = seen_task(one_time("Changed", "2030-01-02", "09:00:00"));
        TaskRecord now = stored("Changed.orv");
        outside(now);
        write_outside("Changed.orv", now.dump(4));
        refused(seen, act, outcome, act == done ? said_done : said_snooze);
    }
}

const std::string kNothing = "; nothing was changed.";

static ActRows added{{
    {"tasks", "reminder Mark as Done, Snooze", "replaced by another task",
     [](ActsTest&) {
         const std::string said = "The file of the task 'Changed' now holds the task 'Other thing'" + kNothing;
         both_refused([](TaskRecord& r) { r = one_time("Other thing", "2030-03-01", "17:00:00"); },
                      store::Outcome::changed, said, said);
     }},
    {"tasks", "reminder Mark as Done, Snooze", "made repeating",
     [](ActsTest&) {
         const std::string said = "The task 'Changed' now repeats; it was changed elsewhere and nothing was changed.";
         both_refused(
             [](TaskRecord& r) {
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
         refused(seen, done, store::Outcome::changed, "Cannot change status of an abandoned task.");
     }},
    {"tasks", "reminder Mark as Done, Snooze", "deleted",
     [](ActsTest&) {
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
             now["subtasks"] = {{{"name", "Bring card"}, {"status", "pending"}}};
             write_outside("Changed.orv", now.dump(4));
             EXPECT_TRUE(act(seen).result.done());
             const TaskRecord after = stored("Changed.orv");
             EXPECT_EQ(after["sound_file"], "/home/ann/bell.wav");
             EXPECT_EQ(after["subtasks"].size(), 1u);
             if (act == done) EXPECT_EQ(after["status"], "completed");
             else EXPECT_NE(after["time"], "09:00:00");
         }
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
