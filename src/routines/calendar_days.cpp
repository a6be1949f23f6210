/*
 * Answers which days a calendar year has without making the caller wait for a fetch. A year
 * missing from the cache is fetched by a background worker while the caller gets the days served
 * so far, or null. Each year and country has one attempt record under a mutex, which keeps fetches
 * from doubling and spaces out the retries. When a fetch ends, the routines are told that their
 * inputs changed.
 */
#include "routines/calendar_days.h"

#include <algorithm>

#include "common/guard.h"
#include "routines/environment.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using namespace std::chrono;

std::shared_ptr<CachedCalendarDays>& default_source() {
    // Never destroyed: a fetch may still run when the process ends.
    static auto* source = new std::shared_ptr<CachedCalendarDays>(CachedCalendarDays::create());
    return *source;
}

}  // namespace

// An empty function is replaced by the real cache, fetch or clock. Objects have to be made here
// because year_days needs shared ownership for its weak pointer.
std::shared_ptr<CachedCalendarDays> CachedCalendarDays::create(Lookup lookup, Fetch fetch, Now now) {
    if (!lookup) lookup = holidays::cached_holidays_for_year;
    // A forced refresh fetches without the spoken fallback notices: nobody asked for this year.
    if (!fetch) fetch = [](int year, const std::string& code) { return holidays::get_holidays_for_year(year, code, true); };
    if (!now) now = [] { return steady_clock::now(); };
    return std::shared_ptr<CachedCalendarDays>(
        new CachedCalendarDays(std::move(lookup), std::move(fetch), std::move(now)));
}

CachedCalendarDays::CachedCalendarDays(Lookup lookup, Fetch fetch, Now now)
    : lookup_(std::move(lookup)),
      fetch_(std::move(fetch)),
      now_(std::move(now)),
      workers_(std::make_shared<threads::WorkerGroup>("routines", "calendar fetch", seconds(2))) {}

CachedCalendarDays::~CachedCalendarDays() = default;

holidays::YearDays CachedCalendarDays::year_days(int year, const std::string& country_code) {
    if (country_code.empty()) return nullptr;
    if (auto cached = lookup_(year, country_code)) return *cached;

    const auto key = std::make_tuple(year, country_code);
    holidays::YearDays served;
    {
        std::lock_guard lock(mutex_);
        Attempt& attempt = attempts_[key];
        // Copied under the lock, because a fetch that ends later may replace the record's days.
        served = attempt.served;
        // A year being fetched again keeps its days meanwhile: the condition does not flicker.
        if (attempt.running || now_() < attempt.next_try) return served;
        attempt.running = true;
    }
    detail::logger()->info("Calendar days of {} for {} are not cached; fetching them in the background.", year,
                           detail::for_log(country_code));
    // The worker holds a weak pointer and its own copy of the fetch function, so a running fetch
    // does not keep this object alive and its result is dropped if the object is gone.
    std::weak_ptr<CachedCalendarDays> self = weak_from_this();
    const bool started = workers_->start([self, fetch = fetch_, key] {
        holidays::YearDays fetched;
        // What it throws counts as a failed fetch below.
        guard::error_of([&] { fetched = fetch(std::get<0>(key), std::get<1>(key)); });
        if (auto me = self.lock()) me->fetch_done(key, std::move(fetched));
    });
    // Clears the running mark and sets a retry time; otherwise the year would never be tried
    // again. The mutex is free here, as fetch_done takes it itself.
    if (!started) fetch_done(key, nullptr);
    return served;
}

std::optional<std::uint64_t> CachedCalendarDays::version() {
    std::lock_guard lock(mutex_);
    // While a year is still being fetched or waits for a retry, its days can change, so no version
    // is given.
    if (!attempts_.empty()) return std::nullopt;
    return holidays::days_version() + fetches_done_;
}

void CachedCalendarDays::fetch_done(const std::tuple<int, std::string>& key, holidays::YearDays fetched) {
    // The cache decides success, not the returned days: a year that is still not cached keeps its
    // record and is retried.
    const bool found = lookup_(std::get<0>(key), std::get<1>(key)).has_value();
    // Declared before the lock and so destroyed after it, on both ways out of the function.
    struct Tell {
        ~Tell() { detail::inputs_changed(); }
    } tell;  // once the lock is given back
    std::lock_guard lock(mutex_);
    ++fetches_done_;
    Attempt& attempt = attempts_[key];
    attempt.running = false;
    if (found) {
        attempts_.erase(key);
        return;
    }
    // Worked out before the move below, which leaves the pointer null. A failed fetch brings null
    // and leaves the days served earlier in place.
    const bool partial = fetched && !fetched->empty();
    if (fetched) attempt.served = std::move(fetched);
    // 30 s, 1 min, 2 min... at most an hour between tries.
    const auto wait = std::min<steady_clock::duration>(kFirstRetry * (1LL << std::min(attempt.failures, 7)),
                                                        kLongestRetry);
    attempt.next_try = now_() + wait;
    // Raised after the wait is computed, so the first failure waits 30 s. The seventh waits 30 *
    // 64 = 1920 s, and the eighth would wait 3840 s but is held to 3600.
    ++attempt.failures;
    const long long retry = duration_cast<seconds>(wait).count();
    if (partial)
        detail::logger()->warn("Calendar days of {} for {} came without the public holidays; using them and "
                               "retrying in {} s.", std::get<0>(key), detail::for_log(std::get<1>(key)), retry);
    else
        detail::logger()->warn("Calendar days of {} for {} could not be fetched; retrying in {} s.", std::get<0>(key),
                               detail::for_log(std::get<1>(key)), retry);
}

bool CachedCalendarDays::wait_idle(milliseconds bound) { return workers_->wait_idle(bound); }

// A source set in the environment takes precedence over the shared default one.
std::shared_ptr<CalendarDays> calendar_days() {
    if (auto source = environment().calendar_days) return source;
    return default_source();
}

// Waits for the default source only, and no longer than the bound.
void wait_for_calendar_fetches(milliseconds bound) {
    if (!default_source()->wait_idle(bound))
        detail::logger()->warn("A calendar fetch is still running; it is left to end by itself.");
}

}  // namespace orvane::routines
