// Language packs without a window: the service's list, installing and removing a pack in a
// temporary locales folder, the completeness notice and the check for updates at start.
#include "settings/language_manager.h"

#include <gtest/gtest.h>

#include "fake_feedback.h"
#include "language_pack_env.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using namespace orvane;
namespace lm = orvane::language_manager;
using orvane::testing::LanguagePackEnv;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::write_text;
using Texts = std::vector<std::string>;

namespace {

lm::ordered_json parsed(const std::string& text) { return *json::parse(text); }

const char* kGerman = "msgid \"Hello\"\nmsgstr \"Hallo\"\n";

std::vector<fs::path> files_below(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(LanguageList, FetchTakesTheListAndReportsEveryKindOfBadAnswer) {
    struct Case {
        int status;
        std::string body;
        std::optional<size_t> records;  // nothing: a failure
    };
    const std::vector<Case> cases = {
        {200, R"({"languages": [{"code": "de"}, {"code": "fr"}], "other": 1})", 2},
        {200, R"({"other": 1})", 0},
        {404, R"({"languages": []})", std::nullopt},
        {500, "", std::nullopt},
        {200, R"([{"code": "de"}])", std::nullopt},
        {200, "<html>", std::nullopt},
        {200, R"({"languages": {"code": "de"}})", std::nullopt},
    };
    LanguagePackEnv env;
    for (const auto& c : cases) {
        env.serve_list(c.body, c.status);
        LogCapture log;
        const lm::ListFetch fetched = lm::fetch_language_list();
        ASSERT_EQ(fetched.languages.has_value(), c.records.has_value()) << c.body;
        if (c.records) {
            EXPECT_EQ(fetched.languages->size(), *c.records);
            EXPECT_FALSE(log.contains("Failed to fetch languages"));
        } else {
            EXPECT_FALSE(fetched.error.empty());
            EXPECT_TRUE(log.contains("ERROR - language_manager - Failed to fetch languages: " + fetched.error)) << c.body;
        }
    }
    EXPECT_EQ(env.server.requests().back().target, "/languages.php?format=json");
}

TEST(LanguageList, AListThatKeepsComingArrivesHoweverLongItTakes) {
    using namespace std::chrono_literals;
    LanguagePackEnv env;
    const std::string list = R"({"languages": [{"code": "de"}, {"code": "fr"}]})";
    env.server.on("GET", "/languages.php",
                  orvane::testing::Reply{.status = 200, .body = list, .trickle_block = 8, .trickle_every = 150ms});
    const lm::ListFetch fetched = lm::fetch_language_list(500ms);
    ASSERT_TRUE(fetched.languages) << fetched.error;
    EXPECT_EQ(fetched.languages->size(), 2u);
}

TEST(LanguageList, WithoutAServiceNothingIsAsked) {
    orvane::testing::TempHome home;
    installation::reload();
    const lm::ListFetch fetched = lm::fetch_language_list();
    EXPECT_FALSE(fetched.configured);
    EXPECT_FALSE(fetched.languages);
}

TEST(LanguageList, RowsShowProgressContributorsAndTheInstalledFolder) {
    struct Case {
        std::string record;
        std::optional<Texts> row;  // name, code, progress, contributors, installed; nothing: filling stops
    };
    const std::vector<std::string> installed = {"de", "pt_BR"};
    const std::vector<Case> cases = {
        {R"({"code": "de", "name": "Deutsch", "status": {"percent": 85}, "contributors": ["a", "b", "c", "d", "e"]})",
         Texts{"Deutsch", "de", "85%", "a, b, c", "yes"}},
        {R"({"code": "fr", "name": "Fran\u00e7ais", "status": {"percent": 85.0}, "contributors": ["a"]})",
         Texts{"Français", "fr", "85.0%", "a", "no"}},
        {R"({"code": "pt_br", "name": "P", "status": {"percent": 85.5}, "contributors": []})",
         Texts{"P", "pt_br", "85.5%", "", "no"}},
        {R"({"code": "pt_BR", "name": "P", "status": {"percent": 100}, "contributors": []})",
         Texts{"P", "pt_BR", "100%", "", "yes"}},
        {R"({"code": "it", "name": "I", "status": {"percent": 100}})", std::nullopt},
        {R"({"code": "it", "name": "I", "status": {}, "contributors": []})", std::nullopt},
        {R"({"code": "it", "name": "I", "status": {"percent": 5}, "contributors": ["a", 7]})", std::nullopt},
        {R"("it")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto row = lm::list_row(parsed(c.record), installed);
        ASSERT_EQ(row.has_value(), c.row.has_value()) << c.record;
        if (!row) continue;
        EXPECT_EQ((Texts{row->name, row->code, row->progress, row->contributors, row->installed ? "yes" : "no"}), *c.row)
            << c.record;
    }
}

TEST(LanguageList, InstalledPacksAreTheFoldersOfTheLocalesFolder) {
    LanguagePackEnv env;
    EXPECT_EQ(lm::get_installed_languages_metadata(), std::vector<std::string>{});  // no locales folder
    fs::create_directories(env.locales() / "empty");
    write_text(env.locales() / "de", "a file named like a code");
    EXPECT_EQ(lm::get_installed_languages_metadata(), std::vector<std::string>{"empty"});
}

TEST(PackFiles, MetadataIsAsciiInItsExactLayout) {
    lm::DownloadJob job;
    job.code = "zh";
    job.name = "中文 \"Chinese\" 😀";
    job.server_last_updated = "2025-01-31 10:00:00";
    job.contributors = lm::ordered_json::array({"Łukasz", "b"});
    EXPECT_EQ(lm::metadata_text(job, "2025-02-01T08:09:10.000123"),
              "{\n"
              "  \"name\": \"\\u4e2d\\u6587 \\\"Chinese\\\" \\ud83d\\ude00\",\n"
              "  \"code\": \"zh\",\n"
              "  \"downloaded_at\": \"2025-02-01T08:09:10.000123\",\n"
              "  \"server_last_updated\": \"2025-01-31 10:00:00\",\n"
              "  \"contributors\": [\n"
              "    \"\\u0141ukasz\",\n"
              "    \"b\"\n"
              "  ]\n"
              "}");
    lm::DownloadJob bare = *lm::download_job(parsed(R"({"code": "id", "name": "Indonesia", "download_url": "x"})"));
    EXPECT_EQ(lm::metadata_text(bare, "t"),
              "{\n  \"name\": \"Indonesia\",\n  \"code\": \"id\",\n  \"downloaded_at\": \"t\",\n"
              "  \"server_last_updated\": null,\n  \"contributors\": []\n}");
}

TEST(PackFiles, DownloadTimeHasMicrosecondsOnlyWhenThereAreAny) {
    std::tm tm{};
    tm.tm_year = 125, tm.tm_mon = 1, tm.tm_mday = 3, tm.tm_hour = 4, tm.tm_min = 5, tm.tm_sec = 6, tm.tm_isdst = -1;
    const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    EXPECT_EQ(lm::iso_local_time(at), "2025-02-03T04:05:06");
    EXPECT_EQ(lm::iso_local_time(at + std::chrono::microseconds(42)), "2025-02-03T04:05:06.000042");
}

TEST(PackInstall, DownloadWritesCatalogueAndMetadataAndAnUpdateReplacesBoth) {
    LanguagePackEnv env;
    const std::string v1 = env.catalog(kGerman), v2 = env.catalog("msgid \"Hello\"\nmsgstr \"Servus\"\n");
    env.serve_file("/packs/de-1.mo", v1);
    env.serve_file("/packs/de-2.mo", v2);
    auto job = *lm::download_job(parsed(R"({"code": "de", "name": "Deutsch", "last_updated": "2025-01-01",
        "contributors": ["x"], "download_url": ")" + env.server.url("/packs/de-1.mo") + "\"}"));
    const auto now = std::chrono::system_clock::now();
    ASSERT_EQ(lm::install_pack(job, env.locales(), now), "");  // the locales folder did not exist yet
    EXPECT_EQ(read_text(env.locales() / "de" / "LC_MESSAGES" / "messages.mo"), v1);
    EXPECT_EQ(read_text(env.locales() / "de" / "metadata.json"), lm::metadata_text(job, lm::iso_local_time(now)));

    job.url = env.server.url("/packs/de-2.mo");
    job.server_last_updated = "2025-03-01";
    ASSERT_EQ(lm::install_pack(job, env.locales(), now), "");
    EXPECT_EQ(read_text(env.locales() / "de" / "LC_MESSAGES" / "messages.mo"), v2);
    EXPECT_NE(read_text(env.locales() / "de" / "metadata.json").find("\"2025-03-01\""), std::string::npos);
    EXPECT_EQ(files_below(env.locales()),
              (std::vector<fs::path>{"de", "de/LC_MESSAGES", "de/LC_MESSAGES/messages.mo", "de/metadata.json"}));
}

TEST(PackInstall, FailuresWriteNothingAndAreReported) {
    LanguagePackEnv env;
    env.install("de", kGerman, R"({"code": "de"})");
    const auto before = read_text(env.locales() / "de" / "LC_MESSAGES" / "messages.mo");
    env.serve_file("/missing.mo", "not found", 404);
    env.serve_file("/damaged.mo", std::string("\xde\x12\x04\x95garbage", 11));
    env.serve_file("/page.mo", "<html>Service unavailable</html>");
    env.serve_file("/good.mo", env.catalog(kGerman));
    struct Case {
        std::string code, path;
    };
    const std::vector<Case> cases = {
        {"de", "/missing.mo"}, {"de", "/damaged.mo"}, {"de", "/page.mo"},
        {"..", "/good.mo"},    {"a/b", "/good.mo"},   {"a\\b", "/good.mo"}, {"c:d", "/good.mo"}, {"", "/good.mo"},
    };
    for (const auto& c : cases) {
        lm::DownloadJob job{.code = c.code, .name = "N", .url = env.server.url(c.path)};
        LogCapture log;
        env.server.clear_requests();
        const std::string error = lm::install_pack(job, env.locales(), std::chrono::system_clock::now());
        EXPECT_FALSE(error.empty()) << c.code << c.path;
        EXPECT_TRUE(log.contains("ERROR - language_manager - Download failed: ")) << c.code << c.path;
        if (!lm::is_plain_code(c.code)) {
            EXPECT_EQ(env.server.request_count(), 0u) << c.code;
        }
    }
    // The working pack is untouched and nothing was written beside or above it.
    EXPECT_EQ(read_text(env.locales() / "de" / "LC_MESSAGES" / "messages.mo"), before);
    EXPECT_EQ(files_below(env.locales()),
              (std::vector<fs::path>{"de", "de/LC_MESSAGES", "de/LC_MESSAGES/messages.mo", "de/metadata.json"}));
    EXPECT_EQ(files_below(env.root() / "program"), (std::vector<fs::path>{"locales", "locales/de", "locales/de/LC_MESSAGES",
                                                                          "locales/de/LC_MESSAGES/messages.mo",
                                                                          "locales/de/metadata.json"}));
}

TEST(PackInstall, AFolderThatCannotBeWrittenIsAReportedFailure) {
    LanguagePackEnv env;
    env.serve_file("/good.mo", env.catalog(kGerman));
    write_text(env.root() / "program" / "locales", "a file where the folder must go");
    LogCapture log;
    const std::string error = lm::install_pack({.code = "de", .name = "Deutsch", .url = env.server.url("/good.mo")},
                                               env.locales(), std::chrono::system_clock::now());
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    EXPECT_TRUE(log.contains("Download failed: cannot create the folder"));
}

TEST(PackRemoval, RemovesOnlyThePackFolder) {
    LanguagePackEnv env;
    env.install("de", kGerman, R"({"code": "de"})");
    env.install("fr", kGerman);
    EXPECT_EQ(lm::remove_pack("de", env.locales()), "");
    EXPECT_FALSE(fs::exists(env.locales() / "de"));
    EXPECT_EQ(lm::remove_pack("de", env.locales()), "");  // gone already: nothing to do
    for (const char* code : {"..", ".", "", "fr/..", "/"}) EXPECT_EQ(lm::remove_pack(code, env.locales()), "") << code;
    EXPECT_TRUE(fs::exists(env.locales() / "fr" / "LC_MESSAGES" / "messages.mo"));
}

TEST(LanguageSwitch, CompletenessNoticeFollowsThePercentBands) {
    struct Case {
        std::string percent;  // JSON; empty: no record
        std::string notice;
        bool warn;
    };
    const std::vector<Case> cases = {
        {"", "", false},
        {"0", "", false},
        {"-3", "", false},
        {"19", "Warning: This translation is very incomplete (19%). Most of the interface will remain in English.", true},
        {"20", "Note: This translation is a work in progress (20%). You will frequently see English text.", true},
        {"49.5", "Note: This translation is a work in progress (49.5%). You will frequently see English text.", true},
        {"50", "This translation is about 50% complete. Some features may not be translated.", false},
        {"89", "Almost done! This translation is 89% complete.", false},
        {"90", "", false},
        {"94.9", "", false},
        {"95", "Excellent! This translation is 95% complete.", false},
        {"100.0", "Excellent! This translation is 100.0% complete.", false},
    };
    const config::TranslateFn same = [](const std::string& s) { return s; };
    for (const auto& c : cases) {
        std::optional<lm::ordered_json> percent;
        if (!c.percent.empty()) percent = parsed(c.percent);
        const lm::Completeness got = lm::completeness(percent, same);
        EXPECT_EQ(got.notice, c.notice) << c.percent;
        EXPECT_EQ(got.warn, c.warn) << c.percent;
    }
    const auto list = parsed(R"([{"code": "de", "status": {"percent": 30}}, {"code": "de", "status": {"percent": 99}},
                                 {"code": "fr", "status": {}}])");
    EXPECT_EQ(lm::percent_for(list, "de"), parsed("30"));
    EXPECT_EQ(lm::percent_for(list, "fr"), std::nullopt);
    EXPECT_EQ(lm::percent_for(list, "it"), std::nullopt);
}

TEST(UpdateCheck, CountsOnlyPacksTheServiceHasANewerVersionOf) {
    LanguagePackEnv env;
    auto pack = [&](const std::string& folder, const std::string& metadata) {
        fs::create_directories(env.locales() / folder);
        write_text(env.locales() / folder / "metadata.json", metadata);
    };
    pack("same", R"({"code": "a", "server_last_updated": "2025-01-02"})");
    pack("older", R"({"code": "b", "server_last_updated": "2025-01-02"})");
    pack("newer-here", R"({"code": "c", "server_last_updated": "2025-01-03"})");
    pack("no-stamp", R"({"code": "d", "server_last_updated": null})");
    pack("damaged", R"({"code": "b", )");
    pack("not-listed", R"({"code": "zz", "server_last_updated": "1"})");
    pack("mixed", R"({"code": "e", "server_last_updated": 5})");
    fs::create_directories(env.locales() / "empty");
    write_text(env.locales() / "file", "x");
    const auto languages = parsed(R"([
        {"code": "a", "name": "A", "last_updated": "2025-01-02"},
        {"code": "b", "name": "B-old", "last_updated": "2025-01-01"},
        {"code": "b", "name": "Bee", "last_updated": "2025-01-10"},
        {"code": "c", "name": "C", "last_updated": "2025-01-02"},
        {"code": "d", "name": "D", "last_updated": "2099"},
        {"code": "e", "name": "E", "last_updated": "6"}])");
    EXPECT_EQ(lm::find_outdated_packs(languages, env.locales()), Texts{"Bee"});

    pack("older-too", R"({"code": "b", "server_last_updated": "2025-01-09"})");
    EXPECT_EQ(lm::find_outdated_packs(languages, env.locales()), (Texts{"Bee", "Bee"}));
    EXPECT_THROW(lm::find_outdated_packs(parsed(R"([{"name": "no code"}])"), env.locales()), std::exception);
}

TEST(UpdateCheck, NoticeNamesOnePackOrCountsSeveralAndSaysNothingOnFailure) {
    LanguagePackEnv env;
    auto pack = [&](const std::string& code, const std::string& stamp) {
        fs::create_directories(env.locales() / code);
        write_text(env.locales() / code / "metadata.json",
                   R"({"code": ")" + code + R"(", "server_last_updated": ")" + stamp + "\"}");
    };
    LogCapture log;
    env.serve_list(R"({"languages": [{"code": "de", "name": "Deutsch", "last_updated": "2"}]})");
    EXPECT_EQ(lm::silent_update_notice(), std::nullopt);  // no locales folder
    pack("de", "1");
    EXPECT_EQ(lm::silent_update_notice(), "Update available for: Deutsch.");
    pack("fr", "1");
    pack("it", "1");
    env.serve_list(R"({"languages": [{"code": "de", "name": "Deutsch", "last_updated": "2"},
        {"code": "fr", "name": "Francais", "last_updated": "2"}, {"code": "it", "name": "Italiano", "last_updated": "2"}]})");
    EXPECT_EQ(lm::silent_update_notice(), "Updates available for 3 languages.");
    for (auto [status, body] : std::vector<std::pair<int, std::string>>{
             {404, "{}"}, {500, "{}"}, {200, "[]"}, {200, "nonsense"}, {200, R"({"other": 1})"}}) {
        env.serve_list(body, status);
        EXPECT_EQ(lm::silent_update_notice(), std::nullopt) << status << body;
    }
    EXPECT_TRUE(log.lines().empty());

    orvane::testing::FakeFeedback heard;
    auto shared = std::shared_ptr<orvane::testing::FakeFeedback>(&heard, [](auto*) {});
    lm::set_feedback(shared);
    lm::announce_update_notice("Update available for: Deutsch.");
    lm::set_feedback(nullptr);
    EXPECT_EQ(heard.played(), Texts{"notification.wav"});
    EXPECT_EQ(heard.spoken(), Texts{"Update available for: Deutsch."});
}
