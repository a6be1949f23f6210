#pragma once
// The two dialogs of the user's own events: add or edit one event, and manage (list, edit,
// delete) all of them. Both are modal; their openers run them with ShowModal and destroy them.
//
//   AddEditPersonalEventDialog dlg(frame, std::nullopt, frame->current_date());
//   if (dlg.ShowModal() == wxID_OK) { /* stored: reload the year with a forced refresh */ }
//
//   frame->data_needs_refresh = false;
//   ManagePersonalEventsDialog dlg(frame, &frame->data_needs_refresh);
//   dlg.ShowModal();  // then reload when data_needs_refresh became true
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "common/date.h"
#include "common/fileio.h"
#include "config/config.h"
#include "data/holidays.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxDataViewEvent;
class wxPanel;
class wxRadioBox;
class wxTextCtrl;

namespace orvane::ui {

class RowTreeCtrl;

// A stored event as the manage dialog lists it: the record as loaded, its key and bucket.
struct ListedPersonalEvent {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    std::string date_key;       // "YYYY-MM-DD" or "MM-DD"
    bool is_recurring = false;  // the "recurring" bucket
};

// What the user hears of a personal events file that cannot be read: a write under way passes
// and is tried again in a moment; a lasting fault names the file and what the user can do.
// `not_done`: what the refusal kept from happening ("your event was not saved").
std::string events_file_unreadable_text(holidays::EventsFileState state, const std::string& not_done,
                                        const config::TranslateFn& _);
// The same said on its own: at start, and where the events are looked for.
std::string events_file_damaged_notice(const config::TranslateFn& _);
// Added to a day's line while the file cannot be read, so that nothing is taken for a day
// without events.
std::string events_left_out_text(const config::TranslateFn& _);
// Added instead when the day's line names events kept from the file's last reading.
std::string events_as_last_read_text(const config::TranslateFn& _);

class AddEditPersonalEventDialog : public wxDialog {
public:
    // Without event_data a new event is added; with it that event is edited. The event is
    // stored under the key made from current_date (today when none is given).
    AddEditPersonalEventDialog(wxWindow* parent, std::optional<ListedPersonalEvent> event_data = std::nullopt,
                               std::optional<dates::Date> current_date = std::nullopt);

    void InitUI();
    void SetInitialValues();
    void OnTypeChange(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    config::TranslateFn _;
    bool is_editing = false;
    ListedPersonalEvent event_data_original;
    // The edited event's key is no date of its bucket: it is stored under that key again.
    bool stored_key_unreadable = false;
    // The event this dialog edits as it opened with it, or as its last save stored it.
    std::optional<holidays::SeenEvent> editing_event;
    dates::Date event_date;
    wxPanel* panel = nullptr;
    wxTextCtrl* txt_name = nullptr;
    std::vector<std::pair<std::string, std::string>> type_choices_map;  // stored value -> label
    std::string custom_type_label;
    wxChoice* choice_type = nullptr;
    wxTextCtrl* txt_custom_type = nullptr;
    wxRadioBox* rb_repetition = nullptr;
    wxTextCtrl* txt_history = nullptr;
    wxCheckBox* chk_is_red_day = nullptr;

protected:
    // The message boxes (tests replace them).
    virtual void ShowError(const wxString& text, const wxString& title);
    virtual bool AskYesNo(const wxString& text, const wxString& title);
    // Fields changed here and elsewhere: true keeps the saved version, false the user's,
    // nothing cancels.
    virtual std::optional<bool> AskKeepSaved(const wxString& text);

private:
    void Refit();
    // The question or the refusal for a save the store refused; whether to try again with
    // the answer put into `save`.
    bool AnswerRefusal(const holidays::EventSaveResult& refused, holidays::EventSave& save);
    std::string ConflictQuestion(const holidays::EventSaveResult& refused) const;
};

class ManagePersonalEventsDialog : public wxDialog {
public:
    // `data_needs_refresh`: the opener's flag, set true after each successful edit or delete;
    // null when the opener keeps none.
    explicit ManagePersonalEventsDialog(wxWindow* parent, bool* data_needs_refresh = nullptr);

    void InitUI();
    void LoadAndDisplayEvents();
    void OnEditEvent(wxCommandEvent& event);
    void OnDeleteEvent(wxCommandEvent& event);

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    std::vector<ListedPersonalEvent> all_events_loaded;
    RowTreeCtrl* list_ctrl = nullptr;  // row i is all_events_loaded[i]
    wxButton* edit_button = nullptr;
    wxButton* delete_button = nullptr;
    wxButton* close_button = nullptr;

    // The Date cell of a listed event: a specific key as stored, a recurring one as day and
    // month name ("29 February"), or as stored when it names no day.
    static std::string date_cell(const ListedPersonalEvent& event);
    // The date handed to the editor: the event's own, so an edit keeps it where it is.
    static dates::Date own_date(const ListedPersonalEvent& event, dates::Date today);
    // A look at the file between acts (a timer's, each second): changes made outside are
    // shown, the user kept on the event they were on.
    void LookAgain();

protected:
    // The modal steps (tests replace them).
    virtual bool ConfirmDeletion(const wxString& text, const wxString& title);
    virtual int RunEditor(AddEditPersonalEventDialog& editor);

private:
    // The event of the selected row; without one, says `prompt`.
    std::optional<ListedPersonalEvent> SelectedOrSay(const std::string& prompt);
    void EditSelected();
    void OnItemActivated(wxDataViewEvent& event);
    void MarkChanged();
    // Fills the table again from the file and puts the user on `on` as the file holds it now
    // (its date and bucket, by name first), or on the row after where it was, chosen and with
    // the keyboard's cursor there. What a look found of the user's event is said with
    // `say_changes`; the row they are put on is said when it is another.
    void Refill(const std::optional<ListedPersonalEvent>& on, bool say_changes = false);
    void ChooseRow(int row, bool focus);
    void SpeakDeleteRefused(const store::ActResult& refused);
    // Says, once until it reads again, that the file cannot be read; a write under way is
    // given until it lasts.
    void TellUnreadable();

    bool* data_needs_refresh_ = nullptr;
    bool acting_ = false;  // a question or the editor is open: the rows stay as the user heard them
    wxTimer look_timer_;
    std::optional<fileio::FileStamp> looked_at_;  // the file's stamp at the last look
    bool file_unread_ = false;    // the rows were not read from the file as it is now
    bool told_unreadable_ = false;
};

}  // namespace orvane::ui
