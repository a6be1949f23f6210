// The feedback form and the legal information dialog under the test display: the form's state
// and checks, its report reaching a fake service, and the documents read line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "config/config.h"
#include <algorithm>
#include <regex>

#include "fake_server.h"
#include "log_capture.h"
#include "speech_transcript.h"
#include "modal_responder.h"
#include "test_env.h"
#include "ui/about/feedback_dialog.h"
#include "ui/about/legal_info_dialog.h"
#include "ui/core/accessibility.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::ui;
using nlohmann::ordered_json;
using orvane::testing::FakeServer;
using orvane::testing::ModalResponder;
using orvane::testing::pump_until;
using orvane::testing::SpeechTranscript;
using namespace std::chrono_literals;
using orvane::testing::write_text;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

std::string U(const wxString& s) { return s.utf8_string(); }

// Opens a real feedback form whose service address is a fake server on this machine. Members are
// destroyed in reverse order, so the settings file is dropped while the temporary home that holds
// it still exists.
class FeedbackForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a display this skips the test and leaves SetUp early, with dlg still null;
        // TearDown runs all the same and has to cope with that.
        ORVANE_REQUIRE_GUI();
        setenv("NO_PROXY", "127.0.0.1", 1);
        config::setup();
        config::load_config();
        // Written before the dialog is built, so that the reports go to the fake server.
        settings.emplace(home.root() / "installation.json", "{\"WEB_SERVICE_URL\": \"" + server.url("") + "\"}");
        // The second argument supplies the address the report states as the client's; a fixed one
        // can be compared later.
        dlg = new FeedbackDialog(nullptr, [] { return std::string("10.0.0.7"); });
    }
    void TearDown() override {
        if (dlg) dlg->Destroy();
        // Destroy on a top-level window only queues its deletion; the pump carries it out before
        // the next test starts.
        orvane::testing::pump_events();
    }
    void fill(const std::string& title, const std::string& message, bool agree) {
        // ChangeValue, unlike SetValue, raises no text event, so filling the form sets off no
        // handler.
        dlg->txt_title->ChangeValue(title);
        dlg->txt_message->ChangeValue(message);
        dlg->chk_agree->SetValue(agree);
    }
    void select_type(int n) {
        // SetSelection raises no event in wxWidgets, so the choice event a user would cause is
        // built and sent by hand. Without it the form would not learn of the new type.
        dlg->choice_type->SetSelection(n);
        wxCommandEvent e(wxEVT_CHOICE, dlg->choice_type->GetId());
        e.SetEventObject(dlg->choice_type);
        dlg->choice_type->ProcessWindowEvent(e);
    }
    // Presses Submit and waits until the service's answer has been told.
    void submit() {
        dlg->OnSubmit();
        // The upload runs on after OnSubmit returns and its answer arrives through the event loop,
        // so the test has to pump until sending() is false.
        pump_until([this] { return !dlg->sending(); }, std::chrono::seconds(20));
    }

    orvane::testing::TempHome home;
    FakeServer server;
    std::optional<orvane::testing::InstallationSettings> settings;
    // Not owned by the fixture: the toolkit deletes the window after Destroy. A test that closes
    // the form itself must set this to null, or TearDown would destroy it twice.
    FeedbackDialog* dlg = nullptr;
};

}  // namespace

TEST_F(FeedbackForm, OpensAsABugReportWithItsFieldsNamed) {
    EXPECT_EQ(U(dlg->GetTitle()), "Submit Feedback");
    EXPECT_EQ(U(dlg->choice_type->GetStringSelection()), "Bug Report");
    EXPECT_EQ(dlg->choice_type->GetCount(), 4u);
    EXPECT_EQ(U(dlg->choice_severity->GetStringSelection()), "Minor Issue / Annoyance");
    EXPECT_TRUE(dlg->bug_panel->IsShown());
    EXPECT_TRUE(dlg->chk_attach_log->IsChecked());
    EXPECT_FALSE(dlg->chk_agree->IsChecked());
    const std::vector<std::pair<wxWindow*, std::string>> named = {
        {dlg->choice_type, "Feedback Type *"},
        {dlg->txt_title, "Title *"},
        {dlg->txt_message, "Message *"},
        {dlg->choice_severity, "Severity:"},
        {dlg->txt_steps, "Steps to Reproduce (Optional, but very helpful!):"},
        {dlg->txt_email, "Email (Optional, for follow-up):"},
    };
    for (const auto& [control, name] : named) EXPECT_EQ(U(get_accessible_name(control)), name);

    // The bug part follows the type and keeps what was entered in it.
    dlg->txt_steps->ChangeValue("press X");
    // Type 0 is the bug report; the three others hide the panel with severity and steps.
    for (int type : {1, 2, 3}) {
        select_type(type);
        EXPECT_FALSE(dlg->bug_panel->IsShown()) << type;
    }
    select_type(0);
    EXPECT_TRUE(dlg->bug_panel->IsShown());
    EXPECT_EQ(U(dlg->txt_steps->GetValue()), "press X");
}

TEST_F(FeedbackForm, MissingInputIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* title;
        const char* message;
        bool agree;
        const char* said;
    };
    // Blank means empty after trimming, so two spaces or a line break with a tab count as missing.
    // The third case breaks both rules at once and pins the order: required fields are checked
    // before the agreement.
    for (const Case& c : std::vector<Case>{
             {"  ", "text", true, "Feedback Type, Title and Message are required."},
             {"Title", "\n\t", true, "Feedback Type, Title and Message are required."},
             {"", "", false, "Feedback Type, Title and Message are required."},
             {"Title", "text", false, "You must agree to the terms before submitting."},
         }) {
        fill(c.title, c.message, c.agree);
        // Collects the titles and messages of the boxes shown, so each round starts with empty
        // lists and expects exactly one box.
        ModalResponder user;
        dlg->OnSubmit();
        EXPECT_EQ(user.titles, Texts{"Error"}) << c.said;
        EXPECT_EQ(user.messages, Texts{c.said});
        EXPECT_FALSE(dlg->sending());
        // The refused title stays as typed, blanks included: the check must not write a trimmed
        // text back.
        EXPECT_EQ(U(dlg->txt_title->GetValue()), c.title);
    }
    // Counted once after the loop, so it covers the four refusals together.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FeedbackForm, TheServiceTakesTheReportAndTheDialogEnds) {
    server.on("POST", "/feedback.php", {.status = 200, .body = "ok"});
    select_type(2);  // Question
    // The blanks around the title and after the e-mail address are there to be trimmed: \" Why? \"
    // has to arrive as \"Why?\".
    fill(" Why? ", "Because.", true);
    dlg->txt_email->ChangeValue("me@example.org ");
    dlg->chk_attach_log->SetValue(false);
    ModalResponder user;
    submit();
    EXPECT_EQ(user.titles, Texts{"Success"});
    EXPECT_EQ(user.messages, Texts{"Feedback submitted successfully! Thank you for helping improve Orvane."});
    // The dialog ends itself with OK after the success box; nothing here closes it.
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    ASSERT_EQ(server.request_count(), 1u);
    const ordered_json sent = ordered_json::parse(server.requests().at(0).body);
    EXPECT_EQ(sent["feedback_type"], "question");
    EXPECT_EQ(sent["title"], "Why?");
    EXPECT_EQ(sent["email_optional"], "me@example.org");
    // Severity belongs to bug reports alone, so for a question the key is absent and not merely
    // empty.
    EXPECT_FALSE(sent.contains("bug_severity"));
    EXPECT_EQ(sent["system_info_client"]["ip_address"], "10.0.0.7");
}

TEST_F(FeedbackForm, ARefusalOrNoConnectionLeavesTheFormAsItWas) {
    fill("Title", "Message", true);
    dlg->choice_severity->SetSelection(0);
    // Any answer but the service's 200 is a failure with its reason; a redirect is never
    // followed to the page that would answer 200.
    server.on("GET", "/thanks", {.status = 200, .body = "Thank you"});
    struct Case {
        orvane::testing::Reply reply;
        std::string message;
    };
    // The message is the status and then a reason. The body serves as the reason where there is
    // one, with its HTML tags removed; the empty 302 falls back on the standard phrase \"Found\".
    // Even 201, a success in HTTP terms, counts as a failure here.
    for (const Case& c : std::vector<Case>{
             {{.status = 201, .body = "try later"}, "Failed to submit feedback: 201\ntry later"},
             {{.status = 302, .body = "", .headers = {{"Location", "/thanks"}}}, "Failed to submit feedback: 302\nFound"},
             {{.status = 500, .body = "<h1>Internal error</h1>"}, "Failed to submit feedback: 500\nInternal error\n"},
         }) {
        server.on("POST", "/feedback.php", c.reply);
        // Makes the count below belong to this case alone. One request means that the form neither
        // tried again nor went on to /thanks.
        server.clear_requests();
        ModalResponder user;
        submit();
        EXPECT_EQ(user.titles, Texts{"Server Error"}) << c.message;
        EXPECT_EQ(user.messages, Texts{c.message});
        EXPECT_EQ(server.request_count(), 1u) << c.message;
        // Entry 0 of the severity list travels as \"critical\", and it is still selected after the
        // earlier failures.
        EXPECT_EQ(ordered_json::parse(server.requests().at(0).body)["bug_severity"], "critical");
    }
    // With the server gone the same form meets a failed connection instead of an answer, which has
    // its own title and wording.
    server.stop();
    {
        ModalResponder user;
        submit();
        EXPECT_EQ(user.titles, Texts{"Network Error"});
        ASSERT_EQ(user.messages.size(), 1u);
        // rfind with position 0 can match at the start only, so this tests for a prefix. The rest
        // depends on the system and is checked for being there, not for its words.
        EXPECT_EQ(user.messages[0].rfind("Could not connect to the server: ", 0), 0u) << user.messages[0];
        // The reason follows, as the log has it.
        EXPECT_GT(user.messages[0].size(), std::string("Could not connect to the server: ").size()) << user.messages[0];
    }
    // After four failed attempts the form must still be ready for another: button enabled, input
    // kept, dialog not ended.
    EXPECT_TRUE(dlg->btn_submit->IsEnabled());
    EXPECT_EQ(U(dlg->txt_title->GetValue()), "Title");
    EXPECT_EQ(dlg->choice_severity->GetSelection(), 0);
    EXPECT_NE(dlg->GetReturnCode(), wxID_OK);
}

namespace {

// Waits up to 20 seconds for a spoken line that equals the text exactly. The transcript is read
// afresh on each round, because lines may be added while events are pumped.
bool said(const SpeechTranscript& speech, const std::string& text) {
    return pump_until(
        [&] {
            const Texts lines = speech.lines();
            return std::find(lines.begin(), lines.end(), text) != lines.end();
        },
        std::chrono::seconds(20));
}

const std::string kGoneOut =
    "The feedback report has already gone out and cannot be withdrawn. Its answer will be said when it comes.";

}  // namespace

// A log of several megabytes on a slow line: the limit is on each wait, not the whole upload,
// and its progress is said while it goes.
TEST_F(FeedbackForm, ALongUploadIsToldAsItGoesAndTaken) {
    SpeechTranscript speech;
    // The form attaches this file because its log box is ticked from the start. 8u << 20 is
    // 8,388,608 bytes.
    write_text(config::APP_DATA_PATH.get() / "orvane.log", std::string(8u << 20, 'l'));
    server.on("POST", "/feedback.php", {.status = 200, .body = "ok"});
    // At 128 KiB every 40 ms, 8 MiB takes 64 steps or about 2.6 seconds. That is longer than the 2
    // second wait_limit set next, so a limit on the whole upload would fail this test.
    server.read_bodies_slowly(128 * 1024, 40ms);
    dlg->wait_limit = 2s;
    // Short enough for several reports within those 2.6 seconds.
    dlg->progress_every = 300ms;
    fill("Slow line", "A large log", true);
    ModalResponder user;
    submit();
    EXPECT_EQ(user.titles, Texts{"Success"});
    ASSERT_EQ(server.request_count(), 1u);
    // The log arrives whole, not cut to its last part.
    EXPECT_EQ(ordered_json::parse(server.requests().at(0).body)["file_content"][0].get<std::string>().size(), 8u << 20);
    const Texts lines = speech.lines();
    const auto progress = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        // One or two digits, so a line saying 100% would not count as progress.
        return std::regex_match(line, std::regex("Sending feedback: [0-9]{1,2}% sent\\."));
    });
    EXPECT_GE(progress, 1) << ::testing::PrintToString(lines);
}

// Closed while its report is on its way: what has not gone out is withdrawn; one that has all
// gone out says so, then its answer; at the program's end, one still unanswered is said to
// have gone.
TEST_F(FeedbackForm, AFormClosedWhileItsReportIsOnItsWay) {
    SpeechTranscript speech;
    orvane::testing::LogCapture log;
    // Closes the form as a user might while its report lives on. Setting dlg to null keeps
    // TearDown from destroying the window again, and the pump lets the deletion happen now.
    auto close = [this] {
        dlg->Destroy();
        dlg = nullptr;
        orvane::testing::pump_events();
    };
    // Mid-way through a large log.
    write_text(config::APP_DATA_PATH.get() / "orvane.log", std::string(8u << 20, 'l'));
    server.on("POST", "/feedback.php", {.status = 200, .body = "ok"});
    // Slower than in the test before: 8 MiB at 64 KiB every 50 ms is 128 steps, about 6.4 seconds,
    // which leaves time to close the form in the middle.
    server.read_bodies_slowly(64 * 1024, 50ms);
    fill("Withdrawn", "Part of it goes", true);
    dlg->progress_every = 200ms;
    dlg->OnSubmit();
    // Under way once its progress is told.
    ASSERT_TRUE(pump_until(
        [&] {
            for (const std::string& line : speech.lines())
                if (line.rfind("Sending feedback: ", 0) == 0) return true;
            return false;
        },
        20s));
    close();
    ASSERT_TRUE(pump_until([&] { return log.contains("WARNING - ui - Feedback withdrawn after "); }, 20s));
    // The log entry names the fields that had already left. The small ones come before the large
    // file, so they are listed even though the upload was cut short.
    EXPECT_TRUE(log.contains("had gone out (computer_name_reported, feedback_type, title, message"));
    // A request whose body never arrived in full is not counted by the fake server.
    EXPECT_EQ(server.request_count(), 0u);

    // Without the log it goes out at once: closing says so, and then the answer.
    server.read_bodies_slowly(0, 0ms);
    for (const bool program_ends : {false, true}) {
        // A delay of 1 second lets the answer come after the form is closed. One of 20 seconds far
        // outlasts the 300 ms given at the program's end, so that report stays unanswered.
        server.on("POST", "/feedback.php", {.status = 200, .body = "ok", .delay = program_ends ? 20s : 1s});
        dlg = new FeedbackDialog(nullptr);
        fill("Small", "No log", true);
        dlg->chk_attach_log->SetValue(false);
        dlg->OnSubmit();
        // Closing before this point would withdraw the report instead, as in the first half.
        ASSERT_TRUE(pump_until([&] { return dlg->gone_out(); }, 20s));
        close();
        EXPECT_TRUE(said(speech, kGoneOut));
        if (!program_ends) {
            EXPECT_TRUE(said(speech, "Feedback submitted successfully! Thank you for helping improve Orvane."));
            continue;
        }
        // Plays the end of the program: reports still waiting get 300 ms, then the user is told
        // that the answer was not awaited.
        FeedbackDialog::finish_reports(300ms);
        EXPECT_TRUE(said(speech, "The feedback report has gone out, but the program ended before the service answered."));
        server.stop();  // ends the answer's wait
        // Once the server has stopped, the abandoned report can finish; this gives it up to 5
        // seconds before the fixture's members go.
        FeedbackDialog::finish_reports(5s);
    }
}

// ---- legal information ------------------------------------------------------------------------

namespace {

config::TranslateFn as_is() {
    return [](const std::string& s) { return s; };
}

// Needs no display, since the rows are made without a window; the dialog test asks for one itself.
// home is declared before folder because folder's initial value is built from it.
class LegalDocuments : public ::testing::Test {
protected:
    orvane::testing::TempHome home;
    fs::path folder = home.root() / "documents";
    // The folder is created here and not by the fixture, so a test that has not called this yet
    // sees no documents at all.
    std::vector<std::string> rows(const std::string& bytes) {
        fs::create_directories(folder);
        write_text(folder / "license.txt", bytes);
        return legal_document_rows(folder, "license.txt", as_is());
    }
};

}  // namespace

TEST_F(LegalDocuments, OneRowPerLineWithoutTheBlanksAroundIt) {
    struct Case {
        std::string bytes;
        Texts rows;
    };
    // LF, CRLF and a lone CR each end a line, and a final line end adds no empty row:
    // \"one\\n\\ntwo\\n\" gives three rows, not four. Trimming also takes the no-break and the
    // wide blank, but leaves the two blanks inside \"indented  line\". A byte order mark is not a
    // blank and stays.
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {"one\n\ntwo\n", {"one", "", "two"}},
             {"one\n\ntwo", {"one", "", "two"}},
             {"one\r\n\r\ntwo\r\n", {"one", "", "two"}},
             {"one\r\rtwo\r", {"one", "", "two"}},
             {" \t \n   indented  line \t\n", {"", "indented  line"}},
             {"\xc2\xa0nbsp\xe3\x80\x80\n", {"nbsp"}},
             {"\xef\xbb\xbfmarked", {"\xef\xbb\xbfmarked"}},
         })
        EXPECT_EQ(rows(c.bytes), c.rows) << c.bytes;
}

TEST_F(LegalDocuments, WhatCannotBeShownIsOneRowSayingWhy) {
    EXPECT_EQ(legal_document_rows(folder, "license.txt", as_is()), Texts{"Error: Could not find the file 'license.txt'."});
    // The byte 0xff never occurs in valid UTF-8. One such byte turns the whole document into a
    // single error row, so the readable first line is not shown either.
    const Texts bad = rows("fine\nbroken \xff here\n");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].rfind("Error: Could not read the file. Reason: ", 0), 0u);
    // A folder with the document's name exists but cannot be read as a file, so it gets the
    // reading error and not the one for a missing file.
    fs::create_directories(folder / "disclaimer.txt");
    const Texts folder_row = legal_document_rows(folder, "disclaimer.txt", as_is());
    ASSERT_EQ(folder_row.size(), 1u);
    EXPECT_EQ(folder_row[0].rfind("Error: Could not read the file. Reason: ", 0), 0u);
    // The template is translated, then filled.
    EXPECT_EQ(legal_document_rows(folder, "nothing.txt", [](const std::string& s) { return "[" + s + "]"; }),
              Texts{"[Error: Could not find the file 'nothing.txt'.]"});
}

TEST_F(LegalDocuments, TheDialogShowsBothDocumentsAndEndsWithOk) {
    ORVANE_REQUIRE_GUI();
    config::setup();
    fs::create_directories(folder);
    write_text(folder / "license.txt", "Licence\n\nTerms here\n");
    auto* dlg = new LegalInfoDialog(nullptr, folder);  // no disclaimer in this folder
    EXPECT_EQ(U(dlg->GetTitle()), "Legal Information");
    ASSERT_EQ(dlg->notebook->GetPageCount(), 2u);
    EXPECT_EQ(dlg->notebook->GetSelection(), 0);
    EXPECT_EQ(U(get_accessible_name(dlg->notebook)), "Legal Information");  // the page tabs' list is named
    const Texts titles = {"License Agreement", "Disclaimer"};
    const std::vector<Texts> contents = {{"Licence", "", "Terms here"},
                                         {"Error: Could not find the file 'disclaimer.txt'."}};
    for (size_t page = 0; page < 2; ++page) {
        EXPECT_EQ(U(dlg->notebook->GetPageText(page)), titles[page]);
        // The list box has to stay the first child of its page: this test finds it by position.
        auto* list = dynamic_cast<wxListBox*>(dlg->notebook->GetPage(page)->GetChildren().front());
        ASSERT_NE(list, nullptr);
        Texts shown;
        for (unsigned i = 0; i < list->GetCount(); ++i) shown.push_back(U(list->GetString(i)));
        EXPECT_EQ(shown, contents[page]);
        EXPECT_EQ(list->GetSelection(), 0);  // reading starts on the first line
        EXPECT_EQ(U(get_accessible_name(list)), titles[page]);
    }
    // Each of the six reading keys turns a page audibly, with or without a modifier; the list
    // moves its selection itself afterwards.
    std::vector<std::string> played;
    // Replaces the sound player with a recorder, so key handling can be checked without audio.
    dlg->play_sound = [&played](const std::string& name) { played.push_back(name); };
    auto* first_list = dlg->notebook->GetPage(0)->GetChildren().front();
    // The flag says whether the key counts as a reading key; Left, a letter and Return must stay
    // silent.
    const std::vector<std::pair<int, bool>> keys = {
        {WXK_UP, true},    {WXK_DOWN, true},  {WXK_PAGEUP, true}, {WXK_PAGEDOWN, true}, {WXK_HOME, true},
        {WXK_END, true},   {WXK_LEFT, false}, {'a', false},       {WXK_RETURN, false},
    };
    for (const auto& [key, reading_key] : keys) {
        for (bool shift : {false, true}) {
            wxKeyEvent down(wxEVT_KEY_DOWN);
            down.m_keyCode = key;
            down.m_shiftDown = shift;
            down.SetEventObject(first_list);
            played.clear();
            first_list->ProcessWindowEvent(down);
            EXPECT_EQ(played, reading_key ? Texts{"turn.wav"} : Texts{}) << key << shift;
            // Skipped means passed on. If the handler kept the event, the list would never move
            // its selection.
            EXPECT_TRUE(down.GetSkipped()) << key;
        }
    }
    // Keys other than Escape have to pass through the dialog's hook, or Tab and the arrows would
    // stop working inside it.
    for (int key : {int(WXK_TAB), int('a'), int(WXK_DOWN)}) {
        wxKeyEvent passed(wxEVT_CHAR_HOOK);
        passed.m_keyCode = key;
        dlg->OnCharHook(passed);
        EXPECT_TRUE(passed.GetSkipped()) << key;
    }
    // Shown first, so that IsShown being false at the end proves that Escape closed it.
    dlg->Show();
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    dlg->OnCharHook(esc);
    // Escape is consumed here, and the dialog ends with OK although it was not confirmed by a
    // button.
    EXPECT_FALSE(esc.GetSkipped());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(dlg->IsShown());
    dlg->Destroy();
}
