// The settings dialog's shell, its General and User pages: values in and out, what is said,
// and a save that fails said as a failure.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include "settings_support.h"
#include "ui/core/accessibility.h"
#include "ui/settings/general_page.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/user_page.h"

using namespace orvane;
using orvane::testing::click;
using orvane::testing::no_event;
using orvane::testing::ModalResponder;
using Texts = std::vector<std::string>;

// Both pages speak this same sentence when a save fails, and the tests compare it word for word.
const std::string kNotSaved = "The settings could not be saved. The previous settings stay in effect.";

namespace {

// Lets a test open the whole settings dialog or build a single page on the parent window. A dialog
// left open is destroyed in TearDown, before the base fixture finishes; pages built alone are
// destroyed by the tests themselves.
class SettingsPages : public orvane::testing::SettingsUiTest {
protected:
    // Remembers the dialog for TearDown. Just one is remembered, so a test that opens several has
    // to destroy each before the next.
    ui::SettingsDialog* open() { return dialog = new ui::SettingsDialog(parent); }
    void TearDown() override {
        if (dialog) dialog->Destroy();
        SettingsUiTest::TearDown();
    }
    // Null means there is nothing to destroy. A test that destroys the dialog itself must set this
    // back to null.
    ui::SettingsDialog* dialog = nullptr;
};

}  // namespace

TEST_F(SettingsPages, TheNotebookHoldsItsFivePagesAndEscapeOrCloseEndsIt) {
    open();
    Texts tabs;
    for (size_t i = 0; i < dialog->notebook->GetPageCount(); ++i)
        tabs.push_back(dialog->notebook->GetPageText(i).utf8_string());
    EXPECT_EQ(tabs, (Texts{"General", "Notes", "Hotkeys", "Sounds", "User"}));
    EXPECT_EQ(dialog->notebook->GetSelection(), 0);
    EXPECT_EQ(dialog->GetTitle(), "Settings");
    EXPECT_EQ(ui::get_accessible_name(dialog->notebook), "Settings");  // the page tabs' list is named

    // wxWidgets offers a key to the dialog as a char hook event before the focused control sees
    // it, so the test sends one by hand. Shift is held to show that a modifier does not stop
    // Escape from closing the dialog.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.m_shiftDown = true;
    dialog->Show();
    dialog->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
    // Escape ended the dialog, so it is shown again for the Close button. The two return codes
    // differ, which proves which way out was taken.
    dialog->Show();
    click(dialog->FindWindow(wxID_CLOSE));
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CLOSE);
    EXPECT_TRUE(heard->spoken().empty());
}

// The stored format key decides which entry is selected: "iso" is entry 6 of the dates and "24h"
// entry 3 of the times. An unknown key selects entry 0, the same one that "long_weekday" has by
// right, and the stored value stays as it is.
TEST_F(SettingsPages, GeneralShowsTheSettingsAndSelectsTheStoredFormats) {
    const struct {
        std::string date_key, time_key;
        int date_at, time_at;
    } cases[] = {{"long_weekday", "12h_ampm", 0, 1}, {"iso", "24h", 6, 3}, {"nonsense", "bogus", 0, 0}};
    for (const auto& c : cases) {
        // The settings are written before the page is built, because the page fills its controls
        // while it is constructed.
        config::date_format_key = c.date_key;
        config::time_format_key = c.time_key;
        config::WEATHER_CITY = "Batam";
        config::CONFIRM_ON_EXIT = false;
        config::WELCOME_MESSAGE_FORMAT = "Yo {username}";
        auto* page = new ui::GeneralSettingsPanel(parent);
        EXPECT_EQ(page->choice_date_format->GetSelection(), c.date_at) << c.date_key;
        EXPECT_EQ(page->choice_time_format->GetSelection(), c.time_at) << c.time_key;
        // The keys and the entries run in parallel: the position of an entry is also the position
        // of its key, so the two lists must have the same length.
        EXPECT_EQ(page->date_format_keys.size(), page->choice_date_format->GetCount());
        EXPECT_EQ(page->txt_weather_city->GetValue(), "Batam");
        EXPECT_EQ(page->txt_welcome_message->GetValue(), "Yo {username}");
        EXPECT_FALSE(page->chk_confirm_exit->IsChecked());
        EXPECT_EQ(ui::get_accessible_name(page->choice_date_format), "Date Format:");
        EXPECT_EQ(ui::get_accessible_name(page->txt_weather_city), "City for Weather Forecast:");
        page->Destroy();
    }
    EXPECT_EQ(config::date_format_key.get(), "nonsense");  // shown as the first entry, not changed
}

TEST_F(SettingsPages, GeneralSavesWhatTheControlsHoldAndSaysSo) {
    auto* page = new ui::GeneralSettingsPanel(parent);
    page->chk_speech_interrupt->SetValue(false);
    page->chk_play_startup_sound->SetValue(false);
    // The trimming has to reach beyond plain spaces and tabs, while the blank inside the name
    // stays.
    page->txt_weather_city->SetValue(wxString::FromUTF8("\xc2\xa0 Batam Centre \t\xe3\x80\x80"));  // blanks of any script
    // The welcome message is stored with its outer blanks, unlike the city.
    page->txt_welcome_message->SetValue(" Hello {username} ");
    page->choice_date_format->SetSelection(6);
    page->choice_time_format->SetSelection(3);
    // Saved twice on purpose: a save with nothing new in it is still confirmed, with the same
    // sentence and sound.
    page->OnSaveGeneralSettings(no_event());
    page->OnSaveGeneralSettings(no_event());

    EXPECT_FALSE(config::SPEECH_INTERRUPT_ENABLED);
    EXPECT_FALSE(config::PLAY_STARTUP_SOUND);
    EXPECT_EQ(config::WEATHER_CITY.get(), "Batam Centre");
    EXPECT_EQ(config::WELCOME_MESSAGE_FORMAT.get(), " Hello {username} ");
    EXPECT_EQ(config::date_format_key.get(), "iso");
    EXPECT_EQ(config::time_format_key.get(), "24h");
    // The file is read as well, since the values in memory alone would not show that anything was
    // written.
    EXPECT_NE(ini().find("weathercity = Batam Centre"), std::string::npos);
    EXPECT_NE(ini().find("timeformatkey = 24h"), std::string::npos);
    EXPECT_EQ(heard->spoken(), (Texts{"settings saved.", "settings saved."}));
    EXPECT_EQ(heard->played(), (Texts{"confirm.wav", "confirm.wav"}));
    page->Destroy();
}

// After a failed save the values in effect must be the old ones, so the city is empty again and
// the name is still Meow, while the field keeps what was typed. The failure is spoken with the
// error sound and opens no box.
TEST_F(SettingsPages, ASaveThatFailsIsNeverSaidToBeSaved) {
    block_config();
    ModalResponder user;
    auto* general = new ui::GeneralSettingsPanel(parent);
    general->txt_weather_city->SetValue("Rome");
    general->OnSaveGeneralSettings(no_event());
    EXPECT_EQ(config::WEATHER_CITY.get(), "");
    auto* user_page = new ui::UserSettingsPanel(parent);
    user_page->txt_user_name->SetValue("Ann");
    user_page->OnSaveUserName(no_event());

    EXPECT_TRUE(user.messages.empty());
    EXPECT_EQ(heard->spoken(), (Texts{kNotSaved, kNotSaved}));
    EXPECT_EQ(heard->played(), (Texts{"error.wav", "error.wav"}));
    EXPECT_EQ(config::user_name.get(), "Meow") << "the old name stays in effect";
    EXPECT_EQ(user_page->txt_user_name->GetValue(), "Ann") << "the user's text stays for another try";
    general->Destroy();
    user_page->Destroy();
}

// The name is trimmed first and then compared by exact case: "  Ann " is the name already stored,
// but "ann" is a change. A name of blanks only gets a box and no speech.
TEST_F(SettingsPages, UserNameIsTrimmedComparedExactlyAndRefusedWhenBlank) {
    const struct {
        std::string typed;
        Texts box, spoken, played;
        std::string stored;
    } cases[] = {
        {"   ", {"User name cannot be empty."}, {}, {}, "Ann"},
        {"  Ann ", {}, {"User name is already Ann."}, {"info.wav"}, "Ann"},
        {"ann", {}, {"User name changed to: ann"}, {"confirm.wav"}, "ann"},
        {" Ann Lee ", {}, {"User name changed to: Ann Lee"}, {"confirm.wav"}, "Ann Lee"},
    };
    for (const auto& c : cases) {
        config::user_name = "Ann";
        // With the file gone, its presence afterwards tells whether a save took place. It must
        // exist only in the cases where the name became something other than Ann.
        std::filesystem::remove(config::CONFIG_FILE.get());
        heard->clear();
        ModalResponder user;
        open();
        auto* page = dialog->user_settings_panel;
        EXPECT_EQ(page->txt_user_name->GetValue(), "Ann");
        EXPECT_EQ(ui::get_accessible_name(page->txt_user_name), "User Name:");
        page->txt_user_name->SetValue(wxString::FromUTF8(c.typed));
        page->OnSaveUserName(no_event());
        EXPECT_EQ(user.messages, c.box) << c.typed;
        EXPECT_EQ(heard->spoken(), c.spoken) << c.typed;
        EXPECT_EQ(heard->played(), c.played) << c.typed;
        EXPECT_EQ(config::user_name.get(), c.stored);
        EXPECT_EQ(std::filesystem::exists(config::CONFIG_FILE.get()), c.stored != "Ann") << c.typed;
        // What is stored now (a blank name refused stays for the user to mend).
        EXPECT_EQ(page->txt_user_name->GetValue().utf8_string(), c.box.empty() ? c.stored : c.typed);
        // Destroyed here so the next round can open its own dialog, and set to null so TearDown
        // does not destroy it a second time.
        dialog->Destroy();
        dialog = nullptr;
    }
}

// Tasks are kept by user name: a name with another task folder asks first, on No, how many
// would be left behind and unreminded; a name of the same folder, or no tasks, asks nothing.
TEST_F(SettingsPages, ANameThatLeavesTasksBehindIsAskedAboutFirst) {
    const std::string two =
        "2 tasks are kept under the name Meow. Under the name Ann they are not shown and will not be reminded, "
        "until the name is Meow again. Change the user name to Ann?";
    const std::string one =
        "1 task is kept under the name Meow. Under the name Ann they are not shown and will not be reminded, "
        "until the name is Meow again. Change the user name to Ann?";
    const struct {
        std::string typed;
        int tasks;
        // Read only when a box opens. The last two cases expect none and answer No, so a box shown
        // by mistake would also keep the old name and fail the check of the stored one.
        int answer;
        Texts boxes, spoken;
        std::string stored;
    } cases[] = {
        {"Ann", 2, wxID_NO, {two}, {"User name is still Meow."}, "Meow"},
        {"Ann", 2, wxID_CANCEL, {two}, {"User name is still Meow."}, "Meow"},
        {"Ann", 2, wxID_YES, {two}, {"User name changed to: Ann"}, "Ann"},
        {"Ann", 1, wxID_YES, {one}, {"User name changed to: Ann"}, "Ann"},
        {"Meow!", 2, wxID_NO, {}, {"User name changed to: Meow!"}, "Meow!"},
        {"Ann", 0, wxID_NO, {}, {"User name changed to: Ann"}, "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + " " + std::to_string(c.tasks));
        config::user_name = "Meow";
        const auto folder = config::REMINDERS_DATA_PATH.get() / "Meow";
        // Emptied first, so the folder holds exactly the number of tasks the case gives and none
        // from the round before.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int i = 0; i < c.tasks; ++i)
            orvane::testing::write_text(folder / ("t" + std::to_string(i) + ".orv"),
                                        R"({"task_name": "t)" + std::to_string(i) +
                                            R"(", "time": "09:00:00", "target_date": "2030-05-15", "status": "pending"})");
        heard->clear();
        ModalResponder user;
        // Only Yes changes the name; Cancel is treated like No, and the page then says that the
        // name is still Meow.
        user.answer = [&](wxDialog*) { return c.answer; };
        auto* page = new ui::UserSettingsPanel(parent);
        page->txt_user_name->SetValue(wxString::FromUTF8(c.typed));
        page->OnSaveUserName(no_event());
        EXPECT_EQ(user.messages, c.boxes);
        if (!c.boxes.empty()) { EXPECT_EQ(user.titles, Texts{"Change User Name"}); }
        EXPECT_EQ(heard->spoken(), c.spoken);
        EXPECT_EQ(config::user_name.get(), c.stored);
        // The task files stay in the old name's folder whatever the answer, so going back to that
        // name finds them again.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.tasks) << "nothing moved";
        page->Destroy();
    }
}

TEST_F(SettingsPages, EveryControlOfTheGeneralPageFitsInTheDialog) {
    open();
    // The rectangles are final only after the dialog is shown and its pending events have run the
    // layout.
    dialog->Show();
    orvane::testing::pump_events();
    auto* page = dialog->general_settings_panel;
    // The rectangle of a child is relative to its parent, so the visible area starts at 0, 0 and
    // has the size of the page's client area.
    const wxRect visible(wxPoint(0, 0), page->GetClientSize());
    for (wxWindow* child : page->GetChildren())
        EXPECT_TRUE(visible.Contains(child->GetRect())) << child->GetLabel() << " " << child->GetRect().y << " of "
                                                        << visible.height;
    EXPECT_GE(dialog->GetSize().GetWidth(), 600);
}

// Config.ini changed elsewhere while the dialog is open: a save takes it in, every page then
// shows it, and a second save writes nothing old back over it.
TEST_F(SettingsPages, AfterASaveEveryPageShowsWhatIsStoredNow) {
    // Writes the present settings first, so the file holds the lines that are changed below.
    ASSERT_TRUE(config::save_config());
    open();
    // The text is changed and written back directly, so the running program still has an empty
    // city and the name Meow until a save reads the file.
    std::string text = ini();
    text.replace(text.find("weathercity = \r\n"), 15, "weathercity = Paris\r\n");
    text.replace(text.find("username = Meow"), 15, "username = Bob");
    orvane::testing::write_text(config::CONFIG_FILE.get(), text);
    auto* general = dialog->general_settings_panel;
    auto* user = dialog->user_settings_panel;
    user->txt_user_name->SetValue("Typed");  // the user's own, not yet saved
    // The one setting edited on this page. The save has to keep this edit and still take in the
    // city from the file.
    general->chk_confirm_exit->SetValue(false);
    general->OnSaveGeneralSettings(no_event());
    EXPECT_EQ(general->txt_weather_city->GetValue(), "Paris");
    EXPECT_EQ(user->txt_user_name->GetValue(), "Typed");
    // The city field shows Paris by now. If it still held the old empty text, this second save
    // would write that back over the file.
    general->OnSaveGeneralSettings(no_event());
    EXPECT_NE(ini().find("weathercity = Paris\r\n"), std::string::npos);
    EXPECT_NE(ini().find("confirmonexit = False\r\n"), std::string::npos);

    // Not edited, the name field shows the name stored now, and its save keeps it.
    user->txt_user_name->SetValue("Meow");
    // The page remembers here the name it last put in the field. While the field equals it, the
    // field counts as not edited and may be refilled; "Typed" differed from it and was left alone.
    user->shown = "Meow";
    dialog->ShowStored();
    EXPECT_EQ(user->txt_user_name->GetValue(), "Bob");
    heard->clear();
    // The field now holds Bob, so saving compares it with the stored Bob and changes nothing. A
    // leftover Meow would have renamed the user back.
    user->OnSaveUserName(no_event());
    EXPECT_EQ(heard->spoken(), Texts{"User name is already Bob."});
    EXPECT_NE(ini().find("username = Bob\r\n"), std::string::npos);
}
