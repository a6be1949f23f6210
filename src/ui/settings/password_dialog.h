#pragma once
// A new password typed twice, masked or shown on request. It only collects the two texts;
// the caller compares and checks them.
#include <optional>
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

// The new password typed twice under "Set Diary Password", (first, second) exactly as typed;
// nothing when the dialog was not confirmed.
std::optional<std::pair<std::string, std::string>> ask_new_diary_password(wxWindow* parent,
                                                                           const config::TranslateFn& _);

// Whether the user confirms turning diary protection off (No is the default).
bool confirm_diary_protection_off(wxWindow* parent, const config::TranslateFn& _);

}  // namespace orvane::ui
