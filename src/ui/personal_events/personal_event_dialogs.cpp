/*
 * Puts two dialogs over the personal events file: one adds or edits a single event, the other
 * lists the stored events and starts edits and deletions from the chosen row. The listing keeps a
 * copy of the rows it read, and a one-second timer compares the file with that copy and refills
 * the table when they differ. Saves and deletions hand over the event as the user saw it, so a
 * change made elsewhere meanwhile comes back as a refusal, which is asked about or spoken. After
 * an edit the listing reads from the editor where the event was stored and puts the cursor there.
 */
#include "ui/personal_events/personal_event_dialogs.h"

#include <algorithm>
#include <exception>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/guard.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/holidays.h"
#include "data/personal_event_key.h"
#include "feedback/nvda.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/core/changed_elsewhere.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/row_tree.h"
#include "ui/core/wx_text.h"

using nlohmann::ordered_json;

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("holidays"); }

std::string utf8(const wxString& s) { return s.utf8_string(); }

// A label shown as written: '&' is not a mnemonic here.
wxString label(const std::string& s) { return wxControl::EscapeMnemonics(W(s)); }

// Handlers log what goes wrong instead of letting it reach the event loop.
template <class Fn>
void guarded(const char* what, Fn fn) {
    guard::call(logger(), guard::Failure(std::string("Error in ") + what), fn);
}

}  // namespace

// Picks the advice by state: a file being written asks for patience, while a damaged one is named
// with its path and needs repair. `not_done` lands in the middle of a sentence, so it must be a
// translated clause without capital or full stop: "nothing was deleted" gives "It was kept as it
// is, and nothing was deleted."
std::string events_file_unreadable_text(holidays::EventsFileState state, const std::string& not_done,
                                        const config::TranslateFn& _) {
    if (state == holidays::EventsFileState::being_written)
        return text::format_braces(_("The personal events file cannot be read just now; another program may be writing "
                                     "it. It was kept as it is, and {not_done}. Try again in a moment."),
                                   {{"not_done", not_done}});
    return text::format_braces(_("The personal events file {file} cannot be read: it is damaged or incomplete. It was "
                                 "kept as it is, and {not_done}. Repair the file, or move it away to start a new one."),
                               {{"file", holidays::USER_EVENTS_FILEPATH()}, {"not_done", not_done}});
}

std::string events_file_damaged_notice(const config::TranslateFn& _) {
    return text::format_braces(_("The personal events file {file} cannot be read: it is damaged or incomplete, so your "
                                 "personal events are not shown. It was kept as it is. Repair the file, or move it "
                                 "away to start a new one."),
                               {{"file", holidays::USER_EVENTS_FILEPATH()}});
}

std::string events_left_out_text(const config::TranslateFn& _) {
    return text::format_braces(_("Your personal events are left out: the file {file} cannot be read."),
                               {{"file", holidays::USER_EVENTS_FILEPATH()}});
}

std::string events_as_last_read_text(const config::TranslateFn& _) {
    return text::format_braces(_("Your personal events are said as the file {file} last held them: it cannot be read now."),
                               {{"file", holidays::USER_EVENTS_FILEPATH()}});
}

// ---- add / edit -----------------------------------------------------------------------------------

AddEditPersonalEventDialog::AddEditPersonalEventDialog(wxWindow* parent, std::optional<ListedPersonalEvent> event_data,
                                                       std::optional<Date> current_date)
    : _(config::get_translation_func()) {
    // The translation function is set in the initializer list, so the title can be translated
    // here. The window is made by Create rather than by the base constructor, and must exist
    // before the panel becomes its child.
    Create(parent, wxID_ANY, W(event_data ? _("Edit Personal Event") : _("Add Personal Event")), wxDefaultPosition,
           wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    is_editing = event_data.has_value();
    // Without an event a default one stands in, so InitUI, SetInitialValues and OnSave can read
    // these fields in both uses without testing for a missing event.
    event_data_original = event_data.value_or(ListedPersonalEvent{});
    const std::string& stored_key = event_data_original.date_key;
    // The bucket decides which parser judges the key. While this flag is set the dialog shows the
    // raw key, and OnSave stores under that same key and refuses to change the repetition, since
    // no date is known to build another key from. It is false for a new event.
    stored_key_unreadable = is_editing && (event_data_original.is_recurring
                                               ? !holidays::parse_recurring_event_key(stored_key)
                                               : !holidays::parse_specific_event_key(stored_key));
    // A missing date, or one that is not a real calendar day, falls back to today, so the key
    // built in OnSave starts from a valid date.
    event_date = current_date && current_date->ok() ? *current_date : dates::today();
    // Place and record as they were when the dialog opened; OnSave passes them on as
    // `save.opened`. For a new event this stays empty until a save succeeds.
    if (is_editing)
        editing_event = holidays::SeenEvent{event_data_original.date_key, event_data_original.is_recurring,
                                            event_data_original.record};
    panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    // The order matters: the controls are created on the panel, then filled, and the focus can go
    // to the name field once it exists.
    InitUI();
    SetInitialValues();
    CentreOnParent();
    txt_name->SetFocus();
}

void AddEditPersonalEventDialog::InitUI() {
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* date_box = new wxStaticBoxSizer(new_group_box(panel, label(_("Event Date"))), wxVERTICAL);
    // A stored key that is no date is shown as stored: the event stays under it.
    std::string date_text = stored_key_unreadable ? event_data_original.date_key
                                                  : cal::format_date(event_date, config::get_active_date_format());
    auto* date_label = new wxStaticText(panel, wxID_ANY, label(date_text));
    date_label->SetFont(wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    date_box->Add(date_label, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    main->Add(date_box, 0, wxALL | wxEXPAND, 10);

    main->Add(new wxStaticText(panel, wxID_ANY, label(_("Event Name:"))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    txt_name = new wxTextCtrl(panel, wxID_ANY);
    set_accessible_name(txt_name, W(_("Event Name:")));
    main->Add(txt_name, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    // The group's controls are the box's children, so a screen reader says the group's label
    // once, as the focus enters it.
    auto* type_box = new wxStaticBoxSizer(new_group_box(panel, label(_("Type & Repetition"))), wxVERTICAL);
    wxStaticBox* type_group = type_box->GetStaticBox();
    // Pairs the value written to the file with the text shown. The choice holds the translated
    // texts, so SetInitialValues goes from value to text and OnSave goes back from text to value.
    type_choices_map = {{"Personal", _("Personal")},
                        {"National", _("National")},
                        {"Birthday", _("Birthday")},
                        {"Anniversary", _("Anniversary")}};
    // Kept as a member because OnTypeChange and OnSave recognise the custom entry by comparing the
    // selected text with it. It stays out of the map, as it stands for no stored value.
    custom_type_label = _("Custom...");
    wxArrayString choices;
    for (const auto& [value, shown] : type_choices_map) choices.Add(W(shown));
    choices.Add(W(custom_type_label));
    choice_type = new wxChoice(type_group, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    set_accessible_name(choice_type, W(_("Type")));
    type_box->Add(choice_type, 0, wxALL | wxEXPAND, 5);
    txt_custom_type = new wxTextCtrl(type_group, wxID_ANY);
    set_accessible_name(txt_custom_type, W(custom_type_label));
    type_box->Add(txt_custom_type, 0, wxALL | wxEXPAND, 5);
    wxArrayString repetition;
    // The order is relied on elsewhere: index 0 is a single year and index 1 is yearly.
    // SetInitialValues selects by these numbers and OnSave tests for 1.
    repetition.Add(label(_("Only on this specific year")));
    repetition.Add(label(_("Every year (recurring)")));
    rb_repetition = new wxRadioBox(type_group, wxID_ANY, label(_("This event occurs:")), wxDefaultPosition,
                                   wxDefaultSize, repetition, 1, wxRA_SPECIFY_COLS);
    type_box->Add(rb_repetition, 0, wxALL | wxEXPAND, 5);
    main->Add(type_box, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    main->Add(new wxStaticText(panel, wxID_ANY, label(_("History/Description (Optional):"))), 0,
              wxLEFT | wxRIGHT | wxTOP, 10);
    txt_history = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    set_accessible_name(txt_history, W(_("History/Description (Optional):")));
    main->Add(txt_history, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    chk_is_red_day = new wxCheckBox(panel, wxID_ANY, label(_("Mark this as a red-letter day (holiday)")));
    main->Add(chk_is_red_day, 0, wxALL, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* save_button = new wxButton(panel, wxID_OK, label(_("Save Event")));
    buttons->AddButton(save_button);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    // The sizer arranges its buttons by their standard ids at this call, so it comes after both
    // have been added.
    buttons->Realize();
    main->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);

    choice_type->Bind(wxEVT_CHOICE, &AddEditPersonalEventDialog::OnTypeChange, this);
    // Not skipped: the toolkit's own OK handling must never close the dialog unsaved.
    save_button->Bind(wxEVT_BUTTON, &AddEditPersonalEventDialog::OnSave, this);
    panel->SetSizer(main);
    Fit();
}

// Fills the controls from the stored record, with empty texts and the type "Personal" where the
// record has none. Setting a choice from code sends no choice event, so the custom type field is
// shown or hidden here and not left to OnTypeChange.
void AddEditPersonalEventDialog::SetInitialValues() {
    const auto& record = event_data_original.record;
    txt_name->SetValue(W(json::string_or(record, "name", "")));
    txt_history->SetValue(W(json::string_or(record, "history", "")));
    chk_is_red_day->SetValue(holidays::marks_red_day(record));
    rb_repetition->SetSelection(event_data_original.is_recurring ? 1 : 0);
    const std::string type = json::string_or(record, "type", "Personal");
    // Looks among the stored values, not the translated texts, so the match does not depend on the
    // language in use.
    auto known = std::find_if(type_choices_map.begin(), type_choices_map.end(),
                              [&](const auto& entry) { return entry.first == type; });
    if (known != type_choices_map.end()) {
        choice_type->SetStringSelection(W(known->second));
        txt_custom_type->Hide();
    } else {
        // A type outside the map is shown as custom with its text in the field. A stored
        // "Graduation" selects the custom entry, fills in "Graduation", and is saved as
        // "Graduation" again if left alone.
        choice_type->SetStringSelection(W(custom_type_label));
        txt_custom_type->SetValue(W(type));
        txt_custom_type->Show();
    }
    Refit();
}

void AddEditPersonalEventDialog::OnTypeChange(wxCommandEvent&) {
    guarded("the type choice", [&] {
        txt_custom_type->Show(utf8(choice_type->GetStringSelection()) == custom_type_label);
        Refit();
    });
}

// Checks the input, builds the event and its key, then tries to store it until that succeeds or
// the user gives up. An early return leaves the dialog open with what was typed.
void AddEditPersonalEventDialog::OnSave(wxCommandEvent&) {
    guarded("saving a personal event", [&] {
        // Trimmed before the test, so a name made of spaces counts as empty and is refused.
        std::string name = text::trim(utf8(txt_name->GetValue()));
        if (name.empty()) {
            ShowError(W(_("Event name cannot be empty.")), W(_("Input Error")));
            return;
        }
        std::string selected = utf8(choice_type->GetStringSelection());
        // Stays in force if the selected text matches no entry, for instance when nothing is
        // selected.
        std::string type = "Personal";
        if (selected == custom_type_label) {
            type = text::trim(utf8(txt_custom_type->GetValue()));
            // A blank custom type is not an error, unlike a blank name: the event is stored with
            // the literal, untranslated type "Custom".
            if (type.empty()) type = "Custom";
        } else {
            for (const auto& [value, shown] : type_choices_map)
                if (shown == selected) {
                    type = value;
                    break;
                }
        }
        holidays::PersonalEvent event{name, type, utf8(txt_history->GetValue()), chk_is_red_day->GetValue()};
        bool recurring = rb_repetition->GetSelection() == 1;
        // Moving to the other bucket needs a key of the other form, which cannot be built from a
        // stored key that has no readable date. Saving under the same repetition still works,
        // because the stored key is reused as it is.
        if (stored_key_unreadable && recurring != event_data_original.is_recurring) {
            ShowError(W(_("The stored date of this event cannot be read, so it can only be kept as it is. Set the "
                          "repetition back to save the event.")),
                      W(_("Input Error")));
            return;
        }
        // For a readable date the key is built anew from the date and the chosen repetition, so
        // switching between once and yearly also changes where the event is stored.
        // `editing_event` still tells the old place.
        std::string key = stored_key_unreadable ? event_data_original.date_key
                                                : holidays::personal_event_key(event_date, recurring);
        holidays::EventSave save;
        save.opened = editing_event;
        save.edited = event;
        save.date_key = key;
        save.is_recurring = recurring;
        // Each round either stores, refuses, or asks the user and goes on with the answer.
        for (;;) {
            // `save` lives across the rounds and gathers the user's answers, so a second question,
            // say about an occupied date after a conflict, does not lose the first answer.
            holidays::EventSaveResult result = holidays::save_seen_event(save);
            if (result.act.done()) {
                // Set before the dialog ends, because ManagePersonalEventsDialog::EditSelected
                // reads it afterwards to find the event under its new key or bucket. It takes the
                // record the save reports as held, not the fields as typed.
                editing_event = holidays::SeenEvent{key, recurring, result.held};
                end_dialog(*this, wxID_OK);
                return;
            }
            if (!AnswerRefusal(result, save)) return;
        }
    });
}

// Turns a refusal into a message or a question. True means the answer has been written into `save`
// and the caller should try again; false means the save is given up and the editor stays open. The
// outcome is examined first, and `changed` alone goes on to the second switch, which tells the
// kinds of clash apart.
bool AddEditPersonalEventDialog::AnswerRefusal(const holidays::EventSaveResult& refused, holidays::EventSave& save) {
    using Refused = holidays::EventSaveResult::Refused;
    const std::string now_name = json::string_or(refused.held, "name", "N/A");
    switch (refused.act.outcome) {
        case store::Outcome::unreadable:
            ShowError(W(events_file_unreadable_text(holidays::user_events_file_state(), _("your event was not saved"), _)),
                      W(_("Save Error")));
            return false;
        case store::Outcome::gone:
            if (!AskYesNo(W(text::format_braces(
                              _("The event '{name}' was removed elsewhere while you edited it. Save it again?"),
                              {{"name", now_name}})),
                          W(_("Removed Elsewhere"))))
                return false;
            // Records that the user agreed to bring back a removed event, so the next round goes
            // in with that answer instead of the same question.
            save.save_again = true;
            return true;
        case store::Outcome::changed:
            break;
        default:
            ShowError(W(_("Failed to save event. Check logs for details.")), W(_("Save Error")));
            return false;
    }
    switch (refused.refused) {
        case Refused::both_changed: {
            // There are three answers. No value gives up this save and returns to the editor, true
            // keeps the file's version of the fields in conflict, and false takes the version just
            // shown as the one the user has seen.
            auto keep_saved = AskKeepSaved(W(ConflictQuestion(refused)));
            if (!keep_saved) return false;
            // The user's own: over what the question named (a change made after it is asked
            // about again).
            if (*keep_saved) save.keep_saved = true;
            else save.seen = refused.held;
            return true;
        }
        case Refused::occupied:
            if (!AskYesNo(W(text::format_braces(_("This date already holds the event '{name}'. Replace it with this one?"),
                                                {{"name", now_name}})),
                          W(_("Replace Event"))))
                return false;
            // Holds the very event the question named rather than a plain yes, so the consent is
            // tied to that record.
            save.replacing = refused.held;
            return true;
        default:
            ShowError(W(text::format_braces(_("This date now holds the event '{name}', written elsewhere while you "
                                              "edited. Your changes were not saved."),
                                            {{"name", now_name}})),
                      W(_("Changed Elsewhere")));
            return false;
    }
}

// Lists what the file now holds for the fields in conflict, joined by semicolons. With conflicts
// in "name" and "is_red_day" on a red day called Lunch, the English text has "Event Name: 'Lunch';
// Red-letter day: Yes". A key without a wording here is passed over.
std::string AddEditPersonalEventDialog::ConflictQuestion(const holidays::EventSaveResult& refused) const {
    std::string fields;
    for (const auto& key : refused.act.conflicts) {
        std::string shown;
        auto quoted = [&](const char* field) { return "'" + json::string_or(refused.held, field, "") + "'"; };
        if (key == "name") shown = _("Event Name") + ": " + quoted("name");
        else if (key == "type") shown = _("Type") + ": " + quoted("type");
        else if (key == "history") shown = _("History") + ": " + quoted("history");
        else if (key == "is_red_day")
            shown = _("Red-letter day") + ": " + (holidays::marks_red_day(refused.held) ? _("Yes") : _("No"));
        else continue;
        fields += (fields.empty() ? "" : "; ") + shown;
    }
    return text::format_braces(_("This event was changed elsewhere while you edited it; the file now holds {fields}. "
                                 "Keep the saved version of these, or your changes?"),
                               {{"fields", fields}});
}

void AddEditPersonalEventDialog::ShowError(const wxString& text, const wxString& title) {
    wxMessageBox(text, title, wxOK | wxICON_ERROR, this);
}

bool AddEditPersonalEventDialog::AskYesNo(const wxString& text, const wxString& title) {
    return wxMessageBox(text, title, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
}

std::optional<bool> AddEditPersonalEventDialog::AskKeepSaved(const wxString& text) {
    return ask_keep_saved(this, text);
}

// Needed whenever the custom type field appears or goes: the panel places its controls again, then
// the dialog takes the size they need.
void AddEditPersonalEventDialog::Refit() {
    panel->Layout();
    Fit();
}

// ---- manage -------------------------------------------------------------------------------------------

ManagePersonalEventsDialog::ManagePersonalEventsDialog(wxWindow* parent, bool* data_needs_refresh)
    : _(config::get_translation_func()), data_needs_refresh_(data_needs_refresh) {
    // `data_needs_refresh` is borrowed and may be null. MarkChanged writes through it while the
    // dialog is in use, so the caller's flag must outlive the dialog.
    Create(parent, wxID_ANY, W(_("Manage Personal Events")), wxDefaultPosition, wxSize(700, 450),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    all_events_loaded.clear();
    InitUI();
    // Taken before the rows are read: the first look compares with the file they came from.
    looked_at_ = fileio::stamp_of(holidays::USER_EVENTS_FILEPATH());
    LoadAndDisplayEvents();
    // With the first row chosen and the cursor on it, the screen reader reads it as the table
    // takes the focus, and the first Down goes to the second.
    if (!all_events_loaded.empty()) ChooseRow(0, true);
    if (file_unread_) TellUnreadable();
    Layout();
    CentreOnParent();
    // The timer gets its id when its owner is set, so this comes before the Bind that asks for
    // that id. Starting it comes last, when the rows and the first stamp are in place.
    look_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { LookAgain(); }, look_timer_.GetId());
    look_timer_.Start(1000);
}

void ManagePersonalEventsDialog::InitUI() {
    auto* main = new wxBoxSizer(wxVERTICAL);
    // The toolkit's native table over rows it reads as it draws: its rows and cells reach the
    // screen reader, and a store of any size fills it at once.
    std::vector<std::pair<wxString, int>> columns = {{W(_("Event Name")), 200}, {W(_("Date")), 120},
                                                     {W(_("Type")), 120},       {W(_("Repetition")), 120},
                                                     {W(_("Is Holiday?")), 100}};
    list_ctrl = new RowTreeCtrl(panel, columns, wxDV_SINGLE | wxDV_VERT_RULES, RowTreeCtrl::Shape::list);
    set_accessible_name(list_ctrl, W(_("Manage Personal Events")));
    main->Add(list_ctrl, 1, wxALL | wxEXPAND, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    edit_button = new wxButton(panel, wxID_ANY, label(_("Edit...")));
    delete_button = new wxButton(panel, wxID_ANY, label(_("Delete Event")));
    // The cancel id is what closes the dialog, by button or by Escape, through the toolkit's
    // standard handling; no handler is bound for it here.
    close_button = new wxButton(panel, wxID_CANCEL, label(_("Close")));
    row->Add(edit_button, 0, wxRIGHT, 5);
    row->Add(delete_button, 0, wxRIGHT, 10);
    row->AddStretchSpacer();
    row->Add(close_button, 0);
    main->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    edit_button->Bind(wxEVT_BUTTON, &ManagePersonalEventsDialog::OnEditEvent, this);
    delete_button->Bind(wxEVT_BUTTON, &ManagePersonalEventsDialog::OnDeleteEvent, this);
    list_ctrl->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &ManagePersonalEventsDialog::OnItemActivated, this);
    panel->SetSizer(main);
}

// A yearly key is shown as day and month, a single-year key as stored. A yearly key that cannot be
// parsed, or a date that formats to nothing, falls back to the stored key, so the user still has
// something to identify the row by.
std::string ManagePersonalEventsDialog::date_cell(const ListedPersonalEvent& event) {
    if (!event.is_recurring) return event.date_key;
    auto md = holidays::parse_recurring_event_key(event.date_key);
    if (!md) return event.date_key;
    // A leap year, so 02-29 has a day.
    std::string shown = cal::format_date(std::chrono::year{2000} / *md, "%d %B");
    return shown.empty() ? event.date_key : shown;
}

// The date handed to the editor. A yearly event takes its day in the current year even if that has
// passed. Eight years are tried because leap years can lie that far apart: for 29 February with
// today in 2097, the years 2097 to 2103 fail, 2100 included, and 2104, the last one tried, fits.
Date ManagePersonalEventsDialog::own_date(const ListedPersonalEvent& event, Date today) {
    if (!event.is_recurring) return holidays::parse_specific_event_key(event.date_key).value_or(today);
    // This year's day, or the next year that has it (29 February).
    if (auto md = holidays::parse_recurring_event_key(event.date_key))
        for (int y = static_cast<int>(today.year()); y < static_cast<int>(today.year()) + 8; ++y)
            if (Date d = std::chrono::year{y} / *md; d.ok()) return d;
    // Reached when a yearly key cannot be parsed, or names a day that none of the tried years has.
    return today;
}

namespace {

// The events of the file as the table lists them: by date key; nothing while the file cannot
// be read.
std::optional<std::vector<ListedPersonalEvent>> listed_events() {
    std::vector<ListedPersonalEvent> listed;
    std::optional<ordered_json> read = holidays::read_user_events();
    if (!read) return std::nullopt;
    ordered_json& doc = *read;
    // A bucket that is missing or is no object adds nothing, and entries that are no objects are
    // passed over, so odd content shortens the list instead of making the whole read fail.
    auto take = [&](const char* bucket, bool recurring) {
        if (!doc.is_object()) return;
        auto it = doc.find(bucket);
        if (it == doc.end() || !it->is_object()) return;
        // Moved out of the document, which goes at the end of the fill.
        for (auto entry = it->begin(); entry != it->end(); ++entry)
            if (entry->is_object()) listed.push_back({std::move(*entry), entry.key(), recurring});
    };
    take("specific", false);
    take("recurring", true);
    // Keys are compared as text. The sort is stable and "specific" was taken first, so equal keys
    // keep a fixed order; same_listing compares row by row and needs the same file to give the
    // same order.
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.date_key < b.date_key; });
    return listed;
}

// Key and bucket together name a place in the file. The record is left out, so an event that was
// renamed or rewritten there still matches.
bool same_place(const ListedPersonalEvent& a, const ListedPersonalEvent& b) {
    return a.date_key == b.date_key && a.is_recurring == b.is_recurring;
}

// Compares whole records, so a change to something the table does not show, such as the history
// text, also counts as a difference.
bool same_listing(const std::vector<ListedPersonalEvent>& a, const std::vector<ListedPersonalEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_place(a[i], b[i]) || a[i].record != b[i].record) return false;
    return true;
}

}  // namespace

// Replaces both the copy and the table, keeping row i of the table on element i of
// `all_events_loaded`, which the selection code relies on. If the file cannot be read, both end up
// empty and `file_unread_` is set; callers that want to keep the old rows must check the file
// first. Nothing is selected afterwards.
void ManagePersonalEventsDialog::LoadAndDisplayEvents() {
    auto listed = listed_events();
    file_unread_ = !listed;
    all_events_loaded = std::move(listed).value_or(std::vector<ListedPersonalEvent>{});
    const wxString every_year = W(_("Every Year")), once = W(_("Once")), yes = W(_("Yes")), no = W(_("No"));
    RowTree rows;
    for (const auto& ev : all_events_loaded)
        rows.add(nullptr, {W(json::string_or(ev.record, "name", "N/A")), W(date_cell(ev)),
                           W(json::string_or(ev.record, "type", "N/A")), ev.is_recurring ? every_year : once,
                           holidays::marks_red_day(ev.record) ? yes : no});
    list_ctrl->Replace(std::move(rows));
    list_ctrl->UnselectAll();
}

namespace {

std::string event_name(const ListedPersonalEvent& event) { return json::string_or(event.record, "name", "N/A"); }

}  // namespace

// Selection, current item and the view's cursor are moved together, so that the arrow keys go on
// from the selected row. A row out of range is ignored, and the focus moves only on request.
void ManagePersonalEventsDialog::ChooseRow(int row, bool focus) {
    if (row < 0 || row >= list_ctrl->GetItemCount()) return;
    const wxDataViewItem item = list_ctrl->RowToItem(row);
    list_ctrl->Select(item);
    list_ctrl->SetCurrentItem(item);
    put_tree_cursor(list_ctrl->GetDataView(), row);
    list_ctrl->EnsureVisible(item);
    if (focus) list_ctrl->SetFocus();
}

// Reloads the table and puts the cursor back on `on`, or as near to it as the file allows.
// `say_changes` is for changes made elsewhere: it tells what became of the event, using notices,
// while the user's own edits and deletions use plain speech and skip that report.
void ManagePersonalEventsDialog::Refill(const std::optional<ListedPersonalEvent>& on, bool say_changes) {
    // Asked before the reload. A refill set off by the timer must not pull the focus to the table
    // while the user is on a button.
    const bool had_focus = wxWindow::FindFocus() == list_ctrl;
    LoadAndDisplayEvents();
    if (all_events_loaded.empty()) {
        if (!on) return;
        const std::string left = _("No personal events are left in the list.");
        if (!say_changes) return nvda::speak(left);
        nvda::speak_notice(text::format_braces(_("{name} was removed elsewhere."), {{"name", event_name(*on)}}));
        nvda::speak_notice(left);
        return;
    }
    std::optional<size_t> found;
    bool same = false;
    if (on) {
        const std::string name = event_name(*on);
        // The first search wants place and name, the second is content with the place. `same`
        // remembers whether the name still matched, which later chooses between "was changed" and
        // "is now" another name.
        for (size_t i = 0; i < all_events_loaded.size() && !found; ++i)
            if (same_place(all_events_loaded[i], *on) && event_name(all_events_loaded[i]) == name) found = i;
        same = found.has_value();
        for (size_t i = 0; i < all_events_loaded.size() && !found; ++i)
            if (same_place(all_events_loaded[i], *on)) found = i;
    }
    // Must be taken before the next search, which also sets `found`, but to a neighbouring row.
    const bool in_place = found.has_value();
    // Gone: the row that now follows where it was, or the last one.
    for (size_t i = 0; on && i < all_events_loaded.size() && !found; ++i)
        if (all_events_loaded[i].date_key > on->date_key) found = i;
    // With rows keyed 01, 03 and 05, losing 03 lands on 05, while losing 05 finds no later key and
    // lands on the last row, 03. Without `on` the first row is taken. The list is not empty here,
    // so the subtraction cannot wrap.
    const size_t row = found.value_or(on ? all_events_loaded.size() - 1 : 0);
    ChooseRow(static_cast<int>(row), had_focus);
    if (!on) return;
    const ListedPersonalEvent& now = all_events_loaded[row];
    if (say_changes) {
        if (!in_place)
            nvda::speak_notice(text::format_braces(_("{name} was removed elsewhere."), {{"name", event_name(*on)}}));
        else if (!same)
            nvda::speak_notice(text::format_braces(_("{name} was changed elsewhere and is now {now}."),
                                                   {{"name", event_name(*on)}, {"now", event_name(now)}}));
        else if (now.record != on->record)
            nvda::speak_notice(text::format_braces(_("{name} was changed elsewhere."), {{"name", event_name(*on)}}));
    }
    // The cursor now rests on another event than the one the user last heard, so its name and date
    // are said.
    if (!in_place) {
        const std::string text = text::format_braces(_("Now on {name}, {date}."),
                                                     {{"name", event_name(now)}, {"date", date_cell(now)}});
        if (say_changes) nvda::speak_notice(text);
        else nvda::speak(text);
    }
}

// Speaks of a damaged file once, until LookAgain reads the file successfully and clears the flag.
// A file that is merely being written is passed over without setting the flag, so a later look can
// still report damage.
void ManagePersonalEventsDialog::TellUnreadable() {
    if (told_unreadable_) return;
    if (holidays::user_events_file_state() != holidays::EventsFileState::damaged) return;
    told_unreadable_ = true;
    // Rows read before the file went bad stay listed: the user is told what they are.
    if (!all_events_loaded.empty())
        return nvda::speak_notice(events_file_unreadable_text(
            holidays::EventsFileState::damaged, _("the events listed are as it last held them"), _));
    nvda::speak_notice(events_file_damaged_notice(_));
}

// Called by the timer and after a cancelled edit. It leaves early in the cheap cases, keeps the
// old rows when the file cannot be read, and refills when the content differs.
void ManagePersonalEventsDialog::LookAgain() {
    guarded("looking at the personal events", [&] {
        // A modal editor or question runs its own event loop, in which the timer keeps firing. The
        // rows must not be replaced while the user is acting on one of them.
        if (acting_) return;
        // A file that stands as it did at the last look is not read again (nor, when it cannot
        // be read, logged again every second), unless a write under way may have become lasting.
        const auto stamp = fileio::stamp_of(holidays::USER_EVENTS_FILEPATH());
        const bool unchanged = fileio::unchanged_since(holidays::USER_EVENTS_FILEPATH(), stamp, looked_at_);
        // Stored after the comparison above, which needs the earlier stamp.
        looked_at_ = stamp;
        // An unreadable file that has not been reported is tried again even if its stamp stands
        // still; otherwise a file first met while being written might not be spoken of if it turns
        // out damaged.
        const bool unread_untold = file_unread_ && !told_unreadable_;
        if (unchanged && !unread_untold) return;
        // A file being written holds the events still: the rows stay until it reads again.
        const auto listed = listed_events();
        if (!listed) {
            file_unread_ = true;
            TellUnreadable();
            return;
        }
        told_unreadable_ = false;
        // Equal rows are not enough after a failed read: the refill is also what clears
        // `file_unread_`, even when the listing is empty before and after.
        if (same_listing(*listed, all_events_loaded) && !file_unread_) return;
        const int row = list_ctrl->GetSelectedRow();
        std::optional<ListedPersonalEvent> on;
        // A copy, because Refill replaces the vector this element lives in.
        if (row != wxNOT_FOUND) on = all_events_loaded.at(static_cast<size_t>(row));
        Refill(on, true);
    });
}

void ManagePersonalEventsDialog::OnEditEvent(wxCommandEvent&) {
    guarded("editing a personal event", [&] { EditSelected(); });
}

void ManagePersonalEventsDialog::OnItemActivated(wxDataViewEvent&) {
    guarded("editing a personal event", [&] { EditSelected(); });
}

// Returns a copy of the chosen event, which stays valid through later refills, or speaks the
// prompt and returns nothing. The table's row number serves directly as the index into the loaded
// events.
std::optional<ListedPersonalEvent> ManagePersonalEventsDialog::SelectedOrSay(const std::string& prompt) {
    int row = list_ctrl->GetSelectedRow();
    if (row == wxNOT_FOUND) {
        nvda::speak(prompt);
        return std::nullopt;
    }
    return all_events_loaded.at(static_cast<size_t>(row));
}

void ManagePersonalEventsDialog::EditSelected() {
    const auto event = SelectedOrSay(_("Please select an event to edit."));
    if (!event) return;
    AddEditPersonalEventDialog editor(this, *event, own_date(*event, dates::today()));
    int result;
    {
        // The inner block ends the Acting object's life with the modal run. LookAgain returns at
        // once while `acting_` is set, so the call after a cancelled edit must come after this
        // block.
        Acting acting(acting_);
        result = RunEditor(editor);
    }
    if (result == wxID_OK) {
        nvda::speak(_("Event updated."));
        // On the event as it was stored, which may be under another date or bucket now.
        ListedPersonalEvent stored = *event;
        if (editor.editing_event) stored = {editor.editing_event->record, editor.editing_event->date_key,
                                            editor.editing_event->is_recurring};
        Refill(stored);
        MarkChanged();
    } else {
        // Catches up at once with changes that the timer passed over while the editor was open.
        LookAgain();
    }
}

void ManagePersonalEventsDialog::OnDeleteEvent(wxCommandEvent&) {
    guarded("deleting a personal event", [&] {
        const auto event = SelectedOrSay(_("Please select an event to delete."));
        if (!event) return;
        std::string question = text::format_braces(_("Are you sure you want to permanently delete the event '{name}'?"),
                                                   {{"name", json::string_or(event->record, "name", "N/A")}});
        bool yes;
        {
            Acting acting(acting_);
            yes = ConfirmDeletion(W(question), W(_("Confirm Deletion")));
        }
        if (!yes) return;
        // Passes the place together with the record the user confirmed, so an event that was
        // changed there meanwhile comes back as a refusal.
        const store::ActResult deleted =
            holidays::delete_seen_event({event->date_key, event->is_recurring, event->record});
        if (deleted.done()) {
            nvda::speak(_("Event deleted. You may need to refresh the calendar view to see changes."));
            // On the row that follows it.
            Refill(*event);
            MarkChanged();
            return;
        }
        SpeakDeleteRefused(deleted);
        // Back on the event the user heard, as the file holds it now; a file that cannot be
        // read keeps the rows as heard.
        if (deleted.outcome != store::Outcome::unreadable && deleted.outcome != store::Outcome::failed) Refill(*event);
    });
}

// `refused.now` holds a name whose meaning follows the outcome: for `changed` it is what the event
// is called now, for `gone` the event that is no longer there.
void ManagePersonalEventsDialog::SpeakDeleteRefused(const store::ActResult& refused) {
    switch (refused.outcome) {
        case store::Outcome::changed:
            nvda::speak(text::format_braces(
                _("The event on this date was changed elsewhere and is now '{name}'. Nothing was deleted."),
                {{"name", refused.now}}));
            break;
        case store::Outcome::gone:
            nvda::speak(text::format_braces(_("The event '{name}' was already removed elsewhere."),
                                            {{"name", refused.now}}));
            break;
        case store::Outcome::unreadable:
            nvda::speak(events_file_unreadable_text(holidays::user_events_file_state(), _("nothing was deleted"), _));
            break;
        default:
            nvda::speak(_("Failed to delete event."));
    }
}

bool ManagePersonalEventsDialog::ConfirmDeletion(const wxString& text, const wxString& title) {
    wxMessageDialog dialog(this, text, title, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return dialog.ShowModal() == wxID_YES;
}

int ManagePersonalEventsDialog::RunEditor(AddEditPersonalEventDialog& editor) { return editor.ShowModal(); }

// The flag is set here and not cleared, so the caller must start it at false and read it after the
// dialog closes. A null pointer means nobody asked to be told.
void ManagePersonalEventsDialog::MarkChanged() {
    if (data_needs_refresh_) *data_needs_refresh_ = true;
}

}  // namespace orvane::ui
