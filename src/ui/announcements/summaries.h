#pragma once
// What the main window says about a day: the sentences of the daily snapshot and the spoken
// time. A summary reads its data through the sources it is given into copies of its own (no
// summary reads or writes the window), returns one translated sentence or nothing, and
// neither speaks nor plays a sound. Safe on any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/date.h"
#include "config/config.h"
#include "data/holidays.h"
#include "data/reminders.h"

namespace date {
class time_zone;
}
namespace orvane::period_tracker {
class PeriodReader;
}

namespace orvane::ui::summaries {

using dates::Date;
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;
using Instant = std::chrono::system_clock::time_point;

// The computer's clock and its time zone.
struct LocalClock {
    std::function<Instant()> now;           // empty: the system clock
    const date::time_zone* zone = nullptr;  // nullptr: the C library's local zone (TZ)

    Instant instant() const;
    LocalTime to_local(Instant t) const;
    // A wall-clock time of this zone as an instant (the earlier one when the clock repeats
    // an hour).
    std::chrono::sys_seconds to_sys(std::chrono::local_seconds t) const;
};

using WeatherResult = std::pair<std::optional<nlohmann::json>, std::optional<std::string>>;

// Where the summaries take their data. An empty function means the real component.
struct Sources {
    config::TranslateFn _;  // empty: the active translation
    LocalClock clock;
    std::function<std::vector<reminders::TaskRecord>()> load_tasks;
    std::function<std::vector<std::string>()> unreadable_task_files;
    // A year's calendar days for the user's country.
    std::function<holidays::YearDays(int year)> load_year;
    std::function<nlohmann::ordered_json()> load_user_events;
    std::function<WeatherResult()> get_weather_data;
    std::shared_ptr<const period_tracker::PeriodReader> period_tracker;  // nothing: no tracker
    // How long the snapshot waits for the weather; a lookup still running then is said to have
    // no answer yet, and goes on to fill the cache.
    std::chrono::milliseconds weather_wait{4000};
};

// The reminders due on `target_date` (for today only those still to come): one sentence, or
// nothing when no task is due on that date.
std::optional<std::string> get_reminders_summary_for_date(const Sources& sources, Date target_date);
// That task files cannot be read, naming them: their tasks are left out of the reminders.
std::optional<std::string> get_unreadable_tasks_summary(const Sources& sources);
// The nearest day off among the 31 days after today.
std::optional<std::string> get_next_holiday_summary(const Sources& sources);
// The nearest personal event among the `days_ahead` days after today.
std::optional<std::string> get_upcoming_events_summary(const Sources& sources, int days_ahead);
// The weather now, or tomorrow's forecast around noon; the lookup's own message when it
// failed (nothing when no city is set).
std::optional<std::string> get_weather_info_string(const Sources& sources, bool for_tomorrow = false);
// Today's note of the period tracker.
std::optional<std::string> get_today_period_summary(const Sources& sources);

// The daily snapshot: the sentences of the daytime (04:00 to 17:59) or evening variant joined
// by single spaces. Asks every summary above, on the calling thread.
std::string generate_snapshot_narrative(const Sources& sources);

// ---- the spoken time -----------------------------------------------------------------------

// The IANA zone of a country code of the settings; "UTC" for a code the table lacks.
std::string country_time_zone(const std::string& country_code);
// `now` in that zone written with `pattern` (strftime, in the language's time locale). When
// the zone cannot be used, logs the error and writes the computer's local time instead.
std::string localized_time_text(Instant now, const std::string& zone_name, const std::string& pattern);

// ---- shared helpers ------------------------------------------------------------------------

// A date with a time of day, for strftime.
std::tm to_tm(Date d, std::chrono::seconds time_of_day = std::chrono::seconds(0));

}  // namespace orvane::ui::summaries
