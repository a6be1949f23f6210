/*
 * Three list and text dialogs for the activities of a date: one hands back a chosen record, one
 * the history text of a chosen event, and one displays such a text. The two choosers fill a list
 * box in the order of the caller's vector, so a row number is also the index of its record. Both
 * keep a reference to that vector, not a copy, so it must outlive the dialog and keep its order
 * and size while the dialog is open.
 */
#include "ui/pickers/pickers_events.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/core/accessibility.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

// ---- EventSelectorDialog ------------------------------------------------------------------------------

EventSelectorDialog::EventSelectorDialog(wxWindow* parent, const std::string& title,
                                         const std::vector<DateActivity>& events)
    : _(config::get_translation_func()), event_list(events) {
    Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(500, 300), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    const std::string prompt = _("Multiple events found on this date. Please select one to share:");
    sizer->Add(new wxStaticText(panel, wxID_ANY, W(prompt)), 0, wxALL | wxEXPAND, 10);

    // The labels are built in the order of event_list, because OnSelect uses the chosen row as an
    // index into it. A record without a name but with the type "Birthday" reads "Unnamed
    // (Birthday)"; a name that is present but empty is not replaced.
    wxArrayString entries;
    // The two stand-ins are not translated.
    for (const auto& record : event_list)
        entries.Add(W(record.name.value_or("Unnamed") + " (" + record.type.value_or("Event") + ")"));
    list_box = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries, wxLB_SINGLE);
    set_accessible_name(list_box, W(prompt));
    // Proportion 1 gives the list all the spare height when the user enlarges the dialog; the
    // prompt and the buttons keep theirs.
    sizer->Add(list_box, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* select = new wxButton(panel, wxID_OK, W(_("Select")));
    select->SetDefault();
    buttons->AddButton(select);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    panel->SetSizer(sizer);
    Centre();

    // The button and a double click share one handler. As it does not skip the event, the
    // toolkit's own handling of wxID_OK does not run as well.
    select->Bind(wxEVT_BUTTON, &EventSelectorDialog::OnSelect, this);
    list_box->Bind(wxEVT_LISTBOX_DCLICK, &EventSelectorDialog::OnSelect, this);
    // The first row is chosen in advance, so confirming at once gives a result. An empty list has
    // no row 0 to select.
    if (!event_list.empty()) list_box->SetSelection(0);
    list_box->SetFocus();
}

// With no row chosen the dialog ends as cancelled and selected_event stays null, unlike
// EventChoiceDialog, which asks for a choice and stays open.
void EventSelectorDialog::OnSelect(wxCommandEvent&) {
    int position = list_box->GetSelection();
    if (position == wxNOT_FOUND || position >= static_cast<int>(event_list.size())) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    // The result is the address of an element in the caller's vector. It outlives this dialog, but
    // not the vector, nor a change that moves its elements.
    selected_event = &event_list[static_cast<size_t>(position)];
    end_dialog(*this, wxID_OK);
}

// ---- EventChoiceDialog -----------------------------------------------------------------------------------

EventChoiceDialog::EventChoiceDialog(wxWindow* parent, const std::string& title,
                                     const std::vector<EventHistoryItem>& items)
    : _(config::get_translation_func()), events_data(items) {
    Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(450, 300), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    const std::string prompt = _("Multiple events on this date have history. Please choose one to view:");
    sizer->Add(new wxStaticText(panel, wxID_ANY, W(prompt)), 0, wxALL | wxEXPAND, 10);

    wxArrayString entries;
    for (const auto& item : events_data) entries.Add(W(item.name.empty() ? _("Unnamed Event") : item.name));
    list_box_events = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, entries, wxLB_SINGLE);
    set_accessible_name(list_box_events, W(prompt));
    sizer->Add(list_box_events, 1, wxALL | wxEXPAND, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    view_button = new wxButton(panel, wxID_OK, W(_("View History")));
    view_button->SetDefault();
    buttons->AddButton(view_button);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL, W(_("Cancel"))));
    buttons->Realize();
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    panel->SetSizer(sizer);
    Centre();

    // The lambdas drop the event, since OnViewHistoryActivate takes none and is also called
    // straight from the key handler.
    list_box_events->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnViewHistoryActivate(); });
    view_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnViewHistoryActivate(); });
    Bind(wxEVT_CHAR_HOOK, &EventChoiceDialog::OnCharHook, this);
    if (!events_data.empty()) list_box_events->SetSelection(0);
    list_box_events->SetFocus();
}

// The shared end of a double click, the button and Enter. It either stores both results and ends
// the dialog, or leaves it open with nothing stored.
void EventChoiceDialog::OnViewHistoryActivate() {
    int position = list_box_events->GetSelection();
    if (position == wxNOT_FOUND || position >= static_cast<int>(events_data.size())) {
        wxMessageDialog box(this, W(_("Please select an event.")), W(_("Selection Required")), wxOK | wxICON_INFORMATION);
        box.ShowModal();
        cal::play_sound("error.wav");
        return;
    }
    cal::play_sound("button.wav");
    const auto& item = events_data[static_cast<size_t>(position)];
    // Text and name are copied into the dialog, so unlike the record pointer of
    // EventSelectorDialog they do not depend on the caller's list afterwards. An unnamed event
    // gives an empty name here, not the label shown in the list.
    selected_history_text = item.history;
    selected_event_name = item.name;
    end_dialog(*this, wxID_OK);
}

// Sees keys before the focused control does, which lets Enter on the list open the history
// directly.
void EventChoiceDialog::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        wxWindow* focus = wxWindow::FindFocus();
        // Enter is taken only on the list or the view button. On the Cancel button it goes on to
        // the toolkit, so that it cancels instead of opening a history.
        if (focus && (focus == list_box_events || focus == view_button)) {
            OnViewHistoryActivate();
            // Returning without Skip ends the key press here; passed on, it could also press the
            // default button and run the same action twice.
            return;
        }
    }
    event.Skip();
}

// ---- HistoryDialog ---------------------------------------------------------------------------------------

HistoryDialog::HistoryDialog(wxWindow* parent, const std::string& title, const std::string& history_text)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(450, 350), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The text is given to the control at once and no reference to it is kept. Read-only still
    // lets the user move the caret through it and copy, and wxHSCROLL keeps long lines unwrapped.
    history_display = new wxTextCtrl(panel, wxID_ANY, W(history_text), wxDefaultPosition, wxDefaultSize,
                                     wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN);
    set_accessible_name(history_display, W(title));
    sizer->Add(history_display, 1, wxALL | wxEXPAND, 10);
    auto* close = new wxButton(panel, wxID_ANY, W(_("&Close")));
    sizer->Add(close, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 10);
    panel->SetSizer(sizer);

    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClose(); });
    Centre();
    // The focus goes to the text, not the button, so it can be read with the arrow keys as soon as
    // the dialog opens.
    history_display->SetFocus();
    Bind(wxEVT_CHAR_HOOK, &HistoryDialog::OnCharHook, this);
}

// There is nothing to choose or discard here, so the button and Escape both end with wxID_OK.
void HistoryDialog::OnClose() { end_dialog(*this, wxID_OK); }

// The close button carries no standard id, so Escape is led to OnClose by hand; other keys go on
// to the text and the button.
void HistoryDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        OnClose();
        return;
    }
    event.Skip();
}

}  // namespace orvane::ui
