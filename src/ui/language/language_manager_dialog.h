#pragma once
// The language manager: lists the service's language packs, downloads or updates one,
// switches the interface language, uninstalls a pack. Thin over settings/language_manager.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "common/gui_call.h"
#include "config/config.h"
#include "settings/language_manager.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxDataViewEvent;
class wxDataViewListCtrl;

namespace orvane::ui {

class LanguageManagerDialog : public wxDialog {
public:
    explicit LanguageManagerDialog(wxWindow* parent);
    ~LanguageManagerDialog() override;

    // Checks the service for newer versions of the installed packs, without a dialog.
    static void check_for_updates_silently();

    void InitUI();
    void fetch_languages();
    void populate_list(const language_manager::ordered_json& languages);
    void on_item_selected(wxDataViewEvent& event);
    void on_item_deselected(wxDataViewEvent& event);
    void on_download_click(wxCommandEvent& event);
    void download_language(const language_manager::DownloadJob& job);
    void on_download_success(const std::string& name);
    void on_switch_click(wxCommandEvent& event);
    void on_delete_click(wxCommandEvent& event);
    void on_reset_click(wxCommandEvent& event);
    void apply_language_change(const std::string& new_code);
    void show_error(const std::string& message);
    void on_close(wxCommandEvent& event);
    void on_char_hook(wxKeyEvent& event);

    config::TranslateFn _;
    language_manager::ordered_json language_list = language_manager::ordered_json::array();
    // A native list, so that a screen reader reads its rows.
    wxDataViewListCtrl* list_ctrl = nullptr;
    wxButton* btn_refresh = nullptr;
    wxButton* btn_help_translate = nullptr;
    wxButton* btn_download = nullptr;
    wxButton* btn_close = nullptr;
    wxButton* btn_reset = nullptr;
    wxButton* btn_switch = nullptr;
    wxButton* btn_delete = nullptr;

private:
    // The row selected first, or -1.
    long selected_row() const;
    // The record the selected row shows, or null.
    const language_manager::ordered_json* selected_record() const;
    // The same; without one, the user is told to choose a row first.
    const language_manager::ordered_json* chosen_or_say();
    // The position in `language_list` of each row's record: a record that cannot be shown
    // has no row.
    std::vector<size_t> row_records_;
    // The code of the language the user last chose: a refill puts them back on it.
    std::string chosen_code_;
    gui::Liveness liveness_;
};

}  // namespace orvane::ui
