// Every path that changes a setting, with config.ini unwritable or unreadable at the save: no
// success is said, the failure is, and the old value stays in effect.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "../menu/menu_support.h"
#include "fake_feedback.h"
#include "language_pack_env.h"
#include "settings/language_manager.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/horoscope/horoscope_dialogs.h"
#include "ui/language/language_manager_dialog.h"
#include "ui/settings/general_page.h"
#include "ui/settings/settings_feedback.h"
#include "ui/settings/user_page.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::FakeFeedback;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;
using Texts = std::vector<std::string>;

namespace {

wxCommandEvent unread;  // the event a handler is given and does not read

// This is matched as a whole line, so any change to the wording in the program must be made here
// too. It is the default of Path::not_saved; only the hide path expects another text.
const std::string kNotSaved = "The settings could not be saved. The previous settings stay in effect.";

class SettingsPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        SpeechTranscript load_speech_from_the_real_program_folder;
        env = std::make_unique<orvane::testing::LanguagePackEnv>();
        // The pack for "de" is already installed, so the language path needs no download and what
        // stops the switch is the save.
        env->install("de", "msgid \"Language switched to\"\nmsgstr \"Sprache gewechselt zu\"\n", R"({"name": "Deutsch"})");
        env->serve_list(R"({"languages": [{"code": "de", "name": "Deutsch", "status": {"percent": 100}}]})");
        config::refresh_available_languages();
        backend = std::make_shared<platform::FakeHotkeyBackend>();
        keypress::set_hotkey_backend(backend);
        keypress::load_hotkeys(true);
        frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", orvane::testing::empty_calendar_days());
        orvane::testing::settle();
        ui::feed_commands(*frame).fetch_horoscope = [](const std::string&) { return std::nullopt; };
        // Both modules report to the same recorder, so the test reads one list whichever of them
        // speaks.
        language_manager::set_feedback(heard);
        ui::settings_ui::set_feedback(heard);
    }
    // GoogleTest runs this even when SetUp returned early, so frame may still be null. The
    // feedback hooks are cleared first, the pack workers get up to five seconds to finish, and
    // pending window events are run before the environment they may still use is removed.
    void TearDown() override {
        language_manager::set_feedback(nullptr);
        ui::settings_ui::set_feedback(nullptr);
        if (frame) orvane::testing::close_without_asking(frame);
        keypress::set_hotkey_backend(nullptr);
        language_manager::pack_workers().wait_idle(std::chrono::seconds(5));
        orvane::testing::pump_events();
        env.reset();
    }

public:
    // These members are public because the Path lambdas reach them through a plain SettingsPaths
    // reference, which protected access would not allow, even from inside a test body.
    std::unique_ptr<orvane::testing::LanguagePackEnv> env;
    std::shared_ptr<platform::FakeHotkeyBackend> backend;
    ui::CalendarFrame* frame = nullptr;
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
};

// Picks a row of a list dialog (the sign or the country) and confirms it.
int choose_row(wxDialog* dialog, int row) {
    // The dialog's real type decides how it is answered. The sign dialog has its own OK handler,
    // which must run for the choice to be taken; the standard dialog needs only its selection and
    // the OK code. Any other dialog is cancelled.
    if (auto* sign = dynamic_cast<ui::ZodiacChoiceDialog*>(dialog)) {
        sign->listbox->SetSelection(row);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        sign->OnOK(ok);
        return sign->GetReturnCode();
    }
    if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog)) {
        choice->SetSelection(row);
        return wxID_OK;
    }
    return wxID_CANCEL;
}

// One way to change a setting. old_value_kept is asked twice in each run: before act, to prove the
// starting state, and after it, to prove that the failed save changed nothing.
struct Path {
    const char* name;
    std::function<void(SettingsPaths&, ModalResponder&)> act;
    std::function<bool()> old_value_kept;
    // Compared as a prefix, since the new value may follow it. Hiding has no such line to look for
    // and gives "(nothing)".
    std::string success;  // the start of what a stored change says
    std::string not_saved = kNotSaved;  // what the failure says stays in effect
};

TEST_F(SettingsPaths, NoSuccessIsSaidWhenTheSaveFailsAndTheOldValueStays) {
    const std::vector<Path> paths = {
        {"zodiac sign",
         [](SettingsPaths& t, ModalResponder& user) {
             user.answer = [](wxDialog* d) { return choose_row(d, 8); };
             t.frame->run_action("show_horoscope_dialog");
         },
         [] { return config::ZODIAC_SIGN.get().empty(); }, "Zodiac sign saved."},
        {"language",
         [](SettingsPaths& t, ModalResponder&) {
             auto* dlg = new ui::LanguageManagerDialog(t.frame);
             // The refresh button comes back when the list request has ended, so the change is
             // applied to a dialog that is no longer loading.
             orvane::testing::pump_until([dlg] { return dlg->btn_refresh->IsEnabled(); });
             dlg->apply_language_change("de");
             delete dlg;
         },
         [] { return config::current_language.get() == "en" && config::active_language() == "en"; },
         "Language switched to"},
        {"country",
         [](SettingsPaths& t, ModalResponder& user) {
             user.answer = [](wxDialog* d) { return choose_row(d, 3); };
             t.frame->run_action("show_country_dialog");
         },
         [] { return config::current_country_code.get() == "ID"; }, "Country changed to"},
        {"user name",
         [](SettingsPaths& t, ModalResponder&) {
             auto* page = new ui::UserSettingsPanel(t.frame);
             page->txt_user_name->SetValue("Ann");
             page->OnSaveUserName(unread);
             page->Destroy();
         },
         [] { return config::user_name.get() == "Meow"; }, "User name changed to"},
        {"volume", [](SettingsPaths& t, ModalResponder&) { t.frame->increase_volume(); },
         [] { return config::get_sound_volume() == 0.5; }, "Volume increased"},
        {"hide", [](SettingsPaths& t, ModalResponder&) { t.frame->toggle_hide_show_window(); },
         // The window is hidden all the same: what stays is that it starts shown.
         [] { return config::WINDOW_VISIBLE.get(); }, "(nothing)",
         "The settings could not be saved. The window will start shown next time."},
        {"general page",
         [](SettingsPaths& t, ModalResponder&) {
             auto* page = new ui::GeneralSettingsPanel(t.frame);
             // Two settings change in a single save, and both must fall back: the city to empty
             // and the exit question to on.
             page->txt_weather_city->SetValue("Rome");
             page->chk_confirm_exit->SetValue(false);
             page->OnSaveGeneralSettings(unread);
             page->Destroy();
         },
         [] { return config::WEATHER_CITY.get().empty() && config::CONFIRM_ON_EXIT.get(); }, "settings saved."},
    };
    const fs::path ini = config::CONFIG_FILE.get();
    // Each state puts something else at the path of config.ini. With seven paths and two states
    // the loop below makes 14 runs.
    const std::vector<std::pair<const char*, std::function<void()>>> states = {
        // Read, but no temporary file can be made beside its target.
        {"unwritable", [&] { fs::create_symlink("/proc/version", ini); }},
        {"unreadable", [&] { fs::create_directories(ini / "a folder where the file was"); }},
    };
    for (const auto& [state, make] : states)
        for (const Path& path : paths) {
            SCOPED_TRACE(std::string(path.name) + ", " + state);
            // Each run starts from a healthy file. The last run left a link or a folder with
            // content here; remove_all takes away either, and the link itself rather than its
            // target. The save must then succeed, or a later failure would prove nothing.
            fs::remove_all(ini);
            ASSERT_TRUE(config::save_config());
            ASSERT_TRUE(path.old_value_kept());
            // The place must be empty before make(), since creating a link fails where a file
            // already exists.
            fs::remove(ini);
            make();
            ModalResponder user;
            SpeechTranscript speech;
            heard->clear();
            path.act(*this, user);
            // Messages and window deletions that act left in the event queue are handled now,
            // before the texts are gathered.
            orvane::testing::pump_events();
            // Some paths speak through the speech output and others through the feedback recorder,
            // so both are joined before anything is checked.
            Texts said = speech.lines();
            for (const auto& text : heard->spoken()) said.push_back(text);
            EXPECT_NE(std::find(said.begin(), said.end(), path.not_saved), said.end())
                << ::testing::PrintToString(said);
            // rfind with position 0 matches only at the start of the text, so a failure that
            // mentions the same words further on does not count as a success.
            for (const auto& text : said) EXPECT_NE(text.rfind(path.success, 0), 0u) << text;
            EXPECT_TRUE(path.old_value_kept());
            // The hide path leaves the window hidden. Without this, its next run would toggle the
            // window back into view instead of hiding it.
            if (!frame->IsShown()) frame->Show();
        }
    fs::remove_all(ini);
}

}  // namespace
