#pragma once
// The General page of the settings dialog: saved only by its own button.
#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "config/config.h"

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace orvane::ui {

class GeneralSettingsPanel : public wxPanel {
public:
    explicit GeneralSettingsPanel(wxWindow* parent_notebook);

    void OnSaveGeneralSettings(wxCommandEvent& event);
    // Shows the settings as they are stored now, leaving the controls the user has changed
    // since they were shown (a save of another page).
    void ShowStored();
    // Called after this page stored its settings (the dialog shows them on every page).
    std::function<void()> on_saved;

    config::TranslateFn _;
    std::vector<std::string> date_format_keys;
    std::vector<std::string> time_format_keys;
    wxCheckBox* chk_confirm_exit = nullptr;
    wxCheckBox* chk_play_startup_sound = nullptr;
    wxCheckBox* chk_speech_interrupt = nullptr;
    wxCheckBox* chk_period_notifications = nullptr;
    wxTextCtrl* txt_weather_city = nullptr;
    wxChoice* choice_date_format = nullptr;
    wxChoice* choice_time_format = nullptr;
    wxTextCtrl* txt_welcome_message = nullptr;

    // What the eight controls hold, as settings' values.
    struct Values {
        bool speech_interrupt = false, period_notifications = false, confirm_exit = false, startup_sound = false;
        std::string weather_city, welcome_message, date_format, time_format;
        bool operator==(const Values&) const = default;
    };
    Values shown;  // what the controls were last filled with

private:
    void InitUI();
    void PopulateChoices();
    Values held() const;
};

}  // namespace orvane::ui
