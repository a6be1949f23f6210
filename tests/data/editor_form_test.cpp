// The task editor's record: built from the editor's fields, read back into them, checked
// before saving, and stored by the editor's save (a taken file name refused, an edit made on
// the file's current content).
#include "data/task_form.h"
#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using reminders::TaskRecord;
using tasks::TaskForm;

namespace {

using std::chrono::year_month_day;
// Spares the explicit conversions that year_month_day asks for. It does not check that the day
// exists.
constexpr year_month_day ymd(int y, unsigned m, unsigned d) {
    return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

// A fixed present moment, so that created_at and the default target date can be written out as
// constants in the expected records.
const reminders::LocalTime kNow = at(ymd(2024, 5, 15), 12);

// The record of a new task in the editor's key order, with `changes` applied in place.
TaskRecord new_record(const std::string& name, const std::string& time, TaskRecord changes = TaskRecord::object()) {
    TaskRecord t = one_time_task(name, "2025-03-14", time);
    // The moment of kNow, as build_task_record writes it into a new task.
    t["created_at"] = "2024-05-15T12:00:00";
    // Assigning to a key that is already there keeps its place, while a new key goes to the end.
    // The tests compare dumped text, so the order of the keys matters as much as their values.
    for (auto& [k, v] : changes.items()) t[k] = v;
    return t;
}

// Sets the name, the time and a deadline date and leaves the other fields at their defaults. The
// date counts for nothing until has_deadline is set.
TaskForm form(const std::string& name, int h, int m, int s) {
    TaskForm f;
    f.name = name;
    f.hour = h;
    f.minute = m;
    f.second = s;
    f.deadline = ymd(2024, 5, 15);
    return f;
}

TEST(EditorRecord, NewTaskFromTheFields) {
    struct Case {
        const char* what;
        TaskForm form;
        TaskRecord expected;
    };
    std::vector<Case> cases;
    {
        TaskForm f = form("Dentist", 9, 30, 0);
        f.advance_reminders = true;
        f.advance_days = {false, false, false, true, false, true};  // a week and a day
        cases.push_back({"one-time with advance reminders", f,
                         new_record("Dentist", "09:30:00",
                                    {{"enable_advanced_reminders", true}, {"advanced_reminder_intervals_days", {7, 1}}})});
    }
    {
        TaskForm f = form("  Pay rent ", 8, 0, 0);
        f.repetition = 2;
        f.weekdays[0] = true;  // left checked in the hidden list
        // Advance reminders are switched on here as well, but the expected record does not have
        // them: a monthly task drops them just as it drops the weekdays.
        f.advance_reminders = true;
        f.advance_days[0] = true;
        cases.push_back({"monthly, trimmed", f, new_record("Pay rent", "08:00:00", {{"repetition_type", "monthly"}})});
    }
    {
        TaskForm f = form("Gym", 18, 5, 0);
        f.repetition = 1;
        // Index 0 is Monday and 4 is Friday. The record lists the days by name in the order of the
        // week.
        f.weekdays[4] = f.weekdays[0] = true;
        cases.push_back({"weekly with days", f,
                         new_record("Gym", "18:05:00",
                                    {{"repetition_type", "weekly"}, {"repetition_days", {"Monday", "Friday"}}})});
    }
    {
        TaskForm f = form("Birthday", 7, 0, 0);
        f.repetition = 3;
        f.advance_reminders = true;
        // With every box ticked and the switch on, a yearly task still saves no interval.
        f.advance_days.fill(true);
        cases.push_back({"yearly: no advance reminders", f, new_record("Birthday", "07:00:00", {{"repetition_type", "yearly"}})});
    }
    {
        TaskForm f = form("Thesis", 0, 0, 9);
        f.has_deadline = true;
        f.deadline = ymd(2026, 2, 5);
        f.sound_file = "/home/ann/bell.wav";
        // Two steps of the same name are both kept, so a step's name must not be used as its
        // unique key.
        f.subtasks = {tasks::new_subtask("Outline"), tasks::new_subtask("Outline")};
        cases.push_back({"deadline, sound and steps", f,
                         new_record("Thesis", "00:00:09",
                                    {{"sound_file", "/home/ann/bell.wav"},
                                     {"deadline", "2026-02-05"},
                                     {"subtasks", {{{"name", "Outline"}, {"status", "pending"}},
                                                   {{"name", "Outline"}, {"status", "pending"}}}}})});
    }
    {
        TaskForm f = form("Trip", 6, 0, 0);
        f.advance_reminders = true;
        // Boxes 0, 3 and 5 stand for 365, 7 and 1 days. The boxes run from the longest interval to
        // the shortest, and the record keeps that order.
        f.advance_days = {true, false, false, true, false, true};
        cases.push_back({"intervals in descending order", f,
                         new_record("Trip", "06:00:00",
                                    {{"enable_advanced_reminders", true},
                                     {"advanced_reminder_intervals_days", {365, 7, 1}}})});
        // The case above holds its own copy of the form, so changing f now affects the next case
        // alone. The ticked boxes remain, but with the switch off they are not saved.
        f.advance_reminders = false;
        cases.push_back({"intervals of an unchecked box count for nothing", f, new_record("Trip", "06:00:00")});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty record and true for a new task. The target date comes from the calendar date
        // passed in, 2025-03-14, and created_at from kNow, so the two cannot be confused in the
        // result.
        TaskRecord built = tasks::build_task_record(TaskRecord::object(), c.form, true, ymd(2025, 3, 14), kNow);
        EXPECT_EQ(built.dump(), c.expected.dump());
    }
    // Opened without a calendar date: today's.
    TaskRecord today = tasks::build_task_record(TaskRecord::object(), form("X", 1, 2, 3), true, std::nullopt, kNow);
    // Without a calendar date the day of kNow is used.
    EXPECT_EQ(today["target_date"], "2024-05-15");
}

TEST(EditorRecord, AnEditKeepsTheRecordsOwnKeysInTheirPlaces) {
    TaskRecord stored = one_time_task("Gym", "2024-05-01", "07:00:00");
    stored.erase("enable_advanced_reminders");  // an older record
    // From here on come keys for which the form has no field. They have to survive an edit with
    // their values and places unchanged.
    stored["notified_final"] = true;
    stored["sent_advanced_reminders"] = {3};
    stored["status"] = "in_progress";
    stored["created_at_utc"] = "2024-05-01T01:00:00";
    stored["original_filename"] = "Gym.orv";
    TaskForm f = form("Gym class", 19, 30, 0);
    f.repetition = 0;
    // The calendar date of 2030 must have no effect: the expected record keeps the target date it
    // was stored with, since this is an edit and not a new task.
    TaskRecord built = tasks::build_task_record(stored, f, false, ymd(2030, 1, 1), kNow);

    // Built by assigning to a copy of the stored record, so changed keys stay where they were and
    // the missing one is appended, just as the edit must do.
    TaskRecord expected = stored;
    expected["task_name"] = "Gym class";
    expected["time"] = "19:30:00";
    expected["enable_advanced_reminders"] = false;  // new: goes last
    EXPECT_EQ(built.dump(), expected.dump());
}

TEST(EditorRecord, FillingReadsTheRecordAsTheEditorShowsIt) {
    const reminders::LocalTime opened = at(ymd(2024, 5, 15), 9, 41, 27);
    TaskForm fresh = tasks::form_from_record(TaskRecord::object(), opened);
    // A new task starts at the hour and minute at which the editor was opened, but with the
    // seconds at 0 and not 27.
    EXPECT_EQ((std::array{fresh.hour, fresh.minute, fresh.second}), (std::array{9, 41, 0}));
    EXPECT_EQ(fresh.repetition, 0);
    EXPECT_FALSE(fresh.has_deadline);
    EXPECT_FALSE(fresh.advance_reminders);
    EXPECT_TRUE(fresh.subtasks.empty());

    // A time is read whole or not at all. "12:30" lacks the seconds and gives 12:00:00, not
    // 12:30:00, while single digits as in "7:5:3" are accepted.
    struct TimeCase {
        TaskRecord time;
        std::array<int, 3> shown;
    } times[] = {
        {nullptr, {12, 0, 0}},  // no such key
        {"18:05:30", {18, 5, 30}},
        {"7:5:3", {7, 5, 3}},
        {"12:30", {12, 0, 0}},
        {"12:30:00:00", {12, 0, 0}},
        {"ab:cd:ef", {12, 0, 0}},
        {"99999999999:00:00", {12, 0, 0}},  // too large for a number: as unreadable
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.time.dump());
        TaskRecord r = {{"task_name", "T"}};
        // The null is a marker of this table: the key is left out of the record and not stored as
        // null.
        if (!c.time.is_null()) r["time"] = c.time;
        TaskForm f = tasks::form_from_record(r, opened);
        EXPECT_EQ((std::array{f.hour, f.minute, f.second}), c.shown);
    }

    // A deadline that reads as no date is kept as stored, and saved back as it was.
    struct DeadlineCase {
        // "2025-02-30" has the right form but no such day exists, and 20251231 is a number and not
        // a text. Both count as a deadline that is set, while the date field shows the day of
        // opening. An empty text means no deadline and leaves the box unchecked.
        TaskRecord deadline;
        bool checked;
        year_month_day date;
        bool kept;
    } deadlines[] = {
        {"2025-12-31", true, ymd(2025, 12, 31), false}, {"2025-3-7", true, ymd(2025, 3, 7), false},
        {"2025-02-30", true, ymd(2024, 5, 15), true},   {"31/12/2025", true, ymd(2024, 5, 15), true},
        {20251231, true, ymd(2024, 5, 15), true},       {"", false, ymd(2024, 5, 15), false},
    };
    for (const auto& c : deadlines) {
        SCOPED_TRACE(c.deadline.dump());
        const TaskRecord record = {{"task_name", "T"}, {"deadline", c.deadline}};
        TaskForm f = tasks::form_from_record(record, opened);
        EXPECT_EQ(f.has_deadline, c.checked);
        EXPECT_EQ(f.deadline, c.date);
        EXPECT_EQ(f.keep_stored_deadline, c.kept);
        if (c.kept) {
            // The form holds the stored value as text: a string without its quotes, anything else
            // as its JSON, so the number becomes "20251231".
            EXPECT_EQ(f.stored_deadline, c.deadline.is_string() ? c.deadline.get<std::string>() : c.deadline.dump());
            // Compared as JSON values, so the number has to come back as a number and not as the
            // text shown in the form.
            EXPECT_EQ(tasks::build_task_record(record, f, false, std::nullopt, kNow)["deadline"], c.deadline);
        }
    }

    // Names of days are matched exactly. "Funday" and the lowercase "monday" are ignored and do
    // not spoil the days that are known.
    TaskForm weekly = tasks::form_from_record(
        {{"repetition_type", "weekly"}, {"repetition_days", {"Monday", "Friday", "Funday", "monday"}}}, opened);
    EXPECT_EQ(weekly.repetition, 1);
    EXPECT_EQ(weekly.weekdays, (std::array<bool, 7>{true, false, false, false, true, false, false}));
    // Days stored with a monthly task are not ticked, since they have a meaning for weekly tasks
    // alone.
    TaskForm monthly = tasks::form_from_record({{"repetition_type", "monthly"}, {"repetition_days", {"Monday"}}}, opened);
    EXPECT_EQ(monthly.repetition, 2);
    EXPECT_EQ(monthly.weekdays, (std::array<bool, 7>{}));
    // An unknown repetition type falls back to 0, the one-time task.
    EXPECT_EQ(tasks::form_from_record({{"repetition_type", "daily"}}, opened).repetition, 0);

    // The boxes are filled even though the switch is off, so switching it on again brings back the
    // earlier choice.
    TaskForm boxes = tasks::form_from_record(
        {{"enable_advanced_reminders", false}, {"advanced_reminder_intervals_days", {7, 1}}}, opened);
    EXPECT_FALSE(boxes.advance_reminders);
    EXPECT_EQ(boxes.advance_days, (std::array<bool, 6>{false, false, false, true, false, true}));
    // No box stands for 14 days. The switch stays on, but nothing is ticked.
    TaskForm on = tasks::form_from_record(
        {{"enable_advanced_reminders", true}, {"advanced_reminder_intervals_days", {14}}}, opened);
    EXPECT_TRUE(on.advance_reminders);
    EXPECT_EQ(on.advance_days, (std::array<bool, 6>{}));
}

TEST(EditorRecord, ARecordFilledIntoTheEditorIsSavedBackUnchanged) {
    TaskRecord weekly = one_time_task("Stretch", "2024-05-01", "06:45:00");
    weekly["repetition_type"] = "weekly";
    // Tuesday and Sunday are in the order of the week, the order in which the form writes them
    // back. In another order the dumped text would differ.
    weekly["repetition_days"] = {"Tuesday", "Sunday"};
    weekly["last_notified_date"] = "2024-05-14";
    TaskRecord project = one_time_task("Move house \xe2\x9c\x93", "2024-06-01", "10:00:00");
    project["sound_file"] = "/sounds/horn.wav";
    project["enable_advanced_reminders"] = true;
    // Both intervals have a box and stand in descending order, which the comparison of dumped text
    // needs, because the list is built again from the ticked boxes.
    project["advanced_reminder_intervals_days"] = {30, 3};
    project["sent_advanced_reminders"] = {30};
    project["deadline"] = "2024-07-01";
    // The description and the completion time of a step must pass through the form untouched.
    project["subtasks"] = {{{"name", "Pack"}, {"status", "completed"}, {"description", "boxes"},
                            {"completed_at", "2024-05-10T10:00:00"}},
                           {{"name", "Call movers"}, {"status", "pending"}}};
    project["status"] = "in_progress";
    project["created_at_utc"] = "2024-05-01T01:00:00";
    project["updated_at_utc"] = "2024-05-02T01:00:00";
    project["original_filename"] = "Move_house.orv";
    for (const TaskRecord& record : {weekly, project}) {
        SCOPED_TRACE(record["task_name"].get<std::string>());
        // Filling and building without a change in between must give the same text, key for key.
        // Otherwise opening a task and saving it would alter it.
        TaskForm f = tasks::form_from_record(record, kNow);
        EXPECT_EQ(tasks::build_task_record(record, f, false, std::nullopt, kNow).dump(), record.dump());
    }
}

TEST(EditorRecord, TheNameIsCheckedBeforeTheDays) {
    // Space, tab and a no-break space, the bytes c2 a0 in UTF-8, so trimming has to know more than
    // ASCII blanks. The form is also weekly without a day, so two problems exist and the name is
    // the one reported.
    TaskForm f = form(" \t\xc2\xa0 ", 1, 0, 0);
    f.repetition = 1;
    EXPECT_EQ(tasks::check_form(f), tasks::FormProblem::empty_name);
    f.name = "Gym";
    EXPECT_EQ(tasks::check_form(f), tasks::FormProblem::no_weekday);
    f.weekdays[6] = true;
    EXPECT_EQ(tasks::check_form(f), tasks::FormProblem::none);
    f.weekdays[6] = false;
    f.repetition = 2;  // the days of a hidden list count for nothing
    EXPECT_EQ(tasks::check_form(f), tasks::FormProblem::none);
}

TEST(EditorRecord, StepRows) {
    // "(*)" marks a step that has a description, even one made of blanks, and "[DONE]" a completed
    // one when the caller asks for it. A step without a name is shown as "Unknown".
    struct Case {
        TaskRecord step;
        std::string with_done, without;
    } cases[] = {
        {{{"name", "Report"}, {"status", "completed"}, {"description", "x"}}, "Report (*) [DONE]", "Report (*)"},
        {{{"name", "Report"}, {"status", "completed"}}, "Report [DONE]", "Report"},
        {{{"name", "Shop"}, {"description", "  "}}, "Shop (*)", "Shop (*)"},
        {TaskRecord::object(), "Unknown", "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.dump());
        EXPECT_EQ(tasks::subtask_row_text(c.step, true), c.with_done);
        EXPECT_EQ(tasks::subtask_row_text(c.step, false), c.without);
    }
}

// ---- the editor's save --------------------------------------------------------------------------

using EditorStore = TaskTest;

// An empty original means a new task. The store calls back with the record the file holds now, and
// the form is laid over that, so changes made since loading are kept. When there is no such record
// the pointer is null and the editor's own copy is the base.
reminders::EditorSave save_as(const TaskRecord& original, const TaskForm& f) {
    const bool is_new = original.empty();
    return reminders::save_task_from_editor(original, [&](const TaskRecord* current) {
        return tasks::build_task_record(current ? *current : original, f, is_new, std::nullopt, kNow);
    });
}

// An edit stored onto what the file holds at the save: the keys the user changed from the
// editor, every other key from the file; a key changed on both sides to different values is a
// conflict, asked before anything is written, then the file's kept or the user's as answered.
TEST_F(EditorStore, AnEditIsMergedOntoTheFileAsItIsNow) {
    TaskRecord walls = one_time_task("Walls", "2024-06-01", "10:00:00");
    walls["created_at"] = "2024-05-01T10:00:00";
    walls["subtasks"] = {{{"name", "Buy paint"}, {"status", "pending"}}, {{"name", "Paint wall"}, {"status", "pending"}}};
    // Changes one step and two other keys, as completing a step elsewhere would, so that a merge
    // has to work inside the list of steps as well as between keys.
    auto completed_outside = [](TaskRecord& r) {
        r["subtasks"][0]["status"] = "completed";
        r["status"] = "in_progress";
        r["notified_final"] = true;
    };
    auto renamed_outside = [](TaskRecord& r) { r["task_name"] = "Walls!"; };
    auto later = [](TaskForm& f) { f.hour = 18; };
    auto more_steps = [](TaskForm& f) { f.subtasks.push_back(tasks::new_subtask("Clean up")); };
    // Taken before any edit, so the expected steps of the fourth case do not depend on what a save
    // did.
    const TaskRecord pending_steps = walls["subtasks"];
    TaskRecord steps_added = pending_steps;
    steps_added.push_back(tasks::new_subtask("Clean up"));

    // The expected change is applied to the record as altered outside, not to the first one. An
    // empty function therefore means that the file must stay as the other side left it.
    struct Case {
        const char* what;
        std::function<void(TaskForm&)> edit;
        std::function<void(TaskRecord&)> outside;
        std::vector<std::string> conflicts;
        std::optional<bool> mine;  // the answer to the conflicts
        std::function<void(TaskRecord&)> expected;  // from the file as changed outside
    };
    const std::vector<Case> cases = {
        {"nothing changed here: the file as it is", [](TaskForm&) {}, completed_outside, {}, {}, [](TaskRecord&) {}},
        {"the time changed here, a step completed outside", later, completed_outside, {}, {},
         [](TaskRecord& r) { r["time"] = "18:00:00"; }},
        {"a step added here, one completed outside: both kept, nothing asked", more_steps, completed_outside, {}, {},
         [](TaskRecord& r) { r["subtasks"].push_back(tasks::new_subtask("Clean up")); }},
        {"the steps changed here only", more_steps, [](TaskRecord&) {}, {}, {},
         [&](TaskRecord& r) { r["subtasks"] = steps_added; }},
        {"renamed on both sides", [](TaskForm& f) { f.name = "Walls and doors"; }, renamed_outside, {"task_name"},
         false, [](TaskRecord&) {}},
        {"renamed alike on both sides: no conflict", [](TaskForm& f) { f.name = "Walls!"; }, renamed_outside, {}, {},
         [](TaskRecord&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = put_task(walls);
        // Read before the outside change is written, so the editor works from an outdated record,
        // while the file already holds the newer one when the save comes.
        const TaskRecord seen = reminders::load_tasks().at(0);
        TaskRecord outside = read_task(path);
        c.outside(outside);
        write_text(path, outside.dump(4));

        tasks::EditRequest request;
        request.seen = seen;
        request.opened = tasks::form_from_record(seen, kNow);
        // The form starts as an exact copy of the one opened. Where the case then edits nothing,
        // the two are equal and the save has no change of the user to apply.
        request.form = request.opened;
        c.edit(request.form);
        request.now = kNow;
        tasks::EditSave saved = tasks::save_edit(request);
        // The first save must stop at the question. The same request is then sent again with an
        // answer for each key: in the case of the two names the answer is false, and the file's
        // "Walls!" stays.
        if (!c.conflicts.empty()) {
            EXPECT_EQ(saved.result.outcome, store::Outcome::changed);
            EXPECT_EQ(saved.result.conflicts, c.conflicts);
            EXPECT_EQ(read_task(path), outside) << "nothing is written before the answer";
            // A case that lists conflicts must also give an answer, because the optional is
            // dereferenced without a check.
            for (const auto& key : c.conflicts) request.answers[key] = *c.mine;
            saved = tasks::save_edit(request);
        }
        EXPECT_EQ(saved.result.outcome, store::Outcome::done);
        TaskRecord expected = outside;
        c.expected(expected);
        TaskRecord stored = read_task(path);
        // These three keys are taken out on both sides, so that the rest can be compared as text,
        // including the order of keys. Erasing a key that is absent does nothing.
        for (const char* stamp : {"created_at_utc", "updated_at_utc", "original_filename"}) {
            stored.erase(stamp);
            expected.erase(stamp);
        }
        EXPECT_EQ(stored.dump(), expected.dump());
        // The next case reads the first task the store lists, so the folder must not still hold
        // this one.
        fs::remove(path);
    }
}

TEST_F(EditorStore, ANameWhoseFileIsTakenIsRefusedAndNothingIsReplaced) {
    fs::path gym = put_task(one_time_task("Gym", "2024-05-15", "07:00:00"));
    fs::path yoga = put_task(one_time_task("Yoga", "2024-05-15", "08:00:00"));
    // The raw bytes are compared later, so even rewriting a file with equal content in another
    // layout would be noticed.
    const std::string gym_bytes = read_text(gym), yoga_bytes = read_text(yoga);
    forget_feedback();

    // A new task of the same name, or of one that makes the same file name.
    for (const char* name : {"Gym", "Gym!"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(save_as(TaskRecord::object(), form(name, 9, 0, 0)), reminders::EditorSave::name_taken);
    }
    // An edit renamed onto another task's file.
    TaskRecord loaded_yoga;
    // Looked up by name, so the test does not rely on the order in which the tasks are listed. A
    // record that is not empty makes save_as treat this as an edit.
    for (auto& t : reminders::load_tasks())
        if (t["task_name"] == "Yoga") loaded_yoga = t;
    EXPECT_EQ(save_as(loaded_yoga, form("Gym", 9, 0, 0)), reminders::EditorSave::name_taken);

    EXPECT_EQ(read_text(gym), gym_bytes);
    EXPECT_EQ(read_text(yoga), yoga_bytes);
    EXPECT_TRUE(spoken().empty()) << "the editor says it, not the store";
}

TEST_F(EditorStore, AnEditIsMadeOnTheFilesCurrentContentAndARenameMovesTheFile) {
    fs::path gym = put_task(one_time_task("Gym", "2024-05-15", "07:00:00"));
    TaskRecord loaded = reminders::load_tasks().at(0);
    // The reminder pass marks the task after the editor has read it.
    ASSERT_EQ(reminders::update_task_file(loaded, [](TaskRecord& r) {
                  r["notified_final"] = true;
                  r["sent_advanced_reminders"] = {1};
                  return true;
              }),
              reminders::UpdateResult::written);

    TaskForm f = tasks::form_from_record(loaded, kNow);
    f.name = "Gym class";
    f.hour = 19;
    EXPECT_EQ(save_as(loaded, f), reminders::EditorSave::saved);
    // The renamed task moves to Gym_class.orv, with the space as an underscore, and the old file
    // must be gone or the task would be listed twice.
    EXPECT_FALSE(fs::exists(gym));
    TaskRecord saved = read_task(file("Gym_class.orv"));
    EXPECT_EQ(saved["task_name"], "Gym class");
    EXPECT_EQ(saved["time"], "19:00:00");
    // Both marks come from the file, since the editor's copy did not have them. Losing them would
    // make the task look as if it had not been announced yet.
    EXPECT_EQ(saved["notified_final"], true);
    EXPECT_EQ(saved["sent_advanced_reminders"], TaskRecord({1}));

    // Keeping the name writes the one file again.
    TaskRecord again = reminders::load_tasks().at(0);
    EXPECT_EQ(save_as(again, tasks::form_from_record(again, kNow)), reminders::EditorSave::saved);
    EXPECT_EQ(reminders::load_tasks().size(), 1u);

    // A task whose file went meanwhile is written from the editor's copy.
    fs::remove(file("Gym_class.orv"));
    // The record was loaded before the file was removed. The callback gets no current record now,
    // so the save starts from this copy and creates the file again.
    EXPECT_EQ(save_as(again, tasks::form_from_record(again, kNow)), reminders::EditorSave::saved);
    EXPECT_TRUE(fs::exists(file("Gym_class.orv")));
}

TEST_F(EditorStore, AnUnreadableFileInTheWayIsSetAsideNotWrittenOver) {
    write_text(file("Gym.orv"), "{broken");
    // Saved, and not name_taken as with a readable Gym.orv: a file that cannot be read does not
    // hold the name.
    EXPECT_EQ(save_as(TaskRecord::object(), form("Gym", 9, 0, 0)), reminders::EditorSave::saved);
    EXPECT_EQ(read_task(file("Gym.orv"))["task_name"], "Gym");
    bool kept = false;
    // Searched by content, because the test does not fix the name under which the broken file is
    // kept.
    for (const auto& entry : fs::directory_iterator(task_dir()))
        if (entry.path().filename() != "Gym.orv" && read_text(entry.path()) == "{broken") kept = true;
    EXPECT_TRUE(kept);
}

}  // namespace
