/*
 * Fetches the news document and reduces it to items that can be shown. `fetch` sorts transport,
 * status and JSON failures into result codes, then `filter_news_document` drops incomplete items
 * and messages. The shared empty list stands for a document without usable news, while failures
 * carry a null list, so callers must look at the code or test the pointer before reading items.
 */
#include "feeds/news.h"

#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "feeds/feed_support.h"

namespace orvane::news {
using feeds::for_log;
namespace {

std::shared_ptr<spdlog::logger> logger_news() { return log::get("news"); }

// Empty text, empty list or object, zero, false and null.
bool is_empty_value(const nlohmann::ordered_json& v) {
    if (v.is_null()) return true;
    if (v.is_boolean()) return !v.get<bool>();
    // Reading as double covers integers and fractions alike, so 0 and 0.0 both count as empty.
    if (v.is_number()) return v.get<double>() == 0.0;
    if (v.is_string()) return v.get_ref<const std::string&>().empty();
    if (v.is_array() || v.is_object()) return v.empty();
    return false;
}

// A title need not be text; a number or object is logged in its JSON form instead of failing the
// conversion.
std::string title_text(const nlohmann::ordered_json& title) {
    return for_log(title.is_string() ? title.get<std::string>() : title.dump());
}

bool complete(const NewsItem& element) {
    // `is_object` and `contains` come first because indexing a constant JSON object with a missing
    // key is undefined.
    return element.is_object() && element.contains("title") && element.contains("messages") &&
           element.contains("created_at") && element.contains("created_by") && element["messages"].is_array();
}

// Relies on `complete` having passed, since it indexes "messages" without a test; `showable` and
// the filter both check in that order.
nlohmann::ordered_json valid_messages(const NewsItem& element) {
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (const auto& entry : element["messages"])
        if (entry.is_object() && entry.contains("language_name") && entry.contains("message")) kept.push_back(entry);
    return kept;
}

}  // namespace

bool showable(const NewsItem& item) { return complete(item) && !valid_messages(item).empty(); }

const NewsList& EMPTY_NEWS_CONTENT() {
    // Built once and shared by each caller; the elements are const, so no holder can change the
    // list for the others.
    static const NewsList empty = std::make_shared<const std::vector<NewsItem>>();
    return empty;
}

std::string NEWS_URL() {
    return feeds::service_url(installation::get(installation::WEB_SERVICE_URL), NEWS_PATH).value_or("");
}

FetchResult filter_news_document(const nlohmann::ordered_json& document) {
    // Comes before the list test, so null, {} or "" means no news, while an object with members is
    // reported as a parse error.
    if (is_empty_value(document)) {
        logger_news()->info("News server returned empty list.");
        return {NO_NEWS_ON_SERVER, EMPTY_NEWS_CONTENT()};
    }
    if (!document.is_array()) {
        logger_news()->error("News data is not a list: {}", document.type_name());
        return {JSON_PARSE_ERROR, nullptr};
    }
    auto items = std::make_shared<std::vector<NewsItem>>();
    for (const auto& element : document) {
        if (!complete(element)) {
            // The title is looked up only when it exists, as the item may be malformed in just
            // that respect.
            const bool titled = element.is_object() && element.contains("title");
            logger_news()->warn("Malformed news item skipped: {}", titled ? title_text(element["title"]) : "Unknown title");
            continue;
        }
        NewsItem item = element;
        nlohmann::ordered_json kept = valid_messages(element);
        if (kept.empty()) {
            logger_news()->warn("News item '{}' skipped due to no valid messages.", title_text(element["title"]));
            continue;
        }
        // The copy keeps the item's other members and takes only the usable messages: of three
        // entries with one lacking "language_name", two remain.
        item["messages"] = std::move(kept);
        items->push_back(std::move(item));
    }
    // A list whose items were all dropped gives the same result as an empty one, not an error.
    if (items->empty()) {
        logger_news()->info("No valid news items found after filtering.");
        return {NO_NEWS_ON_SERVER, EMPTY_NEWS_CONTENT()};
    }
    return {FETCH_SUCCESS, std::move(items)};
}

namespace {

FetchResult fetch(std::chrono::milliseconds timeout) {
    const std::string url = NEWS_URL();
    if (url.empty()) {
        logger_news()->error("The product's web service is not configured (installation setting {}). Cannot fetch news.",
                             installation::WEB_SERVICE_URL.name);
        return {NOT_CONFIGURED, nullptr};
    }
    http::Request request{url, {}, timeout, feeds::MAX_ANSWER_BYTES};
    const http::Response response = http::get(request);
    if (!response.answered()) {
        // The cases differ only in what is logged; each of them ends in CONNECTION_ERROR.
        switch (response.failure) {
            case http::Failure::connect:
                logger_news()->error("Connection error fetching news: {}", for_log(response.error));
                break;
            case http::Failure::timeout:
                logger_news()->error("Timeout fetching news.");
                break;
            default:
                logger_news()->error("Unexpected error fetching news: {}", for_log(response.error));
                break;
        }
        return {CONNECTION_ERROR, nullptr};
    }
    if (response.status >= 400 && response.status <= 599) {
        logger_news()->error("HTTP error fetching news: status {} for url: {}", response.status, http::redact(url));
        // A 404 is taken as the server having no news, though with a null list rather than the
        // shared empty one; other error statuses count as connection errors.
        return {response.status == 404 ? NO_NEWS_ON_SERVER : CONNECTION_ERROR, nullptr};
    }
    const auto document = json::parse_outside(response.body);
    if (!document) {
        logger_news()->error("Error decoding JSON news: the answer is not a JSON document ({} bytes)",
                             response.body.size());
        return {JSON_PARSE_ERROR, nullptr};
    }
    return filter_news_document(*document);
}

}  // namespace

FetchResult fetch_news_data(std::chrono::milliseconds timeout) {
    return guard::call(logger_news(), "Unexpected error fetching news", FetchResult{CONNECTION_ERROR, nullptr},
                       [&] { return fetch(timeout); });
}

}  // namespace orvane::news
