#pragma once
// The developer news: the document "news.json" of the product's web service, a list of items
// (newest first), fetched on demand, every item checked, the valid ones handed back with a
// status.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::news {

// One item as the service sent it: "title", "messages" (each with "language_name" and
// "message"), "created_at", "created_by"; "id" and other keys kept as they came.
using NewsItem = nlohmann::ordered_json;
using NewsList = std::shared_ptr<const std::vector<NewsItem>>;

enum NewsStatus : int {
    FETCH_SUCCESS = 0,      // a non-empty list of valid items
    CONNECTION_ERROR = 1,   // unreachable, an error status other than 404, or another failure
    NO_NEWS_ON_SERVER = 2,  // an empty document, no valid item, or 404
    JSON_PARSE_ERROR = 3,   // not JSON, or not a list
    NOT_CONFIGURED = 4,     // the installation names no web service
};

// The one shared empty list of a "no news" answer; never filled.
const NewsList& EMPTY_NEWS_CONTENT();

inline constexpr const char* NEWS_PATH = "/languages/news.json";
inline constexpr std::chrono::milliseconds FETCH_TIMEOUT{10000};

// The document's address on the product's web service (an installation setting); empty when
// that is not configured (or not a secure address).
std::string NEWS_URL();

struct FetchResult {
    int status = CONNECTION_ERROR;
    NewsList data;  // the items on success; EMPTY_NEWS_CONTENT or nothing otherwise
};

// Whether the news dialog can show the item: a record with its title, messages, time and
// publisher, one message at least holding its language and text.
bool showable(const NewsItem& item);

// Blocks for the request; every failure becomes a status, logged under "news".
FetchResult fetch_news_data(std::chrono::milliseconds timeout = FETCH_TIMEOUT);

// The checks of fetch_news_data on a parsed document (the value of a 200 answer).
FetchResult filter_news_document(const nlohmann::ordered_json& document);

}  // namespace orvane::news
