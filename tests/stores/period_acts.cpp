// The period log's acts in the table: the tracker's view and its logging, each on the log as the
// file holds it now.
#include "acts_table.h"

#include <filesystem>

#include "common/json_format.h"
#include "data/period_tracker.h"

namespace orvane::testing::acts {
namespace {

using period_tracker::PeriodTracker;
using store::Outcome;

// Builds a log from pairs of start and end. An end of nullopt becomes a JSON null, which marks a
// period still open. The rows that compare raw text rely on the same cycles giving the same text
// each time.
std::string log_text(const std::vector<std::pair<std::string, std::optional<std::string>>>& cycles) {
    nlohmann::ordered_json log{{"cycles", nlohmann::ordered_json::array()}};
    for (const auto& [start, end] : cycles)
        log["cycles"].push_back({{"start_date", start}, {"end_date", end ? nlohmann::ordered_json(*end) : nullptr}});
    return json::dump(log, json::Layout::indented(4));
}

std::string file() { return period_tracker::DATA_FILE().string(); }

// The program's tracker, on a log of one closed cycle.
std::unique_ptr<PeriodTracker> program_reads(const std::string& text = log_text({{"2025-04-01", "2025-04-05"}})) {
    // The log has to be in place before the tracker is made, because the tracker reads it at
    // construction; a row's later write is then a change from outside.
    write_text(file(), text);
    // Today is fixed at 2025-06-20, so the analysis does not depend on the day the tests run.
    return std::make_unique<PeriodTracker>(period_tracker::DATA_FILE(), [] { return dates::make_date(2025, 6, 20); });
}

// Keeps the order in which the tracker lists its cycles, which is newest first: May 1 comes before
// April 1 in the refresh row.
std::vector<dates::Date> starts(const PeriodTracker& tracker) {
    std::vector<dates::Date> out;
    for (const auto& c : tracker.analyzed_cycles()) out.push_back(c.start_date);
    return out;
}

static ActRows added{{
    {"period log", "refresh", "cycle added",
     [](ActsTest&) {
         auto mine = program_reads();
         write_text(file(), log_text({{"2025-04-01", "2025-04-05"}, {"2025-05-01", "2025-05-06"}}));
         EXPECT_EQ(mine->refresh_analysis(), Outcome::done);
         EXPECT_EQ(starts(*mine), (std::vector{dates::make_date(2025, 5, 1), dates::make_date(2025, 4, 1)}))
             << "what the file holds now, not the log read at start";
         // April is now missing from the file. A refresh that merged the file into memory would
         // still list it; one that replaces memory lists May alone.
         write_text(file(), log_text({{"2025-05-01", "2025-05-06"}}));
         EXPECT_EQ(mine->refresh_analysis(), Outcome::done);
         EXPECT_EQ(starts(*mine), std::vector{dates::make_date(2025, 5, 1)}) << "a cycle removed elsewhere";
     }},
    {"period log", "refresh", "half-written",
     [](ActsTest&) {
         auto mine = program_reads();
         write_text(file(), "{\"cycles\": [{\"start_da");
         // The cut text does not parse, so the refresh reports it and leaves the earlier analysis
         // standing instead of emptying it.
         EXPECT_EQ(mine->refresh_analysis(), Outcome::unreadable);
         EXPECT_EQ(starts(*mine), std::vector{dates::make_date(2025, 4, 1)}) << "the log read before still shows";
         EXPECT_EQ(read_text(file()), "{\"cycles\": [{\"start_da");
     }},
    {"period log", "log start", "started elsewhere",
     [](ActsTest&) {
         auto mine = program_reads();
         // In the tracker's memory the one cycle is closed, so a start would be allowed. Only the
         // file holds the period open since June 18, and the refusal shows that start_period goes
         // by the file.
         write_text(file(), log_text({{"2025-04-01", "2025-04-05"}, {"2025-06-18", std::nullopt}}));
         EXPECT_EQ(mine->start_period(dates::make_date(2025, 6, 20)),
                   (std::pair<bool, std::string>{false, "An active period is already logged. Please end it first."}));
         // The raw text is compared, so even a rewrite with the same cycles in another layout
         // would fail here.
         EXPECT_EQ(read_text(file()), log_text({{"2025-04-01", "2025-04-05"}, {"2025-06-18", std::nullopt}}));
     }},
    // Deleted outside (to clear a private history): the next start begins a new log from what
    // the file holds, nothing brought back from memory.
    {"period log", "log start", "deleted",
     [](ActsTest&) {
         auto mine = program_reads(log_text({{"2025-03-01", "2025-03-05"}, {"2025-04-01", "2025-04-05"}}));
         std::filesystem::remove(file());
         EXPECT_EQ(mine->start_period(dates::make_date(2025, 6, 20)),
                   (std::pair<bool, std::string>{true, "Period started on 2025-06-20."}));
         // Both sides are parsed, so layout does not matter, but the equality still rules out the
         // March and April cycles and any extra key.
         EXPECT_EQ(nlohmann::json::parse(read_text(file())), nlohmann::json::parse(log_text({{"2025-06-20", std::nullopt}})));
         // The tracker's own list must follow as well: the two old cycles are gone from memory,
         // not just from the file.
         EXPECT_EQ(starts(*mine), std::vector{dates::make_date(2025, 6, 20)});
     }},
    {"period log", "log end", "deleted",
     [](ActsTest&) {
         // Memory holds a period open since June 10, so ending it would succeed if the tracker
         // trusted what it read at the start.
         auto mine = program_reads(log_text({{"2025-06-10", std::nullopt}}));
         std::filesystem::remove(file());
         EXPECT_EQ(mine->end_period(dates::make_date(2025, 6, 20)),
                   (std::pair<bool, std::string>{false, "No active period found to end."}));
         EXPECT_FALSE(std::filesystem::exists(file())) << "nothing written back";
     }},
    {"period log", "log end", "ended elsewhere",
     [](ActsTest&) {
         auto mine = program_reads(log_text({{"2025-06-10", std::nullopt}}));
         // The same period is closed in the file with June 14, while memory still has it open.
         // Ending it on June 20 must not replace that date.
         write_text(file(), log_text({{"2025-06-10", "2025-06-14"}}));
         EXPECT_EQ(mine->end_period(dates::make_date(2025, 6, 20)),
                   (std::pair<bool, std::string>{false, "No active period found to end."}));
         EXPECT_EQ(read_text(file()), log_text({{"2025-06-10", "2025-06-14"}})) << "the end logged elsewhere is kept";
     }},
}};

}  // namespace
}  // namespace orvane::testing::acts
