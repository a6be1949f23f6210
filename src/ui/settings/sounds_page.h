#pragma once
// The Sounds page of the settings dialog: the sound themes of the sounds folder, the active
// one chosen at once, and the buttons that create, edit and delete themes and open the
// sound-pack manager.
#include <string>
#include <vector>

#include <wx/panel.h>

#include "config/config.h"

class wxButton;
class wxChoice;

namespace orvane::ui {

class SoundSettingsPanel : public wxPanel {
public:
    explicit SoundSettingsPanel(wxWindow* parent_notebook);

    void PopulateThemeChoices();
    void UpdateButtonsState();
    void OnThemeSelected(wxCommandEvent& event);
    void OnManageCloud(wxCommandEvent& event);
    void OnCreateTheme(wxCommandEvent& event);
    void OnEditTheme(wxCommandEvent& event);
    void OnDeleteTheme(wxCommandEvent& event);

    config::TranslateFn _;
    std::vector<std::string> full_theme_names;
    wxChoice* choice_theme = nullptr;
    wxButton* btn_manage_cloud = nullptr;
    wxButton* btn_create = nullptr;
    wxButton* btn_edit = nullptr;
    wxButton* btn_delete = nullptr;

private:
    void InitUI();
};

// A theme's shown name: its file name without the last extension ("My.Theme.ORV" is "My.Theme").
std::string theme_display_name(const std::string& theme_filename);

}  // namespace orvane::ui
