// The analysis of every logged cycle (its average is truncated) and the predictions (their
// averages are rounded half to even), on tables of logs.
#include "period_support.h"

using namespace orvane;
using namespace orvane::period_test;
using period_tracker::CycleAnalysis;

namespace {

using PeriodAnalysisTest = PeriodTest;

const std::string kFirst = "First cycle, no analysis yet.";
const std::string kOnSchedule = "On schedule.";

std::string late(int d) { return "Late by " + std::to_string(d) + " days from average."; }
std::string early(int d) { return "Early by " + std::to_string(d) + " days from average."; }
std::string very_late(int d) {
    return "Significantly late by " + std::to_string(d) +
           " days. If this pattern continues, consider consulting a doctor.";
}

TEST_F(PeriodAnalysisTest, ThreeCyclesNewestFirst) {
    today = ymd(2024, 3, 7);
    auto t = tracker_of({{"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-02"}, {"2024-03-05", std::nullopt}});
    const auto cycles = t->analyzed_cycles();
    ASSERT_EQ(cycles.size(), 3u);
    struct Row {
        int number;
        Date start;
        std::optional<Date> end;
        int duration;
        std::optional<int> length;
        std::string status, window;
    };
    const std::vector<Row> expected = {
        {3, ymd(2024, 3, 5), std::nullopt, 3, 36, late(4), "N/A"},
        {2, ymd(2024, 1, 29), ymd(2024, 2, 2), 5, 28, kOnSchedule, "08 Feb - 14 Feb"},
        {1, ymd(2024, 1, 1), ymd(2024, 1, 5), 5, std::nullopt, kFirst, "N/A"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const CycleAnalysis& c = cycles[i];
        const Row& e = expected[i];
        EXPECT_EQ(c.cycle_number, e.number) << i;
        EXPECT_EQ(c.start_date, e.start) << i;
        EXPECT_EQ(c.end_date, e.end) << i;
        EXPECT_EQ(c.period_duration, e.duration) << i;
        EXPECT_EQ(c.cycle_length, e.length) << i;
        EXPECT_EQ(c.status_message, e.status) << i;
        EXPECT_EQ(c.fertile_window_str, e.window) << i;
    }
    // The analysis reads the log as it is: stored order plays no part.
    auto shuffled = tracker_of({{"2024-03-05", std::nullopt}, {"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-02"}});
    EXPECT_EQ(shuffled->analyzed_cycles()[1].fertile_window_str, "08 Feb - 14 Feb");
    EXPECT_EQ(shuffled->analyzed_cycles()[0].status_message, late(4));
}

TEST_F(PeriodAnalysisTest, StatusOfTheNewestCycle) {
    // The last cycle's own length is left out of the average when it lies outside 20 to 45
    // days, so its deviation is exactly the days it is off the earlier average.
    auto off_by = [](int base, int d) { return with_gaps(ymd(2023, 1, 1), {base, base, base + d}); };
    struct Case {
        const char* what;
        std::vector<Logged> log;
        std::string status;
    };
    const std::vector<Case> cases = {
        {"3 days late", off_by(44, 3), kOnSchedule},
        {"3 days early", off_by(21, -3), kOnSchedule},
        {"4 days late", off_by(44, 4), late(4)},
        {"6 days late", off_by(44, 6), late(6)},
        {"7 days late", off_by(44, 7), very_late(7)},
        {"4 days early", off_by(21, -4), early(4)},
        // A valid length counts in its own average: 28, 29 give 28.5, truncated to 28.
        {"28 then 29", with_gaps(ymd(2023, 1, 1), {28, 29}), kOnSchedule},
        {"28, 29 then 43", with_gaps(ymd(2023, 1, 1), {28, 29, 43}), very_late(10)},
        {"a valid second cycle is on schedule", with_gaps(ymd(2023, 1, 1), {44}), kOnSchedule},
        {"no valid length yet", with_gaps(ymd(2023, 1, 1), {60}), kFirst},
        {"judged against 28 alone after a gap of 60", with_gaps(ymd(2023, 1, 1), {60, 28}), kOnSchedule},
        {"two starts on one day", with_gaps(ymd(2023, 1, 1), {30, 30, 0}), early(30)},
    };
    for (const auto& c : cases) {
        auto t = tracker_of(c.log);
        EXPECT_EQ(t->analyzed_cycles().front().status_message, c.status) << c.what;
    }
}

TEST_F(PeriodAnalysisTest, OnlyLengthsFrom20To45EnterTheAverage) {
    // Two cycles of length L, then one of 30: the last is judged against the average of L and
    // 30 when L is valid, and against 30 alone when it is not.
    struct Case {
        int length;
        std::string status;
    };
    for (const Case& c : {Case{20, late(5)}, Case{45, early(7)}, Case{19, kOnSchedule}, Case{46, kOnSchedule}}) {
        auto t = tracker_of(with_gaps(ymd(2023, 1, 1), {c.length, 30}));
        const auto cycles = t->analyzed_cycles();
        EXPECT_EQ(cycles[1].cycle_length, c.length) << "shown whatever its size";
        EXPECT_EQ(cycles[0].status_message, c.status) << c.length;
    }
}

TEST_F(PeriodAnalysisTest, FertileWindowAndDurations) {
    // Closed cycle 3 after gaps of 28 and 29: the window starts 28 - 18 = 10 days after its start.
    auto t = tracker_of(with_gaps(ymd(2024, 1, 1), {28, 29}));
    const CycleAnalysis newest = t->analyzed_cycles().front();
    EXPECT_EQ(newest.start_date, ymd(2024, 2, 27));
    EXPECT_EQ(newest.fertile_window_str, "08 Mar - 14 Mar");

    // Across a year end, without a year.
    auto december = tracker_of({{"2024-11-19", "2024-11-23"}, {"2024-12-17", "2024-12-21"}});
    EXPECT_EQ(december->analyzed_cycles().front().fertile_window_str, "27 Dec - 02 Jan");

    // A single cycle has nothing to compare with, open or closed.
    for (const std::optional<std::string>& end : {std::optional<std::string>("2024-03-09"), std::optional<std::string>()}) {
        auto one = tracker_of({{"2024-03-05", end}});
        const auto cycles = one->analyzed_cycles();
        ASSERT_EQ(cycles.size(), 1u);
        EXPECT_EQ(cycles[0].cycle_number, 1);
        EXPECT_EQ(cycles[0].cycle_length, std::nullopt);
        EXPECT_EQ(cycles[0].status_message, kFirst);
        EXPECT_EQ(cycles[0].fertile_window_str, "N/A");
    }

    // An open period counts up to the day of the analysis, started today included.
    today = ymd(2024, 3, 5);
    auto started_today = tracker_of({{"2024-03-05", std::nullopt}});
    EXPECT_EQ(started_today->analyzed_cycles()[0].period_duration, 1);
    today = ymd(2024, 3, 8);
    EXPECT_EQ(started_today->analyzed_cycles()[0].period_duration, 1) << "a snapshot until analysed again";
    started_today->refresh_analysis();
    EXPECT_EQ(started_today->analyzed_cycles()[0].period_duration, 4);

    // No log, or a log without cycles.
    EXPECT_TRUE(tracker_of({})->analyzed_cycles().empty());
    write_file("{}");
    EXPECT_TRUE(tracker()->analyzed_cycles().empty());
}

// ---- predictions ------------------------------------------------------------------------------

TEST_F(PeriodAnalysisTest, PredictionAverages) {
    struct Case {
        const char* what;
        std::vector<Logged> log;
        int length, duration;  // 0: no predictions
    };
    const std::vector<Case> cases = {
        {"nothing logged", {}, 0, 0},
        {"one cycle", with_gaps(ymd(2024, 1, 1), {}), 0, 0},
        {"19 days apart", with_gaps(ymd(2024, 1, 1), {19}), 0, 0},
        {"46 days apart", with_gaps(ymd(2024, 1, 1), {46}), 0, 0},
        {"20 days apart", with_gaps(ymd(2024, 1, 1), {20}), 20, 5},
        {"45 days apart", with_gaps(ymd(2024, 1, 1), {45}), 45, 5},
        {"28 and 29 give 28", with_gaps(ymd(2024, 1, 1), {28, 29}), 28, 5},
        {"29 and 30 give 30", with_gaps(ymd(2024, 1, 1), {29, 30}), 30, 5},
        {"27, 28 and 28 give 28", with_gaps(ymd(2024, 1, 1), {27, 28, 28}), 28, 5},
        {"durations 4 and 5 give 4", {{"2024-01-01", "2024-01-04"}, {"2024-01-29", "2024-02-02"}}, 28, 4},
        {"durations 5 and 6 give 6", {{"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-03"}}, 28, 6},
        {"no closed period gives 5", {{"2024-01-01", ""}, {"2024-01-29", std::nullopt}}, 28, 5},
        {"the open period's days do not count", {{"2024-01-01", "2024-01-03"}, {"2024-01-29", std::nullopt}}, 28, 3},
    };
    for (const auto& c : cases) {
        auto t = tracker_of(c.log);
        const auto predictions = t->get_future_predictions();
        if (c.length == 0) {
            EXPECT_TRUE(predictions.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(predictions.size(), 12u) << c.what;
        for (const auto& p : predictions) {
            EXPECT_EQ(p.cycle_length, c.length) << c.what;
            EXPECT_EQ(p.period_duration, c.duration) << c.what;
            EXPECT_EQ(p.status_message, "Prediction based on average") << c.what;
        }
    }
}

TEST_F(PeriodAnalysisTest, PredictionsFollowTheNewestStart) {
    // Cycle 1 started 1 March 2024 and lasted 5 days; cycle 2 started 29 March and is open.
    today = ymd(2024, 9, 1);  // long after: past predictions are still listed
    auto t = tracker_of({{"2024-03-01", "2024-03-05"}, {"2024-03-29", std::nullopt}});
    const auto p = t->get_future_predictions();
    ASSERT_EQ(p.size(), 12u);
    const std::vector<std::tuple<std::string, Date, std::string>> first_three = {
        {"Pred. #3", ymd(2024, 4, 26), "08 Apr - 14 Apr"},
        {"Pred. #4", ymd(2024, 5, 24), "06 May - 12 May"},
        {"Pred. #5", ymd(2024, 6, 21), "03 Jun - 09 Jun"},
    };
    for (size_t i = 0; i < first_three.size(); ++i) {
        EXPECT_EQ(p[i].cycle_number, std::get<0>(first_three[i]));
        EXPECT_EQ(p[i].start_date, std::get<1>(first_three[i]));
        EXPECT_EQ(p[i].fertile_window_str, std::get<2>(first_three[i]));
    }
    EXPECT_EQ(p[11].cycle_number, "Pred. #14");
    EXPECT_EQ(t->get_future_predictions(1).size(), 1u);
    EXPECT_TRUE(t->get_future_predictions(0).empty());

    // After seven cycles the numbers run from 8 to 19.
    auto seven = tracker_of(with_gaps(ymd(2023, 1, 1), {28, 28, 28, 28, 28, 28}));
    EXPECT_EQ(seven->get_future_predictions().front().cycle_number, "Pred. #8");
    EXPECT_EQ(seven->get_future_predictions().back().cycle_number, "Pred. #19");

    // A window across New Year: a start on 10 January.
    auto winter = tracker_of({{"2024-11-15", "2024-11-19"}, {"2024-12-13", "2024-12-17"}});
    ASSERT_EQ(winter->get_future_predictions(1)[0].start_date, ymd(2025, 1, 10));
    EXPECT_EQ(winter->get_future_predictions(1)[0].fertile_window_str, "23 Dec - 29 Dec");

    // A newest gap of 70 days leaves the average at 28, counted from the newest start.
    auto gap = tracker_of(with_gaps(ymd(2024, 1, 1), {28, 28, 70}));
    EXPECT_EQ(gap->get_future_predictions(1)[0].start_date, plus(ymd(2024, 1, 1), 28 + 28 + 70 + 28));
}

}  // namespace
