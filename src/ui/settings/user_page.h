#pragma once
// The User page of the settings dialog: the name the program calls the user by.
#include <functional>
#include <string>

#include <wx/panel.h>

#include "config/config.h"

class wxTextCtrl;

namespace orvane::ui {

class UserSettingsPanel : public wxPanel {
public:
    explicit UserSettingsPanel(wxWindow* parent_notebook);

    void OnSaveUserName(wxCommandEvent& event);
    // Shows the name as stored now.
    void UpdateFields();
    // The same, unless the user has changed the field since it was shown.
    void ShowStored();
    // Called after this page stored the name (the dialog shows it on every page).
    std::function<void()> on_saved;

    config::TranslateFn _;
    wxTextCtrl* txt_user_name = nullptr;
    std::string shown;  // the name the field was last filled with

private:
    void InitUI();
    // False when the user keeps the old name.
    bool ConfirmTasksLeftBehind(const std::string& new_name);
};

}  // namespace orvane::ui
