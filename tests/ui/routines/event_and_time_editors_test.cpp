// The editors of the event, time and clipboard conditions.
#include <chrono>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "editor_form.h"
#include "log_capture.h"
#include "ui/routines/messaging_and_input_editors.h"

using namespace orvane;
using orvane::testing::EditorForm;
using orvane::testing::J;
using orvane::testing::run_editor;
namespace editors = ui::routine_editors;

namespace {

// Runs the three condition editors through tables of stored params: each row opens an editor,
// changes some controls in the callback, confirms, and compares the saved JSON. Picking an entry
// through the form also raises the control's event, which lets the dialog enable or disable
// dependent fields, whereas typing and spinning only set the value. The event editor also takes
// its list of types from a global source, which its fixture sets and clears; the other two need no
// fixture. This text doubles as the entry to pick and as the value to compare with.
const char* const kToday = "On the day of the event (Today)";

class EventEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        editors::set_event_type_source(
            {[](int, const std::string&) { return std::optional<std::vector<std::string>>({"Observance", "Holiday", "bank"}); },
             {}});
    }
    void TearDown() override { editors::set_event_type_source({}); }

    // Reads the entries as they stand at the moment of the call, so it can be called again while
    // the list is being filled. If the control is missing, find() records the failure and the
    // result is empty.
    static std::vector<std::string> types(EditorForm& form) {
        std::vector<std::string> out;
        if (auto* c = form.find<wxChoice>("Event type is exactly:"))
            for (const auto& s : c->GetStrings()) out.push_back(s.utf8_string());
        return out;
    }
};

TEST_F(EventEditorTest, ANewConditionHoldsOnTheDayOfAnyEvent) {
    ORVANE_REQUIRE_GUI();
    auto run = run_editor("event_occurs", std::nullopt, [](EditorForm& form) {
        EXPECT_EQ(form.dialog()->GetTitle(), "Edit Event Occurs Condition");
        EXPECT_EQ(form.picked("Run routine:"), kToday);
        // The spinner shows 1 while it is disabled, yet 0 is saved: with the Today trigger its
        // number is not used.
        EXPECT_EQ(form.spun("Offset:"), 1);
        EXPECT_EQ(form.picked("Unit:"), "Day(s)");
        EXPECT_FALSE(form.enabled("Offset:"));
        EXPECT_FALSE(form.enabled("Unit:"));
        // The types are sorted by character code, so capitals come before small letters and "bank"
        // follows "Observance". The any-type entry stays on top and is saved as an empty text.
        EXPECT_EQ(types(form), (std::vector<std::string>{"(Any Type)", "Holiday", "Observance", "bank"}));
        EXPECT_EQ(form.picked("Event type is exactly:"), "(Any Type)");
    });
    EXPECT_EQ(run.params->dump(), R"({"trigger_offset":0,"trigger_unit":"days","name_filter":"","type_filter":""})");
}

// The spinner holds only the distance, and the trigger decides the sign: "Before" with 4 saves -4,
// and a stored -3 opens and saves as -3 again. An item stored with 0 opens with 1 in the spinner,
// so switching it to "After" saves 1. An unknown unit falls back to days, and a type not on offer
// to any type.
TEST_F(EventEditorTest, TheTriggerGivesTheOffsetItsSign) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* stored;  // null: a new item
        const char* trigger;
        int spin;            // 0: left as it opened
        const char* unit;
        const char* type;
        const char* saved;
    } cases[] = {
        {nullptr, "Before the event", 4, "Month(s)", "Holiday",
         R"({"trigger_offset":-4,"trigger_unit":"months","name_filter":"","type_filter":"Holiday"})"},
        {R"({"trigger_offset":0,"trigger_unit":"weeks"})", "After the event", 0, nullptr, nullptr,
         R"({"trigger_offset":1,"trigger_unit":"weeks","name_filter":"","type_filter":""})"},
        {R"({"trigger_offset":-3,"trigger_unit":"fortnights","type_filter":"Gone"})", nullptr, 0, nullptr, nullptr,
         R"({"trigger_offset":-3,"trigger_unit":"days","name_filter":"","type_filter":""})"},
        {R"({"trigger_offset":12,"trigger_unit":"days","name_filter":"x"})", kToday, 0, "Week(s)", nullptr,
         R"({"trigger_offset":0,"trigger_unit":"weeks","name_filter":"x","type_filter":""})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor("event_occurs", c.stored ? std::optional(J(c.stored)) : std::nullopt, [&](EditorForm& form) {
            if (c.trigger) form.pick("Run routine:", c.trigger);
            // Checked for untouched rows too, where the stored offset alone decides which trigger
            // is shown.
            EXPECT_EQ(form.enabled("Offset:"), form.picked("Run routine:") != kToday);
            if (c.spin) form.spin("Offset:", c.spin);
            // In the last row the unit is changed under the Today trigger: it is saved as weeks
            // although the offset becomes 0.
            if (c.unit) form.pick("Unit:", c.unit);
            if (c.type) form.pick("Event type is exactly:", c.type);
        });
        ASSERT_TRUE(run.params);
        EXPECT_EQ(run.params->dump(), J(c.saved).dump()) << (c.stored ? c.stored : "new");
    }
}

TEST_F(EventEditorTest, TypesNotInMemoryComeFromAWorkerWhileTheDialogIsOpen) {
    ORVANE_REQUIRE_GUI();
    std::promise<void> release;
    // Shared because the lambda that captures it is stored as a copyable function, and a plain
    // future cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    // An empty optional means that no list is at hand, which sends the editor to the second
    // function.
    editors::set_event_type_source({[](int, const std::string&) { return std::optional<std::vector<std::string>>(); },
                                    [released](int, const std::string&) {
                                        // The lookup is held back until the callback has seen the
                                        // dialog without it. The limit keeps a failed test from
                                        // blocking the worker for good.
                                        released.wait_for(std::chrono::seconds(5));
                                        return std::vector<std::string>{"Zeta", "Alpha"};
                                    }});
    auto run = run_editor("event_occurs", J(R"({"trigger_offset":1,"type_filter":"Alpha"})"), [&](EditorForm& form) {
        // The dialog opened without waiting for the lookup, and the stored type is still offered.
        EXPECT_EQ(types(form), (std::vector<std::string>{"(Any Type)", "Alpha"}));
        EXPECT_EQ(form.picked("Event type is exactly:"), "Alpha");
        // A promise can be fulfilled only once, so this relies on the callback running for a
        // single dialog.
        release.set_value();
        // The answer arrives at some later moment, so the entry count is polled: three entries are
        // the any-type one, Alpha and Zeta.
        EXPECT_TRUE(orvane::testing::pump_until([&] { return types(form).size() == 3; }));
        // Alpha, offered early because it was stored, is merged with the looked-up Alpha instead
        // of appearing twice, and it stays selected when the list is refilled.
        EXPECT_EQ(types(form), (std::vector<std::string>{"(Any Type)", "Alpha", "Zeta"}));
        EXPECT_EQ(form.picked("Event type is exactly:"), "Alpha");
    });
    EXPECT_EQ(run.params->dump(), R"({"trigger_offset":1,"trigger_unit":"days","name_filter":"","type_filter":"Alpha"})");

    // A failed lookup is logged; the dialog works with the any-type entry alone.
    orvane::testing::LogCapture logs;
    editors::set_event_type_source({[](int, const std::string&) -> std::optional<std::vector<std::string>> {
                                        throw std::runtime_error("no calendar");
                                    },
                                    {}});
    // Unlike a lookup still under way, a failed one does not keep the stored type on offer, so
    // "Alpha" is saved as an empty text.
    run = run_editor("event_occurs", J(R"({"type_filter":"Alpha"})"),
                     [&](EditorForm& form) { EXPECT_EQ(types(form), std::vector<std::string>{"(Any Type)"}); });
    EXPECT_EQ(run.params->dump(), R"({"trigger_offset":0,"trigger_unit":"days","name_filter":"","type_filter":""})");
    EXPECT_TRUE(logs.contains("Could not fetch event types for dialog: no calendar"));
}

// Stored times are read leniently but written in one form: "7:5" opens as hour 7, minute 5 and is
// saved as "07:05". An unknown comparison falls back to equal_to and leaves the time alone.
TEST(TimeEditor, HourAndMinuteAreStoredAsTwoDigits) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* stored;  // null: a new item
        // The marker cannot be 0 here, since midnight is a value the table has to set.
        int hour, minute;    // -1: left as it opened
        const char* comparison;
        const char* saved;
    } cases[] = {
        {nullptr, -1, -1, nullptr, R"({"comparison":"equal_to","value":"12:00"})"},
        {nullptr, 0, 0, "Is before", R"({"comparison":"before","value":"00:00"})"},
        {nullptr, 23, 59, "Is after", R"({"comparison":"after","value":"23:59"})"},
        {R"({"comparison":"after","value":"7:5"})", -1, -1, nullptr, R"({"comparison":"after","value":"07:05"})"},
        {R"({"comparison":"sometime","value":"09:15"})", -1, -1, nullptr, R"({"comparison":"equal_to","value":"09:15"})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor("time", c.stored ? std::optional(J(c.stored)) : std::nullopt, [&](EditorForm& form) {
            if (c.hour >= 0) form.spin("Hour (0-23):", c.hour);
            if (c.minute >= 0) form.spin("Minute (0-59):", c.minute);
            if (c.comparison) form.pick("Run when the time:", c.comparison);
        });
        ASSERT_TRUE(run.params);
        EXPECT_EQ(run.params->dump(), J(c.saved).dump()) << (c.stored ? c.stored : "new");
        EXPECT_TRUE(run.messages.empty());
    }
}

TEST(ClipboardEditor, OnlyTheContainsTestKeepsItsText) {
    ORVANE_REQUIRE_GUI();
    const std::string url = "Is a URL (contains http:// or https://)";
    // The same words name a choice entry and the text field beside it. The form tells them apart
    // by control type, and the entry is reached through its group's name.
    const std::string contains = "Contains the following text:";
    struct Case {
        const char* stored;
        // Picked in order, with the text typed after the first pick. Choosing "contains" and then
        // the URL test leaves "typed" in the field but saves an empty value.
        std::vector<std::string> picks;
        const char* typed;
        const char* saved;
    } cases[] = {
        {nullptr, {}, nullptr, R"({"criteria":"is_url","value":""})"},
        {nullptr, {contains}, " Foo Bar ", R"({"criteria":"contains","value":" Foo Bar "})"},
        {nullptr, {contains}, "", R"({"criteria":"contains","value":""})"},
        {nullptr, {contains, url}, "typed", R"({"criteria":"is_url","value":""})"},
        {R"({"criteria":"is_url","value":"left over"})", {}, nullptr, R"({"criteria":"is_url","value":""})"},
        {R"({"criteria":"regex","value":"x"})", {}, nullptr, R"({"criteria":"is_url","value":""})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor("monitor_clipboard", c.stored ? std::optional(J(c.stored)) : std::nullopt,
                              [&](EditorForm& form) {
                                  // Holds for each row because none is stored as "contains": text
                                  // left over from another criterion, known or unknown, is not
                                  // shown. A row stored as "contains" would need a different check
                                  // here.
                                  EXPECT_EQ(form.text(contains), "");
                                  EXPECT_FALSE(form.enabled(contains));
                                  for (size_t i = 0; i < c.picks.size(); ++i) {
                                      form.pick("Run when clipboard content:", c.picks[i]);
                                      // Typing waits for the first pick, as the field is disabled
                                      // until "contains" is chosen.
                                      if (i == 0 && c.typed) form.type(contains, c.typed);
                                  }
                                  EXPECT_EQ(form.enabled(contains), form.picked("Run when clipboard content:") == contains);
                                  if (c.typed) { EXPECT_EQ(form.text(contains), c.typed) << "switching keeps the text"; }
                              });
        ASSERT_TRUE(run.params);
        EXPECT_EQ(run.params->dump(), J(c.saved).dump()) << (c.stored ? c.stored : "new");
    }
}

}  // namespace
