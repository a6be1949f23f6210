#pragma once
// The settings dialog: a notebook of pages above one Close button. Each page saves itself;
// ending the dialog neither saves nor reverts anything.
#include <wx/dialog.h>

#include "config/config.h"

class wxCheckBox;
class wxNotebook;
class wxPanel;

namespace orvane::ui {

class GeneralSettingsPanel;
class HotkeysSettingsPanel;
class SoundSettingsPanel;
class UserSettingsPanel;

class SettingsDialog : public wxDialog {
public:
    explicit SettingsDialog(wxWindow* parent);

    void OnToggleEncryptDiary(wxCommandEvent& event);
    // After a page stored its settings: every page shows what is stored now (a page's own
    // changes not yet saved stay).
    void ShowStored();

    config::TranslateFn _;
    wxWindow* main_app_frame = nullptr;
    wxPanel* panel = nullptr;
    wxNotebook* notebook = nullptr;
    GeneralSettingsPanel* general_settings_panel = nullptr;
    wxPanel* notes_settings_panel = nullptr;
    wxPanel* hotkeys_panel = nullptr;
    SoundSettingsPanel* sound_settings_panel = nullptr;
    UserSettingsPanel* user_settings_panel = nullptr;
    wxCheckBox* chk_encrypt_diary = nullptr;

private:
    void InitNotesSettingsUI(wxPanel* page);
    void SetInitialFocus();
    void OnCloseDialog(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void turn_protection_on();
    void turn_protection_off();
    void say_password_set_elsewhere();
};

}  // namespace orvane::ui
