// Routine variables: their text forms, number reading, placeholders and the variable condition.
#include <atomic>
#include <cmath>
#include <thread>

#include "routines_fixture.h"

using namespace orvane;
using namespace orvane::testing;
using routines::VariableValue;

namespace {

using VariablesTest = RoutinesTest;

VariableValue from(const nlohmann::ordered_json& j) { return VariableValue::from_json(j); }

// A whole number and a fraction of equal size keep different texts: 3 gives "3" and 3.0 gives
// "3.0". 18446744073709551615 is the largest unsigned 64-bit number, so the longer row has to be
// built from its digits. That path also normalises: "-007" becomes "-7" and "-0" loses its sign.
// Fractions print enough digits to read back as the same double.
TEST(VariableValues, TextForms) {
    struct Case {
        VariableValue value;
        std::string text;
    } cases[] = {
        {from("hello"), "hello"},
        {from(3), "3"},
        {from(-42), "-42"},
        {from(18446744073709551615ULL), "18446744073709551615"},
        {VariableValue::from_whole_digits("100000000000000000000"), "100000000000000000000"},
        {VariableValue::from_whole_digits("-007"), "-7"},
        {VariableValue::from_whole_digits("-0"), "0"},
        {from(2.5), "2.5"},
        {from(0.1 + 0.2), "0.30000000000000004"},
        {from(1e-05), "1e-05"},
        {from(2.5e-07), "2.5e-07"},
        {from(3.0), "3.0"},
        {VariableValue::from_fraction(HUGE_VAL), "inf"},
        {VariableValue::from_fraction(-HUGE_VAL), "-inf"},
        {VariableValue::from_fraction(std::nan("")), "nan"},
        {from(true), "true"},
        {from(nullptr), "null"},
        {from({1, "a"}), "[1, \"a\"]"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.text_form(), c.text);
}

// Blanks around the number are dropped, and a single underscore may stand between two digits:
// "1_0.0_1" reads as 10.01, while "1__0", "_1" and "1_" are refused. A number too large for a
// double, such as 1e999, still counts as one and reads as infinity.
TEST(VariableValues, NumberReading) {
    struct Case {
        std::string text;
        std::optional<double> number;
    } cases[] = {
        {"42", 42},       {" 42 ", 42},    {"-3.5", -3.5},  {"+.5", 0.5},     {"5.", 5},
        {"1e3", 1000},    {"1E-2", 0.01},  {"1_000", 1000}, {"1_0.0_1", 10.01}, {"1e999", HUGE_VAL},
        {"Infinity", HUGE_VAL}, {"-inf", -HUGE_VAL},
        {"", std::nullopt}, {"abc", std::nullopt}, {"1__0", std::nullopt}, {"_1", std::nullopt},
        {"1_", std::nullopt}, {".", std::nullopt},  {"1e", std::nullopt},  {"0x10", std::nullopt},
        {"1,5", std::nullopt}, {"--1", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(routines::read_number(c.text), c.number) << c.text;
    // NaN compares unequal even to itself, so it cannot sit in the table and is checked with
    // isnan.
    auto nan = routines::read_number(" NaN ");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST_F(VariablesTest, PlaceholdersTakeVariablesAndTheClipboard) {
    routines::set_variable("count", VariableValue::from_whole(3));
    routines::set_variable("ratio", VariableValue::from_fraction(2.5));
    // If inserted text were scanned again, {{variable:a}} would end up as "B" instead of
    // "{{variable:b}}".
    routines::set_variable("a", VariableValue::from_text("{{variable:b}}"));
    routines::set_variable("b", VariableValue::from_text("B"));
    routines::set_variable("c", VariableValue::from_text("{{clipboard}}"));
    // The name holds a blank, which the placeholder form does not accept, so {{variable:my var}}
    // stays as written although the variable exists. The variable condition does reach such a
    // name.
    routines::set_variable("my var", VariableValue::from_text("hidden"));
    int reads = 0;
    routines::set_environment({.clipboard = {true, [&]() -> std::optional<std::string> {
                                   ++reads;
                                   return std::string("clip {{variable:b}}");
                               }}});
    // Text that misses the exact form comes back unchanged: a capital V, blanks inside the braces,
    // an empty name or a letter outside ASCII. Surplus braces around a match are kept, so
    // "{{variable:b}}}}" gives "B}}". A missing variable puts in empty text.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"no placeholders", "no placeholders"},
        {"{{variable:count}}", "3"},
        {"ratio {{variable:ratio}}", "ratio 2.5"},
        {"Count is {{variable:missing}}", "Count is "},
        // What a placeholder puts in is never read again, whatever else the text holds.
        {"{{variable:a}} {{variable:b}}", "{{variable:b}} B"},
        {"{{variable:a}}", "{{variable:b}}"},
        {"{{variable:c}}", "{{clipboard}}"},
        {"[{{clipboard}}|{{clipboard}}] {{variable:b}}", "[clip {{variable:b}}|clip {{variable:b}}] B"},
        {"{{variable:my var}} {{Variable:b}} {{ variable:b }} {{variable:}} {{variable:\xc3\xa9}}",
         "{{variable:my var}} {{Variable:b}} {{ variable:b }} {{variable:}} {{variable:\xc3\xa9}}"},
        {"{{variable:b}}}} {{{{variable:b}}", "B}} {{B"},
    };
    for (const auto& c : cases) {
        const int before = reads;
        EXPECT_EQ(routines::process_placeholders(c.in), c.out) << c.in;
        // Two clipboard placeholders in one text cost a single read. The search looks at the
        // input, so {{variable:c}}, whose value is "{{clipboard}}", must cost none.
        EXPECT_EQ(reads - before, c.in.find("{{clipboard}}") == std::string::npos ? 0 : 1) << c.in;
    }
    // Anything but text comes back as it is.
    for (const nlohmann::ordered_json& v : {nlohmann::ordered_json(5), nlohmann::ordered_json({"{{clipboard}}"}),
                                           nlohmann::ordered_json(nullptr)})
        EXPECT_EQ(routines::process_placeholders(v), v);
}

// An inserted value is percent-encoded according to where it lands. Past the head of the address
// its separators are encoded too: "a&b=c/d#e" becomes "a%26b%3Dc%2Fd%23e", so it cannot add a
// query member, a path step or a fragment.
TEST_F(VariablesTest, AValueInsideAnAddressStaysOneComponent) {
    std::string clip;
    routines::set_environment({.clipboard = {true, [&]() -> std::optional<std::string> { return clip; }}});
    // The clipboard text of the first row names this variable. The result must hold that name,
    // encoded, and not the value.
    routines::set_variable("secret", VariableValue::from_text("s3cret"));
    routines::set_variable("w", VariableValue::from_text("a&b=c/d#e"));
    struct Case {
        std::string clipboard, in, out;
    } cases[] = {
        {"x {{variable:secret}} --help", "https://example.invalid/?q={{clipboard}}",
         "https://example.invalid/?q=x%20%7B%7Bvariable%3Asecret%7D%7D%20--help"},
        {"", "https://example.invalid/{{variable:w}}", "https://example.invalid/a%26b%3Dc%2Fd%23e"},
        {"", "https://example.invalid/#{{variable:w}}", "https://example.invalid/#a%26b%3Dc%2Fd%23e"},
        // The head of the address (a host, or all of it) keeps what an address holds.
        {"example.org", "https://{{clipboard}}", "https://example.org"},
        {"https://example.org/a b?x=1&y=<2>", "{{clipboard}}", "https://example.org/a%20b?x=1&y=%3C2%3E"},
        // A component begun by an inserted value counts as well.
        {"https://example.org/", "{{clipboard}}{{variable:w}}", "https://example.org/a%26b%3Dc%2Fd%23e"},
    };
    for (const auto& c : cases) {
        clip = c.clipboard;
        EXPECT_EQ(routines::process_placeholders(c.in, routines::Insertion::in_address), c.out) << c.in;
    }
}

TEST_F(VariablesTest, AMissingOrFailingClipboardLeavesEmptyTextAndALogLine) {
    routines::set_variable("x", VariableValue::from_text("X"));
    // No environment has been set yet in this test, so this call meets the missing clipboard; the
    // variable after it is still filled in.
    EXPECT_EQ(routines::process_placeholders("[{{clipboard}}] {{variable:x}}"), "[] X");
    EXPECT_TRUE(logs.contains("WARNING - routines - The clipboard facility is not installed; the {{clipboard}} "
                              "placeholder cannot be processed."));
    // The reader now exists but throws. The exception must not leave process_placeholders: it
    // becomes empty text and an error line with the exception's own message.
    routines::set_environment(
        {.clipboard = {true, []() -> std::optional<std::string> { throw std::runtime_error("busy"); }}});
    EXPECT_EQ(routines::process_placeholders("[{{clipboard}}]"), "[]");
    EXPECT_TRUE(logs.contains("ERROR - routines - Failed to read from clipboard: busy"));
}

// Numbers and texts are compared apart: "10" is greater than "9" as a number though it sorts
// before it as text, and the whole number 1 equals "1.0" as a number but not exactly, since its
// text form is "1". A missing expected value works like empty text.
TEST_F(VariablesTest, TheVariableConditionComparesTextFormsAndNumbers) {
    routines::set_variable("empty", VariableValue::from_text(""));
    routines::set_variable("ten", VariableValue::from_text("10"));
    routines::set_variable("one", VariableValue::from_whole(1));
    routines::set_variable("word", VariableValue::from_text("Hello"));
    routines::set_variable("padded", VariableValue::from_text(" 42 "));
    routines::set_variable("my var", VariableValue::from_text("set"));
    routines::set_variable("target", VariableValue::from_text("9"));
    // A missing variable counts as empty but fails is_not, although it has no text equal to "x".
    // An empty or absent variable name makes the condition false, even for is_empty.
    struct Case {
        const char* params;
        bool holds;
    } cases[] = {
        {R"({"variable_name": "missing", "comparison": "is_empty"})", true},
        {R"({"variable_name": "missing", "comparison": "is_not_empty"})", false},
        {R"({"variable_name": "missing", "comparison": "is_not", "expected_value": "x"})", false},
        {R"({"variable_name": "empty", "comparison": "is_empty"})", true},
        {R"({"variable_name": "empty", "comparison": "is_exactly"})", true},
        {R"({"variable_name": "empty", "comparison": "contains", "expected_value": ""})", true},
        {R"({"variable_name": "empty", "comparison": "starts_with", "expected_value": ""})", true},
        {R"({"variable_name": "ten", "comparison": "is_number_greater_than", "expected_value": "9"})", true},
        {R"({"variable_name": "ten", "comparison": "is_number_greater_than", "expected_value": "{{variable:target}}"})", true},
        {R"({"variable_name": "ten", "comparison": "is_number_less_than", "expected_value": "9"})", false},
        {R"({"variable_name": "ten", "comparison": "ends_with", "expected_value": "0"})", true},
        {R"({"variable_name": "one", "comparison": "is_number_equal_to", "expected_value": "1.0"})", true},
        {R"({"variable_name": "one", "comparison": "is_exactly", "expected_value": "1.0"})", false},
        {R"({"variable_name": "one", "expected_value": "1"})", true},
        {R"({"variable_name": "word", "comparison": "is_number_greater_than", "expected_value": "1"})", false},
        {R"({"variable_name": "padded", "comparison": "is_number_equal_to", "expected_value": "42"})", true},
        {R"({"variable_name": "word", "comparison": "contains", "expected_value": "hello"})", false},
        {R"({"variable_name": "word", "comparison": "does_not_contain", "expected_value": "hello"})", true},
        {R"({"variable_name": "word", "comparison": "starts_with", "expected_value": "He"})", true},
        {R"({"variable_name": "word", "comparison": "is_not", "expected_value": "hello"})", true},
        {R"({"variable_name": "word", "comparison": "matches_regex", "expected_value": "H"})", false},
        {R"({"variable_name": "my var", "comparison": "is_exactly", "expected_value": "set"})", true},
        {R"({"variable_name": "", "comparison": "is_empty"})", false},
        {R"({"comparison": "is_empty"})", false},
        {R"({})", false},
    };
    const auto ctx = routines::ConditionContext::now();
    for (const auto& c : cases)
        EXPECT_EQ(routines::check_variable_matches(nlohmann::ordered_json::parse(c.params), ctx), c.holds) << c.params;
    // Must come before the next call, which logs this very message. It shows that the false rows,
    // including {} without a name, are plain answers and not caught errors.
    EXPECT_FALSE(logs.contains("Error in check_variable_matches"));
    EXPECT_FALSE(routines::check_variable_matches(nlohmann::ordered_json::array(), ctx));
    EXPECT_TRUE(logs.contains("ERROR - routines - Error in check_variable_matches: "));
}

// Four threads with 500 updates each must add up to 2000. That needs update_variable to read the
// old value, call the function and store the result as one step; otherwise two threads could both
// turn 7 into 8 and one update would be lost.
TEST_F(VariablesTest, ConcurrentUpdatesLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i)
                routines::update_variable("n", [](const std::optional<VariableValue>& v) {
                    long long n = v ? std::stoll(v->text_form()) : 0;
                    return VariableValue::from_whole(n + 1);
                });
        });
    // The threads must have ended before the total is read, and destroying a std::thread that is
    // still joinable would end the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(routines::get_variable("n")->text_form(), "2000");
}

}  // namespace
