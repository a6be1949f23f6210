/*
 * Two dialogs of the calendar: one turns typed text into a date, the other edits a date filter.
 * Each constructor builds the controls on one panel and binds them to the handlers, and each
 * handler that finishes passes its outcome on as an end code. In the filter dialog the values
 * travel both ways: SetInitialValues carries the filter into the controls at the start and after a
 * reset, and OnApply alone carries the controls back into the filter. InitUI has to run before
 * SetInitialValues, which writes to the controls made there.
 */
#include "ui/pickers/pickers.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/calendar/calendar_date_parser.h"
#include "ui/core/calendar_frame.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

// ---- GoToDateDialog ---------------------------------------------------------------------------

GoToDateDialog::GoToDateDialog(wxWindow* parent) : _(config::get_translation_func()) {
    // The base class was built without a window, so the window comes into being here, once the
    // translation function is ready to supply the title. Every child control needs it to exist
    // first.
    Create(parent, wxID_ANY, W(_("Go to Date")));
    panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    const std::string prompt = _("Enter a date in any common format (e.g., 25-12-2025, dec 25 2025, 25/12/25).");
    auto* label = new wxStaticText(panel, wxID_ANY, W(prompt));
    sizer->Add(label, 0, wxALL | wxEXPAND, 10);

    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and the binding below
    // would not fire.
    txt_date_input = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    set_accessible_name(txt_date_input, W(prompt));
    sizer->Add(txt_date_input, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* go = new wxButton(panel, wxID_OK, W(_("Go")));
    go->SetDefault();
    buttons->AddButton(go);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    // Realize puts the added buttons into the platform's own order; until it is called they are
    // not laid out.
    buttons->Realize();
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    panel->SetSizer(sizer);
    // The sizer belongs to the panel, but it is the dialog that is fitted to the space the sizer
    // needs.
    sizer->Fit(this);
    Centre();

    // Go is handled here alone: the toolkit's own OK handling must not end the dialog.
    go->Bind(wxEVT_BUTTON, &GoToDateDialog::OnOK, this);
    txt_date_input->Bind(wxEVT_TEXT_ENTER, &GoToDateDialog::OnOK, this);
    txt_date_input->SetFocus();
}

// Three outcomes: an empty field cancels, an understood date ends with wxID_OK, and anything else
// leaves the dialog open for another try.
void GoToDateDialog::OnOK(wxCommandEvent&) {
    // Trimming comes first, so a field holding only blanks counts as empty and cancels without an
    // error message.
    const std::string text = text::trim(txt_date_input->GetValue().utf8_string());
    if (text.empty()) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    // This is the only place that sets parsed_date, and the dialog ends right after it. After a
    // cancel get_date therefore still returns nothing, even if failed tries came before.
    if (auto date = cal::parse_free_form_date(text, dates::today())) {
        parsed_date = *date;
        end_dialog(*this, wxID_OK);
        return;
    }
    cal::play_sound("error.wav");
    wxMessageDialog box(this,
                        W(text::format_braces(_("Could not understand the date format '{text}'. Please try again."),
                                              {{"text", text}})),
                        W(_("Parsing Error")), wxOK | wxICON_ERROR);
    box.ShowModal();
    // The refused text stays in the field and is selected whole, so the next key typed replaces it
    // while the arrow keys still allow a correction.
    txt_date_input->SetFocus();
    txt_date_input->SelectAll();
}

// ---- FilterDialog -----------------------------------------------------------------------------------

FilterDialog::FilterDialog(wxWindow* parent, const std::string& title, const CalendarFilters& filters,
                           const std::vector<std::string>& choices)
    : _(config::get_translation_func()), current_filters(filters), all_event_types_for_dialog(choices) {
    Create(parent, wxID_ANY, W(title));
    panel = new wxPanel(this);
    InitUI();
    SetInitialValues();
    Centre();
    // The first control takes the keyboard when the dialog opens.
    rb_red_date_status->SetFocus();
}

void FilterDialog::InitUI() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    const std::string red_label = _("Filter by Red Date Status");
    // The controls of a group are made as children of its static box, not of the panel. The radio
    // box gets an empty caption because the group box already shows the text.
    auto* red_box = new wxStaticBoxSizer(new_group_box(panel, W(red_label)), wxVERTICAL);
    wxArrayString red_choices;
    red_choices.Add(W(_("All Dates")));
    red_choices.Add(W(_("Red Dates Only")));
    rb_red_date_status = new wxRadioBox(red_box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                        red_choices, 1, wxRA_SPECIFY_COLS);
    label_by_group_box(red_box->GetStaticBox(), rb_red_date_status);
    red_box->Add(rb_red_date_status, 0, wxALL | wxEXPAND, 5);
    sizer->Add(red_box, 0, wxALL | wxEXPAND, 10);

    const std::string type_label = _("Filter by Event Type");
    auto* type_box = new wxStaticBoxSizer(new_group_box(panel, W(type_label)), wxVERTICAL);
    wxArrayString type_choices;
    // The caller's choices are shown as given, so they must already be in the user's language.
    // Only an empty list is replaced by the two general entries.
    if (all_event_types_for_dialog.empty()) {
        type_choices.Add(W(_("All Types")));
        type_choices.Add(W(_("All Events")));
    } else {
        for (const auto& t : all_event_types_for_dialog) type_choices.Add(W(t));
    }
    choice_event_type = new wxChoice(type_box->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxDefaultSize, type_choices);
    label_by_group_box(type_box->GetStaticBox(), choice_event_type);
    type_box->Add(choice_event_type, 0, wxALL | wxEXPAND, 5);
    sizer->Add(type_box, 0, wxALL | wxEXPAND, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    apply_button = new wxButton(panel, wxID_ANY, W(_("&Apply")));
    reset_button = new wxButton(panel, wxID_ANY, W(_("&Reset")));
    close_button = new wxButton(panel, wxID_ANY, W(_("&Close")));
    row->Add(apply_button, 0);
    row->Add(reset_button, 0, wxLEFT, 5);
    row->Add(close_button, 0, wxLEFT, 5);
    sizer->Add(row, 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_HORIZONTAL, 10);

    panel->SetSizer(sizer);
    sizer->Fit(this);

    apply_button->Bind(wxEVT_BUTTON, &FilterDialog::OnApply, this);
    reset_button->Bind(wxEVT_BUTTON, &FilterDialog::OnReset, this);
    close_button->Bind(wxEVT_BUTTON, &FilterDialog::OnClose, this);
    // The close button has no wxID_CANCEL that the toolkit could connect with Escape, so the key
    // is caught here for the whole dialog.
    Bind(wxEVT_CHAR_HOOK, &FilterDialog::OnCharHook, this);
}

// Shows current_filters in the controls. It runs at construction and again from OnReset, and it
// leaves the filter itself unchanged.
void FilterDialog::SetInitialValues() {
    cal::play_sound("button.wav");
    rb_red_date_status->SetSelection(current_filters.red_date_status == FILTER_RED_DATE_RED_ONLY ? 1 : 0);
    const std::string& type = current_filters.selected_event_type;
    // The filter stores fixed values for the two general entries while the list holds their
    // translated labels, so these are translated before the search. A specific type is compared as
    // it is stored.
    std::string wanted = type == FILTER_TYPE_ALL ? _("All Types") : type == FILTER_TYPE_ALL_EVENTS ? _("All Events") : type;
    // Position 0 stands when the wanted type is not in the list. With the choices "All Types",
    // "All Events", "Holiday" and a filter on "Holiday", the loop stops at i = 2 and the third
    // entry is chosen.
    int position = 0;
    for (size_t i = 0; i < all_event_types_for_dialog.size(); ++i) {
        if (all_event_types_for_dialog[i] == wanted) {
            position = static_cast<int>(i);
            break;
        }
    }
    choice_event_type->SetSelection(position);
}

void FilterDialog::OnApply(wxCommandEvent&) {
    cal::play_sound("button.wav");
    current_filters.red_date_status =
        rb_red_date_status->GetSelection() == 1 ? FILTER_RED_DATE_RED_ONLY : FILTER_RED_DATE_ALL;
    // The entry is recognised by its text, not its position, so the caller may order the choices
    // freely. This reverses the mapping in SetInitialValues: both must use the same two labels, or
    // a general entry would be stored as a type of that name.
    const std::string chosen = choice_event_type->GetStringSelection().utf8_string();
    if (chosen == _("All Types")) current_filters.selected_event_type = FILTER_TYPE_ALL;
    else if (chosen == _("All Events")) current_filters.selected_event_type = FILTER_TYPE_ALL_EVENTS;
    else current_filters.selected_event_type = chosen;
    end_dialog(*this, wxID_OK);
}

// Puts the copy back to its defaults and shows them, but keeps the dialog open: the caller is told
// to take them only when Apply follows.
void FilterDialog::OnReset(wxCommandEvent&) {
    cal::play_sound("button.wav");
    current_filters.red_date_status = FILTER_RED_DATE_ALL;
    current_filters.selected_event_type = FILTER_TYPE_ALL;
    SetInitialValues();
}

void FilterDialog::OnClose(wxCommandEvent&) { end_dialog(*this, wxID_CANCEL); }

void FilterDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    // Other keys must be passed on, or Tab, the arrows and Enter would no longer reach the
    // controls.
    event.Skip();
}

}  // namespace orvane::ui
