// "Your Mood Journey" as a user meets it: the months with a summary, newest key first, the
// first shown and said at once; the notice when there is none; the list's sounds.
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include "data/mood_analyzer.h"
#include "diary_env.h"
#include "fake_feedback.h"
#include "ui/core/accessibility.h"
#include "ui/mood/mood_summary_dialog.h"
#include "wx_env.h"

using namespace orvane;
using orvane::testing::DiaryEnv;
using orvane::testing::FakeFeedback;
using orvane::ui::MoodSummaryDialog;
using Texts = std::vector<std::string>;

namespace {

// Each test writes the summary file into its own diary environment, opens the dialog on it and
// reads the controls directly. The dialog is not shown modally, and its speech and sounds are
// collected in heard.
class MoodDialog : public ::testing::Test {
protected:
    void SetUp() override { ORVANE_REQUIRE_GUI(); }
    // Destroy() on a top-level window only queues the deletion, so events are pumped afterwards to
    // give it its turn before the fixture's members go. A test that destroys the dialog itself
    // must set the pointer to null.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        orvane::testing::pump_events();
    }
    // The file has to be written before the dialog is built, because the constructor already lists
    // and speaks. With nullopt nothing is written and whatever file is there stays.
    void open(const std::optional<std::string>& file_text) {
        if (file_text) orvane::testing::write_text(mood_analyzer::SUMMARY_FILE(), *file_text);
        dialog = new MoodSummaryDialog(nullptr, std::make_shared<notes::NoteManager>(), heard);
    }
    Texts labels() const {
        Texts out;
        for (const wxString& s : dialog->list_months->GetStrings()) out.push_back(s.utf8_string());
        return out;
    }
    std::string heading() const { return dialog->lbl_summary_title->GetLabel().utf8_string(); }
    std::string shown() const { return dialog->txt_summary_content->GetValue().utf8_string(); }

    DiaryEnv env;
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
    MoodSummaryDialog* dialog = nullptr;
};

}  // namespace

TEST_F(MoodDialog, ListsTheMonthsNewestKeyFirstAndSaysTheFirst) {
    // Keys sort as text, descending, so "2024-9" stands above "2024-12" because '9' is greater
    // than '1'. Only the exact text "NO_DATA" hides a month: lower case or a trailing blank is
    // listed. Keys that are not a year and a month from 1 to 12, the year 0000 and a summary that
    // is not text are left out.
    open(R"({"_metadata": {}, "summaries": {
        "2025-03": "March text", "2025-02": "NO_DATA", "2025-01": "January text", "2024-12": "no_data",
        "2024-9": "September", "2024-01": "one", "2024-1": "other one", "2024-11": "NO_DATA ",
        "2025-13": "x", "2025": "x", "2025-03-01": "x", "ab-cd": "x", "0000-01": "x", "2023-05": 7}})");
    EXPECT_EQ(dialog->GetTitle(), "Your Mood Journey");
    EXPECT_EQ(dialog->GetSize(), wxSize(750, 550));
    EXPECT_EQ(labels(), (Texts{"March 2025", "January 2025", "September 2024", "December 2024", "November 2024",
                               "January 2024", "January 2024"}));
    // "2024-1" and "2024-01" both read as January 2024 and stay two rows. At the first differing
    // character '1' is above '0', so "other one" comes at row 5 and "one" at row 6.
    EXPECT_EQ(dialog->summaries_data[5].summary, "other one");
    EXPECT_EQ(dialog->list_months->GetSelection(), 0);
    EXPECT_EQ(heading(), "AI Insight for March 2025");
    EXPECT_EQ(shown(), "March text");
    // Opening speaks the first month without a sound, whereas choosing a month later also plays
    // turn.wav.
    EXPECT_EQ(heard->spoken(), Texts{"March 2025: March text"});
    EXPECT_TRUE(heard->played().empty());
    // Named for a screen reader: the list by its label, the summary by its heading.
    EXPECT_EQ(ui::get_accessible_name(dialog->list_months), "Available Summaries:");
    EXPECT_EQ(ui::get_accessible_name(dialog->txt_summary_content), "AI Insight for March 2025");
    EXPECT_EQ(dialog->close_button->GetId(), wxID_CANCEL);
    EXPECT_EQ(dialog->close_button->GetLabel(), "Close");
}

TEST_F(MoodDialog, WithNothingToListItSaysTheNotice) {
    const std::string notice =
        "As you use Orvane to log your moods, automated summaries will appear here at the start of each new month.";
    // Three roads to the same notice: no file, a file that is not JSON, and a file whose entries
    // are all left out, one for "NO_DATA" and one for a key that is no month.
    for (const std::optional<std::string>& file : std::vector<std::optional<std::string>>{
             std::nullopt, "not json", R"({"summaries": {"2025-01": "NO_DATA", "bad": "x"}})"}) {
        heard->clear();
        // open() leaves an existing file alone when given nullopt, so the absent file has to be
        // arranged here.
        if (!file) std::filesystem::remove(mood_analyzer::SUMMARY_FILE());
        open(file);
        EXPECT_TRUE(labels().empty());
        EXPECT_EQ(heading(), "No Summaries Available Yet");
        EXPECT_EQ(shown(), notice);
        EXPECT_EQ(heard->spoken(), Texts{notice});
        EXPECT_TRUE(heard->played().empty());
        dialog->Destroy();
        // Without this TearDown would destroy the last round's dialog a second time.
        dialog = nullptr;
    }
}

TEST_F(MoodDialog, MoveKeysSoundAndAChosenMonthIsSaidWithItsSound) {
    open(R"({"summaries": {"2025-03": "March text", "2025-01": "January text"}})");
    heard->clear();
    // The first six keys move within a list and give one sound each; the letter, Return and Escape
    // give none, hence six sounds for nine keys.
    for (int code : std::vector<int>{WXK_UP, WXK_DOWN, WXK_PAGEUP, WXK_PAGEDOWN, WXK_HOME, WXK_END, 'A', WXK_RETURN, WXK_ESCAPE}) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        // Calling the handler directly leaves the native list out, so no month changes and nothing
        // is spoken. The skipped event shows that the list would still get the key and do the
        // moving.
        dialog->OnListKeyDown(key);
        EXPECT_TRUE(key.GetSkipped()) << code;
    }
    EXPECT_EQ(heard->played(), Texts(6, "move.wav"));
    EXPECT_TRUE(heard->spoken().empty());

    heard->clear();
    // SetSelection() sends no event in wxWidgets, so the selection event is built and dispatched
    // by hand.
    dialog->list_months->SetSelection(1);
    wxCommandEvent chosen(wxEVT_LISTBOX, dialog->list_months->GetId());
    dialog->list_months->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(heard->spoken(), Texts{"January 2025: January text"});
    EXPECT_EQ(heard->played(), Texts{"turn.wav"});
    EXPECT_EQ(heading(), "AI Insight for January 2025");
    EXPECT_EQ(ui::get_accessible_name(dialog->txt_summary_content), "AI Insight for January 2025");
}

// The toolkit moves only the keyboard cursor with Ctrl: the month moved to is chosen and shown.
TEST_F(MoodDialog, CtrlWithAMoveKeyChoosesTheMonthItMovesTo) {
    open(R"({"summaries": {"2025-03": "March text", "2025-02": "February text", "2025-01": "January text"}})");
    struct Case {
        int code;
        const char* heading;
    };
    // The steps build on each other over rows 0 to 2: from row 0 End goes to 2, Up to 1, Home to
    // 0, and Page Down to 2, stopping at the last row because the list is shorter than a page.
    for (const Case& c : {Case{WXK_END, "AI Insight for January 2025"}, Case{WXK_UP, "AI Insight for February 2025"},
                          Case{WXK_HOME, "AI Insight for March 2025"}, Case{WXK_PAGEDOWN, "AI Insight for January 2025"}}) {
        heard->clear();
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = c.code;
        key.SetControlDown(true);
        dialog->OnListKeyDown(key);
        // Not skipped, unlike a plain move key: the handler has made the move itself, and the
        // toolkit must not act on the key as well.
        EXPECT_FALSE(key.GetSkipped()) << c.heading;
        EXPECT_EQ(heading(), c.heading);
        EXPECT_EQ(heard->played(), (Texts{"move.wav", "turn.wav"})) << c.heading;
    }
}

TEST_F(MoodDialog, ASummaryKeptWithMarkupAndControlsIsShownAndSaidPlain) {
    open(R"({"summaries": {"2025-03": "Rel<b>bold</b>\u001b[31m\u0007\u0000 and the rest\u202e"}})");
    EXPECT_EQ(shown(), "Relbold and the rest");
    EXPECT_EQ(heard->spoken(), Texts{"March 2025: Relbold and the rest"});
}

TEST_F(MoodDialog, ADialogWithoutADiaryIsRefused) {
    EXPECT_THROW(MoodSummaryDialog(nullptr, nullptr, heard), std::invalid_argument);
}

TEST_F(MoodDialog, AnOpenListShowsWhatTheFileHoldsNowKeepingTheChosenMonth) {
    open(R"({"summaries": {"2025-03": "March", "2025-01": "January"}})");
    // Only the row is moved, with no event, so the text still shows March. The look has to take
    // the chosen month from the list itself.
    dialog->list_months->SetSelection(1);
    heard->clear();
    orvane::testing::write_text(mood_analyzer::SUMMARY_FILE(),
                                R"({"summaries": {"2025-04": "April", "2025-03": "March", "2025-01": "January, again"}})");
    // April pushes January from row 1 to row 2: the selection follows the month and not the row
    // number, and the text is renewed from the file.
    dialog->LookAtSummaries();
    EXPECT_EQ(labels(), (Texts{"April 2025", "March 2025", "January 2025"}));
    EXPECT_EQ(dialog->list_months->GetSelection(), 2) << "the same month, at its new place";
    EXPECT_EQ(shown(), "January, again");
    EXPECT_TRUE(heard->spoken().empty()) << "a look says nothing";
    // A readable file without summaries does count as news and empties the list, in contrast to a
    // file that cannot be parsed.
    orvane::testing::write_text(mood_analyzer::SUMMARY_FILE(), R"({"summaries": {}})");
    dialog->LookAtSummaries();
    EXPECT_TRUE(labels().empty());
    EXPECT_EQ(heading(), "No Summaries Available Yet");
}

// A file caught half-written (a sync client, another copy mid-write) holds no news: the list,
// the month chosen and its text stay as they were, and the file once whole is shown as usual.
TEST_F(MoodDialog, AnOpenListKeepsItsMonthsWhileTheFileCannotBeRead) {
    open(R"({"summaries": {"2025-03": "March", "2025-01": "January"}})");
    dialog->list_months->SetSelection(1);
    // Brings the text in line with the row just set, which sent no event of its own. The speech
    // and sound this may cause are cleared next.
    dialog->OnMonthSelect(nullptr);
    heard->clear();
    // The JSON breaks off inside a string, so it cannot be parsed and April must not appear.
    orvane::testing::write_text(mood_analyzer::SUMMARY_FILE(), R"({"summaries": {"2025-04": "Ap)");
    dialog->LookAtSummaries();
    EXPECT_EQ(labels(), (Texts{"March 2025", "January 2025"}));
    EXPECT_EQ(dialog->list_months->GetSelection(), 1);
    EXPECT_EQ(shown(), "January");
    orvane::testing::write_text(mood_analyzer::SUMMARY_FILE(),
                                R"({"summaries": {"2025-04": "April", "2025-03": "March", "2025-01": "January"}})");
    dialog->LookAtSummaries();
    EXPECT_EQ(labels(), (Texts{"April 2025", "March 2025", "January 2025"}));
    EXPECT_EQ(dialog->list_months->GetSelection(), 2) << "still on the month the user chose";
    EXPECT_TRUE(heard->spoken().empty());
}
