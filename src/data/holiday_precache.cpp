// The start-up pre-cache: one forced refresh of the current year, a few seconds after start.
#include <ctime>

#include "common/guard.h"
#include "common/worker.h"
#include "data/holiday_state.h"

namespace orvane::holidays {
namespace {

using detail::logger;

// Never destroyed: a worker left running past the bound of shutdown must not meet freed state.
struct Precache {
    threads::ServiceThread thread{"holidays"};
};

Precache& precache() {
    static Precache* p = new Precache;
    return *p;
}

int current_year(const PrecacheTiming::Clock& now) {
    std::time_t t = std::chrono::system_clock::to_time_t(now ? now() : std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

void _precache_worker(const std::stop_token& stop, const std::string& country_code, const std::string& lang_code,
                      const PrecacheTiming& timing) {
    if (threads::wait_for_stop(stop, timing.delay)) return;
    guard::call(logger(), "Background precache worker failed", [&] {
        int year = current_year(timing.now);
        logger()->info("Starting background precache for {}, {}, {}...", year, country_code, lang_code);
        get_holidays_for_year(year, country_code, true);
        logger()->info("Background precache for year {} completed.", year);
    });
}

}  // namespace

void precache_current_year_data_in_background(const std::string& country_code_to_precache,
                                              const std::string& language_to_precache, PrecacheTiming timing) {
    guard::call(logger(), "Could not start the background precache", [&] {
        detail::ensure_loaded();
        Precache& p = precache();
        if (p.thread.running()) return;  // one pending refresh is enough
        p.thread.start("holiday precache", [country = country_code_to_precache, lang = language_to_precache,
                                            timing = std::move(timing)](std::stop_token stop) {
            _precache_worker(stop, country, lang, timing);
        });
    });
}

namespace detail {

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
