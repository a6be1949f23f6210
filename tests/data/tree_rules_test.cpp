// The task tree's rules apart from its window: row order and texts, the status machine of
// projects and steps with its locks and prompts, the context-menu commands, and the spoken
// progress of a row.
#include "data/task_tree.h"
#include "task_fixture.h"

using namespace orvane;
using namespace orvane::testing;
using reminders::TaskRecord;
using tasks::RowRef;
using tasks::StatusChange;

namespace {

using std::chrono::year_month_day;
// Wraps plain numbers because the chrono year, month and day constructors are explicit. The date
// is not checked against the calendar: 30 February would be built without complaint, so callers
// must pass real days.
constexpr year_month_day ymd(int y, unsigned m, unsigned d) {
    return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}
// These three constants describe one moment and have to be changed together. kNow is local
// midnight plus 12 h and 30 min, kToday is the same day at midnight, and kStamp is kNow as the
// text that completion stamps are compared with.
const reminders::LocalTime kNow = at(ymd(2024, 5, 15), 12, 30);
const tasks::Today kToday = std::chrono::local_days(ymd(2024, 5, 15));
const std::string kStamp = "2024-05-15T12:30:00";

// The identity translation: handed over wherever the code under test wants a translator, so the
// expected texts are the untranslated templates.
std::string same(const std::string& s) { return s; }

// Answers as set, and counts the questions.
struct Answers : tasks::StatusPrompts {
    // By default both questions are answered with yes, and the empty note stands for a cancelled
    // note dialog. A test changes just the answer it is about. The counters show whether a
    // question was asked at all, which the resulting record alone could not tell.
    bool reopen = true, abandon = true;
    std::optional<std::string> note;
    int reopen_asked = 0, note_asked = 0, abandon_asked = 0;
    bool confirm_reopen() override {
        ++reopen_asked;
        return reopen;
    }
    std::optional<std::string> completion_note() override {
        ++note_asked;
        // The note is handed over raw, blanks and line breaks included, so any trimming seen in a
        // test was done by the status code.
        return note;
    }
    bool confirm_abandon() override {
        ++abandon_asked;
        return abandon;
    }
};

// Builds a step from its two usual keys plus extras. The extras are written last, so a "status"
// inside `more` would replace the argument of that name.
TaskRecord step(const std::string& name, const std::string& status, TaskRecord more = TaskRecord::object()) {
    TaskRecord s = {{"name", name}, {"status", status}};
    for (auto& [k, v] : more.items()) s[k] = v;
    return s;
}

// Starts from the editor's full key set, so the record looks like a stored one. The target date,
// 2024-05-01, lies two weeks before kToday, and yet projects made here without a deadline can
// still be completed: the overdue lock goes by "deadline", not by "target_date". Passing `{}` for
// the steps stores a JSON null instead of an array, which then has to count as no steps.
TaskRecord project(const std::string& status, TaskRecord subtasks = TaskRecord::array(), TaskRecord deadline = nullptr) {
    TaskRecord t = one_time_task("Garden", "2024-05-01", "09:00:00");
    t["subtasks"] = subtasks;
    t["status"] = status;
    t["deadline"] = deadline;
    return t;
}

// The record is const, so `t["subtasks"]` requires the key to be present; project() sets it in
// every record. A null list simply yields no statuses. Each status is read through
// get_task_status, not from the raw key, so a step is judged as the rules judge it.
std::vector<std::string> step_statuses(const TaskRecord& t) {
    std::vector<std::string> out;
    for (const auto& s : t["subtasks"]) out.push_back(reminders::get_task_status(s));
    return out;
}

TEST(TreeRows, OrderAndTexts) {
    std::vector<TaskRecord> tasks = {
        {{"task_name", "no date"}, {"time", "01:00:00"}},
        {{"task_name", "late"}, {"target_date", "2024-05-15"}, {"time", "23:59:59"}},
        {{"task_name", "untimed"}, {"target_date", "2024-05-15"}},
        {{"task_name", "early"}, {"target_date", "2024-05-15"}, {"time", "08:00:00"}, {"deadline", "2020-01-01"}},
        {{"task_name", "yesterday"}, {"target_date", "2024-05-14"}, {"time", "20:00:00"}},
    };
    // Rows are ordered by target date, then by time. Within 2024-05-15 that gives 08:00:00,
    // 23:59:59 and then the task without a time. A task without a date goes last even though its
    // 01:00:00 is the earliest time here. The 2020 deadline of "early" has no influence, or that
    // row would come first.
    tasks::sort_for_tree(tasks);
    std::vector<std::string> order;
    for (const auto& t : tasks) order.push_back(t["task_name"]);
    EXPECT_EQ(order, (std::vector<std::string>{"yesterday", "early", "late", "untimed", "no date"}));

    // Each expected row lists six texts in order: name, deadline, status, progress, time left, and
    // sound file. They are compared as a whole, so a change to one column's wording breaks every
    // case that shows it.
    struct Case {
        TaskRecord task;
        tasks::RowTexts row;
    } cases[] = {
        {{{"task_name", "A"}, {"time", "09:00:00"}, {"deadline", "2024-05-15"}, {"status", "pending"}},
         {"A", "2024-05-15", "PENDING", "0%", "Due Today", ""}},
        {{{"task_name", "A"}, {"time", "09:00:00"}, {"deadline", "2024-05-16"}}, {"A", "2024-05-16", "PENDING", "0%", "1 Day Left", ""}},
        {{{"task_name", "A"}, {"deadline", "2024-05-20"}, {"status", "in_progress"}}, {"A", "2024-05-20", "IN_PROGRESS", "0%", "5 Days Left", ""}},
        {{{"task_name", "A"}, {"time", "09:00:00"}, {"deadline", "2024-05-14"}, {"status", "abandoned"}},
         {"A", "2024-05-14", "[!]ABANDONED", "0%", "Overdue!", ""}},
        {{{"task_name", "A"}, {"time", "09:00:00"}, {"deadline", "2024-02-30"}}, {"A", "2024-02-30", "PENDING", "0%", "09:00:00", ""}},
        {{{"time", "09:00:00"}, {"deadline", nullptr}, {"status", "completed"}, {"sound_file", "C:\\sounds\\bell.wav"}},
         {"Unnamed", "-", "COMPLETED", "100%", "09:00:00", "bell.wav"}},
        {{{"task_name", "A"}, {"sound_file", "/home/ann/gong.wav"},
          {"subtasks", {step("x", "completed"), step("y", "pending"), step("z", "pending")}}},
         {"A", "-", "PENDING", "33%", "", "gong.wav"}},
        {{{"task_name", "A"}, {"subtasks", {step("x", "completed"), step("y", "completed"), step("z", "pending")}}},
         {"A", "-", "PENDING", "66%", "", ""}},
    };
    // The time-left column counts days from kToday: 2024-05-20 minus 2024-05-15 gives "5 Days
    // Left". With no deadline, or with one that is no date such as 2024-02-30, it falls back to
    // the task's time, while the deadline column still shows the unreadable text as it stands.
    // Progress is cut, not rounded: two of three steps give 66%. The sound column keeps what
    // follows the last separator, whether backslash or slash.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(tasks::project_row(c.task, kToday, same), c.row);
    }
    // A step's row fills just the name and status columns. " (*)" marks a step that has a
    // description, and the "[!]" that an abandoned project carries is absent here.
    EXPECT_EQ(tasks::subtask_row(step("Dig", "abandoned", {{"description", "deep"}})),
              (tasks::RowTexts{"Dig (*)", "", "ABANDONED", "", "", ""}));
    // An empty record must still give a readable row, so both the name and the status have
    // fallbacks.
    EXPECT_EQ(tasks::subtask_row(TaskRecord::object()), (tasks::RowTexts{"Subtask", "", "PENDING", "", "", ""}));
}

// ---- the status machine --------------------------------------------------------------------------

TEST(TreeStatus, ProjectAndStepTransitions) {
    struct Case {
        const char* what;
        TaskRecord task;
        // The default `{}` points at the project itself; `{true, i}` points at its step i, counted
        // from zero.
        RowRef row;
        StatusChange::Result result;
        // Empty unless the change is refused. The sentence is compared in full, because it is what
        // tells the user which lock applies.
        std::string refusal;
        std::string status_after;
        std::vector<std::string> steps_after;
        // Counts the note dialogs. The note belongs to completing the project, so it is also asked
        // when the last step completes it, and it is not asked on refusals, re-opening or
        // un-completing.
        int notes_asked;
        std::vector<bool> scored;  // is_project of each completion
    };
    const auto R = StatusChange::Result::refused, C = StatusChange::Result::changed;
    // After a step is toggled, the project's status is derived from its steps: all completed gives
    // completed, some gives in_progress, none gives pending. With a completed and b pending,
    // toggling a leaves none completed, so the project goes back to pending; with a and b
    // completed, toggling a leaves one, so it stays in_progress. The overdue lock starts the day
    // after the deadline: 2024-05-14 is locked on the 15th, 2024-05-15 is not. A completed project
    // is exempt from it and can be re-opened.
    const Case cases[] = {
        {"project without steps", project("pending"), {}, C, "", "completed", {}, 1, {true}},
        {"project with a pending step", project("pending", {step("a", "pending")}), {}, R,
         "You must complete all subtasks to mark the project as complete.", "pending", {"pending"}, 0, {}},
        {"the last pending step: the step, then the project", project("in_progress", {step("a", "completed"), step("b", "pending")}),
         {true, 1}, C, "", "completed", {"completed", "completed"}, 1, {false, true}},
        {"un-completing the only completed step", project("in_progress", {step("a", "completed"), step("b", "pending")}),
         {true, 0}, C, "", "pending", {"pending", "pending"}, 0, {}},
        {"un-completing one of two", project("in_progress", {step("a", "completed"), step("b", "completed"), step("c", "pending")}),
         {true, 0}, C, "", "in_progress", {"pending", "completed", "pending"}, 0, {}},
        {"a step of a completed project", project("completed", {step("a", "completed")}), {true, 0}, R,
         "Parent project is completed. Re-open project to change subtasks.", "completed", {"completed"}, 0, {}},
        {"abandoned project", project("abandoned", {step("a", "pending")}), {}, R, "This task is abandoned and frozen.",
         "abandoned", {"pending"}, 0, {}},
        {"a step of an abandoned project", project("abandoned", {step("a", "pending")}), {true, 0}, R,
         "This task is abandoned and frozen.", "abandoned", {"pending"}, 0, {}},
        {"overdue project", project("in_progress", {}, "2024-05-14"), {}, R, "This task is overdue and locked.",
         "in_progress", {}, 0, {}},
        {"a step of an overdue project", project("pending", {step("a", "pending")}, "2024-05-14"), {true, 0}, R,
         "This task is overdue and locked.", "pending", {"pending"}, 0, {}},
        {"deadline today is not overdue", project("pending", {}, "2024-05-15"), {}, C, "", "completed", {}, 1, {true}},
        {"a deadline that is no date locks nothing", project("pending", {}, "next week"), {}, C, "", "completed", {}, 1,
         {true}},
        {"completed past its deadline: re-opened", project("completed", {step("a", "completed")}, "2024-05-01"), {}, C,
         "", "in_progress", {"completed"}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // toggle_status changes the record in place, so it works on a copy and c.task remains the
        // baseline for the refusal check.
        TaskRecord task = c.task;
        Answers answers;
        // The moment passed in serves two ends: it supplies the completion stamps, and its day
        // decides whether a deadline has passed.
        StatusChange change = tasks::toggle_status(task, c.row, kNow, answers);
        EXPECT_EQ(change.result, c.result);
        EXPECT_EQ(change.refusal, c.refusal);
        if (c.result == R) { EXPECT_EQ(task, c.task) << "a refusal changes nothing"; }
        EXPECT_EQ(reminders::get_task_status(task), c.status_after);
        EXPECT_EQ(step_statuses(task), c.steps_after);
        EXPECT_EQ(answers.note_asked, c.notes_asked);
        // The order matters as well as the number: when the last step completes the project, the
        // step is scored first and the project second, hence {false, true}.
        std::vector<bool> scored;
        for (const auto& done : change.completions) scored.push_back(done.is_project);
        EXPECT_EQ(scored, c.scored);
    }
}

TEST(TreeStatus, StampsNotesAndReopening) {
    // Completing the project stamps it and every step without a stamp of its own.
    TaskRecord task = project("in_progress", {step("a", "completed", {{"completed_at", "2024-05-01T08:00:00"}}),
                                              step("b", "completed")});
    // An earlier note is planted so the blank answer below has something to overwrite. It also has
    // to survive the re-opening further on.
    task["completion_note"] = "old note";
    Answers blank;
    // Blanks trim to nothing, which is treated like no note; the completion itself still goes
    // ahead.
    blank.note = "   ";
    ASSERT_EQ(tasks::toggle_status(task, {}, kNow, blank).result, StatusChange::Result::changed);
    EXPECT_EQ(task["completed_at"], kStamp);
    EXPECT_EQ(task["subtasks"][0]["completed_at"], "2024-05-01T08:00:00");
    EXPECT_EQ(task["subtasks"][1]["completed_at"], kStamp);
    EXPECT_EQ(task["completion_note"], "old note") << "a blank note keeps the earlier one";

    // Re-opening asks; No changes nothing, Yes removes only the project's stamp.
    Answers no;
    no.reopen = false;
    // The whole record is kept for comparison, since a declined question must leave no trace, not
    // even a removed stamp.
    TaskRecord before = task;
    // Declining gives `unchanged`, not `refused`: the rules allowed the change and the user said
    // no, so there is no refusal sentence to speak.
    EXPECT_EQ(tasks::toggle_status(task, {}, kNow, no).result, StatusChange::Result::unchanged);
    EXPECT_EQ(task, before);
    Answers yes;
    // Re-opening touches the project alone. Its steps stay completed, so the next toggle of the
    // project can complete it again at once.
    EXPECT_EQ(tasks::toggle_status(task, {}, kNow, yes).result, StatusChange::Result::changed);
    EXPECT_EQ(yes.reopen_asked, 1);
    EXPECT_FALSE(task.contains("completed_at"));
    EXPECT_EQ(task["completion_note"], "old note");
    EXPECT_EQ(step_statuses(task), (std::vector<std::string>{"completed", "completed"}));

    // Completing again stores a new, trimmed note; the completion scored carries it.
    Answers noted;
    noted.note = "  all done \n";
    StatusChange again = tasks::toggle_status(task, {}, kNow, noted);
    EXPECT_EQ(task["completion_note"], "all done");
    // A single completion: the steps were completed already, so completing the project again must
    // not score them a second time.
    ASSERT_EQ(again.completions.size(), 1u);
    EXPECT_EQ(again.completions[0].record["completion_note"], "all done");

    // A project completed by its last step gets no stamp, and is scored as a project after its
    // step.
    TaskRecord by_step = project("pending", {step("a", "pending")});
    Answers cancelled;  // the note dialog cancelled: still completed
    // Completing through the last step differs from toggling the project itself. The step gets the
    // stamp, the project's status merely follows from its steps, and so the project has no
    // "completed_at".
    StatusChange change = tasks::toggle_status(by_step, {true, 0}, kNow, cancelled);
    EXPECT_EQ(by_step["status"], "completed");
    EXPECT_FALSE(by_step.contains("completed_at"));
    EXPECT_FALSE(by_step.contains("completion_note"));
    ASSERT_EQ(change.completions.size(), 2u);
    EXPECT_EQ(change.completions[0].record["completed_at"], kStamp);
    // The project's completion holds the record as it stands at the end, with the completed status
    // already in it. A copy taken before the status was derived would fail here.
    EXPECT_EQ(change.completions[1].record, by_step);

    // Un-completing a step removes its stamp.
    TaskRecord undone = project("in_progress", {step("a", "completed", {{"completed_at", kStamp}}), step("b", "pending")});
    tasks::toggle_status(undone, {true, 0}, kNow, cancelled);
    EXPECT_FALSE(undone["subtasks"][0].contains("completed_at"));
}

TEST(TreeStatus, RecordedAnswersAreReplayedWithoutAsking) {
    Answers live;
    live.note = "fine";
    // Set to yes on purpose of the check below: when the replay answers no to re-opening, that no
    // cannot have come from the live prompts.
    live.reopen = true;
    tasks::RecordedPrompts asked(live);
    EXPECT_EQ(asked.completion_note(), std::optional<std::string>("fine"));
    // The second request is answered from the recording, which is why the live counter stays at
    // one. The same change can thus be worked out again without a second dialog.
    EXPECT_EQ(asked.completion_note(), std::optional<std::string>("fine"));
    EXPECT_EQ(live.note_asked, 1);
    // The replay holds the answers given so far and does not fall back on the live prompts. A
    // question that was not put before gets no, the answer that changes nothing.
    tasks::RecordedPrompts replay = asked.replay();
    EXPECT_EQ(replay.completion_note(), std::optional<std::string>("fine"));
    EXPECT_FALSE(replay.confirm_reopen()) << "not asked before: no";
    EXPECT_FALSE(replay.confirm_abandon());
    EXPECT_EQ(live.note_asked, 1);
    EXPECT_EQ(live.reopen_asked + live.abandon_asked, 0);
}

TEST(TreeMenu, CommandsOfferedAndTheirEffects) {
    // This project has no steps although the row names step 0: the commands offered follow from
    // the kind of row and the project's status, and no step has to be found for them. Both marks
    // are offered even under a completed project, where toggling a step is refused.
    EXPECT_EQ(tasks::menu_commands(project("completed"), {true, 0}),
              (std::vector<tasks::MenuCommand>{tasks::MARK_COMPLETED, tasks::MARK_PENDING, tasks::DELETE_ROW}));
    EXPECT_EQ(tasks::menu_commands(project("pending"), {}),
              (std::vector<tasks::MenuCommand>{tasks::MARK_PROJECT_COMPLETED, tasks::ABANDON_PROJECT, tasks::DELETE_ROW}));
    // Abandoning freezes the project's steps too, so deletion is all that remains on a step's row.
    EXPECT_EQ(tasks::menu_commands(project("abandoned"), {true, 0}), (std::vector<tasks::MenuCommand>{tasks::DELETE_ROW}));

    // The last pending step: the project completes and the note is asked; no stamps, no points.
    TaskRecord t = project("in_progress", {step("a", "completed"), step("b", "pending")}, "2024-05-01");
    Answers a;
    // Unlike toggle_status, apply_menu_command is given no time. This deadline, 2024-05-01, would
    // make a toggle on kToday be refused as overdue, but the menu command goes through and leaves
    // no stamp.
    StatusChange c = tasks::apply_menu_command(t, {true, 1}, tasks::MARK_COMPLETED, a);
    EXPECT_EQ(c.result, StatusChange::Result::changed);
    EXPECT_EQ(t["status"], "completed");
    EXPECT_EQ(a.note_asked, 1);
    EXPECT_TRUE(c.completions.empty());
    EXPECT_FALSE(t["subtasks"][1].contains("completed_at"));

    // A step of a completed project back to pending: derived again, its stamp stays.
    t["subtasks"][0]["completed_at"] = kStamp;
    // The menu may change a step of a completed project without re-opening it first. Step a
    // becomes pending and b is still completed, so one of two is done and the project becomes
    // in_progress.
    tasks::apply_menu_command(t, {true, 0}, tasks::MARK_PENDING, a);
    EXPECT_EQ(t["status"], "in_progress");
    EXPECT_EQ(t["subtasks"][0]["completed_at"], kStamp);

    // The whole project, pending steps included; again when already completed.
    TaskRecord whole = project("pending", {step("a", "pending"), step("b", "pending")});
    Answers w;
    tasks::apply_menu_command(whole, {}, tasks::MARK_PROJECT_COMPLETED, w);
    tasks::apply_menu_command(whole, {}, tasks::MARK_PROJECT_COMPLETED, w);
    EXPECT_EQ(whole["status"], "completed");
    EXPECT_EQ(step_statuses(whole), (std::vector<std::string>{"completed", "completed"}));
    // The second run finds the project completed and still asks for a note, so the command is not
    // skipped when there is nothing left to complete.
    EXPECT_EQ(w.note_asked, 2);

    Answers decline;
    decline.abandon = false;
    TaskRecord kept = project("pending");
    // As with re-opening, a declined question is `unchanged`, and the status is left as it was.
    EXPECT_EQ(tasks::apply_menu_command(kept, {}, tasks::ABANDON_PROJECT, decline).result, StatusChange::Result::unchanged);
    EXPECT_EQ(kept["status"], "pending");
    Answers agree;
    EXPECT_EQ(tasks::apply_menu_command(kept, {}, tasks::ABANDON_PROJECT, agree).result, StatusChange::Result::changed);
    EXPECT_EQ(kept["status"], "abandoned");
    // Abandoned by now: no command changes it any more.
    EXPECT_EQ(tasks::apply_menu_command(kept, {}, tasks::MARK_PROJECT_COMPLETED, agree).result,
              StatusChange::Result::unchanged);
}

TEST(TreeLocks, EditAndChangeLocks) {
    struct Case {
        TaskRecord task;
        // No value means the project may be edited; otherwise the sentence to speak.
        std::optional<std::string> refusal;
    } cases[] = {
        {project("abandoned"), "This task is abandoned and frozen."},
        {project("pending", {}, "2024-05-14"), "This task is overdue and locked."},
        {{{"task_name", "no status"}, {"deadline", "2024-05-01"}}, "This task is overdue and locked."},
        {project("completed", {}, "2024-05-14"), std::nullopt},
        {project("in_progress", {}, "2024-05-15"), std::nullopt},
        {project("pending", {}, ""), std::nullopt},
        {project("pending", {}, 20240101), std::nullopt},
    };
    // Abandoned locks with or without a deadline. A missing status counts as unfinished, so a past
    // deadline locks that task too, whereas a completed one is exempt. A deadline locks only if it
    // is text that reads as a date: the empty string and the number 20240101 are both ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(tasks::lock_refusal(c.task, kToday), c.refusal);
    }
}

// ---- spoken progress ------------------------------------------------------------------------------

using TreeProgress = TaskTest;

TEST_F(TreeProgress, ProjectAndStepSentences) {
    // Starts from a record with just a name and a status, so every other key a sentence depends on
    // is visible in its case. Changes are written last and may replace the status.
    auto with = [](TaskRecord changes) {
        TaskRecord t = {{"task_name", "Garden"}, {"status", "pending"}};
        for (auto& [k, v] : changes.items()) t[k] = v;
        return t;
    };
    struct Case {
        TaskRecord task;
        // Spaces count. Where there is no countdown its place stays empty, which leaves two blanks
        // before "Deadline:".
        std::string said;
    } cases[] = {
        {with({}), "Project: Garden. Status: pending. Progress: 0 percent.  Deadline: No deadline. "},
        {with({{"status", "completed"}, {"completed_at", "2024-03-05T14:30:00.250000"}}),
         "Project: Garden. Status: completed. Progress: 100 percent. . Good job. Completed on 05 Mar 14:30. Deadline: "
         "No deadline. "},
        {with({{"deadline", "2024-05-16"}}),
         "Project: Garden. Status: pending. Progress: 0 percent. 1 Days Left Deadline: 2024-05-16. "},
        {with({{"deadline", "2024-05-15"}, {"completion_note", "go"}}),
         "Project: Garden. Status: pending. Progress: 0 percent. Due Today Deadline: 2024-05-15. Note: go Today is the "
         "deadline! Chop chop!"},
        {with({{"status", "abandoned"}, {"deadline", "2024-05-14"}}),
         "Project: Garden. Status: abandoned. Progress: 0 percent. Overdue by 1 days Deadline: 2024-05-14.  Today is "
         "past the deadline. Unfortunately, you did not manage to complete it. Shame for you."},
        {with({{"status", "completed"}, {"deadline", "2024-05-20"}, {"completed_at", "2024-05-19T08:05:00"}}),
         "Project: Garden. Status: completed. Progress: 100 percent. 5 Days Left. Wow, good job! You completed this on "
         "19 May 08:05. Finished 1 days early! You're on fire! \U0001F525 Deadline: 2024-05-20. "},
        {with({{"status", "completed"}, {"deadline", "2024-05-19"}, {"completed_at", "2024-05-19 23:00"}}),
         "Project: Garden. Status: completed. Progress: 100 percent. 4 Days Left. Phew! Just in time. Completed on 19 "
         "May 23:00. Deadline: 2024-05-19. "},
        {with({{"status", "completed"}, {"deadline", "2024-05-10"}, {"completed_at", "2024-05-12T09:00:00"}}),
         "Project: Garden. Status: completed. Progress: 100 percent. Overdue by 5 days. Well, at least it's done. You "
         "completed this on 12 May 09:00, which was 2 days late. Shame for you. \U0001F972 Deadline: 2024-05-10. "},
        {with({{"status", "completed"}, {"deadline", "2024-13-01"}, {"completed_at", "2024-05-12T09:00:00"}}),
         "Project: Garden. Status: completed. Progress: 100 percent.  Deadline: 2024-13-01. "},
        {with({{"status", "completed"}}),
         "Project: Garden. Status: completed. Progress: 100 percent.  Deadline: No deadline. "},
    };
    // Two differences are at work. The countdown runs from kToday to the deadline, while the
    // praise compares the completion day with it: a deadline of 2024-05-10 gives "Overdue by 5
    // days", and completion on the 12th gives "2 days late". Completion at 23:00 on the deadline
    // itself is still in time, because days are compared, not hours. The stamp may use "T" or a
    // blank and may lack seconds or carry fractions. If the stamp is missing or the deadline is no
    // date, there is no praise.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.task.dump());
        EXPECT_EQ(tasks::progress_text(c.task, {}, kToday, same), c.said);
    }

    TaskRecord t = with({{"subtasks", {step("Dig", "completed", {{"completed_at", "2024-05-15T09:07:00"}, {"description", "deep"}}),
                                       step("Rake", "pending")}}});
    // For a step just the hour and minute of its stamp are spoken, and the description comes last.
    EXPECT_EQ(tasks::progress_text(t, {true, 0}, kToday, same),
              "Subtask: Dig. Status: completed. Done at 09:07. Description: deep");
    EXPECT_EQ(tasks::progress_text(t, {true, 1}, kToday, same), "Subtask: Rake. Status: pending. ");

    // The templates pass through the translation before they are filled.
    auto shout = [](const std::string& s) { return s == "{} Days Left" ? std::string("{} HARI LAGI") : s; };
    // The translator sees "{} Days Left" with its placeholder; had the 2, from the 15th to the
    // 17th, been filled in first, the look-up would have missed.
    EXPECT_EQ(tasks::progress_text(with({{"deadline", "2024-05-17"}}), {}, kToday, shout),
              "Project: Garden. Status: pending. Progress: 0 percent. 2 HARI LAGI Deadline: 2024-05-17. ");
}

TEST_F(TreeProgress, Statistics) {
    // The rank is passed in as text and not derived from the points; the numbers arrive in the
    // order points, tasks, words.
    EXPECT_EQ(tasks::stats_text({0, 0, 0, "Novice"}, same), "Rank: Novice\nXP: 0\nTasks Completed: 0\nWords Written: 0");
    EXPECT_EQ(tasks::stats_text({1525, 7, 42, "Apprentice"}, same),
              "Rank: Apprentice\nXP: 1525\nTasks Completed: 7\nWords Written: 42");
}

// The step the user heard in the tree's copy, looked up in what the file holds now: the steps
// of both aligned, never a step by its place alone, nor the first of its name.
TEST(TreeSteps, AStepIsFoundByWhatTheUserHeard) {
    using Match = tasks::FoundStep::Match;
    // Two steps share the name "Coat" and differ in status, and the last step has no name at all,
    // so neither a name nor a position is enough to identify a row.
    const TaskRecord seen = project("in_progress", {step("s1", "pending"), step("Coat", "pending"), step("s3", "pending"),
                                                    step("Coat", "completed"), {{"status", "pending"}}});
    struct Case {
        const char* what;
        size_t row;
        TaskRecord now;
        // `same` means the step was found with its content intact, `changed` that it was found but
        // differs from what was heard, `gone` that no step can be taken for it.
        Match match;
        size_t index;
    };
    // The neighbours decide between equal names. Where a pending "Coat" is put in front, it equals
    // the heard one exactly, yet the answer is index 2, the changed "Coat" still lying between s1
    // and s3. Where the step moved down, the completed "Coat" at 2 equals row 3 of the seen copy,
    // which leaves index 3 for row 1. A step with a new name counts as gone.
    const std::vector<Case> cases = {
        {"unchanged", 2, seen["subtasks"], Match::same, 2},
        {"a step put in front", 2,
         {step("s0", "pending"), step("s1", "pending"), step("Coat", "pending"), step("s3", "pending"),
          step("Coat", "completed"), {{"status", "pending"}}},
         Match::same, 3},
        {"the second of a name, the first removed", 3,
         {step("s1", "pending"), step("s3", "pending"), step("Coat", "completed")}, Match::same, 2},
        {"the second of a name, moved first", 3, {step("Coat", "completed"), step("Coat", "pending")}, Match::same, 0},
        {"one of its name put in front, and it changed", 1,
         {step("Coat", "pending"), step("s1", "pending"), step("Coat", "completed"), step("s3", "pending"),
          step("Coat", "completed"), {{"status", "pending"}}},
         Match::changed, 2},
        {"moved down and changed: not the step of its name now in its place", 1,
         {step("s1", "pending"), step("s3", "pending"), step("Coat", "completed"), step("Coat", "completed", {{"description", "x"}}),
          {{"status", "pending"}}},
         Match::changed, 3},
        {"the second of a name, both swapped", 3, {step("Coat", "pending"), step("Coat", "completed")}, Match::same, 1},
        {"completed outside", 0, {step("s1", "completed")}, Match::changed, 0},
        {"described outside", 0, {step("s1", "pending", {{"description", "x"}})}, Match::changed, 0},
        {"renamed outside", 0, {step("s1 and more", "pending")}, Match::gone, 0},
        {"a step without a name", 4, {step("s1", "pending"), {{"status", "pending"}}}, Match::same, 1},
        {"no steps any more", 0, TaskRecord::array(), Match::gone, 0},
        {"steps no list", 0, "x", Match::gone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord current = seen;
        // Just the steps are replaced, so the outcome cannot depend on another key of the project.
        // The value may also be no list at all, which has to end in `gone`.
        current["subtasks"] = c.now;
        const tasks::FoundStep found = tasks::match_step(seen, c.row, current);
        EXPECT_EQ(found.match, c.match);
        // For `gone` the index has no meaning, so it is not compared.
        if (c.match != Match::gone) { EXPECT_EQ(found.index, c.index); }
    }
    EXPECT_EQ(tasks::match_step(seen, 9, seen).match, Match::gone) << "a row past the steps";
}

}  // namespace

namespace {

// Of two steps alike, one changed elsewhere in its place: the step the user heard is not taken
// for the other, so a Space on the one completed elsewhere never completes its twin.
TEST(TreeSteps, OfTwoStepsAlikeTheOneChangedElsewhereIsNotTakenForTheOther) {
    using Match = tasks::FoundStep::Match;
    // The twins are equal in every key, so their place among the steps is all that tells them
    // apart.
    const TaskRecord seen = project("in_progress", {step("Call", "pending"), step("Call", "pending")});
    TaskRecord current = seen;
    for (size_t changed : {0u, 1u}) {
        SCOPED_TRACE(changed);
        // The steps are restored on each round, so exactly one twin differs from the seen copy at
        // a time.
        current["subtasks"] = seen["subtasks"];
        current["subtasks"][changed]["status"] = "completed";
        // With row 0 changed, the twin at 1 still equals what was heard. A search for an identical
        // step would return `same` at 1 and let the next command act on the wrong step; the
        // expected answer is `changed` at 0.
        const tasks::FoundStep found = tasks::match_step(seen, changed, current);
        EXPECT_EQ(found.match, Match::changed);
        EXPECT_EQ(found.index, changed) << "the step in its place, not its twin";
    }
}

}  // namespace
