#pragma once
// The country choice: the supported countries in table order, in the active language.
#include <string>
#include <vector>

#include "config/config.h"

class wxWindow;
class wxSingleChoiceDialog;

namespace orvane::ui {

struct CountryChoices {
    std::vector<std::string> country_display_names;
    std::vector<std::string> country_codes;  // same order: a row and its code share an index
    int current_country_idx = 0;             // the row of current_code, 0 when it is not listed
};

// Each name is translated now, at the call.
CountryChoices country_choices(const std::string& current_code);

// A single-choice dialog over the choices, opened on the current row and named for a
// screen reader. The caller shows it and destroys it.
wxSingleChoiceDialog* create_country_dialog(wxWindow* parent, const CountryChoices& choices,
                                            const config::TranslateFn& tr);

}  // namespace orvane::ui
