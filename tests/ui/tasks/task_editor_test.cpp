// The task editor as its user meets it: what it opens with, how its controls follow one
// another, its step list, and what Save stores or refuses.
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <gdk/gdkkeysyms.h>
#include <wx/msgdlg.h>

#include "key_press.h"
#include "task_dialog_fixture.h"
#include "ui/core/accessibility.h"
#include "ui/tasks/task_editor_dialog.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using ui::AddTaskDialog;

namespace {

using Texts = std::vector<std::string>;
const Texts kButton = {"button.wav"};

// The editor with its file dialog replaced: ChooseSoundFile returns chosen at once, so
// OnBrowseSound runs without a window to answer. An empty chosen stands for a dialog left without
// a file. The count tells whether the dialog was asked for, even when the sound field stays as it
// was.
class Editor : public AddTaskDialog {
public:
    using AddTaskDialog::AddTaskDialog;
    std::optional<wxString> chosen;  // what the file dialog gives
    int file_dialogs = 0;

protected:
    std::optional<wxString> ChooseSoundFile() override {
        ++file_dialogs;
        return chosen;
    }
};

std::vector<std::string> rows(const wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

// Selecting in a wxRadioBox from code raises no event, so the handler is called by hand. Without
// that call the panels would still follow the earlier choice.
void choose_repetition(AddTaskDialog& dlg, int index) {
    dlg.rb_repetition->SetSelection(index);
    dlg.OnRepetitionTypeChange();
}

using EditorTest = TaskDialogTest;

TEST_F(EditorTest, ANewTaskOpensAtTheCurrentTimeWithTheDependentControlsInLine) {
    // The time has seconds other than zero, which tells a dropped second from a copied one:
    // 09:41:27 must open as 9, 41 and 0.
    set_now(std::chrono::local_days(ymd(2024, 5, 15)) + std::chrono::hours(9) + std::chrono::minutes(41) +
            std::chrono::seconds(27));
    Editor dlg(nullptr, "Add New Task", std::nullopt, ymd(2025, 12, 24), services);
    EXPECT_EQ(dlg.GetTitle(), "Add New Task");
    // The outer parentheses are needed: braces don't shield commas from the preprocessor, and the
    // macro would see too many arguments.
    EXPECT_EQ((std::array{dlg.spin_hour->GetValue(), dlg.spin_minute->GetValue(), dlg.spin_second->GetValue()}),
              (std::array{9, 41, 0}));
    EXPECT_EQ(dlg.rb_repetition->GetSelection(), 0);
    EXPECT_FALSE(dlg.chk_enable_deadline->IsChecked());
    EXPECT_FALSE(dlg.dp_deadline->IsEnabled());
    EXPECT_TRUE(dlg.spin_hour->IsEnabled());
    EXPECT_FALSE(dlg.weekly_panel->IsShown());
    EXPECT_TRUE(dlg.adv_reminders_panel->IsShown());
    EXPECT_FALSE(dlg.intervals_panel->IsShown());
    EXPECT_EQ(dlg.lb_subtasks->GetCount(), 0u);
    // The filling's own sound, then the repetition, the advance reminders and the deadline.
    EXPECT_EQ(played(), Texts(4, "button.wav"));
    // No record was passed in, so there is none to hold; in an edit, task_data equals the record
    // the editor was given.
    EXPECT_TRUE(dlg.task_data.empty());

    // Seven days, Monday first; four repetitions side by side.
    ASSERT_EQ(dlg.clb_repetition_days->GetCount(), 7u);
    EXPECT_EQ(dlg.clb_repetition_days->GetString(0), "Monday");
    EXPECT_EQ(dlg.clb_repetition_days->GetString(6), "Sunday");
    EXPECT_EQ(dlg.rb_repetition->GetColumnCount(), 4u);

    // Every field is named for a screen reader by the label before it.
    for (auto [control, name] : {std::pair<wxWindow*, const char*>{dlg.txt_task_name, "Task Name:"},
                                 {dlg.spin_hour, "Hour:"}, {dlg.spin_minute, "Minute:"}, {dlg.spin_second, "Second:"},
                                 {dlg.txt_sound_file, "Reminder Sound"}, {dlg.lb_subtasks, "Subtasks (Optional)"},
                                 {dlg.txt_subtask_input, "Enter subtask..."}})
        EXPECT_EQ(ui::get_accessible_name(control), name);
}

TEST_F(EditorTest, ControlsFollowTheDeadlineRepetitionAndAdvanceChoices) {
    Editor dlg(nullptr, "Add New Task", std::nullopt, std::nullopt, services);
    // An hour that is not the clock's 12, so that the check after the deadline has gone on and off
    // shows the value was kept and not filled in afresh.
    dlg.spin_hour->SetValue(7);
    forget();

    // Setting a check box from code sends no event either, so each change in this test is followed
    // by a direct call of its handler. One sound is expected from each call of OnToggleDeadline,
    // two in all.
    dlg.chk_enable_deadline->SetValue(true);
    dlg.OnToggleDeadline();
    EXPECT_TRUE(dlg.dp_deadline->IsEnabled());
    // A task with a deadline has its time fields disabled; they are only locked, not emptied, as
    // the hour of 7 shows further down.
    EXPECT_FALSE(dlg.spin_hour->IsEnabled() || dlg.spin_minute->IsEnabled() || dlg.spin_second->IsEnabled());
    dlg.chk_enable_deadline->SetValue(false);
    dlg.OnToggleDeadline();
    EXPECT_FALSE(dlg.dp_deadline->IsEnabled());
    EXPECT_TRUE(dlg.spin_second->IsEnabled());
    EXPECT_EQ(dlg.spin_hour->GetValue(), 7);
    EXPECT_EQ(played(), Texts(2, "button.wav"));

    dlg.chk_enable_adv_reminders->SetValue(true);
    dlg.OnToggleAdvancedReminders();
    EXPECT_TRUE(dlg.intervals_panel->IsShown());
    dlg.adv_chk_week->SetValue(true);
    // Entry 2 is Wednesday, as the list starts with Monday at 0. It is ticked while the weekly
    // panel is hidden, and must still be ticked after the panel has been shown and hidden again.
    dlg.clb_repetition_days->Check(2);
    forget();
    dlg.OnCheckboxToggle();
    dlg.OnChecklistboxToggle();
    EXPECT_EQ(played(), Texts(2, "button.wav"));

    // Index 1 is weekly and 2 is monthly. The day list belongs to weekly alone, and the advance
    // reminders to a task that doesn't repeat, so monthly shows neither panel.
    choose_repetition(dlg, 1);
    EXPECT_TRUE(dlg.weekly_panel->IsShown());
    EXPECT_FALSE(dlg.adv_reminders_panel->IsShown());
    choose_repetition(dlg, 2);
    EXPECT_FALSE(dlg.weekly_panel->IsShown());
    EXPECT_FALSE(dlg.adv_reminders_panel->IsShown());
    forget();
    // Back at no repetition two sounds come from one choice: one for the repetition and one for
    // the advance reminders, which are brought into line again. The intervals panel returns with
    // them because its check box is still ticked.
    choose_repetition(dlg, 0);
    EXPECT_EQ(played(), Texts(2, "button.wav"));
    EXPECT_TRUE(dlg.adv_reminders_panel->IsShown());
    EXPECT_TRUE(dlg.intervals_panel->IsShown());
    // Hidden sections keep what was ticked in them.
    EXPECT_TRUE(dlg.chk_enable_adv_reminders->IsChecked());
    EXPECT_TRUE(dlg.adv_chk_week->IsChecked());
    EXPECT_TRUE(dlg.clb_repetition_days->IsChecked(2));
}

TEST_F(EditorTest, SavingANewTaskStoresTheRecordAndEndsWithOk) {
    Editor dlg(nullptr, "Add New Task", std::nullopt, ymd(2025, 3, 14), services);
    // The blanks around the name must go before it is stored: both the record and the file name
    // below are made from plain "Dentist".
    dlg.txt_task_name->SetValue("  Dentist ");
    dlg.spin_hour->SetValue(9);
    dlg.spin_minute->SetValue(30);
    dlg.spin_second->SetValue(0);
    dlg.chk_enable_adv_reminders->SetValue(true);
    dlg.adv_chk_week->SetValue(true);
    dlg.adv_chk_day->SetValue(true);
    dlg.chosen = "/home/ann/bell.wav";
    dlg.OnBrowseSound();
    forget();
    // Set up before OnSave, because a message box would run modally inside that call and wait for
    // an answer. Empty titles afterwards mean that no box came up.
    ModalResponder user;
    dlg.OnSave();
    EXPECT_TRUE(user.titles.empty());
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    EXPECT_TRUE(played().empty());
    EXPECT_TRUE(spoken().empty());

    TaskRecord stored = read_task(file("Dentist.orv"));
    // The expected record starts from the fixture's one-time task and replaces what this dialog
    // sets. The target date is the day passed to the constructor, 14 March 2025, while created_at
    // is the fixture clock's 15 May 2024 at noon; mixing up the two days would show here. The
    // intervals are in days, the week as 7 before the day as 1.
    TaskRecord expected = task("Dentist", {{"time", "09:30:00"},
                                           {"sound_file", "/home/ann/bell.wav"},
                                           {"enable_advanced_reminders", true},
                                           {"advanced_reminder_intervals_days", {7, 1}},
                                           {"target_date", "2025-03-14"},
                                           {"created_at", "2024-05-15T12:00:00"}});
    // The two UTC stamps are taken over from the stored record, so their values are not checked
    // here. The comparison of the dumps covers the rest, and also fails on a field too many or too
    // few.
    expected["created_at_utc"] = stored["created_at_utc"];
    expected["updated_at_utc"] = stored["updated_at_utc"];
    EXPECT_EQ(stored.dump(), expected.dump());
}

// Sends real key presses to the radio group, where the other tests call choose_repetition. This
// way the test also covers the path from the key through the selection to the handler, which must
// have run before Save reads the choice.
TEST_F(EditorTest, AnArrowInTheRepetitionGroupChoosesWhatIsSaved) {
    struct Case {
        std::vector<unsigned> keys;
        std::string stored;
        bool weekly_list;
    };
    // The group runs none, weekly, monthly, yearly, and each case starts at none. One Right gives
    // weekly and two give monthly; Left from the first choice wraps round to the last, yearly;
    // Down followed by Up ends where it began.
    const std::vector<Case> cases = {
        {{GDK_KEY_Right}, "weekly", true},
        {{GDK_KEY_Right, GDK_KEY_Right}, "monthly", false},
        {{GDK_KEY_Left}, "yearly", false},
        {{GDK_KEY_Down, GDK_KEY_Up}, "none", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case saves under its own name, Task1 to Task4. With one shared name the second save
        // would meet the first one's file and be refused.
        const std::string name = "Task" + std::to_string(++n);
        Editor dlg(nullptr, "Add New Task", std::nullopt, ymd(2025, 3, 14), services);
        // Key presses need a window on the screen with the focus in it, so the dialog is shown and
        // the pending events are handled before the group is tabbed into.
        dlg.Show();
        pump_events();
        dlg.txt_task_name->SetValue(wxString::FromUTF8(name));
        tab_into(dlg.rb_repetition);
        for (unsigned key : c.keys) press_key_on_focus(dlg.rb_repetition, key);
        EXPECT_EQ(dlg.weekly_panel->IsShown(), c.weekly_list) << "the choice's own handler ran";
        // A weekly task without a day is refused at Save, so Monday is ticked to let this case
        // through.
        if (c.weekly_list) dlg.clb_repetition_days->Check(0);
        ModalResponder user;
        dlg.OnSave();
        EXPECT_TRUE(user.titles.empty());
        EXPECT_EQ(read_task(file(name + ".orv"))["repetition_type"], c.stored);
    }
}

TEST_F(EditorTest, RefusalsShowTheirMessageAndKeepTheEditorOpen) {
    // Occupies Gym.orv for the last case. "Gym!" is a different name but leads to the same file,
    // and it is the file that decides whether the name is taken.
    put_task(task("Gym"));
    struct Case {
        const char* what;
        std::string name;
        int repetition;
        std::string message;
        // Whether the message is also spoken through the feedback object; among these cases only
        // the name clash is, while the others are just shown in the box.
        bool spoken;
    } cases[] = {
        {"blank name", "   ", 0, "Task name cannot be empty.", false},
        {"blank name before the days", " ", 1, "Task name cannot be empty.", false},
        {"weekly without a day", "Run", 1, "For a weekly task, please select at least one day.", false},
        {"another task's file", "Gym!", 0, "Another task is already saved under this name. Please choose a different name.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Editor dlg(nullptr, "Add New Task", std::nullopt, std::nullopt, services);
        dlg.txt_task_name->SetValue(wxString::FromUTF8(c.name));
        // With the second case both faults are present at once, a blank name and a weekly task
        // without a day. One message is expected, about the name, so the name has to be checked
        // first.
        choose_repetition(dlg, c.repetition);
        forget();
        ModalResponder user;
        dlg.OnSave();
        EXPECT_EQ(user.titles, Texts{"Input Error"});
        EXPECT_EQ(user.messages, Texts{c.message});
        EXPECT_EQ(spoken(), c.spoken ? Texts{c.message} : Texts{});
        EXPECT_TRUE(played().empty());
        // The return code becomes wxID_OK only when the dialog ends with it, so another value here
        // means that Save left the editor open. The name must still stand as typed, blanks
        // included, for the user to correct.
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dlg.txt_task_name->GetValue(), wxString::FromUTF8(c.name));
    }
    // Still one task, and still the first one: a new task would have opened at the clock's noon,
    // so an overwritten Gym.orv would hold 12:00:00 and not 09:00:00.
    EXPECT_EQ(reminders::load_tasks().size(), 1u);
    EXPECT_EQ(read_task(file("Gym.orv"))["time"], "09:00:00");
}

TEST_F(EditorTest, AnEditOpensWithTheRecordAndSavesItBackUnchangedOrRenamed) {
    // A record with a value in nearly every control, among them things the editor shows but has no
    // control to set, such as the status of the task and of its steps. A save that rebuilt the
    // record from the controls alone would lose these.
    put_task(task("Gym", {{"repetition_type", "weekly"},
                          {"repetition_days", {"Monday", "Friday"}},
                          {"deadline", "2025-12-31"},
                          {"time", "18:05:30"},
                          {"sound_file", "/sounds/gong.wav"},
                          {"subtasks", {{{"name", "Warm up"}, {"status", "completed"}, {"description", "5 min"}},
                                        {{"name", "Lift"}, {"status", "pending"}}}},
                          {"status", "in_progress"}}));
    const TaskRecord before = loaded("Gym.orv");
    Editor dlg(nullptr, "Edit Task / Project", before, std::nullopt, services);
    EXPECT_EQ(dlg.txt_task_name->GetValue(), "Gym");
    EXPECT_EQ((std::array{dlg.spin_hour->GetValue(), dlg.spin_minute->GetValue(), dlg.spin_second->GetValue()}),
              (std::array{18, 5, 30}));
    EXPECT_EQ(dlg.rb_repetition->GetSelection(), 1);
    // Monday is entry 0 and Friday entry 4 of the list that starts with Monday.
    EXPECT_TRUE(dlg.clb_repetition_days->IsChecked(0) && dlg.clb_repetition_days->IsChecked(4));
    EXPECT_TRUE(dlg.weekly_panel->IsShown());
    EXPECT_FALSE(dlg.adv_reminders_panel->IsShown());
    EXPECT_TRUE(dlg.chk_enable_deadline->IsChecked());
    EXPECT_TRUE(dlg.dp_deadline->IsEnabled());
    // The deadline locks the time fields, yet they are filled with 18:05:30 all the same. That
    // matters for the save below, which has to write the time back unchanged although the user
    // could not reach it.
    EXPECT_FALSE(dlg.spin_hour->IsEnabled());
    EXPECT_EQ(dlg.dp_deadline->GetValue(), "2025-12-31");
    EXPECT_EQ(dlg.txt_sound_file->GetValue(), "/sounds/gong.wav");
    // A row is the step's name, then (*) if it has a description and [DONE] if it is completed.
    // "Lift" has neither, so it stands bare.
    EXPECT_EQ(rows(dlg.lb_subtasks), (Texts{"Warm up (*) [DONE]", "Lift"}));
    EXPECT_EQ(played(), Texts(3, "button.wav"));  // a repeating task: no advance-reminder sound

    dlg.OnSave();
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    TaskRecord after = loaded("Gym.orv");
    // The save renews the update stamp, so the earlier one is put back before the two records are
    // compared. Everything else must be identical.
    after["updated_at_utc"] = before["updated_at_utc"];
    EXPECT_EQ(after.dump(), before.dump());

    // A fresh editor on a fresh load, because the first one has already been saved and ended. The
    // file follows the name, with the blank turned into an underscore, and the old file must go;
    // otherwise the task would exist twice. The steps move along with their statuses and
    // descriptions.
    Editor rename(nullptr, "Edit Task / Project", loaded("Gym.orv"), std::nullopt, services);
    rename.txt_task_name->SetValue("Gym class");
    rename.OnSave();
    EXPECT_FALSE(fs::exists(file("Gym.orv")));
    EXPECT_EQ(read_task(file("Gym_class.orv"))["subtasks"], before["subtasks"]);
}

TEST_F(EditorTest, StepsAreAddedRemovedAndDescribedInTheWorkingList) {
    // The stored step is both completed and described, so its row starts with both marks and the
    // later checks can tell which part of it an edit has touched.
    put_task(task("Errands", {{"subtasks", {{{"name", "Report"}, {"status", "completed"}, {"description", "x"}}}}}));
    const TaskRecord stored = loaded("Errands.orv");
    Editor dlg(nullptr, "Edit Task / Project", stored, std::nullopt, services);
    forget();

    dlg.txt_subtask_input->SetValue("  Call the bank  ");
    // The event goes through the field's own handler and not to OnAddSubtask directly, so this
    // fails if Enter is no longer bound to adding a step. A successful add empties the field for
    // the next one.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, dlg.txt_subtask_input->GetId());
    dlg.txt_subtask_input->GetEventHandler()->ProcessEvent(enter);  // Enter adds, as the button does
    EXPECT_EQ(dlg.txt_subtask_input->GetValue(), "");
    // A text of blanks is no step: it is refused with the error sound and stays in the field, and
    // nothing is said.
    dlg.txt_subtask_input->SetValue("   ");
    dlg.OnAddSubtask();
    EXPECT_EQ(dlg.txt_subtask_input->GetValue(), "   ");
    dlg.txt_subtask_input->SetValue("Shop");
    dlg.OnAddSubtask();
    // The same name a second time is accepted. Names are therefore not unique within a task, and
    // the removal below has to go by position.
    dlg.txt_subtask_input->SetValue("Shop");
    dlg.OnAddSubtask();
    EXPECT_EQ(rows(dlg.lb_subtasks), (Texts{"Report (*) [DONE]", "Call the bank", "Shop", "Shop"}));
    EXPECT_EQ(played(), (Texts{"button.wav", "error.wav", "button.wav", "button.wav"}));
    EXPECT_EQ(spoken(), (Texts{"Subtask 'Call the bank' added.", "Subtask 'Shop' added.", "Subtask 'Shop' added."}));
    // A new step has no description key at all until one is given. The comparison would fail if an
    // empty one were added.
    EXPECT_EQ(dlg.current_subtasks.back(), (TaskRecord{{"name", "Shop"}, {"status", "pending"}}));

    forget();
    // With nothing selected neither call may open a dialog or change the list. The two of them
    // together make one error sound.
    dlg.lb_subtasks->SetSelection(wxNOT_FOUND);
    ModalResponder user;
    dlg.OnRemoveSubtask();
    dlg.OnEditSubtaskDescription();
    EXPECT_EQ(played(), Texts{"error.wav"});
    EXPECT_TRUE(user.titles.empty());

    // Row 3 is the second "Shop". Rows and current_subtasks share their positions, so both must
    // shrink together; if they drifted apart, the next edit would reach the wrong step.
    dlg.lb_subtasks->SetSelection(3);
    dlg.OnRemoveSubtask();
    EXPECT_EQ(rows(dlg.lb_subtasks), (Texts{"Report (*) [DONE]", "Call the bank", "Shop"}));
    EXPECT_EQ(dlg.current_subtasks.size(), 3u);

    // Descriptions: trimmed; cleared; cancelled.
    forget();
    std::string typed = "  bring the receipts  ";
    int answer = wxID_OK;
    // The responder holds typed and answer by reference, so changing the variables between calls
    // is enough to give the next dialog another text or another button. The text is set before the
    // answer is returned, while the dialog still exists.
    user.answer = [&](wxDialog* d) {
        auto* entry = dynamic_cast<wxTextEntryDialog*>(d);
        if (entry) entry->SetValue(wxString::FromUTF8(typed));
        return answer;
    };
    dlg.lb_subtasks->SetSelection(2);
    dlg.OnEditSubtaskDescription();
    // The blanks at both ends are gone from the stored text, and the row gains its (*) at once
    // without the list being rebuilt by hand.
    EXPECT_EQ(dlg.current_subtasks[2]["description"], "bring the receipts");
    EXPECT_EQ(dlg.lb_subtasks->GetString(2), "Shop (*)");
    dlg.lb_subtasks->SetSelection(0);
    typed = "";
    dlg.OnEditSubtaskDescription();
    EXPECT_EQ(dlg.lb_subtasks->GetString(0), "Report");
    // Clearing the description must leave the step's status alone.
    EXPECT_EQ(dlg.current_subtasks[0]["status"], "completed");
    // After Cancel the typed text must not reach the step, whose description stays the empty one
    // from before. Three dialogs were opened but only the two accepted ones made a sound.
    answer = wxID_CANCEL;
    typed = "ignored";
    dlg.OnEditSubtaskDescription();
    EXPECT_EQ(dlg.current_subtasks[0]["description"], "");
    EXPECT_EQ(user.titles, Texts(3, "Subtask Details"));
    EXPECT_EQ(played(), Texts(2, "button.wav"));

    // Nothing of it reached the record the editor was given, nor the file, until Save.
    EXPECT_EQ(dlg.task_data, stored);
    EXPECT_EQ(loaded("Errands.orv"), stored);
    dlg.OnSave();
    // After Save the three kinds of step differ in their description: emptied for "Report", where
    // the key remains; absent for "Call the bank", which never had one; trimmed for "Shop".
    EXPECT_EQ(read_task(file("Errands.orv"))["subtasks"],
              TaskRecord({{{"name", "Report"}, {"status", "completed"}, {"description", ""}},
                          {{"name", "Call the bank"}, {"status", "pending"}},
                          {{"name", "Shop"}, {"status", "pending"}, {"description", "bring the receipts"}}}));
}

TEST_F(EditorTest, TheSoundFieldTakesOnlyAChosenFile) {
    Editor dlg(nullptr, "Add New Task", std::nullopt, std::nullopt, services);
    // chosen is still empty here, as if the user had left the dialog without a file, and the field
    // stays blank. The same happens at the fourth call, where the earlier choice must survive.
    dlg.OnBrowseSound();
    EXPECT_EQ(dlg.txt_sound_file->GetValue(), "");
    dlg.chosen = "/a/one.wav";
    dlg.OnBrowseSound();
    dlg.chosen = "/b/two.wav";
    dlg.OnBrowseSound();
    EXPECT_EQ(dlg.txt_sound_file->GetValue(), "/b/two.wav");
    dlg.chosen.reset();
    dlg.OnBrowseSound();
    EXPECT_EQ(dlg.txt_sound_file->GetValue(), "/b/two.wav");
    // Two choices and two dialogs without one make four: the dialog opens each time, whether or
    // not a file comes back.
    EXPECT_EQ(dlg.file_dialogs, 4);
    // The field is read-only, so a path gets into it through the dialog and not by typing.
    EXPECT_FALSE(dlg.txt_sound_file->IsEditable());
}

// A typed deadline is read as the go-to-date dialog reads dates, first in the user's own
// numeric date format; a text that reads as no date is refused aloud when the focus leaves the
// field and at Save, and never replaced by another date.
TEST_F(EditorTest, ATypedDeadlineIsStoredAsReadOrRefusedAloud) {
    // The end of the message, searched for within what is said. Whatever stands before it is left
    // unchecked.
    const std::string refusal = "is not a date. Type it as 2027-12-31, 31 December 2027 or in your date format.";
    struct Case {
        const char* typed;
        const char* date_format;
        const char* stored;  // nullptr: refused
    };
    // 13/01/2027 can only have the day first, as there is no month 13, so it is read that way even
    // under a format that doesn't ask for it. "dec 31" takes its year from the fixture's clock,
    // which stands in 2024. 30 February is refused and not rolled over into March, which would
    // store a date the user never typed.
    const std::vector<Case> cases = {
        {"2027-12-31", "long_weekday", "2027-12-31"},
        {"31/12/2027", "long_weekday", "2027-12-31"},
        {"13/01/2027", "long_weekday", "2027-01-13"},
        {"dec 31 2027", "long_weekday", "2027-12-31"},
        {"Friday, 31 December 2027", "long_weekday", "2027-12-31"},
        {"05/06/2027", "long_weekday", "2027-05-06"},   // both fit: month first
        {"05/06/2027", "short_slashes", "2027-06-05"},  // the user writes the day first
        {"05-06-2027", "short_dashes", "2027-06-05"},
        {" 2027-1-5 ", "iso", "2027-01-05"},
        {"dec 31", "long_weekday", "2024-12-31"},       // the year from today
        {"2027-02-30", "long_weekday", nullptr},
        {"31/02/2027", "short_slashes", nullptr},
        {"next friday", "long_weekday", nullptr},
        {"", "long_weekday", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.date_format);
        config::date_format_key = std::string(c.date_format);
        // Each case begins without the file. A leftover from the case before would make Save
        // refuse the name, and would also spoil the check that a refused deadline writes nothing.
        fs::remove(file("Paint.orv"));
        Editor dlg(nullptr, "Add New Task", std::nullopt, std::nullopt, services);
        dlg.txt_task_name->SetValue("Paint");
        dlg.chk_enable_deadline->SetValue(true);
        dlg.OnToggleDeadline();
        // Typed after the deadline is switched on, so that the text is the last thing to reach the
        // field before it is left.
        dlg.dp_deadline->SetValue(wxString::FromUTF8(c.typed));
        forget();
        // Stands for the focus leaving the field. A text that can be read is rewritten in
        // year-month-day form, so "dec 31 2027" becomes 2027-12-31 and the user sees how it was
        // understood before saving.
        dlg.OnDeadlineLeft();
        ModalResponder user;
        if (c.stored) {
            EXPECT_TRUE(spoken().empty());
            EXPECT_EQ(dlg.dp_deadline->GetValue(), c.stored) << "shown as read";
            dlg.OnSave();
            EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
            EXPECT_EQ(read_task(file("Paint.orv"))["deadline"], c.stored);
            continue;
        }
        // An ASSERT, because the next line takes the first entry and must not run on an empty
        // list.
        ASSERT_EQ(spoken().size(), 1u);
        EXPECT_NE(spoken()[0].find(refusal), std::string::npos) << spoken()[0];
        EXPECT_EQ(played(), Texts{"error.wav"});
        EXPECT_EQ(dlg.dp_deadline->GetValue(), c.typed) << "kept as typed";
        // Cleared so that the refusal at Save is counted by itself. It has to come again there,
        // this time also in a message box, because the user may go to Save without heeding the
        // first one.
        forget();
        dlg.OnSave();
        EXPECT_EQ(user.titles, Texts{"Input Error"});
        ASSERT_EQ(spoken().size(), 1u);
        EXPECT_NE(spoken()[0].find(refusal), std::string::npos);
        EXPECT_FALSE(fs::exists(file("Paint.orv")));
        EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
    }
    // The date format belongs to the program's configuration and not to the dialog, so the value
    // changed by the loop is put back.
    config::date_format_key = std::string("long_weekday");
}

// Up and Down in the deadline field step the part of the date under the caret, and say it.
TEST_F(EditorTest, TheArrowKeysStepTheDatePartUnderTheCaret) {
    Editor dlg(nullptr, "Add New Task", std::nullopt, std::nullopt, services);
    dlg.Show();
    dlg.chk_enable_deadline->SetValue(true);
    dlg.OnToggleDeadline();
    // The key goes to the focused widget, so the field must have the focus, and the events must
    // have been handled, before the first press.
    dlg.dp_deadline->SetFocus();
    pump_events();
    struct Case {
        const char* shown;
        long caret;
        unsigned key;
        const char* then;
    };
    // In 2027-12-31 the caret at 0 or 4 touches the year, at 6 the month, and at 9 or 10 the day.
    // A day that the new month or year lacks is cut back to its last: one month down from 31
    // December gives 30 November. A step of the day carries over, from 31 December to 1 January of
    // the next year. In another written form the caret's place is not used: at 2, within "dec",
    // the day moves, and the result is shown as year-month-day.
    const std::vector<Case> cases = {
        {"2027-12-31", 0, GDK_KEY_Up, "2028-12-31"},
        {"2024-02-29", 4, GDK_KEY_Up, "2025-02-28"},     // no 29 February that year
        {"2027-12-31", 6, GDK_KEY_Down, "2027-11-30"},   // the month's last day
        {"2027-12-31", 9, GDK_KEY_Up, "2028-01-01"},
        {"2027-01-01", 10, GDK_KEY_Down, "2026-12-31"},
        {"dec 31 2027", 2, GDK_KEY_Up, "2028-01-01"},    // typed in another form: its day
        {"9999-12-31", 9, GDK_KEY_Up, "9999-12-31"},     // past the years: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " at " + std::to_string(c.caret));
        // ChangeValue sets the text without the event that SetValue sends, so nothing reacts to it
        // as to typing. The caret is set afterwards, since new text moves it.
        dlg.dp_deadline->ChangeValue(c.shown);
        dlg.dp_deadline->SetInsertionPoint(c.caret);
        forget();
        orvane::testing::press_key_on_focus(dlg.dp_deadline, c.key);
        EXPECT_EQ(dlg.dp_deadline->GetValue(), c.then);
        EXPECT_EQ(wxWindow::FindFocus(), dlg.dp_deadline) << "the focus stays";
        // A step that works says the new date and a step that can't be made sounds the error; a
        // text left unchanged must not be read out as if it were new.
        if (std::string(c.then) != c.shown) EXPECT_EQ(spoken(), Texts{c.then});
        else EXPECT_EQ(played(), Texts{"error.wav"});
    }
    // With no date in the field there is nothing to step, so the text stays and the error sounds.
    // It must not be replaced by a date such as today's.
    dlg.dp_deadline->ChangeValue("someday");
    forget();
    orvane::testing::press_key_on_focus(dlg.dp_deadline, GDK_KEY_Up);
    EXPECT_EQ(dlg.dp_deadline->GetValue(), "someday");
    EXPECT_EQ(played(), Texts{"error.wav"});
    dlg.Hide();
}

// A stored deadline that is no date is shown as stored, named unreadable, and kept by a save
// unless the user types a date.
TEST_F(EditorTest, AStoredDeadlineThatIsNoDateIsKeptUntilTheUserSetsOne) {
    // The text has the form of a date, but February never has 30 days, so it can't be read as one.
    put_task(task("Essay", {{"deadline", "2030-02-30"}}));
    {
        Editor dlg(nullptr, "Edit Task / Project", loaded("Essay.orv"), std::nullopt, services);
        EXPECT_TRUE(dlg.chk_enable_deadline->IsChecked());
        EXPECT_EQ(dlg.dp_deadline->GetValue(), "2030-02-30");
        EXPECT_EQ(ui::get_accessible_name(dlg.dp_deadline), "Deadline (Project), stored text unreadable");
        forget();
        // The same text typed by the user would be refused aloud here. As it is what the file
        // already held and nobody has touched it, leaving the field stays silent and Save goes
        // through.
        dlg.OnDeadlineLeft();
        EXPECT_TRUE(spoken().empty());
        // A change elsewhere in the editor makes the save write a new value, which shows that the
        // unreadable deadline is carried along and not dropped. Setting the spin control from code
        // works even while the deadline has it disabled.
        dlg.spin_hour->SetValue(15);
        dlg.OnSave();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        const TaskRecord stored = read_task(file("Essay.orv"));
        EXPECT_EQ(stored["deadline"], "2030-02-30");
        EXPECT_EQ(stored["time"], "15:00:00");
    }
    // The first editor is gone with its block, so this one starts from the file it saved. Once a
    // real date is typed, the field's name must lose its note about the stored text, or a screen
    // reader would go on announcing it.
    Editor dlg(nullptr, "Edit Task / Project", loaded("Essay.orv"), std::nullopt, services);
    dlg.dp_deadline->SetValue("2030-02-28");
    dlg.OnDeadlineLeft();
    EXPECT_EQ(ui::get_accessible_name(dlg.dp_deadline), "Deadline (Project)");
    dlg.OnSave();
    EXPECT_EQ(read_task(file("Essay.orv"))["deadline"], "2030-02-28");
}

// The save of an edit takes only what the user changed, onto the file as it is at the save: a
// step completed elsewhere meanwhile stays completed. A step changed on both sides is asked
// about by its name, the saved version first.
TEST_F(EditorTest, AnEditKeepsWhatWasChangedElsewhereAndAsksWhereBothChanged) {
    const TaskRecord walls = task("Walls", {{"subtasks", {{{"name", "Buy paint"}, {"status", "pending"}},
                                                          {{"name", "Paint wall"}, {"status", "pending"}}}}});
    // Plays another copy of the program: it changes the file directly while the editor is open, so
    // the editor isn't told. The first step becomes completed and the task in progress.
    auto complete_outside = [&] {
        TaskRecord r = read_task(file("Walls.orv"));
        r["subtasks"][0]["status"] = "completed";
        r["status"] = "in_progress";
        write_text(file("Walls.orv"), r.dump(4));
    };
    // Reads the steps from the file as "name:status", in stored order, so that one comparison
    // covers which steps remain, their order and their state.
    auto statuses = [&] {
        Texts out;
        const TaskRecord stored = read_task(file("Walls.orv"));
        for (const auto& s : stored["subtasks"])
            out.push_back(s["name"].get<std::string>() + ":" + s["status"].get<std::string>());
        return out;
    };

    // In the first run the user changes nothing at all. Even then Save must not write back the
    // record it was opened with, which would turn the completed step to pending again.
    for (bool time_changed : {false, true}) {
        SCOPED_TRACE(time_changed ? "the time changed" : "nothing changed");
        put_task(walls);
        Editor dlg(nullptr, "Edit Task / Project", loaded("Walls.orv"), std::nullopt, services);
        // Must come after the editor has loaded the task. Done earlier, both sides would start
        // from the same record and there would be nothing to bring together.
        complete_outside();
        if (time_changed) dlg.spin_hour->SetValue(18);
        ModalResponder user;
        dlg.OnSave();
        EXPECT_TRUE(user.titles.empty());
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
        EXPECT_EQ(statuses(), (Texts{"Buy paint:completed", "Paint wall:pending"}));
        EXPECT_EQ(read_task(file("Walls.orv"))["status"], "in_progress");
        EXPECT_EQ(read_task(file("Walls.orv"))["time"], time_changed ? "18:00:00" : "09:00:00");
    }

    // A step added here, one completed there: no conflict, both kept, nothing asked.
    {
        put_task(walls);
        Editor dlg(nullptr, "Edit Task / Project", loaded("Walls.orv"), std::nullopt, services);
        dlg.txt_subtask_input->SetValue("Clean up");
        dlg.OnAddSubtask();
        complete_outside();
        ModalResponder user;
        // Both sides changed the list of steps, but not the same step, so the two changes fit
        // together. The comparison therefore has to go step by step: taken as one field, the list
        // would count as changed on both sides.
        dlg.OnSave();
        EXPECT_TRUE(user.titles.empty());
        EXPECT_EQ(statuses(), (Texts{"Buy paint:completed", "Paint wall:pending", "Clean up:pending"}));
    }

    // A step removed here, completed there: asked by its name, the saved version the default.
    struct Case {
        const char* what;
        int answer;
        Texts stored;
        bool closed;
    };
    // Yes keeps the saved step, so the removal is dropped. No lets the editor's removal win over
    // the completion done elsewhere. Cancel writes nothing and leaves the editor open, so the file
    // stays as the other side left it.
    const std::vector<Case> cases = {
        {"the saved version kept", wxID_YES, {"Buy paint:completed", "Paint wall:pending"}, true},
        {"the editor's kept", wxID_NO, {"Paint wall:pending"}, true},
        {"back to the editor", wxID_CANCEL, {"Buy paint:completed", "Paint wall:pending"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_task(walls);
        Editor dlg(nullptr, "Edit Task / Project", loaded("Walls.orv"), std::nullopt, services);
        dlg.lb_subtasks->SetSelection(0);
        dlg.OnRemoveSubtask();
        // A second change that only the editor made. It isn't part of the question and is stored
        // with either answer, Yes or No: the time is 09:30:00 in both. Only Cancel leaves
        // 09:00:00.
        dlg.spin_minute->SetValue(30);
        complete_outside();
        ModalResponder user;
        long style = 0;
        std::string yes;
        user.answer = [&](wxDialog* d) {
            // The style and label are copied out while the box is open, as it can no longer be
            // asked once Save has returned.
            if (auto* box = dynamic_cast<wxMessageDialog*>(d)) {
                style = box->GetMessageDialogStyle();
                yes = box->GetYesLabel().utf8_string();
            }
            return c.answer;
        };
        forget();
        dlg.OnSave();
        EXPECT_EQ(user.titles, Texts{"Changed Elsewhere"});
        const std::string question =
            "This task was changed elsewhere while you edited it: Subtasks (Optional): Buy paint. Keep the saved "
            "version of these, or your changes?";
        EXPECT_EQ(user.messages, Texts{question});
        EXPECT_EQ(spoken(), Texts{question});
        EXPECT_EQ(yes, "Keep Saved Version");
        // A wxWidgets message box with Yes, No and Cancel starts on Yes unless one of these two
        // flags moves the default, so neither may be set.
        EXPECT_EQ(style & (wxNO_DEFAULT | wxCANCEL_DEFAULT), 0) << "Yes, the saved version, is the default";
        EXPECT_EQ(statuses(), c.stored);
        EXPECT_EQ(read_task(file("Walls.orv"))["time"], c.closed ? "09:30:00" : "09:00:00");
        EXPECT_EQ(dlg.GetReturnCode() == wxID_OK, c.closed);
    }
}

// An edited task whose file was removed meanwhile, or renamed by another copy (its file going
// with its name), is said at Save by its name, and stored only on Yes: onto the renamed task,
// never as a second one.
TEST_F(EditorTest, AnEditOfATaskRemovedOrRenamedElsewhereAsksBeforeItIsStored) {
    struct Case {
        const char* what;
        std::string question;
        const char* file_then;  // the file that holds the task once it is stored; none on No
    };
    const Case cases[] = {
        {"removed", "The task 'Walls' was removed elsewhere while you edited it. Save it again?", "Walls.orv"},
        {"renamed", "The task 'Walls' was renamed elsewhere to 'Voyage'. Save your changes onto it?", "Voyage.orv"},
    };
    for (const Case& c : cases) {
        // Each situation is played with both answers, and each time with a new task and a new
        // editor.
        for (int answer : {wxID_NO, wxID_YES}) {
            SCOPED_TRACE(std::string(c.what) + (answer == wxID_YES ? ", Yes" : ", No"));
            put_task(task("Walls"));
            Editor dlg(nullptr, "Edit Task / Project", loaded("Walls.orv"), std::nullopt, services);
            const bool renamed = std::string(c.what) == "renamed";
            if (renamed) {
                // The record is read before its file is removed. It keeps all its other fields, so
                // Voyage.orv is the same task under another name and not merely a task that
                // happens to be there.
                TaskRecord moved = read_task(file("Walls.orv"));
                moved["task_name"] = "Voyage";
                write_text(file("Voyage.orv"), moved.dump(4));
            }
            fs::remove(file("Walls.orv"));
            // Gives the save something of its own to store. The 18:00:00 shows later which file
            // received the user's changes.
            dlg.spin_hour->SetValue(18);
            ModalResponder user;
            user.answer = [answer](wxDialog*) { return answer; };
            forget();
            dlg.OnSave();
            EXPECT_EQ(user.messages, Texts{c.question});
            EXPECT_EQ(spoken(), Texts{c.question});
            EXPECT_EQ(dlg.GetReturnCode() == wxID_OK, answer == wxID_YES);
            // Walls.orv may come back in one case of the four: it was removed and the user said
            // Yes. After a rename it must stay away, since writing it would leave the task in two
            // files.
            EXPECT_EQ(fs::exists(file("Walls.orv")), answer == wxID_YES && !renamed) << "no second task";
            if (answer == wxID_YES) {
                EXPECT_EQ(read_task(file(c.file_then))["time"], "18:00:00");
                // After a rename the task is stored under the name it was given elsewhere, and
                // SavedName has to tell that one, not the name the editor was opened with.
                EXPECT_EQ(dlg.SavedName(), renamed ? "Voyage" : "Walls");
            }
            // Clears both files for the next turn. A Voyage.orv left behind would still be there
            // in a turn that expects the task to be gone.
            for (const char* name : {"Walls.orv", "Voyage.orv"})
                if (fs::exists(file(name))) fs::remove(file(name));
        }
    }
}

// What happens to the file while a question of the save is open is taken when it is answered:
// a file removed meanwhile is asked about before it is written again, a step completed
// meanwhile stays completed, and a field both sides changed meanwhile is asked about in turn.
TEST_F(EditorTest, AnAnswerIsTakenOntoTheFileAsItIsOnceGiven) {
    const TaskRecord walls = task("Walls", {{"subtasks", {{{"name", "Buy paint"}, {"status", "pending"}},
                                                          {{"name", "Paint wall"}, {"status", "pending"}}}}});
    // Applies one change to the file as it is at that moment, so several outside changes in a row
    // add up and don't undo each other.
    auto outside = [&](const std::function<void(TaskRecord&)>& change) {
        TaskRecord r = read_task(file("Walls.orv"));
        change(r);
        write_text(file("Walls.orv"), r.dump(4));
    };
    auto complete_step = [](TaskRecord& r) {
        r["subtasks"][0]["status"] = "completed";
        r["status"] = "in_progress";
    };
    const std::string time_question =
        "This task was changed elsewhere while you edited it: Time. Keep the saved version of these, or your changes?";
    const std::string removed_question = "The task 'Walls' was removed elsewhere while you edited it. Save it again?";

    struct Case {
        const char* what;
        bool add_step;
        // What happens outside while each question is open, and its answer.
        std::vector<std::pair<std::function<void()>, int>> turns;
        Texts questions;
        // An empty optional means that no file may exist, which differs from an empty list, a task
        // without steps.
        std::optional<Texts> stored;  // the steps stored; nothing: no file
        bool closed;
    };
    // The first question in each case is about the time, and the answer No keeps the editor's
    // 18:00:00. What happens while it is open decides the rest. A removed file brings a second
    // question, and only Yes writes the task again. A completed step collides with nothing in the
    // editor, so it is taken over without a further question, also when the editor has added a
    // step of its own.
    const std::vector<Case> cases = {
        {"removed while asked, not saved again", false,
         {{[&] { fs::remove(file("Walls.orv")); }, wxID_NO}, {[] {}, wxID_NO}},
         {time_question, removed_question}, std::nullopt, false},
        {"removed while asked, saved again", false,
         {{[&] { fs::remove(file("Walls.orv")); }, wxID_NO}, {[] {}, wxID_YES}},
         {time_question, removed_question}, Texts{"Buy paint:pending", "Paint wall:pending"}, true},
        {"a step completed while asked about the time only", false,
         {{[&] { outside(complete_step); }, wxID_NO}},
         {time_question}, Texts{"Buy paint:completed", "Paint wall:pending"}, true},
        {"a step completed while asked, one added here: both kept, nothing more asked", true,
         {{[&] { outside(complete_step); }, wxID_NO}},
         {time_question}, Texts{"Buy paint:completed", "Paint wall:pending", "Clean up:pending"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_task(walls);
        Editor dlg(nullptr, "Edit Task / Project", loaded("Walls.orv"), std::nullopt, services);
        dlg.spin_hour->SetValue(18);
        if (c.add_step) {
            dlg.txt_subtask_input->SetValue("Clean up");
            dlg.OnAddSubtask();
        }
        // Makes the time differ on all three sides: 09:00:00 when the editor opened, 18:00:00 in
        // the editor and now 07:00:00 in the file. That is the conflict which opens the first
        // question.
        outside([](TaskRecord& r) { r["time"] = "07:00:00"; });
        ModalResponder user;
        size_t turn = 0;
        // The return type is spelled out because wxID_CANCEL is an enumerator and answer an int,
        // and the compiler could not settle on one type from the two.
        user.answer = [&](wxDialog*) -> int {
            // A question beyond the planned ones is cancelled, which keeps the test from reading
            // past the turns. The comparison of the messages below then reports it.
            if (turn >= c.turns.size()) return wxID_CANCEL;
            const auto& [meanwhile, answer] = c.turns[turn++];
            // Runs before the answer is returned, so the file changes while the question is still
            // open. A save that went on with what it had read before asking would overwrite this
            // change, or bring a removed file back unasked.
            meanwhile();
            return answer;
        };
        dlg.OnSave();
        EXPECT_EQ(user.messages, c.questions);
        EXPECT_EQ(dlg.GetReturnCode() == wxID_OK, c.closed);
        // Looks at the file itself before it is read, as one of the cases ends with no file to
        // parse.
        EXPECT_EQ(fs::exists(file("Walls.orv")), c.stored.has_value());
        if (c.stored) {
            const TaskRecord stored = read_task(file("Walls.orv"));
            Texts steps;
            for (const auto& s : stored["subtasks"])
                steps.push_back(s["name"].get<std::string>() + ":" + s["status"].get<std::string>());
            EXPECT_EQ(steps, *c.stored);
            EXPECT_EQ(stored["time"], "18:00:00") << "Keep My Changes";
        }
        // The next case stores the task afresh and must not find the merged one from this case.
        if (fs::exists(file("Walls.orv"))) fs::remove(file("Walls.orv"));
    }
}

}  // namespace
