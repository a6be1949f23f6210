// Experience points: a completion adds to the totals the file holds at that moment.
#include "acts_table.h"
#include "common/json_format.h"
#include "data/gamification.h"
#include "test_env.h"

namespace orvane::testing::acts {
namespace {

using gamification::GamificationManager;
using nlohmann::ordered_json;

// Gives the whole file, so comparing with it checks every field at once, the empty history
// included. ordered_json compares objects in key order, so the keys here must stay in the order
// the manager writes them.
std::string totals(long long xp, long long tasks, long long words, const std::string& rank) {
    return json::dump(ordered_json{{"xp", xp},
                                   {"total_tasks_completed", tasks},
                                   {"total_words_written", words},
                                   {"current_rank", rank},
                                   {"history", ordered_json::array()}},
                      json::Layout::indented(4));
}

// Only the description varies, since its words are what the total grows by: "two words" adds 2 and
// an empty one adds 0.
ordered_json step(const std::string& description) {
    return ordered_json{{"name", "step"}, {"status", "completed"}, {"description", description}};
}

ordered_json held() { return ordered_json::parse(read_text(gamification::data_file_path())); }

// The program read its totals at start; the file then changes outside; a step is completed.
void completed_after(const std::string& at_start, const std::function<void()>& outside,
                     const std::function<void(GamificationManager&, const std::string& answer)>& check) {
    // The order matters: the starting totals are written, the manager reads them, outside changes
    // the file, and only then is the step completed.
    write_text(gamification::data_file_path(), at_start);
    auto heard = std::make_shared<FakeFeedback>();
    GamificationManager points(gamification::data_file_path(), {}, heard);
    outside();
    // The completion runs before the body of check, so check sees the answer together with the
    // file and the manager as the completion left them.
    check(points, points.process_completion(step("two words"), false));
}

ActRows added{{
    {"points", "add points", "raised",
     [](ActsTest&) {
         completed_after(
             totals(150, 3, 10, "Novice"),
             [] { write_text(gamification::data_file_path(), totals(5000, 40, 300, "Novice")); },
             [](GamificationManager& points, const std::string& answer) {
                 // The outside raise is kept and the rank follows from it: one step, to Apprentice.
                 EXPECT_EQ(answer, "Task Complete. +25 XP. Congratulations! You have been promoted to Apprentice!");
                 // Counted from the file's totals: 5000 + 25 points, 40 + 1 tasks, 300 + 2 words.
                 // Counting from the totals read at start would give 175, 4 and 12.
                 EXPECT_EQ(held(), ordered_json::parse(totals(5025, 41, 302, "Apprentice")));
                 // The manager's own totals move to the file's as well, so what it shows agrees
                 // with what is stored.
                 EXPECT_EQ(points.get_current_stats(), std::make_tuple(5025LL, 41LL, 302LL, std::string("Apprentice")));
             });
     }},
    {"points", "add points", "promoted elsewhere",
     [](ActsTest&) {
         // From the old 975 points, adding 25 would reach 1000 and announce a promotion. The file
         // already stands at 1000 with the rank Apprentice.
         completed_after(
             totals(975, 9, 0, "Novice"),
             [] { write_text(gamification::data_file_path(), totals(1000, 10, 0, "Apprentice")); },
             [](GamificationManager&, const std::string& answer) {
                 EXPECT_EQ(answer, "Task Complete. +25 XP.") << "the rank was reached elsewhere: no second promotion";
                 // 1000 + 25 points, 10 + 1 tasks and 0 + 2 words, with the rank left as the file
                 // had it.
                 EXPECT_EQ(held(), ordered_json::parse(totals(1025, 11, 2, "Apprentice")));
             });
     }},
    {"points", "add points", "half-written",
     [](ActsTest&) {
         // Thirty characters end well before the closing brace. The points value is still legible
         // in them, but the text as a whole does not parse.
         const std::string half = totals(5000, 40, 300, "Novice").substr(0, 30);
         completed_after(
             totals(150, 3, 10, "Novice"), [&] { write_text(gamification::data_file_path(), half); },
             [&](GamificationManager& points, const std::string& answer) {
                 EXPECT_EQ(answer,
                           "Task Complete. No points were added: the experience points file cannot be read just now. "
                           "It was kept as it is.");
                 EXPECT_EQ(read_text(gamification::data_file_path()), half) << "never overwritten";
                 // The sync client finishes; the next completion adds to what it wrote.
                 write_text(gamification::data_file_path(), totals(5000, 40, 100, "Apprentice"));
                 EXPECT_EQ(points.process_completion(step(""), false), "Task Complete. +25 XP.");
                 // The refused completion is not made up for later: 5000 + 25 and 40 + 1 count
                 // only this one, and the empty description leaves the words at 100.
                 EXPECT_EQ(held(), ordered_json::parse(totals(5025, 41, 100, "Apprentice")));
             });
     }},
    {"points", "add points", "unwritable",
     [](ActsTest&) {
         completed_after(
             totals(975, 9, 0, "Novice"), [] {},
             [](GamificationManager& points, const std::string& answer) {
                 // With nothing changed outside, 975 + 25 reaches 1000 and the promotion is
                 // announced. This is the normal case that the failing write below is set against.
                 EXPECT_EQ(answer, "Task Complete. +25 XP. Congratulations! You have been promoted to Apprentice!");
                 // The file becomes unwritable (a second copy holds it, a full disk): nothing is
                 // promised that was not stored, neither points nor a rank.
                 points.set_writer([](const std::filesystem::path&, const std::string&) {
                     // The writer is replaced by one that stores nothing and returns an error
                     // text, which makes the write fail without needing a full disk.
                     return fileio::WriteResult{"No space left on device"};
                 });
                 // At 990 the next 25 points would again cross 1000, so a promotion announced
                 // despite the failed write would show in the answer.
                 write_text(gamification::data_file_path(), totals(990, 9, 0, "Novice"));
                 EXPECT_EQ(points.process_completion(step("two words"), false),
                           "Task Complete. No points were added: the experience points file could not be written.");
                 EXPECT_EQ(held(), ordered_json::parse(totals(990, 9, 0, "Novice")));
                 // Memory ends at the file's 990, neither at the 1000 held before nor at the 1015
                 // that could not be written.
                 EXPECT_EQ(points.data, ordered_json::parse(totals(990, 9, 0, "Novice"))) << "no points held unstored";
                 // An empty function brings back the ordinary writer, so the next completion
                 // reaches the file.
                 points.set_writer({});
                 EXPECT_EQ(points.process_completion(step(""), false),
                           "Task Complete. +25 XP. Congratulations! You have been promoted to Apprentice!");
                 // 990 + 25 = 1015 and 9 + 1 = 10: one completion is counted, not the failed one
                 // too.
                 EXPECT_EQ(held(), ordered_json::parse(totals(1015, 10, 0, "Apprentice")));
             });
     }},
    {"points", "add points", "deleted",
     [](ActsTest&) {
         completed_after(
             totals(5000, 40, 300, "Apprentice"), [] { std::filesystem::remove(gamification::data_file_path()); },
             [](GamificationManager&, const std::string& answer) {
                 // The totals were reset elsewhere: they start afresh, as with no file at all.
                 EXPECT_EQ(answer, "Task Complete. +25 XP.");
                 // From zero: 25 points, 1 task, 2 words and the lowest rank, although the manager
                 // had read 5000 points and Apprentice.
                 EXPECT_EQ(held(), ordered_json::parse(totals(25, 1, 2, "Novice")));
             });
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
