#pragma once
// The diary, read: every note in one tree of years (newest first), months, days, mood groups
// and notes. Enter on a note edits it; "Edit Note" and "Delete Note" act on the selected
// note; Escape and "Close Diary" leave.
//
//   DiaryViewDialog dlg(frame, _("{name} Diary") filled in, *frame->note_manager);
//   dlg.ShowModal();
#include <string>

#include <wx/clntdata.h>
#include <wx/dataview.h>
#include <wx/dialog.h>

#include "config/config.h"
#include "data/notes.h"
#include "ui/core/row_tree.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxPanel;

namespace orvane::ui {

// What a tree item stands for: its kind ("year", "month", "day", "mood_group" or "note") and
// the keys of that kind; a note item also holds the note as it was listed.
struct DiaryTreeItemData : wxClientData {
    std::string kind;
    std::string year_str, month_str, day_str, time_key, mood_key;
    notes::DiaryNote note;
};

class DiaryViewDialog : public wxDialog {
public:
    DiaryViewDialog(wxWindow* parent, const std::string& title, notes::NoteManager& note_manager);
    // Gives the memory of its rows back to the system.
    ~DiaryViewDialog() override;

    void InitUI();
    // Fills the tree anew from the store in one pass; the newest year is expanded, nothing
    // selected.
    void PopulateTree();
    void OnItemToggled(wxDataViewEvent& event);
    void OnTreeItemActivated(wxDataViewEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnEditNote(wxCommandEvent& event);
    void OnDeleteNote(wxCommandEvent& event);
    void PerformEditNote(DiaryTreeItemData item_data);

    // The data of an item, or null (the empty-diary hint has none).
    DiaryTreeItemData* ItemData(const wxDataViewItem& item) const;

    config::TranslateFn _;
    notes::NoteManager& note_manager;
    wxPanel* panel = nullptr;
    RowTreeCtrl* tree = nullptr;
    wxButton* edit_button = nullptr;
    wxButton* delete_button = nullptr;
    wxButton* close_button = nullptr;

private:
    // The selected note's data; otherwise says why not (`nothing` or `not_a_note`) and null.
    const DiaryTreeItemData* SelectedNote(const std::string& nothing, const std::string& not_a_note);
    bool TreeHasFocus() const;
    bool StepIntoOrOut(bool into);
};

}  // namespace orvane::ui
