/*
 * Checks how a quote book turns an HTTP answer into one spoken line, and what it logs and
 * remembers when it cannot. A typical test programs the fake server's reply for a language path,
 * builds a book through the fixture and asks it for a quote. The outcome is then compared with the
 * requests the server counted and the lines the log capture collected. Together the tests fix
 * which outcomes are kept for later calls, which lead to a new request, and that a reply arriving
 * after a language switch is dropped.
 */
#include <thread>

#include <gtest/gtest.h>

#include "fake_server.h"
#include "log_capture.h"
#include "test_env.h"
#include "feeds/quotes.h"

using namespace orvane;
using orvane::testing::FakeServer;
using orvane::testing::LogCapture;
using orvane::testing::Reply;
using orvane::quotes::Missing;
using orvane::quotes::QuoteAnswer;

namespace {

// Used both as the configured key and as the text searched for in the log, where a match on these
// 63 characters means the key itself was written.
const std::string kKey = "abc" + std::string(60, 'e');

class QuotesTest : public ::testing::Test {
protected:
    // The settings lambda reads `base` and `key` from the fixture whenever it is called, so a test
    // may change them before or after building the book; only `timeout` is fixed here. The second
    // function returns 0 for any size, which makes the first cached quote the chosen one. The
    // lambda holds `this`, so a book must not outlive its fixture.
    quotes::QuoteBook book(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        return quotes::QuoteBook([this, timeout] { return quotes::ServiceSettings{base, key, timeout}; },
                                 [](std::size_t) { return 0; });
    }
    // Has to stay above `base`: members are initialised in declaration order, and `base` asks the
    // server for its address.
    FakeServer server;
    std::string base = server.url("");
    std::string key = kKey;
    LogCapture log;
};

TEST_F(QuotesTest, GoodAnswerIsFetchedOnceAndSpokenTrimmed) {
    server.on("GET", "/quotes/en/all",
              Reply{.body = R"([7, {"quote_text": "  Stay curious.\n", "author": " Ada ", "id": 3},
                                {"quote_text": "No author"}, {"quote_text": "Second", "author": "Bo"}])"});
    auto b = book();
    EXPECT_EQ(b.next_quote_text("en"), "Stay curious. - (Ada)");
    // The repeated call must come from the cache, which the request count of 1 below confirms.
    EXPECT_EQ(b.next_quote_text("en"), "Stay curious. - (Ada)");
    ASSERT_EQ(server.request_count(), 1u);
    const auto r = server.requests().front();
    EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
    EXPECT_EQ(r.header("User-Agent"), "OrvaneNVDAAddon/1.7.0");
    EXPECT_EQ(r.query, "");
    // Four elements arrive and two are kept: 7 is not an object, and the "No author" entry lacks
    // its author field.
    EXPECT_EQ(b.quotes_cache().size(), 2u);
    EXPECT_TRUE(b.quotes_fetched_successfully_this_session());
    EXPECT_TRUE(log.contains("INFO - ui - Attempting to fetch quotes from API: " + base + "/quotes/en/all"));
    EXPECT_TRUE(log.contains("INFO - ui - Successfully fetched and cached 2 quotes from the API."));
    EXPECT_TRUE(log.contains("INFO - ui - Speaking quote: Stay curious. - (Ada)"));
    EXPECT_FALSE(log.contains(kKey));
}

TEST_F(QuotesTest, FailedAnswersSpeakNothingAndAreAskedAgain) {
    struct Case {
        const char* what;
        Reply reply;
        std::string logged;
        Missing missing;  // why, for the user who asked
        // Stays 0 unless the server answered with an HTTP error status, so a timeout or unreadable
        // body reports no status.
        long status = 0;
    };
    // `logged` is matched as part of a line. Entries that end in a colon therefore leave the
    // detail open, such as the wording of a parser or transport error.
    std::vector<Case> cases = {
        {"refused key with its error", Reply{.status = 401, .body = R"({"error": "Invalid token"})"},
         "ERROR - ui - HTTP error 401 fetching quotes: Unauthorized - Invalid token", Missing::refused, 401},
        {"server error without a body", Reply{.status = 500, .body = "oops", .content_type = "text/plain"},
         "ERROR - ui - HTTP error 500 fetching quotes: Internal Server Error", Missing::refused, 500},
        {"not JSON", Reply{.body = "<html>", .content_type = "text/html"},
         "ERROR - ui - Network error fetching quotes from " + base + "/quotes/en/all: ", Missing::unreadable},
        {"an object, not a list", Reply{.body = R"({"quotes": []})"},
         "ERROR - ui - API response from " + base + "/quotes/en/all is not a list.", Missing::unreadable},
        {"slower than the time limit", Reply{.body = "[]", .delay = std::chrono::milliseconds(1500)},
         "ERROR - ui - Network error fetching quotes from " + base + "/quotes/en/all: ", Missing::unreachable},
        {"nested too deep", Reply{.body = std::string(200000, '[')},
         "ERROR - ui - Network error fetching quotes from " + base + "/quotes/en/all: the answer is not JSON",
         Missing::unreadable},
        {"refusal nested too deep", Reply{.status = 401, .body = R"({"error": )" + std::string(200000, '[') + "}"},
         "ERROR - ui - HTTP error 401 fetching quotes: Unauthorized", Missing::refused, 401},
        {"larger than any list of quotes", Reply{.body = "[" + std::string(5 * 1024 * 1024, ' ') + "]"},
         "ERROR - ui - Network error fetching quotes from " + base + "/quotes/en/all: the answer is longer than ",
         Missing::unreadable},
    };
    for (const auto& c : cases) {
        server.on("GET", "/quotes/en/all", c.reply);
        server.clear_requests();
        log.clear();
        // The 500 ms limit lies below the 1500 ms delay of the slow case, which makes it time out.
        // A new book for each case keeps one outcome from influencing the next.
        auto b = book(std::chrono::milliseconds(500));
        EXPECT_EQ(b.next_quote_text("en"), std::nullopt) << c.what;
        const QuoteAnswer again = b.next_quote("en");
        EXPECT_EQ(again.text, std::nullopt) << c.what;
        EXPECT_EQ(again.missing, c.missing) << c.what;
        EXPECT_EQ(again.status, c.status) << c.what;
        EXPECT_EQ(server.request_count(), 2u) << c.what << ": a failure is asked again";
        // Both calls above must have gone to the server and logged their own error, because a
        // failure is not remembered as a completed fetch.
        EXPECT_EQ(log.count(c.logged), 2u) << c.what;
        EXPECT_TRUE(log.contains("INFO - ui - Quote worker: No quotes available or fetch failed. Skipping speak."));
        EXPECT_FALSE(b.quotes_fetched_successfully_this_session());
    }
}

TEST_F(QuotesTest, ARefusalIsLoggedWithoutTheKeyOnOneLine) {
    // The `\n` sits in a raw string, so it reaches the parser as a JSON escape and becomes a real
    // newline in the decoded message.
    server.on("GET", "/quotes/en/all",
              Reply{.status = 401, .body = R"({"error": "bad key Bearer )" + kKey + R"(\n2026-01-01 00:00:00,000 - INFO - ui - forged"})"});
    auto b = book();
    EXPECT_EQ(b.next_quote_text("en"), std::nullopt);
    EXPECT_FALSE(log.contains(kKey));
    // "Bearer" and the key after it are replaced together by ***, and the newline is logged as a
    // backslash and an n. The text after it thus cannot start a log line of its own.
    EXPECT_TRUE(log.contains("ERROR - ui - HTTP error 401 fetching quotes: Unauthorized - bad key ***"
                             "\\n2026-01-01 00:00:00,000 - INFO - ui - forged"));
}

TEST_F(QuotesTest, TheProductServiceIsOnlyAskedOverHttps) {
    // A plain http address from a range reserved for documentation. The refusal is expected before
    // any connection, and the short limit keeps the test quick if one were tried.
    base = "http://192.0.2.1";
    auto b = book(std::chrono::milliseconds(200));
    EXPECT_EQ(b.next_quote_text("en"), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR - ui - Network error fetching quotes from http://192.0.2.1/quotes/en/all: "
                             "the address does not use https"));
}

TEST_F(QuotesTest, NoConnection) {
    base = "http://127.0.0.1:9";  // nothing listens there
    auto b = book();
    EXPECT_EQ(b.next_quote_text("en"), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR - ui - Network error fetching quotes from http://127.0.0.1:9/quotes/en/all: "));
}

TEST_F(QuotesTest, ListWithoutValidQuoteStopsAskingUntilTheLanguageSwitches) {
    // One object lacks the author and the other lacks the text, so the list parses but yields
    // nothing to cache.
    server.on("GET", "/quotes/en/all", Reply{.body = R"([{"quote_text": "x"}, {"author": "y"}])"});
    server.on("GET", "/quotes/id/all", Reply{.body = R"([{"quote_text": "Halo", "author": "Ibu"}])"});
    auto b = book();
    EXPECT_EQ(b.next_quote_text("en"), std::nullopt);
    EXPECT_EQ(b.next_quote("en").missing, Missing::no_quotes);
    // Unlike a failure, an answered list without usable quotes counts as fetched: the second call
    // reports `no_quotes` without a new request.
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(log.contains("WARNING - ui - No valid quote objects found in API response from " + base + "/quotes/en/all"));
    EXPECT_TRUE(log.contains("INFO - ui - Successfully fetched and cached 0 quotes from the API."));
    // Drops the remembered empty result, so the next call asks the server again, now on the path
    // of the new language.
    b.reset("id");
    EXPECT_EQ(b.next_quote_text("id"), "Halo - (Ibu)");
    EXPECT_EQ(server.requests().back().path, "/quotes/id/all");
}

TEST_F(QuotesTest, NotConfiguredMakesNoRequest) {
    key.clear();
    auto b = book();
    EXPECT_EQ(b.next_quote_text("en"), std::nullopt);
    EXPECT_EQ(b.next_quote("en").missing, Missing::not_set_up);
    EXPECT_EQ(log.count("ERROR - ui - API key is not configured. Cannot fetch quotes."), 2u);
    // The same book sees this change because the settings lambda reads the fixture anew. With the
    // key back and the address empty, the second missing setting is reached.
    key = kKey;
    base.clear();
    EXPECT_EQ(b.next_quote("en").missing, Missing::not_set_up);
    EXPECT_TRUE(log.contains("is not configured (installation setting WEB_SERVICE_URL). Cannot fetch quotes."));
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(QuotesTest, BadQuotesSpeakNothing) {
    // The text is present and so passes the check for a valid quote, but trimming leaves nothing
    // to speak.
    server.on("GET", "/quotes/en/all", Reply{.body = R"([{"quote_text": " \n ", "author": "A"}])"});
    auto blank = book();
    EXPECT_EQ(blank.next_quote_text("en"), std::nullopt);
    EXPECT_TRUE(log.contains("WARNING - ui - Quote worker: Chosen quote has empty text."));

    // A numeric author fails only when the line is put together, so it is logged as a processing
    // error. The same book fetches for "fr" without a `reset`, since a call for another language
    // does not use the "en" quotes.
    server.on("GET", "/quotes/fr/all", Reply{.body = R"([{"quote_text": "Text", "author": 42}])"});
    EXPECT_EQ(blank.next_quote_text("fr"), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR - ui - Quote worker: Error processing or speaking quote: "));
}

TEST_F(QuotesTest, ConcurrentCallsShareOneRequest) {
    // The 300 ms delay keeps the first request open long enough for the second thread to call in
    // meanwhile. That thread must end up with the first one's result instead of sending its own
    // request.
    server.on("GET", "/quotes/en/all",
              Reply{.body = R"([{"quote_text": "Q", "author": "A"}])", .delay = std::chrono::milliseconds(300)});
    auto b = book();
    std::optional<std::string> first, second;
    std::thread t1([&] { first = b.next_quote_text("en"); });
    std::thread t2([&] { second = b.next_quote_text("en"); });
    t1.join();
    t2.join();
    EXPECT_EQ(first, "Q - (A)");
    EXPECT_EQ(second, "Q - (A)");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(QuotesTest, AnswerForTheEarlierLanguageIsNotKept) {
    server.on("GET", "/quotes/en/all",
              Reply{.body = R"([{"quote_text": "Old", "author": "A"}])", .delay = std::chrono::milliseconds(400)});
    auto b = book();
    // The starting value differs from `nullopt`, so the check after the join proves that the
    // worker stored its result.
    std::optional<std::string> spoken = "unset";
    std::thread worker([&] { spoken = b.next_quote_text("en"); });
    // Waiting until the server has seen the request guarantees that `reset` comes after it was
    // sent; the 400 ms delay leaves time to call it before the answer arrives.
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(2)));
    b.reset("id");  // the language switch, while the request is under way
    worker.join();
    EXPECT_EQ(spoken, std::nullopt);
    // The late "en" answer must neither fill the cache nor set the fetched flag, or the book would
    // speak the old language after the switch.
    EXPECT_TRUE(b.quotes_cache().empty());
    EXPECT_FALSE(b.quotes_fetched_successfully_this_session());
}

}  // namespace
