#pragma once
// The task tree: every task of the user as a project row with its steps beneath, where rows
// are completed, re-opened, abandoned, edited and deleted, and their progress is spoken.
// Each change is made by the task store on the task file's current content, on the task and
// step the user heard; a step or task changed or gone meanwhile is refused aloud and the tree
// read anew, the user put back on that row. A status change then shows that task's file anew
// in its own rows, an edit or a deletion reads the whole tree anew. Tasks added, removed or
// changed elsewhere are shown at the tree's next look at its folder (about once a second); a
// change of the row under the cursor is said once, and a task renamed elsewhere keeps the user
// on it. Task files that do not read are said as the tree opens.
//
//   ListTasksDialog dlg(frame, _("Manage Reminder Tasks"));
//   dlg.ShowModal();
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "common/folder_watch.h"
#include "config/config.h"
#include "data/reminders.h"
#include "data/task_tree.h"
#include "ui/core/row_tree.h"
#include "ui/tasks/task_dialog_support.h"

class wxButton;
class wxKeyEvent;
class wxMenu;
class wxPanel;

namespace orvane::ui {

// What the tree keeps of a row.
struct TaskTreeItemInfo {
    std::string type;      // "project" or "subtask"
    size_t task = 0;       // the row's project in all_tasks_loaded
    size_t sub_index = 0;  // a step's place in the project's "subtasks"

    tasks::RowRef row() const { return {type == "subtask", sub_index}; }
};

class TreeTasksDialog : public wxDialog {
public:
    TreeTasksDialog(wxWindow* parent, const wxString& title, TaskDialogServices services = {});

    void InitUI();
    // Reads every task and fills the tree with them in one pass.
    void LoadAndDisplayTasks();
    // Fills the tree with `tasks`, read just now.
    void Display(std::vector<reminders::TaskRecord> tasks);
    // Shows what the file of project `task` holds now in that project's rows; the whole tree
    // is read anew when the file is gone or the rows no longer fit it (steps added or
    // removed, or the project's place in the order changed).
    void RefreshTask(size_t task);

    // Reads the tree anew when its folder gained or lost a task file, keeping the user's place;
    // nothing while a command of the tree is under way.
    void LookAtFolder();

    void OnEditTask();
    void OnDeleteTask();
    void OnShowStats();
    void OnCtrlP();
    void SpeakProgress();
    void OnTreeKeyDown(wxKeyEvent& event);
    void ToggleItemStatus(const wxDataViewItem& item);
    // Opens the menu of the row; the command chosen acts on that row.
    void OnContextMenu(const wxDataViewItem& item);
    void OnMenuAction(int id, const TaskTreeItemInfo& info);

    // The row's information, or nothing for an item that is no row of the current load.
    std::optional<TaskTreeItemInfo> Lookup(const wxDataViewItem& item) const;
    // The row of project `task` (and of its step `sub_index`).
    wxDataViewItem FindRow(size_t task, std::optional<size_t> sub_index = std::nullopt) const;

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    RowTreeCtrl* tlc = nullptr;
    wxButton* btn_edit = nullptr;
    wxButton* btn_delete = nullptr;
    wxButton* btn_close = nullptr;
    wxButton* btn_stats = nullptr;
    std::vector<reminders::TaskRecord> all_tasks_loaded;
    std::map<const void*, TaskTreeItemInfo> item_map;

protected:
    // Shows the row's menu and returns when it is closed (tests replace it).
    virtual void ShowMenu(wxMenu& menu);

private:
    enum class Stored {
        not_tried,
        written,
        unchanged,
        gone,
        changed,
        unreadable,
        step_changed,
        step_gone,
        note_kept,      // completed elsewhere meanwhile; the note typed stored on it
        note_not_kept,  // completed elsewhere with a note of its own
        steps_changed,  // a step added, removed or renamed elsewhere: not all heard
        renamed,        // renamed elsewhere: `now` is its name, `where` its file
        other,          // its file holds another task, `now`, and no file holds it
        failed
    };
    struct Outcome {
        tasks::StatusChange change;
        Stored stored = Stored::not_tried;
        std::string now, where;
    };
    // The change of the row made by the task store on what the file holds now, on the task
    // and step as the tree showed them (tasks::change_row).
    using Change = tasks::RowChange;
    Outcome ChangeTask(const TaskTreeItemInfo& info, const Change& change, bool steps_heard = false);
    // For a row whose task or step is gone or changed, or a note kept on a project completed
    // elsewhere: says so, reads the tree anew and returns to the user's place, as the file
    // holds it now; false for any other outcome.
    bool Moved(Stored stored, const TaskTreeItemInfo& info, const std::string& now = {},
               const std::string& where = {});
    // Scores the completions and says the points, in order.
    void Score(const tasks::StatusChange& change);
    void Refuse(const std::string& reason);
    // What a re-opening of the row says (it earns no points to be spoken).
    std::string ReopenedText(const TaskTreeItemInfo& info) const;
    bool Confirm(const std::string& question, long style);

    // Where the user was: the row's task file and the task as shown, its step, and the
    // project's place in the order.
    struct Place {
        std::string file;
        reminders::TaskRecord task;
        std::optional<size_t> step;
        size_t position = 0;
    };
    // The row selected now, when there is one.
    std::optional<Place> SelectedPlace() const;
    Place PlaceOf(const TaskTreeItemInfo& info) const;
    // After the rows were filled anew: selects and focuses the row of `place`, or its nearest
    // neighbour when it is gone, so that the user goes on from where they were.
    void ReturnTo(const Place& place, bool focus = true);
    // What changed elsewhere in the row of `place`, as the rows read now ("Dig: completed
    // elsewhere."); empty when it is as the user heard it.
    std::string ChangedUnder(const Place& place) const;
    void OnMenuCommand(wxCommandEvent& event);

    TaskDialogServices services_;
    // The row whose menu is open, and the load it belongs to.
    std::optional<TaskTreeItemInfo> menu_row_;
    unsigned load_count_ = 0;
    unsigned menu_load_ = 0;

    // The folder's look: the task files the rows were read from, and how many commands of the
    // tree are under way (their questions run the event loop, where the timer fires).
    fileio::WatchedFolder folder_{std::chrono::minutes(5)};
    wxTimer look_timer_;
    int acting_ = 0;
    struct Acting {
        explicit Acting(int& count) : count(count) { ++count; }
        ~Acting() { --count; }
        int& count;
    };
};

// The launcher's name for the tree.
using ListTasksDialog = TreeTasksDialog;

}  // namespace orvane::ui
