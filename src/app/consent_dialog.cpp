/*
 * Builds the agreement dialog and reports the user's choice through the modal result: wxID_OK for
 * agreement, wxID_CANCEL for refusal. The constructor creates the window, lets InitUI() fill one
 * panel, then freezes the resulting size. The check box drives the agree button through OnCheck(),
 * so the button can be pressed only while the box is ticked. Nothing is stored here; the caller
 * acts on what ShowModal() returns.
 */
#include "app/consent_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane {

using ui::W;

// The whole text is one key for the translation lookup, so changing a single character of the
// English leaves existing translations without a match. The literals join into one string with
// static storage, and the pointer stays valid for the whole run.
const char* ConsentDialog::agreement_text() {
    return "Welcome to Orvane! Before you begin, please take a moment to understand how our new smart features "
           "work and how they protect your privacy.\n"
           "\n"
           "By using Orvane, you understand and agree to the following:\n"
           "\n"
           "1. AI-Powered Mood Summaries: Your Story, Your Data\n"
           "\n"
           "To give you a personalised monthly mood summary, Orvane sends a small amount of anonymised data to an "
           "outside AI service, OpenRouter.\n"
           "\n"
           "   - WHAT WE SEND: Only a count of your moods for the month (for example 'Happy: 10 days, Sad: 3 days') "
           "and your user name, so the summary can address you personally.\n"
           "   - WHAT WE NEVER SEND: The text of your diary notes is never sent or analysed. Your entries stay "
           "encrypted and are stored only on your computer.\n"
           "\n"
           "The AI writes a supportive story of your emotional journey without ever seeing your private data.\n"
           "\n"
           "2. Localized Weather Forecasts: Your City, Your Weather\n"
           "\n"
           "The 'Daily Snapshot' feature can tell you the weather forecast. For that it needs your approximate "
           "location.\n"
           "\n"
           "   - HOW IT WORKS: You enter a city name in the Settings menu. It is combined with your selected "
           "country and sent to the OpenWeatherMap API.\n"
           "   - YOUR PRIVACY: Your city is stored locally in the configuration file and used only to request "
           "weather data.\n"
           "\n"
           "3. General Data Storage & Security\n"
           "\n"
           "Your core data (diary notes, reminders, personal events and settings) are stored locally in your "
           "computer's AppData folder. Sensitive information, such as your diary, is encrypted.\n"
           "\n"
           "For the full licence agreement, please see \"View License & Disclaimer...\" in the Help menu.\n"
           "\n"
           "We are committed to being a trustworthy and helpful companion. By checking the box below, you "
           "acknowledge that you understand how these features work and agree to use Orvane.";
}

// The window is created in the body, not through the base constructor, because the title needs _,
// a member that is set only after the base is constructed.
ConsentDialog::ConsentDialog(wxWindow* parent) : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Orvane User Agreement")));
    panel = new wxPanel(this);
    InitUI();
    CentreOnParent();
    // Equal minimum and maximum sizes keep the dialog from being resized. GetSize() must come
    // after InitUI(), whose Fit() sets the size.
    SetMinSize(GetSize());
    SetMaxSize(GetSize());
}

void ConsentDialog::InitUI() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(panel, wxID_ANY, W(_("Welcome to Orvane!")));
    title->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    sizer->Add(title, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 15);

    // Read-only text in a control can take the focus and be read by keyboard; the 480 by 250 size
    // makes longer text scroll instead of growing the dialog.
    auto* text = new wxTextCtrl(panel, wxID_ANY, W(_(agreement_text())), wxDefaultPosition, wxSize(480, 250),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_BESTWRAP);
    ui::set_accessible_name(text, W(_("Welcome to Orvane!")));
    sizer->Add(text, 0, wxEXPAND | wxLEFT | wxRIGHT, 15);

    chk_agree = new wxCheckBox(panel, wxID_ANY, W(_("I have read and agree to the terms.")));
    sizer->Add(chk_agree, 0, wxALL, 15);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    btn_agree = new wxButton(panel, wxID_ANY, W(_("Agree and Continue")));
    btn_cancel = new wxButton(panel, wxID_ANY, W(_("Cancel and Exit")));
    buttons->Add(btn_agree, 0, wxRIGHT, 10);
    buttons->Add(btn_cancel, 0);
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 15);

    panel->SetSizer(sizer);
    sizer->Fit(this);
    chk_agree->Bind(wxEVT_CHECKBOX, &ConsentDialog::OnCheck, this);
    btn_agree->Bind(wxEVT_BUTTON, &ConsentDialog::OnAgree, this);
    btn_cancel->Bind(wxEVT_BUTTON, &ConsentDialog::OnCancel, this);
    // The box starts unticked, so the button starts disabled to match; from then on OnCheck()
    // keeps the two in step, and clearing the box disables the button again.
    btn_agree->Disable();
    chk_agree->SetFocus();
}

void ConsentDialog::OnCheck(wxCommandEvent&) {
    sounds::play("button.wav");
    btn_agree->Enable(chk_agree->IsChecked());
}

void ConsentDialog::OnAgree(wxCommandEvent&) {
    sounds::play("confirm.wav");
    // The button was made with wxID_ANY, so the dialog's standard handling of wxID_OK does not
    // apply and the modal loop is ended here.
    EndModal(wxID_OK);
}

void ConsentDialog::OnCancel(wxCommandEvent&) {
    sounds::play("exit.wav");
    EndModal(wxID_CANCEL);
}

}  // namespace orvane
