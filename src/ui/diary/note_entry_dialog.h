#pragma once
// The one dialog in which diary notes are written: a multi-line text and a mood. Enter saves
// (Shift+Enter breaks the line), Escape leaves. A new-note dialog stays open after each saved
// note; an edit ends with wxID_OK once the note is updated. An edit refused because the note was
// changed or deleted elsewhere keeps the dialog and the user's text, says what the note is now,
// and the next Enter saves on the note as the user then heard it.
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
    // The edited note as the user last heard it: as opened, as a refusal named it, or null once
    // they heard it was deleted elsewhere.
    notes::DiaryNote heard_note;
    std::vector<std::string> mood_keys;
    std::vector<std::string> mood_display_names;
    wxPanel* panel = nullptr;
    wxTextCtrl* note_text_ctrl = nullptr;
    wxChoice* mood_choice = nullptr;

    // The moment a new note is filed under (tests fix it).
    std::function<notes::Moment()> clock = notes::now_local;

private:
    void Leave();
    void UpdateExisting(const std::string& text, const std::string& mood);
};

}  // namespace orvane::ui
