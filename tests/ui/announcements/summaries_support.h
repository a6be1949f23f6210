/*
 * Builds the inputs the summary tests hand to the code under test, so that a result depends on a
 * chosen instant and chosen records and not on the machine's clock. A test takes empty_sources for
 * its moment, replaces the loaders it cares about and passes the Sources on. The date and record
 * builders fill those loaders, and FakeTracker stands in for the period log. The fixture loads the
 * configuration before a test body runs and resets the locale after it.
 */
#pragma once
// A fixed clock in a fixed zone, fixture years and tasks for the summaries.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "data/holidays.h"
#include "data/period_tracker.h"
#include "data/reminders.h"
#include "test_env.h"
#include "ui/announcements/summaries.h"

namespace orvane::summaries_test {

using namespace std::chrono;
using ui::summaries::Date;
using ui::summaries::Sources;

inline const date::time_zone* berlin() { return date::locate_zone("Europe/Berlin"); }

inline Date ymd(int y, unsigned m, unsigned d) { return Date{year(y), month(m), day(d)}; }

// The instant at which Berlin's wall clock shows that date and time.
inline system_clock::time_point berlin_time(Date d, int h, int mi = 0, int s = 0, int micros = 0) {
    auto local = date::local_days(sys_days(d).time_since_epoch()) + hours(h) + minutes(mi) + seconds(s);
    // A wall time that occurs twice when summer time ends is taken at its first occurrence. The
    // microseconds are added after the conversion because local counts whole seconds.
    return berlin()->to_sys(local, date::choose::earliest) + microseconds(micros);
}

// Counting through sys_days carries over month and year ends: 20 December 2026 plus 12 gives 1
// January 2027.
inline Date plus(Date d, int n) { return Date{sys_days(d) + days(n)}; }

inline holidays::DayEventEntry day_entry(Date d, const std::string& name, bool red, const std::string& history = "",
                                         std::vector<holidays::CollidedEvent> others = {}) {
    holidays::DayEventEntry e;
    e.date = dates::iso_text(d);
    e.primary_name = name;
    e.primary_type = red ? "National" : "Observance";
    e.is_red_letter_day = red;
    e.primary_source = "custom";
    e.history = history;
    e.collided_events = std::move(others);
    return e;
}

inline reminders::TaskRecord task(const std::string& name, const std::string& date, const std::string& time,
                                  const std::string& rep = "none", std::vector<std::string> days = {}) {
    reminders::TaskRecord t;
    t["task_name"] = name;
    t["target_date"] = date;
    // An empty time leaves the key out altogether, which makes a different record from one whose
    // time is null.
    if (!time.empty()) t["time"] = time;
    t["repetition_type"] = rep;
    if (!days.empty()) t["repetition_days"] = days;
    return t;
}

class FakeTracker : public period_tracker::PeriodReader {
public:
    std::optional<period_tracker::PeriodCycle> active;
    std::vector<period_tracker::CycleAnalysis> cycles;
    std::vector<period_tracker::CyclePrediction> predictions;
    std::optional<period_tracker::PeriodCycle> get_active_period() const override { return active; }
    std::vector<period_tracker::CycleAnalysis> analyzed_cycles() const override { return cycles; }
    std::vector<period_tracker::CyclePrediction> get_future_predictions(int num_months) const override {
        // The minimum keeps the end iterator inside the list, so asking for more months than are
        // set returns them all.
        return {predictions.begin(), predictions.begin() + std::min<size_t>(predictions.size(), num_months)};
    }
};

// Sources with nothing in them (no task, no calendar day, no event, no weather, no tracker)
// and the clock at `now` in Berlin.
// A logged cycle and a prediction with only what the summaries read.
inline period_tracker::CycleAnalysis logged(Date start) { return {.start_date = start}; }
inline period_tracker::CyclePrediction predicted(Date start, const std::string& window) {
    return {.start_date = start, .fertile_window_str = window};
}

inline Sources empty_sources(system_clock::time_point now) {
    Sources s;
    // The instant is captured by value, so the clock stands still and the lambda stays valid after
    // this function returns.
    s.clock.now = [now] { return now; };
    s.clock.zone = berlin();
    s.load_tasks = [] { return std::vector<reminders::TaskRecord>{}; };
    s.unreadable_task_files = [] { return std::vector<std::string>{}; };
    s.load_year = [](int) { return std::make_shared<const holidays::DayList>(); };
    s.load_user_events = [] { return nlohmann::ordered_json::object(); };
    s.get_weather_data = [] {
        return ui::summaries::WeatherResult{std::nullopt, std::string("No city is set.")};
    };
    return s;
}

class SummariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::setup();
        config::load_config();
    }
    // Undoes a locale that a test body may have set, so that the next test in the same process
    // starts in English.
    void TearDown() override { config::_set_system_locale("en"); }
    orvane::testing::TempHome home;
};

}  // namespace orvane::summaries_test
