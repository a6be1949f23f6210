// Filters, the date distance, going to a typed date and the online search, as the window
// runs them.
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/modalhook.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "calendar_support.h"
#include "common/installation.h"
#include "log_capture.h"
#include "ui/pickers/pickers.h"

namespace orvane::calendar_test {
namespace {

using ActionsTest = CalendarWindowTest;
using orvane::testing::LogCapture;

// Acts on the dialogs the window opens: `act` runs inside the dialog's modal loop; a
// message box is answered at once.
class DialogDriver : public wxModalDialogHook {
public:
    // Register puts the hook on wxWidgets' list, and from then on ShowModal of a dialog calls
    // Enter first. The destructor takes it off again, so a driver acts only within its own scope
    // and must outlive the presses it serves.
    explicit DialogDriver(std::function<int(wxDialog*)> act) : act_(std::move(act)) { Register(); }
    ~DialogDriver() override { Unregister(); }
    // The returned id decides what happens next. With wxID_NONE the dialog is shown and runs its
    // modal loop; with another id ShowModal returns that id at once and the dialog never appears.
    int Enter(wxDialog* dialog) override {
        ++opened;
        return act_(dialog);
    }
    void Exit(wxDialog*) override {}
    // Counts each modal dialog that reaches the hook, whichever type it is and whether or not it
    // is then shown.
    int opened = 0;

private:
    std::function<int(wxDialog*)> act_;
};

// Runs one filter, type "Target", over four different years of data, starting from 10 May 2025
// each time. The frame is shared by the cases, so each one must first undo the filter and the data
// left by the one before.
TEST_F(ActionsTest, ApplyingAFilterMovesToTheNearestVisibleDate) {
    struct Case {
        std::vector<std::string> visible;  // dates carrying the type "Target"
        Date expected;
        std::vector<std::string> speech;
    };
    // The distances are counted from 10 May: 30 May is 20 days ahead, 30 April is 10 days back,
    // and 1 March is 70 days back, too far for the search, so the date stays although the filter
    // hides it.
    const std::vector<Case> cases = {
        {{"2025-05-07", "2025-05-30"},  // 3 before, 20 after: forward wins within 34 days
         D(2025, 5, 30),
         {"Filters applied.", "Current date is now hidden by filter. Finding nearest visible date...", "2025-05-30",
          "Info: T (Target)"}},
        {{"2025-04-30"},  // nothing after, 10 before
         D(2025, 4, 30),
         {"Filters applied.", "Current date is now hidden by filter. Finding nearest visible date...", "2025-04-30",
          "Info: T (Target)"}},
        {{"2025-03-01"},  // nothing within 34 days either way
         D(2025, 5, 10),
         {"Filters applied.", "Current date is now hidden by filter. Finding nearest visible date...",
          "No dates nearby match the new filter.", "2025-05-10", "Nothing special on this date."}},
        {{"2025-05-10"},  // stays visible
         D(2025, 5, 10),
         {"Filters applied.", "2025-05-10", "Info: T (Target)"}},
    };
    open_frame();
    for (const auto& c : cases) {
        holidays::DayList list;
        for (const auto& d : c.visible) list.push_back(day(d, "T", "Target", false));
        years->set(2025, list);
        // Without this the "Target" filter of the previous case would still be in force during the
        // load and the move to 10 May.
        frame->model().set_filters({});
        frame->_load_data_for_current_year_threaded(2025, true, [] {});  // the days changed: a forced load
        go(D(2025, 5, 10));
        frame->model().set_filters({"all", "Target"});
        // Created after the set-up move, so the expected lines can begin with "Filters applied."
        testing::SpeechTranscript speech;
        frame->_apply_filters_and_update_view();
        settle();
        EXPECT_EQ(frame->current_date(), c.expected);
        EXPECT_EQ(said(speech, c.speech.size()), c.speech);
        EXPECT_EQ(label(frame->filter_status_text), "Type: Target");
        // The same three sounds are expected in each case, even where the date does not change.
        EXPECT_EQ(sounds(), (std::vector<std::string>{"button.wav", "move.wav", "info.wav"}));
    }

    // Carries on from the last case, with 10 May current and holding a "Target" entry. Clearing
    // the filters has its own opening line, and the date is then read out again although it did
    // not move.
    frame->model().set_filters({});
    testing::SpeechTranscript speech;
    frame->_apply_filters_and_update_view();
    settle();
    EXPECT_EQ(said(speech, 3), (std::vector<std::string>{"Filters reset.", "2025-05-10", "Info: T (Target)"}));
    EXPECT_EQ(label(frame->filter_status_text), "None");
}

TEST_F(ActionsTest, TheFilterDialogListsTheYearsTypesAndAppliesTheChoice) {
    // "Personal" appears only on the additional event of 1 May, so offering it shows that those
    // types are gathered too. The entry of 3 May has an empty type, which adds no choice. 1 May is
    // also the only date that is both red and "Personal".
    years->set(2025, {day("2025-05-01", "Labour Day", "National", true, {also("Walk", "Personal", false)}),
                      day("2025-05-02", "B", "local", false), day("2025-05-03", "C", "", false)});
    open_frame();
    // 2 May is not red and its type is "local", so the filter chosen below hides it and forces a
    // move.
    go(D(2025, 5, 2));
    {
        std::vector<std::string> offered;
        // This driver lives in an inner block so that it is unregistered before the second one,
        // which answers the same dialog differently.
        DialogDriver driver([&](wxDialog* d) {
            auto* f = dynamic_cast<ui::FilterDialog*>(d);
            if (!f) return static_cast<int>(wxID_NONE);
            for (unsigned i = 0; i < f->choice_event_type->GetCount(); ++i)
                offered.push_back(f->choice_event_type->GetString(i).utf8_string());
            // Enter runs before the modal loop starts, so the choice is queued. The loop then runs
            // it with the dialog open, and OnApply can end that loop in the normal way.
            wxTheApp->CallAfter([f] {
                f->rb_red_date_status->SetSelection(1);
                f->choice_event_type->SetStringSelection("Personal");
                // Setting a selection from code sends no event, so the handler is called directly
                // with a blank one.
                wxCommandEvent e;
                f->OnApply(e);
            });
            return static_cast<int>(wxID_NONE);
        });
        testing::SpeechTranscript speech;
        press("show_filter_dialog");
        EXPECT_EQ(offered, (std::vector<std::string>{"All Types", "All Events", "National", "Personal", "local"}));
        EXPECT_EQ(frame->active_filters().red_date_status, "red_only");
        EXPECT_EQ(frame->active_filters().selected_event_type, "Personal");
        EXPECT_EQ(frame->current_date(), D(2025, 5, 1));  // the 2nd is hidden; nothing after, the 1st before
        EXPECT_EQ(label(frame->filter_status_text), "Red Dates Only; Type: Personal");
        auto lines = said(speech, 3);
        // Stops the test here if too few lines came, since the next check indexes into them.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Filters applied.");
    }

    // A year that is not held is loaded first, then the dialog opens.
    go(D(2024, 1, 1));
    // Setting the date on the model alone changes the date but leaves the 2024 data in place. The
    // year check below then shows that the press brought in 2025.
    frame->model().set_current_date(D(2025, 5, 2));
    // Answers the filter dialog with Cancel before it is shown, and lets other dialogs run.
    DialogDriver closer([](wxDialog* d) { return dynamic_cast<ui::FilterDialog*>(d) ? wxID_CANCEL : wxID_NONE; });
    press("show_filter_dialog");
    EXPECT_EQ(closer.opened, 1);
    EXPECT_EQ(frame->current_year_of_data(), 2025);
    EXPECT_EQ(frame->active_filters().selected_event_type, "Personal");  // cancelled: unchanged
}

// The first press marks the current date, and a press on another date speaks the distance and
// clears the mark. Both use the same command, so the outcome depends on the mark kept in the
// model.
TEST_F(ActionsTest, DistanceBetweenTwoMarkedDates) {
    open_frame();
    struct Case {
        Date first, second;
        std::string said;
    };
    // The start day is not counted, so 1 January to 31 December gives 364. Going backwards gives a
    // positive number: 1 March to 1 January is 31 + 28 = 59. In 2024 the leap day makes 28
    // February to 1 March 2 days. The wording stays "days" even for 1.
    const std::vector<Case> cases = {
        {D(2025, 1, 1), D(2025, 12, 31), "The distance between 2025-01-01 and 2025-12-31 is 364 days."},
        {D(2025, 3, 1), D(2025, 1, 1), "The distance between 2025-03-01 and 2025-01-01 is 59 days."},
        {D(2024, 2, 28), D(2024, 3, 1), "The distance between 2024-02-28 and 2024-03-01 is 2 days."},
        {D(2024, 2, 28), D(2024, 2, 29), "The distance between 2024-02-28 and 2024-02-29 is 1 days."},
    };
    for (const auto& c : cases) {
        go(c.first);
        testing::SpeechTranscript speech;
        press("calculate_date_distance");
        // Set on the model, so no spoken date or move sound comes between the two presses.
        frame->model().set_current_date(c.second);
        press("calculate_date_distance");
        EXPECT_EQ(said(speech, 2), (std::vector<std::string>{"First date selected: " + dates::iso_text(c.first) +
                                                                 ". Navigate to a second date and press This Key again.",
                                                             c.said}));
        EXPECT_EQ(sounds(), (std::vector<std::string>{"button.wav", "info.wav"}));
        // A mark left behind would turn the next case's first press into a measurement.
        EXPECT_FALSE(frame->model().marked_date());
    }
    // A second press on the same date marks it again; the next press measures from it.
    go(D(2025, 6, 1));
    testing::SpeechTranscript speech;
    press("calculate_date_distance");
    press("calculate_date_distance");
    // Both dates in the result follow the new format, including the one marked before the change,
    // so the mark is held as a date and not as finished text.
    config::date_format_key = "short_dashes";  // the result uses the format of its moment
    frame->model().set_current_date(D(2025, 6, 11));
    press("calculate_date_distance");
    EXPECT_EQ(said(speech, 3), (std::vector<std::string>{
                                   "First date selected: 2025-06-01. Navigate to a second date and press This Key again.",
                                   "First date re-selected: 2025-06-01",
                                   "The distance between 01-06-2025 and 11-06-2025 is 10 days."}));
}

TEST_F(ActionsTest, GoToATypedDate) {
    open_frame();
    go(D(2025, 3, 3));
    std::string typed = "25-12-2025";
    // One driver serves every press in this test. It sees `typed` by reference, and the queued
    // call copies the text when the dialog opens, so changing `typed` before a press is enough to
    // enter something else.
    DialogDriver driver([&](wxDialog* d) {
        auto* g = dynamic_cast<ui::GoToDateDialog*>(d);
        if (!g) return static_cast<int>(wxID_NONE);
        wxTheApp->CallAfter([g, typed] {
            g->txt_date_input->SetValue(wxString::FromUTF8(typed));
            wxCommandEvent e;
            g->OnOK(e);
        });
        return static_cast<int>(wxID_NONE);
    });
    frame->model().set_filters({"red_only", "all"});  // a typed date is taken even when hidden
    testing::SpeechTranscript speech;
    press("go_to_date_dialog");
    EXPECT_EQ(frame->current_date(), D(2025, 12, 25));
    EXPECT_EQ(said(speech, 2), (std::vector<std::string>{"2025-12-25", "Nothing special on this date."}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"button.wav", "button.wav", "move.wav", "info.wav"}));

    // Another year: said once that year is there.
    years->delay(2027, std::chrono::milliseconds(200));
    typed = "dec 25 2027";
    testing::SpeechTranscript later;
    press("go_to_date_dialog");
    EXPECT_EQ(frame->current_date(), D(2027, 12, 25));
    EXPECT_EQ(said(later, 2), (std::vector<std::string>{"2027-12-25", "Nothing special on this date."}));

    // Cancel, or an empty entry: two button sounds, nothing else.
    for (const std::string entry : {"", "   "}) {
        typed = entry;
        // The sounds of the move to 2027 were not checked, so they are dropped before counting.
        clear_sounds();
        press("go_to_date_dialog");
        // A blank entry must leave the date where the previous step put it.
        EXPECT_EQ(frame->current_date(), D(2027, 12, 25));
        EXPECT_EQ(sounds(), (std::vector<std::string>{"button.wav", "button.wav"}));
    }
}

TEST_F(ActionsTest, OnlineSearchOpensTheEncodedQuestionAndSaysWhatHappened) {
    config::current_country_code = "ID";
    open_frame();
    go(D(2025, 12, 25));
    LogCapture log;
    testing::SpeechTranscript speech;
    // Pressed twice to show that a repeat opens the address again and speaks the same line again.
    press("search_holiday_online");
    press("search_holiday_online");
    EXPECT_EQ(opened(), (std::vector<std::string>(
                            2, "https://www.google.com/search?q=Is%202025-12-25%20a%20public%20holiday%20in%20Indonesia%3F")));
    EXPECT_EQ(said(speech, 2), (std::vector<std::string>(2, "Opening browser to search.")));

    browser_works(false);
    // Changed while the window is open, so the code is read at each press. "XX" has no country
    // name, and the code itself goes into the question.
    config::current_country_code = "XX";
    testing::SpeechTranscript failed;
    press("search_holiday_online");
    // The address is recorded even though opening it fails.
    EXPECT_EQ(opened().back(), "https://www.google.com/search?q=Is%202025-12-25%20a%20public%20holiday%20in%20XX%3F");
    EXPECT_EQ(said(failed, 1), std::vector<std::string>{"Failed to open browser."});
    EXPECT_TRUE(log.contains("Failed to open browser: "));
    // The search gives only speech, with no sound on success or failure.
    EXPECT_TRUE(sounds().empty());
}

TEST_F(ActionsTest, TheSearchEngineIsAnInstallationSetting) {
    const auto file = home.root() / "installation.json";
    // The configured address ends in a slash, while the expected one has a single slash before
    // "search", so the two must not be doubled.
    testing::InstallationSettings installation{file, R"({"SEARCH_ENGINE_URL": "https://search.example.org/"})"};
    open_frame();
    go(D(2025, 1, 2));
    press("search_holiday_online");
    testing::write_text(file, R"({"SEARCH_ENGINE_URL": "http://plain.example.org"})");
    // Makes the open window's next search use the rewritten file.
    installation::reload();
    press("search_holiday_online");
    auto urls = opened();
    ASSERT_EQ(urls.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(urls[0].rfind("https://search.example.org/search?q=Is%202025-01-02%20", 0), 0u) << urls[0];
    EXPECT_EQ(urls[1].rfind("https://www.google.com/search?q=", 0), 0u) << urls[1];  // only over TLS
}

}  // namespace
}  // namespace orvane::calendar_test
