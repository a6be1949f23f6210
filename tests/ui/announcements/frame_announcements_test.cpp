/*
 * Drives the calendar window's announcement commands through real key events and direct calls, and
 * checks what is spoken, played, copied and logged. The fixture gives the window invented calendar
 * days, a fake hotkey backend, a fixed clock and its own tasks, then swaps hooks in
 * announcement_state for recorders. Year data and quotes arrive from background work, so tests
 * pump events until the result is there. A test that needs other calendar days or a fake quote
 * service closes the fixture's window and builds a new one, after which state has to be fetched
 * again.
 */
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/listbox.h>

#include "common/date.h"
#include "common/installation.h"
#include "config/config.h"
#include "fake_server.h"
#include "keyboard/keypress_wx.h"
#include "log_capture.h"
#include "fake_hotkeys.h"
#include "speech_transcript.h"
#include "summaries_support.h"
#include "ui/announcements/announce_state.h"
#include "ui/core/calendar_frame.h"
#include "ui/pickers/pickers_events.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::summaries_test;
using orvane::testing::LogCapture;
using orvane::testing::SpeechTranscript;
using Lines = std::vector<std::string>;

namespace {

const Date kEventDay = ymd(2030, 8, 17);    // one personal event with a history
const Date kBusyDay = ymd(2030, 8, 18);     // a holiday, two more events, histories on two
const Date kQuietDay = ymd(2030, 8, 19);    // nothing
const int kYearWithoutData = 2031;

// The type is always \"Cultural\": these tests tell events apart by name and history.
holidays::CollidedEvent other(const std::string& name, const std::string& history) {
    holidays::CollidedEvent e;
    e.name = name;
    e.type = "Cultural";
    e.history = history;
    e.source = "custom";
    return e;
}

class AnnouncementsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        config::setup();
        config::load_config();
        // Atomic and held by shared pointer, because the year source can run on a background
        // thread and keeps its own hold on the counter.
        year_loads = std::make_shared<std::atomic<int>>(0);
        days = [loads = year_loads](int year, const std::string&, bool) -> holidays::YearDays {
                // Counts requests for the year 2031 alone, so loads of other years do not disturb
                // the check.
                if (year == kYearWithoutData) ++*loads;
                holidays::DayList list;
                if (year == 2030) {
                    auto ann = day_entry(kEventDay, "Ann", false, "Born in 1990.");
                    ann.primary_type = "Birthday";
                    list.push_back(ann);
                    // The holiday's history is a blank text on purpose: it has to be treated as
                    // none, which leaves the fair as the one event of that day with a history.
                    list.push_back(day_entry(kBusyDay, "Holiday", true, "  \n", {other("Fair", "Since 1900.\n"), other("Walk", "")}));
                }
                return std::make_shared<const holidays::DayList>(list);
            };
        backend = std::make_shared<platform::FakeHotkeyBackend>();
        // Set before the window is built, so that no real system-wide hotkey is registered by a
        // test.
        keypress::set_hotkey_backend(backend);
        keypress::load_hotkeys(true);
        frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", {.year_source = days});
        // Points into the window and dies with it.
        state = frame->announcement_state.get();
        // The hooks read the fixture's members at each call, so a test may fill `tasks` after
        // SetUp and still see them used.
        state->play = [this](const std::string& s) { sounds_played.push_back(s); };
        state->load_tasks = [this] { return tasks; };
        state->sources = empty_sources(berlin_time(ymd(2030, 8, 17), 9));
        // Must follow the assignment of sources above, which would otherwise overwrite it. The
        // window and its spoken summaries have separate task loaders, and both get the same list.
        state->sources.load_tasks = [this] { return tasks; };
    }
    void TearDown() override {
        // The frame is null when SetUp skipped for want of a display. The window closes before the
        // fake backend is taken away.
        if (frame) orvane::testing::close_without_asking(frame);
        keypress::set_hotkey_backend(nullptr);
    }
    // Selects a date once its year's days are known, as they are after its load.
    void select(const Date& d) {
        frame->model().set_current_date(d);
        // Pumping is needed because the year's days arrive through the event loop; the call
        // returns true once they are there.
        EXPECT_TRUE(orvane::testing::pump_until(
            [&] { return frame->_ensure_year_data_loaded_if_needed_sync(dates::year_of(d)); }));
    }
    // A key press as the window's key routing receives it.
    void press(int code, int modifiers = 0) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = code;
        // The mask gives zero or a nonzero bit, which turns into the flag. Control is the one
        // modifier carried over.
        e.m_controlDown = modifiers & wxMOD_CONTROL;
        e.SetEventObject(frame);
        // Calls the handler directly, so the test does not depend on which window has the keyboard
        // focus.
        frame->on_key_down(e);
    }
    bool said(const SpeechTranscript& speech, const std::string& line) {
        return orvane::testing::pump_until([&] {
            auto lines = speech.lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    std::string clipboard_text() {
        std::string text;
        // The clipboard has to be opened before it is read and closed again, or later access would
        // fail. If it cannot be opened, the result is an empty text.
        if (wxTheClipboard->Open()) {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
            wxTheClipboard->Close();
        }
        return text;
    }

    orvane::testing::TempHome home;
    // The calendar days of the fixture's windows.
    ui::CalendarFrame::YearSource days;
    std::shared_ptr<platform::FakeHotkeyBackend> backend;
    std::shared_ptr<std::atomic<int>> year_loads;
    ui::CalendarFrame* frame = nullptr;
    ui::CalendarFrame::AnnouncementState* state = nullptr;
    Lines sounds_played;
    std::vector<reminders::TaskRecord> tasks;
};

TEST_F(AnnouncementsFrameTest, TimeKeySpeaksTheCountrysTimeThenTicks) {
    SpeechTranscript speech;
    config::current_country_code = "JP";
    state->sources.clock.now = [] {
        // 03:07 UTC is 12:07 in Japan, nine hours ahead, so the answer shows that the country code
        // decides and not the machine's zone.
        return system_clock::time_point(sys_days(ymd(2026, 12, 14)) + hours(3) + minutes(7));
    };
    press('T');
    EXPECT_EQ(speech.lines(), Lines{"The current time is 12:07 PM"});
    EXPECT_EQ(sounds_played, Lines{"tik.wav"});
}

// At an evening hour every time the window says or copies keeps its half of the day: with the
// time locale's marks, or in 24 hours where the locale has none, and never with a dangling blank.
TEST_F(AnnouncementsFrameTest, EveningTimesKeepTheirHalfOfTheDayInEveryTimeLocale) {
    const Date tomorrow = kQuietDay;
    tasks = {task("Call", dates::iso_text(tomorrow), "21:45:00")};
    config::current_country_code = "ID";
    const auto* jakarta = date::locate_zone("Asia/Jakarta");
    state->sources.clock.zone = jakarta;
    // The evening before the quiet day, 18 August 2030 at 22:17 in Jakarta, which is 15:17 UTC.
    // The calendar day is first relabelled as a local day so that to_sys can apply the zone's
    // offset.
    const auto evening = jakarta->to_sys(date::local_days(sys_days(plus(tomorrow, -1)).time_since_epoch()) + hours(22) +
                                         minutes(17));
    state->sources.clock.now = [evening] { return evening; };
    std::vector<std::string> copied;
    state->set_clipboard = [&](const std::string& text) {
        copied.push_back(text);
        return true;
    };
    struct Case {
        const char* language;
        const char* now;
        const char* reminder;
    };
    // The same two moments in both forms: Indonesian has no marks for the half of the day, so 24
    // hours are used, while English says 10:17 PM and 09:45 PM.
    for (const Case& c : {Case{"id", "22:17", "21:45"}, Case{"en", "10:17 PM", "09:45 PM"}}) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(config::_set_system_locale(c.language));
        SpeechTranscript speech;
        press('T');
        EXPECT_EQ(speech.lines(), Lines{std::string("The current time is ") + c.now});

        const std::string agenda = std::string("For your agenda tomorrow: You have one reminder left : 'Call' at ") +
                                   c.reminder + ". ";
        press('W');
        // The narrative is prepared in the background, unlike the time above, which is spoken
        // before press returns. The agenda is one part of a longer line, hence the search inside
        // it.
        EXPECT_TRUE(orvane::testing::pump_until([&] {
            for (const auto& line : speech.lines())
                if (line.find(agenda) != std::string::npos) return true;
            return false;
        })) << ::testing::PrintToString(speech.lines());

        copied.clear();
        select(tomorrow);
        frame->copy_event_details();
        ASSERT_EQ(copied.size(), 1u);
        // The line breaks on both sides matter: a blank left behind by a missing AM or PM mark
        // would make this fail.
        EXPECT_NE(copied[0].find(std::string("\nTime: ") + c.reminder + "\n"), std::string::npos) << copied[0];
    }
}

TEST_F(AnnouncementsFrameTest, SnapshotKeyPlaysAtOnceAndSpeaksOneUtterance) {
    SpeechTranscript speech;
    // The fixed clock stands at 9 in the morning, so a reminder at 10:30 still counts as left
    // today.
    tasks = {task("Dentist", "2030-08-17", "10:30:00")};
    press('W');
    // Checked without pumping: the sound must not wait for the narrative to be put together.
    EXPECT_EQ(sounds_played, Lines{"info.wav"});
    const std::string expected =
        "Good morning, Meow. Here's a look at your day for Saturday, 17 August 2030. You have one reminder left "
        "today: 'Dentist' at 10:30 AM. Have a wonderful and productive day!";
    EXPECT_TRUE(said(speech, expected)) << ::testing::PrintToString(speech.lines());
    // A second command gives a second narrative.
    frame->run_action("run_snapshot_narrative");
    EXPECT_TRUE(orvane::testing::pump_until([&] {
        auto lines = speech.lines();
        // The transcript still holds the first one, so two equal lines mean that the repeat was
        // not suppressed.
        return std::count(lines.begin(), lines.end(), expected) == 2;
    }));
}

TEST_F(AnnouncementsFrameTest, EventCardGoesToTheClipboard) {
    SpeechTranscript speech;
    LogCapture log;
    select(kEventDay);
    press('C', wxMOD_CONTROL);
    const std::string card =
        "\U0001F5D3\uFE0F Event Info from Orvane\n--------------------\nWhat: Ann\nWhen: Saturday, 17 August 2030\n"
        "Type: Birthday\n\nDetails:\nBorn in 1990.\n--------------------";
    // This test leaves set_clipboard alone, so the text goes through the system's clipboard and is
    // read back from there.
    EXPECT_EQ(clipboard_text(), card);
    EXPECT_EQ(speech.lines(), Lines{"Event details for 'Ann' have been copied to the clipboard."});
    EXPECT_EQ(sounds_played, Lines{"confirm.wav"});
    EXPECT_TRUE(log.contains("INFO - ui - Copied event card to clipboard: \U0001F5D3"));
}

TEST_F(AnnouncementsFrameTest, EventCardPickerAndFailures) {
    std::vector<std::string> copied;
    state->set_clipboard = [&](const std::string& text) {
        copied.push_back(text);
        return true;
    };
    std::vector<ui::DateActivity> offered;
    // Stands for the user's answer in the picker: empty means cancelled, otherwise it is an index
    // into the offered items.
    std::optional<size_t> choice;
    state->select_event = [&](wxWindow* parent, const std::string& title, const std::vector<ui::DateActivity>& items)
        -> std::optional<ui::DateActivity> {
        EXPECT_EQ(parent, frame);
        EXPECT_EQ(title, "Select Event to Share");
        offered = items;
        if (!choice) return std::nullopt;
        return items.at(*choice);
    };
    // The second task is monthly and would fall on the quiet day; the last part but one relies on
    // its being left out.
    tasks = {task("Call", "2030-08-18", "14:30:00"), task("Other", "2030-08-19", "09:00:00", "monthly")};
    select(kBusyDay);

    SpeechTranscript cancelled;
    frame->copy_event_details();
    ASSERT_EQ(offered.size(), 4u);  // the holiday, its two events, the reminder
    EXPECT_EQ(offered[3].name, "Call");
    // Cancelling is no failure, so nothing is said, played or copied.
    EXPECT_TRUE(cancelled.lines().empty());
    EXPECT_TRUE(sounds_played.empty());
    EXPECT_TRUE(copied.empty());

    SpeechTranscript chosen;
    // Index 3 is the reminder, which follows the holiday and its two events.
    choice = 3;
    frame->copy_event_details();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find("What: Call\nWhen: Sunday, 18 August 2030\nTime: 02:30 PM\nType: Reminder\n"),
              std::string::npos);
    EXPECT_EQ(chosen.lines(), Lines{"Event details for 'Call' have been copied to the clipboard."});

    SpeechTranscript quiet;
    sounds_played.clear();
    select(kQuietDay);  // a monthly task is not offered
    frame->copy_event_details();
    EXPECT_EQ(quiet.lines(), Lines{"There are no events or reminders on this date to share."});
    EXPECT_EQ(sounds_played, Lines{"info.wav"});

    SpeechTranscript failed;
    LogCapture log;
    sounds_played.clear();
    // An exception from the clipboard must not escape the command: it ends in a spoken message,
    // the error sound and a log entry with the reason.
    state->set_clipboard = [](const std::string&) -> bool { throw std::runtime_error("held by another program"); };
    select(kEventDay);
    frame->copy_event_details();
    EXPECT_EQ(failed.lines(), Lines{"Failed to copy event details to the clipboard."});
    EXPECT_EQ(sounds_played, Lines{"error.wav"});
    EXPECT_TRUE(log.contains("ERROR - ui - Failed to copy to clipboard: held by another program"));
}

// Runs `act` on the first open dialog of type D once the modal loop is running.
template <class D>
void when_shown(std::function<void(D&)> act) {
    // Has to be called before the command that opens the dialog, because showing it blocks the
    // caller. The queued call then runs inside the dialog's own loop and can act on it or end it.
    wxTheApp->CallAfter([act] {
        // Stops at the first match. Finding none is reported as a failure from here, since no
        // caller is left to return it to.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<D*>(w); d && d->IsModal()) return act(*d);
        ADD_FAILURE() << "no dialog was shown";
    });
}

TEST_F(AnnouncementsFrameTest, TheWindowsPickersAreShown) {
    std::vector<std::string> copied;
    state->set_clipboard = [&](const std::string& text) {
        copied.push_back(text);
        return true;
    };
    select(kBusyDay);
    when_shown<ui::EventSelectorDialog>([](ui::EventSelectorDialog& d) {
        EXPECT_EQ(d.GetTitle(), "Select Event to Share");
        // Row 1 is the fair, the second item after the holiday.
        d.list_box->SetSelection(1);
        wxCommandEvent select;
        // The handler is called directly in place of a press on the button; it ends the dialog
        // with the selected row.
        d.OnSelect(select);
    });
    frame->copy_event_details();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find("What: Fair\n"), std::string::npos);

    SpeechTranscript speech;
    when_shown<ui::EventSelectorDialog>([](ui::EventSelectorDialog& d) { d.EndModal(wxID_CANCEL); });
    frame->copy_event_details();
    // Still one copy, the one made before the cancelled attempt.
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_TRUE(speech.lines().empty());

    select(kEventDay);
    when_shown<ui::HistoryDialog>([](ui::HistoryDialog& d) {
        EXPECT_EQ(d.GetTitle(), "History for: Ann");
        d.EndModal(wxID_OK);
    });
    frame->show_event_history();
    // The confirm sound belongs to the first copy and the cancelled picker adds none; the history
    // dialog sounds once on opening and once on closing.
    EXPECT_EQ(sounds_played, (Lines{"confirm.wav", "history.wav", "button.wav"}));
}

TEST_F(AnnouncementsFrameTest, EventHistoryOutcomes) {
    std::vector<std::pair<std::string, std::string>> shown;
    state->show_history = [&](wxWindow*, const std::string& title, const std::string& text) {
        shown.emplace_back(title, text);
    };
    // Stays empty throughout. Were the question asked on a day with a single history, it would
    // count as cancelled and no history would be shown, which the checks below would notice.
    std::optional<ui::EventHistoryItem> pick;
    std::vector<ui::EventHistoryItem> listed;
    state->choose_history = [&](wxWindow*, const std::string& title, const std::vector<ui::EventHistoryItem>& items) {
        EXPECT_EQ(title, "Multiple Histories Found");
        listed = items;
        return pick;
    };

    select(kEventDay);
    press('I');
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"History for: Ann", "Born in 1990."}}));
    EXPECT_EQ(sounds_played, (Lines{"history.wav", "button.wav"}));

    // The holiday's history is blank: one item, the fair's.
    shown.clear();
    sounds_played.clear();
    select(kBusyDay);
    frame->show_event_history();
    // The text arrives trimmed: \"Since 1900.\\n\" loses its line break.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"History for: Fair", "Since 1900."}}));

    SpeechTranscript speech;
    sounds_played.clear();
    select(kQuietDay);
    frame->show_event_history();
    EXPECT_EQ(speech.lines(), Lines{"No event on this date to show history for."});
    EXPECT_EQ(sounds_played, Lines{"info.wav"});
}

TEST_F(AnnouncementsFrameTest, SeveralHistoriesAskFirst) {
    auto days = [](int year, const std::string&, bool) -> holidays::YearDays {
        holidays::DayList list;
        // Here both the holiday and the fair have a history, which the fixture's own days never
        // offer on one date.
        if (year == 2030) list.push_back(day_entry(kBusyDay, "Holiday", true, "Old.", {other("Fair", "Older.")}));
        return std::make_shared<const holidays::DayList>(list);
    };
    // A window with its own calendar days.
    orvane::testing::close_without_asking(frame);
    frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", {.year_source = days});
    // The old pointer went with the closed window, and the new window starts with its own hooks,
    // so the recorder has to be put in again.
    state = frame->announcement_state.get();
    state->play = [this](const std::string& s) { sounds_played.push_back(s); };
    std::vector<std::string> shown;
    state->show_history = [&](wxWindow*, const std::string& title, const std::string&) { shown.push_back(title); };
    std::optional<ui::EventHistoryItem> pick;
    state->choose_history = [&](wxWindow*, const std::string&, const std::vector<ui::EventHistoryItem>& items) {
        EXPECT_EQ(items.size(), 2u);
        return pick;
    };
    select(kBusyDay);
    frame->show_event_history();
    // Closing the question plays the button sound whether or not something was chosen.
    EXPECT_EQ(sounds_played, Lines{"button.wav"});  // cancelled: nothing more
    EXPECT_TRUE(shown.empty());

    sounds_played.clear();
    pick = ui::EventHistoryItem{"Fair", "Older."};
    frame->show_event_history();
    // The first button sound ends the question, then the history opens and closes with its own
    // two.
    EXPECT_EQ(sounds_played, (Lines{"button.wav", "history.wav", "button.wav"}));
    EXPECT_EQ(shown, Lines{"History for: Fair"});
}

TEST_F(AnnouncementsFrameTest, HistoryOfAYearWithoutDataAsksForItInTheBackground) {
    SpeechTranscript speech;
    // Sets the date directly and not through select(), which would wait until the year is known
    // and so remove the case under test.
    frame->model().set_current_date(ymd(kYearWithoutData, 3, 1));
    frame->show_event_history();
    EXPECT_EQ(speech.lines(), Lines{"Event data for this year is not yet available. Please try again shortly."});
    EXPECT_EQ(sounds_played, Lines{"error.wav"});
    // The year is fetched behind the answer, and the date's line said when it comes.
    EXPECT_TRUE(said(speech, "Nothing special on this date.")) << ::testing::PrintToString(speech.lines());
    // The source did answer, with an empty list. A year that is loaded but empty therefore gives a
    // different line from one not yet loaded.
    EXPECT_GE(*year_loads, 1);
}

// A year not known yet is never waited for: the event card and the history say so at once.
TEST_F(AnnouncementsFrameTest, ASlowYearIsSaidNotYetAvailableAtOnce) {
    auto slow = [](int year, const std::string&, bool) -> holidays::YearDays {
        // Longer than the one second allowed below, so a command that waited for the whole load
        // would be noticed.
        if (year == 2030) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return std::make_shared<const holidays::DayList>();
    };
    orvane::testing::close_without_asking(frame);
    frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", {.year_source = slow});
    state = frame->announcement_state.get();
    state->play = [this](const std::string& s) { sounds_played.push_back(s); };
    // Again without select(): the year must still be on its way when the commands run.
    frame->model().set_current_date(kEventDay);
    // Lambdas, not member pointers: the sanitizer's type check misreads a call through one.
    const std::vector<std::function<void()>> commands{[this] { frame->copy_event_details(); },
                                                      [this] { frame->show_event_history(); }};
    for (const auto& command : commands) {
        SpeechTranscript speech;
        sounds_played.clear();
        const auto began = std::chrono::steady_clock::now();
        command();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
        EXPECT_EQ(speech.lines(), Lines{"Event data for this year is not yet available. Please try again shortly."});
        EXPECT_EQ(sounds_played, Lines{"error.wav"});
    }
}

TEST_F(AnnouncementsFrameTest, QuoteAtStartAndAfterALanguageSwitch) {
    // The fixture's window asked for a quote at its start; that worker must be done before
    // the service below exists, or it would count as one of its requests.
    ASSERT_TRUE(frame->announcement_state->workers.wait_idle(std::chrono::seconds(5)));
    orvane::testing::FakeServer server;
    server.on("GET", "/quotes/en/all", orvane::testing::Reply{.body = R"([{"quote_text": "Be kind.", "author": "Anon"}])"});
    server.on("GET", "/quotes/id/all", orvane::testing::Reply{.body = R"([{"quote_text": "Halo.", "author": "Ibu"}])"});
    orvane::testing::InstallationSettings installation{
        home.root() / "installation.json",
        nlohmann::json{{"API_KEY", "abc" + std::string(60, '0')}, {"WEB_SERVICE_URL", server.url("")}}.dump()};

    // Opened before the new window is built, because the first quote is asked for while that
    // happens.
    SpeechTranscript speech;
    orvane::testing::close_without_asking(frame);
    frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", {.year_source = days});  // its last step asks for a quote
    EXPECT_TRUE(said(speech, "Be kind. - (Anon)")) << ::testing::PrintToString(speech.lines());

    // Drops the English quotes, so that the next request goes to the Indonesian address.
    frame->reset_quotes_for_language("id");
    EXPECT_EQ(frame->current_language, "id");
    press('Y');
    EXPECT_TRUE(said(speech, "Halo. - (Ibu)"));
    // One request for each language: the window's start made the first and the key press the
    // second.
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(AnnouncementsFrameTest, YSaysWhyNoQuoteCameWhileTheStartsOwnQuoteStaysQuiet) {
    ASSERT_TRUE(frame->announcement_state->workers.wait_idle(std::chrono::seconds(5)));
    orvane::testing::FakeServer server;
    server.on("GET", "/quotes/en/all", orvane::testing::Reply{.status = 500});
    orvane::testing::InstallationSettings installation{
        home.root() / "installation.json",
        nlohmann::json{{"API_KEY", "abc" + std::string(60, '0')}, {"WEB_SERVICE_URL", server.url("")}}.dump()};

    SpeechTranscript speech;
    orvane::testing::close_without_asking(frame);
    frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", {.year_source = days});
    // Lets the start's own request fail completely first, so its outcome cannot be mixed up with
    // that of the key.
    ASSERT_TRUE(frame->announcement_state->workers.wait_idle(std::chrono::seconds(5)));
    // Shows that the start did ask and was refused; its silence is not due to a request that was
    // never made.
    EXPECT_EQ(server.request_count(), 1u);
    // The new window has its own state, so the recorder is set again, on the frame's state and not
    // through the fixture's old pointer.
    frame->announcement_state->play = [this](const std::string& sound) { sounds_played.push_back(sound); };
    sounds_played.clear();
    press('Y');
    const std::string failed = "The quotes could not be fetched: the quote service answered with error 500.";
    EXPECT_TRUE(said(speech, failed)) << ::testing::PrintToString(speech.lines());
    const auto lines = speech.lines();
    // The transcript has been open since before the window was built, so a single line means that
    // the failure at the start was not spoken.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failed), 1);
    EXPECT_EQ(sounds_played, Lines{"error.wav"});
}

}  // namespace
