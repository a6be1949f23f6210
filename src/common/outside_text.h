#pragma once
// Text that came from outside (the answers of web services), made fit to be stored, shown and
// spoken.
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

namespace orvane::text {

// Markup tags and comments dropped (a line-breaking tag such as <br> or </p> becomes a line
// break), the common character references read (&amp;, &lt;, &#39;, &#x263A;...), terminal
// escape sequences, control characters and the bidirectional embedding, override and isolate
// characters removed, bytes that are not UTF-8 replaced by U+FFFD. Line breaks become "\n",
// or blanks with `one_line`; a tab becomes a blank. A NUL is dropped, never an end: what
// follows it is kept.
std::string plain_outside(std::string_view s, bool one_line = false);

}  // namespace orvane::text

namespace orvane::json {

// The answers of web services: parsed as json::parse and json::parse_unordered do, then every
// string value made plain (text::plain_outside; the keys stay as they are), before anything of
// them is stored, shown or spoken.
std::optional<nlohmann::ordered_json> parse_outside(const std::string& text);
std::optional<nlohmann::json> parse_outside_unordered(const std::string& text);

// The member `key` of an answer as a text: a string as it is, a number or a truth value as
// JSON writes it; `fallback` when the answer is no object, has no such member or holds null.
template <class Json>
std::string member_text(const Json& object, const char* key, const std::string& fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    return it->is_string() ? it->template get<std::string>() : it->dump();
}

}  // namespace orvane::json
