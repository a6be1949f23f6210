/*
 * Lets the user write new notes or edit a stored one, with a mood attached. The constructor loads
 * the moods, builds the controls and only then fills in values, since each step uses what the one
 * before made. Enter leads to SaveAndPotentiallyClose, which checks the text and either adds a
 * note and stays open for the next, or passes an edit to UpdateExisting. An edit is sent together
 * with heard_note, the record as the user last knew it; a refusal moves heard_note on, so that
 * pressing Enter again is an informed choice.
 */
#include "ui/diary/note_entry_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/random_number.h"
#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/diary/diary_feedback.h"
#include "ui/diary/diary_layout.h"
#include "ui/diary/diary_tree.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// One of the theme's five writing sounds.
std::string writing_sound() {
    return "Writing" + std::to_string(1 + random_number::below(5)) + ".wav";
}

// An unknown key gives 0, so a mood that is no longer offered selects the first one. An empty list
// gives 0 too, so the caller has to rule that out before using the result as a row.
size_t position_of(const std::vector<std::string>& keys, const std::string& key) {
    auto it = std::find(keys.begin(), keys.end(), key);
    return it == keys.end() ? 0 : static_cast<size_t>(it - keys.begin());
}

}  // namespace

NoteEntryDialog::NoteEntryDialog(wxWindow* parent, const std::string& title, notes::NoteManager& manager,
                                 std::optional<ExistingNote> existing)
    : _(config::get_translation_func()), note_manager(manager), existing_note_data(std::move(existing)) {
    // The record as opened is the first state the user knows; UpdateExisting replaces it after a
    // refusal.
    if (existing_note_data) heard_note = existing_note_data->note;
    Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(500, 450), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // Both lists are filled in step, so row i of the choice belongs to mood_keys[i]. This has to
    // come before InitUI, which builds the choice from the names.
    for (const auto& [key, name] : config::get_moods()) {
        mood_keys.push_back(key);
        mood_display_names.push_back(name);
    }
    panel = new wxPanel(this);
    InitUI();
    SetInitialValues();
    note_text_ctrl->SetFocus();
    CentreOnParent();
}

void NoteEntryDialog::InitUI() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const std::string instruction = existing_note_data
                                        ? _("Edit your note. Press Enter to save changes, Escape to cancel.")
                                        : _("Write your note here. Press Enter to save, Escape to close.");
    sizer->Add(new wxStaticText(panel, wxID_ANY, W(instruction)), 0, wxALL | wxEXPAND, 10);

    note_text_ctrl = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_PROCESS_ENTER);
    set_accessible_name(note_text_ctrl, W(instruction));
    sizer->Add(note_text_ctrl, 1, wxALL | wxEXPAND, 10);

    auto* mood_row = new wxBoxSizer(wxHORIZONTAL);
    const std::string mood_label = _("Current Mood:");
    mood_row->Add(new wxStaticText(panel, wxID_ANY, W(mood_label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    wxArrayString names;
    for (const auto& name : mood_display_names) names.Add(W(name));
    mood_choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    set_accessible_name(mood_choice, W(mood_label));
    mood_row->Add(mood_choice, 1, wxEXPAND);
    sizer->Add(mood_row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(panel, wxID_CANCEL, W(_("Cancel"))));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    diary::fill_with_panel(*this, panel, sizer);

    // The text control handles Enter itself, while the dialog's hook catches Escape whichever
    // control has the focus.
    note_text_ctrl->Bind(wxEVT_KEY_DOWN, &NoteEntryDialog::OnTextCtrlKeyEvent, this);
    Bind(wxEVT_CHAR_HOOK, &NoteEntryDialog::OnDialogCharHook, this);
}

void NoteEntryDialog::SetInitialValues() {
    std::string mood = config::current_mood.get();
    if (existing_note_data) {
        note_text_ctrl->SetValue(W(diary::note_text(existing_note_data->note)));
        mood = diary::note_mood(existing_note_data->note);
    }
    // With no moods there is no row 0 to select. For an edit the note's own mood is shown,
    // otherwise the current one from the settings.
    if (!mood_keys.empty()) mood_choice->SetSelection(static_cast<int>(position_of(mood_keys, mood)));
}

void NoteEntryDialog::Leave() {
    diary::play("openDiary.wav");
    end_dialog(*this, wxID_CANCEL);
}

void NoteEntryDialog::OnDialogCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Leave();
        return;
    }
    event.Skip();
}

void NoteEntryDialog::OnTextCtrlKeyEvent(wxKeyEvent& event) {
    // Without Skip the control never sees a plain Enter, so no line break gets into the text.
    // Shift+Enter falls through to Skip below and breaks the line as usual.
    if (event.GetKeyCode() == WXK_RETURN && !event.ShiftDown()) {
        SaveAndPotentiallyClose();
        return;
    }
    if (event.GetKeyCode() == WXK_ESCAPE) {
        Leave();
        return;
    }
    event.Skip();
}

std::string NoteEntryDialog::GetNoteText() const { return note_text_ctrl->GetValue().utf8_string(); }

void NoteEntryDialog::SaveAndPotentiallyClose() {
    // The stripped text is both what is checked and what is stored, so a note of nothing but
    // blanks counts as empty.
    const std::string text = notes::strip(GetNoteText());
    if (text.empty()) {
        diary::speak(_("Note cannot be empty."));
        diary::play("penClick.wav");
        note_text_ctrl->SetFocus();
        return;
    }
    const int selected = mood_choice->GetSelection();
    // GetSelection gives -1 when nothing is chosen, which would wrap to a huge index as size_t;
    // the sign is tested first and "ordinary" stands in.
    const std::string mood = selected >= 0 && static_cast<size_t>(selected) < mood_keys.size()
                                 ? mood_keys[static_cast<size_t>(selected)]
                                 : "ordinary";
    // Stored before the save is tried and for edits as well; the next new-note dialog opens on
    // this mood.
    config::set_current_mood(mood);
    if (existing_note_data) {
        UpdateExisting(text, mood);
        return;
    }
    // Only a successful save clears the text. After a failure it stays in the control, so Enter
    // can try again.
    if (note_manager.add_note(clock(), text, mood)) {
        note_text_ctrl->Clear();
        diary::play(writing_sound());
        note_text_ctrl->SetFocus();
    } else {
        diary::speak(note_manager.file_unreadable() ? diary::unreadable_text(_) : _("Failed to save note."));
        diary::play("error.wav");
    }
}

void NoteEntryDialog::UpdateExisting(const std::string& text, const std::string& mood) {
    const ExistingNote& n = *existing_note_data;
    // The seen record moves on with each refusal, while n.note stays the record as opened. For
    // example, a note opened as A and changed elsewhere to B is first sent with A and refused;
    // heard_note becomes B, and the next Enter is sent with B.
    const notes::SeenNote seen{n.year, n.month, n.day, n.time_key, heard_note};
    const store::ActResult result = note_manager.update_note(seen, n.note, text, mood);
    switch (result.outcome) {
        // The one outcome that closes the dialog; it returns so that the error sound and the
        // refocus after the switch are skipped.
        case store::Outcome::done:
            diary::speak(_("Note updated successfully."));
            diary::play("button.wav");
            end_dialog(*this, wxID_OK);
            return;
        case store::Outcome::changed:
        case store::Outcome::moved:
        case store::Outcome::other:
            // What the user now heard is what the next Enter saves on.
            heard_note = note_manager.get_note_by_path(n.year, n.month, n.day, n.time_key).value_or(notes::DiaryNote());
            diary::speak(text::format_braces(
                _("This note was changed elsewhere, so your changes were not saved. It now reads: {note}. Press Enter "
                  "to save yours in its place, or Escape to keep it as it is."),
                {{"note", diary::note_as_heard(heard_note, _)}}));
            break;
        case store::Outcome::gone:
            // An empty record stands for a deletion the user has been told of, and the next Enter
            // is sent with it.
            heard_note = notes::DiaryNote();
            diary::speak(_("This note was deleted elsewhere, so your changes were not saved. Press Enter to save it "
                           "again, or Escape to leave it deleted."));
            break;
        // Here and on a plain failure heard_note is left alone, because the user learned nothing
        // new about the stored note.
        case store::Outcome::unreadable: diary::speak(diary::unreadable_text(_)); break;
        case store::Outcome::failed: diary::speak(_("Failed to update note.")); break;
    }
    diary::play("error.wav");
    note_text_ctrl->SetFocus();
}

}  // namespace orvane::ui
