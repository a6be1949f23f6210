#pragma once
// The Hotkeys page: views and edits the shortcut table one action at a time, on a copy of
// keys.cfg's table: keys.cfg, the in-window keys and the system-wide hotkeys change only when
// the page is saved, so edits left unsaved go with the dialog.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "config/config.h"
#include "keyboard/keypress.h"

class wxButton;
class wxCheckBox;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxRadioBox;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace orvane::ui {

class HotkeysSettingsPanel : public wxPanel {
public:
    // `apply_hotkey_changes`: the main window's re-registration after a save; empty without one.
    explicit HotkeysSettingsPanel(wxWindow* parent_notebook, std::function<void()> apply_hotkey_changes = {});

    void PopulateActionList();
    void PopulateHotkeyListOfAction();
    void UpdateUIState();
    void ClearAndDisableEditor();
    void FillEditorFromSelection();
    std::optional<keypress::HotkeyBinding> _get_editor_data();
    std::string _get_action_description(const std::string& action_name) const;

    // Rows as the lists report them; -1 for no row.
    void OnActionSelected(int row);
    void OnHotkeySelected(int row);
    void OnAddHotkey(wxCommandEvent& event);
    void OnUpdateHotkey(wxCommandEvent& event);
    void OnRemoveHotkey(wxCommandEvent& event);
    void OnResetAction(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    config::TranslateFn _;
    std::function<void()> main_frame;
    std::shared_ptr<keypress::HotkeyMap> hotkeys_data;
    // The table and the file as the page read them: a save applies only the page's edits.
    keypress::HotkeyMap as_read;
    keypress::HotkeysRead file_read;
    std::vector<std::string> action_order;
    std::optional<std::string> selected_action_name;
    long selected_hotkey_index = -1;

    // Native lists: a screen reader reads their rows.
    wxDataViewListCtrl* action_list_ctrl = nullptr;
    wxDataViewListCtrl* hotkey_list_ctrl = nullptr;
    wxButton* remove_btn = nullptr;
    wxStaticBoxSizer* editor_sbs = nullptr;
    wxCheckBox* chk_ctrl = nullptr;
    wxCheckBox* chk_alt = nullptr;
    wxCheckBox* chk_shift = nullptr;
    wxCheckBox* chk_win = nullptr;
    wxTextCtrl* txt_key = nullptr;
    wxRadioBox* rb_scope = nullptr;
    wxButton* add_btn = nullptr;
    wxButton* update_btn = nullptr;

private:
    void InitUI();
    std::vector<keypress::HotkeyBinding>* selected_bindings();
    // Tells the user which action or routine already holds the binding's key, and answers true,
    // when another action of `table` (the page's own by default) would answer the same press, or
    // a routine's hotkey holds a global binding's combination.
    bool RefuseTakenKey(const keypress::HotkeyBinding& binding, std::optional<size_t> replacing,
                        const keypress::HotkeyMap* table = nullptr);
    // The box that names the action holding a combination.
    void ShowKeyInUse(const std::string& hotkey, const std::string& holder);
};

}  // namespace orvane::ui
