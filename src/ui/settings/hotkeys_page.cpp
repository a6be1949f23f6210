/*
 * Shows the hotkeys of one action at a time and edits them on a private copy of the table. Picking
 * an action row fills the binding list, and picking a binding row fills the editor; the buttons
 * then build a binding from the editor, check it for clashes and change the copy. A save hands
 * over the edited table together with the table and file state first read, then takes the result
 * as the new base. The handlers share the selected action name and a binding row, -1 for none. Row
 * numbers index the vectors directly, so the list is refilled when bindings change.
 */
#include "ui/settings/hotkeys_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/log.h"
#include "common/text_format.h"
#include "routines/hotkey_service.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"

namespace orvane::ui {
namespace {

// Every window of a sizer tree, nested sizers included.
void for_each_window(wxSizer* sizer, const std::function<void(wxWindow*)>& f) {
    // Nested sizers are walked depth first. Spacers are neither window nor sizer and are passed
    // over. The frame of a static box sizer is not one of its items, so `f` does not receive it.
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->IsWindow())
            f(item->GetWindow());
        else if (item->IsSizer())
            for_each_window(item->GetSizer(), f);
    }
}

}  // namespace

// Members are initialised in the order the header declares them, and that order matters: `as_read`
// copies the table `hotkeys_data` has just loaded, and `file_read` is asked for only after
// load_hotkeys has run. Moving these fields in the header would break the chain.
HotkeysSettingsPanel::HotkeysSettingsPanel(wxWindow* parent_notebook, std::function<void()> apply_hotkey_changes)
    : wxPanel(parent_notebook),
      _(config::get_translation_func()),
      main_frame(std::move(apply_hotkey_changes)),
      // A copy: edits reach the table the program runs on only when they are saved.
      hotkeys_data(std::make_shared<keypress::HotkeyMap>(*keypress::load_hotkeys(true))),
      as_read(*hotkeys_data),
      file_read(keypress::last_hotkeys_read()) {
    // Sorted by action name, not by the description on screen. Row n of the action list is
    // action_order[n], and the vector is not rebuilt later, so edits to the table leave the rows
    // in place.
    for (const auto& [name, bindings] : *hotkeys_data) action_order.push_back(name);
    std::sort(action_order.begin(), action_order.end());
    // InitUI comes first because the two calls after it use the controls it creates. Nothing is
    // selected yet, so UpdateUIState leaves the editor disabled.
    InitUI();
    PopulateActionList();
    UpdateUIState();
}

// Builds the actions on the left and, twice as wide, the bindings above the editor on the right,
// with the page-wide buttons below. Windows belong to the page as their parent, and SetSizer gives
// it the sizer tree, so nothing is deleted by hand.
void HotkeysSettingsPanel::InitUI() {
    auto* root_vbox = new wxBoxSizer(wxVERTICAL);
    auto* main_hbox = new wxBoxSizer(wxHORIZONTAL);

    auto* action_list_sbs = new wxStaticBoxSizer(new_group_box(this, W(_("Actions"))), wxVERTICAL);
    // Single selection is what GetSelectedRow relies on: it gives one row, or -1 when none is
    // selected.
    action_list_ctrl = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxDV_SINGLE | wxDV_VERT_RULES);
    action_list_ctrl->AppendTextColumn(W(_("Action Description")), wxDATAVIEW_CELL_INERT, 220);
    set_accessible_name(action_list_ctrl, W(_("Actions")));
    action_list_sbs->Add(action_list_ctrl, 1, wxEXPAND | wxALL, 5);
    main_hbox->Add(action_list_sbs, 1, wxEXPAND | wxALL, 5);

    auto* right_panel_vbox = new wxBoxSizer(wxVERTICAL);
    const wxString assigned = W(_("Assigned Hotkeys for Selected Action"));
    auto* hotkey_list_sbs = new wxStaticBoxSizer(new_group_box(this, assigned), wxVERTICAL);
    hotkey_list_ctrl = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxDV_SINGLE | wxDV_VERT_RULES);
    hotkey_list_ctrl->AppendTextColumn(W(_("Hotkey Combination")), wxDATAVIEW_CELL_INERT, 150);
    hotkey_list_ctrl->AppendTextColumn(W(_("Scope")), wxDATAVIEW_CELL_INERT, 100);
    set_accessible_name(hotkey_list_ctrl, assigned);
    hotkey_list_sbs->Add(hotkey_list_ctrl, 1, wxEXPAND | wxALL, 5);
    auto* hotkey_btn_hbox = new wxBoxSizer(wxHORIZONTAL);
    // Placed in the list's box, outside `editor_sbs`, so the sweep over the editor in
    // UpdateUIState does not reach it and it is enabled there by name.
    remove_btn = new wxButton(this, wxID_ANY, W(_("Remove Selected Hotkey")));
    hotkey_btn_hbox->Add(remove_btn, 0);
    hotkey_list_sbs->Add(hotkey_btn_hbox, 0, wxTOP, 5);
    right_panel_vbox->Add(hotkey_list_sbs, 1, wxEXPAND | wxBOTTOM, 10);

    // Kept as a member because UpdateUIState walks this sizer to enable or disable the editor as a
    // whole. A control added to it later follows the action selection without further code.
    editor_sbs = new wxStaticBoxSizer(new_group_box(this, W(_("Add or Edit Hotkey"))), wxVERTICAL);
    auto* mods_sbs = new wxStaticBoxSizer(new_group_box(this, W(_("Modifiers"))), wxHORIZONTAL);
    // The labels are for display only. Bindings hold the upper-case names "CTRL", "ALT", "SHIFT"
    // and "WIN", which _get_editor_data and FillEditorFromSelection match to these boxes.
    chk_ctrl = new wxCheckBox(this, wxID_ANY, "Ctrl");
    chk_alt = new wxCheckBox(this, wxID_ANY, "Alt");
    chk_shift = new wxCheckBox(this, wxID_ANY, "Shift");
    chk_win = new wxCheckBox(this, wxID_ANY, "Win");
    mods_sbs->Add(chk_ctrl, 0, wxRIGHT, 10);
    mods_sbs->Add(chk_alt, 0, wxRIGHT, 10);
    mods_sbs->Add(chk_shift, 0, wxRIGHT, 10);
    mods_sbs->Add(chk_win, 0);
    editor_sbs->Add(mods_sbs, 0, wxEXPAND | wxALL, 5);

    auto* key_hbox = new wxBoxSizer(wxHORIZONTAL);
    const wxString key_label = W(_("Key:"));
    key_hbox->Add(new wxStaticText(this, wxID_ANY, key_label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    txt_key = new wxTextCtrl(this, wxID_ANY);
    txt_key->SetHelpText(W(_("Enter a single letter, function key (F1-F12), or a name like LEFT, HOME, SPACE.")));
    set_accessible_name(txt_key, key_label);
    key_hbox->Add(txt_key, 1, wxEXPAND);
    editor_sbs->Add(key_hbox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* scope_box = new_group_box(this, W(_("Scope")));
    auto* scope_sbs = new wxStaticBoxSizer(scope_box, wxHORIZONTAL);
    // The order is fixed: the editor code reads and sets index 0 as "local" and index 1 as
    // "global".
    const wxString scopes[] = {W(_("Local")), W(_("Global"))};
    rb_scope = new wxRadioBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2, scopes, 2,
                              wxRA_SPECIFY_COLS);
    scope_sbs->Add(rb_scope, 1, wxEXPAND);
    editor_sbs->Add(scope_sbs, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    auto* editor_btn_hbox = new wxBoxSizer(wxHORIZONTAL);
    add_btn = new wxButton(this, wxID_ANY, W(_("Add as New Hotkey")));
    update_btn = new wxButton(this, wxID_ANY, W(_("Update Selected Hotkey")));
    editor_btn_hbox->Add(add_btn, 0);
    editor_btn_hbox->Add(update_btn, 0, wxLEFT, 5);
    editor_sbs->Add(editor_btn_hbox, 0, wxTOP, 5);
    right_panel_vbox->Add(editor_sbs, 0, wxEXPAND);
    main_hbox->Add(right_panel_vbox, 2, wxEXPAND | wxALL, 5);
    root_vbox->Add(main_hbox, 1, wxEXPAND);

    root_vbox->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 10);
    auto* bottom_btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* reset_action_btn = new wxButton(this, wxID_ANY, W(_("&Reset Selected Action to Defaults")));
    auto* save_all_btn = new wxButton(this, wxID_ANY, W(_("&Save All Changes")));
    bottom_btn_sizer->Add(reset_action_btn, 0);
    bottom_btn_sizer->Add(save_all_btn, 0, wxLEFT, 10);
    root_vbox->Add(bottom_btn_sizer, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizer(root_vbox);

    // Bound after the controls exist. The handlers take the row from the list itself, so a
    // deselection arrives as -1.
    action_list_ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                           [this](wxDataViewEvent&) { OnActionSelected(action_list_ctrl->GetSelectedRow()); });
    hotkey_list_ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                           [this](wxDataViewEvent&) { OnHotkeySelected(hotkey_list_ctrl->GetSelectedRow()); });
    add_btn->Bind(wxEVT_BUTTON, &HotkeysSettingsPanel::OnAddHotkey, this);
    update_btn->Bind(wxEVT_BUTTON, &HotkeysSettingsPanel::OnUpdateHotkey, this);
    remove_btn->Bind(wxEVT_BUTTON, &HotkeysSettingsPanel::OnRemoveHotkey, this);
    reset_action_btn->Bind(wxEVT_BUTTON, &HotkeysSettingsPanel::OnResetAction, this);
    save_all_btn->Bind(wxEVT_BUTTON, &HotkeysSettingsPanel::OnSave, this);
}

// Gives a pointer into the page's own table, or null when no action is selected or the table has
// no entry for it. Handlers fetch it anew on each call instead of keeping it, since a save or a
// reset replaces the contents it points to.
std::vector<keypress::HotkeyBinding>* HotkeysSettingsPanel::selected_bindings() {
    if (!selected_action_name || selected_action_name->empty()) return nullptr;
    return hotkeys_data->find(*selected_action_name);
}

// The first binding speaks for the action. With no bindings, or no description on the first one,
// the action name itself is returned, so a row always has a text source.
std::string HotkeysSettingsPanel::_get_action_description(const std::string& action_name) const {
    const auto* bindings = hotkeys_data->find(action_name);
    if (!bindings || bindings->empty()) return action_name;
    return bindings->front().description.value_or(action_name);
}

// Appends in `action_order` order, which is what lets OnActionSelected turn a row number straight
// into a name.
void HotkeysSettingsPanel::PopulateActionList() {
    action_list_ctrl->DeleteAllItems();
    for (const std::string& action : action_order) {
        wxVector<wxVariant> row;
        row.push_back(W(_get_action_description(action)));
        action_list_ctrl->AppendItem(row);
    }
}

// Clears before the checks, so with no usable selection the list ends up empty instead of showing
// another action's keys. Row i is binding i of the vector; `selected_hotkey_index` is used for
// both.
void HotkeysSettingsPanel::PopulateHotkeyListOfAction() {
    hotkey_list_ctrl->DeleteAllItems();
    if (!selected_action_name || selected_action_name->empty()) return;
    const auto* bindings = hotkeys_data->find(*selected_action_name);
    if (!bindings) return;
    for (const auto& binding : *bindings) {
        wxVector<wxVariant> row;
        row.push_back(W(keypress::hotkey_data_to_string(binding)));
        // A binding without a scope counts as local, the same default the editor uses.
        row.push_back(W(binding.scope.value_or("local")));
        hotkey_list_ctrl->AppendItem(row);
    }
}

// Works out what is enabled from the two selections alone, so it has to run after either changes.
// With an action chosen and the index at -1, the fields and the Add button are on while Update and
// Remove are off.
void HotkeysSettingsPanel::UpdateUIState() {
    const bool action_selected = selected_action_name.has_value();
    const bool hotkey_selected = selected_hotkey_index != -1;
    add_btn->Enable(action_selected);
    remove_btn->Enable(hotkey_selected);
    update_btn->Enable(hotkey_selected);
    // The sweep also meets the two editor buttons. Without the exception for `update_btn`,
    // choosing an action alone would enable it again.
    for_each_window(editor_sbs, [&](wxWindow* w) {
        if (w == update_btn)
            w->Enable(hotkey_selected);
        else
            w->Enable(action_selected);
    });
}

// Resets the values only: no modifiers, no key, local scope. Which controls are enabled is settled
// by UpdateUIState, which the handlers call afterwards.
void HotkeysSettingsPanel::ClearAndDisableEditor() {
    for (wxCheckBox* box : {chk_ctrl, chk_alt, chk_shift, chk_win}) box->SetValue(false);
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    txt_key->ChangeValue(wxEmptyString);
    rb_scope->SetSelection(0);
}

// Copies the selected binding into the editor. An index that fits no binding clears the editor,
// and the negative case is tested before the cast to size_t, where -1 would become a huge number.
void HotkeysSettingsPanel::FillEditorFromSelection() {
    auto* bindings = selected_bindings();
    if (!bindings || selected_hotkey_index < 0 || selected_hotkey_index >= static_cast<long>(bindings->size())) {
        ClearAndDisableEditor();
        return;
    }
    const auto& binding = (*bindings)[static_cast<size_t>(selected_hotkey_index)];
    // Absent modifiers are treated as an empty list, so every box is unticked.
    const std::vector<std::string> mods = binding.modifiers.value_or(std::vector<std::string>{});
    auto has = [&mods](const char* name) { return std::find(mods.begin(), mods.end(), name) != mods.end(); };
    chk_ctrl->SetValue(has("CTRL"));
    chk_alt->SetValue(has("ALT"));
    chk_shift->SetValue(has("SHIFT"));
    chk_win->SetValue(has("WIN"));
    txt_key->ChangeValue(W(binding.key_or_empty()));
    // A missing scope selects Local; anything other than "local" selects Global.
    rb_scope->SetSelection(binding.scope.value_or("local") == "local" ? 0 : 1);
}

// Turns the editor into a binding, or explains the problem in a box and returns nothing. It tests
// for an empty key, an unknown key, and then the two rules for global hotkeys. The table is
// neither changed nor searched for clashes here; callers pass the result to RefuseTakenKey.
std::optional<keypress::HotkeyBinding> HotkeysSettingsPanel::_get_editor_data() {
    const std::string key_str = txt_key->GetValue().utf8_string();
    if (key_str.empty()) {
        wxMessageBox(W(_("The 'Key' field cannot be empty.")), "Input Error", wxOK | wxICON_ERROR);
        return std::nullopt;
    }
    // The normalized spelling goes into the binding; the typed text is used only to quote the
    // mistake back.
    const std::optional<std::string> normalized_key = keypress::validate_and_normalize_key_string(key_str);
    if (!normalized_key) {
        wxMessageBox(W(text::format_braces(_("Invalid key: '{key}'."), {{"key", key_str}})), "Error",
                     wxOK | wxICON_ERROR);
        return std::nullopt;
    }
    std::vector<std::string> new_mods;
    const std::pair<const char*, wxCheckBox*> boxes[] = {
        {"CTRL", chk_ctrl}, {"ALT", chk_alt}, {"SHIFT", chk_shift}, {"WIN", chk_win}};
    for (const auto& [name, box] : boxes)
        if (box->IsChecked()) new_mods.push_back(name);
    // Gives the modifiers one order whatever the order of the boxes: with all four ticked, CTRL,
    // ALT, SHIFT, WIN becomes ALT, CTRL, SHIFT, WIN.
    std::sort(new_mods.begin(), new_mods.end());
    keypress::HotkeyBinding binding;
    // Each new binding carries the action's description because the label is read from whichever
    // binding is first. If the first is removed, the next one can still name the action.
    binding.description = _get_action_description(selected_action_name.value_or(""));
    binding.key = *normalized_key;
    binding.modifiers = new_mods;
    binding.scope = rb_scope->GetSelection() == 0 ? "local" : "global";
    // Only global bindings meet this rule and the next; a local one may use a key with no
    // modifier.
    if (binding.scope == "global" && !keypress::can_be_global(binding)) {
        // Only the lone keys this desktop can grab are named, so the text says what the page takes.
        const std::string lone = keypress::lone_keys_named([](int n) {
            // Probes one function key with no modifiers: n = 5 asks about a global "F5".
            return keypress::desktop_can_grab({std::nullopt, "F" + std::to_string(n), std::vector<std::string>{}, "global"});
        });
        // With no lone key to name, the shorter text is used, which has no {keys} to fill.
        wxMessageBox(W(lone.empty() ? _("A global hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without "
                                        "one, the key would be taken from every program.")
                                    : text::format_braces(_("A global hotkey needs Ctrl, Alt or Win; Shift may be "
                                                            "added to them. Without one, the key would be taken from "
                                                            "every program; only {keys} can be global alone."),
                                                          {{"keys", lone}})),
                     "Input Error", wxOK | wxICON_ERROR);
        return std::nullopt;
    }
    // A combination that satisfies the modifier rule can still be one the desktop cannot grab, so
    // this is tested separately and gets its own message.
    if (binding.scope == "global" && !keypress::desktop_can_grab(binding)) {
        wxMessageBox(W(text::format_braces(_("{hotkey} cannot be a global hotkey on this system: no key of the "
                                             "keyboard layout makes it. Choose another key."),
                                           {{"hotkey", keypress::hotkey_data_to_string(binding)}})),
                     "Input Error", wxOK | wxICON_ERROR);
        return std::nullopt;
    }
    return binding;
}

// A true answer means the user has been told and the caller must stop without changing the table.
// `replacing` is the index of the binding being edited, or nothing for a new one, so that an
// update which keeps its key need not clash with itself.
bool HotkeysSettingsPanel::RefuseTakenKey(const keypress::HotkeyBinding& binding, std::optional<size_t> replacing,
                                          const keypress::HotkeyMap* table) {
    // A routine's hotkey is grabbed too: the key has one owner.
    if (binding.scope == "global") {
        // Asked for global bindings only, and before the actions are searched, so a combination
        // held by both is reported once, as the routine's.
        if (auto routines = hotkey_manager::routines_holding(binding.modifiers.value_or(std::vector<std::string>{}),
                                                             binding.key_or_empty())) {
            wxMessageBox(W(text::format_braces(_("The hotkey {hotkey} is already used by the routine {routine}. Choose "
                                                 "another key, or change the hotkey of the routine first."),
                                               {{"hotkey", keypress::hotkey_data_to_string(binding)},
                                                {"routine", *routines}})),
                         W(_("Hotkey in Use")), wxOK | wxICON_ERROR);
            return true;
        }
    }
    // OnResetAction passes its own table here; the other callers leave it null and search the
    // page's.
    const auto holder =
        keypress::action_holding(table ? *table : *hotkeys_data, selected_action_name.value_or(""), binding, replacing);
    if (!holder) return false;
    ShowKeyInUse(keypress::hotkey_data_to_string(binding), *holder);
    return true;
}

// The holder's description is looked up in `hotkeys_data`, so OnSave puts the newer table in place
// before it calls this.
void HotkeysSettingsPanel::ShowKeyInUse(const std::string& hotkey, const std::string& holder) {
    wxMessageBox(W(text::format_braces(_("The hotkey {hotkey} is already used by {action}. Choose another key, or "
                                         "change the hotkey of {action} first."),
                                       {{"hotkey", hotkey}, {"action", _get_action_description(holder)}})),
                 W(_("Hotkey in Use")), wxOK | wxICON_ERROR);
}

// A row outside `action_order`, such as -1 on deselection, is ignored, and the previous action
// stays the selected one.
void HotkeysSettingsPanel::OnActionSelected(int row) {
    if (row < 0 || row >= static_cast<int>(action_order.size())) return;
    // Set before the refill, which reads it to know whose bindings to list.
    selected_action_name = action_order[static_cast<size_t>(row)];
    selected_hotkey_index = -1;
    PopulateHotkeyListOfAction();
    // Refilling may have reported the old binding row's deselection in between.
    selected_hotkey_index = -1;
    ClearAndDisableEditor();
    UpdateUIState();
}

// Stores the row as given: -1 is also the page's own mark for no selection, so a deselection needs
// no translation.
void HotkeysSettingsPanel::OnHotkeySelected(int row) {
    selected_hotkey_index = row;
    if (row < 0)
        ClearAndDisableEditor();
    else
        FillEditorFromSelection();
    UpdateUIState();
}

// Appends to the page's copy only; the file is untouched until OnSave.
void HotkeysSettingsPanel::OnAddHotkey(wxCommandEvent&) {
    auto* bindings = selected_bindings();
    if (!bindings) return;
    std::optional<keypress::HotkeyBinding> binding = _get_editor_data();
    // The clash check dereferences the binding, so it has to come after the test for an empty
    // result.
    if (!binding || RefuseTakenKey(*binding, std::nullopt)) return;
    bindings->push_back(std::move(*binding));
    PopulateHotkeyListOfAction();
    ClearAndDisableEditor();
    UpdateUIState();
    settings_ui::speak(_("New hotkey added. Press 'Save All Changes' to make it permanent."));
}

// Replaces the selected binding in place, so its position in the list stays the same.
void HotkeysSettingsPanel::OnUpdateHotkey(wxCommandEvent&) {
    auto* bindings = selected_bindings();
    if (!bindings || selected_hotkey_index < 0 || selected_hotkey_index >= static_cast<long>(bindings->size()))
        return;
    std::optional<keypress::HotkeyBinding> binding = _get_editor_data();
    // Passing the row tells the search which binding is about to be replaced.
    if (!binding || RefuseTakenKey(*binding, static_cast<size_t>(selected_hotkey_index))) return;
    auto& old = (*bindings)[static_cast<size_t>(selected_hotkey_index)];
    // Has to happen before the assignment below, which overwrites `old` and with it the members to
    // be kept.
    binding->stored = std::move(old.stored);  // members this version does not know stay
    old = std::move(*binding);
    PopulateHotkeyListOfAction();
    settings_ui::speak(_("Hotkey updated. Press 'Save All Changes' to make it permanent."));
}

// Removes the selected binding from the page's copy, but not an action's last one: of two bindings
// either can go, and the one left is then refused.
void HotkeysSettingsPanel::OnRemoveHotkey(wxCommandEvent&) {
    auto* bindings = selected_bindings();
    if (!bindings || selected_hotkey_index < 0 || selected_hotkey_index >= static_cast<long>(bindings->size()))
        return;
    if (bindings->size() <= 1) {
        wxMessageBox(W(_("Each action must have at least one hotkey.")), "Cannot Remove", wxOK | wxICON_INFORMATION);
        return;
    }
    // Later bindings move down by one, so the old index would now name a neighbour or lie past the
    // end. It is cleared before the list is refilled.
    bindings->erase(bindings->begin() + selected_hotkey_index);
    selected_hotkey_index = -1;
    PopulateHotkeyListOfAction();
    ClearAndDisableEditor();
    UpdateUIState();
    settings_ui::speak(_("Hotkey removed."));
}

// Puts back all the defaults of the action or none: the table is assigned only after every default
// has passed the clash check. An action with no defaults ends up with an empty list.
void HotkeysSettingsPanel::OnResetAction(wxCommandEvent&) {
    if (!selected_action_name || selected_action_name->empty()) return;
    const auto* defaults = keypress::DEFAULT_HOTKEYS().find(*selected_action_name);
    const std::vector<keypress::HotkeyBinding> restored = defaults ? *defaults : std::vector<keypress::HotkeyBinding>{};
    // A default key that another action has been given since is refused, as a new key would be.
    keypress::HotkeyMap others = *hotkeys_data;
    // The action's present bindings are about to go, so they are emptied in this scratch copy and
    // cannot count as holders of its own default keys.
    others[*selected_action_name].clear();
    // Stops at the first refusal, so the user sees one box even when several defaults are taken.
    for (const auto& binding : restored)
        if (RefuseTakenKey(binding, std::nullopt, &others)) return;
    (*hotkeys_data)[*selected_action_name] = restored;
    selected_hotkey_index = -1;
    PopulateHotkeyListOfAction();
    ClearAndDisableEditor();
    UpdateUIState();
    settings_ui::speak(_("Hotkeys for this action have been reset to default."));
}

// Passes the edited table along with the table and file state the page started from, so the save
// can tell the page's edits from changes made elsewhere. Only the `saved` outcome goes on past the
// switch; the others report and return.
void HotkeysSettingsPanel::OnSave(wxCommandEvent&) {
    // The program runs on a copy of what was saved; later edits stay the page's own.
    const keypress::SavedChanges saved = keypress::save_hotkey_changes(as_read, *hotkeys_data, file_read);
    switch (saved.outcome) {
        case keypress::SavedChanges::saved:
            break;
        case keypress::SavedChanges::nothing_to_save:
            settings_ui::speak(_("No hotkey was changed. The hotkey file that could not be read is kept as it is."));
            return;
        // The page's tables are left alone, so the edits remain on screen and can be saved later.
        case keypress::SavedChanges::unreadable_now:
            settings_ui::speak(_("The hotkey file was changed elsewhere and cannot be read now. It is kept as it is, "
                                 "and your changes were not saved."));
            settings_ui::play("error.wav");
            return;
        case keypress::SavedChanges::taken:
            // The page goes on from the keys as the file holds them now, with the edits kept.
            as_read = *saved.file_table;
            // Moves together with `as_read`: the next save is worked out from both, and they have
            // to describe the same reading of the file.
            file_read = saved.read;
            *hotkeys_data = *saved.table;
            PopulateHotkeyListOfAction();
            settings_ui::play("error.wav");
            ShowKeyInUse(saved.taken_hotkey, saved.taken_by);
            return;
        case keypress::SavedChanges::failed:
            settings_ui::speak(_("Failed to save hotkeys."));
            settings_ui::play("error.wav");
            return;
    }
    *hotkeys_data = *saved.table;
    // The saved table becomes the base, so the next save counts only edits made from here on.
    as_read = *saved.table;
    file_read = keypress::last_hotkeys_read();
    // After a merge the table can hold bindings the list does not show yet; otherwise the rows
    // already match.
    if (saved.merged) PopulateHotkeyListOfAction();
    settings_ui::play("confirm.wav");
    if (!saved.set_aside_as.empty())
        settings_ui::speak(text::format_braces(_("The hotkey file that could not be read was kept as {kept_name}."),
                                               {{"kept_name", saved.set_aside_as}}));
    // The callback is empty when the page was built without one. The keys are saved by then, so
    // the fallback asks for a restart instead of reporting a failed save.
    if (main_frame) {
        main_frame();
        return;
    }
    log::get("settings")->error("Could not call 'ApplyHotkeyChanges' on the main frame. Reference might be missing.");
    settings_ui::speak(_("Hotkeys saved. Please restart the application to apply global hotkey changes."));
}

}  // namespace orvane::ui
