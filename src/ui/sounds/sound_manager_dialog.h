#pragma once
// The sound-pack manager: the packs the product's web service offers, searched and sorted
// there, downloaded into the sounds folder, applied as the active theme or deleted. Requests
// run on workers; their results reach the window only while it lives.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "common/gui_call.h"
#include "config/config.h"
#include "settings/sound_packs.h"

class wxButton;
class wxChoice;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxSearchCtrl;
class wxTextCtrl;

namespace orvane::ui {

class SoundManagerDialog : public wxDialog {
public:
    explicit SoundManagerDialog(wxWindow* parent);
    ~SoundManagerDialog() override;

    void fetch_soundpacks();
    void populate_list(std::vector<sound_manager::SoundPackEntry> soundpacks);
    void on_item_selected(wxDataViewEvent& event);
    void on_item_deselected(wxDataViewEvent& event);
    void on_download_click(wxCommandEvent& event);
    void download_pack(const std::string& filename, const std::string& name, const std::string& url,
                       const sound_manager::ThemeInPlace& seen);
    void on_download_success(const std::string& name);
    void on_apply_click(wxCommandEvent& event);
    void on_delete_click(wxCommandEvent& event);
    void show_error(const std::string& message);
    void on_close(wxCommandEvent& event);
    void close_now();
    void on_char_hook(wxKeyEvent& event);

    config::TranslateFn _;
    std::vector<sound_manager::SoundPackEntry> soundpack_list;
    wxSearchCtrl* search_ctrl = nullptr;
    wxChoice* sort_combo = nullptr;
    wxDataViewListCtrl* list_ctrl = nullptr;
    wxTextCtrl* desc_text = nullptr;
    wxButton* btn_refresh = nullptr;
    wxButton* btn_download = nullptr;
    wxButton* btn_apply = nullptr;
    wxButton* btn_delete = nullptr;
    wxButton* btn_close = nullptr;

private:
    void InitUI();
    // The selected row, -1 when none.
    long selected_row() const;
    const sound_manager::SoundPackEntry* selected_pack() const;
    // The file name of a pack just downloaded, whose row takes the selection and the focus
    // once the list is filled again.
    std::string select_after_fetch_;
    gui::Liveness life_;
};

}  // namespace orvane::ui
