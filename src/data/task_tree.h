#pragma once
// The rules of the task tree, apart from its window: the order and texts of its rows, the
// status changes of projects and steps with their locks, the spoken progress of a row and
// the experience statistics.
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/record_act.h"
#include "config/config.h"
#include "data/reminders.h"
#include "data/task_time.h"

namespace orvane::tasks {

using reminders::SubtaskRecord;
using reminders::TaskRecord;
using Today = std::chrono::local_days;

// ---- rows ------------------------------------------------------------------------------------
// Stable order by ("target_date", "time"), compared as texts; a missing date sorts last, a
// missing time as 23:59:59.
void sort_for_tree(std::vector<TaskRecord>& tasks);

using RowTexts = std::array<std::string, 6>;  // task, deadline, status, progress, time, sound
RowTexts project_row(const TaskRecord& task, Today today, const config::TranslateFn& _);
// Only the first and the status column hold text.
RowTexts subtask_row(const SubtaskRecord& subtask);

// ---- status changes -------------------------------------------------------------------------
// A row: the project itself, or its step at `sub_index`.
struct RowRef {
    bool is_subtask = false;
    size_t sub_index = 0;
};

// The questions a change may ask.
class StatusPrompts {
public:
    virtual ~StatusPrompts() = default;
    virtual bool confirm_reopen() = 0;
    // The note as entered, or nothing when the user cancelled.
    virtual std::optional<std::string> completion_note() = 0;
    virtual bool confirm_abandon() = 0;
};

// Passes the questions to `live` and keeps the answers, so that a change decided on the
// tree's copy of a task can be made again on the file's current content with the same
// answers (a question the first run did not ask is answered no, or with no note).
class RecordedPrompts : public StatusPrompts {
public:
    explicit RecordedPrompts(StatusPrompts& live) : live_(&live) {}
    // Answers from what was recorded, asking nobody.
    RecordedPrompts replay() const;
    // A replay was asked a question the user was not asked (answered no, or with no note).
    bool asked_anew() const { return asked_anew_; }
    // The completion note the user gave, when they were asked and gave one.
    std::optional<std::string> note_given() const { return note_ ? *note_ : std::nullopt; }

    bool confirm_reopen() override;
    std::optional<std::string> completion_note() override;
    bool confirm_abandon() override;

private:
    RecordedPrompts() = default;
    StatusPrompts* live_ = nullptr;
    std::optional<bool> reopen_, abandon_;
    std::optional<std::optional<std::string>> note_;
    bool replaying_ = false, asked_anew_ = false;
};

// What was completed and earns experience points: a step's record, or the project's.
struct Completion {
    nlohmann::ordered_json record;
    bool is_project = false;
};

struct StatusChange {
    enum class Result { unchanged, refused, changed } result = Result::unchanged;
    std::string refusal;  // the English text to say, when refused
    std::vector<Completion> completions;
};

// Why the task may not be changed or edited: abandoned, or past its deadline and not completed.
std::optional<std::string> lock_refusal(const TaskRecord& task, Today today);

// Space on a row: completes or re-opens the project or the step, under the locks; completions
// are stamped with `now`.
StatusChange toggle_status(TaskRecord& task, RowRef row, reminders::LocalTime now, StatusPrompts& prompts);
// The project's status from its steps (asks the note when all are completed).
void update_parent_status(TaskRecord& task, StatusPrompts& prompts);
// Asks for the completion note and stores it (add_completion_note).
void prompt_completion_note(TaskRecord& task, StatusPrompts& prompts);
// Stores the note trimmed, in place of an earlier one; false for a blank note, which
// changes nothing.
bool add_completion_note(TaskRecord& task, const std::string& entered);

// The commands of a row's context menu, by their ids.
enum MenuCommand : int {
    MARK_COMPLETED = 101,
    MARK_PENDING = 102,
    MARK_PROJECT_COMPLETED = 201,
    ABANDON_PROJECT = 202,
    DELETE_ROW = 300,
};
// The commands offered for a row, in menu order.
std::vector<MenuCommand> menu_commands(const TaskRecord& task, RowRef row);
// A status command of the menu: no locks, no stamps, no points. Nothing changes on a project
// that is abandoned by now.
StatusChange apply_menu_command(TaskRecord& task, RowRef row, MenuCommand command, StatusPrompts& prompts);
// Removes the step; false when there is none at that place.
bool remove_subtask(TaskRecord& task, size_t sub_index);

// ---- finding a step -------------------------------------------------------------------------
// The step at `sub_index` of `seen` (the copy the user heard) looked up in `current` (what the
// file holds now): there as it was, there but changed, or gone. The two lists of steps are
// aligned (steps added, removed or moved elsewhere do not make it another one): a step is the
// same where it is equal and in order among the steps equal on both sides, and changed where it
// is the step of its name left between them, or where two alignments as good differ on it.
struct FoundStep {
    enum class Match { same, changed, gone } match = Match::gone;
    size_t index = 0;  // its place in `current`, unless gone
};
FoundStep match_step(const TaskRecord& seen, size_t sub_index, const TaskRecord& current);

// ---- a change on the file as it is now --------------------------------------------------------
// A change of a row (toggle_status, apply_menu_command) with its questions.
using RowChange = std::function<StatusChange(TaskRecord& task, RowRef row, StatusPrompts& prompts)>;

struct RowAct {
    // done: the change as decided was made on the file (or changed nothing: `change` tells);
    // changed or gone: refused, of the step (`of_step`) or of the task; moved: refused, the
    // task was renamed elsewhere (to `now`, in the file `where`); other: refused, its file
    // holds another task (`now`) and no file holds it; unreadable, failed.
    store::Outcome outcome = store::Outcome::failed;
    std::string now, where;
    StatusChange change;
    bool of_step = false;
    bool of_steps = false;  // changed: the project's steps are not those the user heard
    // The project was completed elsewhere while its completion note was asked: the typed note
    // is stored on it (kept), or not, when it holds a note of its own (not kept).
    enum class Note { none, kept, not_kept } note = Note::none;
};
// Makes `change` of the row `row` of `seen` (the task as the tree showed it) on what its file
// holds now: asks its questions on the file's content while it is still the task seen, in the
// status, deadline and step the row showed, then, under the store's lock, makes it again with
// the same answers on the file as it is then, so the reminders' marks made meanwhile stay. A
// task or step changed meanwhile in what the change depends on refuses it (a task locked
// meanwhile, with its lock's refusal); no point is earned but for what was written. A change
// of every step (`steps_heard`) is refused as well when a step was added, removed or renamed
// elsewhere: only the steps the user heard are completed.
RowAct change_row(const TaskRecord& seen, RowRef row, const RowChange& change, StatusPrompts& prompts, Today today,
                  bool steps_heard = false);

// ---- spoken reports ---------------------------------------------------------------------------
// What Ctrl+P says of a row.
std::string progress_text(const TaskRecord& task, RowRef row, Today today, const config::TranslateFn& _);
// "Rank: ...\nXP: ...": the four statistics, in this order.
std::string stats_text(const std::tuple<long long, long long, long long, std::string>& stats,
                       const config::TranslateFn& _);

}  // namespace orvane::tasks
