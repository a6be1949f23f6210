// The horoscope's dialogs and the window's horoscope command, under the test display; the
// fetch is handed in and the modal steps answered by a stand-in user.
#include <algorithm>
#include <atomic>
#include <thread>

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "../menu/menu_support.h"
#include "key_press.h"
#include "speech_transcript.h"
#include "ui/core/accessibility.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/horoscope/horoscope_dialogs.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::MenuFrameTest;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;
using nlohmann::ordered_json;
using Texts = std::vector<std::string>;

namespace {

// Runs the horoscope command of a real main window from the key press to the spoken reading, then
// tries its two dialogs on their own. The fixture replaces the fetch with a lambda that records
// the sign asked for and returns a prepared answer. The fetch runs on a worker and its result
// comes back through the event loop, so run() waits for the workers and then pumps events before a
// test checks anything. ModalResponder answers the modal dialogs and keeps their titles, and
// SpeechTranscript keeps the spoken lines; both must exist before the command starts.
const ordered_json kReading = {{"date", "Mar 1, 2024"}, {"horoscope_data", "A bright day."}, {"mood", "Calm"},
                               {"lucky_number", 7}, {"lucky_color", "Blue"}, {"compatibility", "Leo"}};
// The body made from kReading: the text, a blank line, then four labelled values. The date is left
// out, since it belongs to the header.
const std::string kSpoken = "A bright day.\n\nMood: Calm\nLucky Number: 7\nLucky Color: Blue\nCompatibility: Leo";

// A text as the speech transcript holds it (one line).
std::string heard(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Picks row `row` of a sign choice the way the user does, and gives OK.
int choose_row(wxDialog* dialog, int row) {
    auto* choice = dynamic_cast<ui::ZodiacChoiceDialog*>(dialog);
    // Any other dialog is answered with Cancel, so a wrong one shows up as a failed check instead
    // of a bad cast.
    if (!choice) return wxID_CANCEL;
    choice->listbox->SetSelection(row);
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    choice->OnOK(click);
    // OnOK sets the return code, which is handed on as the answer of the modal dialog.
    return choice->GetReturnCode();
}

bool said(const SpeechTranscript& speech, const std::string& text) {
    // Speech is queued and arrives through the event loop, so the lines are looked at again after
    // each round of events. The result is false if the text has not come when the waiting ends.
    return orvane::testing::pump_until([&] {
        // Whole lines are compared, so a text with line breaks has to go through heard() first.
        for (const auto& l : speech.lines())
            if (l == text) return true;
        return false;
    });
}

class HoroscopeCommand : public MenuFrameTest {
protected:
    void SetUp() override {
        MenuFrameTest::SetUp();
        // A skip or failure inside the base SetUp returns from that function alone, so this one
        // has to stop by itself when no window was made.
        if (!frame) return;
        // The lambda runs on the worker and writes asked there. Tests read asked after waiting for
        // the fetch to end, so the two threads do not use it at the same time.
        ui::feed_commands(*frame).fetch_horoscope = [this](const std::string& sign) {
            asked.push_back(sign);
            return answer;
        };
    }
    // Runs the command and lets its fetch and what follows finish.
    void run() {
        frame->run_action("show_horoscope_dialog");
        // When no worker is running the result may still wait in the event queue; the pumping
        // after this delivers it and opens the dialogs.
        orvane::testing::pump_until([&] { return ui::feed_commands(*frame).workers.running() == 0; });
        orvane::testing::pump_events();
    }
    std::vector<std::string> asked;
    // A test can set this to nullopt for a fetch that failed.
    std::optional<ordered_json> answer = kReading;
};

}  // namespace

TEST_F(HoroscopeCommand, FirstUseAsksForTheSignSavesItAndReadsTheHoroscope) {
    ModalResponder user;
    int reading_result = 0;
    user.answer = [&](wxDialog* d) {
        // The title of the dialog being answered is already the last one in titles. Row 8, counted
        // from 0, is Sagittarius.
        if (user.titles.back() == "Select Your Zodiac Sign") return choose_row(d, 8);
        auto* shown = dynamic_cast<ui::HoroscopeDialog*>(d);
        // An ASSERT cannot be used here, because it returns nothing and this lambda must return an
        // int. The null check below takes its place.
        EXPECT_TRUE(shown);
        if (shown) { EXPECT_EQ(shown->text_ctrl->GetValue().utf8_string(), kSpoken); }
        reading_result = wxID_OK;
        // The cast gives this return the same type as choose_row(); without it the lambda's return
        // type could not be deduced.
        return static_cast<int>(wxID_OK);
    };
    SpeechTranscript speech;
    run();
    EXPECT_EQ(user.titles, (Texts{"Select Your Zodiac Sign", "Daily Horoscope"}));
    EXPECT_EQ(asked, Texts{"sagittarius"});
    EXPECT_EQ(config::ZODIAC_SIGN.get(), "sagittarius");
    // The sign must also reach the configuration file, not just the value in memory.
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("zodiacsign = sagittarius"), std::string::npos);
    // Waits for the reading to be spoken; the full list of lines compared next would otherwise be
    // taken too early.
    EXPECT_TRUE(said(speech, heard(kSpoken)));
    EXPECT_EQ(speech.lines(), (Texts{"Zodiac sign saved.", "Consulting the stars...", heard(kSpoken)}));
    EXPECT_EQ(reading_result, wxID_OK);

    // Later uses go straight to the fetch.
    ModalResponder again;
    // One answer is enough now: the sign is stored, so the choice must not come up.
    again.answer = [](wxDialog*) { return wxID_OK; };
    SpeechTranscript later;
    run();
    EXPECT_EQ(again.titles, Texts{"Daily Horoscope"});
    EXPECT_TRUE(said(later, heard(kSpoken)));
    EXPECT_EQ(later.lines().front(), "Consulting the stars...");
}

TEST_F(HoroscopeCommand, CancelledChoiceFetchesNothingAndAsksAgainNextTime) {
    // The second round shows that cancelling stored nothing, as the choice has to open again.
    for (int i = 0; i < 2; ++i) {
        // No answer is set, and the choice then ends as cancelled.
        ModalResponder user;
        SpeechTranscript speech;
        run();
        EXPECT_EQ(user.titles, Texts{"Select Your Zodiac Sign"});
        EXPECT_TRUE(speech.lines().empty());
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(config::ZODIAC_SIGN.get(), "");
}

TEST_F(HoroscopeCommand, FailedOrEmptyReadingIsToldAndTheSignStays) {
    config::ZODIAC_SIGN = "leo";
    // A fetch that gave nothing and one that gave an empty object must both be treated as a
    // failure.
    for (std::optional<ordered_json> failed : {std::optional<ordered_json>{}, std::optional(ordered_json::object())}) {
        answer = failed;
        ModalResponder user;
        user.answer = [](wxDialog*) { return wxID_OK; };
        SpeechTranscript speech;
        run();
        EXPECT_EQ(user.titles, Texts{"Error"});
        EXPECT_EQ(user.messages, Texts{"Could not retrieve horoscope data."});
        // The spoken text gives a hint about the connection, while the box has its own shorter
        // wording.
        EXPECT_EQ(speech.lines(), (Texts{"Consulting the stars...", "Failed to fetch horoscope. Please check your connection."}));
    }
    EXPECT_EQ(config::ZODIAC_SIGN.get(), "leo");
}

TEST_F(HoroscopeCommand, ChangeSignFetchesForTheNewSignOrKeepsTheOldOne) {
    config::ZODIAC_SIGN = "leo";
    ModalResponder user;
    int readings = 0;
    bool cancel_change = false;
    user.answer = [&](wxDialog* d) -> int {
        if (user.titles.back() == "Select Your Zodiac Sign") return cancel_change ? wxID_CANCEL : choose_row(d, 0);
        // The first reading is answered with wxID_RESET, the id of the Change Sign button, and the
        // next with OK. Answering wxID_RESET each time would ask for a sign without end.
        return ++readings == 1 ? wxID_RESET : wxID_OK;
    };
    SpeechTranscript speech;
    run();
    // Changing the sign starts a second fetch from within the first one's dialog, so its reading
    // may still be on the way when run() returns.
    orvane::testing::pump_until([&] { return readings == 2; });
    EXPECT_EQ(user.titles, (Texts{"Daily Horoscope", "Select Your Zodiac Sign", "Daily Horoscope"}));
    EXPECT_EQ(asked, (Texts{"leo", "aries"}));
    EXPECT_EQ(config::ZODIAC_SIGN.get(), "aries");
    EXPECT_TRUE(said(speech, "New zodiac sign saved. Fetching forecast..."));

    cancel_change = true;
    // With the count back at 0 the next reading is again answered with Change Sign, and this time
    // the choice is cancelled: one fetch for aries and no second one.
    readings = 0;
    asked.clear();
    run();
    EXPECT_EQ(asked, Texts{"aries"});
    EXPECT_EQ(config::ZODIAC_SIGN.get(), "aries");
}

TEST_F(HoroscopeCommand, AReadingThatArrivesAfterTheWindowClosedShowsNothing) {
    config::ZODIAC_SIGN = "leo";
    // Set on the worker and read on the test's thread, hence atomic.
    std::atomic<bool> fetched{false};
    ui::feed_commands(*frame).fetch_horoscope = [&](const std::string&) {
        // Keeps the fetch out long enough for the window to be closed before the result arrives.
        std::this_thread::sleep_for(300ms);
        fetched = true;
        return std::optional(kReading);
    };
    ModalResponder user;
    frame->run_action("show_horoscope_dialog");
    orvane::testing::close_without_asking(frame);
    // The window is closed, so the pointer is cleared before anything else can use it.
    frame = nullptr;
    // The lambda writes to a local variable of this test, so the test must not end before that has
    // happened.
    orvane::testing::pump_until([&] { return fetched.load(); });
    // Lets a result that was queued for the closed window be delivered, so that a dialog wrongly
    // opened by it would be seen.
    orvane::testing::pump_events();
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(user.titles.empty());
}

TEST_F(HoroscopeCommand, AStoredSignOutsideTheTwelveIsSaidAndTheChoiceOpens) {
    const std::string invalid = "The stored zodiac sign is not valid. Please choose your sign.";
    struct Case {
        const char* stored;
        bool choose;
        Texts titles;
        Texts asked;
        // The stored sign expected after the command has run.
        const char* kept;
    };
    // "Ophiuchus" is not in the list, so the choice opens and row 0 stores "aries". " leo" fails
    // because of its leading blank, and cancelling keeps it as it was. "LEO" is accepted in
    // capitals and goes to the fetch just as it is stored.
    for (const Case& c : {Case{"Ophiuchus", true, {"Select Your Zodiac Sign", "Daily Horoscope"}, {"aries"}, "aries"},
                          Case{" leo", false, {"Select Your Zodiac Sign"}, {}, " leo"},
                          Case{"LEO", true, {"Daily Horoscope"}, {"LEO"}, "LEO"}}) {
        SCOPED_TRACE(c.stored);
        config::ZODIAC_SIGN = c.stored;
        asked.clear();
        ModalResponder user;
        user.answer = [&](wxDialog* d) -> int {
            if (user.titles.back() == "Select Your Zodiac Sign") return c.choose ? choose_row(d, 0) : wxID_CANCEL;
            return wxID_OK;
        };
        SpeechTranscript speech;
        run();
        EXPECT_EQ(user.titles, c.titles);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(config::ZODIAC_SIGN.get(), c.kept);
        const auto lines = speech.lines();
        // The notice comes once for the two invalid signs and not at all for "LEO".
        EXPECT_EQ(std::count(lines.begin(), lines.end(), invalid), std::string(c.stored) == "LEO" ? 0 : 1);
        if (c.choose && std::string(c.stored) != "LEO") {
            // The reading itself may or may not have been spoken by now, so just the three lines
            // before it are compared.
            EXPECT_EQ(Texts(lines.begin(), lines.begin() + 3),
                      (Texts{invalid, "Zodiac sign saved.", "Consulting the stars..."}));
        }
    }
}

// A second press (a key, a global hotkey or the menu) while the reading is on its way, or its
// dialog open, opens nothing more; once it is closed the command runs again.
TEST_F(HoroscopeCommand, OnePressOneReading) {
    config::ZODIAC_SIGN = "leo";
    // The delay keeps the first fetch out while the second press below is made.
    ui::feed_commands(*frame).fetch_horoscope = [this](const std::string& sign) {
        std::this_thread::sleep_for(300ms);
        asked.push_back(sign);
        return std::optional(kReading);
    };
    ModalResponder user;
    user.answer = [&](wxDialog*) {
        // This press happens inside the modal dialog, with the first command not yet finished.
        frame->run_action("show_horoscope_dialog");  // a hotkey while the reading is shown
        return static_cast<int>(wxID_OK);
    };
    orvane::testing::SpeechTranscript speech;
    frame->run_action("show_horoscope_dialog");
    frame->run_action("show_horoscope_dialog");  // the fetch is still out: said again, nothing more
    EXPECT_TRUE(frame->action_under_way("show_horoscope_dialog"));
    // The action stays under way until the reading has been closed, so this waits for the fetch
    // and the dialog together.
    orvane::testing::pump_until([&] { return !frame->action_under_way("show_horoscope_dialog"); });
    orvane::testing::pump_events();
    EXPECT_EQ(user.titles, Texts{"Daily Horoscope"});
    const Texts said = speech.lines();
    ASSERT_GE(said.size(), 2u);
    // The two presses made before the reading are compared; what the press during the dialog adds
    // is left open.
    EXPECT_EQ(Texts(said.begin(), said.begin() + 2), (Texts{"Consulting the stars...", "Consulting the stars..."}));
    EXPECT_EQ(asked, Texts{"leo"});
    // After the dialog has closed, a new press must fetch again, which gives the second "leo".
    run();
    EXPECT_EQ(asked, (Texts{"leo", "leo"}));
}

// ---- the dialogs themselves -------------------------------------------------------------------

TEST_F(MenuFrameTest, SignChoiceListsTheTwelveSignsAndNeedsOne) {
    config::ZODIAC_SIGN = "leo";  // never preselected
    // The dialog is never run modally here, so it can live on the stack and its handlers can be
    // called directly.
    ui::ZodiacChoiceDialog dlg(frame);
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Select Your Zodiac Sign");
    EXPECT_EQ(dlg.GetSize(), wxSize(300, 400));
    Texts shown;
    for (unsigned i = 0; i < dlg.listbox->GetCount(); ++i) shown.push_back(dlg.listbox->GetString(i).utf8_string());
    EXPECT_EQ(shown, (Texts{"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo", "Libra", "Scorpio", "Sagittarius",
                            "Capricorn", "Aquarius", "Pisces"}));
    EXPECT_EQ(dlg.listbox->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(ui::get_accessible_name(dlg.listbox).utf8_string(), "Please choose your sign:");
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    dlg.OnOK(click);  // nothing chosen: stays open
    EXPECT_FALSE(dlg.GetSelectedSign());
    EXPECT_NE(dlg.GetReturnCode(), wxID_OK);
    for (unsigned i = 0; i < 12; ++i) {
        dlg.listbox->SetSelection(static_cast<int>(i));
        dlg.OnOK(click);
        // The list shows "Aries", but the chosen sign is the key from ZODIAC_SIGNS, such as
        // "aries". Its order must match the rows.
        EXPECT_EQ(dlg.GetSelectedSign(), std::string(horoscope::ZODIAC_SIGNS[i]));
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    }
}

TEST_F(MenuFrameTest, SignChoiceOpensWithNothingChosenSoABareEnterChoosesNothing) {
    auto* dlg = new ui::ZodiacChoiceDialog(frame);
    // Real key presses need a window that is shown and has the focus, and both take effect once
    // events have been handled.
    dlg->Show();
    orvane::testing::pump_events();
    dlg->listbox->SetFocus();
    orvane::testing::pump_events();
    using orvane::testing::press_key_on_focus;
    press_key_on_focus(dlg->listbox, GDK_KEY_Return);
    EXPECT_EQ(dlg->listbox->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(dlg->GetSelectedSign());
    EXPECT_TRUE(dlg->IsShown());
    // The user's first move chooses, Up on the first sign too; Enter then takes it.
    press_key_on_focus(dlg->listbox, GDK_KEY_Up);
    // With nothing chosen there is no row above to go to, so Up has to land on row 0 and count as
    // a choice.
    EXPECT_EQ(dlg->listbox->GetSelection(), 0);
    press_key_on_focus(dlg->listbox, GDK_KEY_Down);
    EXPECT_EQ(dlg->listbox->GetSelection(), 1);
    press_key_on_focus(dlg->listbox, GDK_KEY_Return);
    EXPECT_EQ(dlg->GetSelectedSign(), std::string("taurus"));
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    dlg->Destroy();
}

TEST_F(MenuFrameTest, ReadingShowsAndSaysTheSameTextOnce) {
    // Stored in capitals, yet the header must read "Scorpio".
    config::ZODIAC_SIGN = "SCORPIO";
    struct Case {
        ordered_json record;
        std::string header;
        std::string body;
    };
    // A missing value and a null one read the same: "Unknown" for the date and the four labelled
    // values, nothing for the text. An empty text leaves the body starting with its two line
    // breaks. A date given as a number is shown by its digits.
    const std::vector<Case> cases = {
        {kReading, "Scorpio - Mar 1, 2024", kSpoken},
        {{{"date", "Mar 2"}, {"horoscope_data", "Only this."}}, "Scorpio - Mar 2",
         "Only this.\n\nMood: Unknown\nLucky Number: Unknown\nLucky Color: Unknown\nCompatibility: Unknown"},
        {{{"date", 20240303}, {"mood", "Bold"}}, "Scorpio - 20240303",
         "\n\nMood: Bold\nLucky Number: Unknown\nLucky Color: Unknown\nCompatibility: Unknown"},
        {{{"date", nullptr}, {"horoscope_data", nullptr}, {"mood", nullptr}, {"lucky_number", nullptr},
          {"lucky_color", nullptr}, {"compatibility", nullptr}},
         "Scorpio - Unknown",
         "\n\nMood: Unknown\nLucky Number: Unknown\nLucky Color: Unknown\nCompatibility: Unknown"},
    };
    for (const auto& c : cases) {
        SpeechTranscript speech;
        auto* dlg = new ui::HoroscopeDialog(frame, c.record);
        EXPECT_EQ(ui::horoscope_header_text(config::ZODIAC_SIGN.get(), c.record), c.header);
        EXPECT_EQ(dlg->text_ctrl->GetValue().utf8_string(), c.body);
        EXPECT_EQ(ui::get_accessible_name(dlg->text_ctrl).utf8_string(), c.header);
        EXPECT_EQ(dlg->GetTitle().utf8_string(), "Daily Horoscope");
        auto* change = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_RESET));
        ASSERT_TRUE(change);
        EXPECT_EQ(change->GetLabel().utf8_string(), "Change Sign");
        wxCommandEvent click(wxEVT_BUTTON, wxID_RESET);
        // A command event travels from the button up to its parent, so the dialog's own handler
        // gets it as with a real click.
        change->ProcessWindowEvent(click);
        EXPECT_EQ(dlg->GetReturnCode(), wxID_RESET);
        // Destroyed before the queued speech runs: it is still said, once.
        dlg->Destroy();
        orvane::testing::pump_until([&] { return !speech.lines().empty(); });
        // The first line has come; another round of events would bring out a second saying of the
        // same text.
        orvane::testing::pump_events();
        EXPECT_EQ(speech.lines(), Texts{heard(c.body)});
    }
}
