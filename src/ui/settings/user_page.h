#pragma once
// The User page of the settings dialog: the name the program calls the user by.
#include <string>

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
    // False when the user keeps the old name.
    bool ConfirmTasksLeftBehind(const std::string& new_name);
};

}  // namespace orvane::ui
