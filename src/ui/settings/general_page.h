#pragma once
// The General page of the settings dialog: saved only by its own button.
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

private:
    void InitUI();
    void PopulateChoices();
};

}  // namespace orvane::ui
