#include "ui/settings/user_page.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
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
    txt_user_name = new wxTextCtrl(this, wxID_ANY, W(config::user_name));
    set_accessible_name(txt_user_name, label);
    row->Add(txt_user_name, 1, wxEXPAND);
    sizer->Add(row, 0, wxALL | wxEXPAND, 10);

    auto* save = new wxButton(this, wxID_ANY, W(_("Save User Name")));
    save->Bind(wxEVT_BUTTON, &UserSettingsPanel::OnSaveUserName, this);
    sizer->Add(save, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* note = new wxStaticText(this, wxID_ANY, W(_("Changes to User Name are applied immediately upon saving.")));
    note->Wrap(GetParent()->GetSize().GetWidth() - 40);
    sizer->Add(note, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizer(sizer);
    Layout();
}

void UserSettingsPanel::UpdateFields() { txt_user_name->ChangeValue(W(config::user_name)); }

void UserSettingsPanel::OnSaveUserName(wxCommandEvent&) {
    const std::string new_name = text::trim(txt_user_name->GetValue().utf8_string());
    if (new_name.empty()) {
        settings_ui::show_error(this, _("User name cannot be empty."), _("Input Error"));
        txt_user_name->SetFocus();
        return;
    }
    if (new_name != config::user_name.get()) {
        if (!config::set_user_name(new_name)) {
            settings_ui::report_settings_not_saved(this, _);
        } else {
            settings_ui::speak(text::format_braces(_("User name changed to: {name}"), {{"name", new_name}}));
            settings_ui::play("confirm.wav");
        }
    } else {
        settings_ui::speak(text::format_braces(_("User name is already {name}."), {{"name", new_name}}));
        settings_ui::play("info.wav");
    }
    txt_user_name->SetFocus();
}

}  // namespace orvane::ui
