/*
 * Asks for a new password in two fields and, separately, for consent to turn protection off. The
 * dialog only gathers text; comparing the entries is left to the caller. Ticking the checkbox
 * swaps both fields for new ones of the other style, so the two field pointers change during the
 * dialog's life and must be read afresh, as GetPasswords does.
 */
#include "ui/settings/password_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/log.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"

namespace orvane::ui {

PasswordWithConfirmationDialog::PasswordWithConfirmationDialog(wxWindow* parent, const wxString& title)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 260));
    panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Enter in a field ends the dialog with OK.
    auto field = [this] {
        // Fields start masked, which matches the unticked checkbox below.
        return new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    };
    // Both labels are kept as members because they also serve as accessible names and are needed
    // again whenever a field is rebuilt.
    label1_ = W(_("Enter new password:"));
    sizer->Add(new wxStaticText(panel, wxID_ANY, label1_), 0, wxTOP | wxLEFT | wxRIGHT, 10);
    pwd_text_ctrl1 = field();
    set_accessible_name(pwd_text_ctrl1, label1_);
    sizer->Add(pwd_text_ctrl1, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    label2_ = W(_("Confirm new password:"));
    sizer->Add(new wxStaticText(panel, wxID_ANY, label2_), 0, wxTOP | wxLEFT | wxRIGHT, 5);
    pwd_text_ctrl2 = field();
    set_accessible_name(pwd_text_ctrl2, label2_);
    sizer->Add(pwd_text_ctrl2, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    show_password_checkbox = new wxCheckBox(panel, wxID_ANY, W(_("Show Passwords")));
    show_password_checkbox->Bind(wxEVT_CHECKBOX, &PasswordWithConfirmationDialog::OnToggleShowPassword, this);
    sizer->Add(show_password_checkbox, 0, wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(panel, wxID_OK, W(_("OK")));
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL, W(_("Cancel"))));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    panel->SetSizer(sizer);
    Layout();
    CentreOnParent();
    pwd_text_ctrl1->SetFocus();
}

// Reads the live controls, so it has to be called while the dialog exists. The text comes back as
// UTF-8, where a letter such as é takes two bytes.
std::pair<std::string, std::string> PasswordWithConfirmationDialog::GetPasswords() const {
    return {pwd_text_ctrl1->GetValue().utf8_string(), pwd_text_ctrl2->GetValue().utf8_string()};
}

// Shows or masks the text by rebuilding both fields. Text and caret are carried over by
// _recreate_text_ctrl, and focus is restored here.
void PasswordWithConfirmationDialog::OnToggleShowPassword(wxCommandEvent&) {
    const bool show = show_password_checkbox->IsChecked();
    settings_ui::play("button.wav");
    wxSizer* vbox_sizer = panel->GetSizer();
    // Painting is held until Thaw, so the half-swapped layout is not drawn.
    panel->Freeze();
    // Noted before the old fields are destroyed. 2 leads back to the second field; 1 leads to the
    // first, and so does 0, when focus was elsewhere, for instance on the checkbox.
    const int focused_ctrl_id = pwd_text_ctrl1->HasFocus() ? 1 : pwd_text_ctrl2->HasFocus() ? 2 : 0;
    const long new_style_flag = show ? 0 : wxTE_PASSWORD;
    // The result has to replace the member at once, since the old pointer refers to a destroyed
    // field.
    pwd_text_ctrl1 = _recreate_text_ctrl(panel, vbox_sizer, pwd_text_ctrl1, new_style_flag, label1_);
    pwd_text_ctrl2 = _recreate_text_ctrl(panel, vbox_sizer, pwd_text_ctrl2, new_style_flag, label2_);
    panel->Layout();
    panel->Thaw();
    wxTextCtrl* focus = focused_ctrl_id == 2 ? pwd_text_ctrl2 : pwd_text_ctrl1;
    // The caret after the text, not the text selected, so that a key adds to it.
    keep_caret_on_focus(focus);
    focus->SetFocus();
    focus->SetInsertionPointEnd();
}

wxTextCtrl* PasswordWithConfirmationDialog::_recreate_text_ctrl(wxPanel* panel_container, wxSizer* sizer_container,
                                                                wxTextCtrl* old_ctrl, long new_style,
                                                                const wxString& name) {
    // Text and caret are taken first, while the old control still exists.
    const wxString value = old_ctrl->GetValue();
    const long insertion_point = old_ctrl->GetInsertionPoint();
    int item_index = -1;
    // The position is needed so that the new field lands between the same neighbours.
    for (size_t i = 0; i < sizer_container->GetItemCount(); ++i) {
        wxSizerItem* item = sizer_container->GetItem(i);
        if (item && item->IsWindow() && item->GetWindow() == old_ctrl) {
            item_index = static_cast<int>(i);
            break;
        }
    }
    // Nothing has been changed at this point, so the caller keeps a working field with its old
    // style.
    if (item_index == -1) {
        log::get("settings")->error("Could not find control in sizer for recreation.");
        return old_ctrl;
    }
    wxSizerItem* item = sizer_container->GetItem(static_cast<size_t>(item_index));
    // Copied before Detach, which deletes the sizer item that holds them.
    const int proportion = item->GetProportion();
    const int flag = item->GetFlag();
    const int border = item->GetBorder();
    // Detach only takes the field out of the layout; the window itself goes with Destroy.
    sizer_container->Detach(old_ctrl);
    old_ctrl->Destroy();
    auto* new_ctrl = new wxTextCtrl(panel_container, wxID_ANY, value, wxDefaultPosition, wxDefaultSize, new_style);
    set_accessible_name(new_ctrl, name);
    sizer_container->Insert(static_cast<size_t>(item_index), new_ctrl, proportion, flag, border);
    // A caret past the end of the new text falls back to the start.
    new_ctrl->SetInsertionPoint(insertion_point <= new_ctrl->GetLastPosition() ? insertion_point : 0);
    return new_ctrl;
}

// The entries are read after the modal loop ends but before the local dialog is destroyed.
std::optional<std::pair<std::string, std::string>> ask_new_diary_password(wxWindow* parent,
                                                                           const config::TranslateFn& _) {
    PasswordWithConfirmationDialog dlg_pwd_confirm(parent, W(_("Set Diary Password")));
    if (dlg_pwd_confirm.ShowModal() != wxID_OK) return std::nullopt;
    return dlg_pwd_confirm.GetPasswords();
}

bool confirm_diary_protection_off(wxWindow* parent, const config::TranslateFn& _) {
    wxMessageDialog confirm_dlg(parent,
                                W(_("Are you sure you want to disable diary password protection? Your diary notes "
                                    "will no longer be password protected.")),
                                W(_("Confirm Disable Encryption")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    // Closing the box in any way other than Yes counts as a refusal.
    return confirm_dlg.ShowModal() == wxID_YES;
}

}  // namespace orvane::ui
