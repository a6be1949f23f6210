// Status, progress and abandonment of tasks.
#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using reminders::TaskRecord;

namespace {

using StatusTest = TaskTest;

// One step is built per entry of steps, in order. An entry of std::nullopt leaves the status key
// out altogether, which is a different case from a step that says "pending".
TaskRecord project(const std::string& own_status, const std::vector<std::optional<std::string>>& steps) {
    TaskRecord t{{"task_name", "P"}, {"status", own_status}};
    t["subtasks"] = TaskRecord::array();
    for (const auto& s : steps) {
        TaskRecord step{{"name", "s"}};
        if (s) step["status"] = *s;
        t["subtasks"].push_back(step);
    }
    return t;
}

TEST(TaskStatus, StatusDefaultsToPendingOnlyWhenMissing) {
    EXPECT_EQ(reminders::get_task_status(TaskRecord{{"task_name", "x"}}), reminders::STATUS_PENDING);
    EXPECT_EQ(reminders::get_task_status(TaskRecord{{"status", "completed"}}), reminders::STATUS_COMPLETED);
    // Unfamiliar text is handed back as it is; the default is for a missing key.
    EXPECT_EQ(reminders::get_task_status(TaskRecord{{"status", "on_hold"}}), "on_hold");
}

TEST(TaskStatus, Progress) {
    struct Case {
        TaskRecord task;
        int percent;
    } cases[] = {
        {TaskRecord{{"status", "completed"}}, 100},
        {TaskRecord{{"status", "pending"}}, 0},
        {TaskRecord{{"status", "in_progress"}}, 0},
        {TaskRecord{{"status", "abandoned"}, {"subtasks", nullptr}}, 0},
        {TaskRecord{{"status", "completed"}, {"subtasks", TaskRecord::array()}}, 100},
        {project("pending", {"completed", "pending", "pending"}), 33},
        {project("pending", {"completed", "completed", "pending"}), 66},
        {project("pending", {"completed", "completed", "completed"}), 100},
        {project("completed", {"pending", "pending", "pending"}), 0},
        {project("completed", {"completed", "pending"}), 50},
        {project("pending", {"completed", std::nullopt}), 50},
    };
    // Without steps (no key, null or an empty array) the task's own status gives 100 or 0. With
    // steps it counts for nothing: a completed task with three pending steps is at 0. A step
    // without a status counts as not done, so one completed step of two gives 50.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(reminders::calculate_progress(c.task), c.percent);
    }
    // 29 of 100 is 28.999999999999996 as a floating-point quotient: truncated, not rounded.
    std::vector<std::optional<std::string>> steps(100, std::string("pending"));
    // Multiplying before dividing would give 29 * 100 / 100 = 29, so a changed order of the
    // arithmetic shows up here.
    for (int i = 0; i < 29; ++i) steps[i] = "completed";
    EXPECT_EQ(reminders::calculate_progress(project("pending", steps)), 28);
}

TEST_F(StatusTest, ADeadlineThatHasPassedAbandonsTheTaskOnce) {
    // Today is 2024-05-15.
    struct Case {
        std::string status;
        TaskRecord deadline;
        bool abandoned;
    } cases[] = {
        {"pending", "2024-05-14", true},
        {"in_progress", "2024-05-14", true},
        {"pending", "2024-1-5", true},
        {"pending", "2024-05-15", false},
        {"pending", "2024-05-16", false},
        {"completed", "2024-05-14", false},
        {"pending", "", false},
        {"pending", nullptr, false},
        {"pending", "2024/05/14", false},
        {"pending", "2024-05-14 10:00", false},
    };
    // The deadline day itself is still in time: the 14th abandons, the 15th does not. Dates must
    // be compared as dates, since as text "2024-1-5" would sort after "2024-05-15". Slashes or an
    // added time of day give false, even though the day named is past.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " " + c.deadline.dump());
        TaskRecord t = one_time_task("Essay", "2024-05-01", "09:00:00");
        t["status"] = c.status;
        t["deadline"] = c.deadline;
        put_task(t);
        // Index 0 is the right task only because each round removes its file at the end.
        TaskRecord loaded = reminders::load_tasks()[0];
        logs.clear();
        EXPECT_EQ(reminders::check_abandoned_status(loaded), c.abandoned);
        EXPECT_EQ(read_task(file("Essay.orv"))["status"], c.abandoned ? "abandoned" : c.status);
        EXPECT_EQ(logs.count("Task 'Essay' marked as ABANDONED (Deadline: " +
                             (c.deadline.is_string() ? c.deadline.get<std::string>() : "") + ")"),
                  c.abandoned ? 1u : 0u);
        if (c.abandoned) {
            TaskRecord again = reminders::load_tasks()[0];
            std::string bytes = read_text(file("Essay.orv"));
            // A second check finds nothing to do. Comparing the bytes also catches a rewrite that
            // touches no more than a time stamp.
            EXPECT_FALSE(reminders::check_abandoned_status(again));
            EXPECT_EQ(read_text(file("Essay.orv")), bytes);
        }
        fs::remove(file("Essay.orv"));
    }
}

TEST_F(StatusTest, AbandonmentChangesOnlyTheStatusOfTheFileAsItIsNow) {
    TaskRecord t = one_time_task("Essay", "2024-05-01", "09:00:00");
    t["deadline"] = "2024-05-14";
    put_task(t);
    TaskRecord held = reminders::load_tasks()[0];

    // Edited meanwhile: a step was added; the abandonment keeps it.
    TaskRecord edited = held;
    edited["subtasks"] = TaskRecord::array({TaskRecord{{"name", "Draft"}, {"status", "pending"}}});
    ASSERT_TRUE(reminders::save_task(edited));
    // The held record lacks the new step, so writing it out whole would lose the edit.
    ASSERT_TRUE(reminders::check_abandoned_status(held));
    TaskRecord now = read_task(file("Essay.orv"));
    EXPECT_EQ(now["status"], "abandoned");
    EXPECT_EQ(now["subtasks"].size(), 1u);

    // Completed meanwhile: it stays completed, and the log does not say otherwise.
    now["status"] = "completed";
    ASSERT_TRUE(reminders::save_task(now));
    // Set to pending again so that the stale record by itself would qualify; the refusal then has
    // to come from the status in the file.
    held["status"] = "pending";
    logs.clear();
    EXPECT_FALSE(reminders::check_abandoned_status(held));
    EXPECT_EQ(read_task(file("Essay.orv"))["status"], "completed");
    EXPECT_EQ(logs.count("marked as ABANDONED"), 0u);
}

TEST_F(StatusTest, AnUnwritableFileLeavesTheRecordAbandonedInMemoryOnly) {
    TaskRecord t = one_time_task("Essay", "2024-05-01", "09:00:00");
    t["deadline"] = "2024-05-14";
    put_task(t);
    TaskRecord loaded = reminders::load_tasks()[0];
    // Writes may fail only from here on, because put_task has to store the file first. The result
    // and the log speak for the file, while the record passed in changes all the same.
    fail_writes("read-only");
    logs.clear();
    EXPECT_FALSE(reminders::check_abandoned_status(loaded));
    EXPECT_EQ(logs.count("marked as ABANDONED"), 0u);
    EXPECT_EQ(loaded["status"], "abandoned");
    EXPECT_EQ(read_task(file("Essay.orv"))["status"], "pending");
}

TEST_F(StatusTest, ADeadlineThatIsNoTextIsAFailureOfTheCaller) {
    TaskRecord t = one_time_task("Odd", "2024-05-01", "09:00:00");
    // Null and badly formed text give false, but a number throws. The task is never saved, so the
    // exception comes from the check and not from a load.
    t["deadline"] = 20240514;
    EXPECT_THROW(reminders::check_abandoned_status(t), std::exception);
}

}  // namespace
