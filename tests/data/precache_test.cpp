// The start-up pre-cache: its wait, its forced refresh, its stop.
#include <thread>

#include "holidays_fixture.h"

using namespace orvane;
using namespace orvane::holidays;
using namespace orvane::holidays::test;
using orvane::testing::Reply;
using namespace std::chrono_literals;

namespace {

// Drives the background pre-cache against scripted server answers and follows it through the log,
// since the work runs beside the test. The tests hand in a wait and a clock through
// PrecacheTiming, or leave both out to get the real wait.
class Precache : public HolidaysTest {
protected:
    // A clock in another year than the real one, so the year must come from it.
    static std::chrono::system_clock::time_point in_2031() {
        // The fields count from offsets: 2031 is stored as 131 and June as 5. mktime reads them as
        // local time, and noon in mid-June is far from a change of year in any time zone.
        std::tm tm{};
        tm.tm_year = 2031 - 1900;
        tm.tm_mon = 5;
        tm.tm_mday = 15;
        tm.tm_hour = 12;
        return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    }

    // Looks before it checks the deadline, so a line already logged is found even with a limit of
    // zero.
    bool wait_for_log(const std::string& text, std::chrono::milliseconds limit = 5s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!logs_.contains(text)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(Precache, RefreshesTheCurrentYearAfterItsWait) {
    server_.on("GET", public_path(2031, "ID"), Reply{.body = R"([{"date": "2031-01-01", "name": "N"}])"});
    server_.on("GET", calendar_path(2031, "ID"), Reply{.body = "[]"});
    config::current_language = "en";
    const PrecacheTiming timing{300ms, in_2031};

    auto started = std::chrono::steady_clock::now();
    listen();
    precache_current_year_data_in_background("ID", "fr", timing);
    precache_current_year_data_in_background("ID", "fr", timing);  // pending already: ignored
    ASSERT_TRUE(wait_for_log("INFO - holidays - Starting background precache for 2031, ID, fr..."));
    // The start time was taken before the first call, so the measured span covers the whole wait.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    ASSERT_TRUE(wait_for_log("INFO - holidays - Background precache for year 2031 completed."));
    shutdown(2s);
    EXPECT_TRUE(said().empty());

    // A forced refresh of the active language's entry, fetched once.
    EXPECT_EQ(server_.request_count(), 2u);
    auto cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 1u);
    // The calls passed "fr", yet the entry's key holds "en", the value of
    // config::current_language.
    EXPECT_EQ(cached[0].first, (MergedCacheKey{2031, "ID", "en"}));
    EXPECT_TRUE(std::filesystem::exists(cache_file()));
}

TEST_F(Precache, WhenEverySourceFailsItStillCompletesSilently) {
    server_.otherwise(Reply{.status = 500});
    listen();
    precache_current_year_data_in_background("ID", "en", {0ms, in_2031});
    ASSERT_TRUE(wait_for_log("Background precache for year 2031 completed."));
    shutdown(2s);
    EXPECT_TRUE(said().empty());
    EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

TEST_F(Precache, AStopDuringTheWaitEndsItAtOnce) {
    // The real five seconds: the stop must not wait them out.
    precache_current_year_data_in_background("ID", "en");
    auto started = std::chrono::steady_clock::now();
    shutdown(3s);
    // One second is below both the five-second wait and the three-second bound given to shutdown,
    // so running out either would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(logs_.contains("Starting background precache"));
    EXPECT_EQ(server_.request_count(), 0u);
}

}  // namespace
