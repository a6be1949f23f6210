// Experience points, ranks and the totals file.
#include "data/gamification.h"

#include <limits>

#include "common/json_format.h"
#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono;
using gamification::GamificationManager;
using nlohmann::ordered_json;

namespace {

// Every test gets its own home folder, log capture, fake feedback and a clock fixed at noon on 15
// May 2024, so ages and deadlines can be worked out by hand. gtest builds these members before it
// calls SetUp, so the temporary home is in place when config::setup runs. Totals pass from one
// manager to the next through the file at path().
class GamificationTest : public ::testing::Test {
protected:
    void SetUp() override { config::setup(); }

    // The manager loads the file as it is constructed, so a test must write its starting totals
    // before calling this. The clock reads now_ through this, and the managers made here share
    // feedback_, so their sounds land in one list.
    GamificationManager make() {
        return GamificationManager(path(), [this] { return now_; }, feedback_);
    }
    fs::path path() const { return home.product_dir() / "gamification.json"; }

    TempHome home;
    LogCapture logs;
    LocalTime now_ = at(year_month_day{year(2024), May, day(15)}, 12);
    std::vector<std::string> played() const { return feedback_->played(); }

    std::shared_ptr<FakeFeedback> feedback_ = std::make_shared<FakeFeedback>();
};

// A step whose description supplies the words to count. It goes in with false as the second
// argument and earns a flat 25 points.
ordered_json subtask(const std::string& description) {
    return ordered_json{{"name", "step"}, {"status", "completed"}, {"description", description}};
}

// A null created_at leaves the key out, while a null deadline is stored as JSON null. Projects go
// in with true and start from 500 points.
ordered_json project(const char* created_at, ordered_json deadline, const std::string& note = "") {
    ordered_json p{{"task_name", "P"}};
    if (created_at) p["created_at"] = created_at;
    p["deadline"] = deadline;
    p["completion_note"] = note;
    return p;
}

TEST_F(GamificationTest, FirstCompletionWritesTheFileInItsLayout) {
    // Ties the fixture's path to the program's default one.
    EXPECT_EQ(gamification::data_file_path(), path());
    GamificationManager m = make();
    EXPECT_EQ(m.get_current_stats(), std::make_tuple(0LL, 0LL, 0LL, std::string("Novice")));
    EXPECT_FALSE(fs::exists(path())) << "loading writes nothing";
    // Five words: the double space and the tab each count as a single break.
    EXPECT_EQ(m.process_completion(subtask("call the  bank\tabout it"), false), "Task Complete. +25 XP.");
    EXPECT_EQ(read_text(path()),
              "{\n"
              "    \"xp\": 25,\n"
              "    \"total_tasks_completed\": 1,\n"
              "    \"total_words_written\": 5,\n"
              "    \"current_rank\": \"Novice\",\n"
              "    \"history\": []\n"
              "}");
    EXPECT_TRUE(played().empty());
    // A new manager reads the totals back.
    EXPECT_EQ(make().get_current_stats(), std::make_tuple(25LL, 1LL, 5LL, std::string("Novice")));
}

// A project scores 500 plus 20 for each day left before its deadline: 18 May is 3 days off, 500 +
// 3 * 20 = 560, and 15 May 2025 is 365 days off, 500 + 365 * 20 = 7800. A passed deadline takes
// nothing away, and one in another form adds nothing. A missing or unreadable creation time does
// not block the points.
TEST_F(GamificationTest, ProjectPoints) {
    // The age limit is tried on both sides: 11:45:00 is exactly 900 seconds old and scores,
    // 11:45:00.5 is 899.5 and does not, so the fraction must not be rounded away. A future time
    // gives a negative age, which counts as too fast.
    struct Case {
        const char* what;
        ordered_json task;
        std::string answer;
    } cases[] = {
        {"created ten minutes ago", project("2024-05-15T11:50:00", nullptr),
         "Too fast! Task created less than 15 minutes ago. 0 XP awarded."},
        {"created in the future", project("2024-05-15T12:30:00", nullptr),
         "Too fast! Task created less than 15 minutes ago. 0 XP awarded."},
        {"created exactly 900 seconds ago", project("2024-05-15T11:45:00", nullptr), "Task Complete. +500 XP."},
        {"created 899.5 seconds ago", project("2024-05-15T11:45:00.500000", nullptr),
         "Too fast! Task created less than 15 minutes ago. 0 XP awarded."},
        {"no creation time", project(nullptr, nullptr), "Task Complete. +500 XP."},
        {"creation time with an offset", project("2024-05-15T11:59:00+07:00", nullptr), "Task Complete. +500 XP."},
        {"unreadable creation time", project("yesterday", nullptr), "Task Complete. +500 XP."},
        {"three days early", project("2024-05-01T08:00:00", "2024-05-18"), "Task Complete. +560 XP."},
        {"on the deadline day", project("2024-05-01T08:00:00", "2024-05-15"), "Task Complete. +500 XP."},
        {"after the deadline", project("2024-05-01T08:00:00", "2024-05-10"), "Task Complete. +500 XP."},
        {"deadline in another form", project("2024-05-01T08:00:00", "18/05/2024"), "Task Complete. +500 XP."},
        {"a year early", project("2024-05-01T08:00:00", "2025-05-15"), "Task Complete. +7800 XP."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the file of an earlier scored case would still exist and its totals would
        // carry over, breaking both checks at the end of the loop.
        fs::remove(path());
        GamificationManager m = make();
        EXPECT_EQ(m.process_completion(c.task, true), c.answer);
        // The refusal starts with "Too fast!", so the opening words of the expected answer tell
        // whether the file and the task count should change.
        bool scored = c.answer.rfind("Task Complete", 0) == 0;
        EXPECT_EQ(fs::exists(path()), scored) << "a too-fast completion changes nothing";
        EXPECT_EQ(std::get<1>(m.get_current_stats()), scored ? 1 : 0);
    }
}

TEST_F(GamificationTest, WordsOfNotesAndDescriptions) {
    GamificationManager m = make();
    // Mixed whitespace forms one break, and the trailing no-break space is not a word, which
    // leaves three.
    m.process_completion(project(nullptr, nullptr, "  one   two\t\nthree\u00a0 "), true);
    EXPECT_EQ(std::get<2>(m.get_current_stats()), 3);
    m.process_completion(project(nullptr, nullptr, ""), true);
    // A missing description and one that is a number both add no words, yet each completion still
    // scores.
    m.process_completion(ordered_json{{"name", "no description"}}, false);
    m.process_completion(ordered_json{{"name", "odd"}, {"description", 42}}, false);
    // 500 + 500 + 25 + 25 = 1050 points. The next test promotes at 1000 points with 10 tasks; here
    // only 4 tasks are done, so points alone do not raise the rank.
    EXPECT_EQ(m.get_current_stats(), std::make_tuple(1050LL, 4LL, 3LL, std::string("Novice")));
}

TEST_F(GamificationTest, RanksRiseOneStepAtATime) {
    auto with_totals = [&](long long xp, long long tasks, long long words, const std::string& rank) {
        write_text(path(), ordered_json{{"xp", xp}, {"total_tasks_completed", tasks}, {"total_words_written", words},
                                        {"current_rank", rank}, {"history", ordered_json::array()}}
                               .dump());
        // feedback_ is shared by all the blocks below, so a fanfare from an earlier one would
        // otherwise still be in played().
        feedback_->clear();
        return make();
    };
    {
        // The rank is checked after the totals are raised: 975 + 25 = 1000 points and 9 + 1 = 10
        // tasks.
        GamificationManager m = with_totals(975, 9, 0, "Novice");
        EXPECT_EQ(m.process_completion(subtask(""), false),
                  "Task Complete. +25 XP. Congratulations! You have been promoted to Apprentice!");
        EXPECT_EQ(played(), std::vector<std::string>{"fanfare.wav"});
        EXPECT_EQ(ordered_json::parse(read_text(path()))["current_rank"], "Apprentice");
    }
    {
        // These totals satisfy two ranks at once, but one completion climbs a single step. The
        // third finds nothing further within reach.
        GamificationManager m = with_totals(5000, 50, 500, "Novice");
        EXPECT_NE(m.process_completion(subtask(""), false).find("promoted to Apprentice!"), std::string::npos);
        EXPECT_NE(m.process_completion(subtask(""), false).find("promoted to Adept!"), std::string::npos);
        EXPECT_EQ(m.process_completion(subtask(""), false), "Task Complete. +25 XP.");
    }
    {
        // Same points and tasks as the block before, with 100 words instead of 500; the empty
        // description adds none.
        GamificationManager m = with_totals(5000, 50, 100, "Apprentice");
        EXPECT_EQ(m.process_completion(subtask(""), false), "Task Complete. +25 XP.") << "too few words for Adept";
    }
    {
        // Legend has no rank above it, so even huge totals bring neither a message nor a sound.
        GamificationManager m = with_totals(10000000, 100000, 1000000, "Legend");
        EXPECT_EQ(m.process_completion(subtask(""), false), "Task Complete. +25 XP.");
        EXPECT_TRUE(played().empty());
    }
    {
        // A rank name that is not in the list is treated like the lowest one, so the next step is
        // Apprentice.
        GamificationManager m = with_totals(2000, 20, 0, "Grand Wizard");
        EXPECT_EQ(m.check_rank_up(), std::optional<std::string>("Apprentice"));
    }
}

// The program's managers have no facade of their own: they play through the component's.
TEST_F(GamificationTest, WithoutItsOwnFacadeAManagerPlaysThroughTheHandedOne) {
    write_text(path(), ordered_json{{"xp", 975}, {"total_tasks_completed", 9}, {"total_words_written", 0},
                                    {"current_rank", "Novice"}, {"history", ordered_json::array()}}
                           .dump());
    // The facade is stored outside any manager, so it must be handed over before the completion
    // and withdrawn afterwards, or managers in later tests could play into this fake.
    gamification::set_feedback(feedback_);
    GamificationManager m(path(), [this] { return now_; });
    EXPECT_NE(m.process_completion(subtask(""), false).find("promoted to Apprentice!"), std::string::npos);
    gamification::set_feedback(nullptr);
    EXPECT_EQ(played(), std::vector<std::string>{"fanfare.wav"});
}

// A file that cannot be used (a hand's edit, a sync client mid-write) is kept where it is and
// scores nothing; once it reads again, the next completion adds to what it holds.
TEST_F(GamificationTest, AnUnreadableFileIsKeptAndScoresNothing) {
    // Broken syntax, a non-object, a wrong type and a cut-off text. One field of the wrong type
    // rejects the whole file: the valid 5 points beside the numeric rank are not taken.
    const char* bad_files[] = {"not json at all", "[1, 2, 3]", "{\"xp\": \"lots\", \"total_tasks_completed\": 1}",
                               "{\"xp\": 5, \"current_rank\": 3}", "{\"xp\": 50"};
    for (const char* bad : bad_files) {
        SCOPED_TRACE(bad);
        write_text(path(), bad);
        // Cleared before the constructor runs, because the load that logs the failure happens
        // there.
        logs.clear();
        GamificationManager m = make();
        EXPECT_TRUE(logs.contains("Failed to load gamification data: "));
        EXPECT_EQ(m.get_current_stats(), std::make_tuple(0LL, 0LL, 0LL, std::string("Novice")));
        EXPECT_EQ(m.process_completion(subtask("two words"), false),
                  "Task Complete. No points were added: the experience points file cannot be read just now. It "
                  "was kept as it is.");
        EXPECT_EQ(read_text(path()), bad);
        // A rank check must not save either: writing the zeros held in memory would destroy the
        // user's file.
        EXPECT_EQ(m.check_rank_up(), std::nullopt);
        EXPECT_EQ(read_text(path()), bad);
        for (const auto& e : fs::directory_iterator(home.product_dir()))
            EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << "nothing set aside";
    }
    write_text(path(), "{\"xp\": 50, \"total_tasks_completed\": 2, \"total_words_written\": 0, \"current_rank\": "
                       "\"Novice\"}");
    // 50 + 25 = 75 points, 2 + 1 = 3 tasks, 0 + 2 words. The file has no history, and a missing
    // key, unlike one of the wrong type, does not make it unreadable.
    GamificationManager m = make();
    EXPECT_EQ(m.process_completion(subtask("two words"), false), "Task Complete. +25 XP.");
    EXPECT_EQ(m.get_current_stats(), std::make_tuple(75LL, 3LL, 2LL, std::string("Novice")));
}

// Missing totals count as zero and are appended on save, after the keys already there, which keep
// their places. Unknown keys survive, and a missing history is not added.
TEST_F(GamificationTest, APartialFileKeepsWhatItHas) {
    write_text(path(), "{\"xp\": 300, \"custom\": \"kept\"}");
    GamificationManager m = make();
    EXPECT_EQ(m.get_current_stats(), std::make_tuple(300LL, 0LL, 0LL, std::string("Novice")));
    m.process_completion(subtask(""), false);
    EXPECT_EQ(read_text(path()),
              "{\n"
              "    \"xp\": 325,\n"
              "    \"custom\": \"kept\",\n"
              "    \"total_tasks_completed\": 1,\n"
              "    \"total_words_written\": 0,\n"
              "    \"current_rank\": \"Novice\"\n"
              "}");
}

// Totals edited by hand up to the largest whole number stay there instead of wrapping around.
TEST_F(GamificationTest, TotalsAtTheirLimitStayThere) {
    write_text(path(), "{\"xp\": 9223372036854775807, \"total_tasks_completed\": 9223372036854775807, "
                       "\"total_words_written\": 9223372036854775807, \"current_rank\": \"Legend\"}");
    // Adding 25, 1 and 2 would each overflow a signed 64-bit value, so the sums must be capped.
    // The answer still names the 25 points.
    GamificationManager m = make();
    EXPECT_EQ(m.process_completion(subtask("two words"), false), "Task Complete. +25 XP.");
    constexpr long long kMax = std::numeric_limits<long long>::max();
    EXPECT_EQ(m.get_current_stats(), std::make_tuple(kMax, kMax, kMax, std::string("Legend")));
}

TEST_F(GamificationTest, AFailedSaveIsLoggedAndSaid) {
    // A folder that does not exist: nothing can be written there.
    GamificationManager m(home.root() / "missing" / "gamification.json", [this] { return now_; }, feedback_);
    // Drops what construction may have logged, so the failure found below comes from the
    // completion's save.
    logs.clear();
    EXPECT_EQ(m.process_completion(subtask(""), false),
              "Task Complete. No points were added: the experience points file could not be written.");
    EXPECT_TRUE(logs.contains("Failed to save gamification data: "));
    EXPECT_EQ(m.data["xp"], 0) << "points not stored are not held either: the next completion reads the file";
}

}  // namespace
