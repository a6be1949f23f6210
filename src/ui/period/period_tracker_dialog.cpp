/*
 * Shows the cycle history and the predictions as two views of which one is visible, and speaks the
 * cell under the cursor. Keys reach on_key_down first, which swaps the views or hands the key to
 * handle_grid_navigation; that moves the visible view's cursor, and _update_display writes and
 * speaks the new cell. A view's grid is rebuilt from the tracker whenever it is switched to. A
 * timer also looks at the log every second and redraws silently when rows have changed. The
 * history cursor follows its cycle by start date, while the prediction cursor keeps its row
 * number.
 */
#include "ui/period/period_tracker_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "data/period_tracker.h"
#include "feedback/feedback.h"
#include "feedback/speech_and_sound.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// These select the grid in view() and begin the keys of controls, as in "History_display_text", so
// they stay untranslated and must be the same wherever a view is named.
const std::string kHistory = "History";
const std::string kPrediction = "Prediction";

std::optional<period::GridKey> grid_key(int code) {
    switch (code) {
        case WXK_DOWN: return period::GridKey::down;
        case WXK_UP: return period::GridKey::up;
        case WXK_RIGHT: return period::GridKey::right;
        case WXK_LEFT: return period::GridKey::left;
        case WXK_HOME: return period::GridKey::home;
        case WXK_END: return period::GridKey::end;
        case WXK_PAGEUP: return period::GridKey::page_up;
        case WXK_PAGEDOWN: return period::GridKey::page_down;
        default: return std::nullopt;
    }
}

// A view takes the keyboard focus itself: its keys are the grid's, and a screen reader tells
// the view the program speaks of, not a button beside it.
class GridView : public wxPanel {
public:
    // Created here, not in wxPanel's constructor, so that the toolkit asks this class whether
    // it takes the focus.
    explicit GridView(wxWindow* parent) { Create(parent); }
    bool AcceptsFocus() const override { return true; }
    bool AcceptsFocusFromKeyboard() const override { return true; }
};

}  // namespace

// A tracker is required, since the first view built here already asks it for cycles; a null
// feedback is replaced by speech_and_sound(). The window is made by Create in the body because its
// title needs the translation function, which is set in the initialiser list.
PeriodTrackerDialog::PeriodTrackerDialog(wxWindow* parent, std::shared_ptr<period_tracker::PeriodTracker> tracker_instance,
                                         std::shared_ptr<feedback::Feedback> feedback)
    : _(config::get_translation_func()),
      tracker(std::move(tracker_instance)),
      feedback_(feedback ? std::move(feedback) : feedback::speech_and_sound()) {
    Create(parent, wxID_ANY, W(_("Holistic Cycle Analysis")), wxDefaultPosition, wxSize(950, 550),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    main_sizer = new wxBoxSizer(wxVERTICAL);
    const std::string history_label = _("Cycle History (Navigate with Arrows, press Tab to switch to Predictions)");
    history_panel = CreateInteractivePanel(panel, kHistory, history_label);
    prediction_panel = CreateInteractivePanel(
        panel, kPrediction, _("Future Predictions (Navigate with Arrows, press Tab to switch to History)"));
    main_sizer->Add(history_panel, 1, wxEXPAND);
    main_sizer->Add(prediction_panel, 1, wxEXPAND);
    CreateButtons(main_sizer);
    panel->SetSizer(main_sizer);
    // The hook sees a key before the focused control does, so arrows and Tab work the grid even
    // while a button has the focus.
    Bind(wxEVT_CHAR_HOOK, &PeriodTrackerDialog::on_key_down, this);
    // Both panels start out visible in the sizer; this hides the predictions and fills the
    // history, so it needs both panels and their texts to exist. It is silent because the opening
    // messages follow.
    switch_to_history_view(false);
    CentreOnParent(wxBOTH);
    panel->SetFocus();
    // An empty history would otherwise hide that the log could not be read.
    if (tracker->file_unreadable())
        feedback_->speak(_("The period data file could not be read, so no cycles are shown. It is kept as it is "
                           "until a period is logged, then kept aside and a new one started."));
    // A screen reader reads the cell the view opens on, but never the group's label, which
    // holds the keys; Tab is the views', so the buttons are reached by their Alt keys.
    feedback_->speak(history_label);
    feedback_->speak(button_keys());
    // SetOwner gives the timer the id that GetId returns, so it comes before the handler is bound
    // to that id.
    look_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (IsShown()) LookAtLog();
    }, look_timer_.GetId());
    look_timer_.Start(1000);
}

// Reads the letters from the finished buttons, so a translated label yields its own key, and
// CreateButtons must have run. The index counts in the text without its mnemonic mark: "&Close"
// gives 0, the C of "Close", and so "Close: Alt+C". A button with no mnemonic is left out, and
// with none at all the result is empty.
std::string PeriodTrackerDialog::button_keys() const {
    std::string keys;
    for (const wxButton* button : {refresh_button, close_button}) {
        const int at = wxControl::FindAccelIndex(button->GetLabel());
        const wxString text = button->GetLabelText();
        if (at == wxNOT_FOUND || static_cast<size_t>(at) >= text.length()) continue;
        if (!keys.empty()) keys += ", ";
        keys += text.utf8_string() + ": Alt+" + wxString(text[static_cast<size_t>(at)]).Upper().utf8_string();
    }
    return keys.empty() ? keys : keys + ".";
}

// Builds one view and files its two texts in controls under the prefix. _update_display looks them
// up with at(), which throws on a missing key, so both panels must be made before any view is
// shown.
wxPanel* PeriodTrackerDialog::CreateInteractivePanel(wxWindow* parent, const std::string& name_prefix,
                                                     const std::string& label_text) {
    wxPanel* view_panel = new GridView(parent);
    view_panel->SetName(W(name_prefix));
    set_accessible_name(view_panel, W(label_text));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBox* box = new_group_box(view_panel, W(label_text));
    auto* box_sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    const wxFont font(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);

    auto* display = new wxStaticText(view_panel, wxID_ANY, "");
    display->SetFont(font);
    controls[name_prefix + "_display_text"] = display;
    box_sizer->Add(display, 0, wxALL | wxEXPAND, 10);

    auto* position = new wxStaticText(view_panel, wxID_ANY, "");
    controls[name_prefix + "_position_text"] = position;
    box_sizer->Add(position, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    sizer->Add(box_sizer, 1, wxALL | wxEXPAND, 10);
    view_panel->SetSizer(sizer);
    return view_panel;
}

void PeriodTrackerDialog::CreateButtons(wxBoxSizer* sizer) {
    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    // Each takes the first letter of its text as its Alt key.
    auto with_mnemonic = [](const std::string& text) { return "&" + wxControl::EscapeMnemonics(W(text)); };
    // Escaping doubles any ampersand in the translated text, so the one put in front is the only
    // one that marks a key.
    refresh_button = new wxButton(panel, wxID_ANY, with_mnemonic(_("Refresh Analysis")));
    close_button = new wxButton(panel, wxID_CLOSE, with_mnemonic(_("Close")));
    btn_sizer->Add(refresh_button, 0, wxRIGHT, 10);
    btn_sizer->Add(close_button, 0);
    sizer->Add(btn_sizer, 0, wxALIGN_CENTER | wxALL, 10);
    refresh_button->Bind(wxEVT_BUTTON, &PeriodTrackerDialog::OnRefresh, this);
    // Ends with the same result as Escape, so the caller has one outcome to handle for both.
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(*this, wxID_CANCEL); });
}

// The panel's visibility is the only record of which view is current, so show_view has to run
// before code that asks.
bool PeriodTrackerDialog::history_shown() const { return history_panel->IsShown(); }

// Callers move the cursor by writing through the View, so it must refer to the dialog's own grid
// and cursor, not hold copies. Any name other than kHistory selects the predictions.
PeriodTrackerDialog::View PeriodTrackerDialog::view(const std::string& view_type) {
    if (view_type == kHistory) return {history_grid, history_cursor};
    return {prediction_grid, prediction_cursor};
}

void PeriodTrackerDialog::show_view(wxPanel* shown, wxPanel* hidden, bool announce, const std::string& announcement) {
    // Asked before hiding, because a hidden window cannot keep the focus. The focus moves across
    // only if the outgoing view had it; on a button it stays there.
    const bool focused = wxWindow::FindFocus() == hidden;
    hidden->Hide();
    shown->Show();
    panel->Layout();
    if (focused) shown->SetFocus();
    if (announce) {
        feedback_->play("button.wav");
        feedback_->speak(announcement);
    }
}

void PeriodTrackerDialog::switch_to_history_view(bool announce) {
    show_view(history_panel, prediction_panel, announce, _("Switched to Cycle History view."));
    // The grid is rebuilt before _update_display reads it, so the cell spoken after the view's
    // name comes from the tracker's present analysis.
    _prepare_history_grid();
    _update_display(kHistory, announce);
}

void PeriodTrackerDialog::switch_to_prediction_view(bool announce) {
    show_view(prediction_panel, history_panel, announce, _("Switched to Future Predictions view."));
    _prepare_prediction_grid();
    _update_display(kPrediction, announce);
}

void PeriodTrackerDialog::_prepare_history_grid() {
    const std::vector<period_tracker::CycleAnalysis> cycles = tracker->analyzed_cycles();
    std::vector<period_tracker::Date> starts;
    for (const auto& cycle : cycles) starts.push_back(cycle.start_date);
    // The cursor follows its cycle to wherever the log now lists it.
    if (history_cursor.row >= 0 && static_cast<size_t>(history_cursor.row) < shown_starts_.size()) {
        // If the cursor is on row 0 and a newer cycle is then listed first, the old start date is
        // found at row 1 and the cursor moves there. The search needs the dates of the previous
        // build, so shown_starts_ is replaced only afterwards. A date no longer listed leaves the
        // row number for _update_display to clamp.
        const auto at = std::find(starts.begin(), starts.end(), shown_starts_[static_cast<size_t>(history_cursor.row)]);
        if (at != starts.end()) history_cursor.row = static_cast<int>(at - starts.begin());
    }
    shown_starts_ = std::move(starts);
    history_grid = period::build_history_grid(cycles, _);
}

void PeriodTrackerDialog::_prepare_prediction_grid() {
    prediction_grid = period::build_prediction_grid(tracker->get_future_predictions(), _);
}

void PeriodTrackerDialog::_update_display(const std::string& view_type, bool speak) {
    View v = view(view_type);
    // A cycle gone from the log leaves the cursor on the nearest cell.
    if (!v.grid.rows.empty()) {
        // Skipped for an empty grid, where the upper bound would be -1, below the lower one.
        v.cursor.row = std::clamp(v.cursor.row, 0, static_cast<int>(v.grid.rows.size()) - 1);
        v.cursor.col = std::clamp(v.cursor.col, 0, static_cast<int>(v.grid.headers.size()) - 1);
    }
    wxStaticText* display = controls.at(view_type + "_display_text");
    wxStaticText* position = controls.at(view_type + "_position_text");
    const period::CellLines lines = period::cell_lines(v.grid, v.cursor, _);
    display->SetLabel(shown_as_is(lines.display));
    position->SetLabel(shown_as_is(lines.position));
    // An empty view shows its no-data text but does not speak it here; handle_grid_navigation does
    // so when a move key is pressed.
    if (v.grid.rows.empty() || !speak) return;
    feedback_->speak(lines.display + ", " + lines.position);
    feedback_->play("move.wav");
}

void PeriodTrackerDialog::OnRefresh(wxCommandEvent&) {
    feedback_->speak(_("Refreshing analysis..."));
    feedback_->play("button.wav");
    // The outcome only chooses the closing message. The visible view is rebuilt either way,
    // without announcing its cell, so that message is not mixed with cell text.
    const bool read = tracker->refresh_analysis() == store::Outcome::done;
    if (history_shown()) switch_to_history_view(false);
    else switch_to_prediction_view(false);
    feedback_->speak(read ? _("Analysis refreshed.")
                          : _("The period data file was changed elsewhere and cannot be read now. It is kept as it is, "
                              "and the cycles shown are those read before."));
}

// Runs on every timer tick while the dialog is shown, so it ignores the outcome of the refresh
// instead of reporting it as OnRefresh does. The old grids are copied first because the two
// prepare calls overwrite them.
void PeriodTrackerDialog::LookAtLog() {
    tracker->refresh_analysis();
    const period::TrackerGrid history_before = history_grid;
    const period::TrackerGrid predictions_before = prediction_grid;
    _prepare_history_grid();
    _prepare_prediction_grid();
    // Unchanged rows leave the labels untouched. The prediction grid is empty until its first
    // build, so the first tick can count as a change even when the log has not altered.
    if (history_grid.rows == history_before.rows && prediction_grid.rows == predictions_before.rows) return;
    _update_display(history_shown() ? kHistory : kPrediction, false);
}

void PeriodTrackerDialog::on_key_down(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_TAB) {
        // Any modifier: Tab only ever switches the view here.
        if (history_shown()) switch_to_prediction_view();
        else switch_to_history_view();
        // The event is not skipped, so the toolkit does not also move the focus on Tab.
        return;
    }
    handle_grid_navigation(event, history_shown() ? kHistory : kPrediction);
}

void PeriodTrackerDialog::handle_grid_navigation(wxKeyEvent& event, const std::string& view_type) {
    View v = view(view_type);
    const int code = event.GetKeyCode();
    const auto key = grid_key(code);
    // Escape leaves in every state, an empty view's too.
    if (!key) {
        if (code == WXK_ESCAPE) end_dialog(*this, wxID_CANCEL);
        // Keys that are not the grid's go on to the focused control, so the buttons still get
        // Space and their Alt keys.
        event.Skip();
        return;
    }
    // Passed on, a move key would take the focus out of the empty view to a button.
    if (v.grid.rows.empty()) {
        feedback_->speak(period::cell_lines(v.grid, v.cursor, _).display);
        return;
    }
    const int rows = static_cast<int>(v.grid.rows.size());
    const int cols = static_cast<int>(v.grid.headers.size());
    // The rows were checked above, so the size passed on has at least one row, as move_cursor
    // requires. Page Down on the last row counts as a move and the cell is spoken again; Down
    // there gives nothing and only the error sound is played.
    if (auto moved = period::move_cursor(v.cursor, *key, event.ControlDown(), rows, cols)) {
        v.cursor = *moved;
        _update_display(view_type);
    } else {
        feedback_->play("error.wav");
    }
}

}  // namespace orvane::ui
