// The tracker dialog as a user meets it: it opens on the newest cycle saying its keys, Tab switches
// and announces the views, the keys walk the cells and say them, Refresh analyses again, and
// Escape or Close leave it in every state.
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "fake_feedback.h"
#include "period_support.h"
#include "ui/period/period_tracker_dialog.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::period_test;
using orvane::ui::PeriodTrackerDialog;
using orvane::ui::period::GridCursor;

namespace {

using Texts = std::vector<std::string>;

// Drives the real dialog without showing it: keys and clicks are made by hand and given to its
// handlers, and the results are read from its labels, cursors and the recorded speech and sounds.
// A test calls open() first, as line(), press() and the dialog members all need a built dialog,
// and calls forget() before a step whose output it compares whole.
class PeriodDialogTest : public PeriodTest {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        PeriodTest::SetUp();
    }
    void TearDown() override {
        // Stays null when no test body opened a dialog, or when a test destroyed its own.
        // Destroy() on a top-level window only queues the deletion, so events are pumped next,
        // before the base fixture cleans up.
        if (dialog) dialog->Destroy();
        orvane::testing::pump_events();
        PeriodTest::TearDown();
    }
    // Writes the log before building the tracker, so the dialog starts from these cycles. It
    // overwrites the dialog pointer without destroying what it held, so a test that opens twice
    // must destroy the first dialog itself.
    void open(const std::vector<Logged>& log) {
        write_log(log);
        // The clock reads the fixture's date at each call rather than copying it, so a test can
        // change `today` after opening and have the next analysis use the new day.
        shared = std::make_shared<PeriodTracker>(file(), [this] { return today; });
        dialog = new PeriodTrackerDialog(nullptr, shared, heard);
        // Speech made by the constructor is set aside here, then cleared, so the later checks
        // start from silence and only the opening test looks at it.
        opening = heard->spoken();
        forget();
    }
    // A key as the dialog's hook receives it; true when it was passed on.
    bool press(int code, bool ctrl = false, bool shift = false) {
        // A new event starts as not skipped, so GetSkipped() is true afterwards only if the
        // handler called Skip(), which is how wxWidgets lets a key travel on to the focused
        // control.
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetControlDown(ctrl);
        key.SetShiftDown(shift);
        dialog->on_key_down(key);
        return key.GetSkipped();
    }
    // Uses at(), so a misspelt key throws and fails the test instead of comparing an empty text.
    std::string line(const std::string& key) { return dialog->controls.at(key)->GetLabel().utf8_string(); }
    void forget() { heard->clear(); }

    std::shared_ptr<orvane::testing::FakeFeedback> heard = std::make_shared<orvane::testing::FakeFeedback>();
    Texts opening;  // what the dialog said as it opened
    std::shared_ptr<PeriodTracker> shared;
    // A raw pointer, as a wxWidgets window is deleted through Destroy() and not by an owner here.
    PeriodTrackerDialog* dialog = nullptr;
};

// Oldest first, while the dialog lists the newest first. The starts lie 28 and 36 days apart (2024
// is a leap year), which gives the average of 32 that the predictions step by; the last period is
// still open.
const std::vector<Logged> kThreeCycles = {
    {"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-02"}, {"2024-03-05", std::nullopt}};

TEST_F(PeriodDialogTest, OpensOnTheNewestCycleSayingItsKeys) {
    open(kThreeCycles);
    EXPECT_EQ(dialog->GetTitle(), "Holistic Cycle Analysis");
    EXPECT_EQ(dialog->GetSize(), wxSize(950, 550));
    EXPECT_TRUE(dialog->history_panel->IsShown());
    EXPECT_FALSE(dialog->prediction_panel->IsShown());
    EXPECT_EQ(dialog->history_panel->GetName(), "History");
    EXPECT_EQ(dialog->prediction_panel->GetName(), "Prediction");
    EXPECT_EQ(line("History_display_text"), "Cycle No.: 3");
    EXPECT_EQ(line("History_position_text"), "Row 1 of 3, Column 1 of 5");
    EXPECT_EQ(line("Prediction_display_text"), "") << "filled when first shown";
    // The keys are in the group's label, which a screen reader never reaches: they are said,
    // and the buttons' Alt keys, as Tab belongs to the views.
    EXPECT_EQ(opening, (Texts{"Cycle History (Navigate with Arrows, press Tab to switch to Predictions)",
                              "Refresh Analysis: Alt+R, Close: Alt+C."}));
    EXPECT_TRUE(heard->played().empty());
    // Cursors count from 0 and the spoken positions from 1, so {0, 0} is "Row 1, Column 1".
    EXPECT_EQ(dialog->history_cursor, (GridCursor{0, 0}));
    EXPECT_EQ(dialog->prediction_cursor, (GridCursor{0, 0}));
    EXPECT_TRUE(dialog->controls.at("History_display_text")->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
    EXPECT_EQ(dialog->controls.at("History_display_text")->GetFont().GetPointSize(), 14);
    EXPECT_EQ(dialog->close_button->GetId(), wxID_CLOSE);
}

TEST_F(PeriodDialogTest, TabSwitchesViewsAndEachKeepsItsCell) {
    open(kThreeCycles);
    // False means the dialog used the key up; passed on, Tab would move the focus among the
    // buttons instead.
    EXPECT_FALSE(press(WXK_TAB));
    EXPECT_FALSE(dialog->history_panel->IsShown());
    EXPECT_TRUE(dialog->prediction_panel->IsShown());
    // The view is named before its current cell, and the sounds come in the same order: one for
    // the switch, one for the cell. Three cycles are logged, so the first prediction is number 4.
    EXPECT_EQ(heard->spoken(), (Texts{"Switched to Future Predictions view.",
                                      "Prediction No.: Pred. #4, Row 1 of 12, Column 1 of 5"}));
    EXPECT_EQ(heard->played(), (Texts{"button.wav", "move.wav"}));

    forget();
    EXPECT_FALSE(press(WXK_DOWN));
    EXPECT_FALSE(press(WXK_RIGHT));
    // Traced from the last start: 5 March plus 32 days is 6 April for prediction 4, and 32 more is
    // 8 May for prediction 5.
    EXPECT_EQ(heard->spoken(), (Texts{"Prediction No.: Pred. #5, Row 2 of 12, Column 1 of 5",
                                      "Est. Start Date: Wednesday, 08 May 2024, Row 2 of 12, Column 2 of 5"}));
    EXPECT_EQ(line("Prediction_position_text"), "Row 2 of 12, Column 2 of 5");

    // Shift+Tab and Ctrl+Tab switch the same way; the history is where it was left.
    forget();
    EXPECT_FALSE(press(WXK_TAB, false, true));
    EXPECT_EQ(heard->spoken(), (Texts{"Switched to Cycle History view.", "Cycle No.: 3, Row 1 of 3, Column 1 of 5"}));
    EXPECT_FALSE(press(WXK_TAB, true));
    // Nothing was forgotten since the Shift+Tab, so the list holds both switches; back() picks the
    // cell said last, which must be the one left in the predictions.
    EXPECT_EQ(heard->spoken().back(), "Est. Start Date: Wednesday, 08 May 2024, Row 2 of 12, Column 2 of 5");
    EXPECT_EQ(dialog->prediction_grid.rows.size(), 12u) << "a rebuild replaces the rows";
}

TEST_F(PeriodDialogTest, KeysWalkTheCellsAndStopAtTheEdges) {
    open(kThreeCycles);
    // One key press with the cell and speech expected after it.
    struct Step {
        int key;
        bool ctrl;
        GridCursor at;
        std::optional<std::string> said;  // nothing: the error sound only
    };
    // The steps form one walk: each starts from the cell the step before left, so inserting or
    // reordering one changes what the later ones must expect. With three rows, a page move reaches
    // the first or last row at once, and End at the last column still speaks while Right there is
    // an error.
    const std::vector<Step> steps = {
        {WXK_UP, false, {0, 0}, std::nullopt},
        {WXK_LEFT, false, {0, 0}, std::nullopt},
        {WXK_DOWN, false, {1, 0}, "Cycle No.: 2, Row 2 of 3, Column 1 of 5"},
        {WXK_END, false, {1, 4}, "Predicted Fertile Window: 08 Feb - 14 Feb, Row 2 of 3, Column 5 of 5"},
        {WXK_RIGHT, false, {1, 4}, std::nullopt},
        {WXK_END, false, {1, 4}, "Predicted Fertile Window: 08 Feb - 14 Feb, Row 2 of 3, Column 5 of 5"},
        {WXK_LEFT, true, {1, 3}, "Status & Analysis: On schedule., Row 2 of 3, Column 4 of 5"},
        {WXK_HOME, false, {1, 0}, "Cycle No.: 2, Row 2 of 3, Column 1 of 5"},
        {WXK_END, true, {2, 4}, "Predicted Fertile Window: N/A, Row 3 of 3, Column 5 of 5"},
        {WXK_DOWN, false, {2, 4}, std::nullopt},
        {WXK_PAGEUP, false, {0, 4}, "Predicted Fertile Window: N/A, Row 1 of 3, Column 5 of 5"},
        {WXK_PAGEDOWN, false, {2, 4}, "Predicted Fertile Window: N/A, Row 3 of 3, Column 5 of 5"},
        {WXK_HOME, true, {0, 0}, "Cycle No.: 3, Row 1 of 3, Column 1 of 5"},
        {WXK_RIGHT, false, {0, 1}, "Start Date: Tuesday, 05 March 2024, Row 1 of 3, Column 2 of 5"},
        {WXK_RIGHT, false, {0, 2}, "Duration & Length: Ongoing, Cycle: 36 days, Row 1 of 3, Column 3 of 5"},
    };
    for (const auto& s : steps) {
        forget();
        EXPECT_FALSE(press(s.key, s.ctrl)) << "a movement key is never passed on: " << s.key;
        EXPECT_EQ(dialog->history_cursor, s.at) << s.key;
        if (s.said) {
            // Compares the whole list, so a cell said twice fails as well as a wrong one.
            EXPECT_EQ(heard->spoken(), Texts{*s.said}) << s.key;
            EXPECT_EQ(heard->played(), Texts{"move.wav"}) << s.key;
        } else {
            EXPECT_TRUE(heard->spoken().empty()) << s.key;
            EXPECT_EQ(heard->played(), Texts{"error.wav"}) << s.key;
        }
    }
    // Other keys go on to the buttons, silently.
    forget();
    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (int key : {int(WXK_RETURN), int(WXK_SPACE), int('a')}) EXPECT_TRUE(press(key)) << key;
    EXPECT_TRUE(heard->spoken().empty());
    EXPECT_TRUE(heard->played().empty());
}

TEST_F(PeriodDialogTest, RefreshAnalysesAgainAndKeepsTheCell) {
    // Set before opening, so the first analysis counts the open period as 3 days, 5 to 7 March;
    // the check at the end then proves a new count.
    today = ymd(2024, 3, 7);
    open(kThreeCycles);
    press(WXK_TAB);
    press(WXK_DOWN);
    press(WXK_DOWN);
    forget();
    today = ymd(2024, 3, 9);
    wxCommandEvent click(wxEVT_BUTTON, dialog->refresh_button->GetId());
    // Called directly, so the test covers what the handler does and not how the button is bound to
    // it.
    dialog->OnRefresh(click);
    // The current cell is not read out again after a refresh, hence no move sound either; the
    // cursor and the shown view stay as they were.
    EXPECT_EQ(heard->spoken(), (Texts{"Refreshing analysis...", "Analysis refreshed."}));
    EXPECT_EQ(heard->played(), Texts{"button.wav"});
    EXPECT_EQ(dialog->prediction_cursor, (GridCursor{2, 0}));
    EXPECT_EQ(line("Prediction_position_text"), "Row 3 of 12, Column 1 of 5");
    EXPECT_TRUE(dialog->prediction_panel->IsShown());
    // The open period now counts up to the new day.
    EXPECT_EQ(shared->analyzed_cycles()[0].period_duration, 5);
}

TEST_F(PeriodDialogTest, ShowsWhatTheFileHoldsNowWithTheCursorOnItsCycle) {
    today = ymd(2024, 3, 7);
    open(kThreeCycles);
    press(WXK_DOWN);  // the cycle begun 2024-01-29
    press(WXK_RIGHT);
    forget();
    // Another copy of the program logged a newer cycle: the cursor stays on the cycle it was on.
    write_log({{"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-02"}, {"2024-03-05", "2024-03-09"},
               {"2024-04-02", std::nullopt}});
    today = ymd(2024, 4, 3);
    dialog->LookAtLog();
    // The cursor follows the cycle's start and not its row number: the new April cycle goes in on
    // top, so the January one moves from row 1 to row 2, with its column kept.
    EXPECT_EQ(dialog->history_cursor, (GridCursor{2, 1}));
    EXPECT_EQ(line("History_position_text"), "Row 3 of 4, Column 2 of 5");
    EXPECT_TRUE(heard->spoken().empty()) << "a look says nothing";
    // Removed elsewhere, and Refresh: what the file holds, said as refreshed.
    write_log({{"2024-01-01", "2024-01-05"}});
    wxCommandEvent click(wxEVT_BUTTON, dialog->refresh_button->GetId());
    dialog->OnRefresh(click);
    EXPECT_EQ(heard->spoken(), (Texts{"Refreshing analysis...", "Analysis refreshed."}));
    // The cycle under the cursor is gone and a single row is left, so row 2 falls back to row 0,
    // while the column survives.
    EXPECT_EQ(line("History_position_text"), "Row 1 of 1, Column 2 of 5");
    // A file being written cannot be read: said, and what was read before still shows.
    forget();
    // JSON cut off in the middle, as a reader could meet it during a write.
    write_file("{\"cycles\": [");
    dialog->OnRefresh(click);
    // The failure text takes the place of "Analysis refreshed.", so success is not announced for
    // old data.
    EXPECT_EQ(heard->spoken(), (Texts{"Refreshing analysis...",
                                      "The period data file was changed elsewhere and cannot be read now. It is kept "
                                      "as it is, and the cycles shown are those read before."}));
    EXPECT_EQ(line("History_position_text"), "Row 1 of 1, Column 2 of 5");
}

TEST_F(PeriodDialogTest, EscapeAndCloseLeaveInEveryState) {
    for (const bool with_data : {true, false}) {
        for (const bool in_predictions : {false, true}) {
            open(with_data ? kThreeCycles : std::vector<Logged>{});
            if (in_predictions) press(WXK_TAB);
            // Cleared first, so the Cancel code found below can only come from the key.
            dialog->SetReturnCode(0);
            // Escape is passed on, yet the handler alone must have set the return code, as press()
            // calls nothing else.
            EXPECT_TRUE(press(WXK_ESCAPE));
            EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL) << with_data << in_predictions;
            // Needed because the next open() overwrites the pointer; nulling it also keeps
            // TearDown from destroying this dialog again if opening fails.
            dialog->Destroy();
            dialog = nullptr;
        }
    }
    open(kThreeCycles);
    dialog->SetReturnCode(0);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CLOSE);
    // Goes through the button's event handler, from where a command event climbs to its parents,
    // so this also covers the binding of Close.
    dialog->close_button->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL) << "Close ends with Cancel, not its own id";
}

TEST_F(PeriodDialogTest, AnEmptyViewKeepsItsKeysAndSaysItHasNoData) {
    open({});
    EXPECT_EQ(line("History_display_text"), "No data to display in this view.");
    EXPECT_EQ(line("History_position_text"), "");
    // Kept: passed on, a move key would take the focus to a button.
    for (int key : {int(WXK_DOWN), int(WXK_HOME), int(WXK_PAGEDOWN)}) EXPECT_FALSE(press(key)) << key;
    // One text for each of the three keys, and no error sound: an empty view has no edge to hit.
    EXPECT_EQ(heard->spoken(), Texts(3, "No data to display in this view."));
    EXPECT_TRUE(heard->played().empty());
    forget();
    press(WXK_TAB);
    // With no rows there is no cell to announce after the view's name, so the move sound is
    // missing too.
    EXPECT_EQ(heard->spoken(), Texts{"Switched to Future Predictions view."});
    EXPECT_EQ(heard->played(), Texts{"button.wav"});
    EXPECT_EQ(line("Prediction_display_text"), "No data to display in this view.");
}

}  // namespace
