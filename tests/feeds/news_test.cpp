/*
 * Checks how the news document is fetched, filtered and turned into a status. A local server plays
 * the service: a test sets its reply, calls the fetch and looks at the status, the list and the
 * log lines. Items are judged one at a time, so a bad one is dropped with a warning while the rest
 * come through. Without a usable service address the fetch ends with a status of its own.
 */
#include "feeds/news.h"

#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::FeedTest;
using orvane::testing::Reply;

namespace {

const char* kPath = "/languages/news.json";

class NewsFeed : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        install("WEB_SERVICE_URL");
    }
    // The log is cleared just before the fetch, so the counts in a test cover this one call. The
    // reply stays in place for the path until the next call replaces it.
    news::FetchResult answer(Reply reply, std::chrono::milliseconds timeout = 2000ms) {
        server.on("GET", kPath, std::move(reply));
        log.clear();
        return news::fetch_news_data(timeout);
    }
};

// Builds the item as raw JSON text. The title goes in unescaped, so it must already be valid
// inside a JSON string.
std::string item(const std::string& title, const std::string& messages = R"([{"language_name": "English", "message": "Hi"}])") {
    return R"({"id": 1, "title": ")" + title + R"(", "messages": )" + messages +
           R"(, "created_at": "2024-03-01T08:05:09Z", "created_by": "Dev"})";
}

}  // namespace

TEST_F(NewsFeed, ValidItemsComeBackInOrderWithTheirGoodMessagesOnly) {
    // Nine entries go in and three come out: both "First" items and "No id". The others fail for
    // being no record, lacking an author, having text for messages, or keeping no valid message.
    const std::string doc = "[" + item("First", R"([{"language_name": "English", "message": "A"},
                                                   {"message": "no language"},
                                                   {"language_name": "Bahasa", "message": "B", "extra": 1}])") +
                            R"(, 7, {}, {"title": "No author", "messages": [], "created_at": "x"},
                               {"title": "Text messages", "messages": "hi", "created_at": "x", "created_by": "y"},)" +
                            item("Empty", "[]") + ", " + item("Only bad", R"([{"language_name": "English"}, 3])") +
                            R"(, {"title": "No id", "messages": [{"language_name": "L", "message": "M"}],
                                  "created_at": "x", "created_by": "y", "keep": true},)" +
                            item("First") + "]";
    auto r = answer(Reply{.body = doc});
    // The data pointer is null for some statuses, so the test has to stop here before following
    // it.
    ASSERT_EQ(r.status, news::FETCH_SUCCESS);
    ASSERT_EQ(r.data->size(), 3u);
    const auto& first = r.data->at(0);
    EXPECT_EQ(first["title"], "First");
    // The middle message lacks its language and is dropped without costing the item. The good ones
    // keep their order and their extra fields.
    ASSERT_EQ(first["messages"].size(), 2u);
    EXPECT_EQ(first["messages"][0]["message"], "A");
    EXPECT_EQ(first["messages"][1]["language_name"], "Bahasa");
    EXPECT_EQ(first["messages"][1]["extra"], 1);
    // An id is not required, and an unknown field such as "keep" is passed on.
    EXPECT_EQ(r.data->at(1)["title"], "No id");
    EXPECT_EQ(r.data->at(1)["keep"], true);
    EXPECT_EQ(r.data->at(2)["title"], "First");  // duplicates stay
    // These two are the number 7 and the empty object, neither of which has a title to name.
    EXPECT_EQ(log.count("WARNING - news - Malformed news item skipped: Unknown title"), 2u);
    EXPECT_TRUE(log.contains("WARNING - news - Malformed news item skipped: No author"));
    EXPECT_TRUE(log.contains("WARNING - news - Malformed news item skipped: Text messages"));
    EXPECT_TRUE(log.contains("WARNING - news - News item 'Empty' skipped due to no valid messages."));
    EXPECT_TRUE(log.contains("WARNING - news - News item 'Only bad' skipped due to no valid messages."));
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].query, "");
}

TEST_F(NewsFeed, EveryAnswerGetsItsStatus) {
    struct Case {
        const char* what;
        Reply reply;
        int status;
        bool shared_empty;  // the shared empty list, else no list at all
        std::string logged;
    };
    // Empty or zero-like JSON of whatever type (0, false, null, "", {}) means no news, while true,
    // 3 or a filled object is a parse error. A 404 also means no news but comes without a list,
    // and 403 and 500 count as connection errors. The too-long body is a valid empty list padded
    // with 2 << 20 = 2097152 spaces, so only its length can be the reason for refusing it.
    const std::vector<Case> cases = {
        {"empty list", Reply{.body = "[]"}, news::NO_NEWS_ON_SERVER, true, "INFO - news - News server returned empty list."},
        {"empty object", Reply{.body = "{}"}, news::NO_NEWS_ON_SERVER, true, "News server returned empty list."},
        {"empty text", Reply{.body = R"("")"}, news::NO_NEWS_ON_SERVER, true, "News server returned empty list."},
        {"zero", Reply{.body = "0"}, news::NO_NEWS_ON_SERVER, true, "News server returned empty list."},
        {"false", Reply{.body = "false"}, news::NO_NEWS_ON_SERVER, true, "News server returned empty list."},
        {"null", Reply{.body = "null"}, news::NO_NEWS_ON_SERVER, true, "News server returned empty list."},
        {"all invalid", Reply{.body = "[1, \"x\"]"}, news::NO_NEWS_ON_SERVER, true,
         "INFO - news - No valid news items found after filtering."},
        {"an object", Reply{.body = R"({"a": 1})"}, news::JSON_PARSE_ERROR, false,
         "ERROR - news - News data is not a list: object"},
        {"a number", Reply{.body = "3"}, news::JSON_PARSE_ERROR, false, "ERROR - news - News data is not a list: number"},
        {"true", Reply{.body = "true"}, news::JSON_PARSE_ERROR, false, "ERROR - news - News data is not a list: boolean"},
        {"not JSON", Reply{.body = "<html>", .content_type = "text/html"}, news::JSON_PARSE_ERROR, false,
         "ERROR - news - Error decoding JSON news: "},
        {"empty body", Reply{.body = ""}, news::JSON_PARSE_ERROR, false, "ERROR - news - Error decoding JSON news: "},
        {"404", Reply{.status = 404, .body = "[]"}, news::NO_NEWS_ON_SERVER, false,
         "ERROR - news - HTTP error fetching news: status 404"},
        {"403", Reply{.status = 403, .body = "[]"}, news::CONNECTION_ERROR, false, "ERROR - news - HTTP error fetching news: status 403"},
        {"500", Reply{.status = 500, .body = item("x")}, news::CONNECTION_ERROR, false,
         "ERROR - news - HTTP error fetching news: status 500"},
        {"slow", Reply{.body = "[]", .delay = 1500ms}, news::CONNECTION_ERROR, false, "ERROR - news - Timeout fetching news."},
        {"too long", Reply{.body = "[" + std::string(2 << 20, ' ') + "]"}, news::CONNECTION_ERROR, false,
         "ERROR - news - Unexpected error fetching news: the answer is longer than"},
    };
    for (const auto& c : cases) {
        auto r = answer(c.reply, 500ms);
        EXPECT_EQ(r.status, c.status) << c.what;
        // The result is compared with the shared empty list itself, so callers can tell "the
        // server has no news" from "no list at all", which is null.
        if (c.shared_empty) EXPECT_EQ(r.data, news::EMPTY_NEWS_CONTENT()) << c.what;
        else EXPECT_EQ(r.data, nullptr) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << (log.lines().empty() ? "" : log.lines().back());
    }
    // Checked after the whole table has run: the list is shared between calls, so none of them may
    // have added to it.
    EXPECT_TRUE(news::EMPTY_NEWS_CONTENT()->empty());
}

TEST_F(NewsFeed, UnreachableOrUnconfiguredServiceIsNoCrash) {
    // Nothing is expected to listen on this port, so the attempt fails while connecting and is
    // logged differently from a timeout or an HTTP error.
    install_json(R"({"WEB_SERVICE_URL": "http://127.0.0.1:9"})");
    auto r = news::fetch_news_data(1000ms);
    EXPECT_EQ(r.status, news::CONNECTION_ERROR);
    EXPECT_TRUE(log.contains("ERROR - news - Connection error fetching news: "));

    // A product service named in the clear over a network is not used.
    for (const char* base : {"", "http://news.example", "ftp://127.0.0.1"}) {
        install_json(std::string(R"({"WEB_SERVICE_URL": ")") + base + "\"}");
        // The ftp address is refused even though it is local: the scheme counts as well as the
        // host.
        EXPECT_EQ(news::NEWS_URL(), "") << base;
        // A status of its own keeps a missing or refused address apart from a service that is
        // down.
        EXPECT_EQ(news::fetch_news_data().status, news::NOT_CONFIGURED) << base;
    }
    // The slash at the end of the setting is not doubled when the path is added.
    install_json(R"({"WEB_SERVICE_URL": "https://service.example/"})");
    EXPECT_EQ(news::NEWS_URL(), "https://service.example/languages/news.json");
}

TEST_F(NewsFeed, OutsideTitlesReachTheLogPlainAndEscaped) {
    // The raw string leaves the escapes to the JSON parser, so the title really holds a newline
    // and an escape character. In the log the newline appears as a backslash and an n, and the
    // colour sequence is gone as a whole, "[31m" included.
    auto r = answer(Reply{.body = R"([{"title": "Line\nbreak\u001b[31m"}])"});
    EXPECT_EQ(r.status, news::NO_NEWS_ON_SERVER);
    EXPECT_TRUE(log.contains(R"(Malformed news item skipped: Line\nbreak)"));
    EXPECT_FALSE(log.contains("[31m"));
}
