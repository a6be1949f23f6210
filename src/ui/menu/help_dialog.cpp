/*
 * Shows the shortcut table as two tabbed lists. The table is first split by scope, each half is
 * turned into sorted text rows, and each set of rows fills one native list. After that the dialog
 * only moves the focus, turns pages and plays a sound when the selected row changes. The local
 * page has to stay first, since turning a page picks the list to focus by page number.
 */
#include "ui/menu/help_dialog.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

// An action bound once locally and once globally yields an entry on both sides, each with only its
// own bindings. A binding whose scope is any other text lands on neither side.
std::pair<HotkeyEntries, HotkeyEntries> split_hotkeys_by_scope(const keypress::HotkeyMap& table) {
    HotkeyEntries local, global;
    for (const auto& [action, bindings] : table) {
        std::vector<keypress::HotkeyBinding> l, g;
        for (const auto& b : bindings) {
            if (!b.scope || *b.scope == "local") l.push_back(b);
            else if (*b.scope == "global") g.push_back(b);
        }
        // Empty groups are left out, so an action with nothing in a scope gets no entry there.
        if (!l.empty()) local.emplace_back(action, std::move(l));
        if (!g.empty()) global.emplace_back(action, std::move(g));
    }
    return {std::move(local), std::move(global)};
}

std::vector<HelpRow> help_rows(const HotkeyEntries& hotkey_data) {
    std::vector<HelpRow> rows;
    for (const auto& [action, bindings] : hotkey_data) {
        if (bindings.empty()) continue;
        HelpRow row;
        // Only the first binding's description counts; those of later bindings are ignored.
        row.action_text = bindings.front().description.value_or(action);
        for (size_t i = 0; i < bindings.size(); ++i) {
            // The separator goes before every binding but the first: two bindings shown as A and B
            // give "A / B".
            if (i > 0) row.shortcut_text += " / ";
            row.shortcut_text += keypress::hotkey_data_to_string(bindings[i]);
        }
        rows.push_back(std::move(row));
    }
    // Byte order of UTF-8 is code point order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const HelpRow& a, const HelpRow& b) { return a.action_text < b.action_text; });
    return rows;
}

HelpDialog::HelpDialog(wxWindow* parent, const keypress::HotkeyMap& table, const config::TranslateFn& tr)
    : wxDialog(parent, wxID_ANY, W(tr("Help - Keyboard Shortcuts")), wxDefaultPosition, wxSize(700, 550),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      _(tr) {
    auto* panel = new wxPanel(this);
    notebook = new wxNotebook(panel, wxID_ANY);

    auto [local_hotkeys, global_hotkeys] = split_hotkeys_by_scope(table);
    // Besides returning the page, the call sets `local_list` or `global_list` through its last
    // argument; the focus call below and turn_page rely on both.
    wxPanel* local_page = create_help_tab(notebook, _("Local Hotkeys (In-App Only)"), local_hotkeys, local_list);
    wxPanel* global_page = create_help_tab(notebook, _("Global Hotkeys (System-Wide)"), global_hotkeys, global_list);
    notebook->AddPage(local_page, W(_("Local Hotkeys")));
    notebook->AddPage(global_page, W(_("Global Hotkeys")));
    set_accessible_name(notebook, GetTitle());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 10);
    close_button = new wxButton(panel, wxID_CLOSE, W(_("Close")));
    sizer->Add(close_button, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 10);
    panel->SetSizer(sizer);

    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { finish(); });
    Bind(wxEVT_CHAR_HOOK, &HelpDialog::on_char_hook, this);
    local_list->SetFocus();
}

wxPanel* HelpDialog::create_help_tab(wxNotebook* parent_notebook, const std::string& title,
                                     const HotkeyEntries& hotkey_data, wxDataViewListCtrl*& list_out) {
    auto* page = new wxPanel(parent_notebook);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A native list, so that a screen reader reads its rows and columns.
    auto* list = new wxDataViewListCtrl(page, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxDV_SINGLE | wxDV_VERT_RULES | wxDV_ROW_LINES);
    list->AppendTextColumn(W(_("Action")), wxDATAVIEW_CELL_INERT, 300);
    list->AppendTextColumn(W(_("Assigned Shortcut(s)")), wxDATAVIEW_CELL_INERT, 300);
    for (const auto& row : help_rows(hotkey_data)) {
        wxVector<wxVariant> values;
        values.push_back(wxVariant(W(row.action_text)));
        values.push_back(wxVariant(W(row.shortcut_text)));
        list->AppendItem(values);
    }
    set_accessible_name(list, W(title));
    // The first row is selected before anything listens: the focus landing on the list at
    // opening then changes nothing, and only the user's own moves play the selection sound.
    if (list->GetItemCount() > 0) list->SelectRow(0);
    // Recorded per list, since both lists share one handler. An empty list stores an invalid item.
    selected_[list] = list->GetSelection();
    sizer->Add(list, 1, wxEXPAND | wxALL, 5);
    page->SetSizer(sizer);
    list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &HelpDialog::on_item_select, this);
    list_out = list;
    return page;
}

// A cleared selection arrives as an invalid item: it is silent but still stored, so choosing the
// same row again afterwards does play the sound.
void HelpDialog::on_item_select(wxDataViewEvent& event) {
    const wxDataViewItem item = event.GetItem();
    wxDataViewItem& last = selected_[event.GetEventObject()];
    if (item.IsOk() && item != last) sounds::play("select.wav");
    last = item;
}

// Runs before the focused control sees the key. A branch that returns without Skip consumes the
// key; everything else is passed on by the Skip at the end.
void HelpDialog::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int mods = event.GetModifiers();
    if (key == WXK_ESCAPE) {
        finish();
        return;
    }
    // GTK's notebook lets Ctrl+Tab leave it; here it turns the page, as Ctrl+PageDown does.
    // Plain Tab is the toolkit's: it reaches the tab strip, the list and the button in turn.
    if (key == WXK_TAB && (mods == wxMOD_CONTROL || mods == (wxMOD_CONTROL | wxMOD_SHIFT))) {
        // With Shift held the modifiers differ from plain Ctrl, so the argument is false and the
        // page turns backward.
        turn_page(mods == wxMOD_CONTROL);
        return;
    }
    if ((key == WXK_PAGEDOWN || key == WXK_PAGEUP) && mods == wxMOD_CONTROL) {
        turn_page(key == WXK_PAGEDOWN);
        return;
    }
    event.Skip();
}

// The selection is read after the move, so the focus goes to the list of the page now shown. With
// two pages, both directions lead to the other one.
void HelpDialog::turn_page(bool forward) {
    notebook->AdvanceSelection(forward);
    (notebook->GetSelection() == 0 ? local_list : global_list)->SetFocus();
}

// Escape and the Close button both end here, so they give the same result code.
void HelpDialog::finish() { end_dialog(*this, wxID_OK); }

}  // namespace orvane::ui
