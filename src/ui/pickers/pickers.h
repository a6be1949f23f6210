#pragma once
// The small modal dialogs that pick a date and a date filter. Each is built by its caller,
// shown modally, read after wxID_OK and destroyed by the caller; each keeps the translation
// function it had when it was built.
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "common/date.h"
#include "ui/calendar/calendar_model.h"

class wxButton;
class wxChoice;
class wxPanel;
class wxRadioBox;
class wxTextCtrl;

namespace orvane::ui {

// A date typed in free form.
class GoToDateDialog : public wxDialog {
public:
    explicit GoToDateDialog(wxWindow* parent);
    // The understood date after wxID_OK; nothing otherwise.
    std::optional<dates::Date> get_date() const { return parsed_date; }
    // Enter in the field and the Go button.
    void OnOK(wxCommandEvent& event);

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    wxTextCtrl* txt_date_input = nullptr;
    std::optional<dates::Date> parsed_date;
};

// The date filter of the calendar views, edited on a copy.
class FilterDialog : public wxDialog {
public:
    FilterDialog(wxWindow* parent, const std::string& title, const CalendarFilters& current_filters,
                 const std::vector<std::string>& all_event_types_for_dialog);
    const CalendarFilters& GetFilters() const { return current_filters; }

    void InitUI();
    void SetInitialValues();
    void OnApply(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    config::TranslateFn _;
    CalendarFilters current_filters;
    const std::vector<std::string> all_event_types_for_dialog;
    wxPanel* panel = nullptr;
    wxRadioBox* rb_red_date_status = nullptr;
    wxChoice* choice_event_type = nullptr;
    wxButton* apply_button = nullptr;
    wxButton* reset_button = nullptr;
    wxButton* close_button = nullptr;
};

}  // namespace orvane::ui
