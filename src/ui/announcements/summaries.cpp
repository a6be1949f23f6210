/*
 * Puts together the spoken daily snapshot from sentences that are each optional, and formats the
 * spoken time. generate_snapshot_narrative picks the day or the evening form by the hour, asks one
 * function per subject and joins what comes back. Data, clock and translation arrive through
 * Sources, where an empty member means the program's own store or setting. The work runs on the
 * caller's thread, except the weather lookup, which has a worker and a time limit. Only that group
 * of workers lasts from one call to the next.
 */
#include "ui/announcements/summaries.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>

#include <date/tz.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "data/period_tracker.h"
#include "data/personal_event_key.h"
#include "data/reminders.h"
#include "data/task_due.h"
#include "data/task_time.h"
#include "feeds/weather.h"
#include "ui/personal_events/personal_event_dialogs.h"

namespace orvane::ui::summaries {
namespace {

using namespace std::chrono;
using nlohmann::json;
using ojson = nlohmann::ordered_json;

config::TranslateFn translator(const Sources& s) { return s._ ? s._ : config::get_translation_func(); }

std::vector<reminders::TaskRecord> tasks_of(const Sources& s) {
    return s.load_tasks ? s.load_tasks() : reminders::load_tasks();
}

holidays::YearDays year_of(const Sources& s, int year) {
    return s.load_year ? s.load_year(year)
                       : holidays::get_holidays_for_year(year, config::current_country_code.get(), false);
}

std::string fill(const std::string& tmpl, const std::map<std::string, std::string>& values) {
    return text::format_braces(tmpl, values);
}

// The day is cut off after the change to local time. With a clock two hours ahead of UTC, 23:30
// UTC on the 4th is 01:30 local time, so today is the 5th.
Date today_of(const Sources& s) { return Date{floor<days>(s.clock.to_local(s.clock.instant()))}; }

// Goes through a count of days, so month and year ends need no care: 31 December plus 1 is 1
// January.
Date add_days(Date d, int n) { return Date{sys_days(d) + days(n)}; }

// Negative when the second date lies before the first.
int days_between(Date from, Date to) { return static_cast<int>((sys_days(to) - sys_days(from)).count()); }

// Each "  " becomes " " in one left-to-right pass, so three spaces leave two.
std::string collapse_double_spaces(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Lookups outlive the snapshot that gave up on them.
threads::WorkerGroup& weather_workers() {
    static threads::WorkerGroup group("ui", "weather lookup", milliseconds(2000));
    return group;
}

// The weather lookup, waited for at most `s.weather_wait`.
WeatherResult weather_within(const Sources& s, const config::TranslateFn& _) {
    std::function<WeatherResult()> lookup = s.get_weather_data;
    if (!lookup) lookup = [] { return weather::get_weather_data(); };
    // Where worker and waiter meet. Both hold it by shared pointer, because the waiter may give up
    // and return while the lookup is still running. A finished lookup sets exactly one of result
    // and failure.
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<WeatherResult> result;
        std::exception_ptr failure;
    };
    auto pending = std::make_shared<Pending>();
    // Everything is captured by value, since neither the sources nor this call need exist any
    // longer when the lookup ends.
    const bool started = weather_workers().start([pending, lookup] {
        std::optional<WeatherResult> result;
        std::exception_ptr failure;
        try {
            result = lookup();
        } catch (...) {
            // Kept for the waiting thread, which throws it again there. Let out of the job, it
            // would never reach the caller.
            failure = std::current_exception();
        }
        // The lock is taken only to hand over the result. Held during the lookup, it would keep
        // the waiter from returning when its time is up.
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->failure = failure;
        pending->done.notify_all();
    });
    // With no worker to be had the lookup runs right here, and then the time limit does not apply.
    if (!started) return lookup();
    std::unique_lock lock(pending->mutex);
    // The condition is tested before waiting, so a lookup that has already finished is not missed,
    // and a wake-up without a result goes back to waiting.
    if (!pending->done.wait_for(lock, s.weather_wait, [&] { return pending->result || pending->failure; }))
        return {std::nullopt, _("The weather service did not answer in time.")};
    if (pending->failure) std::rethrow_exception(pending->failure);
    return *pending->result;
}

// A message joined into the snapshot ends as a sentence does.
std::string as_sentence(std::string text) {
    text = text::trim(text);
    // "No connection" gets a full stop, "Try again!" stays as it is. The test for empty text comes
    // first because size() - 1 would wrap round on it.
    if (!text.empty() && text.find_last_of(".!?") != text.size() - 1) text += '.';
    return text;
}

}  // namespace

// ---- clock ------------------------------------------------------------------------------------

Instant LocalClock::instant() const { return now ? now() : system_clock::now(); }

// Gives the wall-clock time of an instant, in the set zone or else in the computer's own, to the
// microsecond. to_sys goes the other way.
LocalTime LocalClock::to_local(Instant t) const {
    auto micro = floor<microseconds>(t);
    // The date library has a local time type of its own, so the plain count is carried over into
    // the standard one.
    if (zone) return local_time<microseconds>(zone->to_local(micro).time_since_epoch());
    auto secs = floor<seconds>(micro);
    std::time_t tt = system_clock::to_time_t(system_clock::time_point(secs));
    std::tm tm{};
    // The reentrant form is used because the snapshot runs on a worker, and localtime would share
    // one static buffer between threads. It knows whole seconds only; the fraction is added back
    // at the end.
    localtime_r(&tt, &tm);
    Date d{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)), day(static_cast<unsigned>(tm.tm_mday))};
    return local_days(d) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec) + (micro - secs);
}

sys_seconds LocalClock::to_sys(local_seconds t) const {
    // When the clocks go back a local time occurs twice, and the first of the two is taken.
    // Without a choice given here, the library would throw for such a time.
    if (zone) return sys_seconds(zone->to_sys(date::local_seconds(t.time_since_epoch()), date::choose::earliest).time_since_epoch());
    auto day = floor<days>(t);
    Date d{day};
    auto tod = hh_mm_ss<seconds>(t - day);
    std::tm tm{};
    tm.tm_year = static_cast<int>(d.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(d.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(d.day()));
    tm.tm_hour = static_cast<int>(tod.hours().count());
    tm.tm_min = static_cast<int>(tod.minutes().count());
    tm.tm_sec = static_cast<int>(tod.seconds().count());
    // Leaves it to mktime to find out whether summer time applies on that day. A fixed 0 would put
    // a summer time off by an hour.
    tm.tm_isdst = -1;
    return sys_seconds(seconds(std::mktime(&tm)));
}

// ---- helpers ----------------------------------------------------------------------------------

std::tm to_tm(Date d, seconds time_of_day) {
    std::tm tm = dates::to_tm(d);
    // Expects less than a day: 3661 seconds give 1 hour, 1 minute and 1 second, while 86400 would
    // give hour 24.
    hh_mm_ss<seconds> hms(time_of_day);
    tm.tm_hour = static_cast<int>(hms.hours().count());
    tm.tm_min = static_cast<int>(hms.minutes().count());
    tm.tm_sec = static_cast<int>(hms.seconds().count());
    return tm;
}


// ---- reminders --------------------------------------------------------------------------------

std::optional<std::string> get_unreadable_tasks_summary(const Sources& s) {
    std::string text = reminders::unreadable_tasks_text(s.unreadable_task_files ? s.unreadable_task_files()
                                                                               : reminders::unreadable_task_files());
    // Empty text means that there is nothing to report, and the snapshot then says nothing about
    // it.
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> get_reminders_summary_for_date(const Sources& s, Date target_date) {
    const auto _ = translator(s);
    const auto tasks = tasks_of(s);
    // Pointers into `tasks`, which must therefore stay alive and unchanged until the sentence is
    // built.
    std::vector<const reminders::TaskRecord*> tasks_on_date;
    for (const auto& t : tasks)
        if (reminders::is_due_on(t, target_date, {.one_time_date_as_text = true})) tasks_on_date.push_back(&t);
    // No task on the date gives no sentence at all. Tasks that are all over for today give the "no
    // more reminders" sentence below.
    if (tasks_on_date.empty()) return std::nullopt;

    const LocalTime now = s.clock.to_local(s.clock.instant());
    const bool is_today = Date{floor<days>(now)} == target_date;
    std::vector<const reminders::TaskRecord*> upcoming_tasks;
    if (is_today) {
        // Compared to the microsecond: a task at 14:00:00 still counts at 14:00:00 exactly, but no
        // longer half a second later.
        const microseconds now_of_day = now - floor<days>(now);
        for (const auto* t : tasks_on_date) {
            std::optional<seconds> at = seconds(0);  // no time: midnight
            if (t->contains("time")) {
                const auto& v = (*t)["time"];
                // A time that is not text is treated like one that cannot be read, unlike a
                // missing time, which counts as midnight and is therefore over for nearly the
                // whole of today.
                at = v.is_string() ? reminders::parse_time_of_day(v.get<std::string>()) : std::nullopt;
            }
            // A time that does not read counts as still to come.
            if (!at || microseconds(*at) >= now_of_day) upcoming_tasks.push_back(t);
        }
    } else {
        upcoming_tasks = tasks_on_date;
    }
    if (upcoming_tasks.empty()) return _("You have no more reminders scheduled for the rest of today.");

    // The times are compared as text, which gives the order of the clock for hours written with
    // two digits: "09:00" comes before "14:30". A task without a time in text form sorts as
    // "23:59:59", behind the others, so it is not named first while a timed one is left.
    auto sort_key = [](const reminders::TaskRecord* t) {
        if (t->contains("time") && (*t)["time"].is_string()) return (*t)["time"].get<std::string>();
        return std::string("23:59:59");
    };
    // Tasks with the same time keep their stored order, so the one named first does not change
    // from call to call.
    std::stable_sort(upcoming_tasks.begin(), upcoming_tasks.end(),
                     [&](const auto* a, const auto* b) { return sort_key(a) < sort_key(b); });

    const auto& first = *upcoming_tasks.front();
    std::string first_task_name = "an unnamed task";
    // A name that is not text is spoken as its JSON form, so the number 42 is read as 42. A
    // missing or null name keeps the neutral wording.
    if (first.contains("task_name") && !first["task_name"].is_null())
        first_task_name = first["task_name"].is_string() ? first["task_name"].get<std::string>() : first["task_name"].dump();
    std::string first_task_time;
    if (first.contains("time") && first["time"].is_string()) {
        if (auto at = reminders::parse_time_of_day(first["time"].get<std::string>()))
            first_task_time = config::format_time_of_day(config::get_active_time_format(), to_tm(Date{year(1900), January, day(1)}, *at));
    }
    const std::string time_frame_word = is_today ? _("today") : "";
    // Counts only what is still to come. With tasks at 08:00, 15:00 and 17:00, at noon the
    // sentence speaks of 2 reminders, starting with the one at 15:00.
    const size_t count = upcoming_tasks.size();
    std::string sentence =
        count == 1 ? fill(_("You have one reminder left {time_frame}: '{name}' at {time}."),
                          {{"time_frame", time_frame_word}, {"name", first_task_name}, {"time", first_task_time}})
                   : fill(_("You have {count} reminders left {time_frame}, starting with '{name}' at {time}."),
                          {{"count", std::to_string(count)},
                           {"time_frame", time_frame_word},
                           {"name", first_task_name},
                           {"time", first_task_time}});
    // An empty time frame or time leaves two spaces wherever a wording has one on either side of
    // the placeholder.
    return collapse_double_spaces(text::trim(sentence));
}

// ---- next day off -----------------------------------------------------------------------------

std::optional<std::string> get_next_holiday_summary(const Sources& s) {
    const auto _ = translator(s);
    const Date today = today_of(s);
    // Each year is read once per summary into a copy of its own; the window's year is left alone.
    std::map<int, holidays::YearDays> years;
    // Begins with tomorrow, so a holiday today is not announced as the next one. Beyond 31 days
    // nothing is said.
    for (int i = 1; i <= 31; ++i) {
        const Date d = add_days(today, i);
        const int y = static_cast<int>(d.year());
        auto it = years.find(y);
        // The span can cross New Year: from 10 December it reaches 10 January. The second year is
        // read only when the search gets that far without a hit.
        if (it == years.end()) it = years.emplace(y, year_of(s, y)).first;
        auto result = holidays::check_date_is_holiday(d, it->second);
        // Only a day off counts; other events are passed over, and the first hit ends the search.
        if (!result || !result->is_red_day) continue;
        const std::string name = result->name.value_or("");
        if (i == 1) return fill(_("Also, get ready for a break! Tomorrow is {name}."), {{"name", name}});
        if (i <= 7) {
            // The weekday's name is looked up in the translation too, since it is put into a
            // translated sentence.
            const std::string day_name = _(config::format_time("%A", to_tm(d)));
            return fill(_("The next holiday, {name}, is coming up this {day_name}, in {days} days."),
                        {{"name", name}, {"day_name", day_name}, {"days", std::to_string(i)}});
        }
        // Whole-number division: days 8 to 13 give 1, "just over a week"; days 14 to 20 give 2
        // weeks, and day 31 gives 4.
        if (i / 7 == 1)
            return fill(_("Looking ahead, the next public holiday is {name}, in just over a week."), {{"name", name}});
        return fill(_("Looking ahead, the next public holiday is {name}, in about {weeks} weeks."),
                    {{"name", name}, {"weeks", std::to_string(i / 7)}});
    }
    return std::nullopt;
}

// ---- personal events --------------------------------------------------------------------------

std::optional<std::string> get_upcoming_events_summary(const Sources& s, int days_ahead) {
    const auto _ = translator(s);
    std::optional<ojson> read;
    try {
        read = s.load_user_events ? s.load_user_events() : holidays::read_user_events();
    } catch (...) {
        // A read that throws is handled like one that returns nothing: the user hears that the
        // events were left out, and the rest of the snapshot still comes.
        read.reset();
    }
    // A file that cannot be read is no week without events.
    if (!read) return events_left_out_text(_);
    const ojson events = std::move(*read);
    if (!events.is_object()) return std::nullopt;
    // A group that is missing or of the wrong type becomes an empty object, so the search below
    // needs no further checks.
    auto bucket = [&](const char* key) {
        return events.contains(key) && events[key].is_object() ? events[key] : ojson::object();
    };
    const ojson specific = bucket("specific"), recurring = bucket("recurring");
    // The pointer leads into one of the two groups copied above, which live until the end of this
    // function. An empty entry counts as no event.
    auto event_at = [](const ojson& map, const std::string& key) -> const ojson* {
        if (!map.contains(key)) return nullptr;
        const ojson& e = map[key];
        return e.is_object() && !e.empty() ? &e : nullptr;
    };
    const Date today = today_of(s);
    // Only the nearest day with an event is named. Today is left out, and the last day,
    // days_ahead, is included.
    for (int i = 1; i <= days_ahead; ++i) {
        const Date d = add_days(today, i);
        const ojson* event = event_at(specific, holidays::personal_event_key(d, false));
        // An entry for this very date goes before one that recurs; the recurring group is asked
        // only when the first finds nothing.
        if (!event) event = event_at(recurring, holidays::personal_event_key(d, true));
        if (!event) continue;
        std::string name;
        if (event->contains("name") && (*event)["name"].is_string()) name = (*event)["name"].get<std::string>();
        if (i == 1) return fill(_("Also, a heads-up: '{name}' is tomorrow."), {{"name", name}});
        return fill(_("Also, a heads-up: '{name}' is coming up in {days} days."),
                    {{"name", name}, {"days", std::to_string(i)}});
    }
    return std::nullopt;
}

// ---- weather ----------------------------------------------------------------------------------

std::optional<std::string> get_weather_info_string(const Sources& s, bool for_tomorrow) {
    const auto _ = translator(s);
    // Blocks for at most the time set in the sources, as long as a worker could be started. An
    // exception from the lookup passes through to the caller.
    auto [forecast, message] = weather_within(s, _);
    if (message && !message->empty()) {
        // Without a city nothing was asked; any other message is why the weather is missing.
        if (text::trim(config::WEATHER_CITY.get()).empty()) return std::nullopt;
        return as_sentence(*message);
    }
    if (!forecast || !forecast->is_object() || !forecast->contains("list")) return std::nullopt;
    // Reading a key that is missing from a constant JSON object is undefined, so each access in
    // this function comes after a contains test.
    const json& slots = (*forecast)["list"];
    if (!slots.is_array() || slots.empty()) return std::nullopt;

    const Instant now = s.clock.instant();
    Instant target = now;
    if (for_tomorrow) {
        // Tomorrow's noon by the computer's calendar, keeping the fraction of the second.
        const LocalTime local = s.clock.to_local(now);
        const auto fraction = local - floor<seconds>(local);
        // Reckoned on the wall clock and only then turned back into an instant, so it is 12:00
        // tomorrow even when the clocks change during the night. Adding hours to the present
        // instant would miss by one.
        const local_seconds noon = floor<days>(local) + days(1) + hours(12);
        target = Instant(s.clock.to_sys(noon).time_since_epoch()) + fraction;
    }
    const double target_secs = duration<double>(target.time_since_epoch()).count();

    // The service's answer is outside input: a slot of the wrong shape leaves the sentence out.
    const json* chosen = nullptr;
    double best = 0;
    for (const auto& slot : slots) {
        if (!slot.is_object() || !slot.contains("dt") || !slot["dt"].is_number()) return std::nullopt;
        // Both sides are seconds since 1970, in UTC, so the zone plays no part in the comparison.
        const double diff = std::fabs(slot["dt"].get<double>() - target_secs);
        // The nearest slot wins, and on a tie the one listed first: at 10:30, slots at 09:00 and
        // 12:00 are both 5400 seconds away, and 09:00 is kept. Testing the pointer first lets the
        // first slot in whatever its distance.
        if (!chosen || diff < best) {
            chosen = &slot;
            best = diff;
        }
    }
    const json& slot = *chosen;
    if (!slot.contains("main") || !slot["main"].is_object() || !slot["main"].contains("temp")) return std::nullopt;
    if (!slot.contains("weather") || !slot["weather"].is_array() || slot["weather"].empty()) return std::nullopt;
    const json& first = slot["weather"][0];
    if (!first.is_object() || !first.contains("description") || !first["description"].is_string()) return std::nullopt;
    const json& temp_value = slot["main"]["temp"];
    if (!temp_value.is_number()) return std::nullopt;
    // Beyond any temperature measured on Earth the value is a damaged one, and left out like a
    // missing one.
    const double degrees = temp_value.get<double>();
    // Written as a negated range so that a value that is not a number fails as well. The limit
    // also keeps the conversion to a whole number below within its range.
    if (!(degrees >= -100.0 && degrees <= 100.0)) return std::nullopt;
    // Half-way values go to the even neighbour; no sign on zero.
    const long long temp = static_cast<long long>(std::nearbyint(degrees));
    const std::map<std::string, std::string> values{{"desc", first["description"].get<std::string>()},
                                                    {"temp", std::to_string(temp)}};
    if (for_tomorrow)
        return fill(_("Tomorrow's forecast is {desc}, with a temperature around {temp} degrees Celsius."), values);
    return fill(_("The weather is currently {desc} at {temp} degrees Celsius."), values);
}

// ---- period -----------------------------------------------------------------------------------

std::optional<std::string> get_today_period_summary(const Sources& s) {
    const auto _ = translator(s);
    const auto tracker = s.period_tracker;
    if (!tracker) return std::nullopt;
    const Date today = today_of(s);
    // A period under way takes precedence over predictions. If its start date cannot be read,
    // nothing is said, instead of falling back to a prediction.
    if (auto active = tracker->get_active_period()) {
        auto start = dates::parse_iso_date(active->start_date);
        if (!start) return std::nullopt;
        // The first day counts as day 1: with a start on 3 May, 5 May is 2 days later and
        // therefore day 3.
        return fill(_("This is day {day} of your current period."),
                    {{"day", std::to_string(days_between(*start, today) + 1)}});
    }
    // Predictions are asked for only when there are analysed cycles to base them on.
    if (tracker->analyzed_cycles().empty()) return std::nullopt;
    const auto predictions = tracker->get_future_predictions(1);
    if (predictions.empty()) return std::nullopt;
    // The window's dates come from the predicted start itself, so they carry the right year
    // also when the window and the period lie on either side of New Year.
    const Date p = predictions.front().start_date;
    // The window runs from 18 to 12 days before the predicted start, both ends included: a start
    // on 30 June gives 12 to 18 June.
    const Date w1 = add_days(p, -18), w2 = add_days(p, -12);
    if (sys_days(w1) <= sys_days(today) && sys_days(today) <= sys_days(w2))
        return _("According to predictions, you are likely in your fertile window.");
    if (sys_days(today) < sys_days(w1)) {
        // At least 1 here, since today lies before the window. More than 14 days ahead nothing is
        // said.
        const int to_window = days_between(today, w1);
        if (to_window == 1) return _("Your fertile window is predicted to start tomorrow.");
        if (to_window <= 14)
            return fill(_("Your fertile window is predicted to start in {days} days."), {{"days", std::to_string(to_window)}});
    }
    if (sys_days(today) > sys_days(w2) && sys_days(today) <= sys_days(p)) {
        // Between 0 and 11 here, because the window ends 12 days before the predicted start. A
        // predicted start already past does not get this far and gives no sentence.
        const int to_period = days_between(today, p);
        if (to_period == 0) return _("Your next period is predicted to start today.");
        if (to_period == 1) return _("Your next period is predicted to start tomorrow.");
        if (to_period <= 16)
            return fill(_("Your next period is predicted to start in {days} days."), {{"days", std::to_string(to_period)}});
    }
    return std::nullopt;
}

// ---- the snapshot -----------------------------------------------------------------------------

std::string generate_snapshot_narrative(const Sources& s) {
    const auto _ = translator(s);
    // This reading decides the greeting, the form and the dates named here; the summaries that
    // need the time read the clock of the sources themselves.
    const LocalTime now = s.clock.to_local(s.clock.instant());
    const auto day_start = floor<days>(now);
    const Date today{day_start};
    const Date tomorrow = add_days(today, 1);
    const seconds time_of_day = floor<seconds>(now - day_start);
    const int hour = static_cast<int>(floor<hours>(time_of_day).count());
    const std::string name = config::get_user_name();

    std::vector<std::string> narrative_parts;
    auto add_if_any = [&](const std::optional<std::string>& part) {
        if (part && !part->empty()) narrative_parts.push_back(*part);
    };
    // Hours 4 to 17 take the day form; 18 to 23 and 0 to 3 take the evening form, which looks
    // ahead to tomorrow.
    if (!(hour >= 18 || hour < 4)) {
        // In this branch the hour lies between 4 and 17, so 4 to 11 is morning and 12 to 17
        // afternoon.
        const char* greeting = hour >= 4 && hour < 12 ? "Good morning, {name}." : "Good afternoon, {name}.";
        narrative_parts.push_back(fill(_(greeting), {{"name", name}}));
        const std::string date_text = config::format_time(config::get_active_date_format(), to_tm(today, time_of_day));
        narrative_parts.push_back(fill(_("Here's a look at your day for {date}."), {{"date", date_text}}));
        add_if_any(get_weather_info_string(s, false));
        add_if_any(get_reminders_summary_for_date(s, today));
        add_if_any(get_unreadable_tasks_summary(s));
        add_if_any(get_next_holiday_summary(s));
        add_if_any(get_upcoming_events_summary(s, 7));
        add_if_any(get_today_period_summary(s));
        narrative_parts.push_back(_("Have a wonderful and productive day!"));
    } else {
        narrative_parts.push_back(fill(_("Good evening, {name}."), {{"name", name}}));
        add_if_any(get_today_period_summary(s));
        const std::string date_text =
            config::format_time(config::get_active_date_format(), to_tm(tomorrow, time_of_day));
        narrative_parts.push_back(fill(_("Let's get you prepared for tomorrow, {date}."), {{"date", date_text}}));
        add_if_any(get_weather_info_string(s, true));
        auto agenda = get_reminders_summary_for_date(s, tomorrow);
        if (agenda && !agenda->empty()) {
            // The agenda is a whole sentence placed inside another that has its own full stop;
            // without this step the text would end in two.
            if (agenda->back() == '.') agenda->pop_back();
            narrative_parts.push_back(fill(_("For your agenda tomorrow: {agenda}."), {{"agenda", *agenda}}));
        } else {
            narrative_parts.push_back(_("Your schedule for tomorrow looks clear so far."));
        }
        // Follows the agenda, because a task file that could not be read may hold reminders that
        // the sentence above does not know of.
        add_if_any(get_unreadable_tasks_summary(s));
        add_if_any(get_next_holiday_summary(s));
        // The evening looks 14 days ahead for personal events, the day form only 7.
        add_if_any(get_upcoming_events_summary(s, 14));
        narrative_parts.push_back(_("Rest well and get ready for a great day tomorrow."));
    }
    std::string narrative;
    for (const auto& part : narrative_parts) {
        // A translation may turn a fixed sentence into empty text; skipping it avoids a double
        // space.
        if (part.empty()) continue;
        if (!narrative.empty()) narrative += ' ';
        narrative += part;
    }
    return narrative;
}

// ---- the spoken time --------------------------------------------------------------------------

std::string country_time_zone(const std::string& country_code) {
    return config::lookup(config::country_timezones(), country_code).value_or("UTC");
}

std::string localized_time_text(Instant now, const std::string& zone_name, const std::string& pattern) {
    std::string text;
    // The library throws for a zone name it does not know or when its zone data cannot be loaded.
    // The guard takes that in under the given failure text, and the last line of the function
    // answers instead.
    if (guard::call("ui", guard::Failure("Error getting localized time for " + zone_name), [&] {
            const date::time_zone* zone = date::locate_zone(zone_name);
            const local_seconds local(zone->to_local(floor<seconds>(now)).time_since_epoch());
            // Cutting off the day leaves the time since local midnight, which is what to_tm
            // expects beside the date.
            const auto day_start = floor<days>(local);
            text = config::format_time_of_day(pattern, to_tm(Date{day_start}, local - day_start));
        }))
        return text;
    // The fallback uses the active time format, not the pattern passed in, and does not use the
    // zone that failed.
    return config::format_time_of_day(config::get_active_time_format(), system_clock::to_time_t(now));
}

}  // namespace orvane::ui::summaries
