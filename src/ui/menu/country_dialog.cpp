/*
 * Turns the supported countries into parallel lists of codes and names, finds the current
 * country's row, and fills a single-choice dialog from the result, so the row the user picks
 * indexes straight back to a code.
 */
#include "ui/menu/country_dialog.h"

#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include "ui/core/accessibility.h"

namespace orvane::ui {

CountryChoices country_choices(const std::string& current_code) {
    CountryChoices c;
    for (const auto& [code, name] : config::SUPPORTED_COUNTRIES()) {
        c.country_codes.push_back(code);
        // An entry without a name function shows its bare code; both lists thus grow together and
        // stay aligned.
        c.country_display_names.push_back(name ? name() : code);
    }
    for (size_t i = 0; i < c.country_codes.size(); ++i)
        if (c.country_codes[i] == current_code) {
            // A code that is not listed leaves the index at its default 0.
            c.current_country_idx = static_cast<int>(i);
            break;
        }
    return c;
}

wxSingleChoiceDialog* create_country_dialog(wxWindow* parent, const CountryChoices& choices,
                                            const config::TranslateFn& tr) {
    wxArrayString names;
    for (const auto& n : choices.country_display_names) names.Add(wxString::FromUTF8(n));
    const wxString message = wxString::FromUTF8(tr("Choose country:"));
    auto* dlg = new wxSingleChoiceDialog(parent, message, wxString::FromUTF8(tr("Country Selection")), names,
                                         static_cast<void**>(nullptr), wxCHOICEDLG_STYLE);
    // Only an existing row can be selected, so an empty list is skipped.
    if (!names.IsEmpty()) dlg->SetSelection(choices.current_country_idx);
    // The list is what gets the focus; it carries the question as its name.
    for (wxWindow* child : dlg->GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) set_accessible_name(list, message);
    return dlg;
}

}  // namespace orvane::ui
