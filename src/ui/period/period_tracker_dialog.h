#pragma once
// The period tracker dialog: the cycle history and the predictions as two spoken grids, one
// shown at a time. Tab switches the view, the arrow, Home, End and page keys walk the cells.
// Both show what period.json holds now: "Refresh Analysis" reads it again, and so does the
// dialog's look about once a second; the cursor stays on the cycle it was on.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "config/config.h"
#include "ui/period/period_grids.h"

class wxBoxSizer;
class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxPanel;
class wxStaticText;

namespace orvane::feedback {
class Feedback;
}
namespace orvane::period_tracker {
class PeriodTracker;
}

namespace orvane::ui {

class PeriodTrackerDialog : public wxDialog {
public:
    // `feedback` empty: the program's speech and sounds.
    PeriodTrackerDialog(wxWindow* parent, std::shared_ptr<period_tracker::PeriodTracker> tracker_instance,
                        std::shared_ptr<feedback::Feedback> feedback = nullptr);

    config::TranslateFn _;
    std::shared_ptr<period_tracker::PeriodTracker> tracker;
    period::TrackerGrid history_grid;
    period::GridCursor history_cursor;
    period::TrackerGrid prediction_grid;
    period::GridCursor prediction_cursor;

    wxPanel* panel = nullptr;
    wxBoxSizer* main_sizer = nullptr;
    wxPanel* history_panel = nullptr;
    wxPanel* prediction_panel = nullptr;
    wxButton* refresh_button = nullptr;
    wxButton* close_button = nullptr;
    // "History_display_text", "History_position_text" and the same for "Prediction".
    std::map<std::string, wxStaticText*> controls;

    wxPanel* CreateInteractivePanel(wxWindow* parent, const std::string& name_prefix, const std::string& label_text);
    void CreateButtons(wxBoxSizer* sizer);
    // The Alt keys of the buttons, as said when the dialog opens.
    std::string button_keys() const;
    void switch_to_history_view(bool announce = true);
    void switch_to_prediction_view(bool announce = true);
    void OnRefresh(wxCommandEvent& event);
    // Shows, without a word, what the file holds now when it differs from what is shown.
    void LookAtLog();
    void on_key_down(wxKeyEvent& event);
    void handle_grid_navigation(wxKeyEvent& event, const std::string& view_type);
    void _prepare_history_grid();
    void _prepare_prediction_grid();
    void _update_display(const std::string& view_type, bool speak = true);

private:
    struct View {
        period::TrackerGrid& grid;
        period::GridCursor& cursor;
    };
    View view(const std::string& view_type);
    bool history_shown() const;
    void show_view(wxPanel* shown, wxPanel* hidden, bool announce, const std::string& announcement);

    std::shared_ptr<feedback::Feedback> feedback_;
    // The start of each cycle of the history grid, row for row: the cycle a row stands for.
    std::vector<period_tracker::Date> shown_starts_;
    wxTimer look_timer_;
};

}  // namespace orvane::ui
