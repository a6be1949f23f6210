/*
 * Keeps named values in one process-wide map and uses them in two ways: to fill placeholders in
 * texts and to answer a comparison condition. A writer changes the map under its mutex, lets go of
 * it, then raises a counter and signals that inputs changed. Readers take copies, so text forms
 * and comparisons are worked out with no lock held. The condition first expands placeholders in
 * the expected value, then compares text forms, or the numbers read_number finds in them.
 */
#include "routines/variables.h"

#include <atomic>
#include <stdexcept>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <map>
#include <mutex>
#include <vector>

#include "common/http.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "routines/environment.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using detail::logger;

struct Store {
    std::mutex mutex;
    std::map<std::string, VariableValue, std::less<>> values;
    // Atomic, so variables_version() can read it without the mutex. Setting, updating and clearing
    // each add one, even when the values end up the same.
    std::atomic<std::uint64_t> version{0};
};

// After a change, outside the store's lock.
void changed(Store& s) {
    // The count goes up before the signal, so code the signal runs already sees the new version.
    // The mutex must be free by now: it is not recursive, and a variable read from within the
    // signal would otherwise block on it.
    ++s.version;
    detail::inputs_changed();
}

Store& store() {
    static auto* s = new Store;  // read by threads that may outlive static destruction
    return *s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_char(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Reads `digit (["_"] digit)*` at `pos` into `out` without the underscores.
bool digit_part(std::string_view s, size_t& pos, std::string& out) {
    // Returns false with `pos` and `out` untouched when no digit stands here. Otherwise "1_000.5"
    // gives "1000" and leaves `pos` on the point.
    if (pos >= s.size() || !is_digit(s[pos])) return false;
    out += s[pos++];
    while (pos < s.size()) {
        if (is_digit(s[pos])) {
            out += s[pos++];
        } else if (s[pos] == '_' && pos + 1 < s.size() && is_digit(s[pos + 1])) {
            // Skipped only when a digit follows. "1__0" and "1_" stop at the first underscore, and
            // read_number then refuses the text for what is left over.
            ++pos;
        } else {
            break;
        }
    }
    return true;
}

double c_strtod(const std::string& text) {
    // Plain strtod follows the process locale, where a decimal comma would make "2.5" read as 2.
    // The "C" locale is made once and kept for the life of the process.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, c_locale);
}

// The name of the variable placeholder that begins at `pos`, and where it ends.
std::optional<std::pair<std::string, size_t>> variable_placeholder_at(const std::string& text, size_t pos) {
    static constexpr std::string_view open = "{{variable:";
    // compare() shortens the range at the end of the text, so a cut-off tag just differs and no
    // bounds check is needed.
    if (text.compare(pos, open.size(), open) != 0) return std::nullopt;
    size_t end = pos + open.size();
    while (end < text.size() && is_name_char(text[end])) ++end;
    // The name needs at least one character and "}}" straight after it. "{{variable:}}" and
    // "{{variable:a b}}" are no placeholders and stay in the text as written.
    if (end == pos + open.size() || text.compare(end, 2, "}}") != 0) return std::nullopt;
    return std::pair{text.substr(pos + open.size(), end - pos - open.size()), end + 2};
}

// Whether a value put at the end of `address` lies in its path, query or fragment, where
// it must stay one component.
bool in_address_component(const std::string& address) {
    const size_t scheme = address.find("://");
    const size_t head_end = scheme == std::string::npos ? 0 : scheme + 3;
    return address.find_first_of("/?#", head_end) != std::string::npos;
}

// A value that forms the head of an address (the scheme and host, or all of it): only the
// characters that no address holds are escaped.
std::string escape_in_address_head(const std::string& value) {
    // "%" is left out of the list, so a value that already holds "%20" keeps it instead of turning
    // it into "%2520".
    static constexpr std::string_view unsafe = " \"<>\\^`{|}";
    std::string out;
    // Unsigned, so bytes from 0x80 up are not negative and do not pass for control characters;
    // they are copied as they are.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F || unsafe.find(static_cast<char>(c)) != std::string_view::npos) {
            // Room for "%", two hex digits and the ending NUL: a space becomes "%20".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string read_clipboard() {
    // A null pointer means no pin, so the clipboard itself is read. A pin that holds nothing gives
    // empty text and does not fall through to a live read.
    if (const std::optional<std::string>* pinned = ClipboardPin::current()) return pinned->value_or(std::string());
    ClipboardReader reader = environment().clipboard;
    if (!reader.available || !reader.read) {
        logger()->warn("{}", "The clipboard facility is not installed; the {{clipboard}} placeholder cannot be processed.");
        return {};
    }
    // A failed or throwing read ends as empty text: the placeholder vanishes from the result and
    // the routine goes on.
    try {
        if (auto read = reader.read()) return std::move(*read);
        logger()->error("Failed to read from clipboard: the clipboard could not be opened");
    } catch (const std::exception& e) {
        logger()->error("Failed to read from clipboard: {}", e.what());
    }
    return {};
}

// A value that is not text gets the form a stored variable would have, so an expected 5 written as
// a JSON number equals a variable holding the whole number 5.
std::string text_of(const nlohmann::ordered_json& value) {
    return value.is_string() ? value.get<std::string>() : VariableValue::from_json(value).text_form();
}

}  // namespace

// ---- values ---------------------------------------------------------------------------------

VariableValue VariableValue::from_text(std::string text) {
    VariableValue v;
    v.kind_ = Kind::text;
    v.text_ = std::move(text);
    return v;
}

// Whole numbers live as digits in `text_`, not as a machine integer, which lets from_whole_digits
// keep numbers beyond the range of long long.
VariableValue VariableValue::from_whole(long long value) {
    VariableValue v;
    v.kind_ = Kind::whole;
    v.text_ = std::to_string(value);
    return v;
}

VariableValue VariableValue::from_whole_digits(std::string_view digits) {
    // The sign is set aside while zeros are dropped and put back only for a number other than
    // zero: "-007" becomes "-7", "-0" becomes "0". Empty digits also give "0". The characters are
    // not checked, so the caller must pass digits.
    bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    VariableValue v;
    v.kind_ = Kind::whole;
    v.text_ = digits.empty() ? "0" : std::string(digits);
    if (negative && v.text_ != "0") v.text_ = "-" + v.text_;
    return v;
}

VariableValue VariableValue::from_fraction(double value) {
    VariableValue v;
    v.kind_ = Kind::fraction;
    v.fraction_ = value;
    return v;
}

VariableValue VariableValue::from_json(const nlohmann::ordered_json& value) {
    if (value.is_string()) return from_text(value.get<std::string>());
    // Must come before the integer test, which is true for unsigned numbers as well:
    // 18446744073709551615 read as long long would come out as -1.
    if (value.is_number_unsigned()) return from_whole_digits(std::to_string(value.get<unsigned long long>()));
    if (value.is_number_integer()) return from_whole(value.get<long long>());
    if (value.is_number_float()) return from_fraction(value.get<double>());
    VariableValue v;
    v.kind_ = Kind::other;
    v.other_ = value;
    return v;
}

std::string VariableValue::text_form() const {
    switch (kind_) {
        case Kind::text:
        case Kind::whole: return text_;
        case Kind::fraction: return text::format_double(fraction_);
        case Kind::other: {
            json::Layout layout = json::Layout::compact();
            layout.ascii = false;
            return json::dump(other_, layout);
        }
    }
    return text_;
}

// ---- the store ------------------------------------------------------------------------------

std::optional<VariableValue> get_variable(const std::string& name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(name);
    if (it == s.values.end()) return std::nullopt;
    // A copy, made while the lock is held, so later writes by other threads do not reach the
    // caller's value.
    return it->second;
}

void set_variable(const std::string& name, VariableValue value) {
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        s.values.insert_or_assign(name, std::move(value));
    }
    changed(s);
}

void update_variable(const std::string& name,
                     const std::function<VariableValue(const std::optional<VariableValue>&)>& change) {
    Store& s = store();
    {
        // The lock spans reading, `change` and writing: two threads each adding one to 5 end at 7.
        // `change` must therefore not call the store's locking functions, since the mutex would
        // block its own thread.
        std::lock_guard lock(s.mutex);
        auto it = s.values.find(name);
        std::optional<VariableValue> current;
        if (it != s.values.end()) current = it->second;
        // If `change` throws, the assignment is not reached: the old value stays and no change is
        // counted or signalled.
        s.values.insert_or_assign(name, change(current));
    }
    changed(s);
}

void clear_variables() {
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        s.values.clear();
    }
    changed(s);
}

std::uint64_t variables_version() { return store().version.load(); }

std::optional<double> read_number(std::string_view raw) {
    const std::string stripped = detail::strip(raw);
    std::string_view s = stripped;
    // Collects the text for strtod: sign, digits without underscores, point and exponent. "
    // 1_500.5e1 " turns into "1500.5e1" and gives 15005.
    std::string normal;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        normal += s.front();
        s.remove_prefix(1);
    }
    const std::string word = text::to_lower_ascii(s);
    // The sign is already split off, so "-Infinity" and "+inf" are both recognised here, with
    // `normal` holding the sign alone.
    if (word == "inf" || word == "infinity") return normal == "-" ? -HUGE_VAL : HUGE_VAL;
    // Every comparison with this value is false, so a variable holding "nan" is not greater than,
    // less than or equal to any number, itself included.
    if (word == "nan") return std::nan("");

    size_t pos = 0;
    const bool whole = digit_part(s, pos, normal);
    if (pos < s.size() && s[pos] == '.') {
        normal += s[pos++];
        const bool fraction = digit_part(s, pos, normal);
        // One side of the point may be missing: "5." and ".5" are numbers, "." alone is not.
        if (!whole && !fraction) return std::nullopt;
    } else if (!whole) {
        return std::nullopt;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        normal += s[pos++];
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) normal += s[pos++];
        // An exponent mark needs digits after it: "1e" and "1e+" are refused as a whole, not read
        // as 1.
        if (!digit_part(s, pos, normal)) return std::nullopt;
    }
    // Anything left over refuses the text. "12abc" and "0x10" stop at their first letter and so
    // are no numbers.
    if (pos != s.size()) return std::nullopt;
    // A number too large for a double comes back as infinity, so "1e999" still compares as greater
    // than any finite number.
    return c_strtod(normal);
}

// ---- placeholders ---------------------------------------------------------------------------

constexpr std::string_view clipboard_tag = "{{clipboard}}";

std::string process_placeholders(const std::string& input, Insertion insertion) {
    if (input.find("{{") == std::string::npos) return input;
    // Both the text and a flag that the tag occurs. Being read before the loop, it gives several
    // tags in one text the same content.
    std::optional<std::string> clipboard;
    if (input.find(clipboard_tag) != std::string::npos) clipboard = read_clipboard();
    // One pass over the routine's own text: what a placeholder puts in is never read again.
    std::string out;
    out.reserve(input.size());
    for (size_t pos = 0; pos < input.size();) {
        std::optional<std::string> value;
        size_t next = pos;
        if (clipboard && input.compare(pos, clipboard_tag.size(), clipboard_tag) == 0) {
            value = *clipboard;
            next = pos + clipboard_tag.size();
        } else if (auto placeholder = variable_placeholder_at(input, pos)) {
            auto stored = get_variable(placeholder->first);
            // An unset variable still yields a value, the empty text, so its placeholder is
            // removed from the result instead of being copied.
            value = stored ? stored->text_form() : std::string();
            next = placeholder->second;
        }
        if (!value) {
            // Moves on by one character, so a stray brace does not hide a placeholder after it:
            // with x holding 7, "{{{variable:x}}" gives "{7".
            out += input[pos++];
            continue;
        }
        // Judged on what is written so far, earlier values included. In
        // "{{variable:base}}/{{variable:q}}" the first value forms the head, while the second
        // follows a slash and is percent-encoded in full.
        if (insertion == Insertion::in_address)
            out += in_address_component(out) ? http::percent_encode(*value) : escape_in_address_head(*value);
        else
            out += *value;
        pos = next;
    }
    return out;
}

nlohmann::ordered_json process_placeholders(const nlohmann::ordered_json& value) {
    // Lists and objects come back as they are: placeholders in texts nested inside them are not
    // replaced.
    if (!value.is_string()) return value;
    return process_placeholders(value.get_ref<const std::string&>());
}

// ---- the variable condition -----------------------------------------------------------------

namespace {

bool compare_variable(const Params& params, const nlohmann::ordered_json& name,
                      nlohmann::ordered_json::const_iterator exp_it) {
    // A missing key means is_exactly. One that is not text becomes empty, which matches no
    // comparison below and ends as false.
    auto cmp_it = params.find("comparison");
    const std::string comparison =
        cmp_it == params.end() ? "is_exactly" : (cmp_it->is_string() ? cmp_it->get<std::string>() : "");
    const auto value = get_variable(name.get<std::string>());
    // The two emptiness tests come before the check for a missing variable, because unset counts
    // as empty here.
    if (comparison == "is_empty") return !value || value->text_form().empty();
    if (comparison == "is_not_empty") return value && !value->text_form().empty();
    // From here on an unset variable fails every comparison, the negative ones too: is_not and
    // does_not_contain are false, not true.
    if (!value) return false;

    const std::string actual = value->text_form();
    // Without an expected value the text is empty, and "contains", "starts_with" and "ends_with"
    // then hold for any variable that is set.
    const std::string expected =
        exp_it == params.end() ? std::string() : text_of(process_placeholders(*exp_it));

    if (comparison == "is_number_greater_than" || comparison == "is_number_less_than" ||
        comparison == "is_number_equal_to") {
        // Compared by value, not by spelling: "5" and "5.0" are equal here but differ under
        // is_exactly. If either side is no number, the answer is false.
        auto a = read_number(actual);
        auto b = read_number(expected);
        if (!a || !b) return false;
        if (comparison == "is_number_greater_than") return *a > *b;
        if (comparison == "is_number_less_than") return *a < *b;
        return *a == *b;
    }
    if (comparison == "is_exactly") return actual == expected;
    if (comparison == "is_not") return actual != expected;
    if (comparison == "contains") return actual.find(expected) != std::string::npos;
    if (comparison == "does_not_contain") return actual.find(expected) == std::string::npos;
    // Searching backwards from position 0 tests only the start of the text, without scanning the
    // rest.
    if (comparison == "starts_with") return actual.rfind(expected, 0) == 0;
    // The length test must come first: the sizes are unsigned, and a longer expected text would
    // make the subtraction wrap.
    if (comparison == "ends_with")
        return actual.size() >= expected.size() &&
               actual.compare(actual.size() - expected.size(), expected.size(), expected) == 0;
    return false;
}

}  // namespace

bool check_variable_matches(const Params& params, const ConditionContext& ctx) {
    try {
        // find() on a JSON value that is no object just returns end(), which would pass for a
        // missing name; throwing gets it logged.
        if (!params.is_object()) throw std::invalid_argument("the parameters are not a map");
        auto name_it = params.find("variable_name");
        // No variable or clipboard is read on this path, so the false answer depends on nothing
        // that can change.
        if (name_it == params.end() || !name_it->is_string() || name_it->get_ref<const std::string&>().empty()) {
            ctx.holds();
            return false;
        }
        // The answer holds while no variable changes, unless it reads the clipboard too.
        auto exp_it = params.find("expected_value");
        // Looking at the raw text is enough, since a clipboard tag inside a variable's value is
        // not expanded. It may be true without a read, as for is_empty, which answers before
        // placeholders are processed.
        const bool reads_clipboard = exp_it != params.end() && exp_it->is_string() &&
                                     exp_it->get_ref<const std::string&>().find(clipboard_tag) != std::string::npos;
        // Worked out before the dependency is declared, so a comparison that throws leaves no
        // claim about its answer.
        const bool answer = compare_variable(params, *name_it, exp_it);
        if (!reads_clipboard) ctx.rests_on(Input::variables);
        return answer;
    } catch (const std::exception& e) {
        logger()->error("Error in check_variable_matches: {}", e.what());
        return false;
    }
}

}  // namespace orvane::routines
