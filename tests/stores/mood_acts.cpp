// The mood summaries' act in the table: the monthly save, on what the file holds now.
#include "acts_table.h"
#include "common/json_format.h"
#include "data/mood_analyzer.h"

namespace orvane::testing::acts {
namespace {

using store::Outcome;
namespace mood = mood_analyzer;

// The path is asked for at each call rather than kept in a constant, so a row writes, reads and
// counts around one and the same location.
std::string file() { return mood::SUMMARY_FILE().string(); }

// The parse result is dereferenced without a check, so call this only when the file should hold
// whole JSON. The half-written row compares raw text instead.
nlohmann::ordered_json stored() { return *json::parse(read_text(file())); }

// Counts the entries beside the summaries file, so a copy set aside or a stray new file shows up
// as a higher number.
size_t files_in_folder() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mood::SUMMARY_FILE().parent_path())) ++n;
    return n;
}

// The check found April without an entry; then the file changed outside; then it stores April.
static ActRows added{{
    {"mood summaries", "monthly save", "month stored elsewhere",
     [](ActsTest&) {
         write_text(file(), R"({"summaries": {"2025-03": "March"}})");
         // The look must come before the second write: seen records April as absent, and
         // store_month gets it to judge the file against.
         const mood::SummariesSeen seen = mood::look_at_summaries();
         write_text(file(), R"({"summaries": {"2025-03": "March", "2025-04": "theirs"}})");
         const store::ActResult result = mood::store_month("2025-04", "mine", "2025-05-01T09:00:00Z", seen);
         // April was absent when looked at and is present now, so "mine" is dropped and the text
         // found in the file comes back in now.
         EXPECT_EQ(result.outcome, Outcome::changed);
         EXPECT_EQ(result.now, "theirs");
         EXPECT_EQ(stored()["summaries"]["2025-04"], "theirs");
     }},
    {"mood summaries", "monthly save", "another month stored elsewhere",
     [](ActsTest&) {
         write_text(file(), R"({"summaries": {"2025-03": "March"}})");
         const mood::SummariesSeen seen = mood::look_at_summaries();
         // The file differs from what was seen, but April is still absent, so there is no
         // conflict: February must survive beside the new April.
         write_text(file(), R"({"summaries": {"2025-02": "February", "2025-03": "March"}, "extra": 1})");
         EXPECT_TRUE(mood::store_month("2025-04", "April", "2025-05-01T09:00:00Z", seen).done());
         const auto now = stored();
         EXPECT_EQ(now["summaries"]["2025-02"], "February");
         EXPECT_EQ(now["summaries"]["2025-04"], "April");
         EXPECT_EQ(now["_metadata"]["last_automatic_generation_utc"], "2025-05-01T09:00:00Z");
     }},
    {"mood summaries", "monthly save", "half-written",
     [](ActsTest&) {
         auto heard = std::make_shared<FakeFeedback>();
         mood::set_feedback(heard);
         write_text(file(), R"({"summaries": {"2025-03": "March"}})");
         const mood::SummariesSeen seen = mood::look_at_summaries();
         write_text(file(), R"({"summaries": {"2025-03": "Ma)");
         // Counted after the cut text is in place, so only store_month can change the number.
         const size_t before = files_in_folder();
         EXPECT_EQ(mood::store_month("2025-04", "April", std::nullopt, seen).outcome, Outcome::unreadable);
         EXPECT_EQ(read_text(file()), R"({"summaries": {"2025-03": "Ma)") << "kept as it is, not set aside";
         EXPECT_EQ(files_in_folder(), before);
         EXPECT_EQ(heard->notices(),
                   std::vector<std::string>{"The mood summaries file was changed elsewhere and cannot be read now. It "
                                            "was kept as it is, and the summary will be made again next time."});
         // The feedback is set for the whole module, so it is taken out again before the row ends.
         mood::set_feedback(nullptr);
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
