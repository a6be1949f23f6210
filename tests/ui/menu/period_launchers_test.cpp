// "Log Period..." and "View Period Tracker...": the prompt logs the date on screen and says the
// tracker's answer; both say so when the window has no tracker; the snapshot reads the log.
#include <gtest/gtest.h>

#include <wx/choicdlg.h>
#include <wx/listbox.h>

#include "common/date.h"
#include "common/json_format.h"
#include "data/period_tracker.h"
#include "menu_support.h"
#include "ui/core/accessibility.h"

using namespace orvane;
using orvane::testing::MenuFrameTest;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;

namespace {

using Texts = std::vector<std::string>;
using dates::Date;

Date ymd(int y, unsigned m, unsigned d) { return dates::make_date(y, m, d); }

// Chooses entry `choice` of the prompt (nothing: cancels it) and keeps the list's spoken name.
struct PromptUser {
    // The answer function below holds a pointer to this object, so a PromptUser must stay where it
    // was built and not be copied.
    ModalResponder hook;
    std::optional<int> choice;
    std::string list_name;
    PromptUser() {
        hook.answer = [this](wxDialog* dlg) {
            // The name is read before the choice is looked at, so it is kept for a cancelled
            // prompt too.
            for (wxWindow* child : dlg->GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child)) list_name = ui::get_accessible_name(list).utf8_string();
            if (!choice) return static_cast<int>(wxID_CANCEL);
            // The cast is unchecked, so this user fits only windows that open a single-choice
            // dialog. The selection has to be set before OK is returned, because the caller reads
            // it afterwards.
            static_cast<wxSingleChoiceDialog*>(dlg)->SetSelection(*choice);
            return static_cast<int>(wxID_OK);
        };
    }
};

TEST_F(MenuFrameTest, ThePromptLogsTheDateOnScreen) {
    ASSERT_NE(frame->period_tracker, nullptr);
    struct Step {
        Date on;
        std::optional<int> choice;  // 0 start, 1 end, nothing: cancel
        Texts said;
    };
    // The steps build on each other and must keep this order. The start on the 14th makes the
    // second start fail, the end on the 13th is refused as earlier than the start, the cancelled
    // prompt says nothing, and the end on the 18th closes the period, leaving none for the last
    // step to end.
    const std::vector<Step> steps = {
        {ymd(2025, 3, 14), 0, {"Period started on 2025-03-14."}},
        {ymd(2025, 3, 20), 0, {"An active period is already logged. Please end it first."}},
        {ymd(2025, 3, 13), 1, {"End date cannot be before the start date."}},
        {ymd(2025, 3, 18), std::nullopt, {}},
        {ymd(2025, 3, 18), 1, {"Period ended on 2025-03-18."}},
        {ymd(2025, 3, 19), 1, {"No active period found to end."}},
    };
    for (const auto& s : steps) {
        frame->model().set_current_date(s.on);
        // A new user and transcript for each step keep titles and speech from adding up across
        // steps.
        PromptUser user;
        user.choice = s.choice;
        SpeechTranscript speech;
        frame->run_action("show_period_prompt");
        EXPECT_EQ(user.hook.titles, Texts{"Log Period"});
        EXPECT_EQ(speech.lines(), s.said);
        if (s.on == ymd(2025, 3, 14)) { EXPECT_EQ(user.list_name, "What would you like to log for Friday, 14 March 2025?"); }
    }
    const auto log = json::parse(orvane::testing::read_text(period_tracker::DATA_FILE()));
    ASSERT_TRUE(log);
    // One cycle is left, so the refused and cancelled steps wrote nothing. An ordered_json object
    // compares its keys in order, so end_date has to come first.
    EXPECT_EQ(log->at("cycles"),
              (nlohmann::ordered_json::array({{{"end_date", "2025-03-18"}, {"start_date", "2025-03-14"}}})));
}

TEST_F(MenuFrameTest, TheTrackerDialogOpensOnTheWindowsTracker) {
    ModalResponder user;
    frame->run_action("show_period_tracker_dialog");
    EXPECT_EQ(user.titles, Texts{"Holistic Cycle Analysis"});
}

TEST_F(MenuFrameTest, WithoutATrackerBothSaySoAndOpenNothing) {
    // Both actions look at this pointer when they run, so clearing it after the window is built is
    // enough.
    frame->period_tracker = nullptr;
    ModalResponder user;
    SpeechTranscript speech;
    frame->run_action("show_period_prompt");
    frame->run_action("show_period_tracker_dialog");
    EXPECT_TRUE(user.titles.empty());
    const std::string sentence = "Period tracker system is not available due to an internal error.";
    EXPECT_EQ(speech.lines(), (Texts{sentence, sentence}));
}

TEST_F(MenuFrameTest, TheSnapshotSpeaksOfTheLoggedPeriod) {
    // The prompt logs the date on screen, so with today set the period starts today and the
    // snapshot counts it as day 1.
    frame->model().set_current_date(dates::today());
    PromptUser user;
    user.choice = 0;
    frame->run_action("show_period_prompt");
    SpeechTranscript speech;
    frame->run_action("run_snapshot_narrative");
    // The window may say other things meanwhile; the snapshot begins with its greeting.
    auto snapshot = [&]() -> std::optional<std::string> {
        for (const auto& line : speech.lines())
            if (line.rfind("Good ", 0) == 0) return line;
        return std::nullopt;
    };
    // The snapshot may be spoken after run_action returns, so events are pumped until its line
    // appears. Stopping here on failure also protects the next line, which reads the optional
    // without a check.
    ASSERT_TRUE(orvane::testing::pump_until([&] { return snapshot().has_value(); }));
    EXPECT_NE(snapshot()->find("This is day 1 of your current period."), std::string::npos) << *snapshot();
}

}  // namespace
