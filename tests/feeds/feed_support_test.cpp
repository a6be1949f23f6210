/*
 * Checks the helpers that the feeds share: building a service address, making outside text fit for
 * the log, lower-casing, and reading and writing ISO date-times. Each test calls free functions
 * directly with fixed inputs, so no server, settings or shared state is involved and the tests can
 * run in any order.
 */
#include "feeds/feed_support.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono;

TEST(FeedSupport, OnlySecureOrLocalAddressesAreUsed) {
    EXPECT_EQ(feeds::service_url("https://a.example/", "/p"), "https://a.example/p");
    EXPECT_EQ(feeds::service_url("http://127.0.0.1:8080", "/p"), "http://127.0.0.1:8080/p");
    EXPECT_EQ(feeds::service_url("http://localhost", "/p"), "http://localhost/p");
    // The whole host has to match: 127.0.0.1.evil.example begins like the loopback address but is
    // another machine, so a prefix check would let it through.
    for (const char* bad : {"", "  ", "https://", "http://a.example", "http://127.0.0.1.evil.example", "file:///etc",
                            "http://localhost.example"})
        EXPECT_FALSE(feeds::service_url(bad, "/p")) << bad;
}

TEST(FeedSupport, OutsideTextsAreEscapedAndCut) {
    EXPECT_EQ(feeds::for_log("plain Ünïcode"), "plain Ünïcode");
    // The newline, the escape byte and 0xff, which cannot occur in UTF-8, are each written out
    // visibly, while the printable "[0m" stays.
    EXPECT_EQ(feeds::for_log("a\nb\x1b[0m\xff"), "a\\nb\\u001b[0m\\xff");
    // The limit counts the kept text only; the dots come on top, so 10 gives 13 characters.
    EXPECT_EQ(feeds::for_log(std::string(300, 'x'), 10), std::string(10, 'x') + "...");
}

TEST(FeedSupport, LowerCaseOfEveryLetter) {
    // Ō takes two bytes in UTF-8, so lower-casing byte by byte would miss it.
    EXPECT_EQ(feeds::lower_case("TŌKYŌ,JP"), "tōkyō,jp");
    EXPECT_EQ(feeds::lower_case("ÄRIES"), "äries");
}

TEST(FeedSupport, IsoDateTimes) {
    struct Case {
        const char* text;
        bool ok;
        sys_time<microseconds> clock;
        std::optional<microseconds> offset;
    };
    const auto d = sys_days{2024y / March / 1};
    // The clock is the time as written and the offset is kept apart, so 15:05+07:00 stays 15:05
    // here. Fractions pass with three or six digits but not one, and "Z", "+0700" and surrounding
    // spaces are refused.
    const std::vector<Case> cases = {
        {"2024-03-01", true, d, std::nullopt},
        {"2024-03-01T08", true, d + 8h, std::nullopt},
        {"2024-03-01T08:05", true, d + 8h + 5min, std::nullopt},
        {"2024-03-01 08:05:09.123", true, d + 8h + 5min + 9s + 123ms, std::nullopt},
        {"2024-03-01T08:05:09.000001+00:00", true, d + 8h + 5min + 9s + 1us, 0us},
        {"2024-03-01T15:05:00+07:00", true, d + 15h + 5min, 7h},
        {"2024-03-01T15:05:00-05:30:15", true, d + 15h + 5min, -(5h + 30min + 15s)},
        {"2024-03-01T08:05:09Z", false, {}, {}},
        {"2024-03-01T08:05:09.5+00:00", false, {}, {}},
        {"2024-03-01T08:05:09+0700", false, {}, {}},
        {"20240301T080509", false, {}, {}},
        {" 2024-03-01", false, {}, {}},
        {"2024-03-01 ", false, {}, {}},
        {"2024-02-30", false, {}, {}},
        {"2024-03-01T24:00", false, {}, {}},
        {"01/03/2024", false, {}, {}},
    };
    for (const auto& c : cases) {
        auto p = feeds::parse_iso_datetime(c.text);
        ASSERT_EQ(p.has_value(), c.ok) << c.text;
        if (!p) continue;
        EXPECT_EQ(p->clock, c.clock) << c.text;
        EXPECT_EQ(p->offset, c.offset) << c.text;
    }
    // Only instant() applies the offset: 15:05 minus 7 hours is 08:05 UTC.
    EXPECT_EQ(*feeds::parse_iso_datetime("2024-03-01T15:05:00+07:00")->instant(), d + 8h + 5min);
    // A fraction is padded to six digits, 120 microseconds giving .000120, and is left out when it
    // is zero.
    EXPECT_EQ(feeds::utc_iso_text(d + 8h + 5min + 9s + 120us), "2024-03-01T08:05:09.000120+00:00");
    EXPECT_EQ(feeds::utc_iso_text(d + 8h), "2024-03-01T08:00:00+00:00");
}
