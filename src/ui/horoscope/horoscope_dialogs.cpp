/*
 * Builds the sign chooser and the window that shows a reading, and composes the reading's text.
 * The chooser shows capitalised names but hands back the lower-case sign, and it closes with
 * wxID_OK only when a row is selected. The reading is put together once, then used both for the
 * text control and for speech. Neither dialog stores a sign or fetches data: the opener acts on
 * the modal result, where wxID_RESET asks for another sign.
 */
#include "ui/horoscope/horoscope_dialogs.h"

#include <cctype>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/gui_call.h"
#include "common/outside_text.h"
#include "feedback/nvda.h"
#include "feeds/feed_support.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// Lowers the whole name first, so "LEO" and "leo" both give "Leo". The cast to unsigned char
// matters because toupper is undefined for negative char values.
std::string capitalised(const std::string& name) {
    std::string out = feeds::lower_case(name);
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string value_text(const horoscope::HoroscopeData& data, const char* key, const std::string& fallback) {
    return json::member_text(data, key, fallback);
}

}  // namespace

// ---- sign choice -------------------------------------------------------------------------------

ZodiacChoiceDialog::ZodiacChoiceDialog(wxWindow* parent)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Select Your Zodiac Sign")), wxDefaultPosition, wxSize(300, 400));
    // The list box is filled from signs in the same order, so a row number is also an index into
    // signs.
    for (const char* sign : horoscope::ZODIAC_SIGNS) signs.push_back(capitalised(sign));

    auto* panel = new wxPanel(this);
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    const wxString prompt = W(_("Please choose your sign:"));
    vbox->Add(new wxStaticText(panel, wxID_ANY, prompt), 0, wxALL, 10);
    wxArrayString names;
    for (const auto& s : signs) names.Add(W(s));
    listbox = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    set_accessible_name(listbox, prompt);
    open_without_choice(listbox);
    vbox->Add(listbox, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(panel, wxID_OK);
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(panel, wxID_CANCEL));
    buttons->Realize();
    vbox->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    panel->SetSizer(vbox);
    CentreOnParent();

    // OnOK does not skip the event, so the button's default closing does not happen and OnOK alone
    // decides whether the dialog ends.
    ok->Bind(wxEVT_BUTTON, &ZodiacChoiceDialog::OnOK, this);
    listbox->Bind(wxEVT_LISTBOX_DCLICK, &ZodiacChoiceDialog::OnOK, this);
}

void ZodiacChoiceDialog::OnOK(wxCommandEvent&) {
    const int row = listbox->GetSelection();
    // With no row selected the dialog simply stays open, so wxID_OK always comes with a
    // selected_sign.
    if (row == wxNOT_FOUND || row < 0 || row >= static_cast<int>(signs.size())) return;
    // Turns the display name back into the stored form: "Leo" becomes "leo".
    selected_sign = feeds::lower_case(signs[static_cast<size_t>(row)]);
    end_dialog(*this, wxID_OK);
}

// ---- the reading ---------------------------------------------------------------------------------

std::string horoscope_content_text(const horoscope::HoroscopeData& data, const config::TranslateFn& _) {
    // A record without a reading gives an empty first part, so the text then starts with the blank
    // lines and goes on with the mood.
    return value_text(data, "horoscope_data", "") + "\n\n" + _("Mood") + ": " + value_text(data, "mood", "Unknown") +
           "\n" + _("Lucky Number") + ": " + value_text(data, "lucky_number", "Unknown") + "\n" + _("Lucky Color") +
           ": " + value_text(data, "lucky_color", "Unknown") + "\n" + _("Compatibility") + ": " +
           value_text(data, "compatibility", "Unknown");
}

std::string horoscope_header_text(const std::string& sign, const horoscope::HoroscopeData& data) {
    // The sign "leo" with a record that has no date gives "Leo - Unknown".
    return capitalised(sign) + " - " + value_text(data, "date", "Unknown");
}

HoroscopeDialog::HoroscopeDialog(wxWindow* parent, const horoscope::HoroscopeData& data)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Daily Horoscope")), wxDefaultPosition, wxSize(500, 600),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);

    // The sign comes from the settings, not from the record, and the same text serves as the
    // heading and as the reading's accessible name.
    const wxString header_text = W(horoscope_header_text(config::ZODIAC_SIGN.get(), data));
    auto* header = new wxStaticText(panel, wxID_ANY, header_text);
    header->SetFont(wxFont(16, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    column->Add(header, 0, wxALL | wxALIGN_CENTER, 10);

    const std::string content = horoscope_content_text(data, _);
    text_ctrl = new wxTextCtrl(panel, wxID_ANY, W(content), wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
    set_accessible_name(text_ctrl, header_text);
    column->Add(text_ctrl, 1, wxEXPAND | wxALL, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* change = new wxButton(panel, wxID_RESET, W(_("Change Sign")));
    // Ends this dialog first; the opener sees wxID_RESET and then shows the sign choice, so the
    // two are never open together.
    change->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(*this, wxID_RESET); });
    row->Add(change, 0, wxALL, 5);
    // Needs no handler: wxDialog itself ends on a button with wxID_OK.
    row->Add(new wxButton(panel, wxID_OK, W(_("Close"))), 0, wxALL, 5);
    column->Add(row, 0, wxALIGN_CENTER | wxALL, 10);
    panel->SetSizer(column);
    CentreOnParent();

    // Queued because the dialog is not on screen until the opener calls ShowModal after this
    // constructor. The text is captured by value, so it outlives the dialog's own copy.
    gui::call_after([content] { Speak(content); });
}

void HoroscopeDialog::Speak(const std::string& text) { nvda::speak(text); }

}  // namespace orvane::ui
