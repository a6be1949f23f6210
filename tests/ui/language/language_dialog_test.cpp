// The language manager over a main window and a fake language service: the list, a download,
// a switch that re-translates the window, removal, failures, and results that come late.
#include "ui/language/language_manager_dialog.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/dataview.h>
#include <wx/stattext.h>

#include "../menu/menu_support.h"
#include "fake_feedback.h"
#include "language_pack_env.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace lm = orvane::language_manager;
using orvane::testing::FakeFeedback;
using orvane::testing::LanguagePackEnv;
using orvane::testing::ModalResponder;
using orvane::testing::pump_until;
using Texts = std::vector<std::string>;

namespace {

// Works the language manager over a real calendar window, with a local server for the list and the
// packs and a fake feedback object that keeps what is said and played. The dialog fetches its list
// as soon as it is made, so a test prepares the server first, and open() returns once Refresh is
// enabled again. Button handlers are called directly, and ModalResponder answers the boxes. List
// and download run on pack_workers() and report through the event loop, so the tests wait for both
// before checking. A switch must change the stored language, the window's texts and the spoken
// language together.
const char* kGerman =
    "msgid \"Current Date:\"\nmsgstr \"Aktuelles Datum:\"\n\n"
    "msgid \"Events / Status:\"\nmsgstr \"Ereignisse / Status:\"\n\n"
    "msgid \"Active Filter:\"\nmsgstr \"Aktiver Filter:\"\n\n"
    "msgid \"N:New Note|Shift+N:Diary\"\nmsgstr \"N:Neue Notiz|Shift+N:Tagebuch\"\n\n"
    "msgid \"Language switched to\"\nmsgstr \"Sprache gewechselt zu\"\n\n"
    "msgid \"Almost done! This translation is {percent}% complete.\"\n"
    "msgstr \"Fast fertig! Diese Übersetzung ist zu {percent}% vollständig.\"\n";

// The records are joined as plain text with commas set by the caller, so a test can slip a broken
// entry in among good ones.
std::string list_of(const std::string& records) { return R"({"languages": [)" + records + "]}"; }

// The percent goes in without quotes, so "85" becomes a whole number in the JSON and "85.0" a
// fraction.
std::string record(const std::string& code, const std::string& name, const std::string& percent,
                   const std::string& url = "") {
    return R"({"code": ")" + code + R"(", "name": ")" + name + R"(", "status": {"percent": )" + percent +
           R"(}, "contributors": ["Ann", "Ben"], "last_updated": "2025-01-01", "download_url": ")" + url + "\"}";
}

class LanguageDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        // Comes first because the configuration, the folders and the server used by all that
        // follows belong to it.
        env = std::make_unique<LanguagePackEnv>();
        backend = std::make_shared<platform::FakeHotkeyBackend>();
        // The fake must be in place before the hotkeys are loaded and the window is made, so that
        // both find it.
        keypress::set_hotkey_backend(backend);
        keypress::load_hotkeys(true);
        frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", orvane::testing::empty_calendar_days());
        orvane::testing::settle();
        // Set after the window has settled, so what it says while starting does not end up in the
        // tests' lists.
        lm::set_feedback(heard);
    }
    void TearDown() override {
        lm::set_feedback(nullptr);
        // Set-up may stop before the window is made, which leaves frame null.
        if (frame) orvane::testing::close_without_asking(frame);
        keypress::set_hotkey_backend(nullptr);
        // A worker may still be using the server or the folders, so they end, and their queued
        // results are delivered, before env goes.
        lm::pack_workers().wait_idle(std::chrono::seconds(5));
        orvane::testing::pump_events();
        env.reset();
    }

    // A dialog whose first list has arrived.
    ui::LanguageManagerDialog* open(wxWindow* parent = nullptr) {
        auto* dlg = new ui::LanguageManagerDialog(parent ? parent : frame);
        // Refresh is disabled during the fetch and comes back after success and failure alike, so
        // it marks the end of both.
        EXPECT_TRUE(pump_until([dlg] { return dlg->btn_refresh->IsEnabled(); }));
        return dlg;
    }
    static void select(ui::LanguageManagerDialog* dlg, long row) {
        dlg->list_ctrl->SelectRow(static_cast<unsigned>(row));
        wxDataViewEvent event;
        // The handler is called by hand so that the buttons follow the row at once, without
        // waiting for an event.
        dlg->on_item_selected(event);
    }
    static Texts row_texts(ui::LanguageManagerDialog* dlg, long row) {
        Texts out;
        // The five columns are name, code, percent, contributors and state.
        for (int col = 0; col < 5; ++col) out.push_back(dlg->list_ctrl->GetTextValue(static_cast<unsigned>(row), static_cast<unsigned>(col)).utf8_string());
        return out;
    }
    static Texts enabled(ui::LanguageManagerDialog* dlg) {
        Texts out;
        // The labels come out in this fixed order whatever was enabled first, so a test can
        // compare the whole list.
        for (wxButton* b : {dlg->btn_refresh, dlg->btn_help_translate, dlg->btn_download, dlg->btn_close, dlg->btn_reset,
                            dlg->btn_switch, dlg->btn_delete})
            if (b->IsEnabled()) out.push_back(b->GetLabel().utf8_string());
        return out;
    }

    std::unique_ptr<LanguagePackEnv> env;
    std::shared_ptr<platform::FakeHotkeyBackend> backend;
    ui::CalendarFrame* frame = nullptr;
    // Shared with the language manager, which may speak through it after a dialog has gone.
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
    wxCommandEvent click;
};

}  // namespace

TEST_F(LanguageDialogTest, ListShowsThePacksAndTheButtonsFollowTheSelection) {
    // Installed before the list is fetched, so the row for "de" is built with the pack already in
    // its folder.
    env->install("de", kGerman);
    // The percent is shown as the server wrote it, "85%" beside "85.0%". The escape in the French
    // name is part of the JSON and must arrive as a letter.
    env->serve_list(list_of(record("de", "Deutsch", "85") + "," + record("fr", "Fran\\u00e7ais", "85.0")));
    // open() is not used, because the state before the list arrives is checked first.
    auto* dlg = new ui::LanguageManagerDialog(frame);
    EXPECT_EQ(dlg->GetTitle(), "Language Manager");
    EXPECT_EQ(dlg->list_ctrl->GetItemCount(), 0);
    EXPECT_EQ(enabled(dlg), (Texts{"Help Translate!", "Close", "Reset to Default (English)"}));
    ASSERT_TRUE(pump_until([dlg] { return dlg->btn_refresh->IsEnabled(); }));
    EXPECT_EQ(heard->spoken(), (Texts{"Fetching languages from server...", "Language list refreshed. 2 languages available."}));
    EXPECT_EQ(heard->played(), Texts{"info.wav"});
    ASSERT_EQ(dlg->list_ctrl->GetItemCount(), 2);
    EXPECT_EQ(row_texts(dlg, 0), (Texts{"Deutsch", "de", "85%", "Ann, Ben", "Installed"}));
    EXPECT_EQ(row_texts(dlg, 1), (Texts{"Français", "fr", "85.0%", "Ann, Ben", "Not Installed"}));

    select(dlg, 1);
    // "fr" is not installed, so Download is on offer but Switch and Delete stay disabled.
    EXPECT_EQ(enabled(dlg), (Texts{"Refresh List", "Help Translate!", "Download / Update", "Close",
                                   "Reset to Default (English)"}));
    select(dlg, 0);
    // With an installed pack chosen, all seven buttons are enabled.
    EXPECT_EQ(enabled(dlg).size(), 7u);
    dlg->list_ctrl->UnselectAll();
    wxDataViewEvent deselect;
    dlg->on_item_deselected(deselect);
    EXPECT_EQ(enabled(dlg), (Texts{"Refresh List", "Help Translate!", "Close", "Reset to Default (English)"}));

    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    // Shift is held to show that Escape closes the dialog with a modifier too.
    escape.SetShiftDown(true);
    dlg->on_char_hook(escape);
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CLOSE);
    // Deleting removes the dialog at once, while Destroy() could leave it waiting for the event
    // loop.
    delete dlg;
}

TEST_F(LanguageDialogTest, DownloadedPackSwitchesTheWholeWindowAndSaysSoInTheNewLanguage) {
    // The German texts are turned into a catalogue and served at the address that the record below
    // gives for the download.
    env->serve_file("/packs/de.mo", env->catalog(kGerman));
    env->serve_list(list_of(record("de", "Deutsch", "85", env->server.url("/packs/de.mo"))));
    auto* dlg = open();
    select(dlg, 0);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_YES; };
    // Forgets what was said for the first list, so the four lines below belong to the download.
    heard->clear();
    dlg->on_download_click(click);
    // The download ends on a worker, and its success box is the second title. The list is then
    // fetched once more, which gives the last two spoken lines.
    ASSERT_TRUE(pump_until([&] { return user.titles.size() == 2 && dlg->list_ctrl->GetItemCount() == 1; }));
    EXPECT_EQ(user.titles, (Texts{"Confirm Download", "Success"}));
    EXPECT_EQ(user.messages, (Texts{"Download language pack for Deutsch (de)?",
                                    "Language 'Deutsch' has been installed! You can now switch to it."}));
    EXPECT_EQ(heard->spoken(), (Texts{"Downloading Deutsch...", "Successfully downloaded Deutsch.",
                                      "Fetching languages from server...", "Language list refreshed. 1 languages available."}));
    EXPECT_TRUE(fs::exists(env->locales() / "de" / "LC_MESSAGES" / "messages.mo"));
    EXPECT_EQ(row_texts(dlg, 0).back(), "Installed");
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 0) << "the user's row chosen again";
    EXPECT_TRUE(dlg->btn_download->IsEnabled());

    select(dlg, 0);
    heard->clear();
    dlg->on_switch_click(click);
    EXPECT_EQ(config::current_language.get(), "de");
    // The stored language and the one the window was drawn in are separate values, and both must
    // have moved.
    EXPECT_EQ(frame->current_language, "de");
    EXPECT_EQ(frame->date_display_label->GetLabel(), "Aktuelles Datum:");
    EXPECT_EQ(frame->holiday_info_label->GetLabel(), "Ereignisse / Status:");
    EXPECT_EQ(frame->filter_status_label->GetLabel(), "Aktiver Filter:");
    // The menu texts are built into the instructions, so they must have been made again as well.
    EXPECT_NE(frame->instructions_display->GetLabel().utf8_string().find("N:Neue Notiz|Shift+N:Tagebuch"), std::string::npos);
    // One single line is spoken, already in German: the new language's name, then the notice with
    // {percent} replaced by 85 from the list's record.
    EXPECT_EQ(heard->spoken(),
              Texts{"Sprache gewechselt zu Deutsch. Fast fertig! Diese Übersetzung ist zu 85% vollständig."});
    EXPECT_EQ(heard->played(), Texts{"success.wav"});
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    delete dlg;

    // Back to English: the name is said in English, and no notice without an "en" record.
    auto* again = open();
    heard->clear();
    again->on_reset_click(click);
    EXPECT_EQ(config::current_language.get(), "en");
    EXPECT_EQ(frame->date_display_label->GetLabel(), "Current Date:");
    EXPECT_EQ(heard->spoken(), Texts{"Language switched to English"});
    heard->clear();
    again->on_reset_click(click);
    // English is now both stored and in effect, so a second reset has nothing to do and says so.
    EXPECT_EQ(heard->spoken(), Texts{"This language is already active."});
    delete again;
}

TEST_F(LanguageDialogTest, ASwitchThatCannotHappenIsReportedNeverAnnounced) {
    // The third argument is the pack's own information, which gives it the name "Deutsch".
    env->install("de", kGerman, R"({"name": "Deutsch"})");
    env->serve_list(list_of(record("de", "Deutsch", "15") + "," + record("it", "Italiano", "90")));
    // The pack was put in the folder after the configuration was set up, so its list of languages
    // has to be read again.
    config::refresh_available_languages();
    auto* dlg = open();
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_OK; };

    // The pack went away after the list was made.
    fs::remove_all(env->locales() / "de");
    // The row was filled before the folder went, so the buttons still treat the pack as installed.
    // The switch itself has to notice.
    select(dlg, 0);
    heard->clear();
    dlg->on_switch_click(click);
    EXPECT_EQ(config::current_language.get(), "en");
    EXPECT_EQ(heard->spoken(), Texts{"Error: The language 'de' is not installed."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    // A switch that failed must not end the dialog as if it had worked.
    EXPECT_NE(dlg->GetReturnCode(), wxID_OK);

    // A pack that appeared after the table was built is switched to; a very incomplete one warns.
    env->install("de", kGerman, R"({"name": "Deutsch"})");
    heard->clear();
    user.titles.clear();
    // The same dialog and row as before: the switch looks at the folder again and does not go by
    // the state in the table.
    dlg->on_switch_click(click);
    EXPECT_EQ(config::current_language.get(), "de");
    // At 15% the warning also comes as a box, unlike the 85% notice in the test above.
    EXPECT_EQ(user.titles, Texts{"Translation Status"});
    // rfind() with position 0 checks how the line begins. The warning stays in English because the
    // small German catalogue has no entry for it.
    EXPECT_EQ(heard->spoken().at(0).rfind("Sprache gewechselt zu Deutsch. Warning: This translation is very incomplete (15%).", 0),
              0u);
    delete dlg;

    // Over a window that is not the main window the language changes after a restart only.
    config::set_language("en");
    // A plain window has no texts to translate again, so a restart is asked for instead.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other");
    auto* outside = open(other);
    user.titles.clear();
    heard->clear();
    outside->apply_language_change("de");
    EXPECT_EQ(config::current_language.get(), "de");
    EXPECT_EQ(user.titles, Texts{"Restart Required"});
    EXPECT_TRUE(heard->spoken().empty());
    // The dialog goes before its parent, which would otherwise delete it as its child and leave
    // this pointer dangling.
    delete outside;
    other->Destroy();
}

TEST_F(LanguageDialogTest, UninstallRefusesTheActiveLanguageAndRemovesAnother) {
    env->install("de", kGerman);
    env->install("fr", kGerman);
    config::refresh_available_languages();
    config::set_language("de");
    env->serve_list(list_of(record("de", "Deutsch", "85") + "," + record("fr", "Francais", "85")));
    auto* dlg = open();
    ModalResponder user;
    // Captured by reference below, so changing it here and later changes how the next box is
    // answered.
    int answer = wxID_NO;
    user.answer = [&answer](wxDialog*) { return answer; };

    select(dlg, 0);
    heard->clear();
    dlg->on_delete_click(click);
    // The active language is refused outright; the question whether to uninstall does not come up.
    EXPECT_EQ(user.titles, Texts{"Operation Denied"});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    EXPECT_TRUE(fs::exists(env->locales() / "de"));

    select(dlg, 1);
    user.titles.clear();
    heard->clear();
    dlg->on_delete_click(click);  // answered No
    EXPECT_EQ(user.titles, Texts{"Confirm Uninstall"});
    // After No there is neither speech nor any change to the folder.
    EXPECT_TRUE(heard->spoken().empty());
    EXPECT_TRUE(fs::exists(env->locales() / "fr"));

    answer = wxID_YES;
    dlg->on_delete_click(click);
    EXPECT_FALSE(fs::exists(env->locales() / "fr"));
    // Only the first entries are looked at, since the list is fetched again after the removal and
    // adds its own lines.
    EXPECT_EQ(heard->played().at(0), "delete.wav");
    EXPECT_EQ(heard->spoken().at(0), "Francais uninstalled.");
    // The language must also be gone from the configuration's list, not just from the disk.
    EXPECT_FALSE(config::lookup(config::SUPPORTED_LANGUAGES(), std::string("fr")));
    // The list is refilled from the server, which still offers both languages; "fr" now shows as
    // not installed.
    ASSERT_TRUE(pump_until([dlg] { return dlg->list_ctrl->GetItemCount() == 2; }));
    EXPECT_EQ(row_texts(dlg, 1).back(), "Not Installed");
    // The refilled list keeps the user's row chosen, its buttons with it: Download acts at once.
    EXPECT_EQ(dlg->list_ctrl->GetSelectedRow(), 1);
    EXPECT_TRUE(dlg->btn_download->IsEnabled());
    EXPECT_FALSE(dlg->btn_delete->IsEnabled());

    // Nothing chosen: said, never a silent return.
    dlg->list_ctrl->UnselectAll();
    heard->clear();
    // The three handlers that need a row are run in turn through pointers to members, with nothing
    // selected.
    for (auto command : {&ui::LanguageManagerDialog::on_delete_click, &ui::LanguageManagerDialog::on_download_click,
                         &ui::LanguageManagerDialog::on_switch_click})
        (dlg->*command)(click);
    // Three copies of the line, one for each handler.
    EXPECT_EQ(heard->spoken(), Texts(3, "Choose a language in the list first."));
    delete dlg;
}

TEST_F(LanguageDialogTest, FailuresAreToldAndLateResultsLeaveTheClosedDialogAlone) {
    env->serve_list("{}", 500);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_OK; };
    auto* dlg = open();
    EXPECT_EQ(user.titles, Texts{"Error"});
    ASSERT_EQ(user.messages.size(), 1u);
    // The box and the spoken line carry the same reason, with "Error: " set before the spoken one.
    EXPECT_EQ(heard->spoken().back(), "Error: " + user.messages.front());
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    EXPECT_TRUE(dlg->btn_download->IsEnabled());
    delete dlg;

    // Closed before its list arrived: nothing is shown or said for the list.
    env->server.on("GET", "/languages.php",
                   orvane::testing::Reply{.body = list_of(record("de", "Deutsch", "85")),
                                          .delay = std::chrono::milliseconds(300)});
    heard->clear();
    user.titles.clear();
    // Making the dialog starts the fetch, and deleting it straight away leaves the worker with a
    // result for a dialog that is gone. The server's delay of 300 ms makes sure of that order.
    delete new ui::LanguageManagerDialog(frame);
    ASSERT_TRUE(lm::pack_workers().wait_idle(std::chrono::seconds(5)));
    // The late result is handled in this round of events. If it still reached for the dialog, this
    // is where it would go wrong.
    orvane::testing::pump_events();
    EXPECT_EQ(heard->spoken(), Texts{"Fetching languages from server..."});
    EXPECT_TRUE(user.titles.empty());

    // A download that ends after its dialog closed is still told, without a box.
    env->serve_list(list_of(record("de", "Deutsch", "85")));
    env->server.on("GET", "/packs/de.mo",
                   orvane::testing::Reply{.body = env->catalog(kGerman), .delay = std::chrono::milliseconds(300)});
    auto* downloading = open();
    heard->clear();
    // Calling the download directly passes by the question box, so an empty list of titles below
    // means that no box came at all.
    downloading->download_language({.code = "de", .name = "Deutsch", .url = env->server.url("/packs/de.mo")});
    delete downloading;
    ASSERT_TRUE(lm::pack_workers().wait_idle(std::chrono::seconds(5)));
    // An idle worker has finished its work, but its success line is still to come through the
    // event loop.
    ASSERT_TRUE(pump_until([&] { return heard->spoken().size() == 2; }));
    EXPECT_EQ(heard->spoken(), (Texts{"Downloading Deutsch...", "Successfully downloaded Deutsch."}));
    EXPECT_TRUE(user.titles.empty());
    // The pack is installed and known to the configuration even though its dialog was closed
    // before the end.
    EXPECT_TRUE(config::lookup(config::SUPPORTED_LANGUAGES(), std::string("de")));
}

TEST_F(LanguageDialogTest, APackWhoseCatalogueCannotBeUsedIsNeverSwitchedTo) {
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_OK; };
    struct Case {
        // Used in the failure messages to tell the two cases apart.
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // The first file is readable catalogue source, not a compiled one, so it does not start with
    // the number a .mo file must begin with. The second is too short to hold a header at all.
    for (const Case& c : std::vector<Case>{{"plain text", "msgid \"Language switched to\"\nmsgstr \"Zed\"\n", "bad magic number"},
                                           {"empty", "", "file too short"}}) {
        env->install("zz", kGerman, R"({"name": "Zed"})");
        // Only the catalogue is replaced; the pack's folder and information stay, so it is still
        // listed and can be chosen.
        orvane::testing::write_text(env->locales() / "zz" / "LC_MESSAGES" / "messages.mo", c.bytes);
        env->serve_list(list_of(record("zz", "Zed", "80")));
        config::refresh_available_languages();
        // Kept to compare the whole file afterwards: a refused switch must not have written
        // anything to it.
        const std::string ini_before = orvane::testing::read_text(config::CONFIG_FILE.get());
        auto* dlg = open();
        select(dlg, 0);
        heard->clear();
        user.titles.clear();
        dlg->on_switch_click(click);
        EXPECT_EQ(config::current_language.get(), "en") << c.what;
        // The window must not have been translated halfway before the fault was found.
        EXPECT_EQ(frame->current_language, "en") << c.what;
        EXPECT_EQ(orvane::testing::read_text(config::CONFIG_FILE.get()), ini_before) << c.what;
        EXPECT_EQ(heard->spoken(), Texts{std::string("Error: Failed to switch the language: the translation file of "
                                                     "'zz' is damaged: ") + c.reason})
            << c.what;
        EXPECT_EQ(heard->played(), Texts{"error.wav"}) << c.what;
        EXPECT_EQ(user.titles, Texts{"Error"}) << c.what;
        EXPECT_NE(dlg->GetReturnCode(), wxID_OK) << c.what;
        delete dlg;
    }
    // Mended in place, it is switched to.
    env->install("zz", kGerman, R"({"name": "Zed"})");
    // The damaged file was replaced on disk, so its earlier failure must not be remembered against
    // it.
    auto* dlg = open();
    select(dlg, 0);
    dlg->on_switch_click(click);
    EXPECT_EQ(config::current_language.get(), "zz");
    delete dlg;
}

TEST_F(LanguageDialogTest, EveryRecordThatCanBeShownIsListedAndAnUnreadableFolderIsSaid) {
    // Started before the dialog, because unusable records are logged while the list is being read.
    orvane::testing::LogCapture log;
    // This record lacks its contributors, so it cannot fill a row.
    const std::string no_contributors = R"({"code": "xx", "name": "Broken", "status": {"percent": 5}})";
    // The server's list has four entries: de, the broken record, a bare string where an object
    // belongs, and fr.
    env->serve_list(list_of(record("de", "Deutsch", "85") + "," + no_contributors + R"(, "text", )" +
                            record("fr", "Francais", "40", env->server.url("/packs/fr.mo"))));
    env->install("fr", kGerman);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_NO; };
    auto* dlg = open();
    ASSERT_EQ(dlg->list_ctrl->GetItemCount(), 2);
    EXPECT_EQ(row_texts(dlg, 0), (Texts{"Deutsch", "de", "85%", "Ann, Ben", "Not Installed"}));
    EXPECT_EQ(row_texts(dlg, 1), (Texts{"Francais", "fr", "40%", "Ann, Ben", "Installed"}));
    EXPECT_EQ(heard->spoken().back(), "Language list refreshed. 2 languages available.");
    // One log line for each of the two entries left out.
    EXPECT_EQ(log.count("Language list: the record at position"), 2u);
    // The second row acts on its own record, not on the one at its position in the list.
    select(dlg, 1);
    dlg->on_download_click(click);
    // Row 1 of the table stands for the fourth entry of the server's list. Using the row number on
    // that list would have picked the broken record.
    EXPECT_EQ(user.messages, Texts{"Download language pack for Francais (fr)?"});
    delete dlg;

    // A locales "folder" that is a file: the packs are still listed, and the user hears why
    // none shows as installed.
    fs::remove_all(env->locales());
    // A file at this path makes reading the folder fail, which is different from a folder without
    // packs.
    orvane::testing::write_text(env->locales(), "not a folder");
    user.answer = [](wxDialog*) { return wxID_OK; };
    user.titles.clear();
    heard->clear();
    dlg = open();
    EXPECT_EQ(dlg->list_ctrl->GetItemCount(), 2);
    EXPECT_EQ(row_texts(dlg, 1).back(), "Not Installed");
    EXPECT_EQ(user.titles, Texts{"Error"});
    // The check after this reads the second line from the end, so there must be at least two.
    ASSERT_GE(heard->spoken().size(), 2u);
    EXPECT_EQ(heard->spoken().end()[-2], "Language list refreshed. 2 languages available.");
    EXPECT_EQ(heard->spoken().back().rfind("Error: The installed language packs could not be read: ", 0), 0u);
    // The reason given by the system must be part of the line; the rest of its wording is left
    // open.
    EXPECT_NE(heard->spoken().back().find("Not a directory"), std::string::npos);
    delete dlg;
}

// Another copy of the program stored German; a save here took it in while the texts stayed
// English: German is switched to, not "already active", and English too is chosen again, also
// with nothing saved here since.
TEST_F(LanguageDialogTest, ALanguageStoredByAnotherCopyIsSwitchedTo) {
    env->install("de", kGerman, R"({"name": "Deutsch"})");
    env->serve_list(list_of(record("de", "Deutsch", "100")));
    config::refresh_available_languages();
    // Makes sure the file holds a "language = en" line, which the lambda below replaces.
    ASSERT_TRUE(config::save_config());
    auto store_german_elsewhere = [] {
        std::string text = orvane::testing::read_text(config::CONFIG_FILE.get());
        // 13 is the length of "language = en". If the line were missing, find() would give npos
        // and replace() would throw.
        text.replace(text.find("language = en"), 13, "language = de");
        orvane::testing::write_text(config::CONFIG_FILE.get(), text);
    };
    store_german_elsewhere();
    // Saving the volume also takes in what the file holds, which moves the stored language to "de"
    // without changing the texts.
    ASSERT_TRUE(config::set_sound_volume(0.6));
    ASSERT_EQ(config::current_language.get(), "de");
    // The stored language and the one in effect now differ; comparing the choice with the stored
    // one alone would wrongly report it as active.
    ASSERT_EQ(config::active_language(), "en");

    auto* dlg = open();
    select(dlg, 0);
    heard->clear();
    dlg->on_switch_click(click);
    ASSERT_EQ(heard->spoken().size(), 1u);
    // Just the beginning is checked; what may follow about the state of the translation is left
    // open.
    EXPECT_EQ(heard->spoken()[0].rfind("Sprache gewechselt zu Deutsch", 0), 0u) << heard->spoken()[0];
    EXPECT_EQ(frame->date_display_label->GetLabel(), "Aktuelles Datum:");
    delete dlg;

    // The other way: English in effect over a German stored elsewhere is stored again.
    config::set_language("en");
    // With true, the save here has already taken German into memory. With false, German stands
    // only in the file, while memory still says English.
    for (bool saved_here : {true, false}) {
        store_german_elsewhere();
        if (saved_here) { ASSERT_TRUE(config::set_sound_volume(0.7)); }
        auto* again = open();
        heard->clear();
        again->on_reset_click(click);
        EXPECT_EQ(heard->spoken(), Texts{"Language switched to English"}) << saved_here;
        // The line break in the search text makes sure the value ends after "en".
        EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("language = en\r\n"), std::string::npos)
            << saved_here;
        delete again;
    }
}
