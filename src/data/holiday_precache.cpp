// The start-up pre-cache: one forced refresh of the current year, a few seconds after start.
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>

#include "data/holiday_state.h"

namespace orvane::holidays {
namespace {

using detail::logger;
using Clock = std::function<std::chrono::system_clock::time_point()>;

constexpr std::chrono::milliseconds kDefaultDelay{5000};

// Never destroyed: a worker left running past the bound of shutdown must not meet freed state.
struct Precache {
    std::mutex mutex;
    std::condition_variable wake;  // stop requests and the worker's end
    std::thread thread;
    bool running = false;
    bool stop = false;
    std::chrono::milliseconds delay = kDefaultDelay;
    Clock now;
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

void _precache_worker(std::string country_code, std::string lang_code) {
    Precache& p = precache();
    Clock now;
    {
        std::unique_lock lock(p.mutex);
        p.wake.wait_for(lock, p.delay, [&] { return p.stop; });
        now = p.now;
    }
    bool stopped;
    {
        std::lock_guard lock(p.mutex);
        stopped = p.stop;
    }
    if (!stopped) {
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
    std::lock_guard lock(p.mutex);
    p.running = false;
    p.wake.notify_all();
}

}  // namespace

void precache_current_year_data_in_background(const std::string& country_code_to_precache,
                                              const std::string& language_to_precache) {
    try {
        detail::ensure_loaded();
        Precache& p = precache();
        std::lock_guard lock(p.mutex);
        if (p.running) return;  // one pending refresh is enough
        if (p.thread.joinable()) p.thread.join();  // the previous one has ended
        p.stop = false;
        p.running = true;
        try {
            p.thread = std::thread(_precache_worker, country_code_to_precache, language_to_precache);
        } catch (...) {
            p.running = false;
            throw;
        }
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
    std::unique_lock lock(p.mutex);
    p.stop = true;
    p.wake.notify_all();
    bool ended = p.wake.wait_for(lock, bound, [&] { return !p.running; });
    if (!p.thread.joinable()) return;
    if (ended) {
        std::thread t = std::move(p.thread);
        lock.unlock();
        t.join();
    } else {
        // A refresh in flight ends by its own request time-outs; it only touches state that
        // lives as long as the process.
        logger()->warn("The background precache did not finish within {} ms; it is left to end by itself.",
                       bound.count());
        p.thread.detach();
    }
}

}  // namespace detail
}  // namespace orvane::holidays
