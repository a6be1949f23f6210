#pragma once
// The sound-pack manager: the packs the product's web service offers, searched and sorted
// there, downloaded into the sounds folder, applied as the active theme or deleted. Requests
// run on workers; their results reach the window only while it lives. One pack download runs
// at a time: its progress is said as it goes, Escape or Cancel Download withdraws it, and a
// manager opened while it runs tells it; its end is said, by the open manager or on its own.
#include <chrono>
#include <memory>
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
    // Withdraws the download under way (Escape, or the Download button while it reads "Cancel
    // Download").
    void cancel_download();
    // The end of a download this manager tells (GUI thread).
    void download_ended(const sound_manager::DownloadResult& result);
    // The download this manager tells, if one is on its way.
    const std::shared_ptr<sound_manager::PackDownload>& download() const { return download_; }

    // How often a download's progress is said (tests make it short).
    std::chrono::milliseconds progress_every{5000};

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
    // The chosen pack, or nothing, said ("Choose a soundpack in the list first.").
    const sound_manager::SoundPackEntry* chosen_or_said();
    // After a fill: the row the user was on (by its pack), else the one at its place, chosen;
    // focused when the list has the focus; said when it is not the pack the user was on.
    void choose_row_after_fill();
    void choose_row(int row);
    // The act's list filled again with the focus on the list, so that no button the fill
    // disables takes it away to the first control.
    void fetch_after_act();
    // Download, or Cancel Download while a download is on its way.
    void show_download_button();
    void leave();
    // The pack the user is on, by what it is (its file name, else its name), and its place.
    std::string chosen_;
    int chosen_row_ = -1;
    // The file name of a pack just downloaded, whose row takes the selection and the focus
    // once the list is filled again.
    std::string select_after_fetch_;
    std::shared_ptr<sound_manager::PackDownload> download_;
    gui::Liveness life_;
};

}  // namespace orvane::ui
