// The observatory dialog under the test display, its services a fake NASA: what opening it
// loads, what each tab shows and says, the key field, and results for a closed dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/config.h"
#include "fake_server.h"
#include "feeds/space_monitor.h"
#include "speech_transcript.h"
#include "test_env.h"
#include "ui/core/accessibility.h"
#include "ui/observatory/observatory_dialog.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::ui;
using nlohmann::ordered_json;
using orvane::testing::FakeServer;
using orvane::testing::pump_until;
using orvane::testing::Reply;
using orvane::testing::SpeechTranscript;
using std::chrono::milliseconds;
using Texts = std::vector<std::string>;

namespace {

std::string U(const wxString& s) { return s.utf8_string(); }

// One asteroid, filed under the day the fixture uses as today. The distance and speed are strings
// while the diameters are numbers, so both forms are read.
const std::string kNeo = R"({"near_earth_objects": {"2026-03-15": [
    {"name": "2026 AB", "estimated_diameter": {"kilometers": {"estimated_diameter_min": 0.1, "estimated_diameter_max": 0.3}},
     "close_approach_data": [{"miss_distance": {"kilometers": "1500.2"}, "relative_velocity": {"kilometers_per_hour": "1000"}}]}]}})";

// The fixture swaps the surroundings of space_monitor for a local server, a fixed date and a fixed
// choice, then lets tests open the dialog and drive its tabs. A test may replace a server reply,
// open_api or today even after opening, because the lambdas read the members when they are called.
class ObservatoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        // Lives only as long as SetUp, so anything spoken while the settings load stays out of the
        // transcript a test creates.
        SpeechTranscript load_speech;
        config::setup();
        space_monitor::Environment environment;
        environment.services = [this] {
            // Only the first address can be redirected by open_api; the other two stay on the fake
            // server.
            space_monitor::Services s{open_api.empty() ? server.url("") : open_api, server.url(""), server.url(""),
                                      "DEMO_KEY"};
            // Two seconds is the limit that the timeout case exceeds with its delay of 4000 ms.
            s.picture_timeout = s.search_timeout = s.long_timeout = milliseconds(2000);
            return s;
        };
        environment.today = [this] { return today; };
        // The first candidate is taken each time, so results do not vary from run to run.
        environment.pick = [](std::size_t) { return 0; };
        space_monitor::set_environment(environment);
        // Default answers for the two requests that opening makes; a test overrides one by
        // registering the same path again.
        server.on("GET", "/neo/rest/v1/feed", Reply{.body = kNeo});
        server.on(
            "GET", "/planetary/apod",
            Reply{.body = R"({"title": "Horsehead", "explanation": "Dust.", "hdurl": "https://apod.example/hd.jpg"})"});
    }
    // The dialog goes first, while the surroundings it was built on are still set. Deleting null
    // is harmless in C++, which covers tests that never opened a dialog or have already deleted
    // it.
    void TearDown() override {
        delete dialog;
        space_monitor::set_environment({});
    }
    // Links are recorded instead of opened, and the scan tones are replaced by nothing. The dialog
    // belongs to the fixture, which deletes it in TearDown.
    ObservatoryDialog& open() {
        ObservatorySurroundings surroundings;
        surroundings.open_link = [this](const std::string& link) {
            opened.push_back(link);
            return true;
        };
        surroundings.scan_tones = [] {};
        dialog = new ObservatoryDialog(nullptr, surroundings);
        return *dialog;
    }
    // Pumps events until the exact line is somewhere in the transcript. A line spoken earlier
    // counts too, so this cannot show that a sentence was said again; tests that care count the
    // lines.
    bool spoken(const SpeechTranscript& speech, const std::string& text) {
        return pump_until([&] {
            auto lines = speech.lines();
            return std::find(lines.begin(), lines.end(), text) != lines.end();
        });
    }

    orvane::testing::TempHome home;
    FakeServer server;
    std::string open_api;  // empty: the server
    // No meteor shower is active then.
    dates::Date today = dates::make_date(2026, 3, 15);
    ObservatoryDialog* dialog = nullptr;
    Texts opened;
};

// Dispatches the focus event straight to the field's handlers, so no real focus has to move under
// the test display.
void leave(wxWindow* field) {
    wxFocusEvent left(wxEVT_KILL_FOCUS, field->GetId());
    left.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(left);
}

}  // namespace

TEST_F(ObservatoryTest, OpeningShowsSixNamedTabsAndLoadsEarthWatchAndThePictureOfTheDay) {
    SpeechTranscript speech;
    auto& dlg = open();
    EXPECT_EQ(U(dlg.GetTitle()), "Orvane Observatory");
    ASSERT_EQ(dlg.notebook->GetPageCount(), 6u);
    Texts tabs;
    for (size_t i = 0; i < 6; ++i) tabs.push_back(U(dlg.notebook->GetPageText(i)));
    EXPECT_EQ(tabs,
              (Texts{"Earth Watch", "Deep Space", "Blue Marble", "Red Planet", "Solar Monitor", "Exoplanet Hunter"}));
    EXPECT_EQ(dlg.notebook->GetSelection(), 0);
    EXPECT_EQ(U(get_accessible_name(dlg.txt_api_key)), "NASA API Key (Optional):");
    EXPECT_TRUE(dlg.txt_api_key->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(U(get_accessible_name(dlg.tab_earth->event_list)),
              "Real-Time Tracking: Near-Earth Asteroids & Active Meteor Showers.");
    EXPECT_EQ(U(get_accessible_name(dlg.tab_donki->list_weather)), "Space Weather (Solar/Geomagnetic)");
    EXPECT_EQ(U(get_accessible_name(dlg.tab_exo->list_exo)), "Latest Exoplanet Discoveries");
    // The constructor itself asks for nothing; the requests go out while the waits below pump
    // events.
    EXPECT_EQ(server.request_count(), 0u);

    ASSERT_TRUE(spoken(speech, "1 Objects detected."));
    ASSERT_TRUE(spoken(speech, "Picture of the Day: Horsehead"));
    Texts paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    // The two loads may reach the server in either order, so the paths are sorted before
    // comparing. Exactly two entries also means that no other tab has asked for anything.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (Texts{"/neo/rest/v1/feed", "/planetary/apod"}));
    EXPECT_EQ(dlg.tab_earth->event_list->GetItemCount(), 1);
    EXPECT_EQ(U(dlg.tab_earth->event_list->GetTextValue(0, 0)), "Asteroid (2026 AB)");
    EXPECT_EQ(dlg.tab_earth->event_list->GetSelectedRow(), 0);
    EXPECT_EQ(U(dlg.tab_earth->btn_refresh->GetLabel()), "Scan Sector");
    EXPECT_EQ(U(dlg.tab_space->lbl_title->GetLabel()), "Horsehead");
    EXPECT_EQ(U(dlg.tab_space->txt_desc->GetValue()), "Dust.");
    EXPECT_TRUE(dlg.tab_space->btn_view->IsEnabled());
    // The other four tabs keep their first state.
    EXPECT_EQ(U(dlg.tab_epic->lbl_title->GetLabel()), "Loading Earth Image...");
    EXPECT_EQ(U(dlg.tab_mars->lbl_title->GetLabel()), "Contacting Mars Rovers...");
    EXPECT_EQ(dlg.tab_donki->list_weather->GetItemCount(), 0);
    EXPECT_EQ(dlg.tab_exo->list_exo->GetItemCount(), 0);
    // Opening alone writes no settings.
    EXPECT_FALSE(std::filesystem::exists(config::CONFIG_FILE.get()));
}

TEST_F(ObservatoryTest, TheKeyIsStoredTrimmedWhenTheFieldIsLeftAndAFailureIsSaidOnce) {
    // Set before opening, because the field takes the stored key when the dialog is built.
    config::SPACE_API_KEY = "saved";
    auto& dlg = open();
    EXPECT_EQ(U(dlg.txt_api_key->GetValue()), "saved");
    // A key being typed is neither used nor stored.
    dlg.txt_api_key->SetValue("  new ");
    EXPECT_EQ(config::SPACE_API_KEY.get(), "saved");
    EXPECT_FALSE(std::filesystem::exists(config::CONFIG_FILE.get()));
    // Blanks at the ends are dropped and the one inside is kept, so "new key" is what gets stored
    // and written.
    dlg.txt_api_key->SetValue("  new key  ");
    leave(dlg.txt_api_key);
    EXPECT_EQ(config::SPACE_API_KEY.get(), "new key");
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("api_key = new key"), std::string::npos);

    // A folder where config.ini must go: the failure is said, once, and the stored key stays.
    SpeechTranscript speech;
    std::filesystem::remove(config::CONFIG_FILE.get());
    // The folder is given a child so that it is not empty, and neither a removal nor a rename can
    // put a file in its place.
    std::filesystem::create_directories(config::CONFIG_FILE.get() / "blocked");
    dlg.txt_api_key->SetValue("other");
    leave(dlg.txt_api_key);
    // A second attempt with the same text in the field must not repeat the failure message.
    dlg.save_api_key();  // as the dialog closes
    EXPECT_EQ(config::SPACE_API_KEY.get(), "new key");
    const std::string failed = "The settings could not be saved. The previous settings stay in effect.";
    ASSERT_TRUE(spoken(speech, failed));
    // The condition is never true, so this simply pumps for 300 ms and gives a second message time
    // to arrive before they are counted.
    pump_until([] { return false; }, milliseconds(300));
    auto lines = speech.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failed), 1);
    // Emptied, once it can be stored: the demonstration key is sent again.
    std::filesystem::remove_all(config::CONFIG_FILE.get());
    // A lone blank trims to nothing, and with an empty stored key api_key() falls back to the one
    // from the services.
    dlg.txt_api_key->SetValue(" ");
    leave(dlg.txt_api_key);
    EXPECT_EQ(config::SPACE_API_KEY.get(), "");
    EXPECT_EQ(space_monitor::api_key(), "DEMO_KEY");
}

TEST_F(ObservatoryTest, EarthWatchFillsSpeaksAndSpeaksARow) {
    SpeechTranscript speech;
    auto& dlg = open();
    auto& earth = *dlg.tab_earth;
    // The tab is filled directly, without the server. No events have been pumped since opening, so
    // the scan's own answer has not come in between.
    earth._populate_list({});
    EXPECT_EQ(earth.event_list->GetItemCount(), 1);
    EXPECT_EQ(U(earth.event_list->GetTextValue(0, 0)), "No active threats detected.");
    EXPECT_TRUE(earth.events_map.empty());
    // The notice row has no entry in events_map, so speaking it adds nothing. The count of exactly
    // one at the end of these checks depends on that.
    earth.speak_row(0);

    // Speaking a row joins the first and the last field, as "A. B" shows; with an empty last field
    // the point and the blank remain, giving "C. ".
    earth._populate_list({{"A", "Meteor Shower", "1 May (Peak)", "B"}, {"C", "Asteroid", "d", ""}, {"E", "", "", ""}});
    EXPECT_EQ(earth.event_list->GetItemCount(), 3);
    EXPECT_EQ(earth.events_map.size(), 3u);
    EXPECT_EQ(earth.event_list->GetSelectedRow(), 0);
    earth.speak_row(0);
    earth.speak_row(1);
    // This is the last sentence asked for, so once it is in the transcript the earlier ones can be
    // looked up without further waits.
    ASSERT_TRUE(spoken(speech, "C. "));
    auto lines = speech.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "3 Objects detected."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "A. B"), lines.end());
    // An empty scan is said as it is shown.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No active threats detected."), 1);

    // SetValue() sends no event, so the handler is called by hand. It has to change the setting in
    // memory and write it to the file.
    earth.chk_enable->SetValue(true);
    wxCommandEvent flip(wxEVT_CHECKBOX);
    earth.OnToggleEnable(flip);
    EXPECT_TRUE(config::SPACE_MONITOR_ENABLED);
    EXPECT_NE(orvane::testing::read_text(config::CONFIG_FILE.get()).find("enabled = True"), std::string::npos);
}

TEST_F(ObservatoryTest, AFailedAsteroidServiceIsSaidWithItsReasonNeverAsNothingFound) {
    // The redirect leads to a page that answers normally but in HTML, so what fails is the reading
    // and not the request.
    server.on("GET", "/login", Reply{.body = "<html><body>Sign in</body></html>", .content_type = "text/html"});
    struct Case {
        const char* what;
        Reply reply;
        std::string reason;
    };
    // The reason depends on where the request fails: the status, the reading of the body, or the
    // time limit. Valid JSON of the wrong shape, such as "[]", counts as unreadable, and the late
    // reply has a good body so that only its delay can be the cause.
    const std::vector<Case> cases = {
        {"500", Reply{.status = 500}, "The asteroid service answered with error 500"},
        {"a redirect to a login page", Reply{.status = 302, .headers = {{"Location", server.url("/login")}}},
         "The asteroid service sent an answer that could not be read"},
        {"junk", Reply{.body = "\x01junk"}, "The asteroid service sent an answer that could not be read"},
        {"another shape", Reply{.body = "[]"}, "The asteroid service sent an answer that could not be read"},
        {"silence past the limit", Reply{.body = kNeo, .delay = milliseconds(4000)},
         "The asteroid service did not answer in time"},
    };
    SpeechTranscript speech;
    auto& dlg = open();
    auto& earth = *dlg.tab_earth;
    // The opening scan has to finish first, or its result could arrive in the middle of a case and
    // replace the row being checked.
    ASSERT_TRUE(spoken(speech, "1 Objects detected."));
    // The button gets its normal label back when a scan ends, so the label serves as the end
    // signal. The limit of 8 s leaves room for the 2 s timeout.
    auto scan = [&] {
        earth.OnRefreshData(false);
        EXPECT_TRUE(pump_until([&] { return earth.btn_refresh->GetLabel() == "Scan Sector"; }, milliseconds(8000)));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.on("GET", "/neo/rest/v1/feed", c.reply);
        scan();
        // No shower is active on the fixture's date, so the reason and that fact share one row,
        // for example "The asteroid service answered with error 500; no meteor shower is active
        // today."
        const std::string said = c.reason + "; no meteor shower is active today.";
        EXPECT_EQ(earth.event_list->GetItemCount(), 1);
        EXPECT_EQ(U(earth.event_list->GetTextValue(0, 0)), said);
        // The failure row is only a message and not an event, so it has no entry in the map.
        EXPECT_TRUE(earth.events_map.empty());
        EXPECT_TRUE(earth.btn_refresh->IsEnabled());
        EXPECT_TRUE(spoken(speech, said));
    }
    // Nothing listening there; on a day of showers, the showers are listed and the count says
    // what is missing.
    open_api = "http://127.0.0.1:1";
    // On this date the Perseids are active, so there is something to list although the service
    // cannot be reached.
    today = dates::make_date(2026, 8, 12);
    scan();
    const std::string failed = "The asteroid service could not be reached; meteor showers only.";
    ASSERT_EQ(earth.event_list->GetItemCount(), 2);
    EXPECT_EQ(U(earth.event_list->GetTextValue(0, 0)), "Meteor Shower: Perseids");
    EXPECT_EQ(U(earth.event_list->GetTextValue(1, 0)), failed);
    // Two rows but one event: the failure notice has its own row and is left out of the spoken
    // count of 1.
    EXPECT_EQ(earth.events_map.size(), 1u);
    EXPECT_TRUE(spoken(speech, "1 Objects detected. " + failed));
    auto lines = speech.lines();
    // Covers the whole transcript, so none of the failures above was at any time reported as an
    // empty sky.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "No active threats detected."), 0);
}

TEST_F(ObservatoryTest, AFailedSpaceWeatherServiceIsSaidAsAFailure) {
    struct Case {
        Reply reply;
        std::string said;
    };
    // An object where a list is expected is a failure, even with a normal status. An empty list is
    // a real answer and gets the sentence for no events.
    const std::vector<Case> cases = {
        {Reply{.status = 503}, "The space weather service answered with error 503."},
        {Reply{.body = R"({"error": "quota"})"}, "The space weather service sent an answer that could not be read."},
        {Reply{.body = "[]"}, "No major space weather events."},
    };
    SpeechTranscript speech;
    auto& dlg = open();
    auto& donki = *dlg.tab_donki;
    for (const auto& c : cases) {
        server.on("GET", "/DONKI/notifications", c.reply);
        // Each fetch has to begin with an empty table. _update_ui() puts new rows above those
        // already there, so without clearing the second case would show two rows.
        donki.FetchData();
        ASSERT_TRUE(spoken(speech, c.said));
        EXPECT_EQ(donki.rows(), (std::vector<Texts>{{c.said, "", ""}}));
    }
}

TEST_F(ObservatoryTest, PictureTabsShowSpeakAndOpenOnlyWebLinks) {
    SpeechTranscript speech;
    auto& dlg = open();
    auto& space = *dlg.tab_space;
    // A null title is a missing one.
    space._update_ui(ordered_json{{"title", nullptr}, {"url", "https://apod.example/small.jpg"}, {"hdurl", ""}});
    EXPECT_EQ(U(space.lbl_title->GetLabel()), "Untitled");
    EXPECT_EQ(space.apod_url, "https://apod.example/small.jpg");
    wxCommandEvent click(wxEVT_BUTTON);
    space.OnViewImage(click);
    EXPECT_EQ(opened, Texts{"https://apod.example/small.jpg"});
    // A link that is no web address leaves the view button off; "&" is shown as it is.
    space._update_ui(ordered_json{{"title", "Sun & Moon"}, {"url", "file:///etc/passwd"}});
    EXPECT_FALSE(space.btn_view->IsEnabled());
    // GetLabelText() returns the label without mnemonic marks, so the "&" is found here only if it
    // was escaped when the label was set.
    EXPECT_EQ(U(space.lbl_title->GetLabelText()), "Sun & Moon");
    space.OnViewImage(click);
    EXPECT_EQ(opened.size(), 1u);
    space._update_ui(ordered_json::object());
    EXPECT_EQ(U(space.lbl_title->GetLabel()), "Connection Failed.");
    EXPECT_EQ(U(space.txt_desc->GetValue()), "Could not retrieve data from NASA.");

    auto& epic = *dlg.tab_epic;
    // Failing before any picture has arrived leaves the button off. The later failure, after a
    // success, keeps the text and the link of the last picture.
    epic._update_ui(std::nullopt);
    EXPECT_EQ(U(epic.lbl_title->GetLabel()), "Satellite Connection Failed");
    EXPECT_FALSE(epic.btn_view->IsEnabled());
    epic._update_ui(
        ordered_json::parse(R"({"title": "EPIC Earth: 2015-10-31", "caption": "Cap", "url": "https://e/x.png",
                                             "coords": {"lat": 7.0, "lon": -12.345678}})"));
    // Numbers keep the form they had in the answer: 7.0 keeps its ".0" and the longitude all its
    // decimals.
    EXPECT_EQ(U(epic.txt_desc->GetValue()), "Cap\n\nCentroid Coordinates:\nLat: 7.0\nLon: -12.345678");
    EXPECT_TRUE(epic.btn_view->IsEnabled());
    epic._update_ui(std::nullopt);
    EXPECT_EQ(U(epic.txt_desc->GetValue()), "Cap\n\nCentroid Coordinates:\nLat: 7.0\nLon: -12.345678");
    EXPECT_EQ(epic.epic_url, "https://e/x.png");
    // A very small number is written with an exponent and a whole number without a decimal part.
    // Coordinates that are missing are shown as 0.
    EXPECT_EQ(epic_description(ordered_json::parse(R"({"caption": "", "coords": {"lat": 0.00001, "lon": 15}})")),
              "\n\nCentroid Coordinates:\nLat: 1e-05\nLon: 15");
    EXPECT_EQ(epic_description(ordered_json::parse(R"({"caption": "c", "coords": {}})")),
              "c\n\nCentroid Coordinates:\nLat: 0\nLon: 0");

    auto& mars = *dlg.tab_mars;
    // An empty date is no error: it leaves empty brackets in the title and nothing after the last
    // colon.
    mars._update_ui(
        ordered_json{{"rover", "NASA Archive"}, {"camera", "Mars Surface"}, {"date", ""}, {"url", "https://m/1"}});
    EXPECT_EQ(U(mars.lbl_title->GetLabel()), "Rover: NASA Archive ()");
    EXPECT_EQ(U(mars.txt_info->GetValue()), "Camera: Mars Surface\n\nImage captured on Earth Date: ");
    mars._update_ui(std::nullopt);
    EXPECT_EQ(U(mars.lbl_title->GetLabel()), "Rover Silence (Check API Key/Quota)");
    // The title reports the failure, but the picture from before can still be opened.
    EXPECT_TRUE(mars.btn_view->IsEnabled());

    // The Mars message is the last one the tabs queue, so the two picture messages looked up next
    // have been spoken by then.
    ASSERT_TRUE(spoken(speech, "New Message from Mars Rover NASA Archive"));
    auto lines = speech.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Picture of the Day: Untitled"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Earth Image Found. EPIC Earth: 2015-10-31"), lines.end());
}

TEST_F(ObservatoryTest, SpaceWeatherRows) {
    const std::string long_body = "L\n" + std::string(120, 'x');
    // The date ends at the "T", or is taken whole when there is none. A line feed becomes a blank
    // while a carriage return stays. The body is cut to 100 characters: "L", the blank and 98 of
    // the 120 x's, then three dots, which follow even an empty body.
    const std::vector<std::pair<std::string, std::array<std::string, 3>>> cases = {
        {"{}", {"Unknown", "", "..."}},
        {R"({"messageType": "CME", "messageIssueTime": "2024-01-09T12:00Z", "messageBody": "a\r\nb"})",
         {"CME", "2024-01-09", "a\r b..."}},
        {R"({"messageIssueTime": "2024"})", {"Unknown", "2024", "..."}},
        {ordered_json{{"messageBody", long_body}}.dump(), {"Unknown", "", "L " + std::string(98, 'x') + "..."}},
    };
    for (const auto& [notice, row] : cases) EXPECT_EQ(donki_row(ordered_json::parse(notice)), row) << notice;

    SpeechTranscript speech;
    auto& dlg = open();
    auto& donki = *dlg.tab_donki;
    donki._update_ui(ordered_json::array());
    EXPECT_EQ(donki.rows(), (std::vector<Texts>{{"No major space weather events.", "", ""}}));
    // Removes the notice row, so that only real alerts are left for the order check.
    donki.list_weather->DeleteAllItems();
    donki._update_ui(ordered_json::parse(R"([{"messageType": "A"}])"));
    donki._update_ui(ordered_json::parse(R"([{"messageType": "B"}, {"messageType": "C"}])"));
    Texts types;
    for (const auto& r : donki.rows()) types.push_back(r[0]);
    // The newer batch goes above the older one and keeps its own order: B and C are put before A.
    EXPECT_EQ(types, (Texts{"B", "C", "A"}));
    ASSERT_TRUE(spoken(speech, "2 Space Weather alerts found."));
    EXPECT_TRUE(spoken(speech, "1 Space Weather alerts found."));
}

TEST_F(ObservatoryTest, ExoplanetRows) {
    // Distance has one decimal, radius and mass have two. Halves that are exact in binary go to
    // the even digit: 0.25 gives 0.2, 0.125 gives 0.12 and 0.375 gives 0.38. 2.675 is stored
    // slightly below its written value and gives 2.67. A distance of 0 counts as unknown, yet a
    // mass of 0.001 is shown as 0.00.
    const std::vector<std::pair<std::string, std::array<std::string, 5>>> cases = {
        {R"({"pl_name": "K2-18 b", "disc_year": 2015, "sy_dist": 38.0, "pl_rade": 2.675, "pl_bmasse": 5})",
         {"K2-18 b", "2015", "38.0", "2.67", "5.00"}},
        {R"({"sy_dist": 0, "pl_rade": null, "pl_bmasse": 0.001})", {"Unknown", "", "?", "?", "0.00"}},
        {R"({"pl_name": null, "disc_year": null})", {"Unknown", "", "?", "?", "?"}},
        {R"({"pl_name": "x", "sy_dist": 0.25, "pl_rade": 0.125, "pl_bmasse": 0.375})",
         {"x", "", "0.2", "0.12", "0.38"}},
        {R"({"pl_name": "far", "sy_dist": 12345678.9})", {"far", "", "12345678.9", "?", "?"}},
    };
    for (const auto& [planet, row] : cases) EXPECT_EQ(exoplanet_row(ordered_json::parse(planet)), row) << planet;

    SpeechTranscript speech;
    // This tab does not load on opening, so the reply is used only when FetchData() is called
    // below.
    server.on("GET", "/TAP/sync", Reply{.body = R"([{"pl_name": "b"}, {"pl_name": "c"}])"});
    auto& dlg = open();
    auto& exo = *dlg.tab_exo;
    exo.FetchData();
    // Checked before any event is pumped: the waiting title is set at once by the call, and the
    // normal one returns with the result.
    EXPECT_EQ(U(exo.lbl_title->GetLabel()), "Querying NASA Exoplanet Archive...");
    ASSERT_TRUE(spoken(speech, "2 Exoplanets loaded."));
    EXPECT_EQ(U(exo.lbl_title->GetLabel()), "Latest Exoplanet Discoveries");
    EXPECT_EQ(exo.rows().size(), 2u);
    exo.list_exo->DeleteAllItems();
    // An object instead of a list stands for a failed query and gives one message row, filled up
    // with blanks to five columns.
    exo._update_ui(ordered_json::object());
    EXPECT_EQ(exo.rows(), (std::vector<Texts>{{"No data found or connection failed.", "", "", "", ""}}));
}

TEST_F(ObservatoryTest, AResultForAClosedDialogIsDropped) {
    SpeechTranscript speech;
    server.on("GET", "/planetary/apod", Reply{.body = R"({"title": "Late"})", .delay = milliseconds(800)});
    server.on("GET", "/neo/rest/v1/feed", Reply{.body = kNeo, .delay = milliseconds(800)});
    open();
    // Both requests must have reached the server before the dialog goes. Otherwise the test might
    // only show that nothing had been asked yet.
    ASSERT_TRUE(pump_until([&] { return server.request_count() >= 2; }));
    delete dialog;
    // The pointer is cleared so that TearDown does not delete the dialog again.
    dialog = nullptr;
    // Pumping for 1500 ms outlasts the 800 ms delay, so the late answers have time to arrive and
    // would be spoken if they were not dropped.
    pump_until([] { return false; }, milliseconds(1500));
    for (const auto& line : speech.lines()) {
        EXPECT_EQ(line.find("Late"), std::string::npos);
        EXPECT_EQ(line.find("Objects detected"), std::string::npos);
    }
}
