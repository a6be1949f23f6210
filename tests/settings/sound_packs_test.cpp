// Sound packs from the product's web service: the list request and its answers, good and
// malformed, and downloads that install a theme or are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "config/config.h"
#include "fake_server.h"
#include "feedback/sound_theme_manager.h"
#include "log_capture.h"
#include "settings/sound_packs.h"
#include "sound_files.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace sm = orvane::sound_manager;
namespace stm = orvane::sound_theme_manager;
using orvane::testing::FakeServer;
using orvane::testing::LogCapture;
using orvane::testing::Reply;
using Outcome = sm::ListResult::Outcome;

namespace {

class SoundPacks : public ::testing::Test {
protected:
    orvane::testing::TempHome home;
    FakeServer server;
    fs::path sounds;
    void SetUp() override {
        config::setup();
        sounds = stm::get_sounds_dir();
        fs::create_directories(sounds);
    }
    std::string api() const { return server.url("/sounds.php"); }
    std::string pack_bytes(double hz = 440) {
        return orvane::testing::make_theme_archive(home.root(), {{"confirm.wav", orvane::testing::make_wav(0.05, hz)}});
    }
};

}  // namespace

TEST_F(SoundPacks, TheServiceAddressIsAnInstallationSettingReachedOverHttps) {
    const struct {
        const char* json;
        std::string expected;
    } cases[] = {
        {"{}", ""},
        {R"({"WEB_SERVICE_URL": ""})", ""},
        {R"({"WEB_SERVICE_URL": "http://sounds.example.org"})", ""},
        {R"({"WEB_SERVICE_URL": "https://svc.example.org/"})", "https://svc.example.org/sounds.php"},
        {R"({"WEB_SERVICE_URL": "http://127.0.0.1:8080"})", "http://127.0.0.1:8080/sounds.php"},
    };
    for (const auto& c : cases) {
        orvane::testing::InstallationSettings settings(home.root() / "installation.json", c.json);
        EXPECT_EQ(sm::SOUNDS_API_URL(), c.expected) << c.json;
    }
    auto result = sm::fetch_soundpacks("", "", "newest");
    EXPECT_EQ(result.outcome, Outcome::not_configured);
}

TEST_F(SoundPacks, TheRequestCarriesTheSortAndAnEncodedSearchText) {
    server.on("GET", "/sounds.php", Reply{200, "{}"});
    const struct {
        int selection;
        std::string query, target;
    } cases[] = {
        {0, "", "/sounds.php?format=json&sort=newest"},
        {3, "rock & roll", "/sounds.php?format=json&sort=za&q=rock%20%26%20roll"},
        {1, "  ", "/sounds.php?format=json&sort=popular&q=%20%20"},
        {2, "caf\xc3\xa9", "/sounds.php?format=json&sort=az&q=caf%C3%A9"},
        {-1, "", "/sounds.php?format=json&sort=newest"},
    };
    for (const auto& c : cases) {
        server.clear_requests();
        auto result = sm::fetch_soundpacks(api(), c.query, sm::sort_value(c.selection));
        EXPECT_EQ(result.outcome, Outcome::ok);
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.requests()[0].target, c.target);
        EXPECT_EQ(server.requests()[0].params.count("q"), c.query.empty() ? 0u : 1u);
    }
}

TEST_F(SoundPacks, AGoodListKeepsTheServiceOrderAndFillsWhatIsMissing) {
    server.on("GET", "/sounds.php", Reply{200, R"({"soundpacks": [
        {"name": "Rain", "filename": "rain.orv", "author": "Ann", "downloads": 250, "description": "",
         "download_url": "https://x/rain.orv", "extra": true},
        {},
        42,
        {"name": 7, "author": null, "downloads": "many", "filename": "a.orv"}
    ], "total": 4})"});
    auto result = sm::fetch_soundpacks(api(), "", "newest");
    ASSERT_EQ(result.outcome, Outcome::ok);
    ASSERT_EQ(result.packs.size(), 4u);
    const auto& rain = result.packs[0];
    EXPECT_EQ(rain.name, "Rain");
    EXPECT_EQ(rain.filename, "rain.orv");
    EXPECT_EQ(rain.author, "Ann");
    EXPECT_EQ(rain.downloads, "250");
    EXPECT_EQ(rain.description, "");  // present and empty stays empty
    EXPECT_EQ(rain.download_url, "https://x/rain.orv");
    for (size_t i : {1u, 2u}) {
        EXPECT_FALSE(result.packs[i].name || result.packs[i].filename || result.packs[i].description) << i;
        EXPECT_EQ(result.packs[i].downloads, "0");
    }
    EXPECT_FALSE(result.packs[3].name);  // not text: as if missing
    EXPECT_FALSE(result.packs[3].author);
    EXPECT_EQ(result.packs[3].downloads, "0");
    EXPECT_EQ(result.packs[3].filename, "a.orv");
}

TEST_F(SoundPacks, MalformedOrFailedAnswersAreFailuresWithTheirDescription) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    const struct {
        Reply reply;
        Outcome outcome;
        std::string error;  // a part of the description
        bool logged;
    } cases[] = {
        {Reply{200, "{}"}, Outcome::ok, "", false},
        {Reply{404, "{}"}, Outcome::endpoint_missing, "", false},
        {Reply{500, "oops"}, Outcome::failed, "status 500", true},
        {Reply{403, "{}"}, Outcome::failed, "status 403", true},
        {Reply{200, "<html>"}, Outcome::failed, "not JSON", true},
        {Reply{200, "[]"}, Outcome::failed, "not a JSON object", true},
        {Reply{200, R"({"soundpacks": {"name": "x"}})"}, Outcome::failed, "no list of sound packs", true},
        {Reply{200, "{\"soundpacks\": " + deep + "}"}, Outcome::failed, "not JSON", true},
        {Reply{.status = 200, .body = "{}", .delay = std::chrono::milliseconds(1500)}, Outcome::failed, "", true},
    };
    for (const auto& c : cases) {
        server.on("GET", "/sounds.php", c.reply);
        LogCapture log;
        auto result = sm::fetch_soundpacks(api(), "", "newest", std::chrono::milliseconds(500));
        EXPECT_EQ(result.outcome, c.outcome) << c.reply.body;
        EXPECT_TRUE(result.packs.empty());
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
        EXPECT_EQ(log.contains("ERROR - sound_manager - Failed to fetch soundpacks: "), c.logged) << c.reply.body;
        if (c.outcome == Outcome::failed) {
            EXPECT_FALSE(result.error.empty());
            EXPECT_EQ(result.error.find("Failed to fetch"), std::string::npos);  // told without the prefix
        }
    }
}

TEST_F(SoundPacks, APackFileNameIsAPlainOrvNameThatIsNotTheBuiltInTheme) {
    const struct {
        std::string name;
        sm::FileNameCheck check;
    } cases[] = {
        {"rain.orv", sm::FileNameCheck::ok},     {"My Rain.v2.orv", sm::FileNameCheck::ok},
        {"rain.ORV", sm::FileNameCheck::invalid}, {"rain.wav", sm::FileNameCheck::invalid},
        {".orv", sm::FileNameCheck::invalid},    {"", sm::FileNameCheck::invalid},
        {"../rain.orv", sm::FileNameCheck::invalid}, {"a/rain.orv", sm::FileNameCheck::invalid},
        {"a\\rain.orv", sm::FileNameCheck::invalid}, {"C:rain.orv", sm::FileNameCheck::invalid},
        {"/etc/rain.orv", sm::FileNameCheck::invalid}, {"rain\n.orv", sm::FileNameCheck::invalid},
        {"default.orv", sm::FileNameCheck::built_in},
    };
    for (const auto& c : cases) EXPECT_EQ(sm::check_pack_filename(c.name), c.check) << c.name;
}

TEST_F(SoundPacks, ADownloadedThemeIsInstalledWholeUnderItsFileName) {
    const std::string old_bytes = pack_bytes(300);
    orvane::testing::write_text(sounds / "rain.orv", old_bytes);
    const std::string bytes = pack_bytes(880);
    server.on("GET", "/packs/rain.orv", Reply{200, bytes, "application/octet-stream"});
    auto result = sm::download_pack(server.url("/packs/rain.orv"), "rain.orv", sm::theme_in_place("rain.orv"));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(orvane::testing::read_text(sounds / "rain.orv"), bytes);
    EXPECT_EQ(stm::get_archive_index(sounds / "rain.orv").count("confirm.wav"), 1u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(sounds)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"rain.orv"});  // no temporary file stays behind
}

TEST_F(SoundPacks, AThemeOfThatNameComeOrChangedMeanwhileIsKept) {
    const std::string bytes = pack_bytes(880);
    server.on("GET", "/packs/rain.orv", Reply{200, bytes, "application/octet-stream"});
    const std::string own = pack_bytes(300), edited = pack_bytes(440) + "x";
    // Asked with no theme of that name there, the user's own one appeared before the answer.
    const sm::ThemeInPlace none = sm::theme_in_place("rain.orv");
    EXPECT_FALSE(none.there);
    orvane::testing::write_text(sounds / "rain.orv", own);
    auto result = sm::download_pack(server.url("/packs/rain.orv"), "rain.orv", none);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "a theme named rain.orv came into the sounds folder meanwhile; it was kept");
    EXPECT_EQ(orvane::testing::read_text(sounds / "rain.orv"), own);
    // Agreed to replace the theme as it was, which was then changed.
    const sm::ThemeInPlace seen = sm::theme_in_place("rain.orv");
    EXPECT_TRUE(seen.there);
    orvane::testing::write_text(sounds / "rain.orv", edited);
    result = sm::download_pack(server.url("/packs/rain.orv"), "rain.orv", seen);
    EXPECT_EQ(result.error, "the theme rain.orv in the sounds folder changed meanwhile; it was kept");
    EXPECT_EQ(orvane::testing::read_text(sounds / "rain.orv"), edited);
    result = sm::download_pack(server.url("/packs/rain.orv"), "rain.orv", sm::theme_in_place("rain.orv"));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(orvane::testing::read_text(sounds / "rain.orv"), bytes);
}

// The time limit bounds the connection and each wait for data: a long list or a large pack on
// a slow line arrives for as long as it keeps coming, and one that stops coming ends.
TEST_F(SoundPacks, AListOrAPackThatKeepsComingArrivesHoweverLongItTakes) {
    using namespace std::chrono_literals;
    const std::string list = R"({"soundpacks": [{"name": "Rain", "filename": "rain.orv"}]})";
    server.on("GET", "/sounds.php", Reply{.status = 200, .body = list, .trickle_block = 8, .trickle_every = 150ms});
    const auto listed = sm::fetch_soundpacks(api(), "", "newest", 500ms);
    EXPECT_EQ(listed.outcome, Outcome::ok) << listed.error;
    EXPECT_EQ(listed.packs.size(), 1u);

    const std::string bytes = pack_bytes(660);
    server.on("GET", "/packs/slow.orv",
              Reply{.status = 200, .body = bytes, .trickle_block = bytes.size() / 8 + 1, .trickle_every = 150ms});
    auto result = sm::download_pack(server.url("/packs/slow.orv"), "slow.orv", sm::theme_in_place("slow.orv"), nullptr, {}, 500ms);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(orvane::testing::read_text(sounds / "slow.orv"), bytes);

    server.on("GET", "/packs/silent.orv", Reply{.status = 200, .body = bytes, .delay = 5s});
    result = sm::download_pack(server.url("/packs/silent.orv"), "silent.orv", sm::theme_in_place("silent.orv"), nullptr, {}, 500ms);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("timed out"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(sounds / "silent.orv"));
}

TEST_F(SoundPacks, AHostilePackIsRefusedAndTheThemeInPlaceStays) {
    const std::string kept = pack_bytes(300);
    orvane::testing::write_text(sounds / "rain.orv", kept);
    orvane::testing::write_text(sounds / stm::DEFAULT_THEME_FILENAME, kept);
    // An index whose only sound lies past the end of the file.
    std::string header = R"({"confirm.wav": {"offset": 8192, "size": 999999}})";
    std::string past_end(4, '\0');
    past_end[0] = static_cast<char>(header.size());
    past_end += header;
    past_end.resize(8192, '\0');
    const struct {
        std::string label, filename;
        Reply reply;
        std::string error;
        bool requested;
    } cases[] = {
        {"not an archive", "rain.orv", Reply{200, "<html>not a theme</html>"}, "not a sound theme", true},
        {"empty answer", "rain.orv", Reply{200, ""}, "not a sound theme", true},
        {"index past the end", "rain.orv", Reply{200, past_end}, "not a sound theme", true},
        {"error status", "rain.orv", Reply{404, pack_bytes()}, "status 404", true},
        {"too large", "rain.orv", Reply{200, pack_bytes() + std::string(70 * 1024, 'x')}, "longer than", true},
        {"cut off", "rain.orv", Reply{.status = 200, .body = pack_bytes(), .cut_off = true}, "", true},
        {"leaves the folder", "../rain.orv", Reply{200, pack_bytes()}, "not allowed", false},
        {"absolute", (home.root() / "x.orv").string(), Reply{200, pack_bytes()}, "not allowed", false},
        {"built-in theme", "default.orv", Reply{200, pack_bytes()}, "not allowed", false},
    };
    for (const auto& c : cases) {
        server.clear_requests();
        server.on("GET", "/pack", c.reply);
        LogCapture log;
        auto result = sm::download_pack(server.url("/pack"), c.filename, sm::theme_in_place(c.filename), nullptr,
                                        {}, std::chrono::seconds(5), 64 * 1024);
        EXPECT_FALSE(result.ok) << c.label;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.label << ": " << result.error;
        EXPECT_TRUE(log.contains("ERROR - sound_manager - Download failed: ")) << c.label;
        EXPECT_EQ(server.request_count() > 0, c.requested) << c.label;
        EXPECT_EQ(orvane::testing::read_text(sounds / "rain.orv"), kept) << c.label;
        EXPECT_EQ(orvane::testing::read_text(sounds / stm::DEFAULT_THEME_FILENAME), kept) << c.label;
        EXPECT_FALSE(fs::exists(home.root() / "x.orv")) << c.label;
        EXPECT_FALSE(fs::exists(sounds.parent_path() / "rain.orv")) << c.label;
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(sounds)) ++files;
        EXPECT_EQ(files, 2u) << c.label;
    }
}

TEST_F(SoundPacks, APackComesOverHttpsOrFromThisMachineOnly) {
    for (const char* url : {"http://192.0.2.2:9/remote.orv", "http://packs.example/remote.orv", "ftp://127.0.0.1/r.orv"}) {
        LogCapture log;
        auto result = sm::download_pack(url, "remote.orv", {}, nullptr, {}, std::chrono::seconds(2));
        EXPECT_FALSE(result.ok) << url;
        EXPECT_EQ(result.error, "the address does not use https") << url;
        EXPECT_TRUE(log.contains("ERROR - sound_manager - Download failed: the address does not use https")) << url;
        EXPECT_FALSE(fs::exists(sounds / "remote.orv")) << url;
    }
}

TEST_F(SoundPacks, ATricklingDownloadTellsItsProgressAndAWithdrawalStopsItWithNothingInstalled) {
    using namespace std::chrono_literals;
    const std::string bytes = pack_bytes(880);
    server.on("GET", "/packs/trickle.orv", Reply{.status = 200, .body = bytes, .trickle_block = 1, .trickle_every = 50ms});
    auto download = sm::begin_download("trickle.orv", "Trickle");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(sm::begin_download("rain.orv", "Rain"), nullptr) << "one download at a time";
    EXPECT_EQ(sm::download_under_way(), download);

    std::atomic<std::uint64_t> told_received{0}, told_total{0};
    std::thread stopper([&] {
        while (download->received < 3) std::this_thread::sleep_for(10ms);
        download->way.withdraw();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = sm::download_pack(server.url("/packs/trickle.orv"), "trickle.orv",
                                          sm::theme_in_place("trickle.orv"), download.get(),
                                          [&](std::uint64_t received, std::uint64_t total) {
                                              told_received = received;
                                              told_total = total;
                                          });
    stopper.join();
    EXPECT_TRUE(result.withdrawn);
    EXPECT_FALSE(result.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "stopped, not waited out";
    EXPECT_GE(told_received.load(), 3u);
    EXPECT_EQ(told_total.load(), bytes.size()) << "the length the server announced";
    EXPECT_FALSE(fs::exists(sounds / "trickle.orv"));

    sm::download_ended(download);
    EXPECT_EQ(sm::download_under_way(), nullptr);
    EXPECT_NE(sm::begin_download("rain.orv", "Rain"), nullptr) << "the next may begin";
    sm::download_ended(sm::download_under_way());

    // A withdrawal that comes once all of it has arrived is too late: it is installed.
    server.on("GET", "/packs/quick.orv", Reply{.status = 200, .body = bytes});
    sm::PackDownload quick;
    const auto installed = sm::download_pack(server.url("/packs/quick.orv"), "quick.orv", sm::theme_in_place("quick.orv"),
                                             &quick);
    EXPECT_TRUE(installed.ok) << installed.error;
    EXPECT_FALSE(quick.way.withdraw());
    EXPECT_TRUE(fs::exists(sounds / "quick.orv"));
}
