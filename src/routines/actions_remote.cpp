// The actions that reach outside the program: desktop notifications, the push notification to
// a phone and the smart lookup. The two requests run on action workers, never in the run.
#include <regex>
#include <stdexcept>

#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/outside_text.h"
#include "config/config.h"
#include "routines/actions.h"
#include "routines/actions_internal.h"
#include "routines/routines_internal.h"
#include "routines/variables.h"

namespace orvane::routines {

using detail::for_log;
using detail::logger;
using detail::text_param;

namespace {

constexpr auto kPushTimeout = std::chrono::seconds(15);
constexpr auto kLookupTimeout = std::chrono::seconds(10);
// Caps the body of a lookup answer at 1 << 20 = 1,048,576 bytes; the push request does not use it.
constexpr size_t kAnswerLimit = 1 << 20;

// A header value keeps no line breaks or other control characters that could end the header.
std::string header_value(const std::string& text) {
    // Dropped bytes are not replaced, so "a\r\nb" becomes "ab". Bytes from 0x80 up stay, which
    // keeps UTF-8 text whole; they pass the comparison only because the loop variable is unsigned.
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    return out;
}

// Callers append their own "/", so all trailing slashes go. A setting that is empty or holds only
// slashes gives an empty string.
std::string base_url(const installation::Key& key) {
    std::string url = installation::get(key);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

void speak(const std::string& text) { detail::feedback_handle().speak_notice(text); }

// ---- the smart lookup ----
struct Lookup {
    // An empty result means there is nothing to tell. The title is used only when the result is
    // shown as a notification.
    std::string result, title;
};

// Its text goes to the log only; the user hears one fixed sentence about the connection instead.
struct NetworkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Its text is spoken to the user word for word as well as logged, so it has to be a complete
// sentence without internal details.
struct SpokenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Gives the parsed body whatever the HTTP status is, so callers judge the status first. No answer
// and an answer that is not JSON both end as a NetworkError.
nlohmann::ordered_json answer_json(const http::Response& r) {
    if (!r.answered()) throw NetworkError(r.error);
    auto body = json::parse_outside(r.body);
    if (!body) throw NetworkError("the answer is not JSON");
    return *body;
}

// The "N/A" fallback is also a marker: lookup_ip leaves out a line that contains it.
std::string plain(const nlohmann::ordered_json& object, const char* key) { return json::member_text(object, key, "N/A"); }

// A member of an answer, nothing when it is missing or null: a service's null is no value.
const nlohmann::ordered_json* present(const nlohmann::ordered_json& object, const char* key) {
    // A value that is not an object has no members, so a nested check such as the one on "error"
    // may be made even when the service sent a plain string there.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Looks up one address, or the caller's own when the address is empty, because the request then
// ends at the bare "/". Failures the user should hear about in detail leave as SpokenError; an
// answer that merely lacks an "ip" comes back as an ordinary result.
Lookup lookup_ip(const std::string& address) {
    const std::string host = base_url(installation::IPINFO_API_URL);
    http::Request request{.url = host + "/" + http::percent_encode(address), .timeout = kLookupTimeout,
                          .max_body_bytes = kAnswerLimit};
    // Without a token the service still answers, within its free allowance; a token never
    // travels in the clear.
    if (std::string token = installation::get(installation::IPINFO_API_KEY); !token.empty()) {
        // This is the first query parameter, hence the "?". It is added only with a token, so a
        // request without one has no query at all.
        request.url += "?" + http::query({{"token", token}});
        request.https_only = true;
    }
    // The narrow status checks must come before the general one, since 401, 403 and 429 also lie
    // in 400 to 599. A request that got no answer passes all three checks and becomes a
    // NetworkError in answer_json.
    http::Response r = http::get(request);
    if (r.answered() && (r.status == 401 || r.status == 403))
        throw SpokenError("Authentication failed. The built-in API key may be invalid or expired.");
    if (r.answered() && r.status == 429) throw SpokenError("API rate limit exceeded. Please try again later.");
    if (r.answered() && r.status >= 400 && r.status <= 599)
        throw SpokenError("An HTTP error occurred: " + std::to_string(r.status));
    nlohmann::ordered_json body = answer_json(r);
    // Valid JSON of the wrong shape is not a network problem, so it takes the general error path
    // of run_smart_lookup.
    if (!body.is_object()) throw std::runtime_error("the answer is not an object");
    if (!present(body, "ip")) {
        std::string reason;
        const auto* err = present(body, "error");
        if (err && present(*err, "message"))
            reason = plain(*err, "message");
        else
            reason = "Unknown error from " + host.substr(host.find("://") == std::string::npos ? 0 : host.find("://") + 3);
        // Returned, not thrown: the reason goes to the handler the user chose, just like a
        // successful result.
        return {"Could not get info for IP. Reason: " + reason, "IP Lookup Failed"};
    }
    const std::string ip = plain(body, "ip");
    const std::vector<std::string> parts{
        "IP Info for " + ip + ":",
        "Hostname: " + plain(body, "hostname"),
        "Location: " + plain(body, "city") + ", " + plain(body, "region") + ", " + plain(body, "country"),
        "Organization: " + plain(body, "org"),
        "Coordinates: " + plain(body, "loc"),
        "Timezone: " + plain(body, "timezone"),
    };
    std::string text;
    // A line is left out whole if one of its values is missing: a known city with no region gives
    // "Location: X, N/A, Y", which is skipped. The first line always names the address, as "ip"
    // was checked above.
    for (const auto& part : parts) {
        if (part.find("N/A") != std::string::npos) continue;
        // Catches values that are present but empty: in "Hostname: " the separator is at 8, the
        // rest from 10 on is empty, and the line is skipped. The heading ends in a colon without a
        // space, so it has no separator and is tested as a whole.
        auto sep = part.rfind(": ");
        if ((sep == std::string::npos ? part : part.substr(sep + 2)).empty()) continue;
        text += (text.empty() ? "" : ". ") + part;
    }
    return {text, "IP Info: " + ip};
}

// Uses only the first definition of the first meaning of the first entry. A status other than 200
// is reported as a word without a definition, not as an error.
Lookup lookup_word(const std::string& word) {
    const std::string url = base_url(installation::DICTIONARY_API_URL) + "/api/v2/entries/en/" + http::percent_encode(word);
    http::Response r = http::get({.url = url, .timeout = kLookupTimeout, .max_body_bytes = kAnswerLimit});
    if (!r.answered()) throw NetworkError(r.error);
    if (r.status != 200) return {"Could not find a definition for " + word + ".", "Word Lookup Failed"};
    nlohmann::ordered_json body = answer_json(r);
    // The checked at() calls throw when the answer is empty or shaped differently, and
    // run_smart_lookup reports that as an unexpected error. Optional members go through present
    // instead.
    const auto& entry = body.at(0);
    const auto* phonetic = present(entry, "phonetic");
    const auto& meaning = entry.at("meanings").at(0);
    const std::string definition = meaning.at("definitions").at(0).at("definition").get<std::string>();
    std::string text = word + ". " + (phonetic ? phonetic->get<std::string>() : "") + ". Definition: " + definition + ".";
    if (const auto* list = present(meaning, "synonyms")) {
        std::string synonyms;
        size_t taken = 0;
        // Takes up to three synonyms. Nulls do not count towards the three, so "a", null, "b",
        // "c", "d" gives "a, b, c".
        for (size_t i = 0; i < list->size() && taken < 3; ++i) {
            if (list->at(i).is_null()) continue;
            synonyms += (taken++ ? ", " : "") + list->at(i).get<std::string>();
        }
        if (!synonyms.empty()) text += " Synonyms: " + synonyms + ".";
    }
    return {text, "Definition: " + word};
}

// Runs on the worker that made the lookup. A handler name that matches none of the four does
// nothing.
void deliver(const Lookup& found, const std::string& handler, const std::string& variable) {
    if (found.result.empty()) {
        speak("Lookup returned no result.");
        return;
    }
    if (handler == "speak") {
        speak(found.result);
    } else if (handler == "notify") {
        run_show_notification(Params{{"title", found.title}, {"message", found.result}});
    } else if (handler == "copy") {
        // The confirmation is spoken only if the clipboard took the text.
        if (detail::desktop().copy_to_clipboard(found.result)) speak("Lookup result copied to clipboard.");
    } else if (handler == "variable") {
        set_variable(variable, VariableValue::from_text(found.result));
        speak("Lookup result saved to variable '" + variable + "'.");
    }
}

}  // namespace

// Checks the form only: four groups of one to three digits with dots between them. A group of 999
// passes too, and anything that does not match is looked up as a word.
bool _is_ip_address(const std::string& text) {
    static const std::regex pattern(R"(^(?:[0-9]{1,3}\.){3}[0-9]{1,3}$)");
    return std::regex_match(text, pattern);
}

// The result tells the caller whether the notice was shown, spoken instead, or neither; the log
// level rises from info to warning to error in the same order.
feedback::NoticeResult show_notification(const std::string& title, const std::string& message) {
    const feedback::NoticeResult r = detail::desktop().notify(title, message);
    if (r.shown)
        logger()->info("Action: Showed notification '{}'", for_log(title));
    else if (r.spoken)
        logger()->warn("Action: Notification '{}' could not be shown ({}); it was said instead.", for_log(title),
                       for_log(r.failure));
    else
        logger()->error("Action: Notification '{}' could not be shown or said: {}", for_log(title), for_log(r.failure));
    return r;
}

void run_show_notification(const Params& params, const ActionContext&) {
    show_notification(text_param(params, "title", "Routine"), text_param(params, "message", "A routine has run."));
}

void run_send_to_phone(const Params& params, const ActionContext&) {
    const std::string server_type = text_param(params, "server_type", "default");
    // The placeholders are filled here, before the worker starts, so the notification carries the
    // values of the moment the action ran.
    const std::string custom =
        detail::strip(process_placeholders(text_param(params, "custom_server_url", ""), Insertion::in_address));
    const std::string topic = detail::strip(process_placeholders(text_param(params, "topic", "")));
    const std::string title = process_placeholders(text_param(params, "title", "Orvane Notification"));
    const std::string message = process_placeholders(text_param(params, "message", "A routine has run."));
    const std::string priority = text_param(params, "priority", "default");
    std::string server = server_type == "custom" ? custom : installation::get(installation::NTFY_SERVER_URL);
    // Also guards the back() call below, which needs a server that is not empty. A topic made only
    // of spaces was stripped to nothing and stops here too.
    if (server.empty() || topic.empty()) {
        logger()->error("ntfy action requires a server URL and a topic name.");
        return;
    }
    if (server.back() == '/') server.pop_back();
    // The topic is one path segment, whatever it holds, and the channel's secret: never logged.
    http::Request request{.url = server + "/" + http::percent_encode(topic), .timeout = kPushTimeout};
    // Only the title and the priority need cleaning, because they travel as headers. The message
    // is sent as the request body and keeps its line breaks.
    request.headers = {{"Title", header_value(title)}, {"Priority", header_value(priority)}, {"Tags", "bell,mobile_phone"}};
    const std::string shown = for_log(http::redact(server));
    // The worker holds its own copies of all it needs, since this function returns without waiting
    // for the request.
    detail::action_workers().start("ntfy", [request = std::move(request), message, shown] {
        http::Response r = http::post(request, message);
        if (r.ok()) {
            logger()->info("Successfully sent notification to ntfy endpoint: {}", shown);
            return;
        }
        if (!r.answered())
            logger()->error("Failed to send ntfy notification to {}: {}", shown, for_log(r.error));
        else
            logger()->error("Failed to send ntfy notification to {}: HTTP error {}", shown, r.status);
        // Success is only logged; a failure is spoken too, because the action itself has long
        // since returned.
        speak(config::get_translation_func()("Failed to send the notification to the phone."));
    });
}

void run_smart_lookup(const Params& params, const ActionContext&) {
    const std::string query_template = text_param(params, "query", "");
    const std::string query = detail::strip(process_placeholders(query_template));
    const std::string handler = text_param(params, "output_handler", "speak");
    const std::string variable = text_param(params, "output_variable_name", "lookup_result");
    if (query.empty()) {
        logger()->warn("Action 'Smart Lookup' called with no query.");
        speak("No text provided to look up.");
        return;
    }
    // The word "myip", in upper or lower case, asks for the user's own address. It counts as an
    // address although it does not match the pattern.
    const bool own_address = detail::lower(query) == "myip";
    const bool ip = own_address || _is_ip_address(query);
    detail::action_workers().start("smart lookup", [query, query_template, handler, variable, ip, own_address] {
        Lookup found;
        try {
            found = ip ? lookup_ip(own_address ? "" : query) : lookup_word(query);
        } catch (const SpokenError& e) {
            logger()->error("{}", e.what());
            speak(e.what());
            return;
        } catch (const NetworkError& e) {
            logger()->error("Network error during Smart Lookup: {}", for_log(e.what()));
            speak("A network error occurred. Please check your internet connection.");
            return;
        } catch (const std::exception& e) {
            // Logs the query as the user wrote it, not the filled text, which may hold whatever a
            // placeholder brought in.
            logger()->error("An unexpected error occurred during Smart Lookup for '{}': {}", for_log(query_template),
                            for_log(e.what()));
            speak("An unexpected error occurred during the lookup.");
            return;
        }
        // Reached only after a lookup that returned, since each handler above ends the job.
        // Delivery stands outside the try block, so an error in it is not reported as a failed
        // lookup.
        deliver(found, handler, variable);
    });
}

}  // namespace orvane::routines
