#pragma once
// The editor of one routine: its name, whether it is enabled, the condition logic, its
// conditions and its ordered actions. It works on its own copy of the record; the caller takes
// the result from GetRoutine once ShowModal has returned wxID_OK, and destroys the dialog.
//
//   EditRoutineDialog editor(manager, &record);  // or (manager) for a new routine
//   if (editor.ShowModal() == wxID_OK) routines::save_routine(editor.GetRoutine(), ...);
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

    const RoutineRecord& GetRoutine() const { return routine; }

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
};

}  // namespace orvane::ui
