/*
 * Builds a settings page with one text field and a Save button, and stores what is typed there as
 * the user name. The text last put into the field is kept in shown, and both a refresh and a save
 * compare with it to tell the user's own edit from an untouched field. A save reads outside
 * changes first, then refuses an empty name, reports an unchanged one, or asks about tasks left
 * behind before it stores the new one.
 */
#include "ui/settings/user_page.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
#include "data/reminders.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"

namespace orvane::ui {

UserSettingsPanel::UserSettingsPanel(wxWindow* parent_notebook)
    : wxPanel(parent_notebook), _(config::get_translation_func()) {
    InitUI();
}

void UserSettingsPanel::InitUI() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const wxString label = W(_("User Name:"));
    row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    shown = config::user_name.get();
    txt_user_name = new wxTextCtrl(this, wxID_ANY, W(shown));
    set_accessible_name(txt_user_name, label);
    row->Add(txt_user_name, 1, wxEXPAND);
    sizer->Add(row, 0, wxALL | wxEXPAND, 10);

    auto* save = new wxButton(this, wxID_ANY, W(_("Save User Name")));
    save->Bind(wxEVT_BUTTON, &UserSettingsPanel::OnSaveUserName, this);
    sizer->Add(save, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* note = new wxStaticText(this, wxID_ANY, W(_("Changes to User Name are applied immediately upon saving.")));
    // The width is measured once, while the page is built: a parent 600 wide wraps the note at
    // 560, and a later resize does not wrap it again.
    note->Wrap(GetParent()->GetSize().GetWidth() - 40);
    sizer->Add(note, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizer(sizer);
    Layout();
}

void UserSettingsPanel::UpdateFields() {
    shown = config::user_name.get();
    // ChangeValue, unlike SetValue, sends no text event, so a refill does not look like typing.
    txt_user_name->ChangeValue(W(shown));
}

void UserSettingsPanel::ShowStored() {
    // The comparison is exact: even one added space counts as an edit and is left alone.
    if (txt_user_name->GetValue().utf8_string() == shown) UpdateFields();
}

// Tasks are kept by user name and a new name moves none of them: the user agrees first to leave
// them behind unseen and unreminded.
bool UserSettingsPanel::ConfirmTasksLeftBehind(const std::string& new_name) {
    const std::string old_name = config::user_name.get();
    // Two spellings that lead to the same task folder leave no task behind, so nothing is asked.
    if (reminders::task_folder_name(old_name) == reminders::task_folder_name(new_name)) return true;
    // Counted before the caller stores the new name, while the old one is still in effect.
    const size_t count = reminders::load_tasks().size();
    if (count == 0) return true;
    const std::string left = count == 1 ? text::format_braces(_("1 task is kept under the name {old}."),
                                                              {{"old", old_name}})
                                        : text::format_braces(_("{count} tasks are kept under the name {old}."),
                                                              {{"count", std::to_string(count)}, {"old", old_name}});
    const std::string question =
        left + " " +
        text::format_braces(_("Under the name {new} they are not shown and will not be reminded, until the name is "
                              "{old} again. Change the user name to {new}?"),
                            {{"new", new_name}, {"old", old_name}});
    settings_ui::play("confirm.wav");
    // No is the default button, and an answer other than Yes, such as closing the box, keeps the
    // old name.
    wxMessageDialog ask(this, W(question), W(_("Change User Name")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (ask.ShowModal() == wxID_YES) return true;
    settings_ui::speak(text::format_braces(_("User name is still {name}."), {{"name", old_name}}));
    settings_ui::play("button.wav");
    return false;
}

void UserSettingsPanel::OnSaveUserName(wxCommandEvent&) {
    // Trimmed before the checks: a field of spaces counts as empty, and " Ann " is stored as
    // "Ann".
    const std::string new_name = text::trim(txt_user_name->GetValue().utf8_string());
    if (new_name.empty()) {
        settings_ui::show_error(this, _("User name cannot be empty."), _("Input Error"));
        txt_user_name->SetFocus();
        return;
    }
    // Decided on the name stored now: one changed elsewhere is neither written back nor asked about.
    config::read_outside_changes();
    const std::string stored = config::user_name.get();
    // The second test catches an untouched field. If it was filled with "Ann" and the name has
    // since become "Bob" elsewhere, saving "Ann" would undo that; instead the field is refilled
    // and "Bob" is spoken.
    if (new_name == stored || new_name == text::trim(shown)) {
        UpdateFields();
        settings_ui::speak(text::format_braces(_("User name is already {name}."), {{"name", stored}}));
        settings_ui::play("info.wav");
    } else if (!ConfirmTasksLeftBehind(new_name)) {
        txt_user_name->SetFocus();
        return;
    } else if (settings_ui::save([&new_name] { config::user_name = new_name; }, _)) {
        // Refills the field from the stored name and brings shown up to date, so that the next
        // save compares with the new name.
        UpdateFields();
        // An empty std::function throws when called, so a page without a listener skips it.
        if (on_saved) on_saved();
        settings_ui::speak(text::format_braces(_("User name changed to: {name}"), {{"name", new_name}}));
        settings_ui::play("confirm.wav");
    }
    txt_user_name->SetFocus();
}

}  // namespace orvane::ui
