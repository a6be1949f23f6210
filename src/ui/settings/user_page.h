#pragma once
// The User page of the settings dialog: the name the program calls the user by.
#include <wx/panel.h>

#include "config/config.h"

class wxTextCtrl;

namespace orvane::ui {

class UserSettingsPanel : public wxPanel {
public:
    explicit UserSettingsPanel(wxWindow* parent_notebook);

    void OnSaveUserName(wxCommandEvent& event);
    void UpdateFields();

    config::TranslateFn _;
    wxTextCtrl* txt_user_name = nullptr;

private:
    void InitUI();
};

}  // namespace orvane::ui
