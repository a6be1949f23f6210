// The main window's diary: writing (N) and reading (Shift+N) behind the password, their
// sounds and titles, and the diary store and password set up with the window.
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "data/notes.h"
#include "fake_feedback.h"
#include "log_capture.h"
#include "menu_support.h"
#include "settings/auth.h"
#include "settings/settings.h"
#include "ui/core/accessibility.h"
#include "ui/diary/diary_feedback.h"
#include "ui/settings/password_dialog.h"

using namespace orvane;
using orvane::testing::MenuFrameTest;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Runs the window's diary actions by name through frame->run_action, with a recording fake in
// place of the diary's sounds and speech. A test first sets the protection flag, the password hash
// or the files, then gives a ModalResponder the user's answers, runs the action, and compares the
// dialog titles, spoken texts and sounds with exact lists in order. The recorder keeps adding
// until it is cleared, so tests that run several actions clear it between them.
class DiaryLaunchers : public MenuFrameTest {
protected:
    void SetUp() override {
        MenuFrameTest::SetUp();
        // With no window there is nothing to drive, so the fake is not installed. TearDown resets
        // the feedback either way.
        if (!frame) return;
        ui::diary::set_feedback(heard);
    }
    void TearDown() override {
        // The feedback is set through a free function, not on the window, so it would outlast this
        // fixture. It is taken out before the base class takes the window down.
        ui::diary::set_feedback(nullptr);
        MenuFrameTest::TearDown();
    }
    // Sets both halves of the protection in memory, the flag and the hash. It calls neither
    // save_config nor save_diary_credentials, so a test about the files has to write them itself.
    void protect_with(const std::string& password) {
        config::DIARY_PASSWORD_ENABLED = true;
        config::diary_hashed_password = auth::hash_password(password);
    }
    // Types `typed` at the password prompt and confirms it (or cancels, without text), then
    // cancels whatever opens next.
    void answer_prompt(ModalResponder& user, std::optional<std::string> typed, wxString* field_name = nullptr) {
        // Both captures are copies, because the lambda runs only after this function has returned.
        // The string behind field_name is still the caller's and must be alive when the action
        // runs.
        user.answer = [typed, field_name](wxDialog* d) {
            auto* prompt = dynamic_cast<wxPasswordEntryDialog*>(d);
            if (!prompt) return static_cast<int>(wxID_CANCEL);
            // Read before the answer is chosen, so the name is recorded for a cancelled prompt
            // too. It is the name set for screen readers on the prompt's text field.
            if (field_name)
                for (wxWindow* child : prompt->GetChildren())
                    if (auto* field = dynamic_cast<wxTextCtrl*>(child)) *field_name = ui::get_accessible_name(field);
            // No value and an empty string differ: nullopt cancels the prompt, while "" confirms
            // it with nothing typed.
            if (!typed) return static_cast<int>(wxID_CANCEL);
            prompt->SetValue(wxString::FromUTF8(*typed));
            return static_cast<int>(wxID_OK);
        };
    }
    std::shared_ptr<orvane::testing::FakeFeedback> heard = std::make_shared<orvane::testing::FakeFeedback>();
};

}  // namespace

TEST_F(DiaryLaunchers, WritingOpensTheNoteDialogWithoutAPassword) {
    // Protection is on, yet the only title expected is the note dialog's: the password guards
    // reading, not writing.
    protect_with("secret");
    ModalResponder user;
    frame->run_action("show_note_entry_dialog");
    EXPECT_EQ(user.titles, Texts{"Write New Note"});
    EXPECT_EQ(heard->played(), Texts{"openDiary.wav"});
    EXPECT_TRUE(heard->spoken().empty());
}

TEST_F(DiaryLaunchers, ReadingIsTitledWithTheUsersNameAndPlaysOnOpeningAndClosing) {
    // A name ending in s takes a bare apostrophe, whether the letter is small ("Boss") or capital
    // ("BOSS"); another name takes 's. An empty name is replaced by "User" before the ending is
    // added, giving "User's Diary".
    const std::pair<std::string, std::string> names[] = {
        {"Meow", "Meow's Diary"}, {"Boss", "Boss' Diary"}, {"BOSS", "BOSS' Diary"}, {"", "User's Diary"}};
    for (const auto& [name, title] : names) {
        config::user_name = name;
        heard->clear();
        ModalResponder user;
        frame->run_action("show_diary_view_dialog");
        EXPECT_EQ(user.titles, Texts{title});
        // The same sound twice in one run: once as the diary opens and once as it closes.
        EXPECT_EQ(heard->played(), (Texts{"openDiary.wav", "openDiary.wav"})) << name;
        EXPECT_TRUE(heard->spoken().empty());
    }
}

TEST_F(DiaryLaunchers, AProtectedDiaryOpensOnlyForItsPassword) {
    protect_with("open sesame");
    struct Case {
        const char* what;
        std::optional<std::string> typed;
        Texts titles, spoken, played;
    };
    // The password is compared exactly: "open sesame " with a trailing space is wrong. Confirming
    // an empty field counts as a wrong password (error.wav and a sentence), not as cancelling
    // (button.wav and silence). Every case starts with confirm.wav for the prompt, and only the
    // right password adds the diary's title and its two opening and closing sounds.
    const Case cases[] = {
        {"cancelled", std::nullopt, {"Diary Locked"}, {}, {"confirm.wav", "button.wav"}},
        {"wrong", "open sesame ", {"Diary Locked"}, {"Incorrect password."}, {"confirm.wav", "error.wav"}},
        {"empty", "", {"Diary Locked"}, {"Incorrect password."}, {"confirm.wav", "error.wav"}},
        {"right", "open sesame", {"Diary Locked", "Meow's Diary"}, {},
         {"confirm.wav", "openDiary.wav", "openDiary.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heard->clear();
        ModalResponder user;
        wxString field_name;
        answer_prompt(user, c.typed, &field_name);
        frame->run_action("show_diary_view_dialog");
        EXPECT_EQ(user.titles, c.titles);
        EXPECT_EQ(field_name, "Enter diary password:");
        EXPECT_EQ(heard->spoken(), c.spoken);
        EXPECT_EQ(heard->played(), c.played);
    }
    // Protection off: no prompt.
    config::DIARY_PASSWORD_ENABLED = false;
    ModalResponder user;
    // The hash set by protect_with is still in memory, so this shows that the flag alone decides
    // whether the prompt appears.
    frame->run_action("show_diary_view_dialog");
    EXPECT_EQ(user.titles, Texts{"Meow's Diary"});
}

TEST_F(DiaryLaunchers, WithoutAStoreBothSayTheInternalError) {
    // Dropping the window's pointer stands for a start at which no store could be made.
    frame->note_manager.reset();
    ModalResponder user;
    frame->run_action("show_note_entry_dialog");
    EXPECT_EQ(heard->spoken(), Texts{"Diary system is not available due to an internal error."});
    // Writing plays its opening sound before it finds the store gone, so two sounds are heard;
    // reading, below, gives only the error.
    EXPECT_EQ(heard->played(), (Texts{"openDiary.wav", "error.wav"}));
    heard->clear();
    protect_with("x");  // no prompt before this error
    frame->run_action("show_diary_view_dialog");
    // Compared letter for letter: this sentence has a capital in "Internal", the one for writing
    // has a small letter.
    EXPECT_EQ(heard->spoken(), Texts{"Diary system is not available due to an Internal error."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    // One responder covers both actions, so this rules out the note dialog, the view and the
    // password prompt alike.
    EXPECT_TRUE(user.titles.empty());
}

// The view would look empty and no note written now could be kept: each asking says so, and
// no note is asked for.
TEST_F(DiaryLaunchers, AnUnreadableDiaryIsToldEachTimeAndNoNoteIsAskedFor) {
    const fs::path file = config::REMINDERS_DATA_PATH.get() / "notes.dat";
    orvane::testing::write_text(file, "not a diary");
    // The window's own manager was made before the file was overwritten. A new one stands in for a
    // start that meets the damaged file.
    frame->note_manager = std::make_shared<notes::NoteManager>();
    ModalResponder user;
    frame->run_action("show_diary_view_dialog");
    for (int i = 0; i < 2; ++i) {
        heard->clear();
        frame->run_action("show_note_entry_dialog");
        // Fatal on failure, because the next line reads element 0.
        ASSERT_EQ(heard->spoken().size(), 1u);
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        // The rest of the sentence is left open and printed on failure.
        EXPECT_EQ(heard->spoken()[0].rfind("Your diary file could not be read", 0), 0u) << heard->spoken()[0];
        EXPECT_EQ(heard->played(), (Texts{"openDiary.wav", "error.wav"}));
    }
    heard->clear();
    frame->run_action("show_diary_view_dialog");
    EXPECT_EQ(heard->spoken().size(), 1u);
    // The two views come from the readings before and after the loop. A note dialog in either pass
    // of the loop would add a title here.
    EXPECT_EQ(user.titles, (Texts{"Meow's Diary", "Meow's Diary"}));
    // Neither the readings nor the attempts to write may replace the file, since its contents
    // might still be recovered by hand.
    EXPECT_EQ(orvane::testing::read_text(file), "not a diary");
}

TEST_F(DiaryLaunchers, AtStartTheStoredPasswordIsLoadedAndAnUnreadableFileNeverTurnsProtectionOff) {
    const auto hash = auth::hash_password("pw").value();
    ASSERT_TRUE(settings::save_diary_credentials(hash));
    const fs::path credentials = config::get_credentials_filepath().value();

    // The flag must be set before setup_diary, which acts on it: when on, the stored hash is
    // loaded; when off, the credentials file is deleted, as the last part of this test shows.
    config::DIARY_PASSWORD_ENABLED = true;
    frame->setup_diary();
    EXPECT_EQ(config::diary_hashed_password.get(), hash);
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get());

    // Unreadable: protection stays on, in memory and in config.ini, the file in place and
    // nothing said until the diary is opened.
    ASSERT_TRUE(config::save_config());
    // Taken while protection is on and saved, so that comparing the whole text later shows that
    // the failed load did not rewrite the settings.
    const std::string ini = orvane::testing::read_text(config::CONFIG_FILE.get());
    orvane::testing::write_text(credentials, "junk");
    SpeechTranscript speech;
    frame->setup_diary();
    EXPECT_TRUE(speech.lines().empty());
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED.get());
    // The flag on with no hash in memory is how a lost password is represented. The hash loaded
    // earlier in this test must not survive the failed load.
    EXPECT_EQ(config::diary_hashed_password.get(), std::nullopt);
    EXPECT_EQ(orvane::testing::read_text(config::CONFIG_FILE.get()), ini);
    EXPECT_EQ(orvane::testing::read_text(credentials), "junk");
    // Another start from the lost state, with no hash in memory, must not clear the file away
    // either.
    frame->setup_diary();
    EXPECT_TRUE(fs::exists(credentials));

    // Off at start: a file left behind goes.
    config::DIARY_PASSWORD_ENABLED = false;
    frame->setup_diary();
    EXPECT_FALSE(fs::exists(credentials));
    EXPECT_TRUE(frame->note_manager);
}

TEST_F(DiaryLaunchers, AnUnreadablePasswordFileIsToldAtTheDiaryAndSettledOnlyByTheUser) {
    const fs::path credentials = config::get_credentials_filepath().value();
    const std::string told_damaged =
        "Your diary password file could not be read. It has been kept as it is, and your diary stays protected.";
    const std::string question = "Set a new diary password, or turn diary password protection off?";
    // One way through the recovery question. For choice, Yes asks for a new password, No turns
    // protection off after a confirmation, and Cancel leaves things alone. Without passwords the
    // password dialog is cancelled; confirm_off answers the confirmation. still_lost means the
    // flag is still on with no hash afterwards.
    struct Case {
        const char* what;
        int choice;  // in the question
        std::optional<std::pair<std::string, std::string>> passwords;
        bool confirm_off;
        Texts titles, spoken, played;
        bool still_lost;
    };
    // The 73-letter case is one byte over the 72 that bcrypt reads; both fields match, so length
    // alone causes the refusal. Only the last two cases settle the matter, and those go straight
    // on to the diary without asking for the password again. "turned off knowingly" must stay
    // last, because the checks after the loop read the files it leaves.
    const Case cases[] = {
        {"cancelled", wxID_CANCEL, std::nullopt, false, {"Diary Password"}, {told_damaged}, {"error.wav", "button.wav"},
         true},
        {"new password not typed", wxID_YES, std::nullopt, false, {"Diary Password", "Set Diary Password"},
         {told_damaged}, {"error.wav", "button.wav"}, true},
        {"passwords differ", wxID_YES, std::pair<std::string, std::string>{"a", "b"}, false,
         {"Diary Password", "Set Diary Password", "Input Error"}, {told_damaged}, {"error.wav", "error.wav"}, true},
        {"longer than bcrypt reads", wxID_YES, std::pair<std::string, std::string>{std::string(73, 'a'), std::string(73, 'a')},
         false, {"Diary Password", "Set Diary Password", "Input Error"}, {told_damaged}, {"error.wav", "error.wav"}, true},
        {"turning off not confirmed", wxID_NO, std::nullopt, false, {"Diary Password", "Confirm Disable Encryption"},
         {told_damaged}, {"error.wav", "button.wav"}, true},
        {"a new password", wxID_YES, std::pair<std::string, std::string>{"new pw", "new pw"}, false,
         {"Diary Password", "Set Diary Password", "Meow's Diary"}, {told_damaged, "Your new diary password is set."},
         {"error.wav", "confirm.wav", "openDiary.wav", "openDiary.wav"}, false},
        {"turned off knowingly", wxID_NO, std::nullopt, true,
         {"Diary Password", "Confirm Disable Encryption", "Meow's Diary"},
         {told_damaged, "Diary encryption disabled."}, {"error.wav", "delete.wav", "openDiary.wav", "openDiary.wav"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier passes may have set a password or turned protection off, so each one rebuilds
        // the damaged state: junk on disk, the flag on and saved, then a load that leaves no hash.
        orvane::testing::write_text(credentials, "junk");
        config::DIARY_PASSWORD_ENABLED = true;
        ASSERT_TRUE(config::save_config());
        frame->setup_diary();
        heard->clear();
        ModalResponder user;
        std::string asked;
        // The return type is spelled out because the branches return both wxID_ enumerators and
        // plain ints, from which a lambda cannot deduce one type.
        user.answer = [&](wxDialog* d) -> int {
            if (auto* pwd = dynamic_cast<ui::PasswordWithConfirmationDialog*>(d)) {
                if (!c.passwords) return wxID_CANCEL;
                pwd->pwd_text_ctrl1->SetValue(wxString::FromUTF8(c.passwords->first));
                pwd->pwd_text_ctrl2->SetValue(wxString::FromUTF8(c.passwords->second));
                return wxID_OK;
            }
            auto* box = dynamic_cast<wxMessageDialogBase*>(d);
            // Recognised by caption before the style test below, so that this question is answered
            // by choice and not by confirm_off.
            if (box && box->GetCaption() == "Diary Password") {
                asked = box->GetMessage().utf8_string();
                return c.choice;
            }
            // The confirmation for turning off is a yes/no box. An "Input Error" box has no such
            // choice and falls through to OK, as does the diary view.
            if (box && (box->GetMessageDialogStyle() & wxYES_NO)) return c.confirm_off ? wxID_YES : wxID_NO;
            return wxID_OK;
        };
        frame->run_action("show_diary_view_dialog");
        EXPECT_EQ(user.titles, c.titles);
        // asked stays empty if the question never came up, so this also checks that it was put.
        EXPECT_EQ(asked, question);
        EXPECT_EQ(heard->spoken(), c.spoken);
        EXPECT_EQ(heard->played(), c.played);
        const bool lost = config::DIARY_PASSWORD_ENABLED.get() && !config::diary_hashed_password.get();
        EXPECT_EQ(lost, c.still_lost);
        if (c.still_lost) {
            // As long as the user has not settled it, the damaged file and the saved flag both
            // stay, so the next start finds the diary protected.
            EXPECT_EQ(orvane::testing::read_text(credentials), "junk");
            EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("passwordenabled = True"),
                      std::string::npos);
        }
    }
    // Turning off knowingly took the unreadable file and was saved.
    EXPECT_FALSE(fs::exists(credentials));
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("passwordenabled = False"), std::string::npos);
}

TEST_F(DiaryLaunchers, ANewPasswordInPlaceOfAnUnreadableOneLocksTheDiaryAfterARestart) {
    const fs::path credentials = config::get_credentials_filepath().value();
    orvane::testing::write_text(credentials, "junk");
    config::DIARY_PASSWORD_ENABLED = true;
    frame->setup_diary();
    ModalResponder user;
    user.answer = [](wxDialog* d) -> int {
        if (auto* pwd = dynamic_cast<ui::PasswordWithConfirmationDialog*>(d)) {
            pwd->pwd_text_ctrl1->SetValue("new pw");
            pwd->pwd_text_ctrl2->SetValue("new pw");
            return wxID_OK;
        }
        // Yes to the recovery question chooses a new password; the diary view that follows is not
        // a message box and is cancelled.
        return dynamic_cast<wxMessageDialogBase*>(d) ? wxID_YES : wxID_CANCEL;
    };
    frame->run_action("show_diary_view_dialog");
    frame->setup_diary();  // as the next start does
    // A load from an unreadable file leaves no hash, so a hash here means the new password reached
    // the disk in place of the junk.
    ASSERT_TRUE(config::diary_hashed_password.get());
    EXPECT_TRUE(auth::check_password("new pw", config::diary_hashed_password.get()));
    heard->clear();
    // The responder is used again and its titles add up, so those of the first opening are
    // dropped.
    user.titles.clear();
    answer_prompt(user, "new pw");
    frame->run_action("show_diary_view_dialog");
    EXPECT_EQ(user.titles, (Texts{"Diary Locked", "Meow's Diary"}));
}
