/*
 * Keeps the quotes of one language in memory and turns a randomly chosen one into a line to speak.
 * next_quote runs the fetch, which answers from the cache or asks the service and stores the
 * outcome, then copies the list and builds the text outside the lock. One lock is held across a
 * whole fetch; the other covers short reads and writes of the cached state, so reset can switch
 * the language while a request is under way. Where both are needed, the fetch lock is taken first.
 */
#include "feeds/quotes.h"

#include <map>

#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/random_number.h"
#include "common/text_format.h"

namespace orvane::quotes {
namespace {

// The quote spoken at start has always logged as part of the window.
std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// A service's text is spoken and shown: a huge one would hold the window and the speech.
constexpr size_t kMaxQuoteText = 4096;

// Values that are not text pass through unchanged; next_quote finds out when it reads them as text
// and then has no quote to give.
nlohmann::json clipped(const nlohmann::json& value) {
    return value.is_string() ? nlohmann::json(text::clip(value.get_ref<const std::string&>(), kMaxQuoteText)) : value;
}

// A status outside the table gives an empty text, so the log line still carries the number, only
// without a phrase.
std::string reason_phrase(long status) {
    static const std::map<long, std::string> phrases = {
        {400, "Bad Request"},          {401, "Unauthorized"},        {402, "Payment Required"},
        {403, "Forbidden"},            {404, "Not Found"},           {405, "Method Not Allowed"},
        {406, "Not Acceptable"},       {408, "Request Timeout"},     {409, "Conflict"},
        {410, "Gone"},                 {413, "Payload Too Large"},   {415, "Unsupported Media Type"},
        {422, "Unprocessable Entity"}, {429, "Too Many Requests"},   {500, "Internal Server Error"},
        {501, "Not Implemented"},      {502, "Bad Gateway"},         {503, "Service Unavailable"},
        {504, "Gateway Timeout"}};
    auto it = phrases.find(status);
    return it == phrases.end() ? "" : it->second;
}

std::size_t random_index(std::size_t n) {
    return static_cast<std::size_t>(random_number::below(n));
}

}  // namespace

ServiceSettings installation_settings() {
    ServiceSettings s;
    s.base_url = installation::get(installation::WEB_SERVICE_URL);
    s.api_key = installation::get(installation::API_KEY);
    return s;
}

// An empty function is replaced by its default here, so settings_ and pick_ can be called later
// without a test.
QuoteBook::QuoteBook(std::function<ServiceSettings()> settings, std::function<std::size_t(std::size_t)> pick)
    : settings_(settings ? std::move(settings) : installation_settings), pick_(pick ? std::move(pick) : random_index) {}

// The flag falls together with the list, so the next fetch goes past the cache even when `lang` is
// the language already held. quotes_url_ stays, as it tells the address of the last stored
// outcome.
void QuoteBook::reset(const std::string& lang) {
    std::lock_guard lock(state_lock_);
    language_ = lang;
    quotes_cache_.clear();
    fetched_ = false;
}

std::vector<QuoteRecord> QuoteBook::quotes_cache() const {
    std::lock_guard lock(state_lock_);
    return quotes_cache_;
}

bool QuoteBook::quotes_fetched_successfully_this_session() const {
    std::lock_guard lock(state_lock_);
    return fetched_;
}

std::string QuoteBook::quotes_url() const {
    std::lock_guard lock(state_lock_);
    return quotes_url_;
}

bool QuoteBook::_fetch_and_cache_quotes_if_needed(const std::string& lang, bool force_refetch) {
    Missing why = Missing::none;
    long status = 0;
    return fetch(lang, force_refetch, why, status);
}

bool QuoteBook::fetch(const std::string& lang, bool force_refetch, Missing& why, long& status) {
    // Taken before the cache is looked at: a caller that waited for another's request then finds
    // its list and need not send a second one.
    std::lock_guard fetch_lock(quote_fetch_lock_);
    {
        std::lock_guard lock(state_lock_);
        // Asking for another language switches the book as reset would. The state lock ends with
        // this block, so the request below runs without it.
        if (language_ != lang) {
            language_ = lang;
            quotes_cache_.clear();
            fetched_ = false;
        }
        // An empty list the service did send counts as fetched too: it gives no_quotes without a
        // new request until a reset, a language switch or a forced fetch.
        if (fetched_ && !force_refetch) {
            if (quotes_cache_.empty()) why = Missing::no_quotes;
            return !quotes_cache_.empty();
        }
    }
    // Asked anew for each request, so changed settings take effect without a new book. The two
    // tests that follow return before `store`, leaving the cached state as it is.
    const ServiceSettings service = settings_();
    if (service.api_key.empty()) {
        logger()->error("API key is not configured. Cannot fetch quotes.");
        why = Missing::not_set_up;
        return false;
    }
    std::string base = service.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        logger()->error("The product's web service is not configured (installation setting {}). Cannot fetch quotes.",
                        installation::WEB_SERVICE_URL.name);
        why = Missing::not_set_up;
        return false;
    }
    const std::string url = base + "/quotes/" + http::percent_encode(lang) + "/all";

    // Stores the outcome, unless the language switched while the request was under way.
    auto store = [&](std::vector<QuoteRecord> list, bool fetched) {
        // The language test and the writes share one lock, so a reset cannot fall between them and
        // have its cleared cache filled with the earlier language.
        std::lock_guard lock(state_lock_);
        if (language_ != lang) return false;
        quotes_url_ = url;
        quotes_cache_ = std::move(list);
        fetched_ = fetched;
        return !quotes_cache_.empty();
    };

    logger()->info("Attempting to fetch quotes from API: {}", http::redact(url));
    http::Request request{url,
                          {{"Authorization", "Bearer " + service.api_key},
                           {"User-Agent", std::string("OrvaneNVDAAddon/") + ORVANE_VERSION}},
                          service.timeout};
    // The bearer token travels in a header of this request, hence the demand for https.
    request.https_only = true;
    const http::Response response = http::get(request);
    if (!response.answered()) {
        logger()->error("Network error fetching quotes from {}: {}", http::redact(url), response.error);
        // An empty list with the flag down makes the next call ask the service again. A forced
        // fetch that fails here also drops the quotes held before.
        store({}, false);
        // An answer that is too large did come from the service, so it is told as unreadable and
        // not as unreachable.
        why = response.failure == http::Failure::too_large ? Missing::unreadable : Missing::unreachable;
        return false;
    }
    // Other statuses outside this range go on to the parser and stand or fall by their body.
    if (response.status >= 400 && response.status <= 599) {
        std::string line = "HTTP error " + std::to_string(response.status) + " fetching quotes: " +
                           reason_phrase(response.status);
        // The service's own "error" is added when it says something, as text or as compact JSON.
        // Without it the line stays at, for instance, "HTTP error 404 fetching quotes: Not Found".
        const auto body = json::parse_unordered(response.body);
        if (body && body->is_object() && body->contains("error")) {
            const auto& error = (*body)["error"];
            if (error.is_string() && !error.get<std::string>().empty())
                line += " - " + http::outside_text(error.get<std::string>(), request);
            else if (!error.is_string() && !error.is_null() && !error.empty())
                line += " - " + http::outside_text(json::dump(error, json::Layout::compact()), request);
        }
        logger()->error("{}", line);
        store({}, false);
        why = Missing::refused;
        status = response.status;
        return false;
    }
    auto parsed = json::parse_outside_unordered(response.body);
    if (!parsed) {
        logger()->error("Network error fetching quotes from {}: the answer is not JSON", http::redact(url));
        store({}, false);
        why = Missing::unreadable;
        return false;
    }
    const nlohmann::json& body = *parsed;
    if (!body.is_array()) {
        logger()->error("API response from {} is not a list.", http::redact(url));
        store({}, false);
        why = Missing::unreadable;
        return false;
    }
    // An element lacking one of the two keys is left out and the others are kept, so one bad entry
    // does not cost the whole list.
    std::vector<QuoteRecord> list;
    for (const auto& element : body)
        if (element.is_object() && element.contains("quote_text") && element.contains("author"))
            list.push_back(QuoteRecord{clipped(element["quote_text"]), clipped(element["author"])});
    if (list.empty()) logger()->warn("No valid quote objects found in API response from {}", http::redact(url));
    // Counted before the list is moved into the cache, since its size cannot be relied on
    // afterwards.
    const std::size_t count = list.size();
    const bool any = store(std::move(list), true);
    logger()->info("Successfully fetched and cached {} quotes from the API.", count);
    if (!any) why = Missing::no_quotes;
    return any;
}

QuoteAnswer QuoteBook::next_quote(const std::string& lang) {
    QuoteAnswer answer;
    if (!fetch(lang, false, answer.missing, answer.status)) {
        logger()->info("Quote worker: No quotes available or fetch failed. Skipping speak.");
        // A language switch meanwhile stored nothing, and told no reason.
        if (answer.missing == Missing::none) answer.missing = Missing::no_quotes;
        return answer;
    }
    std::vector<QuoteRecord> cache;
    {
        // The lock was free after the fetch, so the language may have switched meanwhile. The copy
        // then stays empty and the answer is no_quotes, not a quote in the wrong language. Working
        // on a copy also keeps `pick_` and the logging outside the lock.
        std::lock_guard lock(state_lock_);
        if (language_ == lang) cache = quotes_cache_;
    }
    if (cache.empty()) {
        logger()->info("Quote worker: Quotes cache is empty. Skipping speak.");
        answer.missing = Missing::no_quotes;
        return answer;
    }
    using Text = std::optional<std::string>;
    answer.text = guard::call(logger(), "Quote worker: Error processing or speaking quote", Text(), [&]() -> Text {
        // The cache is not empty here, so `pick_` gets an n of at least 1. An index out of range
        // makes `at` throw, and a value that is not text makes `get` throw; either way the guard's
        // empty fallback is the result.
        const QuoteRecord& record = cache.at(pick_(cache.size()));
        const std::string quote_text = text::trim(record.quotes.get<std::string>());
        const std::string author = text::trim(record.author.get<std::string>());
        // There is one draw per call: a blank quote is not replaced by another, and the answer
        // becomes no_quotes.
        if (quote_text.empty()) {
            logger()->warn("Quote worker: Chosen quote has empty text.");
            return std::nullopt;
        }
        // The quote " Be brief " by "Ann" becomes "Be brief - (Ann)"; an empty author leaves "()"
        // at the end.
        std::string spoken = quote_text + " - (" + author + ")";
        logger()->info("Speaking quote: {}", spoken);
        return spoken;
    });
    if (!answer.text) answer.missing = Missing::no_quotes;
    return answer;
}

}  // namespace orvane::quotes
