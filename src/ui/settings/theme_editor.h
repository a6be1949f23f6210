#pragma once
// The sound theme editor: every sound slot of one theme with what it will play; changes are
// kept pending and the theme's archive is rebuilt from them on OK.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "feedback/sound_theme_manager.h"

class wxButton;
class wxDataViewListCtrl;
class wxPanel;

namespace orvane::ui {

class EditSoundThemeDialog : public wxDialog {
public:
    EditSoundThemeDialog(wxWindow* parent, const std::string& theme_name);

    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void PopulateSoundList();
    void UpdateButtonsState();
    void OnAssignSound(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);

    config::TranslateFn _;
    std::string theme_name;
    // Slot file name to the chosen WAV file, or nullopt for back to the built-in sound.
    std::map<std::string, std::optional<std::string>> sound_updates;
    std::vector<std::pair<std::string, sound_theme_manager::SoundSlot>> sound_slots_ordered;
    wxPanel* panel = nullptr;
    wxDataViewListCtrl* sound_list_ctrl = nullptr;
    wxButton* btn_assign = nullptr;
    wxButton* btn_preview = nullptr;
    wxButton* btn_reset = nullptr;
    // Asks the user for a WAV file: its full path, or nothing when cancelled (tests answer it).
    std::function<std::optional<std::string>(wxWindow* parent)> choose_wav_file;

private:
    void InitUI();
    // The selected row and its slot's file name, or nothing when no row is selected.
    std::optional<std::pair<long, std::string>> selected_slot() const;
    // Selects a row again after the list was filled anew.
    void reselect(long row);
};

}  // namespace orvane::ui
