// The reminder pass (the due rule, marks, advance notices, failures) and its thread.
#include <atomic>
#include <condition_variable>
#include <thread>

#include "common/date.h"
#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono;
using reminders::TaskRecord;

namespace {

using ServiceTest = TaskTest;

year_month_day ymd(int y, unsigned m, unsigned d) { return year_month_day{year(y), month(m), day(d)}; }

// Counts the texts that hold the part, not its occurrences: a text naming it twice adds one. The
// part matches anywhere, so "Task 1" would also be found in "Task 10".
size_t count_containing(const std::vector<std::string>& texts, const std::string& part) {
    size_t n = 0;
    for (const auto& t : texts)
        if (t.find(part) != std::string::npos) ++n;
    return n;
}

// Each case reshapes the same one-time task, dated 2024-05-15 at 09:00:00, writes it to disk, sets
// the clock and runs one pass. A reminded case must also leave its mark in the file and stay
// silent on a second pass.
TEST_F(ServiceTest, DueRule) {
    // 2024-05-15 is a Wednesday.
    struct Case {
        const char* what;
        std::function<void(TaskRecord&)> shape;
        LocalTime now;
        bool reminded;
    };
    // The target date, 2024-05-01, is itself a Wednesday. The Thursday cases still expect a
    // reminder and the Wednesday one does not, so the weekday must come from repetition_days and
    // not from the date.
    auto weekly = [](std::vector<std::string> days) {
        return [days](TaskRecord& t) {
            t["repetition_type"] = "weekly";
            t["repetition_days"] = days;
            t["target_date"] = "2024-05-01";
        };
    };
    // The key is captured as a bare pointer and must outlive the lambda, which the string literals
    // used below do. The value is captured by copy.
    auto with = [](const char* key, TaskRecord value) {
        return [key, value](TaskRecord& t) { t[key] = value; };
    };
    // Applies b after a, so where both set the same key the value from b stands.
    auto both = [](std::function<void(TaskRecord&)> a, std::function<void(TaskRecord&)> b) {
        return [a, b](TaskRecord& t) { a(t); b(t); };
    };
    auto none = [](TaskRecord&) {};
    // The time limit is inclusive to the second: 08:59:59 is too early for 09:00:00, and 09:00:00
    // itself is due. A one-time task dated yesterday is not caught up. Monthly and yearly tasks
    // need their exact day: the 31st is skipped in April instead of moving to the 30th, and
    // February 29 does not fall back to February 28 in 2025.
    const Case cases[] = {
        {"one-time, today, time passed", none, at(ymd(2024, 5, 15), 11, 30), true},
        {"one-time, today, at the very second", none, at(ymd(2024, 5, 15), 9), true},
        {"one-time, today, a second early", none, at(ymd(2024, 5, 15), 8, 59, 59), false},
        {"one-time, already reminded", with("notified_final", true), at(ymd(2024, 5, 15), 11, 30), false},
        {"one-time, dated yesterday", with("target_date", "2024-05-14"), at(ymd(2024, 5, 15), 11, 30), false},
        {"one-time, dated tomorrow", with("target_date", "2024-05-16"), at(ymd(2024, 5, 15), 11, 30), false},
        {"one-time, tomorrow has come", with("target_date", "2024-05-16"), at(ymd(2024, 5, 16), 9), true},
        {"no repetition key counts as one-time",
         [](TaskRecord& t) { t.erase("repetition_type"); }, at(ymd(2024, 5, 15), 9, 1), true},
        {"completed status plays no part", with("status", "completed"), at(ymd(2024, 5, 15), 9, 1), true},
        {"no time", with("time", ""), at(ymd(2024, 5, 15), 11), false},
        {"unknown repetition", with("repetition_type", "daily"), at(ymd(2024, 5, 15), 11), false},
        {"weekly on Thursday", weekly({"Monday", "Thursday"}), at(ymd(2024, 5, 16), 9), true},
        {"weekly, not on Wednesday", weekly({"Monday", "Thursday"}), at(ymd(2024, 5, 15), 11), false},
        {"weekly, already reminded today",
         both(weekly({"Thursday"}), with("last_notified_date", "2024-05-16")), at(ymd(2024, 5, 16), 9), false},
        {"weekly, reminded last week",
         both(weekly({"Thursday"}), with("last_notified_date", "2024-05-09")), at(ymd(2024, 5, 16), 9), true},
        {"weekly without days", weekly({}), at(ymd(2024, 5, 16), 9), false},
        {"monthly on the 31st",
         both(with("repetition_type", "monthly"), with("target_date", "2024-01-31")), at(ymd(2024, 5, 31), 9), true},
        {"monthly, April has no 31st",
         both(with("repetition_type", "monthly"), with("target_date", "2024-01-31")), at(ymd(2024, 4, 30), 23), false},
        {"monthly without a date",
         both(with("repetition_type", "monthly"), with("target_date", "")), at(ymd(2024, 5, 15), 11), false},
        {"yearly on a leap day",
         both(with("repetition_type", "yearly"), with("target_date", "2024-02-29")), at(ymd(2028, 2, 29), 9), true},
        {"yearly, no leap day",
         both(with("repetition_type", "yearly"), with("target_date", "2024-02-29")), at(ymd(2025, 2, 28), 23), false},
        {"a future deadline", with("deadline", "2024-06-01"), at(ymd(2024, 5, 15), 11), false},
        {"late in the day, in time",
         both(with("time", "23:59:50"), with("target_date", "2024-05-15")), at(ymd(2024, 5, 15), 23, 59, 55), true},
        {"late in the day, too early",
         both(with("time", "23:59:50"), with("target_date", "2024-05-15")), at(ymd(2024, 5, 15), 23, 59, 49), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord t = one_time_task("Dentist", "2024-05-15", "09:00:00");
        c.shape(t);
        fs::path path = put_task(t);
        // The clock is set and the earlier feedback dropped before the pass, so what is counted
        // below comes from this pass at this case's time.
        set_now(c.now);
        forget_feedback();
        reminders::run_reminder_pass();
        ASSERT_EQ(spoken().size(), c.reminded ? 1u : 0u);
        TaskRecord after = read_task(path);
        if (c.reminded) {
            EXPECT_NE(spoken()[0].find("Dentist"), std::string::npos) << spoken()[0];
            EXPECT_EQ(played(), std::vector<std::string>{"default.wav"});
            // The mark depends on the repetition. A one-time task, or one without the key, gets a
            // final flag that ends it. A repeating task gets the date of this reminder, so it can
            // come due again on another day; floor<days> cuts the time off the clock value to
            // obtain that date.
            if (t.value("repetition_type", std::string("none")) == "none") EXPECT_EQ(after["notified_final"], true);
            else EXPECT_EQ(after["last_notified_date"], dates::iso_text(year_month_day{floor<days>(c.now)}));
            // The next pass gives nothing more.
            forget_feedback();
            reminders::run_reminder_pass();
            EXPECT_TRUE(spoken().empty());
        } else {
            // The flag must equal what the case put in, which is true for the task already
            // reminded and false for the others, so a silent pass may not set it.
            EXPECT_EQ(after["notified_final"], t.value("notified_final", false));
        }
        // A file left behind would be read again by the next case's pass.
        fs::remove(path);
    }
    // A case expecting silence would also pass if its task had failed with an error. This check
    // rules that out for the whole table.
    EXPECT_FALSE(logs.contains("Error processing task"));
}

// A task file cut short is logged once per change of the file, not at every pass.
TEST_F(ServiceTest, ACutTaskFileIsLoggedOncePerChange) {
    // The text ends inside a string, so it cannot be parsed as JSON. The log is cleared after the
    // write so that the count starts with the passes.
    write_text(file("Cut.orv"), "{\"task_name\": \"Cu");
    logs.clear();
    for (int pass = 0; pass < 3; ++pass) reminders::run_reminder_pass();
    EXPECT_EQ(logs.count("Error loading task from"), 1u);
    EXPECT_EQ(reminders::unreadable_task_files(), std::vector<std::string>{"Cut.orv"});
    // One more letter changes the content but leaves it just as unreadable. The log is not cleared
    // in between, so the total after six passes is two: one line for each version of the file.
    write_text(file("Cut.orv"), "{\"task_name\": \"Cut");
    for (int pass = 0; pass < 3; ++pass) reminders::run_reminder_pass();
    EXPECT_EQ(logs.count("Error loading task from"), 2u);
    fs::remove(file("Cut.orv"));
}

TEST_F(ServiceTest, AMinimalHandWrittenFileIsRemindedAndGetsItsMarkAppended) {
    // The hour and the month have no leading zero. Both are accepted as they stand, and the file
    // has neither a repetition type nor a final flag, so it is treated as a one-time task not yet
    // reminded.
    write_text(file("Min.orv"), "{\"task_name\": \"Min\", \"time\": \"9:00:00\", \"target_date\": \"2024-5-15\"}");
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    // The first 80 characters reach to the comma after the date: 2 for the brace and its line
    // break, 24 for the name line, 23 for the time line and 31 of the date line. Within them the
    // old keys must keep their order and their values must keep their spelling, so "9:00:00" may
    // not become "09:00:00".
    EXPECT_EQ(read_text(file("Min.orv")).substr(0, 80),
              std::string("{\n    \"task_name\": \"Min\",\n    \"time\": \"9:00:00\",\n    \"target_date\": \"2024-5-15\",\n    \"").substr(0, 80));
    TaskRecord after = read_task(file("Min.orv"));
    std::vector<std::string> keys;
    // The keys are collected in the order the record gives them, which is expected to be the order
    // of the file and not the alphabet. New keys must come after the three written by hand.
    for (auto it = after.begin(); it != after.end(); ++it) keys.push_back(it.key());
    // As a loaded record marked and saved again.
    EXPECT_EQ(keys, (std::vector<std::string>{"task_name", "time", "target_date", "original_filename",
                                              "notified_final", "created_at_utc", "updated_at_utc"}));
    // The feedback was not dropped after the first pass, so a total that stays at one means the
    // second pass added nothing.
    reminders::run_reminder_pass();
    EXPECT_EQ(spoken().size(), 1u);
}

TEST_F(ServiceTest, ReminderSaysTheTimeAndIsShownWithItsTitle) {
    put_task(one_time_task("Dentist", "2024-05-15", "09:30:00"));
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("09:30 AM"), std::string::npos) << spoken()[0];
    // The pass hands its notification over to the GUI loop, so the loop has to be turned here
    // before the list of shown notifications can be read.
    ASSERT_TRUE(run_gui([&] { return !notifier_->shown().empty(); }));
    EXPECT_EQ(notifier_->shown()[0].content.title, "Task Reminder: Dentist");
    EXPECT_EQ(notifier_->shown()[0].content.message, spoken()[0]);
    EXPECT_TRUE(logs.contains("Triggering notification for task: Dentist"));
}

TEST_F(ServiceTest, AReminderSaysItsTimeInTheChosenTimeFormat) {
    set_now(at(ymd(2024, 5, 15), 14, 0));
    // The task's time is 13:55:07, so a format shows whether it keeps the seconds and whether it
    // uses the 24-hour clock. An unknown key gives the same text as 12h_ampm.
    const std::pair<const char*, const char*> cases[] = {
        {"24h", "It's 13:55 already"}, {"24h_seconds", "It's 13:55:07 already"}, {"12h_ampm", "It's 01:55 PM already"},
        {"12h_ampm_seconds", "It's 01:55:07 PM already"}, {"nonsense", "It's 01:55 PM already"}};
    // The reminder's wording is picked from several templates. Fixing the choice at index 0 makes
    // the sentence around the time predictable, so the expected texts can include it.
    choose_template([](size_t) { return 0; });
    for (const auto& [key, time] : cases) {
        SCOPED_TRACE(key);
        config::time_format_key = std::string(key);
        forget_feedback();
        // A name of its own gives each format a new task. Those of the earlier rounds are already
        // marked, so the pass has one reminder to say.
        put_task(one_time_task(std::string("Call ") + key, "2024-05-15", "13:55:07"));
        reminders::run_reminder_pass();
        ASSERT_EQ(spoken().size(), 1u);
        EXPECT_NE(spoken()[0].find(time), std::string::npos) << spoken()[0];
    }
    config::time_format_key = std::string("12h_ampm");
}

// However long a pass takes, every reminder it gives is said: ten at a time, each burst once
// the one before was heard, each with its sound; every one of them is shown and marked.
TEST_F(ServiceTest, EveryReminderOfAPassIsSaidTenAtATime) {
    struct Case {
        int due;
        std::vector<size_t> waits;  // the texts said before each wait to be heard
    };
    // Ten reminders fit into one burst and need no wait. The eleventh has to wait until ten were
    // heard. With 26 the waits come after 10 and after 20, and the last six follow with no further
    // wait after them.
    for (const Case& c : {Case{10, {}}, Case{11, {10}}, Case{26, {10, 20}}}) {
        SCOPED_TRACE(c.due);
        // The names start again at "Task 0" in each round, so the marked files of the round before
        // have to go first.
        for (const auto& entry : fs::directory_iterator(task_dir())) fs::remove(entry.path());
        for (int i = 0; i < c.due; ++i) put_task(one_time_task("Task " + std::to_string(i), "2024-05-15", "09:00:00"));
        forget_feedback();
        // The list of shown notifications keeps growing over the rounds, so the round's own share
        // is counted from here.
        const size_t shown_before = notifier_->shown().size();
        reminders::run_reminder_pass();
        const auto said = spoken();
        EXPECT_EQ(count_containing(said, "Task "), static_cast<size_t>(c.due));
        // Together with the count of "Task " texts above, this shows that nothing else was said: a
        // summary such as a number of further reminders would raise the total above the number
        // due.
        EXPECT_EQ(said.size(), static_cast<size_t>(c.due)) << "no count stands for a reminder";
        EXPECT_EQ(played().size(), static_cast<size_t>(c.due));
        EXPECT_EQ(feedback().heard_waits(), c.waits);
        ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() >= shown_before + c.due; }));
        for (const auto& entry : fs::directory_iterator(task_dir()))
            EXPECT_EQ(read_task(entry.path())["notified_final"], true) << entry.path();
    }
}

// A reminder waiting for the ten before it to be heard is given on its file as it is once its
// turn comes: a task deleted meanwhile is neither said, shown nor written back.
TEST_F(ServiceTest, ATaskDeletedWhileItsReminderWaitsIsNotReminded) {
    // Numbering from 100 to 111 keeps the names equally long. With 1 to 12, looking for "Errand 1"
    // would also match "Errand 10", and the hook below would take an unsaid task for a said one.
    for (int i = 0; i < 12; ++i) put_task(one_time_task("Errand " + std::to_string(100 + i), "2024-05-15", "09:00:00"));
    forget_feedback();
    const size_t shown_before = notifier_->shown().size();
    std::vector<std::string> deleted;
    // The hook runs when the pass stops to let its first burst be heard. Ten of the twelve names
    // have been spoken by then, so the two not found among the texts are the ones still waiting,
    // and their files are removed.
    feedback().on_wait_until_heard([&] {
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Errand " + std::to_string(100 + i);
            if (count_containing(spoken(), name) == 0) {
                fs::remove(*reminders::get_task_filepath(name));
                deleted.push_back(name);
            }
        }
    });
    reminders::run_reminder_pass();
    // The hook holds references to local variables of this test, so it is taken out again once the
    // pass is over.
    feedback().on_wait_until_heard({});
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(count_containing(spoken(), "Errand "), 10u);
    for (const auto& name : deleted) EXPECT_FALSE(fs::exists(*reminders::get_task_filepath(name))) << name;
    // Every notification was posted before the pass ended: once ten are shown, all are.
    ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() >= shown_before + 10; }));
    // Reaching ten does not show that there is no eleventh. One more turn of the loop gives a
    // surplus notification the chance to appear before the exact count is checked.
    run_gui();
    EXPECT_EQ(notifier_->shown().size(), shown_before + 10);
}

// A task is marked as reminded only once its reminder was said or shown: with no speech, a
// reminder the desktop cannot show stays due, and one it shows is marked.
TEST_F(ServiceTest, AReminderNeitherSaidNorShownStaysDue) {
    put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    reminders::set_feedback(nullptr);
    notifier_->set_result(platform::ShowResult::failed);
    // Without speech the pass depends on the outcome of the notification, and that comes from the
    // GUI loop this thread turns. Run on this thread, the pass would wait for a loop that is not
    // turning.
    std::thread pass([] { reminders::run_reminder_pass(); });
    ASSERT_TRUE(run_gui([&] { return logs.contains("neither said nor shown"); }, seconds(20)));
    // The file is read after the join, when the pass can no longer be writing to it.
    pass.join();
    EXPECT_EQ(read_task(task_dir() / "Dentist.orv")["notified_final"], false);

    notifier_->set_result(platform::ShowResult::shown);
    pass = std::thread([] { reminders::run_reminder_pass(); });
    // Exactly one entry is expected although two passes tried, because the attempt that failed
    // does not count as shown.
    ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() == 1; }, seconds(20)));
    pass.join();
    EXPECT_EQ(read_task(task_dir() / "Dentist.orv")["notified_final"], true);
    reminders::set_feedback(feedback_ptr());
}

// A stop request ends a pass between two tasks: those it reached are written whole and said,
// the others are left as they were and given by the next pass.
TEST_F(ServiceTest, AStopEndsThePassBetweenTwoTasks) {
    for (int i = 0; i < 20; ++i) put_task(one_time_task("Task " + std::to_string(i), "2024-05-15", "09:00:00"));
    // A token that is already stopped when the pass begins: no task may be reached, although
    // twenty are due.
    std::stop_source stopped_before;
    stopped_before.request_stop();
    reminders::run_reminder_pass({}, stopped_before.get_token());
    EXPECT_TRUE(spoken().empty());

    std::stop_source stop;
    int writes = 0;
    change_environment([&](reminders::Environment& env) {
        env.write_file = [&](const fs::path& path, const std::string& text) {
            // The stop is asked for inside the third write, before the data goes to disk. That
            // write still has to complete, and its reminder has to be said, which makes three
            // tasks done and seventeen left. The test is for equality, so the later passes, which
            // run through the same hook, do not ask again.
            if (++writes == 3) stop.request_stop();
            return fileio::write_atomic(path, text);
        };
    });
    reminders::run_reminder_pass({}, stop.get_token());
    EXPECT_EQ(spoken().size(), 3u);
    int marked = 0;
    for (const auto& entry : fs::directory_iterator(task_dir())) {
        const TaskRecord task = read_task(entry.path());
        marked += task["notified_final"] == true;
    }
    EXPECT_EQ(marked, 3);
    EXPECT_TRUE(logs.contains("Reminder pass stopped"));

    forget_feedback();
    reminders::run_reminder_pass();
    // Twenty tasks less the three already marked. The next pass takes up exactly those the stop
    // left alone.
    EXPECT_EQ(count_containing(spoken(), "Task "), 17u);

    // A stop while the pass waits for a burst to be heard: the tasks after it stay unmarked.
    for (int i = 20; i < 35; ++i) put_task(one_time_task("Task " + std::to_string(i), "2024-05-15", "09:00:00"));
    forget_feedback();
    std::stop_source stop_at_wait;
    // Fifteen new tasks are due, so the wait comes after the tenth. The stop arrives there, and
    // the remaining five must be neither said nor marked.
    feedback().on_wait_until_heard([&] { stop_at_wait.request_stop(); });
    reminders::run_reminder_pass({}, stop_at_wait.get_token());
    feedback().on_wait_until_heard({});
    EXPECT_EQ(spoken().size(), 10u);
    marked = 0;
    for (const auto& entry : fs::directory_iterator(task_dir())) marked += read_task(entry.path())["notified_final"] == true;
    // The sum over the three passes: 3 marked before the first stop, 17 by the full pass and 10
    // before the second stop, out of 35 files.
    EXPECT_EQ(marked, 30);
}

TEST_F(ServiceTest, AnEveningReminderKeepsItsHalfOfTheDayInEveryTimeLocale) {
    set_now(at(ymd(2024, 5, 15), 21, 30, 30));
    // The stored time is 21:30:00 in both rounds. A bare "09:30" could be taken for the morning,
    // so the text must hold either the 24-hour time or the PM mark, depending on the time locale.
    for (const auto& [language, time] : {std::pair{"id", "21:30"}, std::pair{"en", "09:30 PM"}}) {
        forget_feedback();
        EXPECT_TRUE(config::_set_system_locale(language));
        // The task of the first language is marked by its own pass, so a second name is needed for
        // the other language to have something due.
        put_task(one_time_task(std::string("Call ") + language, "2024-05-15", "21:30:00"));
        reminders::run_reminder_pass();
        ASSERT_EQ(spoken().size(), 1u) << language;
        EXPECT_NE(spoken()[0].find(time), std::string::npos) << spoken()[0];
    }
}

// The pass keeps what it read; a file another program rewrote in place, to the same size and
// with its times put back, is still read again, acted on, and marked on its new content.
TEST_F(ServiceTest, ATaskFileChangedOnDiskIsReadAgainByThePassAndActedOn) {
    const fs::path path = put_task(one_time_task("Call", "2024-05-15", "13:00:00"));
    put_task(one_time_task("Later", "2024-05-15", "18:00:00"));
    // Both tasks lie later than the clock, so the two passes stay silent. They are there to make
    // the pass read the files and keep what it read, which is the state the rewrite below has to
    // get past.
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    EXPECT_TRUE(spoken().empty());

    // The old and the new time have eight characters each, so the size of the file stays the same.
    // The new time is already past, which makes the task due at once if the change is noticed.
    rewrite_in_place(path, "13:00:00", "11:45:00");
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("11:45 AM"), std::string::npos) << spoken()[0];
    const TaskRecord after = read_task(path);
    EXPECT_EQ(after["time"], "11:45:00");
    EXPECT_EQ(after["notified_final"], true);

    // The store's own save is taken up as well; what is marked is not said again.
    reminders::run_reminder_pass();
    TaskRecord later = read_task(file("Later.orv"));
    later["time"] = "12:00:00";
    put_task(later);
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    // The feedback has not been dropped since the first reminder, so the total of two is "Call"
    // and "Later" once each. The extra pass after each of them must add nothing.
    ASSERT_EQ(spoken().size(), 2u);
    EXPECT_NE(spoken()[1].find("Later"), std::string::npos) << spoken()[1];
}

// The pass acts on what a file holds when it acts: a task moved two hours later after the
// pass read it is neither reminded nor marked at its old time, and comes at its new one.
TEST_F(ServiceTest, ATaskMovedAfterThePassReadItIsActedOnAsItIsNow) {
    const fs::path alpha = put_task(one_time_task("Alpha", "2024-05-15", "11:00:00"));
    const fs::path beta = put_task(one_time_task("Beta", "2024-05-15", "11:00:00"));
    // Whichever the pass marks first, the other is moved meanwhile, as another program would.
    fs::path moved;
    change_environment([&](reminders::Environment& env) {
        // The first write is the mark of whichever task the pass reaches first. At that moment the
        // other file is moved to 14:00, and the filled path keeps this from happening a second
        // time. The hook is installed after both tasks were saved, so those saves cannot set it
        // off.
        env.write_file = [&](const fs::path& path, const std::string& text) {
            if (moved.empty()) {
                moved = path == alpha ? beta : alpha;
                rewrite_in_place(moved, "11:00:00", "14:00:00");
            }
            return fileio::write_atomic(path, text);
        };
    });
    reminders::run_reminder_pass();
    const fs::path reminded = moved == alpha ? beta : alpha;
    ASSERT_EQ(spoken().size(), 1u);
    // The order in which the pass takes the files is not assumed. The reminded task is worked out
    // as the one the hook did not move.
    EXPECT_EQ(count_containing(spoken(), read_task(reminded)["task_name"].get<std::string>()), 1u);
    EXPECT_EQ(read_task(reminded)["notified_final"], true);
    EXPECT_EQ(read_task(moved)["notified_final"], false);
    EXPECT_EQ(read_task(moved)["time"], "14:00:00");

    forget_feedback();
    // Half a minute past the new time. The task reminded earlier carries its mark, so the single
    // reminder expected here belongs to the moved one.
    set_now(at(ymd(2024, 5, 15), 14, 0, 30));
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("02:00 PM"), std::string::npos) << spoken()[0];
    EXPECT_EQ(read_task(moved)["notified_final"], true);
}

TEST_F(ServiceTest, APassedDeadlineAbandonsWithoutReminding) {
    TaskRecord t = one_time_task("Essay", "2024-05-15", "09:00:00");
    // The task's own date and time would make it due in this pass. The deadline, one day earlier,
    // comes first: the task changes its status and nothing is said.
    t["deadline"] = "2024-05-14";
    fs::path path = put_task(t);
    reminders::run_reminder_pass();
    EXPECT_TRUE(spoken().empty());
    EXPECT_EQ(read_task(path)["status"], "abandoned");
}

TEST_F(ServiceTest, AdvanceNoticesComeOnePerPassAndCatchUp) {
    TaskRecord t = one_time_task("Trip", "2024-05-20", "09:00:00");
    t["enable_advanced_reminders"] = true;
    t["advanced_reminder_intervals_days"] = {365, 180, 30, 7, 3, 1};
    fs::path path = put_task(t);

    set_now(at(ymd(2024, 5, 15), 10));  // five days before
    // With five days left, the intervals 365, 180, 30 and 7 have all been reached, while 3 and 1
    // have not. Four passes send one notice each, from the longest interval down, and the fifth
    // finds nothing to send. The texts name the five days really left, not the interval they stand
    // for.
    for (int pass = 0; pass < 5; ++pass) reminders::run_reminder_pass();
    EXPECT_EQ(read_task(path)["sent_advanced_reminders"], TaskRecord::array({365, 180, 30, 7}));
    ASSERT_EQ(spoken().size(), 4u);
    EXPECT_EQ(count_containing(spoken(), "5 days"), 4u);
    ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() == 4; }));
    EXPECT_EQ(notifier_->shown()[0].content.title, "Upcoming Event: Trip");
    EXPECT_TRUE(notifier_->shown()[0].content.actions.empty()) << "an advance notice offers no action";

    forget_feedback();
    // The distance is counted in calendar days. At ten seconds past midnight on the 17th the event
    // is three days and almost nine hours away, and the three-day notice is already due. The
    // second pass must not repeat it.
    set_now(at(ymd(2024, 5, 17), 0, 0, 10));
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("3 days"), std::string::npos);

    forget_feedback();
    set_now(at(ymd(2024, 5, 19), 7));
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("1 day"), std::string::npos);

    forget_feedback();
    // On the day itself the count is zero days, and the task's time has not come yet, so this pass
    // has nothing to say. An hour later the ordinary reminder follows.
    set_now(at(ymd(2024, 5, 20), 8));
    reminders::run_reminder_pass();
    EXPECT_TRUE(spoken().empty()) << "no advance notice on the day itself";
    set_now(at(ymd(2024, 5, 20), 9));
    reminders::run_reminder_pass();
    EXPECT_EQ(spoken().size(), 1u);
    EXPECT_EQ(read_task(path)["notified_final"], true);
    // The final reminder adds its own mark and leaves the list of sent notices complete, in the
    // order they were sent.
    EXPECT_EQ(read_task(path)["sent_advanced_reminders"], TaskRecord::array({365, 180, 30, 7, 3, 1}));
}

TEST_F(ServiceTest, AdvanceNoticeWaitsForItsInterval) {
    TaskRecord t = one_time_task("Trip", "2024-05-25", "09:00:00");
    t["enable_advanced_reminders"] = true;
    t["advanced_reminder_intervals_days"] = {7, 3, 1};
    fs::path path = put_task(t);
    reminders::run_reminder_pass();  // ten days before
    EXPECT_TRUE(spoken().empty());
    // Ten days were too early for the longest interval of seven. From the 18th to the 25th there
    // are seven calendar days, so the notice comes right after midnight, not at the event's 09:00.
    set_now(at(ymd(2024, 5, 18), 0, 0, 1));
    reminders::run_reminder_pass();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("7 days"), std::string::npos);
}

TEST_F(ServiceTest, ADoneProjectIsStillRemindedOnItsDate) {
    TaskRecord t = one_time_task("Move", "2024-05-20", "09:00:00");
    t["status"] = "completed";
    // Both the task and its one subtask are completed. Neither keeps the reminder from coming, and
    // the pass may not change the status when it writes its mark.
    t["subtasks"] = TaskRecord::array({TaskRecord{{"name", "Pack"}, {"status", "completed"}}});
    fs::path path = put_task(t);
    set_now(at(ymd(2024, 5, 20), 9, 0, 1));
    reminders::run_reminder_pass();
    EXPECT_EQ(spoken().size(), 1u);
    EXPECT_EQ(read_task(path)["status"], "completed");
}

TEST_F(ServiceTest, AFailingTaskIsLoggedEveryPassAndTheOthersGoOn) {
    // The first task has a time without seconds and the second a date that starts with the day.
    // Both load as records and fail when the pass works on them, whereas the file holding a single
    // brace cannot be loaded at all.
    TaskRecord bad = one_time_task("Short time", "2024-05-15", "09:05");
    put_task(bad);
    TaskRecord bad_date = one_time_task("Bad date", "15/05/2024", "09:00:00");
    put_task(bad_date);
    put_task(one_time_task("Good", "2024-05-15", "09:00:00"));
    write_text(file("Broken.orv"), "{");
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    // These errors return at each pass, unlike an unreadable file, which is logged once per
    // change. "Good" is spoken once over the two passes because the first one marks it.
    EXPECT_EQ(logs.count("Error processing task Short time: "), 2u);
    EXPECT_EQ(logs.count("Error processing task Bad date: "), 2u);
    EXPECT_EQ(spoken().size(), 1u);
    EXPECT_NE(spoken()[0].find("Good"), std::string::npos);
}

TEST_F(ServiceTest, AFailedSaveGivesTheSameReminderAgain) {
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    // With writes failing, the mark cannot reach the disk, so the second pass finds the task due
    // again. Both the reminder and the error about the file are spoken twice.
    fail_writes("disk full");
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    EXPECT_EQ(count_containing(spoken(), "Dentist"), 2u);
    EXPECT_EQ(count_containing(spoken(), "Error saving task file."), 2u);
    // From here the writes work again: the first pass stores the mark and the second has nothing
    // to say.
    fail_writes("");
    forget_feedback();
    reminders::run_reminder_pass();
    reminders::run_reminder_pass();
    EXPECT_EQ(spoken().size(), 1u);
    EXPECT_EQ(read_task(path)["notified_final"], true);
}

TEST_F(ServiceTest, APassRacingAnEditKeepsTheEditAndAddsOnlyItsMark) {
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    // The user saves an edit while the pass, having read the task, builds its reminder.
    choose_template([&](size_t) {
        // This runs inside the pass, after it read the task and before it writes the mark. If the
        // pass then saved its own earlier copy, the new sound and the subtask would be lost, so
        // the mark has to go onto the record as it is on disk by then.
        TaskRecord edit = read_task(path);
        edit["sound_file"] = "/home/ann/bell.wav";
        edit["subtasks"] = TaskRecord::array({TaskRecord{{"name", "Bring card"}, {"status", "pending"}}});
        EXPECT_TRUE(reminders::save_task(edit));
        return size_t{0};
    });
    reminders::run_reminder_pass();
    TaskRecord after = read_task(path);
    EXPECT_EQ(after["sound_file"], "/home/ann/bell.wav");
    EXPECT_EQ(after["subtasks"].size(), 1u);
    EXPECT_EQ(after["notified_final"], true);
}

TEST_F(ServiceTest, ATaskDeletedDuringThePassIsNotBroughtBack) {
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    choose_template([&](size_t) {
        // The file vanishes between the reading and the marking. Writing the mark without looking
        // again would create the file anew.
        fs::remove(path);
        return size_t{0};
    });
    reminders::run_reminder_pass();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ServiceTest, AnAdvanceNoticeRacingAnEditAppendsToTheFileAsItIsNow) {
    TaskRecord t = one_time_task("Trip", "2024-05-20", "09:00:00");
    t["enable_advanced_reminders"] = true;
    // Five days before the event the interval of 7 is reached and 3 is not, so the one pass has a
    // single notice to record, and it has to go into the edited file next to the new sound.
    t["advanced_reminder_intervals_days"] = {7, 3};
    fs::path path = put_task(t);
    choose_template([&](size_t) {
        TaskRecord edit = read_task(path);
        edit["sound_file"] = "chime.wav";
        EXPECT_TRUE(reminders::save_task(edit));
        return size_t{0};
    });
    reminders::run_reminder_pass();
    TaskRecord after = read_task(path);
    EXPECT_EQ(after["sound_file"], "chime.wav");
    EXPECT_EQ(after["sent_advanced_reminders"], TaskRecord::array({7}));
}

// ---- the thread ----

TEST_F(ServiceTest, StartAndStopAreLoggedAndRepeatedCallsChangeNothing) {
    reminders::start_reminder_service();
    reminders::start_reminder_service();
    EXPECT_TRUE(reminders::reminder_service_running());
    // Waiting for this line makes sure the loop is running before the stop, so that the stop meets
    // a live thread.
    ASSERT_TRUE(run_gui([&] { return logs.contains("Reminder check loop started."); }, seconds(5)));
    // Stopping during the 30-second wait returns at once.
    auto t0 = steady_clock::now();
    reminders::stop_reminder_service();
    EXPECT_LT(steady_clock::now() - t0, seconds(2));
    reminders::stop_reminder_service();
    EXPECT_FALSE(reminders::reminder_service_running());

    std::vector<std::string> wanted = {"Reminder service started.", "Reminder service already running.",
                                       "Stopping reminder service...", "Reminder check loop stopped.",
                                       "Reminder service stopped.", "Reminder service not running or already stopped."};
    // Walks through the log once and moves on when a line holds the text awaited next. Other lines
    // may stand in between, but a text logged too early is passed over, and the index then falls
    // short of the six wanted.
    size_t next = 0;
    for (const auto& line : logs.lines())
        if (next < wanted.size() && line.find(wanted[next]) != std::string::npos) ++next;
    EXPECT_EQ(next, wanted.size()) << "in this order";

    // A new start after a stop works.
    reminders::start_reminder_service();
    EXPECT_TRUE(reminders::reminder_service_running());
}

TEST_F(ServiceTest, EveryPassRemindsWhatHasBecomeDueAndAFailedPassIsNotTheEnd) {
    change_environment([](reminders::Environment& env) { env.check_interval = milliseconds(10); });
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "12:01:00"));
    set_now(at(ymd(2024, 5, 15), 12, 0, 30));
    // The counter and the switch are shared pointers copied into the clock, so they live as long
    // as the environment holds that clock, even beyond this function. They are atomic because the
    // service thread and the test both use them.
    auto clock_calls = std::make_shared<std::atomic<int>>(0);
    auto broken = std::make_shared<std::atomic<bool>>(true);
    change_environment([this, clock_calls, broken](reminders::Environment& env) {
        env.clock = [this, clock_calls, broken] {
            ++*clock_calls;
            if (*broken) throw std::runtime_error("clock unavailable");
            return now();
        };
    });
    reminders::start_reminder_service();
    // The clock throws at each of these calls, so a fourth call shows that the loop went on after
    // the earlier failures.
    ASSERT_TRUE(run_gui([&] { return *clock_calls > 3; }, seconds(5)));
    EXPECT_TRUE(logs.contains("Error during reminder check: clock unavailable"));
    *broken = false;
    // Until this line the clock stands at 12:00:30, before the task's time, so mending it first
    // cannot bring the reminder early.
    set_now(at(ymd(2024, 5, 15), 12, 1));
    ASSERT_TRUE(run_gui([&] { return !spoken().empty(); }, seconds(5)));
    reminders::stop_reminder_service();
    EXPECT_EQ(spoken().size(), 1u);
    EXPECT_EQ(read_task(path)["notified_final"], true);
}

TEST_F(ServiceTest, ThePeriodCheckRunsEveryPassAndItsFailuresAreLogged) {
    change_environment([](reminders::Environment& env) { env.check_interval = milliseconds(10); });
    auto made = std::make_shared<std::atomic<int>>(0);
    auto checks = std::make_shared<std::atomic<int>>(0);
    // The factory and the check it returns are counted apart. At least three checks from one
    // making show that the thread builds its check once and uses it again in later passes.
    reminders::set_period_check_factory([made, checks] {
        ++*made;
        return [checks] {
            ++*checks;
            throw std::runtime_error("no period data");
        };
    });
    put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    reminders::start_reminder_service();
    ASSERT_TRUE(run_gui([&] { return *checks >= 3; }, seconds(5)));
    reminders::stop_reminder_service();
    EXPECT_EQ(*made, 1);
    EXPECT_GE(logs.count("Error during period notification check: no period data"), 3u);
    EXPECT_EQ(spoken().size(), 1u) << "the tasks are handled all the same";

    // A tracker that cannot be made: the thread runs without it.
    logs.clear();
    forget_feedback();
    // The return type is written out because a lambda that does nothing but throw would be deduced
    // to return void and could not serve as a factory of checks.
    reminders::set_period_check_factory([]() -> reminders::PeriodCheck { throw std::runtime_error("bad log"); });
    // "Dentist" was marked in the first part, so a new task is needed to show that the passes
    // still run without a period check.
    put_task(one_time_task("Vet", "2024-05-15", "09:00:00"));
    reminders::start_reminder_service();
    ASSERT_TRUE(run_gui([&] { return !spoken().empty(); }, seconds(5)));
    reminders::stop_reminder_service();
    EXPECT_TRUE(logs.contains("Failed to initialize PeriodTracker for notifications: bad log"));
}

TEST_F(ServiceTest, AStopThatRunsOutOfTimeLeavesTheThreadToEndByItself) {
    change_environment([](reminders::Environment& env) { env.stop_bound = milliseconds(100); });
    // The mutex guards both flags. The pass sets entered once it is inside the speech call, and
    // the test sets open to let it go. Both sides hold the gate by shared pointer, so it remains
    // valid for a thread that outlives the stop.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, open = false;
    };
    // Speech that holds the pass until the test opens the gate.
    struct GatedFeedback : feedback::Feedback {
        explicit GatedFeedback(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
        // The wait gives up the mutex while it sleeps, which lets the test read and set the flags.
        // The condition is tested again after a wake-up, so a stray one does not release the pass,
        // and a call made after the opening returns without waiting.
        void speak(const std::string&) override {
            std::unique_lock lock(gate->m);
            gate->entered = true;
            gate->cv.notify_all();
            gate->cv.wait(lock, [&] { return gate->open; });
        }
        void play(const std::string&) override {}
        std::shared_ptr<Gate> gate;
    };
    auto gate = std::make_shared<Gate>();
    reminders::set_feedback(std::make_shared<GatedFeedback>(gate));
    put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    reminders::start_reminder_service();
    {
        std::unique_lock lock(gate->m);
        // The stop must meet a pass that is truly held. Without this wait it could come before the
        // speech call, and the thread might end within the bound.
        ASSERT_TRUE(gate->cv.wait_for(lock, seconds(5), [&] { return gate->entered; }));
    }
    auto t0 = steady_clock::now();
    reminders::stop_reminder_service();
    EXPECT_LT(steady_clock::now() - t0, seconds(2));
    EXPECT_TRUE(logs.contains("Reminder thread did not stop in time."));
    EXPECT_TRUE(logs.contains("Reminder service stopped."));
    EXPECT_FALSE(reminders::reminder_service_running());
    {
        std::lock_guard lock(gate->m);
        // Set under the mutex, so the change cannot fall between the pass testing the flag and
        // going to sleep, where the notification would be missed.
        gate->open = true;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(run_gui([&] { return logs.contains("Reminder check loop stopped."); }, seconds(5)));
    // Let the old thread return from its last call before the test ends.
    std::this_thread::sleep_for(milliseconds(50));
}

// A task due a minute from now: reminded at its time, snoozed from the notification, reminded
// again ten minutes later and then marked done from the notification.
TEST_F(ServiceTest, DueTaskIsRemindedSnoozedAndDone) {
    change_environment([](reminders::Environment& env) { env.check_interval = milliseconds(10); });
    set_now(at(ymd(2024, 5, 15), 12, 0));
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "12:01:00"));
    reminders::start_reminder_service();
    // The condition is never met, so this simply turns the GUI loop for a tenth of a second. At a
    // check interval of 10 ms that leaves room for several passes, and with the clock standing at
    // 12:00 none may remind.
    run_gui([] { return false; }, milliseconds(100));
    EXPECT_TRUE(spoken().empty());

    set_now(at(ymd(2024, 5, 15), 12, 1));
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }, seconds(5)));
    auto shown = notifier_->shown().back();
    ASSERT_EQ(shown.content.actions.size(), 2u);
    EXPECT_EQ(shown.content.actions[0], std::make_pair(0, std::string("Snooze (10 min)")));
    EXPECT_EQ(shown.content.actions[1], std::make_pair(1, std::string("Mark as Done")));
    // The passes go on every few milliseconds while the clock stays at 12:01. The count of one
    // shows that the mark holds the later ones back.
    EXPECT_EQ(count_containing(spoken(), "Dentist"), 1u);

    ASSERT_TRUE(notifier_->choose_action(shown.id, 0));
    EXPECT_EQ(spoken().back(), "Task 'Dentist' snoozed for 10 minutes.");
    EXPECT_EQ(played().back(), "button.wav");
    // Ten minutes on from 12:01. The clock and the task's old time are the same here, so either
    // starting point gives 12:11:00.
    EXPECT_EQ(read_task(path)["time"], "12:11:00");
    EXPECT_TRUE(reminders::active_notifications().empty());

    set_now(at(ymd(2024, 5, 15), 12, 11));
    // This can wait for one open notification only because the first was closed by its action.
    // Otherwise the condition would hold before the second reminder came.
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }, seconds(5)));
    long second = notifier_->open_ids()[0];
    EXPECT_NE(second, shown.id);
    ASSERT_TRUE(notifier_->choose_action(second, 1));
    EXPECT_EQ(spoken().back(), "Task 'Dentist' marked as done.");
    EXPECT_EQ(played().back(), "confirm.wav");
    // Marking the task as done from its notification removes the file, so no later pass can find
    // it.
    EXPECT_FALSE(fs::exists(path));
    reminders::stop_reminder_service();
}

}  // namespace
