#pragma once
// The one dialog in which diary notes are written: a multi-line text and a mood. Enter saves
// (Shift+Enter breaks the line), Escape leaves. A new-note dialog stays open after each saved
// note; an edit ends with wxID_OK once the note is updated.
//
//   NoteEntryDialog dlg(frame, _("Write New Note"), *frame->note_manager);
//   dlg.ShowModal();
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "data/notes.h"

class wxChoice;
class wxKeyEvent;
class wxPanel;
class wxTextCtrl;

namespace orvane::ui {

// A stored note to edit: the keys it is filed under and its record.
struct ExistingNote {
    std::string year, month, day, time_key;
    notes::DiaryNote note;
};

class NoteEntryDialog : public wxDialog {
public:
    NoteEntryDialog(wxWindow* parent, const std::string& title, notes::NoteManager& note_manager,
                    std::optional<ExistingNote> existing_note_data = std::nullopt);

    void InitUI();
    void SetInitialValues();
    void OnDialogCharHook(wxKeyEvent& event);
    void OnTextCtrlKeyEvent(wxKeyEvent& event);
    void SaveAndPotentiallyClose();
    std::string GetNoteText() const;

    config::TranslateFn _;
    notes::NoteManager& note_manager;
    std::optional<ExistingNote> existing_note_data;
    std::vector<std::string> mood_keys;
    std::vector<std::string> mood_display_names;
    wxPanel* panel = nullptr;
    wxTextCtrl* note_text_ctrl = nullptr;
    wxChoice* mood_choice = nullptr;

    // The moment a new note is filed under (tests fix it).
    std::function<notes::Moment()> clock = notes::now_local;

private:
    void Leave();
};

}  // namespace orvane::ui
