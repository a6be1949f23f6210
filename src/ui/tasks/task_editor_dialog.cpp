/*
 * Lets the user edit one task and saves it against a file that may have changed meanwhile. The
 * constructor builds the controls, fills them from a copy of the record, then reads them back as
 * the opened form; saving reads them again and hands both forms to the store. The save then loops:
 * each outcome that needs a decision asks the user, adds the answer to the same request and tries
 * again, until it is saved or given up. The subtask list and its vector are changed together, row
 * by row, and the deadline is plain text that is interpreted each time it is needed.
 */
#include "ui/tasks/task_editor_dialog.h"

#include <algorithm>
#include <functional>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "common/json_format.h"
#include "common/text_format.h"
#include "data/task_text.h"
#include "feedback/feedback.h"
#include "ui/core/accessibility.h"
#include "ui/core/changed_elsewhere.h"
#include "ui/core/wx_text.h"
#include "ui/tasks/deadline_text.h"

namespace orvane::ui {
namespace {

using reminders::TaskRecord;

std::string utf8(const wxString& s) { return s.utf8_string(); }

// Rounds local time down to its day, so 23:59 on 5 June still gives 5 June.
std::chrono::year_month_day today_by(reminders::LocalTime now) {
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)};
}

// The editor's names of the fields an edit may change, by their stored keys.
const char* field_label(const std::string& key) {
    // Several keys may share a label, since one group of controls can edit two stored values. The
    // labels are untranslated; the caller passes them through the translation.
    static const std::pair<const char*, const char*> labels[] = {
        {"task_name", "Task Name"},
        {"time", "Time"},
        {"sound_file", "Reminder Sound"},
        {"repetition_type", "Repetition"},
        {"repetition_days", "Repetition"},
        {"enable_advanced_reminders", "Advanced Reminders"},
        {"advanced_reminder_intervals_days", "Advanced Reminders"},
        {"deadline", "Deadline (Project)"},
        {"subtasks", "Subtasks (Optional)"},
        {"status", "Status"},
    };
    for (auto [stored, label] : labels)
        if (key == stored) return label;
    // A key outside the table is named as the status too, so a question about a conflict never has
    // an empty field name.
    return "Status";
}

}  // namespace

// The order of the steps matters: InitUI makes the controls that SetInitialValues fills, and only
// filled controls can be read back as the opened form. A missing, empty or non-object record
// becomes an empty object, which SetInitialValues takes as a new task.
AddTaskDialog::AddTaskDialog(wxWindow* parent, const wxString& title, std::optional<TaskRecord> task_data_in,
                             std::optional<std::chrono::year_month_day> calendar_date, TaskDialogServices services)
    : _(config::get_translation_func()), services_(std::move(services)) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // A copy: what the user changes and then cancels stays out of the opener's record.
    task_data = task_data_in && task_data_in->is_object() && !task_data_in->empty() ? *task_data_in
                                                                                   : TaskRecord::object();
    current_calendar_date = calendar_date;
    panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    InitUI();
    SetInitialValues();
    // The controls as they opened, read back (a kept deadline is told by the record's form,
    // which SetInitialValues left here).
    opened_form_ = ReadForm();
    // Sized only now, when SetInitialValues has shown or hidden the weekly and advance panels;
    // measured earlier, the dialog would fit the wrong set of controls.
    panel->Fit();
    Fit();
    CentreOnParent();
    txt_task_name->SetFocus();
}

// Creates all the controls before any value is set. The Tab key follows the order in which
// controls are created, so moving a block here changes the keyboard order even if the sizers at
// the end stay the same.
void AddTaskDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    auto* lbl_task_name = new wxStaticText(panel, wxID_ANY, task_label(_("Task Name:")));
    txt_task_name = new wxTextCtrl(panel, wxID_ANY);
    set_accessible_name(txt_task_name, W(_("Task Name:")));

    auto* time_box = new_group_box(panel, task_label(_("Time")));
    // Grouped controls are children of their box: a screen reader names the group as the
    // focus enters it.
    spin_hour = new wxSpinCtrl(time_box, wxID_ANY, "12", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 23, 12);
    // The ranges keep hour, minute and second a valid time, so ReadForm takes the values without
    // checking them.
    spin_minute = new wxSpinCtrl(time_box, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 59, 0);
    spin_second = new wxSpinCtrl(time_box, wxID_ANY, "0", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 59, 0);
    auto* time_sbs = new wxStaticBoxSizer(time_box, wxHORIZONTAL);
    auto* time_grid = new wxGridSizer(1, 6, 5, 5);
    using Labelled = std::pair<const char*, wxSpinCtrl*>;
    for (auto [text, spin] : {Labelled{"Hour:", spin_hour}, Labelled{"Minute:", spin_minute},
                              Labelled{"Second:", spin_second}}) {
        time_grid->Add(new wxStaticText(time_box, wxID_ANY, task_label(_(text))), 0, wxALIGN_CENTER_VERTICAL);
        time_grid->Add(spin, 1, wxEXPAND);
        set_accessible_name(spin, W(_(text)));
    }
    time_sbs->Add(time_grid, 1, wxEXPAND | wxALL, 5);

    auto* deadline_box = new_group_box(panel, task_label(_("Deadline (Project)")));
    chk_enable_deadline = new wxCheckBox(deadline_box, wxID_ANY, task_label(_("Set Deadline")));
    // Starts as today's date. A task without a deadline keeps this text, so ticking the box later
    // begins from a readable date rather than an empty field.
    dp_deadline = new wxTextCtrl(deadline_box, wxID_ANY, W(deadline_text(today_by(reminders::local_now()))));
    set_accessible_name(dp_deadline, W(_("Deadline (Project)")));
    dp_deadline->Disable();
    // Skip lets the native control finish losing the focus. The check itself waits for CallAfter,
    // because the window that receives the focus is not settled during this event. If the focus
    // went to another program, FindFocus gives null and nothing is checked.
    dp_deadline->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        // Once the focus has gone on within the editor: leaving by Cancel or Escape refuses nothing.
        CallAfter([this] {
            wxWindow* now = wxWindow::FindFocus();
            if (now && now != dp_deadline && now != cancel_button && wxGetTopLevelParent(now) == this) OnDeadlineLeft();
        });
    });
    dp_deadline->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        const int key = e.GetKeyCode();
        // Only plain arrows step the date, and they are not skipped, so the text control does not
        // move its caret as well. Arrows with a modifier, and all other keys, reach the control as
        // usual.
        if ((key == WXK_UP || key == WXK_DOWN || key == WXK_NUMPAD_UP || key == WXK_NUMPAD_DOWN) && !e.HasAnyModifiers())
            OnDeadlineStep(key == WXK_UP || key == WXK_NUMPAD_UP ? 1 : -1);
        else
            e.Skip();
    });
    auto* deadline_sbs = new wxStaticBoxSizer(deadline_box, wxHORIZONTAL);
    deadline_sbs->Add(chk_enable_deadline, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    deadline_sbs->Add(dp_deadline, 1, wxEXPAND);

    auto* sound_box = new_group_box(panel, task_label(_("Reminder Sound")));
    // Read-only, so after opening the path changes only through the Browse button.
    txt_sound_file = new wxTextCtrl(sound_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    set_accessible_name(txt_sound_file, W(_("Reminder Sound")));
    btn_browse_sound = new wxButton(sound_box, wxID_ANY, task_label(_("Browse...")));
    auto* sound_sbs = new wxStaticBoxSizer(sound_box, wxVERTICAL);
    auto* sound_sizer = new wxBoxSizer(wxHORIZONTAL);
    sound_sizer->Add(txt_sound_file, 1, wxEXPAND | wxRIGHT, 5);
    sound_sizer->Add(btn_browse_sound, 0);
    sound_sbs->Add(sound_sizer, 1, wxEXPAND | wxALL, 5);

    auto* subtask_box = new_group_box(panel, task_label(_("Subtasks (Optional)")));
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and Enter could not add
    // the subtask.
    txt_subtask_input = new wxTextCtrl(subtask_box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_PROCESS_ENTER);
    txt_subtask_input->SetHint(W(_("Enter subtask...")));
    set_accessible_name(txt_subtask_input, W(_("Enter subtask...")));
    btn_add_sub = new wxButton(subtask_box, wxID_ANY, task_label(_("Add")));
    // Single selection, because the remove and description handlers ask for one index with
    // GetSelection.
    lb_subtasks = new wxListBox(subtask_box, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    set_accessible_name(lb_subtasks, W(_("Subtasks (Optional)")));
    btn_del_sub = new wxButton(subtask_box, wxID_ANY, task_label(_("Remove Selected")));
    btn_desc_sub = new wxButton(subtask_box, wxID_ANY, task_label(_("Edit Description")));
    btn_add_sub->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddSubtask(); });
    txt_subtask_input->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnAddSubtask(); });
    btn_del_sub->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveSubtask(); });
    btn_desc_sub->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditSubtaskDescription(); });
    current_subtasks.clear();
    auto* subtask_sbs = new wxStaticBoxSizer(subtask_box, wxVERTICAL);
    auto* sub_input_sizer = new wxBoxSizer(wxHORIZONTAL);
    sub_input_sizer->Add(txt_subtask_input, 1, wxEXPAND | wxRIGHT, 5);
    sub_input_sizer->Add(btn_add_sub, 0);
    subtask_sbs->Add(sub_input_sizer, 0, wxEXPAND | wxALL, 5);
    subtask_sbs->Add(lb_subtasks, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    auto* btn_sizer_sub = new wxBoxSizer(wxHORIZONTAL);
    btn_sizer_sub->Add(btn_desc_sub, 0, wxRIGHT, 5);
    btn_sizer_sub->Add(btn_del_sub, 0);
    subtask_sbs->Add(btn_sizer_sub, 0, wxALIGN_RIGHT | wxALL, 5);

    wxArrayString repetitions;
    // The position is the value kept in the form: 0 not repetitive, 1 weekly, 2 monthly, 3 yearly.
    // OnRepetitionTypeChange tests for 0 and 1, so a new item must not shift these.
    for (const char* item : {"Not Repetitive", "Weekly", "Monthly", "Yearly"}) repetitions.Add(task_label(_(item)));
    rb_repetition = new wxRadioBox(panel, wxID_ANY, task_label(_("Repetition")), wxDefaultPosition, wxDefaultSize,
                                   repetitions, 4, wxRA_SPECIFY_COLS);
    rb_repetition->SetSelection(0);

    weekly_panel = new wxPanel(panel);
    wxArrayString day_names;
    // Row i of the list is weekdays[i] of the form, so the days must be added in the order of
    // DAYS_OF_WEEK.
    for (const auto& day : reminders::DAYS_OF_WEEK) day_names.Add(W(_(day)));
    clb_repetition_days = new wxCheckListBox(weekly_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, day_names);
    // No label stands before the list: it is the weekly choice's days.
    set_accessible_name(clb_repetition_days, W(_("Weekly")));
    auto* weekly_sizer = new wxBoxSizer(wxVERTICAL);
    weekly_sizer->Add(clb_repetition_days, 1, wxEXPAND);
    weekly_panel->SetSizer(weekly_sizer);

    adv_reminders_panel = new wxPanel(panel);
    auto* adv_box = new_group_box(adv_reminders_panel, task_label(_("Advanced Reminders")));
    chk_enable_adv_reminders = new wxCheckBox(adv_box, wxID_ANY, task_label(_("Remind me before the due date")));
    // A panel of its own inside the box, so that the six choices can be hidden together while the
    // checkbox above them stays.
    intervals_panel = new wxPanel(adv_box);
    adv_chk_year = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("1 Year Before")));
    adv_chk_6_months = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("6 Months Before")));
    adv_chk_month = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("1 Month Before")));
    adv_chk_week = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("1 Week Before")));
    adv_chk_3_days = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("3 Days Before")));
    adv_chk_day = new wxCheckBox(intervals_panel, wxID_ANY, task_label(_("1 Day Before")));
    auto* intervals_grid = new wxGridSizer(2, 3, 5, 5);
    // IntervalBoxes returns the member pointers as they are, so it may be called only once all six
    // boxes exist. The grid fills by rows: year, 6 months, month, then week, 3 days, day.
    for (wxCheckBox* box : IntervalBoxes()) intervals_grid->Add(box, 0);
    intervals_panel->SetSizer(intervals_grid);
    auto* adv_sbs = new wxStaticBoxSizer(adv_box, wxVERTICAL);
    adv_sbs->Add(chk_enable_adv_reminders, 0, wxALL, 5);
    adv_sbs->Add(intervals_panel, 0, wxEXPAND | wxALL, 5);
    adv_reminders_panel->SetSizer(adv_sbs);

    save_button = new wxButton(panel, wxID_ANY, task_label(_("Save")));
    // With wxID_CANCEL the toolkit closes the dialog itself, for this button and for Escape. Save
    // has no standard id, so the dialog stays open until OnSave ends it.
    cancel_button = new wxButton(panel, wxID_CANCEL, task_label(_("Cancel")));
    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    btn_sizer->Add(save_button, 0, wxRIGHT, 10);
    btn_sizer->Add(cancel_button, 0);

    vbox->Add(lbl_task_name, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    vbox->Add(txt_task_name, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(time_sbs, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(deadline_sbs, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(sound_sbs, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(subtask_sbs, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(rb_repetition, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    // The weekly and advance panels both stay in the sizer. A hidden one takes no space there,
    // which is why showing or hiding one must be followed by Refit.
    vbox->Add(weekly_panel, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    vbox->Add(adv_reminders_panel, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(btn_sizer, 0, wxALIGN_CENTER | wxBOTTOM, 10);

    chk_enable_deadline->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnToggleDeadline(); });
    btn_browse_sound->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseSound(); });
    rb_repetition->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { OnRepetitionTypeChange(); });
    clb_repetition_days->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { OnChecklistboxToggle(); });
    chk_enable_adv_reminders->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnToggleAdvancedReminders(); });
    for (wxCheckBox* box : IntervalBoxes()) box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCheckboxToggle(); });
    // Not skipped: the toolkit's own button handling has nothing to do here.
    save_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
    panel->SetSizer(vbox);
}

// The one place that fixes the order of the advance reminders: box i stands for advance_days[i],
// both when the form is shown and when it is read. Reordering the array without the form would
// move ticks to other intervals.
std::array<wxCheckBox*, 6> AddTaskDialog::IntervalBoxes() const {
    return {adv_chk_year, adv_chk_6_months, adv_chk_month, adv_chk_week, adv_chk_3_days, adv_chk_day};
}

void AddTaskDialog::SetInitialValues() {
    services_.say().play("button.wav");
    // Taken from the record, not from the form: the form is filled in even when there is no
    // record.
    const bool is_new = task_data.empty();
    tasks::TaskForm form = tasks::form_from_record(task_data, reminders::local_now());
    // Needed before the constructor's ReadForm: KeepsStoredDeadline compares the field with this
    // form. Without it an unreadable stored deadline would be read back as today's date, and the
    // mark to keep it would be lost.
    opened_form_ = form;
    spin_hour->SetValue(form.hour);
    spin_minute->SetValue(form.minute);
    spin_second->SetValue(form.second);
    rb_repetition->SetSelection(form.repetition);
    chk_enable_adv_reminders->SetValue(form.advance_reminders);
    txt_sound_file->ChangeValue(W(form.sound_file));
    // For a new task the name stays empty and the weekdays and intervals unticked, as InitUI made
    // them. Time, repetition, sound and deadline come from the form in either case.
    if (!is_new) {
        txt_task_name->ChangeValue(W(form.name));
        for (unsigned i = 0; i < form.weekdays.size(); ++i)
            if (form.weekdays[i]) clb_repetition_days->Check(i, true);
        auto boxes = IntervalBoxes();
        for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetValue(form.advance_days[i]);
    }
    chk_enable_deadline->SetValue(form.has_deadline);
    dp_deadline->Enable(form.has_deadline);
    if (form.keep_stored_deadline) {
        // Shown as it is stored, and named as unreadable: it stays until the user types a date.
        dp_deadline->ChangeValue(W(form.stored_deadline));
        set_accessible_name(dp_deadline, W(_("Deadline (Project), stored text unreadable")));
    } else if (form.has_deadline) {
        dp_deadline->ChangeValue(W(deadline_text(form.deadline)));
    }

    current_subtasks = form.subtasks;
    lb_subtasks->Clear();
    for (const auto& sub : current_subtasks) lb_subtasks->Append(W(tasks::subtask_row_text(sub, true)));

    // Setting a control from code sends no event, so the handlers are called here to bring the
    // visible panels and the enabled fields in line with the values just set.
    OnRepetitionTypeChange();
    OnToggleDeadline();
}

// ---- control dependencies -----------------------------------------------------------------------

void AddTaskDialog::OnToggleDeadline() {
    services_.say().play("button.wav");
    const bool deadline = chk_enable_deadline->IsChecked();
    dp_deadline->Enable(deadline);
    // A task has either a deadline or a time of day to set, so the two swap their enabled state.
    // The spin values are not cleared: unticking the deadline gives back the time that was there.
    spin_hour->Enable(!deadline);
    spin_minute->Enable(!deadline);
    spin_second->Enable(!deadline);
    for (wxWindow* control : std::initializer_list<wxWindow*>{dp_deadline, spin_hour, spin_minute, spin_second})
        renew_keyboard_order(control);
}

void AddTaskDialog::OnToggleAdvancedReminders() {
    services_.say().play("button.wav");
    // Only hides the choices; their ticks stay, and come back when the box is ticked again.
    intervals_panel->Show(chk_enable_adv_reminders->IsChecked());
    Refit();
}

void AddTaskDialog::OnRepetitionTypeChange() {
    services_.say().play("button.wav");
    const int selected = rb_repetition->GetSelection();
    // Weekly shows the day list and Not Repetitive the advance reminders; for Monthly and Yearly
    // both are hidden.
    weekly_panel->Show(selected == 1);
    adv_reminders_panel->Show(selected == 0);
    // The advance panel has just come back, so its inner choices are matched to their checkbox
    // again.
    if (selected == 0) OnToggleAdvancedReminders();
    Refit();
}

void AddTaskDialog::OnChecklistboxToggle() { services_.say().play("button.wav"); }

void AddTaskDialog::OnCheckboxToggle() { services_.say().play("button.wav"); }

// The panel places its shown children first, then the dialog takes the size they need. Without
// this, a newly shown panel could be cut off.
void AddTaskDialog::Refit() {
    panel->Layout();
    Fit();
}

// ---- steps --------------------------------------------------------------------------------------

void AddTaskDialog::OnAddSubtask() {
    task_guarded("adding a subtask", [&] {
        // A name of blanks only counts as empty and is refused with the error sound; the list
        // stays as it was.
        std::string name = reminders::trim_spaces(utf8(txt_subtask_input->GetValue()));
        if (name.empty()) {
            services_.say().play("error.wav");
            return;
        }
        // The vector and the list box grow together, since the other handlers use a row's index
        // for both. Equal names are not merged: adding "Milk" twice gives two rows.
        current_subtasks.push_back(tasks::new_subtask(name));
        lb_subtasks->Append(W(name));
        txt_subtask_input->ChangeValue(wxEmptyString);
        services_.say().play("button.wav");
        // Neither the emptied field nor the button tells of the new row.
        services_.say().speak(text::format_braces(_("Subtask '{name}' added."), {{"name", name}}));
    });
}

void AddTaskDialog::OnRemoveSubtask() {
    task_guarded("removing a subtask", [&] {
        int selected = lb_subtasks->GetSelection();
        // With no row selected there is nothing to remove, and the handler ends in silence. The
        // second test keeps the index within the vector.
        if (selected == wxNOT_FOUND || static_cast<size_t>(selected) >= current_subtasks.size()) return;
        // Read before the row is deleted, as the announcement needs it afterwards.
        const std::string name = utf8(lb_subtasks->GetString(static_cast<unsigned>(selected)));
        lb_subtasks->Delete(static_cast<unsigned>(selected));
        // Must go with the row deleted above. If only one of them were removed, each later row
        // would edit the subtask after or before its own.
        current_subtasks.erase(current_subtasks.begin() + selected);
        services_.say().play("delete.wav");
        services_.say().speak(text::format_braces(_("Subtask '{name}' removed."), {{"name", name}}));
    });
}

void AddTaskDialog::OnEditSubtaskDescription() {
    task_guarded("editing a subtask description", [&] {
        int selected = lb_subtasks->GetSelection();
        if (selected == wxNOT_FOUND || static_cast<size_t>(selected) >= current_subtasks.size()) {
            services_.say().play("error.wav");
            return;
        }
        // A reference into the vector, held while the modal dialog is open. Adding or removing a
        // subtask during that time would leave it dangling.
        auto& sub = current_subtasks[static_cast<size_t>(selected)];
        const wxString question = W(_("Enter description/notes for this subtask:"));
        wxTextEntryDialog dlg(this, question, W(_("Subtask Details")), W(json::string_or(sub, "description", "")),
                              wxTE_MULTILINE | wxOK | wxCANCEL);
        name_entry_field(&dlg, question);
        // Cancelling leaves the old description in place.
        if (dlg.ShowModal() != wxID_OK) return;
        std::string description = reminders::trim_spaces(utf8(dlg.GetValue()));
        // An emptied text is stored too, which is how a description is cleared. It is written only
        // to the editor's own list and reaches the file with Save.
        sub["description"] = description;
        services_.say().play("button.wav");
        lb_subtasks->SetString(static_cast<unsigned>(selected), W(tasks::subtask_row_text(sub, false)));
    });
}

// ---- sound ----------------------------------------------------------------------------------------

std::optional<wxString> AddTaskDialog::ChooseSoundFile() {
    wxFileDialog dlg(this, W(_("Select Reminder Sound")), wxEmptyString, wxEmptyString, "WAV files (*.wav)|*.wav",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Cancelling gives nothing, and OnBrowseSound then leaves the earlier path in the field.
    if (dlg.ShowModal() == wxID_CANCEL) return std::nullopt;
    return dlg.GetPath();
}

void AddTaskDialog::OnBrowseSound() {
    task_guarded("choosing a reminder sound", [&] {
        if (auto path = ChooseSoundFile()) txt_sound_file->ChangeValue(*path);
    });
}

// ---- saving ---------------------------------------------------------------------------------------

tasks::TaskForm AddTaskDialog::ReadForm() const {
    tasks::TaskForm form;
    form.name = utf8(txt_task_name->GetValue());
    form.hour = spin_hour->GetValue();
    form.minute = spin_minute->GetValue();
    form.second = spin_second->GetValue();
    form.sound_file = utf8(txt_sound_file->GetValue());
    form.repetition = rb_repetition->GetSelection();
    for (unsigned i = 0; i < form.weekdays.size(); ++i) form.weekdays[i] = clb_repetition_days->IsChecked(i);
    form.advance_reminders = chk_enable_adv_reminders->IsChecked();
    auto boxes = IntervalBoxes();
    for (size_t i = 0; i < boxes.size(); ++i) form.advance_days[i] = boxes[i]->IsChecked();
    form.has_deadline = chk_enable_deadline->IsChecked();
    // An unreadable text becomes today here without any sign of it. A caller that saves the form
    // must therefore ask DeadlineDate itself, as OnSave does.
    form.deadline = DeadlineDate().value_or(today_by(reminders::local_now()));
    if (KeepsStoredDeadline()) {
        form.keep_stored_deadline = true;
        form.stored_deadline = utf8(dp_deadline->GetValue());
    }
    form.subtasks = current_subtasks;
    return form;
}

// ---- the deadline field ---------------------------------------------------------------------------

std::optional<std::chrono::year_month_day> AddTaskDialog::DeadlineDate() const {
    // The date format and today are fetched at each call, so a text with parts left out is
    // completed from the current day, not from the day the editor was opened.
    return read_deadline(utf8(dp_deadline->GetValue()), config::get_active_date_format(),
                         today_by(reminders::local_now()));
}

// True while the field still shows exactly the unreadable text it opened with. One changed
// character ends it, and typing the old text back restores it.
bool AddTaskDialog::KeepsStoredDeadline() const {
    return opened_form_.keep_stored_deadline && utf8(dp_deadline->GetValue()) == opened_form_.stored_deadline;
}

std::string AddTaskDialog::DeadlineRefusal() const {
    return text::format_braces(
        _("The deadline '{text}' is not a date. Type it as 2027-12-31, 31 December 2027 or in your date format."),
        {{"text", utf8(dp_deadline->GetValue())}});
}

void AddTaskDialog::OnDeadlineLeft() {
    task_guarded("leaving the deadline", [&] {
        // A disabled field is not in use, and a stored text left untouched must be neither
        // rewritten nor refused.
        if (!dp_deadline->IsEnabled() || KeepsStoredDeadline()) return;
        // With the format "%d/%m/%Y", "05/06/2027" is replaced by "2027-06-05".
        if (auto date = DeadlineDate()) {
            // Shown as it was read, so the user hears the date it stands for when they come back.
            dp_deadline->ChangeValue(W(deadline_text(*date)));
            // The field may have been named as holding an unreadable text; now it shows a date.
            set_accessible_name(dp_deadline, W(_("Deadline (Project)")));
            return;
        }
        // Only sound and speech here: the focus stays where the user went, and the wrong text
        // stays in the field. Save is where it stops the user.
        services_.say().play("error.wav");
        services_.say().speak(DeadlineRefusal());
    });
}

void AddTaskDialog::OnDeadlineStep(int step) {
    task_guarded("stepping the deadline", [&] {
        auto date = DeadlineDate();
        if (!date) {
            services_.say().play("error.wav");
            services_.say().speak(DeadlineRefusal());
            return;
        }
        // Caret positions have a meaning only in the ISO text. With "05/06/2027" in a day-first
        // format the caret counts as 10, the end of the text, so an up arrow steps the day and
        // shows "2027-06-06".
        const std::string shown = deadline_text(*date);
        // A text typed in another form is taken as its day.
        const long caret = utf8(dp_deadline->GetValue()) == shown ? dp_deadline->GetInsertionPoint()
                                                                  : static_cast<long>(shown.size());
        auto moved = step_deadline(*date, static_cast<size_t>(std::max(caret, 0L)), step);
        // No date within the supported years that way: the field keeps its date and only the error
        // sound plays.
        if (!moved) {
            services_.say().play("error.wav");
            return;
        }
        const std::string text = deadline_text(*moved);
        dp_deadline->ChangeValue(W(text));
        // ChangeValue moves the caret, so it is put back. The next press then steps the same part
        // of the date.
        dp_deadline->SetInsertionPoint(caret);
        set_accessible_name(dp_deadline, W(_("Deadline (Project)")));
        services_.say().speak(text);
    });
}

// One answer for all the conflicting keys together: true keeps the saved values, false the user's.
// OnSave takes an empty answer as going back to the editor.
std::optional<bool> AddTaskDialog::AskKeepSaved(const std::vector<std::string>& keys) {
    std::vector<std::string> names;
    for (const auto& key : keys) {
        // A step is named by its own name, after its list's.
        std::string name = key.rfind(tasks::STEP_KEY_PREFIX, 0) == 0
                               ? _(field_label("subtasks")) + ": " + key.substr(tasks::STEP_KEY_PREFIX.size())
                               : _(field_label(key));
        // Keys with the same label are named once: "repetition_type", "repetition_days" and "time"
        // give "Repetition, Time".
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::string fields;
    for (const auto& name : names) fields += (fields.empty() ? "" : ", ") + name;
    // The saved version is the default: it may hold what another program or the reminders
    // wrote, which the user has not seen; what they typed here they know and can type again.
    const std::string question = text::format_braces(
        _("This task was changed elsewhere while you edited it: {fields}. Keep the saved version of these, or "
          "your changes?"),
        {{"fields", fields}});
    // Spoken before the dialog opens, because the modal call does not return until it is answered.
    services_.say().speak(question);
    return ask_keep_saved(this, W(question));
}

// The name in the question is the one in the record as it was opened, not what is now typed in the
// name field. Any answer but Yes returns false, and OnSave then goes back to the editor.
bool AddTaskDialog::AskSaveOnto(const std::string& now_name) {
    const std::string question = text::format_braces(
        _("The task '{name}' was renamed elsewhere to '{now}'. Save your changes onto it?"),
        {{"name", json::string_or(task_data, "task_name", "")}, {"now", now_name}});
    services_.say().speak(question);
    return wxMessageBox(W(question), W(_("Renamed Elsewhere")), wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION, this) ==
           wxYES;
}

// Asked when the task's file is gone. Agreeing only lets the next attempt write it again; it
// writes nothing by itself.
bool AddTaskDialog::AskSaveAgain() {
    const std::string question =
        text::format_braces(_("The task '{name}' was removed elsewhere while you edited it. Save it again?"),
                            {{"name", json::string_or(task_data, "task_name", "")}});
    services_.say().speak(question);
    return ask_save_again(this, W(question));
}

void AddTaskDialog::ShowError(const wxString& text) {
    wxMessageBox(text, W(_("Input Error")), wxOK | wxICON_ERROR, this);
}

void AddTaskDialog::OnSave() {
    task_guarded("saving a task", [&] {
        // Read once. The modal questions below keep the user out of the controls, so each attempt
        // saves this same form.
        const tasks::TaskForm form = ReadForm();
        // Each problem is shown first and the focus set after the message is closed, so that the
        // user lands on the control to correct.
        switch (tasks::check_form(form)) {
            case tasks::FormProblem::empty_name:
                ShowError(W(_("Task name cannot be empty.")));
                txt_task_name->SetFocus();
                return;
            case tasks::FormProblem::no_weekday:
                ShowError(W(_("For a weekly task, please select at least one day.")));
                clb_repetition_days->SetFocus();
                return;
            case tasks::FormProblem::none:
                break;
        }
        // ReadForm has put today in place of an unreadable text, so without this test a mistyped
        // deadline would be saved as today. A switched-off deadline and a stored text kept as it
        // was are let through.
        if (form.has_deadline && !form.keep_stored_deadline && !DeadlineDate()) {
            const std::string refusal = DeadlineRefusal();
            services_.say().play("error.wav");
            services_.say().speak(refusal);
            ShowError(W(refusal));
            dp_deadline->SetFocus();
            return;
        }
        tasks::EditRequest request;
        // The store gets three states: the record as opened, the controls as they opened and the
        // controls now. The last two are both read by ReadForm, so they can be compared field by
        // field.
        request.seen = task_data;
        request.opened = opened_form_;
        request.form = form;
        request.calendar_date = current_calendar_date;
        request.now = reminders::local_now();
        // Each answer is taken onto the file as it is once it is given: what changed there while
        // a question was open is asked in turn, or kept.
        for (;;) {
            // The request gathers answers from one pass to the next. If a conflict over "time" is
            // settled first and the task then turns out to be gone, the next attempt carries both
            // the answer for "time" and save_again.
            const tasks::EditSave saved = tasks::save_edit(request);
            switch (saved.result.outcome) {
                case store::Outcome::done:
                    // Set before the dialog ends, so that the saved name and file are in place
                    // when the opener goes on.
                    saved_name_ = saved.saved_name;
                    saved_file_ = saved.saved_file;
                    // Spoken only after the save has succeeded, since choosing a task of its own
                    // is no promise that the write will work.
                    if (request.as_own && !saved.result.now.empty())
                        services_.say().speak(text::format_braces(
                            _("Task '{name}' saved as a task of its own. The task '{other}' is kept as it is."),
                            {{"name", saved.saved_name}, {"other", saved.result.now}}));
                    end_dialog(*this, wxID_OK);
                    return;
                case store::Outcome::other: {
                    // One of the two is kept whole, never a mix; keeping the other writes nothing.
                    const std::string name = json::string_or(task_data, "task_name", "");
                    const std::string question = text::format_braces(
                        _("The file of the task '{name}' now holds another task, '{other}'. Keep the saved version, "
                          "that task, as it is, or keep your changes as a task of its own beside it?"),
                        {{"name", name}, {"other", saved.result.now}});
                    services_.say().speak(question);
                    const std::optional<bool> keep_saved = ask_keep_saved(this, W(question));
                    // No choice made: back to the open editor, with the user's changes still in
                    // the controls.
                    if (!keep_saved) return;
                    if (*keep_saved) {
                        services_.say().speak(text::format_braces(
                            _("Your changes to '{name}' were not saved. The task '{other}' is kept as it is."),
                            {{"name", name}, {"other", saved.result.now}}));
                        // Ends as cancelled although a question was answered, because nothing of
                        // this edit was written.
                        end_dialog(*this, wxID_CANCEL);
                        return;
                    }
                    // From the next pass on the save is for a separate task, and the done case
                    // above uses the same mark to announce it.
                    request.as_own = true;
                    continue;
                }
                case store::Outcome::moved:
                    if (!AskSaveOnto(saved.result.now)) return;
                    // The next attempt is directed to the place where the store found the renamed
                    // task.
                    request.onto = saved.result.where;
                    continue;
                case store::Outcome::changed: {
                    auto keep_saved = AskKeepSaved(saved.result.conflicts);
                    if (!keep_saved) return;
                    // The question is about the saved version while the request records the
                    // user's, hence the negation: keeping the saved one puts false for each key.
                    // Keys answered in an earlier pass stay answered.
                    for (const std::string& key : saved.result.conflicts) request.answers[key] = !*keep_saved;
                    continue;
                }
                case store::Outcome::gone:
                    if (!AskSaveAgain()) return;
                    request.save_again = true;
                    continue;
                case store::Outcome::unreadable:
                    // Kept as it is: the next Save tries again.
                    Refuse(text::format_braces(_("The task '{name}' cannot be read now; nothing was saved."),
                                               {{"name", json::string_or(task_data, "task_name", "")}}));
                    return;
                case store::Outcome::failed:
                    // The message box comes after the speech, and the name field gets the focus
                    // once it is closed. The form is read anew at the next Save.
                    if (saved.name_taken) {
                        // Saving would replace the other task's file.
                        std::string message =
                            _("Another task is already saved under this name. Please choose a different name.");
                        services_.say().speak(message);
                        ShowError(W(message));
                        txt_task_name->SetFocus();
                    }
                    return;  // otherwise the store has said why; the editor stays open as it is
            }
        }
    });
}

// The sound comes first, then the reason in speech. No message box opens and the focus does not
// move, so the user can go on in the editor at once.
void AddTaskDialog::Refuse(const std::string& text) {
    services_.say().play("error.wav");
    services_.say().speak(text);
}

}  // namespace orvane::ui
