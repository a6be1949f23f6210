/*
 * Tests the watcher that tells the user about the newest developer news. A pass fetches the
 * document, looks at its first item, compares the id with the stored one, gives a notice and
 * stores the id once the user got it. The RunMemory carries what was told within one run, for when
 * the record cannot be written. Most tests drive single passes with their own fetch and notify
 * functions; the later ones run the real thread and the real fetch.
 */
#include "feeds/news_watcher.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "fake_feedback.h"
#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::FeedTest;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Drives single passes without a thread or a server. The record file, the outcome of a notice and
// the spoken texts are members, so they carry over from one pass to the next within a test.
class Watcher : public FeedTest {
protected:
    // One pass over `document`, of the run `memory` (a run of its own when none); the titles
    // it announced.
    std::vector<std::string> pass(const json& document, news_watcher::RunMemory* memory = nullptr) {
        // A fresh memory makes the pass act like a new start of the program, where only the record
        // file tells what was seen.
        news_watcher::RunMemory own;
        std::vector<std::string> shown;
        news_watcher::Options o;
        o.fetch = [&] { return document; };
        o.notify = [&](const news_watcher::Notification& n) {
            EXPECT_EQ(n.title, "A news update:");
            EXPECT_EQ(n.app_name, "Orvane");
            // The fixed parts of a notice are checked on each pass here, so the tests only need to
            // compare messages.
            EXPECT_EQ(n.timeout_seconds, 10);
            shown.push_back(n.message);
            spoken.push_back(n.spoken);
            // The outcome comes from the member, so a test decides beforehand whether the notice
            // counts as delivered.
            return given;
        };
        o.seen_file = seen;
        news_watcher::news_pass(o, memory ? *memory : own);
        return shown;
    }
    // Items as the news dialog can show them: what a case leaves out of an item but its title
    // is filled in.
    static json items(std::initializer_list<json> list) {
        json out = json::array();
        const json parts = shown_parts();
        // Each item is copied, since the parts of an initializer list are const and cannot be
        // filled in.
        for (json item : list) {
            // Entries that are not records go through untouched. A key that is present keeps its
            // value, even null, so a case can ask for an explicit null.
            if (item.is_object())
                for (const auto& [key, value] : parts.items())
                    if (!item.contains(key)) item[key] = value;
            out.push_back(item);
        }
        return out;
    }
    static json shown_parts() {
        return {{"messages", {{{"language_name", "English"}, {"message", "M"}}}},
                {"created_at", "2024-03-01T08:05:00Z"},
                {"created_by", "Dev"}};
    }
    // Starts with "home" from the base class, which is built before the members here.
    fs::path seen = home.product_dir() / "data" / "news.dat";
    feedback::NoticeResult given{.shown = true};  // what became of each notice
    std::vector<std::string> spoken;              // what each would say in its place
};

std::string said(const std::string& title) { return title + "\nPlease press V from the app to read it."; }

}  // namespace

TEST_F(Watcher, TheNewestItemIsAnnouncedOnceUntilAnotherTakesItsPlace) {
    const json v12 = {{"id", 12}, {"title", "Version 12"}};
    const json v13 = {{"id", 13}, {"title", "Version 13"}};
    const json v14 = {{"id", 14}, {"title", "Version 14"}};
    EXPECT_EQ(pass(items({v12})), std::vector<std::string>{said("Version 12")});
    EXPECT_EQ(read_text(seen), "12");
    EXPECT_TRUE(pass(items({v12})).empty());
    // With 12 stored and 14, 13, 12 served, only 14 is told; 13 is passed over and never announced
    // here.
    EXPECT_EQ(pass(items({v14, v13, v12})), std::vector<std::string>{said("Version 14")});  // only the newest
    // The test is whether the id differs, not whether it is greater, so going back from 14 to 12
    // counts as a change.
    EXPECT_EQ(pass(items({v12})), std::vector<std::string>{said("Version 12")});  // withdrawn: 12 again
    EXPECT_EQ(*news_watcher::get_last_seen_id(seen), 12);
}

TEST_F(Watcher, AnItemIsStoredAsSeenOnlyOnceTheUserGotIt) {
    const json item = {{"id", 7}, {"title", "Tom & <Jerry>"}};
    given = {.shown = false, .spoken = false, .failure = "no notification service accepted it"};
    // The size of 1 means that the notice was attempted. As it was neither shown nor spoken, the
    // id is not stored.
    EXPECT_EQ(pass(items({item})).size(), 1u);
    EXPECT_FALSE(fs::exists(seen)) << "nobody was told";
    EXPECT_EQ(pass(items({item})).size(), 1u) << "so the next pass tells it again";
    // Said in its place: plain text, not the markup the notification service reads.
    EXPECT_EQ(spoken.back(), "A news update: Tom & <Jerry>\nPlease press V from the app to read it.");
    // Speech in place of the notification is enough: the user got the news, so 7 is stored and the
    // next pass stays silent.
    given = {.shown = false, .spoken = true, .failure = "no notification service accepted it"};
    EXPECT_EQ(pass(items({item})).size(), 1u);
    EXPECT_EQ(read_text(seen), "7");
    EXPECT_TRUE(pass(items({item})).empty());
}

TEST_F(Watcher, ARecordThatCannotBeKeptTellsTheNewsOnceARunAndSaysSoOnce) {
    auto heard = std::make_shared<orvane::testing::FakeFeedback>();
    news_watcher::set_feedback(heard);
    // With a folder at that path the record can be neither read nor written, so only the memory of
    // the run prevents repeats.
    fs::create_directories(seen);  // a folder where the record goes
    const json v12 = {{"id", 12}, {"title", "Version 12"}};
    const json v13 = {{"id", 13}, {"title", "Version 13"}};
    // One memory for the four passes makes them a single run.
    news_watcher::RunMemory run;
    EXPECT_EQ(pass(items({v12}), &run), std::vector<std::string>{said("Version 12")});
    EXPECT_TRUE(pass(items({v12}), &run).empty());
    EXPECT_TRUE(pass(items({v12}), &run).empty());
    EXPECT_EQ(pass(items({v13, v12}), &run), std::vector<std::string>{said("Version 13")});  // newer news still comes
    // The user hears the warning once, although storing fails for both 12 and 13.
    EXPECT_EQ(heard->notices(), std::vector<std::string>{"The record of the news already told cannot be kept: the "
                                                         "same news may be told again at the next start."});
    // Two lines for four passes: one for each item told, none for the silent passes in between.
    EXPECT_EQ(log.count("ERROR - news_watcher - The developer news told could not be recorded: "), 2u);
    EXPECT_TRUE(fs::is_directory(seen));
    // Nothing outlives the run.
    news_watcher::RunMemory next;
    // With a new memory and no record, 13 is told again, which is what the notice warned of.
    EXPECT_EQ(pass(items({v13}), &next).size(), 1u);
    news_watcher::set_feedback(nullptr);
}

TEST_F(Watcher, WhatCountsAsANewItem) {
    struct Case {
        const char* what;
        json stored;  // null: nothing stored
        json document;
        std::vector<std::string> shown;
        json stored_after;
    };
    const std::vector<Case> cases = {
        {"7.0 is 7", 7, items({{{"id", 7.0}, {"title", "T"}}}), {}, 7},
        {"text 7 is not 7", 7, items({{{"id", "7"}, {"title", "T"}}}), {said("T")}, "7"},
        {"no title: the dialog cannot show it", nullptr, items({{{"id", 1}}}), {}, nullptr},
        {"number title", nullptr, items({{{"id", 1}, {"title", 42}}}), {said("42")}, 1},
        {"null title", nullptr, items({{{"id", 1}, {"title", nullptr}}}), {said("New Announcement")}, 1},
        {"blank title", nullptr, items({{{"id", 1}, {"title", " \u200b"}}}), {said("New Announcement")}, 1},
        {"no id", 5, items({{{"title", "T"}}}), {}, 5},
        {"null id", 5, items({{{"id", nullptr}, {"title", "T"}}}), {}, 5},
        {"record id", json{{"a", 1}}, items({{{"id", {{"a", 1}}}, {"title", "T"}}}), {}, json{{"a", 1}}},
        {"empty list", 5, json::array(), {}, 5},
        {"not a list", 5, json{{"id", 9}}, {}, 5},
        {"first is no record", 5, items({"text", {{"id", 9}}}), {}, 5},
        {"markup in the title", nullptr, items({{{"id", "x"}, {"title", "<b>New</b> & more"}}}),
         {said("<b>New</b> & more")}, "x"},
        // What V cannot show is not told with "press V"; it waits until it can be shown.
        {"no publisher", 5, json::array({{{"id", 6}, {"title", "T"}, {"messages", shown_parts()["messages"]},
                                          {"created_at", "2024-03-01T08:05:00Z"}}}), {}, 5},
        {"no messages", 5, items({{{"id", 6}, {"title", "T"}, {"messages", json::array()}}}), {}, 5},
        {"no message with its language", 5, items({{{"id", 6}, {"title", "T"}, {"messages", {{{"message", "M"}}}}}}),
         {}, 5},
        {"null publisher is one", 5, items({{{"id", 6}, {"title", "T"}, {"created_by", nullptr}}}), {said("T")}, 6},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Each case starts without a record. The error_code form is used so that trouble in
        // removing it does not throw.
        fs::remove(seen, ec);
        if (!c.stored.is_null()) news_watcher::set_last_seen_id(c.stored, seen);
        EXPECT_EQ(pass(c.document), c.shown) << c.what;
        auto after = news_watcher::get_last_seen_id(seen);
        // No value has to come back when nothing was stored, which is different from a stored
        // value that happens to be empty.
        if (c.stored_after.is_null()) EXPECT_FALSE(after) << c.what;
        else EXPECT_EQ(after, c.stored_after) << c.what;
    }
}

TEST_F(Watcher, TheRecordKeepsEveryKindAndNeverLosesAnUnreadableFile) {
    EXPECT_FALSE(news_watcher::get_last_seen_id(seen));  // first start
    for (const json& id : {json(3), json("3"), json(true), json::array({1, "a"}), json{{"k", 2.5}}}) {
        news_watcher::set_last_seen_id(id, seen);
        auto back = news_watcher::get_last_seen_id(seen);
        ASSERT_TRUE(back);
        // The texts are compared as well as the values, because the dump shows a type being lost:
        // "3" keeps its quotes and 3 has none.
        EXPECT_EQ(back->dump(), id.dump());  // "3" stays text, 3 a number
        EXPECT_EQ(*back, id);
    }
    // An empty file, cut-off JSON and bytes that are not UTF-8 each read as nothing stored.
    for (const char* damaged : {"", "{\"cut", "\xff\xfe"}) {
        write_text(seen, damaged);
        EXPECT_FALSE(news_watcher::get_last_seen_id(seen));
        EXPECT_EQ(read_text(seen), damaged);  // reading leaves it alone
    }
    // Storing over the damaged file moves it aside first. Reading never does that, so of the three
    // damaged texts only the last is kept, and one extra file is found below.
    news_watcher::set_last_seen_id(4, seen);
    EXPECT_EQ(read_text(seen), "4");
    EXPECT_TRUE(log.contains("WARNING - news_watcher - The unreadable developer-news record"));
    size_t aside = 0;
    for (const auto& e : fs::directory_iterator(seen.parent_path())) aside += e.path().filename() != "news.dat";
    EXPECT_EQ(aside, 1u);

    // A folder where the file goes, or a file where the folder goes: the store fails loudly.
    fs::remove(seen);
    // Reading treats the folder as no record, but storing throws, and that is what lets a pass
    // notice that the news could not be recorded.
    fs::create_directories(seen);
    EXPECT_FALSE(news_watcher::get_last_seen_id(seen));
    EXPECT_ANY_THROW(news_watcher::set_last_seen_id(1, seen));
    const fs::path blocked = home.root() / "file" / "data" / "news.dat";
    // A plain file now stands where the folder "data" would have to be, so the record's folder
    // cannot be created.
    write_text(home.root() / "file" / "data", "x");
    EXPECT_FALSE(news_watcher::get_last_seen_id(blocked));
    EXPECT_ANY_THROW(news_watcher::set_last_seen_id(1, blocked));
}

TEST_F(Watcher, StoredBesideTheOtherDataOfTheUser) {
    EXPECT_EQ(news_watcher::SEEN_FILE(), config::REMINDERS_DATA_PATH.get() / "news.dat");
}

TEST_F(Watcher, ThreadPassesAtOnceThenEachIntervalSurvivesFailuresAndStopsPromptly) {
    // Both counters are changed on the watcher's thread and read here, hence atomic.
    std::atomic<int> passes{0};
    std::atomic<int> shown{0};
    news_watcher::Options o;
    o.fetch = [&]() -> json {
        // The second pass throws, to show that a failure ends that pass and not the thread.
        if (++passes == 2) throw std::runtime_error("the service broke");
        // The pass number serves as the id, so each successful pass has something new to tell.
        return items({{{"id", passes.load()}, {"title", "T"}}});
    };
    o.notify = [&](const news_watcher::Notification&) {
        ++shown;
        return feedback::NoticeResult{.shown = true};
    };
    o.seen_file = seen;
    o.interval = 50ms;
    news_watcher::start_news_watcher(o);
    // A deadline in place of a fixed sleep: the test goes on as soon as four passes are made, and
    // ends with a failure rather than hanging if they never come.
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (passes < 4 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(news_watcher::news_watcher_running());
    const auto before = std::chrono::steady_clock::now();
    news_watcher::stop_news_watcher();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(news_watcher::news_watcher_running());
    EXPECT_GE(passes.load(), 4);
    // Compared after the stop, when neither counter can change any more. With 4 passes made, 3
    // were shown.
    EXPECT_EQ(shown.load(), passes.load() - 1);  // every pass but the one that failed
    EXPECT_TRUE(log.contains("ERROR - news_watcher - Developer-news pass failed: the service broke"));

    // It starts again after a stop, first pass at once, with a long interval stopped at once.
    o.interval = 1h;
    // The next pass gets id 11 and so stays clear of the pass number 2 that throws.
    passes = 10;
    news_watcher::start_news_watcher(o);
    while (passes < 11 && std::chrono::steady_clock::now() < give_up + 5s) std::this_thread::sleep_for(10ms);
    // Exactly one pass: the first comes at once and the second would be an hour away.
    EXPECT_EQ(passes.load(), 11);
    const auto t = std::chrono::steady_clock::now();
    // The stop has to break into the hour-long wait, not sit it out.
    news_watcher::stop_news_watcher();
    EXPECT_LT(std::chrono::steady_clock::now() - t, 1s);
}

TEST_F(Watcher, FetchOfTheLatestNewsNeverFails) {
    install("WEB_SERVICE_URL");
    server.on("GET", "/languages/news.json", Reply{.body = R"({"id": 3})"});
    // The document comes back as it is, an object included; judging its shape is left to the pass.
    EXPECT_EQ(news_watcher::fetch_latest_news(), json({{"id", 3}}));  // any kind, unexamined
    // The bad statuses carry a list that would parse, so it is the status that makes the result
    // empty. The last reply is good but takes 1500 ms against the limit of 500 ms.
    for (Reply bad : {Reply{.status = 404, .body = "[1]"}, Reply{.status = 500, .body = "[1]"}, Reply{.body = "<x"},
                      Reply{.body = "[1]", .delay = 1500ms}}) {
        server.on("GET", "/languages/news.json", bad);
        EXPECT_EQ(news_watcher::fetch_latest_news(500ms), json::array());
    }
    server.stop();
    EXPECT_EQ(news_watcher::fetch_latest_news(500ms), json::array());
    // None of these failures is logged by this fetch, in contrast to fetch_news_data(), which
    // writes a line for the same troubles.
    EXPECT_TRUE(log.lines().empty());
}
