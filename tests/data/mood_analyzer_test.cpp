// The monthly mood summaries: the prompt built from the month's counts, the chat service's
// good, bad and slow answers, the once-a-day and due-month rules, and mood_summaries.json
// (its exact bytes, what a load accepts, and the unreadable file kept aside before a save).
#include "data/mood_analyzer.h"

#include <gtest/gtest.h>

#include "diary_env.h"
#include "fake_feedback.h"
#include "fake_server.h"
#include "log_capture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace std::chrono;
using mood_analyzer::MoodAnalyzer;
using mood_analyzer::MoodCounts;
using mood_analyzer::SummariesRecord;
using orvane::testing::DiaryEnv;
using orvane::testing::FakeFeedback;
using orvane::testing::FakeServer;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
using Texts = std::vector<std::string>;

namespace {

// The key travels in the request header and is also echoed by one failing reply, so searching the
// logs for it covers both ways it could leak into them.
const std::string kKey = "sk-or-v1-" + std::string(64, 'a');
// The analyzer is given a base address ending in /api/v1, so a request arriving at this path shows
// that it appends the rest itself.
const std::string kChat = "/api/v1/chat/completions";

// Builds choices[0].message.content, the part of the reply the analyzer reads. The innermost pair
// of braces after "choices" makes an object and the one around it a one-element array; with one
// level fewer, nlohmann would build an object and the reply would have no first choice.
std::string answer_with(const std::string& content) {
    return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

// Ties a sealed diary, a local fake chat service and fixed clocks to one analyzer. A test sets the
// server's reply, and the summaries file if it needs one, then runs the check and reads back the
// requests, the file, the logs and the feedback. The feedback is registered for the whole module,
// not per analyzer, so TearDown must withdraw it before the next test.
class Mood : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(env.data_dir());
        mood_analyzer::set_feedback(heard);
    }
    void TearDown() override { mood_analyzer::set_feedback(nullptr); }

    // The diary holds `tree` (year -> month -> day -> time -> note).
    std::shared_ptr<notes::NoteManager> diary(const nlohmann::ordered_json& tree) {
        // The NoteManager is given no tree, so the file has to be written before it is
        // constructed.
        DiaryEnv::seal(env.notes_file(), tree.dump());
        return std::make_shared<notes::NoteManager>();
    }
    mood_analyzer::Surroundings around() {
        mood_analyzer::Surroundings s;
        // The 1500 ms limit is what the slow case runs into with its 4000 ms delay. It must stay
        // well below that delay for the case to mean anything.
        s.service = {server.url("/api/v1"), kKey, milliseconds(1500)};
        s.summary_file = file();
        // The odd 250 microseconds show that the stored stamp keeps its fraction, padded to six
        // digits: 09:30:00.000250.
        s.now_utc = [] { return sys_days{2024y / May / 10} + hours(9) + minutes(30) + microseconds(250); };
        // Reads the member on each call, so a test can move the date under an analyzer that
        // already exists.
        s.today_local = [this] { return today; };
        s.user_name = [] { return std::string("Meow"); };
        return s;
    }
    // Rewrites the diary file on each call. A second analyzer stands for the next launch of the
    // program: it shares nothing with the first but the files.
    MoodAnalyzer analyzer(const nlohmann::ordered_json& tree) { return MoodAnalyzer(diary(tree), around()); }
    fs::path file() const { return env.home().product_dir() / "mood_summaries.json"; }
    void store(const SummariesRecord& record) { write_text(file(), record.dump()); }
    SummariesRecord stored() const { return nlohmann::ordered_json::parse(read_text(file())); }

    DiaryEnv env;
    LogCapture logs;
    FakeServer server;
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
    year_month_day today = 2024y / May / 10;
};

// An empty mood stands for a note written without one; it must not be counted.
nlohmann::ordered_json note(const std::string& mood) { return {{"mood", mood}, {"text", "a day"}}; }

// March 2024: happy on two days, sad on one (twice that day), a note without a mood.
const nlohmann::ordered_json kMarch = {
    {"2024",
     {{"03",
       {{"01", {{"08:00:00.000000", note("happy")}, {"09:00:00.000000", note("sad")}, {"10:00:00.000000", note("sad")}}},
        {"02", {{"08:00:00.000000", note("happy")}, {"09:00:00.000000", note("")}}}}}}}};

}  // namespace

// ---- the prompt -------------------------------------------------------------------------------

TEST_F(Mood, TheSystemInstructionNamesTheUserThreeTimesAndKeepsItsWhitespace) {
    // The diary does not matter for the prompt texts, so an empty one will do.
    const MoodAnalyzer a = analyzer(nlohmann::ordered_json::object());
    const std::string none = a._get_system_instruction("");
    // The template is 1529 characters with three 11-character placeholders, so an empty name
    // leaves 1529 - 33 = 1496. Any change to the wording, even to its indentation, shows up here.
    EXPECT_EQ(none.size(), 1529u - 3 * std::string("{user_name}").size());
    EXPECT_EQ(none.find("{user_name}"), std::string::npos);
    // The name itself looks like a placeholder. At 12 characters it must add exactly 36, giving
    // 1532, which fails if inserted text is expanded again.
    const std::string named = a._get_system_instruction("{month} Meow");
    EXPECT_EQ(named.size(), none.size() + 3 * std::string("{month} Meow").size()) << "the name is not searched";
    EXPECT_EQ(named.rfind("You are Orvane, a mental wellness companion.", 0), 0u);
    EXPECT_NE(named.find("\n        1.  **Analyze, Do Not Embody:**"), std::string::npos);
    EXPECT_NE(named.find("the month.\"\n\n        **Example of a BAD"), std::string::npos);
    // The last nine characters are a line break and eight spaces; trimming the template would lose
    // them.
    EXPECT_EQ(named.substr(named.size() - 9), "\n        ");
}

// Counts are sorted from high to low, and equal counts keep their incoming order: Happy stays
// ahead of Calm at 2 days each, while Sad moves up with 5. A mood gets a capital first letter and
// small ones after it, so sleepY becomes Sleepy, and the unit stays "days" even for 1. Braces in
// the earlier summary are copied as they stand, and its heading changes when there is one.
TEST_F(Mood, TheUserPromptListsTheCountsLargestFirst) {
    const MoodAnalyzer a = analyzer(nlohmann::ordered_json::object());
    const std::string task =
        "\n## Your Task\nBased on the directives in the system prompt, write a new, personal, and narrative summary "
        "for the current period.";
    struct Case {
        MoodCounts counts;
        std::string previous;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"happy", 2}, {"sad", 5}, {"calm", 2}},
         "",
         "## Previous Period Summary\nThis is the user's first summary.\n\n## Current Period Raw Data (Analyze this)\n"
         "- Sad: 5 days\n- Happy: 2 days\n- Calm: 2 days\n" + task},
        {{{"sleepY", 1}},
         "Last month {was} calm.",
         "## Previous Period Summary (for context only)\nLast month {was} calm.\n\n## Current Period Raw Data "
         "(Analyze this)\n- Sleepy: 1 days\n" + task},
        {{}, "", "## Previous Period Summary\nThis is the user's first summary.\n\n## Current Period Raw Data (Analyze "
                 "this)\n" + task},
    };
    for (const Case& c : cases) EXPECT_EQ(a._build_user_prompt(c.counts, c.previous), c.expected);
}

TEST_F(Mood, TheCountsComeFromTheDiaryInTheOrderTheMoodsFirstAppear) {
    // Days are counted, not notes: the two sad notes on 1 March make one day. The note with the
    // empty mood on 2 March adds nothing. The order matters because the prompt uses it to settle
    // ties.
    EXPECT_EQ(notes::mood_counts_in(kMarch, 2024, 3), (MoodCounts{{"happy", 2}, {"sad", 1}}));
    EXPECT_TRUE(notes::mood_counts_in(kMarch, 2024, 4).empty());
}

// ---- the service ----------------------------------------------------------------------------

TEST_F(Mood, AGoodAnswerIsStoredAsReceivedAndAnnounced) {
    // The leading spaces and the final line break are deliberate: they must reach the file
    // untrimmed, although the emptiness check elsewhere ignores whitespace.
    server.on("POST", kChat, Reply{.body = answer_with("  A calm March, Meow.\n")});
    MoodAnalyzer a = analyzer(kMarch);
    const auto ready = a.run_automatic_check();

    // Fatal on purpose, since requests().at(0) would throw if nothing had been sent.
    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey);
    const auto body = nlohmann::ordered_json::parse(request.body);
    ASSERT_EQ(body.size(), 2u) << "the model and the messages, nothing else";
    EXPECT_EQ(body["model"], "meta-llama/llama-3.1-8b-instruct");
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], a._get_system_instruction("Meow"));
    EXPECT_EQ(body["messages"][1]["role"], "user");
    // No summaries file exists yet, so the earlier summary is empty and the prompt takes its
    // first-summary form.
    EXPECT_EQ(body["messages"][1]["content"], a._build_user_prompt({{"happy", 2}, {"sad", 1}}, ""));

    EXPECT_EQ(heard->spoken(), Texts{"Orvane is preparing a new mood summary for March 2024..."});
    EXPECT_EQ(heard->played(), Texts{"info.wav"});
    const SummariesRecord record = stored();
    EXPECT_EQ(record["summaries"]["2024-03"], "  A calm March, Meow.\n");
    // Stamped from now_utc when the summary is stored; the once-a-day rule reads it at the next
    // check.
    EXPECT_EQ(record["_metadata"]["last_automatic_generation_utc"], "2024-05-10T09:30:00.000250Z");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->title, "New Mood Summary Ready!");
    EXPECT_EQ(ready->message, "Hi Meow, your summary for March is ready to view in Orvane.");
    EXPECT_FALSE(logs.contains(kKey));
}

TEST_F(Mood, AnAnswerIsStoredWithoutItsMarkupControlsAndDirectionOverrides) {
    using namespace std::string_literals;
    // The s suffix applies to the joined literal, so the zero byte does not cut it short. The
    // literal is split before "dlrow" because the d would otherwise be read as another hex digit
    // of \xae.
    server.on("POST", kChat,
              Reply{.body = answer_with("Rel<b>bold</b>\x1b[31m\x07\0 calm\xe2\x80\xae" "dlrow &amp; more"s)});
    ASSERT_TRUE(analyzer(kMarch).run_automatic_check());
    // The whole colour sequence goes, [31m included, not just its escape byte. Tags vanish without
    // leaving a space, and &amp; is decoded to a plain ampersand.
    EXPECT_EQ(stored()["summaries"]["2024-03"], "Relbold calmdlrow & more");
    const std::string bytes = read_text(file());
    for (const char* raw : {"\\u0000", "\\u001b", "\\u0007", "\\u202e", "<b>"})
        EXPECT_EQ(bytes.find(raw), std::string::npos) << raw;
}

// Each reply fails at a different stage: status, JSON, choices, content, then content with nothing
// visible left after cleaning. The 401 body repeats the key, so a log line quoting the body would
// fail the key check.
TEST_F(Mood, ABadOrSlowAnswerStoresNothingAndTellsNobody) {
    struct Case {
        const char* what;
        Reply reply;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"error status", Reply{.status = 401, .body = R"({"error": "bad key )" + kKey + R"("})"}, "status 401"},
        {"not JSON", Reply{.body = "<html>"}, "not a JSON object"},
        {"no choices", Reply{.body = R"({"choices": []})"}, "holds no choices"},
        {"no content", Reply{.body = R"({"choices": [{"message": {"content": null}}]})"}, "no message content"},
        {"empty content", Reply{.body = answer_with("")}, "an empty message content"},
        {"blank content", Reply{.body = answer_with(" \n\t ")}, "an empty message content"},
        {"markup only", Reply{.body = answer_with("<p> </p>")}, "an empty message content"},
        {"zero-width space only", Reply{.body = answer_with("\u200b")}, "an empty message content"},
        {"invisible marks only", Reply{.body = answer_with("\ufeff\u2060 \u200d")}, "an empty message content"},
        {"slow", Reply{.body = answer_with("late"), .delay = milliseconds(4000)}, "did not answer within"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stamp from an earlier day lets the check go ahead, and comparing the bytes afterwards
        // shows that a failure does not renew it.
        store({{"_metadata", {{"last_automatic_generation_utc", "2024-04-01T10:00:00Z"}}}, {"summaries", {}}});
        const std::string before = read_text(file());
        server.on("POST", kChat, c.reply);
        logs.clear();
        MoodAnalyzer a = analyzer(kMarch);
        EXPECT_FALSE(a.run_automatic_check());
        EXPECT_EQ(read_text(file()), before);
        EXPECT_TRUE(logs.contains("MoodAnalyzer: Automatic generation failed for 2024-03: ")) << c.what;
        EXPECT_TRUE(logs.contains(c.logged)) << c.what;
        EXPECT_FALSE(logs.contains(kKey));
        // The month stays due for the next launch, even on the same day.
        EXPECT_EQ(a._find_unsummarized_months(), (std::vector<std::pair<int, int>>{{2024, 3}}));
    }
}

TEST_F(Mood, ASummaryThatCannotBeSavedIsNotAnnouncedAsReady) {
    server.on("POST", kChat, Reply{.body = answer_with("A calm March.")});
    auto s = around();
    // The folder is missing, so the request succeeds and only the save fails.
    s.summary_file = env.home().root() / "gone" / "mood_summaries.json";
    MoodAnalyzer a(diary(kMarch), s);
    // No result is returned even though the text arrived, so the caller has nothing to announce.
    EXPECT_FALSE(a.run_automatic_check());
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(logs.contains("Failed to save mood summaries: "));
    EXPECT_TRUE(logs.contains("MoodAnalyzer: The summary for 2024-03 could not be stored; no notification is sent."));
    EXPECT_EQ(heard->spoken(), (Texts{"Orvane is preparing a new mood summary for March 2024...",
                                      "The mood summary for March 2024 could not be saved. It will be made again at "
                                      "the next start."}));
    EXPECT_EQ(heard->played(), (Texts{"info.wav", "error.wav"}));
}

TEST_F(Mood, WithoutAKeyOrOverPlainHttpNothingIsAskedSaidOrStored) {
    // Each pair breaks one condition: the first has a usable address but no key, the second a key
    // but an unencrypted address on another host. Both must be refused before anything is spoken
    // or sent.
    for (const auto& [base, key] : std::vector<std::pair<std::string, std::string>>{
             {server.url("/api/v1"), ""}, {"http://example.com/api/v1", kKey}}) {
        auto s = around();
        s.service = {base, key, milliseconds(1500)};
        MoodAnalyzer a(diary(kMarch), s);
        EXPECT_FALSE(a.client_ready());
        EXPECT_FALSE(a.run_automatic_check());
    }
    EXPECT_TRUE(logs.contains("MoodAnalyzer: Cannot run automatic check, client not initialized."));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(heard->spoken().empty());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Mood, TheDefaultServiceIsThePublicOneUnderItsApiPath) {
    const auto service = mood_analyzer::default_service();
    EXPECT_EQ(service.base_url, "https://openrouter.ai/api/v1");
    // No key comes with the defaults, and as the test above shows, an analyzer without one is not
    // ready.
    EXPECT_TRUE(service.api_key.empty());
    EXPECT_THROW(MoodAnalyzer(nullptr, around()), std::invalid_argument);
}

// ---- which month, and when ------------------------------------------------------------------

TEST_F(Mood, AMonthIsDueOnceItIsOverAndOnlyWithoutAnEntry) {
    // One note in each of four months, across a change of year, so the order of the result can be
    // checked as well.
    const nlohmann::ordered_json tree = {
        {"2023", {{"12", {{"31", {{"08:00:00.000000", note("happy")}}}}}}},
        {"2024",
         {{"01", {{"05", {{"08:00:00.000000", note("happy")}}}}},
          {"02", {{"29", {{"08:00:00.000000", note("sad")}}}}},
          {"03", {{"01", {{"08:00:00.000000", note("calm")}}}}}}}};
    // A month becomes due on the first day of the next one: February is absent on 29 February and
    // present on 1 March. The result runs from oldest to newest, with December 2023 ahead of
    // January 2024.
    struct Case {
        year_month_day today;
        std::vector<std::pair<int, int>> due;
    };
    const std::vector<Case> cases = {
        {2023y / December / 31, {}},
        {2024y / January / 1, {{2023, 12}}},
        {2024y / February / 29, {{2023, 12}, {2024, 1}}},
        {2024y / March / 1, {{2023, 12}, {2024, 1}, {2024, 2}}},
        {2024y / May / 10, {{2023, 12}, {2024, 1}, {2024, 2}, {2024, 3}}},
    };
    // One analyzer serves all the dates, which holds only if the date is asked for anew on every
    // call.
    MoodAnalyzer a = analyzer(tree);
    for (const Case& c : cases) {
        today = c.today;
        EXPECT_EQ(a._find_unsummarized_months(), c.due);
    }
    // Any entry, the marker included, handles its month; one for a month without notes changes nothing.
    store({{"summaries", {{"2023-12", "NO_DATA"}, {"2024-02", "text"}, {"2024-04", "text"}}}});
    // The file was stored after the analyzer was built, so it too is read at each call. Of the
    // four months with notes, January and March 2024 have no entry.
    EXPECT_EQ(a._find_unsummarized_months(), (std::vector<std::pair<int, int>>{{2024, 1}, {2024, 3}}));
}

TEST_F(Mood, OneGenerationADayByTheLocalDate) {
    server.on("POST", kChat, Reply{.body = answer_with("text")});
    // Today is 10 May 2024. A stamp dated that day or later stops the check, so a clock set back
    // cannot trigger repeats, while one from 9 May lets it run. Text that is not a time, an empty
    // string and a number count as no earlier run rather than as an error.
    struct Case {
        nlohmann::ordered_json last;
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"2024-05-10T23:59:59.999999Z", true},
        {"2024-05-10T00:00:00Z", true},
        {"2024-06-01T08:00:00Z", true},  // a clock set back
        {"2024-05-09T23:59:59Z", false},
        {"yesterday", false},
        {"", false},
        {42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.dump());
        store({{"_metadata", {{"last_automatic_generation_utc", c.last}}}, {"summaries", {}}});
        // The server, the feedback and the logs are shared by all cases; what one left behind
        // would spoil the counts of the next.
        server.clear_requests();
        heard->clear();
        logs.clear();
        analyzer(kMarch).run_automatic_check();
        EXPECT_EQ(server.request_count(), c.skipped ? 0u : 1u);
        EXPECT_EQ(heard->spoken().empty(), c.skipped);
        // The stamp is read as a string only here, where the cases all hold one;
        // get<std::string>() on the 42 case would throw.
        if (c.skipped) {
            EXPECT_TRUE(logs.contains("MoodAnalyzer: Automatic generation for today already ran at " +
                                      c.last.get<std::string>() + ". Skipping."));
        }
    }
}

TEST_F(Mood, AMonthWithoutMoodsGetsTheMarkerAndTheNextLaunchGoesOn) {
    // February holds a single note without a mood, March the usual ones. The older month is taken
    // first, so the empty one is met before the one with data.
    const nlohmann::ordered_json tree = {
        {"2024", {{"02", {{"03", {{"08:00:00.000000", note("")}}}}}, {"03", kMarch["2024"]["03"]}}}};
    store({{"_metadata", {{"last_automatic_generation_utc", "2024-04-30T10:00:00Z"}, {"kept", true}}},
           {"summaries", {}}});
    server.on("POST", kChat, Reply{.body = answer_with("March text")});
    // One run handles one month. February gets its marker and the run ends without a request or a
    // notification, even though March is also due.
    EXPECT_FALSE(analyzer(tree).run_automatic_check());
    EXPECT_EQ(server.request_count(), 0u);
    // The announcement is made before the missing mood data is noticed, so it is heard for a month
    // that is then skipped.
    EXPECT_EQ(heard->spoken(), Texts{"Orvane is preparing a new mood summary for February 2024..."});
    EXPECT_EQ(heard->played(), Texts{"info.wav"});
    EXPECT_TRUE(logs.contains("MoodAnalyzer: Skipping February 2024 as it has no mood data."));
    SummariesRecord record = stored();
    EXPECT_EQ(record["summaries"], (nlohmann::ordered_json{{"2024-02", "NO_DATA"}}));
    // The marker leaves the stamp alone. Renewing it here would hold March back for a day.
    EXPECT_EQ(record["_metadata"]["last_automatic_generation_utc"], "2024-04-30T10:00:00Z");

    EXPECT_TRUE(analyzer(tree).run_automatic_check()) << "the marker does not count for the once-a-day rule";
    record = stored();
    EXPECT_EQ(record["summaries"]["2024-03"], "March text");
    EXPECT_EQ(record["summaries"]["2024-02"], "NO_DATA");
    // Metadata keys the analyzer does not use itself must survive both saves.
    EXPECT_EQ(record["_metadata"]["kept"], true);
}

// The search is for text before March 2024. That month itself and later ones are passed over, the
// NO_DATA marker is not text, and the search crosses into the year before. Of the malformed keys,
// month 13 and a plain word are ignored, but "2024-2" without its zero is read as February and
// beats November 2023.
TEST_F(Mood, ThePreviousSummaryIsTheLatestTextOfAnEarlierMonth) {
    MoodAnalyzer a = analyzer(nlohmann::ordered_json::object());
    struct Case {
        nlohmann::ordered_json summaries;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {nlohmann::ordered_json::object(), ""},
        {{{"2024-03", "same"}, {"2024-04", "later"}}, ""},
        {{{"2024-01", "January"}, {"2024-02", "NO_DATA"}}, "January"},
        {{{"2023-10", "October"}}, "October"},
        {{{"2023-11", "November"}, {"2024-13", "bad"}, {"words", "bad"}, {"2024-2", "February"}}, "February"},
    };
    for (const Case& c : cases) {
        store({{"summaries", c.summaries}});
        EXPECT_EQ(a._find_most_recent_summary_before(2024, 3), c.expected) << c.summaries.dump();
    }
}

// ---- the file -------------------------------------------------------------------------------

TEST_F(Mood, TheFileIsSortedIndentedAsciiWithoutAFinalLineBreak) {
    // With no file, the load still returns both sections, so the assignments below have objects to
    // write into.
    SummariesRecord record = mood_analyzer::_load_summaries_data(file());
    EXPECT_FALSE(fs::exists(file())) << "a load creates nothing";
    record["summaries"]["2024-03"] = "Line\n\"caf\xc3\xa9\" \xf0\x9f\x98\x80/";
    record["summaries"]["2023-11"] = "x";
    ASSERT_TRUE(mood_analyzer::_save_summaries_data(record, file()));
    EXPECT_EQ(read_text(file()),
              "{\n"
              "  \"_metadata\": {},\n"
              "  \"summaries\": {\n"
              "    \"2023-11\": \"x\",\n"
              "    \"2024-03\": \"Line\\n\\\"caf\\u00e9\\\" \\ud83d\\ude00/\"\n"
              "  }\n"
              "}");
    // Compared as text because ordered_json equality depends on key order: the record still has
    // 2024-03 first, while the loaded one has 2023-11 first.
    EXPECT_EQ(mood_analyzer::summaries_json_text(mood_analyzer::_load_summaries_data(file())),
              mood_analyzer::summaries_json_text(record));
    // A time without microseconds gets no fraction, unlike the stamp ending in .000250Z.
    EXPECT_EQ(mood_analyzer::time_text(sys_days{2024y / March / 1} + hours(7)), "2024-03-01T07:00:00Z");
}

TEST_F(Mood, ALoadTakesAnyObjectAndNothingElse) {
    // The sections are in the order a load builds them; ordered_json treats another order as
    // unequal.
    const SummariesRecord empty = {{"_metadata", nlohmann::ordered_json::object()},
                                   {"summaries", nlohmann::ordered_json::object()}};
    // Cut-off text, a byte order mark, invalid UTF-8 and JSON that is not an object all load as
    // empty. An object with neither section is taken as the summaries themselves, while one that
    // has "summaries" loses other top-level keys such as "other".
    struct Case {
        std::string text;
        SummariesRecord expected;
    };
    const std::vector<Case> cases = {
        {"", empty},
        {"{\"summaries\": {\"2024-01\": \"a", empty},
        {"\xEF\xBB\xBF{\"summaries\": {\"2024-01\": \"a\"}}", empty},
        {"[1, 2]", empty},
        {"\"text\"", empty},
        {"{\"summaries\": {\"2024-01\": \"\xff\"}}", empty},
        {"{\"_metadata\": {\"a\": 1}}", {{"_metadata", {{"a", 1}}}, {"summaries", nlohmann::ordered_json::object()}}},
        {"{\"2024-01\": \"a\", \"2024-02\": \"b\"}",
         {{"_metadata", nlohmann::ordered_json::object()}, {"summaries", {{"2024-01", "a"}, {"2024-02", "b"}}}}},
        {"{\"summaries\": {\"2024-01\": \"a\"}, \"other\": 1}",
         {{"_metadata", nlohmann::ordered_json::object()}, {"summaries", {{"2024-01", "a"}}}}},
    };
    for (const Case& c : cases) {
        write_text(file(), c.text);
        SummariesRecord loaded = mood_analyzer::_load_summaries_data(file());
        EXPECT_EQ(loaded, c.expected) << c.text;
        // Changes the loaded record, then loads again: if loads shared one object, the 2099 entry
        // would show up in the second.
        loaded["summaries"]["2099-01"] = "changed";
        EXPECT_EQ(mood_analyzer::_load_summaries_data(file()), c.expected) << "each load is a new record";
    }
    // Loading unreadable text says nothing to the user; the message belongs to the save that sets
    // the file aside.
    EXPECT_TRUE(heard->spoken().empty());
}

TEST_F(Mood, AnUnreadableFileIsSetAsideBeforeTheFirstSaveAndTheUserToldOnce) {
    // Sound JSON behind a byte order mark: the load rejects it, yet it holds a summary worth
    // keeping, so the next save must not simply overwrite it.
    const std::string damaged = "\xEF\xBB\xBF{\"summaries\": {\"2023-01\": \"kept\"}}";
    write_text(file(), damaged);
    SummariesRecord record = mood_analyzer::_load_summaries_data(file());
    record["summaries"]["2024-03"] = "new";
    ASSERT_TRUE(mood_analyzer::_save_summaries_data(record, file()));
    // By now the file is readable again, so this save must make neither a second copy nor a second
    // message.
    ASSERT_TRUE(mood_analyzer::_save_summaries_data(record, file()));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(file().parent_path()))
        if (entry.path().filename().string().rfind("mood_summaries.json.damaged-", 0) == 0) aside.push_back(entry.path());
    // Fatal, because the checks below index aside[0].
    ASSERT_EQ(aside.size(), 1u);
    // The copy must match byte for byte, mark included, so the user can still recover the old
    // summary from it.
    EXPECT_EQ(read_text(aside[0]), damaged);
    EXPECT_EQ(stored()["summaries"], (nlohmann::ordered_json{{"2024-03", "new"}}));
    ASSERT_EQ(heard->spoken().size(), 1u);
    EXPECT_EQ(heard->spoken()[0], "The mood summaries file could not be read. It was kept as " +
                                      aside[0].filename().string() + " and a new one was started.");
}

TEST_F(Mood, ASaveIntoAMissingFolderFailsAndMakesNoFolder) {
    const fs::path gone = env.home().root() / "gone" / "mood_summaries.json";
    // The load of a missing file gives an empty record without failing, so the false result comes
    // from the save alone.
    EXPECT_FALSE(mood_analyzer::_save_summaries_data(mood_analyzer::_load_summaries_data(gone), gone));
    EXPECT_EQ(logs.count("Failed to save mood summaries: "), 1u);
    EXPECT_FALSE(fs::exists(gone.parent_path()));
}
