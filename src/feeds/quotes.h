#pragma once
// Quotes from the product's web service: the list for the interface language is fetched at
// most once per run and language (again only after a failed request or a language switch),
// kept in memory, and one quote at random is handed out for speaking.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::quotes {

// One quote as the service sent it (values kept as sent: the service may send a non-text).
struct QuoteRecord {
    nlohmann::json quotes;
    nlohmann::json author;
};

inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{10000};

struct ServiceSettings {
    std::string base_url;  // the service's root, e.g. "https://service.example"
    std::string api_key;   // the bearer token; never logged
    std::chrono::milliseconds timeout = REQUEST_TIMEOUT;
};
// From the installation settings, read at the moment of the call.
ServiceSettings installation_settings();

// Why no quote could be had: the service is not set up, could not be reached, answered with an
// error status, sent what is not a list of quotes, or has no usable quote.
enum class Missing { none, not_set_up, unreachable, refused, unreadable, no_quotes };
struct QuoteAnswer {
    std::optional<std::string> text;  // the text to speak
    Missing missing = Missing::none;  // why there is none
    long status = 0;                  // the error status, when refused
};

// The quotes of one language and the state of their fetch. Thread-safe.
class QuoteBook {
public:
    // `settings` is asked at each request (empty: installation_settings); `pick` chooses an
    // index below n (empty: uniformly at random).
    explicit QuoteBook(std::function<ServiceSettings()> settings = {},
                       std::function<std::size_t(std::size_t)> pick = {});

    // Makes sure the quotes of `lang` are cached: requests them unless an earlier request for
    // that language got a list back (or `force_refetch`). Fetches run one after the other,
    // the wait for the service included. True when at least one quote is cached afterwards.
    bool _fetch_and_cache_quotes_if_needed(const std::string& lang, bool force_refetch = false);

    // The language switch: the quotes of the earlier language are dropped, and a fetch still
    // under way for it stores nothing.
    void reset(const std::string& lang);

    // The text to speak for `lang` ("{quote} - ({author})"), fetching first when needed;
    // nothing when no quote can be had (every outcome logged), and then why.
    QuoteAnswer next_quote(const std::string& lang);
    std::optional<std::string> next_quote_text(const std::string& lang) { return next_quote(lang).text; }

    // Inspection.
    std::vector<QuoteRecord> quotes_cache() const;
    bool quotes_fetched_successfully_this_session() const;
    std::string quotes_url() const;

private:
    // The fetch; `why` and `status` tell why nothing is cached afterwards.
    bool fetch(const std::string& lang, bool force_refetch, Missing& why, long& status);

    std::function<ServiceSettings()> settings_;
    std::function<std::size_t(std::size_t)> pick_;
    std::mutex quote_fetch_lock_;  // serialises fetches; held across the request
    mutable std::mutex state_lock_;  // guards the fields below; never held across a request
    std::string language_;
    std::vector<QuoteRecord> quotes_cache_;
    bool fetched_ = false;
    std::string quotes_url_;
};

}  // namespace orvane::quotes
