#pragma once
// A new password typed twice, masked or shown on request. It only collects the two texts;
// the caller compares and checks them.
#include <string>
#include <utility>

#include <wx/dialog.h>

#include "config/config.h"

class wxBoxSizer;
class wxCheckBox;
class wxPanel;
class wxSizer;
class wxTextCtrl;

namespace orvane::ui {

class PasswordWithConfirmationDialog : public wxDialog {
public:
    PasswordWithConfirmationDialog(wxWindow* parent, const wxString& title);

    // (first field, second field), exactly as typed.
    std::pair<std::string, std::string> GetPasswords() const;
    void OnToggleShowPassword(wxCommandEvent& event);

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    wxTextCtrl* pwd_text_ctrl1 = nullptr;
    wxTextCtrl* pwd_text_ctrl2 = nullptr;
    wxCheckBox* show_password_checkbox = nullptr;

private:
    // Puts a field of `new_style` in the place of `old_ctrl`, with its text and caret; the
    // old field when it is not an item of the sizer.
    wxTextCtrl* _recreate_text_ctrl(wxPanel* panel_container, wxSizer* sizer_container, wxTextCtrl* old_ctrl,
                                    long new_style, const wxString& name);
    wxString label1_, label2_;
};

}  // namespace orvane::ui
