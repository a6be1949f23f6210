// The editors of the set-variable and modify-variable actions and the variable condition.
#include <gtest/gtest.h>

#include "editor_form.h"

using namespace orvane;
using orvane::testing::EditorForm;
using orvane::testing::J;
using orvane::testing::outcome;
using orvane::testing::run_editor;

namespace {

const std::string kBadName = "Variable Name is required and can only contain letters, numbers, and underscores.";
const std::string kBadAmount = "For increment/decrement, the value must be a valid number.";
const std::string kBadNumber = "For numeric comparisons, the value must be a valid number (e.g., 10 or 3.14).";

TEST(VariableNames, TrimmedAndOnlyLettersDigitsAndUnderscores) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* typed;
        const char* stored;  // null: refused
    } cases[] = {
        {"  Counter  ", "Counter"}, {"counter", "counter"}, {"1st", "1st"}, {"_", "_"},
        {"a b", nullptr}, {"a-b", nullptr}, {"caf\u00e9", nullptr}, {"   ", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto expect = [&](const orvane::testing::EditorRun& run, const char* type) {
            if (c.stored) {
                ASSERT_TRUE(run.params) << type << " '" << c.typed << "'";
                EXPECT_EQ((*run.params)["variable_name"], c.stored);
            } else {
                EXPECT_EQ(outcome(run), kBadName) << type << " '" << c.typed << "'";
            }
        };
        expect(run_editor("set_variable", std::nullopt, [&](EditorForm& f) {
                   f.type("Variable Name (no spaces or special characters):", c.typed);
               }),
               "set");
        expect(run_editor("modify_variable", std::nullopt, [&](EditorForm& f) {
                   f.type("Variable to Modify:", c.typed);
                   f.type("Amount (must be a number):", "1");
               }),
               "modify");
        expect(run_editor("variable_matches", std::nullopt, [&](EditorForm& f) { f.type("Run when variable:", c.typed); }),
               "matches");
    }
}

TEST(ModifyVariableEditor, NumericOperationsNeedANumberAndKeepItAsTyped) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* operation;
        const char* value;
        bool passes;
    } cases[] = {
        {"Increment by (for numbers)", " 5 ", true}, {"Increment by (for numbers)", "-2.5", true},
        {"Decrement by (for numbers)", "1e3", true}, {"Decrement by (for numbers)", "1_000", true},
        {"Increment by (for numbers)", "five", false}, {"Increment by (for numbers)", "", false},
        {"Decrement by (for numbers)", "{{variable:n}}", false}, {"Append text (add to end)", "five", true},
        {"Append text (add to end)", "", true}, {"Prepend text (add to start)", "{{variable:n}}", true},
    };
    for (const auto& c : cases) {
        std::string label;
        auto run = run_editor("modify_variable", std::nullopt, [&](EditorForm& f) {
            f.type("Variable to Modify:", "n");
            f.pick("Operation:", c.operation);
            const bool numeric = std::string(c.operation).find("numbers") != std::string::npos;
            label = numeric ? "Amount (must be a number):" : "Text to add:";
            EXPECT_TRUE(f.says(label)) << c.operation;
            f.type(label, c.value);
        });
        if (c.passes) {
            ASSERT_TRUE(run.params) << c.value;
            EXPECT_EQ((*run.params)["value"], c.value);
        } else {
            EXPECT_EQ(outcome(run), kBadAmount) << c.value;
        }
    }
    // The name is checked first; a new action has no amount yet, a stored one without it gets "1".
    EXPECT_EQ(outcome(run_editor("modify_variable", std::nullopt, [](EditorForm& f) { f.type("Variable to Modify:", "a b"); })),
              kBadName);
    EXPECT_EQ(outcome(run_editor("modify_variable", std::nullopt, [](EditorForm& f) {
                  EXPECT_EQ(f.picked("Operation:"), "Increment by (for numbers)");
                  EXPECT_TRUE(f.says("Amount (must be a number):"));
                  EXPECT_FALSE(f.says("Value:"));
                  f.type("Variable to Modify:", "n");
              })),
              kBadAmount);
    EXPECT_EQ(outcome(run_editor("modify_variable", J(R"({"variable_name":"n","operation":"multiply"})"))),
              R"({"variable_name":"n","operation":"increment","value":"1"})");
}

TEST(SetVariableEditor, TheValueIsStoredAsTyped) {
    ORVANE_REQUIRE_GUI();
    for (const char* value : {"", "two\nlines", "  {{clipboard}} and {{variable:x}} "}) {
        auto run = run_editor("set_variable", std::nullopt, [&](EditorForm& f) {
            f.type("Variable Name (no spaces or special characters):", "x");
            f.type("Set Value to (placeholders like {{clipboard}} are supported):", value);
        });
        ASSERT_TRUE(run.params);
        EXPECT_EQ(run.params->dump(), (routines::Params{{"variable_name", "x"}, {"variable_value", value}}.dump()));
    }
}

TEST(VariableMatchesEditor, EmptinessTestsHideTheValueAndNumericOnesNeedANumber) {
    ORVANE_REQUIRE_GUI();
    const char* const kValue = "The following value:";
    struct Case {
        const char* comparison;
        const char* value;
        const char* result;  // the stored comparison, or the refusal
    } cases[] = {
        {"is exactly", "", "is_exactly"},
        {"is a number and is greater than", "10", "is_number_greater_than"},
        {"is a number and is less than", " 7 ", "is_number_less_than"},
        {"is a number and is equal to", "3.14", "is_number_equal_to"},
        {"is a number and is greater than", "ten", kBadNumber.c_str()},
        {"is a number and is equal to", "", kBadNumber.c_str()},
        {"is a number and is less than", "{{variable:x}}", kBadNumber.c_str()},
        {"contains", "{{variable:x}}", "contains"},
        {"is empty (or does not exist)", "kept", "is_empty"},
        {"is not empty (exists and has value)", "", "is_not_empty"},
    };
    for (const auto& c : cases) {
        auto run = run_editor("variable_matches", std::nullopt, [&](EditorForm& f) {
            EXPECT_TRUE(f.shown(kValue));
            f.type("Run when variable:", "v");
            f.type(kValue, c.value);
            f.pick("Comparison:", c.comparison);
            const std::string picked = f.picked("Comparison:");
            EXPECT_EQ(f.shown(kValue), picked.find("empty") == std::string::npos) << picked;
        });
        if (run.params) {
            EXPECT_EQ((*run.params)["comparison"], c.result);
            EXPECT_EQ((*run.params)["expected_value"], c.value) << "written also when hidden";
        } else {
            EXPECT_EQ(outcome(run), c.result) << c.comparison << " '" << c.value << "'";
        }
    }
    // The hidden text survives a switch to an emptiness test and back.
    run_editor("variable_matches", J(R"({"variable_name":"v","comparison":"is_not_empty","expected_value":"x"})"),
               [&](EditorForm& f) {
                   EXPECT_FALSE(f.shown(kValue));
                   f.pick("Comparison:", "ends with");
                   EXPECT_TRUE(f.shown(kValue));
                   EXPECT_EQ(f.text(kValue), "x");
               });
    EXPECT_EQ(outcome(run_editor("variable_matches", J(R"({"variable_name":"v","comparison":"matches"})"))),
              R"({"variable_name":"v","comparison":"is_exactly","expected_value":""})");
}

}  // namespace
