#pragma once
// Small text helpers shared by every component.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

// Fills "{name}" placeholders from `values`; "{{" and "}}" give single braces. Never throws:
// a placeholder without a value, or a lone brace, stays exactly as written.
std::string format_braces(std::string_view tmpl, const std::map<std::string, std::string>& values);

// The shortest text that reads back to the same double, always with a decimal point or an
// exponent: 0.5, 1.0, 0.7999999999999999, 2.7755575615628914e-17, 1e+16, inf, nan.
std::string format_double(double value);

// Strict decimal parsing independent of the process locale; false when the whole text is
// not a number of that kind (blanks around it are allowed).
bool parse_double(std::string_view text, double& out);
bool parse_int(std::string_view text, long long& out);

// Unicode white space (also the information separators U+001C to U+001F and NEL): what a
// trim takes from the ends of a text.
bool is_blank(char32_t c);
// Without the white space at its ends; a byte that starts no valid character ends the trim.
std::string trim(std::string_view s);
// Whether some character of the text shows: not white space, and none of those that take no
// room (zero-width spaces and joiners, the byte-order mark, soft hyphen, direction marks,
// invisible operators, variation selectors, tags, fillers).
bool has_visible(std::string_view s);
std::string to_lower_ascii(std::string_view s);
bool is_valid_utf8(std::string_view s);
// The character at byte `i` and its length in bytes; a byte that starts no valid character is
// U+FFFD of length one.
char32_t decode_at(std::string_view s, size_t i, size_t& length);
// UTF-8 as code points, each byte that starts no valid character as U+FFFD.
std::u32string decode_utf8(std::string_view s);
// Code points as UTF-8.
std::string encode_utf8(std::u32string_view text);

// Bytes as lower-case hexadecimal digits, and back: the bytes of an even number of digits of
// either case, or nothing when the text is anything else.
std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view digits);

// At most `max_bytes` of `s`, cut before a UTF-8 character that would not fit whole.
std::string clip(std::string_view s, size_t max_bytes);

// A text that came from outside, fit for one log line: every occurrence of each of `secrets`
// masked, control characters escaped (a line break cannot forge a log line), and cut to
// `max_bytes` with a note of how long it was.
std::string for_log(std::string_view s, const std::vector<std::string>& secrets = {}, size_t max_bytes = 300);

// A plain file or folder name: not empty, not "." or "..", no separator, no control character.
bool is_plain_name(std::string_view name);

}  // namespace orvane::text
