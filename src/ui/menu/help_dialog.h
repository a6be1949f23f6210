#pragma once
// The keyboard shortcuts help: the shortcut table in two tabs, the shortcuts that work inside
// the main window and the system-wide ones.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <wx/dataview.h>
#include <wx/dialog.h>

#include "config/config.h"
#include "keyboard/keypress.h"

class wxNotebook;
class wxPanel;
class wxButton;
class wxDataViewListCtrl;
class wxDataViewEvent;
class wxKeyEvent;

namespace orvane::ui {

using HotkeyEntries = std::vector<keypress::HotkeyMap::Entry>;

// The actions with their bindings of scope "local" (or no scope) and of scope "global", each
// in table order; an action appears only where it has at least one binding.
std::pair<HotkeyEntries, HotkeyEntries> split_hotkeys_by_scope(const keypress::HotkeyMap& table);

struct HelpRow {
    std::string action_text;    // the first binding's description, else the action name
    std::string shortcut_text;  // every binding's display text, joined by " / "
    bool operator==(const HelpRow&) const = default;
};
// One row per action, ordered by action text (code point order, stable).
std::vector<HelpRow> help_rows(const HotkeyEntries& hotkey_data);

class HelpDialog : public wxDialog {
public:
    HelpDialog(wxWindow* parent, const keypress::HotkeyMap& table, const config::TranslateFn& tr);

    wxNotebook* notebook = nullptr;
    wxDataViewListCtrl* local_list = nullptr;
    wxDataViewListCtrl* global_list = nullptr;
    wxButton* close_button = nullptr;

    void on_char_hook(wxKeyEvent& event);

private:
    wxPanel* create_help_tab(wxNotebook* parent_notebook, const std::string& title, const HotkeyEntries& hotkey_data,
                             wxDataViewListCtrl*& list_out);
    void on_item_select(wxDataViewEvent& event);
    // The next (or previous) page, wrapping, with the keyboard in its list.
    void turn_page(bool forward);
    void finish();

    config::TranslateFn _;
    // Each list's selected row as last seen: a selection event that does not move it is silent.
    std::map<const wxObject*, wxDataViewItem> selected_;
};

}  // namespace orvane::ui
