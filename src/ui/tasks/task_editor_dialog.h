#pragma once
// The task editor: adds a task or a project, or changes one. It stores the task itself and
// ends with wxID_OK only once it is stored; Cancel and Escape store nothing. An edit stores
// only what the user changed, onto what the task's file holds at the save and again once each
// question is answered; a field changed both here and elsewhere meanwhile is asked about, a
// task renamed (followed to its new file) or removed meanwhile too. The deadline is typed (as
// the go-to-date dialog reads dates) or stepped with the arrow keys; a text that reads as no
// date is refused aloud, never replaced.
//
//   AddTaskDialog dlg(frame, _("Add New Task"), std::nullopt, frame->current_date);
//   if (dlg.ShowModal() == wxID_OK) { /* stored */ }
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "data/reminders.h"
#include "data/task_form.h"
#include "ui/tasks/task_dialog_support.h"

class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxListBox;
class wxPanel;
class wxRadioBox;
class wxSpinCtrl;
class wxTextCtrl;

namespace orvane::ui {

class AddTaskDialog : public wxDialog {
public:
    // Without a record (or with an empty one) a new task is added on `current_calendar_date`
    // (today when none is given); with one, a copy of it is edited.
    AddTaskDialog(wxWindow* parent, const wxString& title, std::optional<reminders::TaskRecord> task_data = std::nullopt,
                  std::optional<std::chrono::year_month_day> current_calendar_date = std::nullopt,
                  TaskDialogServices services = {});

    void InitUI();
    void SetInitialValues();

    // The handlers; a direct call does what the user's action does, sound included.
    void OnToggleDeadline();
    void OnRepetitionTypeChange();
    void OnToggleAdvancedReminders();
    void OnChecklistboxToggle();
    void OnCheckboxToggle();
    void OnAddSubtask();
    void OnRemoveSubtask();
    void OnEditSubtaskDescription();
    void OnBrowseSound();
    void OnSave();
    // The deadline field: the focus leaving it (a text that reads as no date is refused aloud)
    // and Up or Down in it (the part of the date under the caret steps).
    void OnDeadlineLeft();
    void OnDeadlineStep(int step);

    // What the controls hold now.
    tasks::TaskForm ReadForm() const;
    // The name the task was saved under: the form's, or the file's where its version was kept.
    const std::string& SavedName() const { return saved_name_; }
    // The file it was saved in.
    const std::string& SavedFile() const { return saved_file_; }

    config::TranslateFn _;
    reminders::TaskRecord task_data;  // empty: a new task
    std::optional<std::chrono::year_month_day> current_calendar_date;
    std::vector<reminders::SubtaskRecord> current_subtasks;

    wxPanel* panel = nullptr;
    wxTextCtrl* txt_task_name = nullptr;
    wxSpinCtrl* spin_hour = nullptr;
    wxSpinCtrl* spin_minute = nullptr;
    wxSpinCtrl* spin_second = nullptr;
    wxCheckBox* chk_enable_deadline = nullptr;
    wxTextCtrl* dp_deadline = nullptr;
    wxTextCtrl* txt_sound_file = nullptr;
    wxButton* btn_browse_sound = nullptr;
    wxTextCtrl* txt_subtask_input = nullptr;
    wxButton* btn_add_sub = nullptr;
    wxListBox* lb_subtasks = nullptr;
    wxButton* btn_del_sub = nullptr;
    wxButton* btn_desc_sub = nullptr;
    wxRadioBox* rb_repetition = nullptr;
    wxPanel* weekly_panel = nullptr;
    wxCheckListBox* clb_repetition_days = nullptr;
    wxPanel* adv_reminders_panel = nullptr;
    wxCheckBox* chk_enable_adv_reminders = nullptr;
    wxPanel* intervals_panel = nullptr;
    wxCheckBox* adv_chk_year = nullptr;
    wxCheckBox* adv_chk_6_months = nullptr;
    wxCheckBox* adv_chk_month = nullptr;
    wxCheckBox* adv_chk_week = nullptr;
    wxCheckBox* adv_chk_3_days = nullptr;
    wxCheckBox* adv_chk_day = nullptr;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;

protected:
    // The file chosen for the reminder sound, or nothing when the user cancels (tests replace it).
    virtual std::optional<wxString> ChooseSoundFile();

private:
    // The six interval boxes, in the order of tasks::ADVANCE_DAY_COUNTS.
    std::array<wxCheckBox*, 6> IntervalBoxes() const;
    void ShowError(const wxString& text);
    void Refuse(const std::string& text);
    void Refit();
    // The date the deadline field reads as; nothing when it reads as none.
    std::optional<std::chrono::year_month_day> DeadlineDate() const;
    // The field holds the stored deadline that reads as no date, untouched.
    bool KeepsStoredDeadline() const;
    std::string DeadlineRefusal() const;
    // An edit's fields changed here and elsewhere too: keep the file's (true), the editor's
    // (false), or go back to the editor (nothing).
    std::optional<bool> AskKeepSaved(const std::vector<std::string>& keys);
    // An edited task renamed elsewhere meanwhile: whether to save the changes onto it.
    bool AskSaveOnto(const std::string& now_name);
    // An edited task that no file holds any more: whether to store it again.
    bool AskSaveAgain();

    TaskDialogServices services_;
    tasks::TaskForm opened_form_;  // what the controls showed when the editor opened
    std::string saved_name_;
    std::string saved_file_;
};

}  // namespace orvane::ui
