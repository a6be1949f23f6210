/*
 * Shows projects and their steps as a two-level tree and lets the user complete, re-open, abandon,
 * edit and delete them by key, menu or button. Display sorts the loaded records and ties tree rows
 * to indices in all_tasks_loaded through item_map, so an index holds only until the next load.
 * Handlers look up the row, keep a Place (a copy of the record with its file and step), act on the
 * stored task, then reload and let ReturnTo find that Place again. If the stored task no longer
 * matches the one shown, Moved tells the user. A one-second timer picks up outside changes, except
 * while a handler holds acting_.
 */
#include "ui/tasks/task_tree_dialog.h"

#include <algorithm>
#include <set>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/gamification.h"
#include "feedback/feedback.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/wx_text.h"
#include "ui/tasks/task_editor_dialog.h"

namespace orvane::ui {
namespace {

using reminders::TaskRecord;
using tasks::StatusChange;

// Lies outside the range 99 to 300 that InitUI binds to OnMenuCommand, so Ctrl+P is never taken
// for a command of the context menu.
constexpr int kSpeakProgressId = 1001;

// Cuts the local time down to its day, so 23:59 and 00:00 a minute later are different days by the
// user's clock.
tasks::Today today() { return std::chrono::floor<std::chrono::days>(reminders::local_now()); }

// The questions of a status change, asked in message boxes over the tree.
class TreePrompts : public tasks::StatusPrompts {
public:
    // Keeps a reference to the translator, not a copy, so the translator must outlive this object.
    // ChangeTask passes the dialog's own one and uses the prompts only within the call.
    TreePrompts(wxWindow* parent, const config::TranslateFn& translate) : parent_(parent), _(translate) {}

    bool confirm_reopen() override {
        return wxMessageBox(W(_("Re-open this completed project?")), W(_("Confirm")), wxYES_NO | wxICON_QUESTION,
                            parent_) == wxYES;
    }
    // Nothing means the user cancelled; OK on an empty field returns an empty string. The two
    // answers are different for the caller and must stay so.
    std::optional<std::string> completion_note() override {
        const wxString question = W(_("Optional: Add a completion note or reflection:"));
        wxTextEntryDialog dlg(parent_, question, W(_("Task Completed!")), wxEmptyString,
                              wxTE_MULTILINE | wxOK | wxCANCEL);
        name_entry_field(&dlg, question);
        if (dlg.ShowModal() != wxID_OK) return std::nullopt;
        return dlg.GetValue().utf8_string();
    }
    // No is the default button, so an Enter pressed too early does not freeze the project.
    bool confirm_abandon() override {
        return wxMessageBox(W(_("Are you sure? This will FREEZE the project.")), W(_("Confirm Abandon")),
                            wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, parent_) == wxYES;
    }

private:
    wxWindow* parent_;
    const config::TranslateFn& _;
};

}  // namespace

// The order matters: InitUI creates the tree that the first load fills, and the timer starts last,
// so that no look at the folder comes before there are rows to compare with.
TreeTasksDialog::TreeTasksDialog(wxWindow* parent, const wxString& title, TaskDialogServices services)
    : _(config::get_translation_func()), services_(std::move(services)) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(900, 550), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    InitUI();
    LoadAndDisplayTasks();
    // The tasks of files that do not read are not listed: said, so none is taken for gone.
    if (std::string text = reminders::unreadable_tasks_text(reminders::unreadable_task_files()); !text.empty())
        services_.say().speak_notice(text);
    Layout();
    CentreOnParent();
    tlc->GetDataView()->SetFocus();
    // The owner is set before the id is read for the binding below, since setting it is what gives
    // the timer its id and sends its events to this dialog.
    look_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LookAtFolder(); }, look_timer_.GetId());
    look_timer_.Start(1000);
}

void TreeTasksDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    const std::string heading = _("Tree View: Projects & Subtasks (Right-click for options)");
    vbox->Add(new wxStaticText(panel, wxID_ANY, task_label(heading)), 0, wxALL, 10);

    // The order of the columns is the order of the texts in each row. step_texts fills the same
    // six places by position, so a column added or moved here must be added or moved there too.
    static const std::pair<const char*, int> columns[] = {{"Task / Subtask", 300}, {"Deadline", 120}, {"Status", 100},
                                                          {"Progress", 80},        {"Time", 80},      {"Sound", 150}};
    std::vector<std::pair<wxString, int>> titled;
    for (auto [title, width] : columns) titled.emplace_back(W(_(title)), width);
    tlc = new RowTreeCtrl(panel, titled, wxDV_SINGLE);
    set_accessible_name(tlc->GetDataView(), W(heading));
    vbox->Add(tlc, 1, wxEXPAND | wxALL, 10);

    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    btn_edit = new wxButton(panel, wxID_ANY, task_label(_("Edit")));
    btn_delete = new wxButton(panel, wxID_ANY, task_label(_("Delete")));
    // The id wxID_CANCEL lets the dialog's standard handling close it, for Escape as well, so this
    // button needs no binding of its own below.
    btn_close = new wxButton(panel, wxID_CANCEL, task_label(_("Close")));
    btn_sizer->Add(btn_edit, 0, wxRIGHT, 5);
    btn_sizer->Add(btn_delete, 0, wxRIGHT, 10);
    btn_stats = new wxButton(panel, wxID_ANY, task_label(_("My Rank")));
    btn_sizer->Add(btn_stats, 0, wxRIGHT, 10);
    btn_sizer->Add(btn_close, 0);
    vbox->Add(btn_sizer, 0, wxALIGN_CENTER | wxBOTTOM, 10);

    btn_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditTask(); });
    btn_delete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteTask(); });
    btn_stats->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowStats(); });
    tlc->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { OnEditTask(); });
    tlc->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent& e) { OnContextMenu(e.GetItem()); });
    // The keys reach the tree's inner view, which has the focus.
    tlc->GetDataView()->Bind(wxEVT_KEY_DOWN, &TreeTasksDialog::OnTreeKeyDown, this);
    // The menu key and Shift+F10 ask for the menu of the selected row.
    tlc->GetDataView()->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
        if (e.GetPosition() == wxDefaultPosition) OnContextMenu(tlc->GetSelection());
        else e.Skip();
    });
    // One binding for every menu; the open menu's row is kept in menu_row_.
    Bind(wxEVT_MENU, &TreeTasksDialog::OnMenuCommand, this, 99, 300);

    wxAcceleratorEntry entry(wxACCEL_CTRL, 'P', kSpeakProgressId);
    SetAcceleratorTable(wxAcceleratorTable(1, &entry));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCtrlP(); }, kSpeakProgressId);
    panel->SetSizer(vbox);
}

// ---- rows ----------------------------------------------------------------------------------------

namespace {

std::vector<wxString> row_texts(const tasks::RowTexts& texts) {
    std::vector<wxString> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(W(t));
    return out;
}

// Only the first and third texts are filled, the step's name and its status; the other four
// columns stay empty but must be there, as a row has one text for each of the six columns.
std::vector<wxString> step_texts(const reminders::SubtaskRecord& step) {
    const tasks::RowTexts sub = tasks::subtask_row(step);
    return {W(sub[0]), wxString(), W(sub[2]), wxString(), wxString(), wxString()};
}

// A record without a step list, or with something other than an array there, counts as having no
// steps. Loops bounded by this count therefore never index into a list that is missing.
size_t step_count(const TaskRecord& task) {
    auto steps = task.find("subtasks");
    return steps != task.end() && steps->is_array() ? steps->size() : 0;
}

// The file name serves as the task's key across loads, when comparing, refreshing and returning to
// a row. A record without one gives an empty string, which ReturnTo does not search for.
std::string file_of(const TaskRecord& task) { return json::string_or(task, "original_filename", ""); }

}  // namespace

// Reads all tasks anew and rebuilds the tree. Indices, row items and references into
// all_tasks_loaded taken before the call are no longer valid after it, so callers keep a Place and
// use ReturnTo.
void TreeTasksDialog::LoadAndDisplayTasks() {
    // Looked at before the listing, so a change made during it is seen at the next look.
    if (auto dir = reminders::get_user_task_dir()) {
        folder_.due(*dir);
        folder_.listed(*dir);
    }
    Display(reminders::load_tasks());
}

// Replaces both the records and the rows. The selection is not kept here: a caller that wants it
// back takes a Place first and calls ReturnTo afterwards.
void TreeTasksDialog::Display(std::vector<TaskRecord> tasks) {
    // The projects the user has open stay open.
    std::set<std::string> expanded;
    // This must run before the records are replaced: FindRow(i) and all_tasks_loaded[i] still
    // describe the old tree here. The projects are remembered by file because their indices may
    // change with the new sort.
    for (size_t i = 0; i < all_tasks_loaded.size(); ++i)
        if (const wxDataViewItem row = FindRow(i); row.IsOk() && tlc->IsExpanded(row))
            expanded.insert(file_of(all_tasks_loaded[i]));
    all_tasks_loaded = std::move(tasks);
    // Sorted before any index is stored, since item_map and FindRow both take the position in this
    // vector to be the position of the row in the tree.
    tasks::sort_for_tree(all_tasks_loaded);
    item_map.clear();
    // Marks a context menu opened earlier as outdated; OnMenuCommand compares this count with the
    // one noted when the menu opened.
    ++load_count_;
    const tasks::Today day = today();
    RowTree rows;
    std::vector<const RowTree::Row*> open;
    for (size_t i = 0; i < all_tasks_loaded.size(); ++i) {
        const TaskRecord& task = all_tasks_loaded[i];
        RowTree::Row* project = rows.add(nullptr, row_texts(tasks::project_row(task, day, _)));
        // The key is the address of the row, which Lookup later gets back from the item's id. It
        // has to stay the same when the rows are moved into the control by Replace below.
        item_map[project] = {"project", i, 0};
        const size_t steps = step_count(task);
        for (size_t s = 0; s < steps; ++s)
            item_map[rows.add(project, step_texts(task["subtasks"][s]))] = {"subtask", i, s};
        // A project opens if it is in progress, or if the user had it open before. A completed
        // project with three steps stays closed at the first load, but once the user has opened
        // it, it comes back open after later loads.
        if (steps && (reminders::get_task_status(task) == reminders::STATUS_IN_PROGRESS ||
                      expanded.count(file_of(task))))
            open.push_back(project);
    }
    tlc->Replace(std::move(rows));
    // Expanded only now, because the control knows the new rows only after Replace.
    for (const RowTree::Row* project : open) tlc->Expand(RowTreeCtrl::ItemOf(project));
}

// Updates the rows of one task in place, without rebuilding the tree. It does so only if the task
// keeps its position and its number of steps; otherwise everything is loaded again, after which
// the index passed in may belong to another task.
void TreeTasksDialog::RefreshTask(size_t task) {
    if (task >= all_tasks_loaded.size()) return LoadAndDisplayTasks();
    std::optional<TaskRecord> fresh = reminders::load_task(file_of(all_tasks_loaded[task]));
    // Its place in the order as the tree would sort it now.
    std::vector<TaskRecord> order;
    if (fresh) {
        // Sorting the task with its two neighbours is enough to tell whether it stays put. With
        // neighbours A and C the order is A, fresh, C; if sorting gives A, C, fresh, the task has
        // to move and the whole tree is rebuilt.
        if (task > 0) order.push_back(all_tasks_loaded[task - 1]);
        order.push_back(*fresh);
        if (task + 1 < all_tasks_loaded.size()) order.push_back(all_tasks_loaded[task + 1]);
    }
    std::vector<TaskRecord> sorted = order;
    tasks::sort_for_tree(sorted);
    const wxDataViewItem project = FindRow(task);
    // Any of these rules out an update in place: the file gives no record, the task sorts
    // elsewhere, steps were added or removed so that the child rows no longer match, or the row is
    // not there.
    if (!fresh || sorted != order || step_count(*fresh) != step_count(all_tasks_loaded[task]) || !project.IsOk())
        return LoadAndDisplayTasks();
    // Worked out before the next statement overwrites the old record, whose status is needed for
    // the comparison.
    const bool opened = reminders::get_task_status(*fresh) == reminders::STATUS_IN_PROGRESS &&
                        reminders::get_task_status(all_tasks_loaded[task]) != reminders::STATUS_IN_PROGRESS;
    all_tasks_loaded[task] = std::move(*fresh);
    const TaskRecord& current = all_tasks_loaded[task];
    tlc->SetRowTexts(project, row_texts(tasks::project_row(current, today(), _)));
    for (size_t s = 0; s < step_count(current); ++s)
        tlc->SetRowTexts(tlc->GetNthChild(project, static_cast<unsigned>(s)), step_texts(current["subtasks"][s]));
    // A project re-opened shows its steps, as a project in progress does when the tree opens.
    if (opened && step_count(current)) tlc->Expand(project);
}

// Runs on each timer tick. It rebuilds the tree only if a record really differs, so the selection
// and what a screen reader is reading are left alone when nothing has changed.
void TreeTasksDialog::LookAtFolder() {
    task_guarded("looking at the task folder", [&] {
        // While a handler is at work, perhaps with a message box or the editor open, the timer
        // still ticks. Rebuilding then would pull the rows and indices away from under that
        // handler, so the look waits for a later tick.
        if (acting_ || !IsShown()) return;
        auto dir = reminders::get_user_task_dir();
        if (!dir || !folder_.due(*dir)) return;
        folder_.listed(*dir);
        std::vector<TaskRecord> tasks = reminders::load_tasks();
        // A file still there that does not read now (caught mid-write) is no task removed: its
        // rows stay as the user heard them.
        std::set<std::string> files;
        // A loaded task missing from the new listing is put back, with its old record, unless its
        // file is really gone. Only a file that is gone can thus take rows away.
        for (const TaskRecord& task : tasks) files.insert(file_of(task));
        for (const TaskRecord& task : all_tasks_loaded)
            if (!files.count(file_of(task)) && !reminders::task_file_gone(task)) tasks.push_back(task);
        // Tasks added, removed or changed outside.
        std::map<std::string, const TaskRecord*> read, shown;
        // The maps are ordered by file, so a different order of listing does not count as a
        // change. They hold pointers into both vectors, so tasks must not grow from here on until
        // the comparison is done.
        for (const TaskRecord& task : tasks) read[file_of(task)] = &task;
        for (const TaskRecord& task : all_tasks_loaded) shown[file_of(task)] = &task;
        if (std::equal(read.begin(), read.end(), shown.begin(), shown.end(),
                       [](const auto& a, const auto& b) { return a.first == b.first && *a.second == *b.second; }))
            return;
        // The place and the focus are both taken before Display, which replaces the rows. The
        // focus goes back to the tree only if it was there, so a user on a button is not pulled
        // away.
        const std::optional<Place> place = SelectedPlace();
        const bool focused = wxWindow::FindFocus() == tlc->GetDataView();
        Display(std::move(tasks));
        if (!place) return;
        ReturnTo(*place, focused);
        // Said once, so that the user's next key acts on what they heard.
        if (const std::string said = ChangedUnder(*place); !said.empty()) services_.say().speak_notice(said);
    });
}

// Finds the words for what happened to the task or step the user was on, comparing the record they
// heard with the one loaded now. An empty result means there is nothing to say about it.
std::string TreeTasksDialog::ChangedUnder(const Place& place) const {
    const TaskRecord* now = nullptr;
    // The record in the same file is preferred, provided it is still the same task; a file that
    // now holds another task does not count. Failing that, the task is searched for among all
    // records, which finds one that moved to a new file.
    for (const TaskRecord& task : all_tasks_loaded)
        if (file_of(task) == place.file && reminders::same_record(place.task, task)) now = &task;
    if (!now)
        if (auto at = reminders::find_record(place.task, all_tasks_loaded)) now = &all_tasks_loaded[*at];
    // The name is taken from the record the user heard, so that the message opens with a name they
    // know even after a renaming.
    const tasks::Today day = today();
    const std::string name = tasks::project_row(place.task, day, _)[0];
    auto say = [&](const char* text, const std::string& of, const std::string& renamed = {}) {
        return text::format_braces(_(text), {{"name", of}, {"now", renamed}});
    };
    // What the status became, in the words of a row's status.
    auto status_text = [&](const std::string& of, const TaskRecord& before, const TaskRecord& after) -> std::string {
        // Only completing, abandoning and leaving the completed state have words of their own. A
        // step back from abandoned to in progress gives an empty text here, and the caller goes on
        // to its more general message.
        const std::string was = reminders::get_task_status(before), is = reminders::get_task_status(after);
        if (was == is) return {};
        if (is == reminders::STATUS_COMPLETED) return say("{name}: completed elsewhere.", of);
        if (is == reminders::STATUS_ABANDONED) return say("{name}: abandoned elsewhere.", of);
        if (was == reminders::STATUS_COMPLETED) return say("{name}: set back to pending elsewhere.", of);
        return {};
    };
    if (!now) return say("{name} was removed elsewhere.", name);
    if (place.step) {
        const auto& heard_steps = place.task.at("subtasks");
        // Nothing is said when the remembered index does not lie in the remembered list of steps;
        // the accesses below rely on this check.
        if (*place.step >= heard_steps.size()) return {};
        const reminders::SubtaskRecord& heard = heard_steps.at(*place.step);
        const std::string step = json::string_or(heard, "name", "Subtask");
        const tasks::FoundStep found = tasks::match_step(place.task, *place.step, *now);
        const TaskRecord steps_now = now->value("subtasks", TaskRecord::array());
        // Suppose the user heard steps A, B, C and was on B. If the file now holds A, X, C, then X
        // stands in its place and was never heard, so B is reported as renamed to X.
        if (found.match == tasks::FoundStep::Match::gone || !steps_now.is_array()) {
            // As many steps, and in its place one the user never heard: renamed there.
            if (steps_now.is_array() && steps_now.size() == heard_steps.size() &&
                std::find(heard_steps.begin(), heard_steps.end(), steps_now.at(*place.step)) == heard_steps.end())
                return say("{name}: renamed elsewhere to {now}.", step,
                           json::string_or(steps_now.at(*place.step), "name", "Subtask"));
            // With steps A, B, C heard and C, A, D stored now, the place of B holds A, which the
            // user did hear. That is no renaming, so B is reported as removed.
            return say("{name} was removed elsewhere.", step);
        }
        // The user's step is as they heard it, so nothing is said even if another part of the
        // project changed.
        if (found.match == tasks::FoundStep::Match::same) return {};
        const reminders::SubtaskRecord& step_now = steps_now.at(found.index);
        // One message is given, the most telling first: a new name, then a new status, then a
        // plain change. A step both renamed and completed is reported as renamed.
        if (const std::string renamed = json::string_or(step_now, "name", "Subtask"); renamed != step)
            return say("{name}: renamed elsewhere to {now}.", step, renamed);
        if (std::string status = status_text(step, heard, step_now); !status.empty()) return status;
        return say("{name}: changed elsewhere.", step);
    }
    const std::string name_now = tasks::project_row(*now, day, _)[0];
    if (name_now != name) return say("{name}: renamed elsewhere to {now}.", name, name_now);
    if (std::string status = status_text(name, place.task, *now); !status.empty()) return status;
    // Only what the row shows is compared. A change in the record that leaves the row's texts
    // alike gives an empty text, and the user is not interrupted.
    if (tasks::project_row(place.task, day, _) != tasks::project_row(*now, day, _))
        return say("{name}: changed elsewhere.", name);
    return {};
}

// Turns a tree item into indices. An invalid item, one that is not in the current map, or an index
// beyond the loaded tasks gives nothing, so handlers can use the result with all_tasks_loaded.at()
// until the next load.
std::optional<TaskTreeItemInfo> TreeTasksDialog::Lookup(const wxDataViewItem& item) const {
    if (!item.IsOk()) return std::nullopt;
    auto it = item_map.find(item.GetID());
    if (it == item_map.end() || it->second.task >= all_tasks_loaded.size()) return std::nullopt;
    return it->second;
}

// Counts on Display adding rows in the order of all_tasks_loaded and of each step list. Without a
// step it returns the project's row; a position that does not exist gives an item that is not ok.
wxDataViewItem TreeTasksDialog::FindRow(size_t task, std::optional<size_t> sub_index) const {
    // Task i is the tree's top row i, and its step s that row's child s.
    const wxDataViewItem project = tlc->GetNthChild(wxDataViewItem(), static_cast<unsigned>(task));
    return sub_index && project.IsOk() ? tlc->GetNthChild(project, static_cast<unsigned>(*sub_index)) : project;
}

// ---- status changes -------------------------------------------------------------------------------

TreeTasksDialog::Outcome TreeTasksDialog::ChangeTask(const TaskTreeItemInfo& info, const Change& change,
                                                     bool steps_heard) {
    // The change is handed over together with the record as the user heard it, and change_row
    // reports how the stored task compared. The outcomes are translated here into the finer cases
    // that Moved has messages for.
    TreePrompts live(this, _);
    const tasks::RowAct act =
        tasks::change_row(all_tasks_loaded.at(info.task), info.row(), change, live, today(), steps_heard);
    Outcome outcome;
    outcome.change = act.change;
    switch (act.outcome) {
        case store::Outcome::done:
            // Done does not by itself mean that something was written: if the change came to
            // nothing, it counts as unchanged, and callers play no sound of success.
            outcome.stored = act.change.result == StatusChange::Result::changed ? Stored::written : Stored::unchanged;
            return outcome;
        case store::Outcome::changed:
            // The first match wins, so the fate of a completion note comes before the question
            // whether one step, the steps or the task changed. The user has typed that note and
            // needs to hear what became of it.
            outcome.stored = act.note == tasks::RowAct::Note::kept       ? Stored::note_kept
                             : act.note == tasks::RowAct::Note::not_kept ? Stored::note_not_kept
                             : act.of_step                               ? Stored::step_changed
                             : act.of_steps                              ? Stored::steps_changed
                                                                         : Stored::changed;
            break;
        case store::Outcome::gone:
            outcome.stored = act.of_step ? Stored::step_gone : Stored::gone;
            break;
        case store::Outcome::unreadable:
            outcome.stored = Stored::unreadable;
            break;
        case store::Outcome::moved:
            outcome.stored = Stored::renamed;
            break;
        case store::Outcome::other:
            outcome.stored = Stored::other;
            break;
        case store::Outcome::failed:
            outcome.stored = Stored::failed;
            return outcome;
    }
    // Reached only by the cases that break out of the switch. The name and the file the task has
    // now are passed on for the messages and for finding the row again.
    outcome.now = act.now;
    outcome.where = act.where;
    // Refused: nothing was stored of it, and nothing earns points.
    outcome.change = {};
    return outcome;
}

// Tells the user that the task is not as they heard it, and returns true so that the caller stops
// there. Results without a message here, such as written, unchanged or failed, return false and
// stay with the caller.
bool TreeTasksDialog::Moved(Stored stored, const TaskTreeItemInfo& info, const std::string& now,
                            const std::string& where) {
    const char* text =
        stored == Stored::gone            ? "The task '{name}' was removed elsewhere; the list is read again."
        : stored == Stored::changed       ? "The task '{name}' was changed elsewhere; the list is read again."
        : stored == Stored::steps_changed ? "The steps of '{name}' were changed elsewhere; nothing was completed. The "
                                            "list is read again."
        : stored == Stored::renamed       ? "The task '{name}' was renamed elsewhere to '{now}'; the list is read again."
        : stored == Stored::other         ? "The task '{name}' was removed elsewhere; its file now holds the task "
                                            "'{now}'. The list is read again."
        : stored == Stored::unreadable    ? "The task '{name}' cannot be read; nothing was changed."
        : stored == Stored::step_gone     ? "The step '{name}' was removed elsewhere; the list is read again."
        : stored == Stored::step_changed  ? "The step '{name}' was changed elsewhere; the list is read again."
        : stored == Stored::note_kept     ? "The project '{name}' was completed elsewhere; your note was kept."
        : stored == Stored::note_not_kept ? "The project '{name}' was completed elsewhere with a note of its own; your "
                                            "note was not stored."
                                          : nullptr;
    if (!text) return false;
    // The name and the place must be taken before the reload below, which replaces the records
    // that this reference and the indices in info point to.
    const TaskRecord& task = all_tasks_loaded.at(info.task);
    const bool of_step = stored == Stored::step_gone || stored == Stored::step_changed;
    const std::string name = of_step ? json::string_or(task.at("subtasks").at(info.sub_index), "name", "Subtask")
                                     : tasks::project_row(task, today(), _)[0];
    Place place = PlaceOf(info);
    // The user stays on the task renamed, in its file now.
    if (stored == Stored::renamed && !where.empty()) place.file = where;
    services_.say().play(stored == Stored::note_kept ? "confirm.wav" : "error.wav");
    services_.say().speak(text::format_braces(_(text), {{"name", name}, {"now", now}}));
    // A file that cannot be read now tells nothing new: its rows stay as the user heard them.
    if (stored != Stored::unreadable) LoadAndDisplayTasks();
    ReturnTo(place);
    return true;
}

// Speaks one result for each completion in the change; a change without completions, such as a
// re-opening, says nothing here.
void TreeTasksDialog::Score(const StatusChange& change) {
    for (const auto& done : change.completions)
        services_.say().speak(services_.score().process_completion(done.record, done.is_project));
}

// The reason is passed in untranslated, as it is translated here; handing over a text already
// translated would look it up a second time.
void TreeTasksDialog::Refuse(const std::string& reason) {
    services_.say().play("error.wav");
    services_.say().speak(_(reason));
}

// Changes the status of the row as the Space key asks. The store decides first: if the task was
// changed or removed meanwhile, Moved answers and nothing below runs.
void TreeTasksDialog::ToggleItemStatus(const wxDataViewItem& item) {
    task_guarded("changing a task's status", [&] {
        auto info = Lookup(item);
        if (!info) return;
        Acting acting(acting_);
        // Taken once, before any question is asked, so the time used is that of the key press and
        // not of the moment the user closed a message box.
        const auto now = reminders::local_now();
        const Place place = PlaceOf(*info);
        // Worded now because the name has to come from the record the user heard; RefreshTask
        // below may replace or re-sort the records, and info would then point to another task.
        const std::string reopened = ReopenedText(*info);
        Outcome outcome = ChangeTask(*info, [&](TaskRecord& task, tasks::RowRef row, tasks::StatusPrompts& prompts) {
            return tasks::toggle_status(task, row, now, prompts);
        });
        if (Moved(outcome.stored, *info, outcome.now, outcome.where)) return;
        switch (outcome.change.result) {
            case StatusChange::Result::refused:
                Refuse(outcome.change.refusal);
                break;
            case StatusChange::Result::changed:
                // Only what was stored earns points; a project's count the words of its note.
                Score(outcome.change);
                if (outcome.stored == Stored::written) services_.say().play("confirm.wav");
                break;
            case StatusChange::Result::unchanged:
                break;
        }
        // The task's rows are read anew whenever its file was looked at: it may have changed
        // meanwhile.
        if (outcome.stored != Stored::not_tried) {
            // The refresh may end in a full reload that moves the task, so the row is found again
            // through the place and not through its index.
            RefreshTask(info->task);
            ReturnTo(place);
        }
        // A change that earns nothing re-opens the row; the key still answers.
        if (outcome.change.result == StatusChange::Result::changed && outcome.change.completions.empty() &&
            outcome.stored == Stored::written)
            services_.say().speak(reopened);
    });
}

std::string TreeTasksDialog::ReopenedText(const TaskTreeItemInfo& info) const {
    const TaskRecord& task = all_tasks_loaded.at(info.task);
    if (info.row().is_subtask) {
        const std::string name = json::string_or(task.at("subtasks").at(info.sub_index), "name", "Subtask");
        return text::format_braces(_("Subtask '{name}' marked as pending."), {{"name", name}});
    }
    const std::string name = tasks::project_row(task, today(), _)[0];
    return text::format_braces(_("Project '{name}' re-opened."), {{"name", name}});
}

// ---- context menu -----------------------------------------------------------------------------------

void TreeTasksDialog::ShowMenu(wxMenu& menu) { PopupMenu(&menu); }

void TreeTasksDialog::OnContextMenu(const wxDataViewItem& item) {
    task_guarded("the task menu", [&] {
        if (!item.IsOk()) return;
        // The row is selected first because Delete in this menu runs OnDeleteTask, which works on
        // the selection and not on the row the menu was opened for.
        tlc->Select(item);
        auto info = Lookup(item);
        if (!info) return;
        Acting acting(acting_);
        static const std::map<tasks::MenuCommand, const char*> labels = {
            {tasks::MARK_COMPLETED, "Mark as Completed"},
            {tasks::MARK_PENDING, "Mark as Pending"},
            {tasks::MARK_PROJECT_COMPLETED, "Mark Project Completed"},
            {tasks::ABANDON_PROJECT, "Abandon Project (Freeze)"},
            {tasks::DELETE_ROW, "Delete"},
        };
        wxMenu menu;
        // The lookup with at() throws for a command without a label, so each command that
        // menu_commands can return needs an entry in the map above.
        for (tasks::MenuCommand id : tasks::menu_commands(all_tasks_loaded.at(info->task), info->row()))
            menu.Append(id, task_label(_(labels.at(id))));
        menu_row_ = info;
        // Noted together with the row: its indices are usable only as long as no load has taken
        // place since.
        menu_load_ = load_count_;
        ShowMenu(menu);
    });
}

void TreeTasksDialog::OnMenuCommand(wxCommandEvent& event) {
    // A command of a menu opened before the last load has no row any more.
    if (!menu_row_ || menu_load_ != load_count_) return;
    // Copied and then cleared, so the row is used for one command only and a later command without
    // a new menu finds none.
    TaskTreeItemInfo info = *menu_row_;
    menu_row_.reset();
    OnMenuAction(event.GetId(), info);
}

// Carries out one menu command for the row in info. The index is checked here as well, since the
// method takes it as given by any caller.
void TreeTasksDialog::OnMenuAction(int id, const TaskTreeItemInfo& info) {
    task_guarded("a task menu command", [&] {
        if (info.task >= all_tasks_loaded.size()) return;
        Acting acting(acting_);
        const Place place = PlaceOf(info);
        if (id == tasks::DELETE_ROW) {
            // Works on the current selection, not on info; the two agree because OnContextMenu
            // selects the row before it shows the menu.
            OnDeleteTask();
        } else if (id == tasks::MARK_COMPLETED || id == tasks::MARK_PENDING || id == tasks::MARK_PROJECT_COMPLETED ||
                   id == tasks::ABANDON_PROJECT) {
            const auto command = static_cast<tasks::MenuCommand>(id);
            // Every step is completed with the project: only the steps the user heard.
            Outcome outcome = ChangeTask(
                info,
                [&](TaskRecord& task, tasks::RowRef row, tasks::StatusPrompts& prompts) {
                    return tasks::apply_menu_command(task, row, command, prompts);
                },
                id == tasks::MARK_PROJECT_COMPLETED);
            if (Moved(outcome.stored, info, outcome.now, outcome.where)) return;
            // Locked elsewhere meanwhile (abandoned): said why.
            if (outcome.change.result == StatusChange::Result::refused) Refuse(outcome.change.refusal);
            // The sound needs both: the change took effect on the record and was written. Marking
            // as pending and abandoning play no sound here even then.
            const bool done = outcome.change.result == StatusChange::Result::changed &&
                              outcome.stored == Stored::written;
            if (done && (id == tasks::MARK_COMPLETED || id == tasks::MARK_PROJECT_COMPLETED))
                services_.say().play("confirm.wav");
            // Also done after a refusal or when nothing changed, because the stored task may
            // differ from the rows shown.
            RefreshTask(info.task);
            ReturnTo(place);
        }
    });
}

// ---- editing and deleting -------------------------------------------------------------------------

void TreeTasksDialog::OnEditTask() {
    task_guarded("editing a task", [&] {
        auto info = Lookup(tlc->GetSelection());
        if (!info) return;
        Acting acting(acting_);
        const TaskRecord& task = all_tasks_loaded.at(info->task);
        // Checked before the editor opens, so the user does not fill in a form for a task that has
        // no file. If the task is found under another file it is reported as renamed, otherwise as
        // removed.
        if (reminders::task_file_gone(task)) {
            if (auto found = reminders::locate_task(task))
                Moved(Stored::renamed, *info, json::string_or(*found, "task_name", ""), file_of(*found));
            else
                Moved(Stored::gone, *info);
            return;
        }
        // A locked task is refused with the reason and the editor never opens.
        if (auto why = tasks::lock_refusal(task, today())) {
            Refuse(*why);
            return;
        }
        // Not const, unlike in the other handlers: the file in it is replaced after saving, while
        // the record and the step still serve to find the row.
        Place place = PlaceOf(*info);
        AddTaskDialog editor(this, W(_("Edit Task / Project")), task, std::nullopt, services_);
        if (editor.ShowModal() == wxID_OK) {
            // A new name gives the task a new file, and so does keeping it beside another task.
            place.file = editor.SavedFile();
            LoadAndDisplayTasks();
            ReturnTo(place);
            services_.say().play("confirm.wav");
        }
    });
}

// The question is passed untranslated. The style has to include wxYES_NO, since only the answer
// wxYES counts as consent.
bool TreeTasksDialog::Confirm(const std::string& question, long style) {
    return wxMessageBox(W(_(question)), W(_("Confirm")), style, this) == wxYES;
}

void TreeTasksDialog::OnDeleteTask() {
    task_guarded("deleting a task", [&] {
        auto info = Lookup(tlc->GetSelection());
        if (!info) return;
        Acting acting(acting_);
        const TaskRecord& task = all_tasks_loaded.at(info->task);
        const Place place = PlaceOf(*info);
        // A step and a project are deleted in different ways: the step is taken out of its task's
        // record through ChangeTask, the project is removed as a whole by delete_task.
        if (info->type == "subtask") {
            if (!Confirm("Delete this subtask?", wxYES_NO | wxNO_DEFAULT)) return;
            // The step the user heard, wherever it is now, and only as they heard it.
            const Outcome outcome = ChangeTask(*info, [](TaskRecord& t, tasks::RowRef row, tasks::StatusPrompts&) {
                StatusChange removed;
                if (tasks::remove_subtask(t, row.sub_index)) removed.result = StatusChange::Result::changed;
                return removed;
            });
            if (Moved(outcome.stored, *info, outcome.now, outcome.where)) return;
            // Loaded in full at once: with a step less the child rows no longer match, and
            // RefreshTask would end in a full load anyway.
            LoadAndDisplayTasks();
            ReturnTo(place);
            if (outcome.stored == Stored::written) services_.say().play("delete.wav");
            return;
        }
        if (!Confirm("Delete this entire project/task?", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)) return;
        // Only the task the user heard, with the steps they heard.
        const reminders::TaskAct act = reminders::delete_task(task);
        switch (act.result.outcome) {
            case store::Outcome::done:
                // The reload comes before ReturnTo, which then finds no such task and settles on
                // the neighbour that moved into its position.
                LoadAndDisplayTasks();
                ReturnTo(place);
                services_.say().play("delete.wav");
                break;
            case store::Outcome::gone: Moved(Stored::gone, *info); break;
            case store::Outcome::changed: Moved(Stored::changed, *info); break;
            case store::Outcome::unreadable: Moved(Stored::unreadable, *info); break;
            case store::Outcome::moved: Moved(Stored::renamed, *info, act.result.now, act.result.where); break;
            case store::Outcome::other: Moved(Stored::other, *info, act.result.now); break;
            case store::Outcome::failed: break;
        }
    });
}

// ---- the user's place ---------------------------------------------------------------------------------

TreeTasksDialog::Place TreeTasksDialog::PlaceOf(const TaskTreeItemInfo& info) const {
    // Copies the record, so the place stays valid when the tree is loaded again. An index out of
    // range leaves the file empty, and ReturnTo then has only the position to go by.
    Place place;
    place.position = info.task;
    if (info.task < all_tasks_loaded.size()) {
        place.task = all_tasks_loaded[info.task];
        place.file = file_of(place.task);
    }
    if (info.type == "subtask") place.step = info.sub_index;
    return place;
}

std::optional<TreeTasksDialog::Place> TreeTasksDialog::SelectedPlace() const {
    auto info = Lookup(tlc->GetSelection());
    if (!info) return std::nullopt;
    return PlaceOf(*info);
}

void TreeTasksDialog::ReturnTo(const Place& place, bool focus) {
    if (all_tasks_loaded.empty()) return;
    // A project that is gone leaves its place to the one after it, or the last one.
    size_t task = std::min(place.position, all_tasks_loaded.size() - 1);
    bool found = false;
    for (size_t i = 0; i < all_tasks_loaded.size() && !place.file.empty() && !found; ++i)
        if (file_of(all_tasks_loaded[i]) == place.file) {
            task = i;
            found = true;
        }
    // Renamed elsewhere, in a file of its new name: the same task, known by its creation.
    if (!found && place.task.is_object())
        if (auto at = reminders::find_record(place.task, all_tasks_loaded)) {
            task = *at;
            found = true;
        }
    std::optional<size_t> step;
    // A step is looked for only if its own project was found; on a neighbouring project the index
    // would name an unrelated step, so the project's row is selected instead.
    if (found && place.step) {
        // The step the user was on, as the file holds it now, wherever it is.
        const tasks::FoundStep at = tasks::match_step(place.task, *place.step, all_tasks_loaded[task]);
        if (at.match != tasks::FoundStep::Match::gone) step = at.index;
        const size_t count = step_count(all_tasks_loaded[task]);
        // A step that is gone leaves its place to the one after it, or the last one.
        if (!step && count > 0) step = std::min(*place.step, count - 1);
    }
    const auto row = FindRow(task, step);
    if (!row.IsOk()) return;
    // The project is opened first, so that the step's row is shown and can be selected and reached
    // by the cursor.
    if (step) tlc->Expand(FindRow(task));
    tlc->Select(row);
    tlc->SetCurrentItem(row);
    // The toolkit's own cursor too: after a change of the rows' texts its Up and Down would
    // move from where it was before.
    put_tree_cursor(tlc->GetDataView(), static_cast<int>(task), step ? static_cast<int>(*step) : -1);
    tlc->EnsureVisible(row);
    if (focus) tlc->SetFocus();
}

// ---- spoken reports ----------------------------------------------------------------------------------

void TreeTasksDialog::SpeakProgress() {
    // No selection gets a spoken answer, so the key is never silent for that reason; a selected
    // row that is not in the current map is passed over.
    wxDataViewItem item = tlc->GetSelection();
    if (!item.IsOk()) {
        services_.say().speak(_("No task selected."));
        return;
    }
    auto info = Lookup(item);
    if (!info) return;
    services_.say().speak(tasks::progress_text(all_tasks_loaded.at(info->task), info->row(), today(), _));
}

void TreeTasksDialog::OnCtrlP() {
    task_guarded("speaking a task's progress", [&] { SpeakProgress(); });
}

void TreeTasksDialog::OnShowStats() {
    task_guarded("showing the statistics", [&] {
        // The same text is spoken and shown, and speaking comes first because the message box
        // holds up the code until it is closed.
        const std::string text = tasks::stats_text(services_.score().get_current_stats(), _);
        services_.say().speak(text);
        wxMessageBox(W(text), W(_("My Gamification Stats")), wxOK | wxICON_INFORMATION, this);
    });
}

// ---- keys --------------------------------------------------------------------------------------------

void TreeTasksDialog::OnTreeKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_SPACE: {
            wxDataViewItem item = tlc->GetSelection();
            if (item.IsOk()) ToggleItemStatus(item);
            // Returning without Skip ends the handling here, so the tree does not also act on
            // Space itself.
            return;
        }
        case WXK_DELETE:
            OnDeleteTask();
            return;
        default:
            // All other keys are passed on; without this the arrow keys would no longer move
            // through the tree.
            event.Skip();
    }
}

}  // namespace orvane::ui
