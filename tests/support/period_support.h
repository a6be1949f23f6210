#pragma once
// A private home with English texts and time names, and trackers on its period.json with a
// fixed today.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/json_format.h"
#include "config/config.h"
#include "data/period_tracker.h"
#include "log_capture.h"
#include "test_env.h"

namespace orvane::period_test {

using period_tracker::Date;
using period_tracker::PeriodTracker;

inline Date ymd(int y, unsigned m, unsigned d) { return dates::make_date(y, m, d); }
inline Date plus(Date d, int days) { return dates::plus_days(d, days); }
inline std::string iso(Date d) { return dates::iso_text(d); }

struct Logged {
    std::string start;
    std::optional<std::string> end;
};

// period.json's content for these cycles, in this order.
inline nlohmann::ordered_json log_of(const std::vector<Logged>& cycles) {
    nlohmann::ordered_json log = {{"cycles", nlohmann::ordered_json::array()}};
    for (const auto& c : cycles) {
        nlohmann::ordered_json record = {{"start_date", c.start}};
        record["end_date"] = c.end ? nlohmann::ordered_json(*c.end) : nlohmann::ordered_json(nullptr);
        log["cycles"].push_back(record);
    }
    return log;
}

// Periods of five days, the first starting on `first`, each next one `gaps[i]` days after the
// one before; the last one still open when `last_open`.
inline std::vector<Logged> with_gaps(Date first, const std::vector<int>& gaps, bool last_open = false) {
    std::vector<Logged> out;
    Date start = first;
    for (size_t i = 0; i <= gaps.size(); ++i) {
        out.push_back({iso(start), iso(plus(start, 4))});
        if (i < gaps.size()) start = plus(start, gaps[i]);
    }
    if (last_open) out.back().end = std::nullopt;
    return out;
}

class PeriodTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::setup();
        config::load_config();
        config::_set_system_locale("en");
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& l : logs.lines()) std::cerr << "  log: " << l << "\n";
    }

    std::filesystem::path file() const { return period_tracker::DATA_FILE(); }
    void write_file(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        testing::write_text(file(), text);
    }
    void write_log(const std::vector<Logged>& cycles) const {
        write_file(json::dump(log_of(cycles), json::Layout::indented(4)));
    }
    std::unique_ptr<PeriodTracker> tracker() {
        return std::make_unique<PeriodTracker>(file(), [this] { return today; });
    }
    std::unique_ptr<PeriodTracker> tracker_of(const std::vector<Logged>& cycles) {
        write_log(cycles);
        return tracker();
    }

    testing::TempHome home;
    testing::LogCapture logs;
    Date today = ymd(2024, 3, 7);
};

}  // namespace orvane::period_test
