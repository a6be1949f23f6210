// The sound-pack manager against a fake product service: the list and its statuses, the
// buttons that follow the selection, downloads good and hostile, applying and deleting packs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/dataview.h>
#include <wx/srchctrl.h>
#include <wx/textctrl.h>

#include "common/installation.h"
#include "config/config.h"
#include "fake_feedback.h"
#include "fake_server.h"
#include "feedback/sound_theme_manager.h"
#include "feedback/sounds.h"
#include "modal_responder.h"
#include "settings/sound_packs.h"
#include "sound_files.h"
#include "test_env.h"
#include "ui/core/accessibility.h"
#include "ui/settings/settings_feedback.h"
#include "ui/sounds/sound_manager_dialog.h"
#include "wx_env.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace stm = orvane::sound_theme_manager;
namespace sm = orvane::sound_manager;
using orvane::testing::FakeServer;
using orvane::testing::ModalResponder;
using orvane::testing::pump_until;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
using Texts = std::vector<std::string>;

namespace {

// Each test gets its own home folder, server and recorder. Tests set the server's answers with
// list() or server.on(), open the manager, act as the user through select() and click(), and then
// compare what was said, played, shown and written.
class SoundManager : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        // The service address is only known once the server member exists, and it must be in the
        // installation settings before a manager asks for its list.
        installation.emplace(home.root() / "installation.json",
                             R"({"WEB_SERVICE_URL": ")" + server.url("") + R"("})");
        config::setup();
        sounds::setup();
        ASSERT_TRUE(sounds::initialize_sounds());
        dir = stm::get_sounds_dir();
        ui::settings_ui::set_feedback(heard);
        parent = new wxFrame(nullptr, wxID_ANY, "main");
        // The archive holds one sound. Its arguments, 0.05 and 777, are used again in the applying
        // test to recognise that this pack's sound is the one in effect.
        pack = orvane::testing::make_theme_archive(home.root(), {{"success.wav", orvane::testing::make_wav(0.05, 777)}});
        server.on("GET", "/packs/rain.orv", Reply{200, pack, "application/octet-stream"});
    }
    void TearDown() override {
        // A null parent means SetUp ended before the window was made, so there is no window, hook
        // or download to clear up.
        if (!parent) return;
        if (dialog) dialog->Destroy();
        // A download a test left on its way ends here, installing nothing.
        if (auto left = sm::download_under_way()) {
            left->way.withdraw();
            sm::download_ended(left);
        }
        parent->Destroy();
        orvane::testing::pump_events();
        ui::settings_ui::set_feedback(nullptr);
        sounds::shutdown();
        server.stop();
    }
    // Takes a JSON array and wraps it in the object the manager expects. It sets the answer for
    // later requests; a list already shown changes only when it is fetched again.
    void list(const std::string& packs_json) {
        server.on("GET", "/sounds.php", Reply{200, R"({"soundpacks": )" + packs_json + "}"});
    }
    // Opens the manager and waits for its first list to arrive.
    ui::SoundManagerDialog* open() {
        dialog = new ui::SoundManagerDialog(parent);
        settle();
        return dialog;
    }
    // Waits until no list request is under way.
    void settle() {
        // The refresh button is the sign of a running request: disabled while one is under way and
        // enabled once its answer, good or bad, has been handled.
        EXPECT_TRUE(pump_until([&] { return dialog->btn_refresh->IsEnabled(); }));
    }
    // As the user selects a row (the native list reports only the user's own selections).
    void select(long row) {
        dialog->list_ctrl->SelectRow(static_cast<unsigned>(row));
        // The event names no row, so the handler has to work from the list's own selection, which
        // was set just before.
        wxDataViewEvent event;
        dialog->on_item_selected(event);
    }
    Texts row(long at) {
        Texts out;
        // The columns are name, author, downloads and status, so at(3) in the tests is the status.
        for (unsigned col = 0; col < 4; ++col)
            out.push_back(dialog->list_ctrl->GetTextValue(static_cast<unsigned>(at), col).utf8_string());
        return out;
    }
    std::string buttons() {
        std::string s;
        // One digit for each button in the order download, apply, delete. For example, "110" means
        // that the pack can be downloaded and applied but not deleted.
        for (wxButton* b : {dialog->btn_download, dialog->btn_apply, dialog->btn_delete}) s += b->IsEnabled() ? "1" : "0";
        return s;
    }
    // The event goes straight to the button's handler, which runs before this returns. A disabled
    // button is not held back here, so tests check IsEnabled() or buttons() where that matters.
    void click(wxButton* b) {
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    void escape() {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        dialog->GetEventHandler()->ProcessEvent(key);
    }
    // A pack whose body comes a byte at a time, as from a failing line.
    void trickle(const std::string& path) {
        // One byte every 100 ms is ten bytes a second. A pack of 8 KB would need over 13 minutes,
        // so a trickling download is still under way whenever a test looks at it.
        server.on("GET", path, Reply{.status = 200, .body = pack, .content_type = "application/octet-stream",
                                     .trickle_block = 1, .trickle_every = std::chrono::milliseconds(100)});
    }
    // Confirms the download of the chosen row.
    void download_chosen(ModalResponder& user) {
        // The answer stays set on the caller's responder, which therefore also answers the boxes
        // that come later, such as the one at the end of the download.
        user.answer = [](wxDialog*) { return wxID_YES; };
        click(dialog->btn_download);
    }
    // The list of kPacks with Rain and Wind in the sounds folder.
    void open_with_rain_and_wind_installed();
    // Looks for the whole text, not a part of it, at any place among the spoken lines.
    bool said(const std::string& text) const {
        const Texts all = heard->spoken();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // The order of these fields matters. The installation settings are written into home and name
    // the server, so they are declared after both and are destroyed before them.
    orvane::testing::TempHome home;
    FakeServer server;
    std::optional<orvane::testing::InstallationSettings> installation;
    std::shared_ptr<orvane::testing::FakeFeedback> heard = std::make_shared<orvane::testing::FakeFeedback>();
    wxFrame* parent = nullptr;
    // A test that destroys the dialog itself must set this back to null, or TearDown would call
    // Destroy on it a second time.
    ui::SoundManagerDialog* dialog = nullptr;
    fs::path dir;
    std::string pack;
};

// Each entry stands for one case: a full one, one without a description, one with the file name of
// the default theme, and an empty one whose columns must be filled with defaults.
const char* kPacks = R"([
    {"name": "Rain", "filename": "rain.orv", "author": "Ann", "downloads": 250, "description": "Soft rain.",
     "download_url": "PACK_URL"},
    {"name": "Wind", "filename": "wind.orv", "author": "Bo", "downloads": 3, "download_url": "x"},
    {"name": "Built-in", "filename": "default.orv", "download_url": "x"},
    {}
])";

std::string packs_with(const std::string& url) {
    std::string s = kPacks;
    // The 8 is the length of "PACK_URL". Only the first entry holds that mark, so only Rain gets a
    // usable address.
    s.replace(s.find("PACK_URL"), 8, url);
    return s;
}

void SoundManager::open_with_rain_and_wind_installed() {
    // The files must be there before the manager opens, because the statuses are worked out when
    // the list is filled. The address "x" is enough, as the tests that use this download nothing.
    write_text(dir / "rain.orv", pack);
    write_text(dir / "wind.orv", pack);
    list(packs_with("x"));
    open();
}

}  // namespace

TEST_F(SoundManager, ListsThePacksWithTheirStatusAndTheButtonsFollowTheSelection) {
    // Only Wind is in the sounds folder, which gives the list both installed and missing packs.
    write_text(dir / "wind.orv", pack);
    list(packs_with(server.url("/packs/rain.orv")));
    open();
    EXPECT_EQ(server.requests().at(0).target, "/sounds.php?format=json&sort=newest");
    ASSERT_EQ(dialog->list_ctrl->GetItemCount(), 4);
    EXPECT_EQ(row(0), (Texts{"Rain", "Ann", "250", "Not Installed"}));
    EXPECT_EQ(row(1), (Texts{"Wind", "Bo", "3", "Installed"}));
    // The name comes from the entry, while the missing author and count become "Unknown" and "0".
    // It is "Active" because default.orv is the theme in use from the start.
    EXPECT_EQ(row(2), (Texts{"Built-in", "Unknown", "0", "Active"}));
    EXPECT_EQ(row(3), (Texts{"Unknown", "Unknown", "0", "Not Installed"}));
    EXPECT_EQ(heard->spoken(),
              (Texts{"Fetching soundpacks from server...", "Soundpack list refreshed. 4 packs available."}));
    EXPECT_EQ(heard->played(), Texts{"info.wav"});
    // The manager opens with its first row chosen.
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 0);
    EXPECT_EQ(buttons(), "100");

    // Download stays enabled for each row. Wind is installed but not active, so all three buttons
    // work, "111". The default theme can be applied but not deleted, "110". Packs that are not
    // installed can only be downloaded, "100".
    const struct {
        long row;
        std::string buttons, description;
    } cases[] = {{0, "100", "Soft rain."}, {1, "111", "No description."}, {2, "110", "No description."},
                 {3, "100", "No description."}};
    for (const auto& c : cases) {
        select(c.row);
        EXPECT_EQ(buttons(), c.buttons) << c.row;
        EXPECT_EQ(dialog->desc_text->GetValue().utf8_string(), c.description);
    }
    // Clearing the selection from code does not tell the dialog, so its handler is called by hand,
    // as select() does for a chosen row.
    dialog->list_ctrl->UnselectAll();
    wxDataViewEvent deselected;
    dialog->on_item_deselected(deselected);
    EXPECT_EQ(buttons(), "000");
    EXPECT_EQ(dialog->desc_text->GetValue(), "");

    // A new search and sort ask again, with the text as typed.
    dialog->search_ctrl->SetValue("rock & roll");
    // The fourth entry of the sort box is the one sent as sort=za.
    dialog->sort_combo->SetSelection(3);
    wxCommandEvent pick(wxEVT_CHOICE, dialog->sort_combo->GetId());
    dialog->sort_combo->GetEventHandler()->ProcessEvent(pick);
    settle();
    // Spaces become %20 and the ampersand %26. Sent as it is, the "&" would end the search text
    // after "rock " and begin another parameter.
    EXPECT_EQ(server.requests().back().target, "/sounds.php?format=json&sort=za&q=rock%20%26%20roll");

    // A screen reader reads these names out, so none of the four controls may be without one.
    for (wxWindow* w : std::initializer_list<wxWindow*>{dialog->search_ctrl, dialog->sort_combo, dialog->list_ctrl,
                                                        dialog->desc_text})
        EXPECT_FALSE(ui::get_accessible_name(w).empty());
}

TEST_F(SoundManager, FailedListsAreToldWithTheErrorSoundAndABox) {
    // The first three cases keep the fixture's service and vary its answer. The last two change
    // the service address, and that setting stays for the cases after them, so they have to come
    // last.
    const struct {
        std::optional<std::string> service;  // the installation setting, when changed
        Reply reply;
        std::string message;
    } cases[] = {
        {std::nullopt, Reply{404, ""}, "Server endpoint 'sounds.php' not found."},
        {std::nullopt, Reply{500, "boom"}, "the server answered with status 500"},
        {std::nullopt, Reply{200, "[1, 2]"}, "the server's answer is not a JSON object"},
        {std::string(""), Reply{200, "{}"}, "The sound-pack service is not configured."},
        {std::string("http://sounds.example.org"), Reply{200, "{}"}, "The sound-pack service is not configured."},
    };
    for (const auto& c : cases) {
        if (c.service) installation.emplace(home.root() / "installation.json", R"({"WEB_SERVICE_URL": ")" + *c.service + R"("})");
        server.on("GET", "/sounds.php", c.reply);
        heard->clear();
        // The responder must exist before open(), because the error box appears while open() is
        // still waiting for the list.
        ModalResponder user;
        open();
        EXPECT_EQ(user.messages, Texts{c.message});
        EXPECT_EQ(user.titles, Texts{"Error"});
        // The last line is compared, since the line about fetching the list was spoken before it.
        EXPECT_EQ(heard->spoken().back(), "Error: " + c.message);
        EXPECT_EQ(heard->played(), Texts{"error.wav"});
        EXPECT_TRUE(dialog->btn_download->IsEnabled());
        EXPECT_EQ(dialog->list_ctrl->GetItemCount(), 0);
        dialog->Destroy();
        dialog = nullptr;
    }
}

TEST_F(SoundManager, ADownloadInstallsThePackAndTheListShowsItInstalled) {
    list(packs_with(server.url("/packs/rain.orv")));
    open();
    select(0);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_YES; };
    heard->clear();
    click(dialog->btn_download);
    // click() returns while the download is still running, and by then the same button has become
    // the one that cancels it.
    EXPECT_EQ(dialog->btn_download->GetLabel(), "Cancel Download");
    // The first box asks whether to download and the second reports the end, so two titles mean
    // that the download is over. settle() then waits for the list that is fetched after it.
    ASSERT_TRUE(pump_until([&] { return user.titles.size() == 2; }));
    settle();
    EXPECT_EQ(user.messages, (Texts{"Download soundpack 'Rain'?", "Soundpack 'Rain' installed! You can now apply it."}));
    EXPECT_EQ(read_text(dir / "rain.orv"), pack);
    EXPECT_EQ(heard->spoken(), (Texts{"Downloading Rain...", "Successfully downloaded Rain.",
                                      "Fetching soundpacks from server...", "Soundpack list refreshed. 4 packs available."}));
    EXPECT_EQ(heard->played(), (Texts{"success.wav", "info.wav"}));
    EXPECT_EQ(row(0).at(3), "Installed");
    EXPECT_EQ(dialog->btn_download->GetLabel(), "Download");
    // The downloaded pack's row is chosen again, ready to be applied.
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 0);
    // The current item is where the keyboard stands, which the list keeps apart from the selected
    // row. Both must return to the pack, or the arrow keys would start from another place.
    EXPECT_EQ(dialog->list_ctrl->GetCurrentItem(), dialog->list_ctrl->RowToItem(0));
    EXPECT_EQ(dialog->desc_text->GetValue(), "Soft rain.");
    EXPECT_EQ(buttons(), "111");
}

TEST_F(SoundManager, TheDownloadedPackOfFiveIsTheOneChosenAndApplied) {
    std::string packs = "[";
    // The file name is the pack's name with ".orv" added, and all five share one address. A comma
    // is put in front of every entry but the first, when packs is still just "[".
    for (const char* name : {"Birdsong", "Plain", "Rain", "Wind", "Chimes"})
        packs += std::string(packs.size() > 1 ? ", " : "") + R"({"name": ")" + name + R"(", "filename": ")" + name +
                 R"(.orv", "download_url": ")" + server.url("/packs/rain.orv") + R"("})";
    list(packs + "]");
    open();
    // Row 3 is neither the first nor the last, so a list that fell back to its first row after the
    // refresh would be noticed.
    select(3);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_YES; };
    click(dialog->btn_download);
    ASSERT_TRUE(pump_until([&] { return user.titles.size() == 2; }));
    settle();
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 3);
    EXPECT_EQ(row(3), (Texts{"Wind", "Unknown", "0", "Installed"}));
    // No row is selected again before this click. It must act on the row that the dialog chose by
    // itself after the download.
    click(dialog->btn_apply);
    settle();
    EXPECT_EQ(config::SOUND_THEME.get(), "Wind.orv");
    EXPECT_EQ(row(3).at(3), "Active");
}

TEST_F(SoundManager, AThemeOfTheSameNameIsReplacedOnlyWhenTheUserSaysSo) {
    write_text(dir / "rain.orv", "the user's own");
    list(packs_with(server.url("/packs/rain.orv")));
    open();
    // The refusal comes first because it leaves the user's file as it was, so the second round
    // meets the same question.
    for (int answer : {wxID_NO, wxID_YES}) {
        select(0);
        ModalResponder user;
        user.answer = [&](wxDialog*) { return answer; };
        const size_t requests = server.request_count();
        click(dialog->btn_download);
        // After No there is only the one box, and waiting for a second would run into the time
        // limit.
        if (answer == wxID_YES) { ASSERT_TRUE(pump_until([&] { return user.titles.size() == 2; })); }
        settle();
        EXPECT_EQ(user.titles.front(), "Confirm Replace");
        EXPECT_EQ(user.messages.front(),
                  "A theme named 'rain.orv' is already in your sounds folder. Replace it with the soundpack 'Rain'?");
        // Refusing must not even send a request; the file is fetched only after a Yes.
        EXPECT_EQ(server.request_count() > requests, answer == wxID_YES);
        EXPECT_EQ(read_text(dir / "rain.orv"), answer == wxID_YES ? pack : "the user's own");
    }
}

TEST_F(SoundManager, AHostilePackIsRefusedAndNothingIsWritten) {
    write_text(dir / "rain.orv", "kept");
    server.on("GET", "/packs/html", Reply{200, "<html>a page</html>", "text/html"});
    // The first four entries are refused for their file names: a path out of the folder, an ending
    // in capitals, a drive prefix and the name of the default theme. The last two have acceptable
    // names but bring a web page and a missing file.
    list(R"([{"name": "Up", "filename": "../up.orv", "download_url": "PACK"},
             {"name": "Caps", "filename": "caps.ORV", "download_url": "PACK"},
             {"name": "Drive", "filename": "C:x.orv", "download_url": "PACK"},
             {"name": "Base", "filename": "default.orv", "download_url": "PACK"},
             {"name": "Page", "filename": "rain.orv", "download_url": ")" + server.url("/packs/html") + R"("},
             {"name": "Gone", "filename": "gone.orv", "download_url": ")" + server.url("/packs/missing") + R"("}])");
    open();
    const std::string builtin = read_text(dir / stm::DEFAULT_THEME_FILENAME);
    // The number of boxes tells how far a case gets. One box is a refusal before any question or
    // request. Two are the question, answered Yes, and then the failure of the download.
    const struct {
        long row;
        Texts boxes;
    } cases[] = {
        {0, {"Invalid file format. Must be .orv"}},
        {1, {"Invalid file format. Must be .orv"}},
        {2, {"Invalid file format. Must be .orv"}},
        {3, {"A sound pack cannot replace the default theme."}},
        {4, {"A theme named 'rain.orv' is already in your sounds folder. Replace it with the soundpack 'Page'?",
             "the download is not a sound theme"}},
        {5, {"Download soundpack 'Gone'?", "the server answered with status 404"}},
    };
    for (const auto& c : cases) {
        select(c.row);
        ModalResponder user;
        user.answer = [](wxDialog*) { return wxID_YES; };
        const size_t requests = server.request_count();
        click(dialog->btn_download);
        ASSERT_TRUE(pump_until([&] { return user.messages.size() == c.boxes.size(); })) << c.row;
        // Events still waiting are run before comparing, so that a box too many would be seen.
        orvane::testing::pump_events();
        EXPECT_EQ(user.messages, c.boxes) << c.row;
        EXPECT_EQ(server.request_count() > requests, c.boxes.size() == 2) << c.row;
        EXPECT_TRUE(dialog->btn_download->IsEnabled());
    }
    EXPECT_EQ(read_text(dir / "rain.orv"), "kept");
    EXPECT_EQ(read_text(dir / stm::DEFAULT_THEME_FILENAME), builtin);
    // "../up.orv" taken literally would land one level above the sounds folder, so that is where
    // this looks.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "up.orv"));
    EXPECT_FALSE(fs::exists(dir / "gone.orv"));
}

TEST_F(SoundManager, ApplyingMakesThePackActiveAndDeletingRemovesIt) {
    open_with_rain_and_wind_installed();
    select(0);
    heard->clear();
    click(dialog->btn_apply);
    settle();
    EXPECT_EQ(config::SOUND_THEME.get(), "rain.orv");
    // The choice must also be in the file, not only in memory, or it would be lost at the next
    // start.
    EXPECT_NE(read_text(config::CONFIG_FILE.get()).find("theme = rain.orv"), std::string::npos);
    // Only the first line and sound belong to applying; the refreshed list adds its own after
    // them.
    EXPECT_EQ(heard->spoken().front(), "Soundpack applied successfully.");
    EXPECT_EQ(heard->played().front(), "success.wav");
    EXPECT_EQ(row(0).at(3), "Active");
    // The pack's own success sound is what the program now plays.
    EXPECT_EQ(sounds::get_theme_sound_data("success.wav"), orvane::testing::make_wav(0.05, 777));

    // The refusal comes first, so that Wind is still there for the second round. The row is
    // selected anew in each round, as Rain was the chosen one before.
    for (int answer : {wxNO, wxYES}) {
        select(1);
        heard->clear();
        ModalResponder user;
        user.answer = [&](wxDialog*) { return answer == wxYES ? wxID_YES : wxID_NO; };
        click(dialog->btn_delete);
        settle();
        EXPECT_EQ(user.messages, Texts{"Are you sure you want to delete 'Wind'?"});
        EXPECT_EQ(fs::exists(dir / "wind.orv"), answer == wxNO);
        if (answer == wxYES) {
            EXPECT_EQ(heard->played().front(), "delete.wav");
            EXPECT_EQ(heard->spoken().front(), "Theme deleted successfully.");
            EXPECT_EQ(row(1).at(3), "Not Installed");
        } else {
            // After a No the list is not fetched again either, since that would have been spoken.
            EXPECT_TRUE(heard->spoken().empty());
        }
    }
    // Deleting a pack that is not in use leaves the active theme alone.
    EXPECT_EQ(config::SOUND_THEME.get(), "rain.orv");
}

TEST_F(SoundManager, APackThatCannotBeStoredIsNotAppliedAndSaidSo) {
    write_text(dir / "rain.orv", pack);
    list(packs_with("x"));
    open();
    select(0);
    // A folder where config.ini must go makes every save fail.
    fs::remove(config::CONFIG_FILE.get());
    // The folder inside makes the blocking folder non-empty, so it cannot simply be removed or
    // replaced like an empty one.
    fs::create_directories(config::CONFIG_FILE.get() / "blocked");
    // Kept for comparison: a pack whose choice could not be stored must not be heard either.
    const auto before = sounds::get_theme_sound_data("success.wav");
    heard->clear();
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_OK; };
    click(dialog->btn_apply);
    const std::string said = "The settings could not be saved. The previous settings stay in effect.";
    EXPECT_EQ(user.messages, Texts{said});
    EXPECT_EQ(heard->spoken(), Texts{"Error: " + said});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    EXPECT_EQ(config::SOUND_THEME.get(), stm::DEFAULT_THEME_FILENAME);
    EXPECT_TRUE(sounds::get_theme_sound_data("success.wav") == before);  // the built-in theme still sounds
}

TEST_F(SoundManager, EscapeClosesAndALateAnswerFindsNoWindow) {
    // The answer is held back for 300 ms, and events are later run for 600 ms, so it arrives after
    // the dialog was closed. The dialog is made without open(), which would have waited for that
    // answer.
    server.on("GET", "/sounds.php", Reply{.status = 200, .body = "{}", .delay = std::chrono::milliseconds(300)});
    dialog = new ui::SoundManagerDialog(parent);
    dialog->Show();
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    dialog->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CLOSE);
    // The answer comes while the closed window still waits to be deleted.
    orvane::testing::pump_until([] { return false; }, std::chrono::milliseconds(600));
    // Destroyed only after the late answer has come, because the test is about a dialog that is
    // closed but still exists.
    dialog->Destroy();
    dialog = nullptr;
    // The one line is from the opening. A late answer that was still handled would have added a
    // result or an error.
    EXPECT_EQ(heard->spoken(), Texts{"Fetching soundpacks from server..."});
}

TEST_F(SoundManager, APackWhoseArchiveIsGoneOrDamagedIsNotApplied) {
    const struct {
        const char* what;
        std::optional<std::string> archive;  // nothing: removed since the list was filled
        std::string box;
    } cases[] = {
        {"removed", std::nullopt, "Theme not found."},
        {"damaged", std::string("no theme"), "The soundpack file rain.orv cannot be read as a sound theme."},
    };
    for (const auto& c : cases) {
        write_text(dir / "rain.orv", pack);
        list(packs_with("x"));
        open();
        // The archive is changed only after open(), so the list still shows the pack as installed
        // and applying has to find out for itself.
        if (c.archive) write_text(dir / "rain.orv", *c.archive);
        else fs::remove(dir / "rain.orv");
        select(0);
        heard->clear();
        ModalResponder user;
        user.answer = [](wxDialog*) { return wxID_OK; };
        click(dialog->btn_apply);
        EXPECT_EQ(user.messages, Texts{c.box}) << c.what;
        EXPECT_EQ(heard->spoken(), Texts{"Error: " + c.box}) << c.what;
        EXPECT_EQ(heard->played(), Texts{"error.wav"}) << c.what;
        EXPECT_EQ(config::SOUND_THEME.get(), stm::DEFAULT_THEME_FILENAME) << c.what;
        // If nothing has been saved yet there is no file to read. If there is one, it must not
        // name the refused pack.
        if (fs::exists(config::CONFIG_FILE.get())) {
            EXPECT_EQ(read_text(config::CONFIG_FILE.get()).find("rain.orv"), std::string::npos) << c.what;
        }
        dialog->Destroy();
        dialog = nullptr;
        // Destroy may delete the window only later, when events are handled. Running them here
        // finishes the old dialog before the next case opens its own.
        orvane::testing::pump_events();
    }
}

TEST_F(SoundManager, ATricklingDownloadIsHeardAndEscapeWithdrawsIt) {
    trickle("/packs/rain.orv");
    list(packs_with(server.url("/packs/rain.orv")));
    open();
    // Must be set before the download starts. At one byte every 100 ms, a 300 ms interval brings
    // about three new bytes between two progress lines.
    dialog->progress_every = std::chrono::milliseconds(300);
    heard->clear();
    ModalResponder user;
    download_chosen(user);
    const std::string start = "Downloading Rain...";
    const std::string progress = "Downloading Rain: ";
    // Two progress lines are awaited, since a single one would not show that the report is
    // repeated.
    ASSERT_TRUE(pump_until([&] {
        const Texts all = heard->spoken();
        return std::count_if(all.begin(), all.end(), [&](const std::string& t) { return t.rfind(progress, 0) == 0; }) >= 2;
    }));
    const Texts all = heard->spoken();
    EXPECT_EQ(all.front(), start);
    // "Downloading Rain: 3 bytes of 8 KB received.": what has come, of how much.
    EXPECT_NE(all.at(1).find(" of "), std::string::npos) << all.at(1);
    EXPECT_NE(all.at(1).find("received."), std::string::npos) << all.at(1);

    heard->clear();
    escape();
    EXPECT_NE(dialog->GetReturnCode(), wxID_CLOSE) << "the first Escape withdraws the download, not the manager";
    EXPECT_EQ(heard->spoken(), Texts{"The download of Rain was cancelled. Nothing was installed."});
    EXPECT_EQ(dialog->btn_download->GetLabel(), "Download");
    // The place is free at once, without waiting for the server to stop sending, which is why
    // another download can begin straight afterwards.
    EXPECT_EQ(sm::download_under_way(), nullptr);
    // Waits five progress intervals, time enough for a late end of the withdrawn download to show
    // itself.
    orvane::testing::pump_until([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(dir / "rain.orv"));
    for (const std::string& text : heard->spoken()) {
        if (text.rfind(progress, 0) == 0) continue;
        EXPECT_EQ(text, "The download of Rain was cancelled. Nothing was installed.") << "no end after the withdrawal";
    }
    // Only the question from the start was shown: withdrawing is spoken and opens no box.
    EXPECT_EQ(user.titles, Texts{"Confirm Download"});

    // Withdrawn, the next download begins at once; the manager's Cancel Download withdraws it too.
    download_chosen(user);
    EXPECT_EQ(dialog->btn_download->GetLabel(), "Cancel Download");
    heard->clear();
    click(dialog->btn_download);
    EXPECT_EQ(heard->spoken(), Texts{"The download of Rain was cancelled. Nothing was installed."});
    // With no download left to withdraw, the same key now closes the manager.
    escape();
    EXPECT_EQ(dialog->GetReturnCode(), wxID_CLOSE);
}

TEST_F(SoundManager, OneDownloadAtATimeAcrossTheManagersOpeningsAndItsEndIsSaid) {
    trickle("/packs/slow.orv");
    list(R"([{"name": "Trickle", "filename": "trickle.orv", "download_url": ")" + server.url("/packs/slow.orv") +
         R"("}, {"name": "Rain", "filename": "rain.orv", "download_url": ")" + server.url("/packs/rain.orv") + R"("}])");
    open();
    ModalResponder user;
    download_chosen(user);
    // The download is kept by the sound_manager module and not by the dialog, so it can outlive
    // the window and be found by the next one.
    ASSERT_NE(sm::download_under_way(), nullptr);
    // Closed with Close: the download goes on, and that is said.
    heard->clear();
    click(dialog->btn_close);
    dialog->Destroy();
    dialog = nullptr;
    // This is a notice and not ordinary speech, as the window that would speak is closing.
    EXPECT_EQ(heard->notices(), Texts{"The soundpack 'Trickle' goes on downloading; its end will be said."});

    // Opened again: it says so and offers to stop it, never a second download.
    heard->clear();
    open();
    // The number of bytes depends on timing, so a pattern stands in for it. It also fixes the
    // grammar: "1 byte" in the singular and other counts with "bytes".
    EXPECT_TRUE(std::regex_match(heard->spoken().front(),
                                 std::regex("The soundpack 'Trickle' is still downloading: ([0-9]+ bytes|1 byte|0 bytes) "
                                            "of [0-9]+ KB received\\. Press Escape or Cancel Download to stop it\\.")))
        << heard->spoken().front();
    EXPECT_EQ(dialog->btn_download->GetLabel(), "Cancel Download");
    // Rain's row is chosen on purpose. While Trickle is downloading, the button withdraws Trickle
    // whatever row is selected, and the count of requests shows that nothing was fetched.
    select(1);
    const size_t requests = server.request_count();
    click(dialog->btn_download);
    EXPECT_EQ(server.request_count(), requests) << "Rain is not fetched beside Trickle";
    EXPECT_TRUE(said("The download of Trickle was cancelled. Nothing was installed."));

    // A download whose manager closed says its end on its own.
    server.on("GET", "/packs/rain.orv",
              Reply{.status = 200, .body = pack, .content_type = "application/octet-stream",
                    .delay = std::chrono::milliseconds(300)});
    download_chosen(user);
    // Row 1 is still selected, so this is Rain. Its answer is delayed by 300 ms, which leaves time
    // to close the manager before the download ends.
    ASSERT_EQ(sm::download_under_way()->name, "Rain");
    click(dialog->btn_close);
    dialog->Destroy();
    dialog = nullptr;
    // Drops the notice that the download goes on, so the next one to arrive is the one about its
    // end.
    heard->clear();
    ASSERT_TRUE(pump_until([&] { return !heard->notices().empty(); }));
    EXPECT_EQ(heard->notices(),
              Texts{"Soundpack 'Rain' is downloaded and installed. You can now apply it in the Soundpack Manager."});
    EXPECT_TRUE(read_text(dir / "rain.orv") == pack);
    EXPECT_FALSE(fs::exists(dir / "trickle.orv"));
}

TEST_F(SoundManager, TheChosenRowStaysChosenAfterEveryActAndACommandWithoutOneSaysSo) {
    open_with_rain_and_wind_installed();
    dialog->Show();
    select(1);
    // Apply: the list comes again, with Wind still chosen and focused.
    click(dialog->btn_apply);
    settle();
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 1);
    EXPECT_EQ(row(1).at(3), "Active");
    // Delete Rain: its row stays chosen, now not installed.
    select(0);
    ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_YES; };
    click(dialog->btn_delete);
    settle();
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 0);
    EXPECT_EQ(row(0).at(3), "Not Installed");
    EXPECT_EQ(buttons(), "100");
    // A list that no longer holds the pack the user was on: the row at its place, said.
    list(R"([{"name": "Hail", "filename": "hail.orv"}, {"name": "Wind", "filename": "wind.orv"}])");
    heard->clear();
    // Rain was chosen in row 0 and is missing from the new list, so the choice falls to Hail,
    // which now has that row. As the user did not pick it, its name is said.
    dialog->fetch_soundpacks();
    settle();
    EXPECT_EQ(dialog->list_ctrl->GetSelectedRow(), 0);
    EXPECT_TRUE(said("Hail is chosen.")) << heard->spoken().back();

    // A list that failed leaves no row: each command says so.
    server.on("GET", "/sounds.php", Reply{500, "boom"});
    // The failed list brings up an error box, which needs an OK here instead of the earlier Yes.
    user.answer = [](wxDialog*) { return wxID_OK; };
    dialog->fetch_soundpacks();
    settle();
    // With no row selected, each handler must stop at its first check: one spoken line, one error
    // sound and no question. The recorder is cleared for each button so that the lines do not add
    // up.
    for (wxButton* b : {dialog->btn_download, dialog->btn_apply, dialog->btn_delete}) {
        heard->clear();
        wxCommandEvent e(wxEVT_BUTTON, b->GetId());
        if (b == dialog->btn_download) dialog->on_download_click(e);
        if (b == dialog->btn_apply) dialog->on_apply_click(e);
        if (b == dialog->btn_delete) dialog->on_delete_click(e);
        EXPECT_EQ(heard->spoken(), Texts{"Choose a soundpack in the list first."});
        EXPECT_EQ(heard->played(), Texts{"error.wav"});
    }
}
