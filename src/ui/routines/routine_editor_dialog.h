#pragma once
// The editor of one routine: its name, whether it is enabled, the condition logic, its
// conditions and its ordered actions. It works on its own copy of the record. A stored routine
// (opened with its "original_filename") is saved by the editor itself, with only the user's
// changes written onto what its file holds then (asking about a field changed on both sides);
// a new one is taken from GetRoutine once ShowModal has returned wxID_OK and stored by the
// caller. The caller destroys the dialog.
//
//   EditRoutineDialog editor(manager, &record);  // stored when it returns wxID_OK
//   EditRoutineDialog editor(manager);           // a new routine:
//   if (editor.ShowModal() == wxID_OK) routines::save_routine(editor.GetRoutine());
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "routines/routine_types.h"

class wxBoxSizer;
class wxCheckBox;
class wxCommandEvent;
class wxListBox;
class wxPanel;
class wxRadioBox;
class wxTextCtrl;

namespace orvane::ui {

using routines::RoutineItem;
using routines::RoutineRecord;

class EditRoutineDialog : public wxDialog {
public:
    // Without a record (or with an empty one) a new, enabled routine without items is edited.
    explicit EditRoutineDialog(wxWindow* parent, const RoutineRecord* routine_data = nullptr);

    std::string get_item_display_string(const RoutineItem& item) const;
    void PopulateLists();

    // `item_category` is "condition" or "action"; `list_ctrl` is that category's list.
    void OnAddItem(wxListBox* list_ctrl, const std::string& item_category);
    void OnEditItem(wxListBox* list_ctrl, const std::string& item_category);
    void OnDeleteItem(wxListBox* list_ctrl, const std::string& item_category);
    void OnDuplicateItem(wxListBox* list_ctrl, const std::string& item_category);
    void OnMoveItem(wxListBox* list_ctrl, const std::string& item_category, int direction);
    // Refuses an empty name; otherwise stores the fields and ends the dialog with wxID_OK.
    void OnSave(wxCommandEvent& event);

    // After wxID_OK: the routine as it was stored (a stored one) or is to be stored (a new one).
    const RoutineRecord& GetRoutine() const { return routine; }
    // After wxID_OK on a stored routine: what the save did, to be said (empty for a new one).
    const std::string& Told() const { return told_; }

    config::TranslateFn _;
    RoutineRecord routine;
    wxPanel* panel = nullptr;
    wxTextCtrl* txt_name = nullptr;
    wxCheckBox* chk_enabled = nullptr;
    wxRadioBox* radio_logic = nullptr;
    wxListBox* list_cond = nullptr;
    wxListBox* list_act = nullptr;

protected:
    // The item editor of `type`, filled from `item` when one is given; nothing on cancel or
    // refused input. A type whose editor is not in this build says so (tests replace this).
    virtual std::optional<RoutineItem> OpenItemEditor(const std::string& type, const RoutineItem* item);

private:
    void InitUI();
    // The command buttons of one item list, bound to its commands.
    wxBoxSizer* ItemButtons(wxWindow* box, wxListBox* list, const std::string& category,
                            const std::vector<const char*>& labels);
    RoutineRecord& items_of(const std::string& item_category);
    // The index of the list's selected item; nothing without a selection.
    std::optional<size_t> selected_item(wxListBox* list_ctrl, const std::string& item_category);
    // The record as the controls and lists hold it now.
    RoutineRecord FormRecord(const std::string& name) const;
    // Stores a routine opened from its file; false while the editor is to stay open.
    bool SaveStored(const RoutineRecord& edited);
    // Asks about fields changed both here and in the file, where the routine is now `now`:
    // true to keep the file's, false to keep the user's, nothing to go back to the editor.
    std::optional<bool> AskKeepSaved(const std::vector<std::string>& fields, const std::string& now);

    // A stored routine as it was listed, and the editor's record as it opened on it.
    std::optional<RoutineRecord> seen_;
    RoutineRecord opened_;
    std::string told_;
};

}  // namespace orvane::ui
