// The Notes page's protection box: every way through the password dialogs leaves the box, the
// setting, the hash and credential.enc in agreement, and says what happened.
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "settings/auth.h"
#include "settings/settings.h"
#include "settings_support.h"
#include "ui/core/accessibility.h"
#include "ui/settings/password_dialog.h"
#include "ui/settings/settings_dialog.h"

using namespace orvane;
using orvane::testing::ModalResponder;
using orvane::testing::no_event;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// What the user does in each dialog the toggle opens; nothing for Cancel.
struct Answers {
    // First goes into the password field and second into the confirmation field, so a mismatch is
    // typed by giving two different strings.
    std::optional<std::pair<std::string, std::string>> new_passwords;
    std::optional<std::string> current_password;
    // Answers only boxes that carry Yes or No buttons; the password dialogs are steered by the two
    // fields above.
    bool confirm = true;
};

// Builds the settings dialog on the first toggle and keeps it for later ones, so one test can tick
// and clear the same box several times. A test that wants a new dialog for each table row destroys
// the old one and sets the pointer back to null.
class Protection : public orvane::testing::SettingsUiTest {
protected:
    // The dialog goes first because the base class then destroys its parent frame, pumps the
    // events and drops the home folder. The pointer is null here when the test body has already
    // destroyed its last dialog.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        SettingsUiTest::TearDown();
    }
    // Ticks or clears the box as the user would, answering the dialogs as told.
    void toggle(bool on, const Answers& a, ModalResponder& user) {
        // Built here and not in SetUp, so that a test can arrange the setting, the hash and the
        // files before the dialog exists.
        if (!dialog) dialog = new ui::SettingsDialog(parent);
        // The answers are captured by value: callers pass a temporary, while this function stays
        // in the caller's responder after toggle returns.
        user.answer = [a](wxDialog* d) -> int {
            if (auto* pwd = dynamic_cast<ui::PasswordWithConfirmationDialog*>(d)) {
                if (!a.new_passwords) return wxID_CANCEL;
                pwd->pwd_text_ctrl1->SetValue(wxString::FromUTF8(a.new_passwords->first));
                pwd->pwd_text_ctrl2->SetValue(wxString::FromUTF8(a.new_passwords->second));
                return wxID_OK;
            }
            if (auto* verify = dynamic_cast<wxPasswordEntryDialog*>(d)) {
                if (!a.current_password) return wxID_CANCEL;
                verify->SetValue(wxString::FromUTF8(*a.current_password));
                return wxID_OK;
            }
            // The mask is non-zero only for a box with Yes or No buttons. A plain message box
            // falls through to OK, which merely dismisses it.
            auto* box = dynamic_cast<wxMessageDialogBase*>(d);
            if (box && (box->GetMessageDialogStyle() & wxYES_NO)) return a.confirm ? wxID_YES : wxID_NO;
            return wxID_OK;
        };
        // SetValue sends no event, so the handler is called by hand. The order matters: as after a
        // real click, the box already has its new state when the handler runs.
        dialog->chk_encrypt_diary->SetValue(on);
        dialog->OnToggleEncryptDiary(no_event());
    }
    // Puts the flag, the hash in memory and credential.enc into the protected state without going
    // through the dialog. It does not write config.ini.
    void protect_with(const std::string& password) {
        config::DIARY_PASSWORD_ENABLED = true;
        config::diary_hashed_password = auth::hash_password(password);
        // Stores the hash already held in memory instead of hashing the password again, so both
        // places hold the same one.
        ASSERT_TRUE(settings::save_diary_credentials(*config::diary_hashed_password.get()));
    }
    // Valid only after a toggle, which is what creates the dialog.
    bool box() const { return dialog->chk_encrypt_diary->IsChecked(); }
    ui::SettingsDialog* dialog = nullptr;
};

}  // namespace

TEST_F(Protection, TurningOnOutcomes) {
    using P = std::pair<std::string, std::string>;
    // The limit is tested from both sides: 72 bytes are accepted, and 72 + 3 = 75 are refused.
    const std::string longest(72, 'a'), too_long = longest + "XYZ";
    std::string too_long_letters;  // 37 letters of two bytes each
    // 37 letters of two bytes make 74 bytes: under the limit if letters were counted, over it in
    // bytes. The row is refused, so bytes are what count.
    for (int i = 0; i < 37; ++i) too_long_letters += "\xc3\xa9";
    const std::string refused = "The password is too long: at most 72 bytes are allowed (a letter outside plain English "
                                "takes two to four). Encryption remains off.";
    // The pair of an empty password and "x" both is empty and differs, and the expected text shows
    // that emptiness is judged first. Two spaces are accepted, so the text is not trimmed, and
    // "Secret" against "secret " must not match.
    const struct {
        std::optional<P> typed;
        Texts box_texts, spoken, played;
        // The two flags are separate because a mismatch or an overlong password leaves protection
        // off and still writes config.ini, while a cancelled or empty entry writes nothing.
        bool on, ini_written;
    } cases[] = {
        {std::nullopt, {}, {}, {"button.wav"}, false, false},
        {P{"", "x"}, {"Password cannot be empty."}, {}, {"button.wav"}, false, false},
        {P{"secret", ""}, {"Passwords do not match. Encryption remains off."}, {}, {"button.wav", "error.wav"}, false, true},
        {P{"Secret", "secret "}, {"Passwords do not match. Encryption remains off."}, {}, {"button.wav", "error.wav"}, false, true},
        {P{too_long, too_long}, {refused}, {}, {"button.wav", "error.wav"}, false, true},
        {P{too_long_letters, too_long_letters}, {refused}, {}, {"button.wav", "error.wav"}, false, true},
        {P{"  ", "  "}, {}, {"Diary encryption enabled."}, {"button.wav", "confirm.wav"}, true, true},
        {P{longest, longest}, {}, {"Diary encryption enabled."}, {"button.wav", "confirm.wav"}, true, true},
    };
    for (const auto& c : cases) {
        config::DIARY_PASSWORD_ENABLED = false;
        config::diary_hashed_password = std::nullopt;
        // With no config.ini at the start of a row, its existence afterwards proves that this
        // toggle wrote it.
        fs::remove(config::CONFIG_FILE.get());
        fs::remove(env->credentials_file());  // off, as a start with protection off leaves it
        heard->clear();
        ModalResponder user;
        toggle(true, {.new_passwords = c.typed}, user);
        const std::string label = c.typed ? c.typed->first + "|" + c.typed->second : "cancel";
        EXPECT_EQ(user.messages, c.box_texts) << label;
        EXPECT_EQ(heard->spoken(), c.spoken) << label;
        EXPECT_EQ(heard->played(), c.played) << label;
        EXPECT_EQ(box(), c.on) << label;
        EXPECT_EQ(config::DIARY_PASSWORD_ENABLED.get(), c.on) << label;
        EXPECT_EQ(fs::exists(env->credentials_file()), c.on) << label;
        EXPECT_EQ(fs::exists(config::CONFIG_FILE.get()), c.ini_written) << label;
        // Checks the hash against the exact text typed, so a password altered on its way to the
        // hash, such as trimmed spaces, would fail here.
        if (c.on) { EXPECT_TRUE(auth::check_password(c.typed->first, config::diary_hashed_password.get())); }
        dialog->Destroy();
        // Null makes the next row's toggle build a new dialog; Destroy alone would leave a
        // dangling pointer.
        dialog = nullptr;
    }
}

TEST_F(Protection, TurningOnWhenTheSettingsCannotBeSavedLeavesItOff) {
    block_config();
    ModalResponder user;
    // Both entries match and are short enough, so the blocked save is the only thing that can stop
    // this.
    toggle(true, {.new_passwords = std::pair<std::string, std::string>{"secret", "secret"}}, user);
    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(heard->spoken(), Texts{"The settings could not be saved. The previous settings stay in effect."});
    EXPECT_FALSE(box());
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    // No hash may be left on disk when the setting that goes with it could not be stored.
    EXPECT_FALSE(fs::exists(env->credentials_file()));
}

// Not stored, nothing changes: the password stays, and so does protection.
TEST_F(Protection, TurningOffWhenTheSettingsCannotBeSavedKeepsItOn) {
    protect_with("secret");
    // Blocked only after protection is in place. Only config.ini is affected, so credential.enc
    // can still be read for the password check.
    block_config();
    heard->clear();
    ModalResponder user;
    toggle(false, {.current_password = std::string("secret"), .confirm = true}, user);
    EXPECT_EQ(heard->spoken(), Texts{"The settings could not be saved. The previous settings stay in effect."});
    EXPECT_EQ(heard->played(), (Texts{"button.wav", "error.wav"}));
    EXPECT_TRUE(box());
    EXPECT_TRUE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_TRUE(fs::exists(env->credentials_file()));
}

// A second copy set or changed the password after this dialog's copy last looked: the box is
// judged by credential.enc as it is now, never by the hash this copy holds.
TEST_F(Protection, APasswordSetByASecondCopyIsKeptAndIsTheOneChecked) {
    const std::string elsewhere =
        "A diary password was set elsewhere meanwhile, perhaps by another copy of Orvane. It stays in effect, and "
        "nothing was changed here.";
    // Written straight to the file, with this copy's flag and hash left alone, as a second running
    // copy would do it.
    ASSERT_TRUE(settings::save_diary_credentials(*auth::hash_password("theirs")));
    const auto theirs = settings::load_diary_credentials();
    ModalResponder user;
    toggle(true, {.new_passwords = std::pair<std::string, std::string>{"mine", "mine"}}, user);
    EXPECT_EQ(user.messages, Texts{elsewhere});
    EXPECT_EQ(settings::load_diary_credentials(), theirs) << "not replaced";
    // The refusal also brings the other copy's hash into this one's memory.
    EXPECT_EQ(config::diary_hashed_password.get(), theirs);

    // This copy's memory holds its own old password; the file holds theirs.
    config::DIARY_PASSWORD_ENABLED = true;
    // A check against memory would accept "mine" and refuse "theirs", the exact opposite of what
    // the loop expects, so the two sources cannot be confused.
    config::diary_hashed_password = auth::hash_password("mine");
    // The wrong password comes first because the right one removes credential.enc, after which
    // there would be nothing left to check against.
    for (const std::string typed : {"mine", "theirs"}) {
        ModalResponder again;
        toggle(false, {.current_password = typed, .confirm = true}, again);
        const bool right = typed == "theirs";
        EXPECT_EQ(fs::exists(env->credentials_file()), !right) << typed;
        EXPECT_EQ(box(), !right) << typed;
        if (!right) {
            EXPECT_EQ(again.messages, Texts{"Incorrect password. Encryption remains enabled."});
        }
    }
}

TEST_F(Protection, TurningOffOutcomes) {
    const struct {
        std::optional<std::string> current;
        bool confirm;
        Texts box_texts, spoken, played;
        // One flag stands for the box, the setting and credential.enc, which must agree after
        // every row.
        bool still_on;
    } cases[] = {
        {std::nullopt, true, {}, {"Password verification cancelled. Encryption remains enabled."}, {"button.wav", "button.wav"}, true},
        {"wrong", true, {"Incorrect password. Encryption remains enabled."}, {}, {"button.wav", "error.wav"}, true},
        {"", true, {"Incorrect password. Encryption remains enabled."}, {}, {"button.wav", "error.wav"}, true},
        {"secret", false, {}, {}, {"button.wav"}, true},
        {"secret", true, {}, {"Diary encryption disabled."}, {"button.wav", "delete.wav"}, false},
    };
    for (const auto& c : cases) {
        // Set up again for each row, since a row that succeeds turns protection off and removes
        // the file.
        protect_with("secret");
        heard->clear();
        ModalResponder user;
        toggle(false, {.current_password = c.current, .confirm = c.confirm}, user);
        const std::string label = c.current.value_or("cancel") + (c.confirm ? "+yes" : "+no");
        Texts errors;  // the confirmation's own question left out
        // The responder records each message, the question included. Searching backwards from
        // position 0 can match only at the start, so this is a prefix test.
        for (const auto& m : user.messages)
            if (m.rfind("Are you sure", 0) != 0) errors.push_back(m);
        EXPECT_EQ(errors, c.box_texts) << label;
        EXPECT_EQ(heard->spoken(), c.spoken) << label;
        EXPECT_EQ(heard->played(), c.played) << label;
        EXPECT_EQ(box(), c.still_on) << label;
        EXPECT_EQ(config::DIARY_PASSWORD_ENABLED.get(), c.still_on) << label;
        EXPECT_EQ(fs::exists(env->credentials_file()), c.still_on) << label;
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(Protection, WithoutAHeldHashOnlyTheConfirmationDecides) {
    config::DIARY_PASSWORD_ENABLED = true;
    config::diary_hashed_password = std::nullopt;
    ModalResponder user;
    // No current password is supplied, so a password prompt would be cancelled and protection
    // would stay on. The single title below shows that no prompt appeared.
    toggle(false, {.confirm = true}, user);
    EXPECT_EQ(user.titles, Texts{"Confirm Disable Encryption"});
    EXPECT_FALSE(config::DIARY_PASSWORD_ENABLED);
    EXPECT_EQ(heard->spoken(), Texts{"Diary encryption disabled."});
}

TEST_F(Protection, ThePasswordDialogKeepsTextsAndNamesAcrossShowingAndHiding) {
    ui::PasswordWithConfirmationDialog dlg(parent, "Set Diary Password");
    EXPECT_EQ(dlg.GetPasswords(), (std::pair<std::string, std::string>{"", ""}));
    dlg.pwd_text_ctrl1->SetValue(" one ");
    dlg.pwd_text_ctrl2->SetValue("Two");
    // Goes both ways and back again, since the texts and the names must survive each change. The
    // fields are read through the dialog every time, so the checks also hold if a toggle puts new
    // controls in their place.
    for (bool show : {true, false, true}) {
        dlg.show_password_checkbox->SetValue(show);
        dlg.OnToggleShowPassword(no_event());
        EXPECT_EQ(dlg.pwd_text_ctrl1->HasFlag(wxTE_PASSWORD), !show);
        EXPECT_EQ(dlg.pwd_text_ctrl2->HasFlag(wxTE_PASSWORD), !show);
        EXPECT_EQ(dlg.GetPasswords(), (std::pair<std::string, std::string>{" one ", "Two"}));
        EXPECT_EQ(ui::get_accessible_name(dlg.pwd_text_ctrl1), "Enter new password:");
        EXPECT_EQ(ui::get_accessible_name(dlg.pwd_text_ctrl2), "Confirm new password:");
    }
    // One click sound for each of the three toggles.
    EXPECT_EQ(heard->played(), (Texts{"button.wav", "button.wav", "button.wav"}));
    EXPECT_EQ(dlg.GetSize(), wxSize(400, 260));
}
