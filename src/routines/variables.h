#pragma once
// Routine variables: named values that actions set and conditions test, kept in memory for
// the life of the process, and the placeholders that put them (and the clipboard) into texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "routines/routine_types.h"

namespace orvane::routines {

// A variable's value: text, a whole number (exact decimal digits, of any size), a fraction,
// or any other value a hand-written routine file stored.
class VariableValue {
public:
    enum class Kind { text, whole, fraction, other };

    static VariableValue from_text(std::string text);
    static VariableValue from_whole(long long value);
    // `digits`: an optional "-" then decimal digits; leading zeros are dropped.
    static VariableValue from_whole_digits(std::string_view digits);
    static VariableValue from_fraction(double value);
    // Text, whole numbers and fractions become their kinds; any other value is kept as it is.
    static VariableValue from_json(const nlohmann::ordered_json& value);

    Kind kind() const { return kind_; }
    // The text form that placeholders insert and comparisons read: text as it is; whole
    // numbers in exact digits; fractions in the shortest form that reads back (2.5, 1e-05);
    // other values as compact JSON.
    std::string text_form() const;
    // For a fraction, its value.
    double fraction() const { return fraction_; }
    // For other values, the stored JSON.
    const nlohmann::ordered_json& other() const { return other_; }

    bool operator==(const VariableValue&) const = default;

private:
    Kind kind_ = Kind::text;
    std::string text_;  // text, or the digits of a whole number
    double fraction_ = 0.0;
    nlohmann::ordered_json other_;
};

// The store, shared by every thread that runs routines; each call is one step under its lock.
std::optional<VariableValue> get_variable(const std::string& name);
void set_variable(const std::string& name, VariableValue value);
// Reads, computes and writes one variable as one step: `change` gets the current value
// (nothing when absent) and returns the new one.
void update_variable(const std::string& name,
                     const std::function<VariableValue(const std::optional<VariableValue>&)>& change);
// Empties the store (tests).
void clear_variables();
// Counts the changes of the store: while it stays, every variable holds what it held.
std::uint64_t variables_version();

// Reads a text as a number: blanks around it, a sign, digits (single "_" between digits)
// with an optional point and exponent, or inf/infinity/nan in any case.
std::optional<double> read_number(std::string_view text);

// How a placeholder's value is written into the text: as it is, or as part of a web address
// (percent-encoded in the path, query or fragment; in the head, only the characters no
// address may hold).
enum class Insertion { as_is, in_address };

// Replaces "{{clipboard}}" by the clipboard's text (read once, only when the text holds the
// placeholder) and "{{variable:NAME}}" (NAME of ASCII letters, digits and "_") by the
// variable's text form, empty when unset, in one pass over `text`: a value put in is never
// read for placeholders again.
std::string process_placeholders(const std::string& text, Insertion insertion = Insertion::as_is);
inline std::string process_placeholders(const char* text, Insertion insertion = Insertion::as_is) {
    return process_placeholders(std::string(text), insertion);
}
// The same for a parameter value: anything but text comes back unchanged.
nlohmann::ordered_json process_placeholders(const nlohmann::ordered_json& value);

// The checker of "variable_matches": compares a variable with an expected value by one of
// the comparison keys (is_exactly, contains, is_number_greater_than...).
bool check_variable_matches(const Params& params, const ConditionContext& ctx);

}  // namespace orvane::routines
