#pragma once
// The diary, read: every note in one tree of years (newest first), months, days, mood groups
// and notes. Enter on a note edits it; "Edit Note" and "Delete Note" act on the selected
// note; Escape and "Close Diary" leave. An edit or a deletion acts on the note as it was listed;
// the store refuses one changed or gone elsewhere, and the view says so. About once a second the
// view looks at the diary file, and notes added, removed or changed elsewhere are shown, the
// cursor and the open rows kept where they were by what they stand for.
//
//   DiaryViewDialog dlg(frame, _("{name} Diary") filled in, *frame->note_manager);
//   dlg.ShowModal();
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/clntdata.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "config/config.h"
#include "data/notes.h"
#include "ui/core/row_tree.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxPanel;

namespace orvane::ui {

// What a tree item stands for: its kind ("year", "month", "day", "mood_group" or "note") and
// the keys of that kind (a mood group's day too); a note item also holds the note as it was
// listed.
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
    // Shows what the diary file holds now when it changed since the tree was filled, keeping
    // the open rows and the cursor on the row they were on (the timer's look).
    void LookAtStore();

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
    // Fills the tree anew, the same rows open and the cursor on the row it was on, or, where
    // that is gone, on the first of `rather` there, else on the nearest row that holds it (its
    // mood group, day, month or year); a row stays chosen, and one that is not theirs is said.
    void RefillInPlace(const std::vector<std::string>& rather = {});
    // After a refusal: where the user was, the note shown as the file holds it now.
    void ShowRefusal(const std::string& said);

    wxTimer look_timer_;
    std::shared_ptr<const notes::Tree> shown_;  // what the tree was filled from
    bool acting_ = false;                       // an edit or a deletion is under way
    bool quiet_ = false;                        // the rows are opened by the program, not the user
};

}  // namespace orvane::ui
