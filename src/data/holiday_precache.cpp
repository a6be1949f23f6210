// The start-up pre-cache: one forced refresh of the current year, a few seconds after start.
#include <ctime>
#include <exception>
#include <mutex>

#include "common/worker.h"
#include "data/holiday_state.h"

namespace orvane::holidays {
namespace {

using detail::logger;
using Clock = std::function<std::chrono::system_clock::time_point()>;

constexpr std::chrono::milliseconds kDefaultDelay{5000};

// Never destroyed: a worker left running past the bound of shutdown must not meet freed state.
struct Precache {
    std::mutex mutex;  // guards the timing
    std::chrono::milliseconds delay = kDefaultDelay;
    Clock now;
    threads::ServiceThread thread{"holidays"};
};

Precache& precache() {
    static Precache* p = new Precache;
    return *p;
}

int current_year(const Clock& now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now ? now() : std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

void _precache_worker(const std::stop_token& stop, const std::string& country_code, const std::string& lang_code) {
    Precache& p = precache();
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(p.mutex);
        delay = p.delay;
    }
    if (threads::wait_for_stop(stop, delay)) return;
    Clock now;
    {
        std::lock_guard lock(p.mutex);
        now = p.now;
    }
    try {
        int year = current_year(now);
        logger()->info("Starting background precache for {}, {}, {}...", year, country_code, lang_code);
        get_holidays_for_year(year, country_code, true);
        logger()->info("Background precache for year {} completed.", year);
    } catch (const std::exception& e) {
        logger()->error("Background precache worker failed: {}", e.what());
    } catch (...) {
        logger()->error("Background precache worker failed: unknown error");
    }
}

}  // namespace

void precache_current_year_data_in_background(const std::string& country_code_to_precache,
                                              const std::string& language_to_precache) {
    try {
        detail::ensure_loaded();
        Precache& p = precache();
        if (p.thread.running()) return;  // one pending refresh is enough
        p.thread.start("holiday precache", [country = country_code_to_precache,
                                            lang = language_to_precache](std::stop_token stop) {
            _precache_worker(stop, country, lang);
        });
    } catch (const std::exception& e) {
        logger()->error("Could not start the background precache: {}", e.what());
    }
}

void set_precache_timing_for_tests(std::chrono::milliseconds delay, Clock now) {
    Precache& p = precache();
    std::lock_guard lock(p.mutex);
    p.delay = delay;
    p.now = std::move(now);
}

namespace detail {

void reset_precache_timing() { set_precache_timing_for_tests(kDefaultDelay, {}); }

void stop_precache_thread(std::chrono::milliseconds bound) {
    Precache& p = precache();
    p.thread.request_stop();
    // A refresh in flight ends by its own request time-outs; it only touches state that lives
    // as long as the process.
    p.thread.join(bound, fmt::format("The background precache did not finish within {} ms; it is left to end by "
                                     "itself.",
                                     bound.count()));
}

}  // namespace detail
}  // namespace orvane::holidays
