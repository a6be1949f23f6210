#pragma once
// The calendar days the event condition reads. The condition is judged about once a second
// on the engine thread, which must never wait on the network nor speak: it reads only a year
// already in memory, and a missing year is fetched in the background, silently, with the
// retries of a failed year spaced further and further apart. A fetch whose public holidays
// failed still gives the year's other days (personal events, the product's calendar, the
// disk cache): those serve until a complete year comes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "common/worker.h"
#include "data/holidays.h"

namespace orvane::routines {

class CalendarDays {
public:
    virtual ~CalendarDays() = default;
    // The year's days for the country when they are at hand; null otherwise (a fetch may have
    // been started). Any thread; never blocks on the network.
    virtual holidays::YearDays year_days(int year, const std::string& country_code) = 0;
    // Counts the changes of what year_days answers: while it stays, the same call gives the
    // same days. Nothing when the answers may change uncounted (a year still to be fetched).
    virtual std::optional<std::uint64_t> version() { return std::nullopt; }
};

// The holiday component's memory cache, filled by background fetches of missing years.
class CachedCalendarDays : public CalendarDays, public std::enable_shared_from_this<CachedCalendarDays> {
public:
    // The cache look-up, the fetch (run on a worker) and the steady clock; empty ones take the
    // holiday component's and the system's.
    using Lookup = std::function<std::optional<holidays::YearDays>(int year, const std::string& country_code)>;
    // What the holiday component gives for the year, complete or not; null counts as nothing.
    using Fetch = std::function<holidays::YearDays(int year, const std::string& country_code)>;
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kFirstRetry{30};
    static constexpr std::chrono::seconds kLongestRetry{3600};

    static std::shared_ptr<CachedCalendarDays> create(Lookup lookup = {}, Fetch fetch = {}, Now now = {});
    ~CachedCalendarDays() override;

    holidays::YearDays year_days(int year, const std::string& country_code) override;
    // While no year is being fetched or waits for a retry: the holiday component's count
    // with the fetches' own.
    std::optional<std::uint64_t> version() override;
    // Waits at most `bound` for fetches still running; true when none is left.
    bool wait_idle(std::chrono::milliseconds bound);

private:
    CachedCalendarDays(Lookup lookup, Fetch fetch, Now now);
    void fetch_done(const std::tuple<int, std::string>& key, holidays::YearDays fetched);

    struct Attempt {
        bool running = false;
        int failures = 0;
        std::chrono::steady_clock::time_point next_try{};
        holidays::YearDays served;  // the last fetch's days, while no complete year is cached
    };

    Lookup lookup_;
    Fetch fetch_;
    Now now_;
    std::mutex mutex_;
    std::map<std::tuple<int, std::string>, Attempt> attempts_;
    std::uint64_t fetches_done_ = 0;
    std::shared_ptr<threads::WorkerGroup> workers_;
};

// The source the event condition reads: the environment's, else a process-wide
// CachedCalendarDays.
std::shared_ptr<CalendarDays> calendar_days();
// Waits at most `bound` for background fetches (at the service's stop).
void wait_for_calendar_fetches(std::chrono::milliseconds bound);

}  // namespace orvane::routines
