// The task tree as its user meets it: the rows it reads from the task files, Space, Delete,
// Ctrl+P and the menu key arriving at the tree, status changes with their points and sounds,
// a change racing the reminder service, the context menu, editing and deleting.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "common/json_format.h"
#include "task_dialog_fixture.h"
#include "ui/core/accessibility.h"
#include "ui/tasks/task_editor_dialog.h"
#include "ui/tasks/task_tree_dialog.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using ui::TreeTasksDialog;

namespace {

using Texts = std::vector<std::string>;

class Tree : public TreeTasksDialog {
public:
    using TreeTasksDialog::TreeTasksDialog;
    std::vector<Texts> menus;  // the labels of each menu shown
    int choose = wxID_NONE;    // the command chosen from the next menu

protected:
    void ShowMenu(wxMenu& menu) override {
        Texts labels;
        for (const wxMenuItem* item : menu.GetMenuItems()) labels.push_back(item->GetItemLabelText().utf8_string());
        menus.push_back(labels);
        if (choose != wxID_NONE) {
            wxCommandEvent command(wxEVT_MENU, choose);
            command.SetEventObject(this);
            ProcessWindowEvent(command);
        }
    }
};

Texts row_texts(const TreeTasksDialog& tree, const wxDataViewItem& item) {
    Texts out;
    for (unsigned c = 0; c < 6; ++c) out.push_back(tree.tlc->GetItemText(item, c).utf8_string());
    return out;
}

TaskRecord step(const std::string& name, const std::string& status, TaskRecord more = TaskRecord::object()) {
    TaskRecord s = {{"name", name}, {"status", status}};
    for (auto& [k, v] : more.items()) s[k] = v;
    return s;
}

// Answers the note dialog with `note` (OK) and every question with `yes`.
void answer_with(ModalResponder& user, const std::string& note, bool yes = true) {
    user.answer = [note, yes](wxDialog* d) {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(d)) {
            entry->SetValue(wxString::FromUTF8(note));
            return wxID_OK;
        }
        return yes ? wxID_YES : wxID_NO;
    };
}

using TreeTest = TaskDialogTest;

TEST_F(TreeTest, RowsShowEveryTaskInDateOrderWithItsSteps) {
    put_task(task("Later", {{"target_date", "2024-05-16"}, {"deadline", "2024-05-20"}}));
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed"), step("Rake", "pending")}},
                             {"status", "in_progress"},
                             {"sound_file", "/home/ann/bell.wav"}}));
    put_task(task("Done", {{"time", "08:00:00"}, {"status", "completed"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    EXPECT_EQ(tree.GetTitle(), "Manage Reminder Tasks");
    EXPECT_TRUE(played().empty());
    EXPECT_TRUE(spoken().empty());
    ASSERT_EQ(tree.all_tasks_loaded.size(), 3u);
    EXPECT_EQ(tree.item_map.size(), 5u);
    EXPECT_EQ(row_texts(tree, tree.FindRow(0)), (Texts{"Done", "-", "COMPLETED", "100%", "08:00:00", ""}));
    EXPECT_EQ(row_texts(tree, tree.FindRow(1)), (Texts{"Garden", "-", "IN_PROGRESS", "50%", "09:00:00", "bell.wav"}));
    EXPECT_EQ(row_texts(tree, tree.FindRow(1, 1)), (Texts{"Rake", "", "PENDING", "", "", ""}));
    EXPECT_EQ(row_texts(tree, tree.FindRow(2)), (Texts{"Later", "2024-05-20", "PENDING", "0%", "5 Days Left", ""}));
    EXPECT_TRUE(tree.tlc->IsExpanded(tree.FindRow(1)));
    EXPECT_FALSE(tree.tlc->IsExpanded(tree.FindRow(0)));
    EXPECT_FALSE(tree.tlc->GetSelection().IsOk());
    EXPECT_EQ(ui::get_accessible_name(tree.tlc->GetDataView()), "Tree View: Projects & Subtasks (Right-click for options)");
}

TEST_F(TreeTest, KeysArriveAtTheTreeSpaceDeleteCtrlPAndTheMenuKey) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "pending"), step("Rake", "pending")}}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    wxWindow* view = tree.tlc->GetDataView();

    // Nothing selected (the tree selects its first row when it takes the focus): Space does
    // nothing, Ctrl+P says so.
    view->SetFocus();
    pump_events();
    tree.tlc->UnselectAll();
    press_key(view, GDK_KEY_space);
    press_key(view, GDK_KEY_p, GDK_CONTROL_MASK);
    EXPECT_EQ(spoken(), Texts{"No task selected."});
    EXPECT_TRUE(played().empty());

    forget();
    tree.tlc->Select(tree.FindRow(0, 0));
    press_key(view, GDK_KEY_space);
    EXPECT_EQ(spoken(), Texts{"Task Complete. +25 XP."});
    EXPECT_EQ(played(), Texts{"confirm.wav"});
    EXPECT_EQ(read_task(file("Garden.orv"))["status"], "in_progress");

    // Ctrl+P from a button speaks the tree's row.
    forget();
    tree.tlc->Select(tree.FindRow(0, 0));
    press_key(tree.btn_stats, GDK_KEY_p, GDK_CONTROL_MASK);
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_EQ(spoken()[0].rfind("Subtask: Dig. Status: completed. Done at 12:00. ", 0), 0u) << spoken()[0];

    // The menu key opens the selected row's menu; Delete asks before deleting.
    tree.tlc->Select(tree.FindRow(0, 1));
    press_key(view, GDK_KEY_Menu);
    EXPECT_EQ(tree.menus, (std::vector<Texts>{{"Mark as Completed", "Mark as Pending", "Delete"}}));
    ModalResponder user;
    press_key(view, GDK_KEY_Delete);
    EXPECT_EQ(user.messages, Texts{"Delete this subtask?"});
    EXPECT_EQ(read_task(file("Garden.orv"))["subtasks"].size(), 2u);
    tree.Hide();
}

TEST_F(TreeTest, CompletingStepsAndTheProjectEarnsAndSaysPoints) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed"), step("Rake", "pending")}},
                             {"status", "in_progress"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    ModalResponder user;
    answer_with(user, "  planted the roses  ");
    Texts said_before_note;
    auto answer = user.answer;
    user.answer = [&](wxDialog* d) {
        said_before_note = spoken();
        return answer(d);
    };

    // The last step completes the project: its note is asked, then the change is stored with
    // it, and the step's points and the project's, which count the note's words, are said.
    tree.ToggleItemStatus(tree.FindRow(0, 1));
    EXPECT_EQ(user.titles, Texts{"Task Completed!"});
    EXPECT_EQ(said_before_note, Texts{});
    EXPECT_EQ(spoken(), (Texts{"Task Complete. +25 XP.", "Task Complete. +500 XP."}));
    EXPECT_EQ(points->get_current_stats(), (std::tuple<long long, long long, long long, std::string>{525, 2, 3, "Novice"}));
    EXPECT_EQ(played(), Texts{"confirm.wav"});
    TaskRecord stored = read_task(file("Garden.orv"));
    EXPECT_EQ(stored["status"], "completed");
    EXPECT_EQ(stored["completion_note"], "planted the roses");
    EXPECT_FALSE(stored.contains("completed_at"));
    EXPECT_EQ(stored["subtasks"][1]["completed_at"], "2024-05-15T12:00:00");

    // Re-opened (Yes), then completed on its own row: the note first, then the project's
    // points, which count its words.
    answer_with(user, "  planted the roses  ");
    forget();
    tree.ToggleItemStatus(tree.FindRow(0));
    EXPECT_EQ(read_task(file("Garden.orv"))["status"], "in_progress");
    EXPECT_EQ(user.messages, Texts{"Re-open this completed project?"});
    tree.ToggleItemStatus(tree.FindRow(0));
    EXPECT_EQ(spoken(), (Texts{"Project 'Garden' re-opened.", "Task Complete. +500 XP."}));
    EXPECT_EQ(played(), (Texts{"confirm.wav", "confirm.wav"}));
    EXPECT_EQ(points->get_current_stats(), (std::tuple<long long, long long, long long, std::string>{1025, 3, 6, "Novice"}));

    // A step of the completed project is refused.
    forget();
    tree.ToggleItemStatus(tree.FindRow(0, 0));
    EXPECT_EQ(played(), Texts{"error.wav"});
    EXPECT_EQ(spoken(), Texts{"Parent project is completed. Re-open project to change subtasks."});

    // My Rank says the statistics and shows them.
    forget();
    user.titles.clear();
    user.messages.clear();
    wxCommandEvent click(wxEVT_BUTTON, tree.btn_stats->GetId());
    tree.btn_stats->GetEventHandler()->ProcessEvent(click);
    const std::string stats = "Rank: Novice\nXP: 1025\nTasks Completed: 3\nWords Written: 6";
    EXPECT_EQ(spoken(), Texts{stats});
    EXPECT_EQ(user.titles, Texts{"My Gamification Stats"});
    EXPECT_EQ(user.messages, Texts{stats});
}

// A status change shows its own task's file anew in that task's rows and leaves every other
// row as it is; when the file no longer fits the rows, the whole tree is read anew.
TEST_F(TreeTest, AStatusChangeUpdatesOnlyItsTasksRows) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "pending"), step("Rake", "pending")}},
                             {"status", "in_progress"}}));
    put_task(task("Later", {{"target_date", "2024-05-16"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    const wxDataViewItem garden = tree.FindRow(0), dig = tree.FindRow(0, 0), rake = tree.FindRow(0, 1),
                         later = tree.FindRow(1);
    auto change_on_disk = [&](size_t task, const std::function<void(TaskRecord&)>& change) {
        ASSERT_EQ(reminders::update_task_file(tree.all_tasks_loaded.at(task), [&](TaskRecord& r) {
                      change(r);
                      return true;
                  }),
                  reminders::UpdateResult::written);
    };
    change_on_disk(1, [](TaskRecord& r) { r["status"] = "completed"; });

    tree.tlc->Select(dig);
    tree.ToggleItemStatus(dig);
    EXPECT_EQ(row_texts(tree, dig), (Texts{"Dig", "", "COMPLETED", "", "", ""}));
    EXPECT_EQ(row_texts(tree, garden), (Texts{"Garden", "-", "IN_PROGRESS", "50%", "09:00:00", ""}));
    EXPECT_EQ(row_texts(tree, rake), (Texts{"Rake", "", "PENDING", "", "", ""}));
    EXPECT_EQ(tree.FindRow(0), garden);
    EXPECT_EQ(tree.FindRow(0, 1), rake);
    EXPECT_EQ(tree.FindRow(1), later);
    EXPECT_EQ(row_texts(tree, later)[2], "PENDING");
    EXPECT_EQ(tree.tlc->GetSelection(), dig);
    EXPECT_TRUE(tree.tlc->IsExpanded(garden));
    EXPECT_EQ(tree.all_tasks_loaded.at(0)["subtasks"][0]["status"], "completed");

    // A step added on disk meanwhile: the tree is read anew, Later's change with it.
    change_on_disk(0, [](TaskRecord& r) { r["subtasks"].push_back(step("Water", "pending")); });
    tree.ToggleItemStatus(rake);
    ASSERT_EQ(tree.tlc->GetChildCount(tree.FindRow(0)), 3);
    EXPECT_EQ(row_texts(tree, tree.FindRow(0, 1)), (Texts{"Rake", "", "COMPLETED", "", "", ""}));
    EXPECT_EQ(row_texts(tree, tree.FindRow(0, 2)), (Texts{"Water", "", "PENDING", "", "", ""}));
    EXPECT_EQ(row_texts(tree, tree.FindRow(0))[3], "66%");
    EXPECT_EQ(row_texts(tree, tree.FindRow(1))[2], "COMPLETED");
}

TEST_F(TreeTest, ACompletedProjectIsStoredWithItsNoteInOneWriteNewKeysLast) {
    // An older record, stored before the store stamped its saves.
    TaskRecord older = task("Garden");
    const fs::path path = file("Garden.orv");
    fs::create_directories(path.parent_path());
    write_text(path, older.dump(4));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    ModalResponder user;
    answer_with(user, "planted the roses");
    tree.ToggleItemStatus(tree.FindRow(0));

    const TaskRecord stored = read_task(path);
    Texts keys, want;
    for (const auto& [key, value] : stored.items()) keys.push_back(key);
    for (const auto& [key, value] : older.items()) want.push_back(key);
    for (const char* added : {"original_filename", "completed_at", "completion_note", "created_at_utc", "updated_at_utc"})
        want.push_back(added);
    EXPECT_EQ(keys, want);
    EXPECT_EQ(stored["completion_note"], "planted the roses");
    EXPECT_EQ(spoken(), Texts{"Task Complete. +500 XP."});
}

TEST_F(TreeTest, AChangeIsMadeOnTheFileAsTheReminderServiceLeftIt) {
    put_task(task("Trip", {{"status", "completed"}, {"enable_advanced_reminders", true},
                           {"advanced_reminder_intervals_days", {7, 1}}}));
    put_task(task("Thesis", {{"deadline", "2024-05-16"}, {"time", "10:00:00"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    ASSERT_EQ(tree.all_tasks_loaded.at(0)["task_name"], "Trip");

    // The reminder service writes its marks while the question and then the note are open.
    auto reminder_writes = [&](TaskRecord marks) {
        EXPECT_EQ(reminders::update_task_file(tree.all_tasks_loaded.at(0), [&](TaskRecord& r) {
                      for (auto& [k, v] : marks.items()) r[k] = v;
                      return true;
                  }),
                  reminders::UpdateResult::written);
    };
    ModalResponder user;
    user.answer = [&](wxDialog* d) {
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(d)) {
            reminder_writes({{"sent_advanced_reminders", {1}}});
            entry->SetValue("packed");
            return wxID_OK;
        }
        reminder_writes({{"notified_final", true}});
        return wxID_YES;
    };
    tree.ToggleItemStatus(tree.FindRow(0));  // re-opened
    EXPECT_EQ(read_task(file("Trip.orv"))["status"], "in_progress");
    tree.ToggleItemStatus(tree.FindRow(0));  // completed, with a note
    EXPECT_EQ(user.titles, (Texts{"Confirm", "Task Completed!"}));
    TaskRecord trip = read_task(file("Trip.orv"));
    EXPECT_EQ(trip["status"], "completed");
    EXPECT_EQ(trip["completion_note"], "packed");
    EXPECT_EQ(trip["notified_final"], true);
    EXPECT_EQ(trip["sent_advanced_reminders"], TaskRecord({1}));

    // A day later the reminder service abandons the overdue project the tree still shows as
    // pending: Space is refused for what the file says, and the mark is not undone.
    set_now(std::chrono::local_days(ymd(2024, 5, 17)) + std::chrono::hours(9));
    reminders::run_reminder_pass();
    ASSERT_EQ(read_task(file("Thesis.orv"))["status"], "abandoned");
    ASSERT_EQ(tree.all_tasks_loaded.at(1)["status"], "pending");
    forget();
    user.answer = nullptr;
    tree.ToggleItemStatus(tree.FindRow(1));
    EXPECT_EQ(read_task(file("Thesis.orv"))["status"], "abandoned");
    EXPECT_EQ(spoken(), Texts{"This task is abandoned and frozen."});
    EXPECT_EQ(played(), Texts{"error.wav"});
}

TEST_F(TreeTest, TheMenuActsOnTheRowItWasOpenedForWithOneHandler) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "pending"), step("Rake", "pending")}}}));
    put_task(task("Old", {{"status", "abandoned"}, {"target_date", "2024-05-16"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.OnContextMenu(tree.FindRow(1));
    tree.OnContextMenu(tree.FindRow(0));
    tree.OnContextMenu(tree.FindRow(0, 0));
    EXPECT_EQ(tree.menus, (std::vector<Texts>{{"Delete"},
                                              {"Mark Project Completed", "Abandon Project (Freeze)", "Delete"},
                                              {"Mark as Completed", "Mark as Pending", "Delete"}}));

    // After three menus, a command runs once, on the row of its own menu.
    ModalResponder user;
    answer_with(user, "");
    tree.choose = tasks::MARK_COMPLETED;
    tree.OnContextMenu(tree.FindRow(0, 1));
    EXPECT_EQ(played(), Texts{"confirm.wav"});
    TaskRecord garden = read_task(file("Garden.orv"));
    EXPECT_EQ(garden["subtasks"][1]["status"], "completed");
    EXPECT_EQ(garden["subtasks"][0]["status"], "pending");
    EXPECT_EQ(garden["status"], "in_progress");
    EXPECT_TRUE(spoken().empty()) << "the menu awards no points";

    // Abandon, declined and then agreed.
    answer_with(user, "", false);
    tree.choose = tasks::ABANDON_PROJECT;
    tree.OnContextMenu(tree.FindRow(0));
    EXPECT_EQ(read_task(file("Garden.orv"))["status"], "in_progress");
    answer_with(user, "", true);
    tree.OnContextMenu(tree.FindRow(0));
    EXPECT_EQ(read_task(file("Garden.orv"))["status"], "abandoned");
    EXPECT_EQ(user.titles.back(), "Confirm Abandon");

    // Delete from the menu deletes the menu's row, whatever was selected before.
    tree.tlc->Select(tree.FindRow(1));
    tree.choose = tasks::DELETE_ROW;
    tree.OnContextMenu(tree.FindRow(0));
    EXPECT_FALSE(fs::exists(file("Garden.orv")));
    EXPECT_TRUE(fs::exists(file("Old.orv")));
    EXPECT_EQ(played().back(), "delete.wav");
}

TEST_F(TreeTest, EditingOpensTheProjectUnderItsLocksAndACancelledEditChangesNothing) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "pending")}}}));
    put_task(task("Overdue", {{"deadline", "2024-05-14"}, {"target_date", "2024-05-16"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    const TaskRecord garden = tree.all_tasks_loaded.at(0);

    ModalResponder user;
    user.answer = [](wxDialog* d) {
        auto* editor = dynamic_cast<ui::AddTaskDialog*>(d);
        if (!editor) return wxID_CANCEL;
        // A description edited in the editor, which is then cancelled.
        editor->current_subtasks[0]["description"] = "changed";
        editor->txt_task_name->SetValue("Renamed");
        return wxID_CANCEL;
    };
    tree.tlc->Select(tree.FindRow(0, 0));
    forget();
    tree.OnEditTask();
    EXPECT_EQ(user.titles, Texts{"Edit Task / Project"});
    EXPECT_EQ(tree.all_tasks_loaded.at(0), garden);
    EXPECT_TRUE(fs::exists(file("Garden.orv")));
    EXPECT_EQ(played(), Texts(4, "button.wav")) << "only the editor's own sounds";

    // Saved in the editor: the tree reads the files again and confirms.
    user.answer = [](wxDialog* d) {
        auto* editor = dynamic_cast<ui::AddTaskDialog*>(d);
        editor->spin_hour->SetValue(17);
        editor->OnSave();
        return editor->GetReturnCode();
    };
    forget();
    tree.tlc->Select(tree.FindRow(0));
    tree.OnEditTask();
    EXPECT_EQ(played().back(), "confirm.wav");
    EXPECT_EQ(tree.all_tasks_loaded.at(0)["time"], "17:00:00");

    forget();
    user.titles.clear();
    tree.tlc->Select(tree.FindRow(1));
    tree.OnEditTask();
    EXPECT_TRUE(user.titles.empty());
    EXPECT_EQ(spoken(), Texts{"This task is overdue and locked."});
    EXPECT_EQ(played(), Texts{"error.wav"});
}

TEST_F(TreeTest, DeletingAStepOrAProjectAfterAskingYes) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed"), step("Rake", "pending")}},
                             {"status", "in_progress"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    ModalResponder user;
    answer_with(user, "", false);
    tree.tlc->Select(tree.FindRow(0, 0));
    tree.OnDeleteTask();
    EXPECT_EQ(read_task(file("Garden.orv"))["subtasks"].size(), 2u);
    EXPECT_TRUE(played().empty());

    answer_with(user, "", true);
    tree.tlc->Select(tree.FindRow(0, 0));
    tree.OnDeleteTask();
    TaskRecord garden = read_task(file("Garden.orv"));
    EXPECT_EQ(garden["subtasks"], TaskRecord({step("Rake", "pending")}));
    EXPECT_EQ(garden["status"], "in_progress") << "not derived again";
    EXPECT_EQ(played(), Texts{"delete.wav"});

    tree.tlc->Select(tree.FindRow(0));
    tree.OnDeleteTask();
    EXPECT_EQ(user.messages.back(), "Delete this entire project/task?");
    EXPECT_FALSE(fs::exists(file("Garden.orv")));
    EXPECT_TRUE(tree.all_tasks_loaded.empty());

    forget();
    tree.OnDeleteTask();  // nothing selected
    EXPECT_TRUE(played().empty());
}

// The row of the project named `name` (and of its step `sub`).
wxDataViewItem row_of(const TreeTasksDialog& tree, const std::string& name, std::optional<size_t> sub = std::nullopt) {
    for (size_t i = 0; i < tree.all_tasks_loaded.size(); ++i)
        if (tree.all_tasks_loaded[i]["task_name"] == name) return tree.FindRow(i, sub);
    return {};
}

// Where the user is: the selected row, which also holds the keyboard cursor and the focus.
std::string place_of(const TreeTasksDialog& tree) {
    const wxDataViewItem selected = tree.tlc->GetSelection();
    if (!selected.IsOk()) return "nothing selected";
    if (tree.tlc->GetDataView()->GetCurrentItem().GetID() != selected.GetID()) return "the cursor elsewhere";
    if (!gtk_widget_is_focus(tree.tlc->GetDataView()->GtkGetTreeView())) return "the focus elsewhere";
    return tree.tlc->GetItemText(selected, 0).utf8_string();
}

TEST_F(TreeTest, AfterEveryChangeTheUserIsOnTheRowTheyChangedOrItsNeighbour) {
    put_task(task("Alpha", {{"target_date", "2024-05-14"}}));
    put_task(task("Beans", {{"time", "10:00:00"}}));
    put_task(task("Garden", {{"time", "11:00:00"},
                             {"subtasks", {step("Dig", "pending"), step("Rake", "pending"), step("Sow", "pending")}}}));
    put_task(task("Later", {{"target_date", "2024-05-16"}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    wxWindow* view = tree.tlc->GetDataView();
    ModalResponder user;
    answer_with(user, "", true);

    // Space, then Space again to take it back: both on the same step.
    tree.tlc->Select(row_of(tree, "Garden", 1));
    press_key(view, GDK_KEY_space);
    EXPECT_EQ(place_of(tree), "Rake");
    EXPECT_EQ(tree.tlc->GetSelection(), row_of(tree, "Garden", 1));
    forget();
    press_key(view, GDK_KEY_p, GDK_CONTROL_MASK);
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_EQ(spoken()[0].rfind("Subtask: Rake. Status: completed", 0), 0u) << spoken()[0];
    press_key(view, GDK_KEY_space);
    EXPECT_EQ(read_task(file("Garden.orv"))["subtasks"][1]["status"], "pending");
    EXPECT_EQ(place_of(tree), "Rake");

    // An edit that moves the project in the order: the user goes with it.
    user.answer = [](wxDialog* d) {
        auto* editor = dynamic_cast<ui::AddTaskDialog*>(d);
        editor->spin_hour->SetValue(8);
        editor->OnSave();
        return editor->GetReturnCode();
    };
    tree.tlc->Select(row_of(tree, "Garden", 2));
    tree.OnEditTask();
    ASSERT_EQ(tree.all_tasks_loaded.at(1)["task_name"], "Garden") << "now before Beans";
    EXPECT_EQ(place_of(tree), "Sow");
    EXPECT_EQ(tree.tlc->GetSelection(), row_of(tree, "Garden", 2));

    // A deleted row leaves the user on the one after it, or on the last one.
    answer_with(user, "", true);
    struct Case {
        const char* what;
        std::string project;
        std::optional<size_t> sub;
        std::string then;
    };
    const std::vector<Case> deletions = {
        {"the last step", "Garden", 2, "Rake"},
        {"a project between others", "Garden", std::nullopt, "Beans"},
        {"the last project", "Later", std::nullopt, "Beans"},
    };
    for (const Case& c : deletions) {
        SCOPED_TRACE(c.what);
        tree.tlc->Select(row_of(tree, c.project, c.sub));
        press_key(view, GDK_KEY_Delete);
        EXPECT_EQ(place_of(tree), c.then);
    }

    // A name changed here and in the file, which also moved it: the saved version kept, the user
    // is on the project under the name it was saved with.
    user.answer = [&](wxDialog* d) {
        auto* editor = dynamic_cast<ui::AddTaskDialog*>(d);
        if (!editor) return int(wxID_YES);  // "Keep Saved Version"
        editor->txt_task_name->SetValue("Beans here");
        TaskRecord outside = read_task(file("Beans.orv"));
        outside["task_name"] = "Broad beans";
        outside["target_date"] = "2024-05-13";
        write_text(file("Beans.orv"), outside.dump(4));
        editor->OnSave();
        return editor->GetReturnCode();
    };
    tree.tlc->Select(row_of(tree, "Beans"));
    tree.OnEditTask();
    ASSERT_TRUE(fs::exists(file("Broad_beans.orv")));
    EXPECT_EQ(place_of(tree), "Broad beans");
    tree.Hide();
}

// A step is the one the user heard, found by its name and its place among steps of that name,
// whatever was added, removed or moved outside; one changed or gone outside is refused aloud,
// the tree read again, and the user left where they were.
TEST_F(TreeTest, SpaceAndDeleteActOnTheStepTheUserHeardOrRefuseAloud) {
    struct Case {
        const char* what;
        Texts steps;                                  // the names, all pending, as the tree reads them
        size_t row;                                   // the row the user acts on
        std::function<void(TaskRecord&)> outside;     // the file's change meanwhile
        unsigned key;
        Texts said;
        Texts stored;                                 // the file's steps afterwards, "name:status"
        const char* above;                            // where Up then goes from the user's row
    };
    auto names = [](Texts order) {
        return [order](TaskRecord& r) {
            TaskRecord steps = TaskRecord::array();
            for (const auto& n : order) {
                const bool done = n.back() == '+';
                steps.push_back(step(done ? n.substr(0, n.size() - 1) : n, done ? "completed" : "pending"));
            }
            r["subtasks"] = steps;
        };
    };
    const std::vector<Case> cases = {
        {"steps swapped", {"Buy paint", "Paint wall"}, 0, names({"Paint wall", "Buy paint"}), GDK_KEY_space,
         {"Task Complete. +25 XP."}, {"Paint wall:pending", "Buy paint:completed"}, "Paint wall"},
        {"a step put in front", {"s1", "s2", "s3"}, 2, names({"s0", "s1", "s2", "s3"}), GDK_KEY_space,
         {"Task Complete. +25 XP."}, {"s0:pending", "s1:pending", "s2:pending", "s3:completed"}, "s2"},
        {"a step put in front, then Delete", {"s1", "s2", "s3"}, 2, names({"s0", "s1", "s2", "s3"}), GDK_KEY_Delete,
         {}, {"s0:pending", "s1:pending", "s2:pending"}, "s1"},
        {"the second of two of one name", {"Coat", "Coat", "Sand"}, 1, names({"Sand", "Coat", "Coat"}),
         GDK_KEY_space, {"Task Complete. +25 XP."}, {"Sand:pending", "Coat:pending", "Coat:completed"}, "Coat"},
        {"the step completed outside", {"Buy paint", "Paint wall"}, 0, names({"Buy paint+", "Paint wall"}),
         GDK_KEY_space, {"The step 'Buy paint' was changed elsewhere; the list is read again."},
         {"Buy paint:completed", "Paint wall:pending"}, "Walls"},
        {"the step completed outside, then Delete", {"Buy paint", "Paint wall"}, 0,
         names({"Buy paint+", "Paint wall"}), GDK_KEY_Delete,
         {"The step 'Buy paint' was changed elsewhere; the list is read again."},
         {"Buy paint:completed", "Paint wall:pending"}, "Walls"},
        {"the step removed outside", {"Buy paint", "Paint wall"}, 0, names({"Paint wall"}), GDK_KEY_space,
         {"The step 'Buy paint' was removed elsewhere; the list is read again."}, {"Paint wall:pending"},
         "Walls"},
        {"the step removed outside, then Delete", {"Buy paint", "Paint wall"}, 0, names({"Paint wall"}),
         GDK_KEY_Delete, {"The step 'Buy paint' was removed elsewhere; the list is read again."},
         {"Paint wall:pending"}, "Walls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord steps = TaskRecord::array();
        for (const auto& n : c.steps) steps.push_back(step(n, "pending"));
        put_task(task("Walls", {{"subtasks", steps}}));
        put_task(task("Yard", {{"time", "10:00:00"}}));
        Tree tree(nullptr, "Manage Reminder Tasks", services);
        tree.Show();
        pump_events();
        ModalResponder user;
        answer_with(user, "", true);
        TaskRecord on_disk = read_task(file("Walls.orv"));
        c.outside(on_disk);
        write_text(file("Walls.orv"), on_disk.dump(4));

        tree.tlc->Select(tree.FindRow(0, c.row));
        tree.tlc->GetDataView()->SetFocus();
        forget();
        press_key(tree.tlc->GetDataView(), c.key);
        EXPECT_EQ(spoken(), c.said);
        Texts stored;
        const TaskRecord walls = read_task(file("Walls.orv"));
        for (const auto& s : walls["subtasks"])
            stored.push_back(s["name"].get<std::string>() + ":" + s["status"].get<std::string>());
        EXPECT_EQ(stored, c.stored);
        if (!c.said.empty() && c.said[0].rfind("The step", 0) == 0) {
            EXPECT_EQ(played(), Texts{"error.wav"});
            // Read again: the rows are the file's, and the user is still on that project.
            EXPECT_EQ(tree.tlc->GetChildCount(tree.FindRow(0)), static_cast<int>(c.stored.size()));
            ASSERT_TRUE(tree.tlc->GetSelection().IsOk());
            EXPECT_EQ(tree.Lookup(tree.tlc->GetSelection())->task, 0u);
        }
        // The keyboard goes on from the user's row, whatever moved under it.
        press_key(tree.tlc->GetDataView(), GDK_KEY_Up);
        EXPECT_EQ(place_of(tree), c.above);
        tree.Hide();
        fs::remove(file("Walls.orv"));
        fs::remove(file("Yard.orv"));
    }
}

// A task whose file went while the tree showed it is said, whatever the user does with it, and
// no question is asked for it first.
TEST_F(TreeTest, ATaskWhoseFileIsGoneIsSaidForEveryAct) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed"), step("Rake", "pending")}},
                             {"status", "in_progress"}}));
    put_task(task("Yard", {{"time", "10:00:00"}}));
    const std::string gone = "The task 'Garden' was removed elsewhere; the list is read again.";
    struct Case {
        const char* what;
        std::optional<size_t> row;
        std::function<void(Tree&)> act;
    };
    const std::vector<Case> cases = {
        {"Space on its last step, which would ask for a note", 1,
         [](Tree& t) { t.ToggleItemStatus(t.tlc->GetSelection()); }},
        {"Space on the project", std::nullopt, [](Tree& t) { t.ToggleItemStatus(t.tlc->GetSelection()); }},
        {"Delete on the project", std::nullopt, [](Tree& t) { t.OnDeleteTask(); }},
        {"Delete on a step", 0, [](Tree& t) { t.OnDeleteTask(); }},
        {"the menu's Mark as Completed", 1,
         [](Tree& t) {
             t.choose = tasks::MARK_COMPLETED;
             t.OnContextMenu(t.tlc->GetSelection());
         }},
        {"Edit", std::nullopt, [](Tree& t) { t.OnEditTask(); }},
    };
    const std::string kept = read_text(file("Garden.orv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(file("Garden.orv"), kept);
        Tree tree(nullptr, "Manage Reminder Tasks", services);
        ASSERT_EQ(tree.all_tasks_loaded.at(0)["task_name"], "Garden");
        fs::remove(file("Garden.orv"));
        ModalResponder user;
        answer_with(user, "note", true);
        tree.tlc->Select(tree.FindRow(0, c.row));
        forget();
        c.act(tree);
        // Delete asks before it looks; nothing else asks anything.
        for (const auto& title : user.titles) EXPECT_EQ(title, "Confirm");
        EXPECT_EQ(spoken(), Texts{gone});
        EXPECT_EQ(played(), Texts{"error.wav"});
        EXPECT_FALSE(fs::exists(file("Garden.orv")));
        ASSERT_EQ(tree.all_tasks_loaded.size(), 1u);
        EXPECT_EQ(tree.all_tasks_loaded[0]["task_name"], "Yard");
    }
}

// The tree's look at its folder: a task file added or removed elsewhere is shown, the user
// staying on their row; a project re-opened shows its steps again, and one the user opened
// stays open when the tree is read anew.
TEST_F(TreeTest, TheTreeFollowsItsFolderAndKeepsProjectsOpen) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed"), step("Rake", "completed")}},
                             {"status", "completed"}}));
    put_task(task("Yard", {{"time", "10:00:00"}, {"subtasks", {step("Mow", "pending")}}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    EXPECT_FALSE(tree.tlc->IsExpanded(tree.FindRow(0)));
    EXPECT_FALSE(tree.tlc->IsExpanded(tree.FindRow(1)));
    tree.tlc->Expand(tree.FindRow(1));
    tree.tlc->Select(tree.FindRow(1, 0));
    tree.tlc->GetDataView()->SetFocus();

    tree.LookAtFolder();  // nothing changed
    EXPECT_EQ(tree.all_tasks_loaded.size(), 2u);

    put_task(task("Attic", {{"time", "08:00:00"}}));
    tree.LookAtFolder();
    ASSERT_EQ(tree.all_tasks_loaded.size(), 3u);
    EXPECT_EQ(tree.all_tasks_loaded[0]["task_name"], "Attic");
    EXPECT_EQ(place_of(tree), "Mow");
    EXPECT_TRUE(tree.tlc->IsExpanded(tree.FindRow(2))) << "opened by the user, still open";

    fs::remove(file("Attic.orv"));
    tree.LookAtFolder();
    ASSERT_EQ(tree.all_tasks_loaded.size(), 2u);
    EXPECT_EQ(place_of(tree), "Mow");
    EXPECT_TRUE(spoken().empty());

    // Garden re-opened: its steps are shown, as a project in progress is when the tree opens.
    ModalResponder user;
    answer_with(user, "", true);
    tree.tlc->Select(tree.FindRow(0));
    tree.ToggleItemStatus(tree.FindRow(0));
    ASSERT_EQ(read_task(file("Garden.orv"))["status"], "in_progress");
    EXPECT_TRUE(tree.tlc->IsExpanded(tree.FindRow(0)));
    tree.Hide();
}

// The open tree's look at tasks changed elsewhere: a task renamed by another copy (its file
// going with its name) keeps the user on it, and what changed under the cursor is said once,
// so the next key acts on what the user heard.
TEST_F(TreeTest, TheLookSaysWhatChangedUnderTheCursorAndFollowsARename) {
    put_task(task("Trip", {{"time", "08:00:00"}}));
    put_task(task("Yard", {{"time", "10:00:00"}, {"subtasks", {step("Mow", "pending"), step("Rake", "pending")}}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    tree.tlc->Select(row_of(tree, "Trip"));
    tree.tlc->GetDataView()->SetFocus();
    auto outside = [&](const char* name, const std::function<void(TaskRecord&)>& change) {
        TaskRecord r = read_task(file(name));
        change(r);
        write_text(file(name), r.dump(4));
    };

    TaskRecord trip = read_task(file("Trip.orv"));
    trip["task_name"] = "Voyage";
    write_text(file("Voyage.orv"), trip.dump(4));
    fs::remove(file("Trip.orv"));
    forget();
    tree.LookAtFolder();
    EXPECT_EQ(place_of(tree), "Voyage");
    EXPECT_EQ(spoken(), Texts{"Trip: renamed elsewhere to Voyage."});

    tree.tlc->Expand(row_of(tree, "Yard"));
    tree.tlc->Select(row_of(tree, "Yard", 0));
    struct Case {
        std::function<void()> outside;
        std::string said, then;
    };
    const Case cases[] = {
        {[&] { outside("Yard.orv", [](TaskRecord& r) { r["subtasks"][0]["status"] = "completed"; }); },
         "Mow: completed elsewhere.", "Mow"},
        {[&] { outside("Yard.orv", [](TaskRecord& r) { r["subtasks"][0]["status"] = "pending"; }); },
         "Mow: set back to pending elsewhere.", "Mow"},
        {[&] { outside("Yard.orv", [](TaskRecord& r) { r["subtasks"].erase(0); }); }, "Mow was removed elsewhere.",
         "Rake"},
        {[] {}, "", "Rake"},  // said once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        c.outside();
        forget();
        tree.LookAtFolder();
        EXPECT_EQ(spoken(), c.said.empty() ? Texts{} : Texts{c.said});
        EXPECT_EQ(place_of(tree), c.then);
    }
    tree.Hide();
}

// A menu command on what changed elsewhere while the menu was open says why it changes nothing:
// a project abandoned meanwhile, or steps the user never heard for Mark Project Completed.
TEST_F(TreeTest, AMenuCommandOnAProjectChangedMeanwhileSaysWhy) {
    struct Case {
        tasks::MenuCommand command;
        bool on_step;
        std::function<void(TaskRecord&)> outside;
        std::string said;
    };
    const Case cases[] = {
        {tasks::MARK_COMPLETED, true, [](TaskRecord& r) { r["status"] = "abandoned"; },
         "This task is abandoned and frozen."},
        {tasks::MARK_PENDING, true, [](TaskRecord& r) { r["status"] = "abandoned"; },
         "This task is abandoned and frozen."},
        {tasks::MARK_PROJECT_COMPLETED, false, [](TaskRecord& r) { r["subtasks"].push_back(step("Paint", "pending")); },
         "The steps of 'Walls' were changed elsewhere; nothing was completed. The list is read again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        put_task(task("Walls", {{"subtasks", {step("Dig", "completed"), step("Call", "pending")}},
                                {"status", "in_progress"}}));
        Tree tree(nullptr, "Manage Reminder Tasks", services);
        const auto info = tree.Lookup(c.on_step ? tree.FindRow(0, 1) : tree.FindRow(0));
        ASSERT_TRUE(info.has_value());
        TaskRecord r = read_task(file("Walls.orv"));
        c.outside(r);
        write_text(file("Walls.orv"), r.dump(4));
        const std::string before = read_text(file("Walls.orv"));
        ModalResponder user;
        answer_with(user, "", true);
        forget();
        tree.OnMenuAction(c.command, *info);
        EXPECT_EQ(spoken(), Texts{c.said});
        EXPECT_EQ(played(), Texts{"error.wav"});
        EXPECT_EQ(read_text(file("Walls.orv")), before) << "nothing changed";
    }
}

// A task file caught half-written (a sync client, another copy mid-write) is no task removed:
// its rows stay as heard and the user on them; once whole, the file is shown as it is then.
TEST_F(TreeTest, ATaskFileCaughtHalfWrittenKeepsItsRowsAndTheUserOnThem) {
    put_task(task("Garden", {{"subtasks", {step("Dig", "completed")}}, {"status", "completed"}}));
    put_task(task("Yard", {{"time", "10:00:00"}, {"subtasks", {step("Mow", "pending")}}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    tree.tlc->Expand(tree.FindRow(1));
    tree.tlc->Select(tree.FindRow(1, 0));
    tree.tlc->GetDataView()->SetFocus();

    TaskRecord yard = read_task(file("Yard.orv"));
    write_text(file("Yard.orv"), "{\"task_name\": \"Ya");
    tree.LookAtFolder();
    ASSERT_EQ(tree.all_tasks_loaded.size(), 2u);
    EXPECT_EQ(place_of(tree), "Mow");
    // Acted on meanwhile: refused, and the user stays on the step they heard.
    forget();
    press_key(tree.tlc->GetDataView(), GDK_KEY_space);
    EXPECT_EQ(spoken(), Texts{"The task 'Yard' cannot be read; nothing was changed."});
    ASSERT_EQ(tree.all_tasks_loaded.size(), 2u);
    EXPECT_EQ(place_of(tree), "Mow");
    forget();

    yard["subtasks"][0]["name"] = "Mow the lawn";
    write_text(file("Yard.orv"), yard.dump(4));
    tree.LookAtFolder();
    ASSERT_EQ(tree.all_tasks_loaded.size(), 2u);
    EXPECT_EQ(place_of(tree), "Mow the lawn");
    EXPECT_EQ(spoken(), Texts{"Mow: renamed elsewhere to Mow the lawn."}) << "the row under the cursor, said once";
    forget();
    tree.LookAtFolder();
    EXPECT_TRUE(spoken().empty());
    tree.Hide();
}

// A question of a change open while another copy of the program changes the same task: the
// answer is taken on the file as it is then. Nothing is completed or scored that the user did
// not see, and a typed note is not dropped without a word.
TEST_F(TreeTest, AnAnswerIsTakenOnTheFileAsAnotherCopyLeftIt) {
    const TaskRecord all_done = task("Walls", {{"subtasks", {step("Buy paint", "completed")}},
                                               {"status", "completed"},
                                               {"completed_at", "2024-05-14T10:00:00"}});
    struct Case {
        const char* what;
        TaskRecord task;
        std::function<void(TaskRecord&)> meanwhile;  // while the question is open
        Texts said;
        std::string status;
        std::string note;  // the stored note afterwards
    };
    const std::vector<Case> cases = {
        {"re-opened elsewhere while asked to re-open", all_done,
         [](TaskRecord& r) { r["status"] = "in_progress"; },
         {"The task 'Walls' was changed elsewhere; the list is read again."}, "in_progress", ""},
        {"completed elsewhere while the note was asked", task("Walls"),
         [](TaskRecord& r) { r["status"] = "completed"; },
         {"The project 'Walls' was completed elsewhere; your note was kept."}, "completed", "Went well"},
        {"completed elsewhere with a note of its own", task("Walls"),
         [](TaskRecord& r) {
             r["status"] = "completed";
             r["completion_note"] = "Theirs";
         },
         {"The project 'Walls' was completed elsewhere with a note of its own; your note was not stored."},
         "completed", "Theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_task(c.task);
        Tree tree(nullptr, "Manage Reminder Tasks", services);
        ModalResponder user;
        user.answer = [&](wxDialog* d) {
            TaskRecord r = read_task(file("Walls.orv"));
            c.meanwhile(r);
            write_text(file("Walls.orv"), r.dump(4));
            if (auto* entry = dynamic_cast<wxTextEntryDialog*>(d)) {
                entry->SetValue("Went well");
                return wxID_OK;
            }
            return wxID_YES;
        };
        tree.tlc->Select(tree.FindRow(0));
        forget();
        tree.ToggleItemStatus(tree.FindRow(0));
        EXPECT_EQ(user.titles.size(), 1u);
        EXPECT_EQ(spoken(), c.said) << "no points for what another copy did";
        const TaskRecord stored = read_task(file("Walls.orv"));
        EXPECT_EQ(stored["status"], c.status);
        EXPECT_EQ(json::string_or(stored, "completion_note", ""), c.note);
        EXPECT_EQ(tree.all_tasks_loaded.at(0)["status"], c.status) << "read again";
        EXPECT_EQ(std::get<0>(services.score().get_current_stats()), 0);
        fs::remove(file("Walls.orv"));
    }
}

// After a refusal the user is on the step they heard as the file holds it now, not on another
// of its name, so the next Space acts on that step; and an open tree shows a task changed
// elsewhere at its next look, the user staying on their step.
TEST_F(TreeTest, TheUserStaysOnTheStepTheyHeardWhateverMovedAroundIt) {
    const TaskRecord mum = step("Call", "pending", {{"description", "mum"}});
    const TaskRecord dad = step("Call", "pending", {{"description", "dad"}});
    put_task(task("Walls", {{"subtasks", {mum, dad}}}));
    Tree tree(nullptr, "Manage Reminder Tasks", services);
    tree.Show();
    pump_events();
    ModalResponder user;
    answer_with(user, "", true);
    tree.tlc->Expand(tree.FindRow(0));
    tree.tlc->Select(tree.FindRow(0, 0));
    tree.tlc->GetDataView()->SetFocus();

    // Mum's call completed and moved below Dad's elsewhere.
    TaskRecord r = read_task(file("Walls.orv"));
    TaskRecord mum_done = mum;
    mum_done["status"] = "completed";
    r["subtasks"] = {dad, mum_done};
    write_text(file("Walls.orv"), r.dump(4));
    forget();
    press_key(tree.tlc->GetDataView(), GDK_KEY_space);
    EXPECT_EQ(spoken(), Texts{"The step 'Call' was changed elsewhere; the list is read again."});
    ASSERT_TRUE(tree.Lookup(tree.tlc->GetSelection()).has_value());
    EXPECT_EQ(tree.Lookup(tree.tlc->GetSelection())->sub_index, 1u);
    forget();
    press_key(tree.tlc->GetDataView(), GDK_KEY_space);
    EXPECT_EQ(spoken(), Texts{"Subtask 'Call' marked as pending."});
    TaskRecord stored = read_task(file("Walls.orv"));
    EXPECT_EQ(stored["subtasks"][0], dad) << "Dad's call untouched";
    EXPECT_EQ(stored["subtasks"][1]["description"], "mum");
    EXPECT_EQ(stored["subtasks"][1]["status"], "pending");

    // Changed outside, no file added or removed: shown at the next look, on the same step.
    stored["subtasks"] = {stored["subtasks"][1], step("Paint", "pending"), stored["subtasks"][0]};
    stored["subtasks"][2]["status"] = "completed";
    write_text(file("Walls.orv"), stored.dump(4));
    tree.LookAtFolder();
    ASSERT_EQ(tree.all_tasks_loaded.at(0)["subtasks"].size(), 3u);
    EXPECT_EQ(row_texts(tree, tree.FindRow(0, 2)), (Texts{"Call (*)", "", "COMPLETED", "", "", ""}));
    EXPECT_EQ(tree.Lookup(tree.tlc->GetSelection())->sub_index, 0u) << "still on Mum's call";
    tree.Hide();
}

}  // namespace
