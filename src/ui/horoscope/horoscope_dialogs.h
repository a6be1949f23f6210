#pragma once
// The horoscope's two dialogs: choosing a zodiac sign, and reading the day's horoscope.
// Both are modal; their opener runs ShowModal and destroys them.
//
//   ZodiacChoiceDialog choose(frame);
//   if (choose.ShowModal() == wxID_OK) config::ZODIAC_SIGN = *choose.GetSelectedSign();
//   HoroscopeDialog show(frame, record);   // says the reading once it is on screen
//   if (show.ShowModal() == wxID_RESET) { /* the user asked for another sign */ }
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "feeds/horoscope.h"

class wxCommandEvent;
class wxListBox;
class wxTextCtrl;

namespace orvane::ui {

class ZodiacChoiceDialog : public wxDialog {
public:
    explicit ZodiacChoiceDialog(wxWindow* parent);

    void OnOK(wxCommandEvent& event);
    // The chosen sign in lower case, once the dialog ended with wxID_OK.
    std::optional<std::string> GetSelectedSign() const { return selected_sign; }

    config::TranslateFn _;
    std::vector<std::string> signs;  // the display names, capitalised
    std::optional<std::string> selected_sign;
    wxListBox* listbox = nullptr;
};

// The reading, a blank line, then "Mood", "Lucky Number", "Lucky Color" and "Compatibility"
// each on a line with its value ("Unknown" when the record lacks it).
std::string horoscope_content_text(const horoscope::HoroscopeData& data, const config::TranslateFn& _);
// "<Sign> - <date>" for the stored sign.
std::string horoscope_header_text(const std::string& sign, const horoscope::HoroscopeData& data);

class HoroscopeDialog : public wxDialog {
public:
    HoroscopeDialog(wxWindow* parent, const horoscope::HoroscopeData& data);

    // Says `text`; queued by the constructor, it needs nothing of the dialog, so a dialog
    // closed before it runs still has its reading said once.
    static void Speak(const std::string& text);

    config::TranslateFn _;
    wxTextCtrl* text_ctrl = nullptr;
};

}  // namespace orvane::ui
