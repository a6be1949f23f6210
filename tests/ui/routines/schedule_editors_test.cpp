// The recurring and day-of-week conditions: what they store, ranges over midnight too.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/stattext.h>

#include "editor_session.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::testing;
using namespace orvane::testing::session;
using routines::Params;

namespace {

// Local time as two-digit hour and minute, the form the editors store. The caller takes only the
// first two characters, so a minute passing within the hour between opening the dialog and reading
// the clock makes no difference.
std::string now_hhmm() { return wxDateTime::Now().Format("%H:%M").utf8_string(); }

}  // namespace

// Each case runs the editor once, from the stored parameters through the user's changes to the
// result of OK. The whole dump is compared, so a foreign key like "other" that came through, or a
// key left out, fails the case just as a wrong value does.
TEST(RecurringEditor, StoresItsFiveKeysFromDefaultsStoredValuesAndTheUsersChanges) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* name;
        const char* stored;  // nullptr: a new condition
        // Empty when the dialog is to be accepted as it opened. Calling an empty std::function
        // throws, so run_editor has to test it before use.
        std::function<void(wxDialog&)> fill;
        const char* params;
    };
    // What the cases pin down: the text "5" is read as the number 5, the unknown unit "weeks"
    // turns into "hours" while its value 3 stays, and a missing key takes its default. With the
    // range off, 22:00 to 06:00 is still stored, so switching the range off does not lose its
    // times.
    const Case cases[] = {
        {"new", nullptr, {},
         R"({"interval_value":1,"interval_unit":"hours","use_time_range":true,"start_time":"09:00","end_time":"17:00"})"},
        {"missing keys and a foreign key", R"({"other":1})", {},
         R"({"interval_value":1,"interval_unit":"hours","use_time_range":true,"start_time":"09:00","end_time":"17:00"})"},
        {"stored, range off keeps its backwards times", R"({"interval_value":"5","interval_unit":"minutes","use_time_range":false,"start_time":"22:00","end_time":"06:00"})",
         {}, R"({"interval_value":5,"interval_unit":"minutes","use_time_range":false,"start_time":"22:00","end_time":"06:00"})"},
        {"unknown unit", R"({"interval_value":3,"interval_unit":"weeks"})", {},
         R"({"interval_value":3,"interval_unit":"hours","use_time_range":true,"start_time":"09:00","end_time":"17:00"})"},
        {"changed by the user", R"({"use_time_range":false})",
         [](wxDialog& d) {
             // The spin control and the unit choice share the name "Run every:", so the template
             // argument is what tells them apart here and on the next line.
             named<wxSpinCtrl>(d, "Run every:")->SetValue(999);
             // Row 0 is minutes, as the expected "interval_unit" of this case shows.
             choose(named<wxChoice>(d, "Run every:"), 0);
             // Ticked before the times are set, in the order a user has to follow: the pickers are
             // disabled while the box is off.
             tick(labelled<wxCheckBox>(d, "Only run between specific times"), true);
             set_time(named<wxTimePickerCtrl>(d, "Start Time:"), 8, 30);
             set_time(named<wxTimePickerCtrl>(d, "End Time:"), 12, 15);
         },
         R"({"interval_value":999,"interval_unit":"minutes","use_time_range":true,"start_time":"08:30","end_time":"12:15"})"},
    };
    for (const Case& c : cases) {
        // The empty item is only a placeholder. For a new condition nullptr is passed instead, and
        // that null pointer, not an empty item, is what means "new".
        const RoutineItem stored = c.stored ? item("run_every", c.stored) : RoutineItem();
        const EditorRun run = run_editor("run_every", c.stored ? &stored : nullptr, c.fill);
        // Parsing and dumping the expected text removes its spacing, so both sides are compact. A
        // difference of type, such as "5" for 5, still shows up.
        EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.name;
        // A message box would add its own title to this list, so a single entry also proves that
        // OK was accepted without an error.
        EXPECT_EQ(run.titles, std::vector<std::string>{"Edit Recurring Condition"}) << c.name;
    }
}

TEST(RecurringEditor, TheRangeControlsFollowTheBoxAndAnUnreadableTimeShowsTheTimeOfDay) {
    ORVANE_REQUIRE_GUI();
    // "noon" cannot be read as a time, and the range is off, so the test sees both the fallback
    // time and the disabled controls from one item.
    const RoutineItem stored = item("run_every", R"({"use_time_range":false,"start_time":"noon"})");
    std::string shown;
    // The lambda captures by reference because it fills shown while the dialog is open. The checks
    // after run_editor need that value when the controls may no longer be used.
    const EditorRun run = run_editor("run_every", &stored, [&](wxDialog& d) {
        auto* box = labelled<wxCheckBox>(d, "Only run between specific times");
        auto* start = named<wxTimePickerCtrl>(d, "Start Time:");
        auto* start_label = labelled<wxStaticText>(d, "Start Time:");
        auto* end = named<wxTimePickerCtrl>(d, "End Time:");
        EXPECT_FALSE(box->GetValue());
        EXPECT_FALSE(start->IsEnabled());
        EXPECT_FALSE(start_label->IsEnabled());
        // The box is switched on and off again, so the controls are checked for following it in
        // both directions and not just for their opening state.
        tick(box, true);
        EXPECT_TRUE(start->IsEnabled() && end->IsEnabled() && start_label->IsEnabled());
        tick(box, false);
        EXPECT_FALSE(end->IsEnabled());
        EXPECT_TRUE(unnamed_controls(d).empty());
        shown = shown_time(start);
    });
    // ASSERT and not EXPECT, because the next line dereferences the item and must not run without
    // one.
    ASSERT_TRUE(run.item);
    // The time the picker showed replaces "noon" in the stored item, although the range was off
    // again when OK came.
    EXPECT_EQ((*run.item)["params"]["start_time"], shown);
    EXPECT_EQ(shown.substr(0, 2), now_hhmm().substr(0, 2));
}

// The editor neither swaps nor refuses a range by the order of its times. Each range is entered
// through the pickers and must come back as the same two strings.
TEST(RecurringEditor, StoresEveryRangeAsChosenOneOverMidnightToo) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        int start_h, start_m, end_h, end_m;
        const char* start;
        const char* end;
    };
    // The three orders a range can have: start after end (22:00 to 06:00), both equal (10:00), and
    // start before end by a single minute (09:59 to 10:00).
    for (const Case& c : {Case{22, 0, 6, 0, "22:00", "06:00"}, Case{10, 0, 10, 0, "10:00", "10:00"},
                          Case{9, 59, 10, 0, "09:59", "10:00"}}) {
        // No times are stored, so the pickers open on the defaults 09:00 and 17:00, and the stored
        // values can only come from the two set_time calls.
        const RoutineItem stored = item("run_every", R"({"interval_value":2})");
        const EditorRun run = run_editor("run_every", &stored, [&](wxDialog& d) {
            set_time(named<wxTimePickerCtrl>(d, "Start Time:"), c.start_h, c.start_m);
            set_time(named<wxTimePickerCtrl>(d, "End Time:"), c.end_h, c.end_m);
        });
        ASSERT_TRUE(run.item) << c.start;
        EXPECT_EQ(run.titles, std::vector<std::string>{"Edit Recurring Condition"});
        EXPECT_EQ((*run.item)["params"]["start_time"], c.start);
        EXPECT_EQ((*run.item)["params"]["end_time"], c.end);
    }
}

TEST(RecurringEditor, AnUnreadableIntervalOpensAsItsDefaultAndSaysSo) {
    ORVANE_REQUIRE_GUI();
    // Only the interval is unreadable. The unit "minutes" differs from the default "hours", so the
    // expected result shows that one bad value falls back alone and does not reset its neighbours.
    const RoutineItem stored = item("run_every", R"({"interval_value":"often","interval_unit":"minutes"})");
    const EditorRun run = run_editor("run_every", &stored, [](wxDialog& d) { labelled<wxStaticText>(d, UNREADABLE_NOTICE); });
    EXPECT_EQ(params_of(run), Params::parse(R"({"interval_value":1,"interval_unit":"minutes","use_time_range":true,
                                                "start_time":"09:00","end_time":"17:00"})").dump());
}

namespace {

// The complete record of an untouched day, with all four keys. days_with parses it for every day
// name, so a change here changes the expected result of most day tests.
const char* DEFAULT_DAY = R"({"enabled":false,"use_custom_time":false,"start":"08:00","end":"17:00"})";

// The days record of a new condition with some days replaced.
Params days_with(std::initializer_list<std::pair<const char*, const char*>> changed) {
    Params days = Params::object();
    // The names are the keys of the stored record, and their order matches the rows of the
    // editor's list: Monday is row 0, Friday row 4, Sunday row 6.
    for (const char* name : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        days[name] = Params::parse(DEFAULT_DAY);
    // A given record replaces the default as a whole and is not merged into it. With
    // {"enabled":true} for Friday, the expected Friday has that one key and no times.
    for (auto [name, record] : changed) days[name] = Params::parse(record);
    return Params{{"days", days}};
}

}  // namespace

// The editor has one set of time controls for seven days. These cases check that the settings of
// one day do not leak into another and that days the user never opens keep their stored form.
TEST(DayOfWeekEditor, EachDayKeepsItsOwnSettings) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* name;
        const char* stored;
        std::function<void(wxDialog&)> fill;
        Params params;
    };
    // In the stored-records case Monday is the day shown on opening, so it is rewritten in full:
    // "08:15:30" becomes "08:15", "extra" goes and missing keys are filled in. Tuesday, Wednesday
    // and Friday are never shown and keep their short records, even an empty one. Thursday is
    // absent from the stored days and gets the full default.
    const Case cases[] = {
        {"new", nullptr, {}, days_with({})},
        {"Friday checked", nullptr, [](wxDialog& d) { check_row(named<wxCheckListBox>(d, "Select Days:"), 4, true); },
         days_with({{"Friday", R"({"enabled":true,"use_custom_time":false,"start":"08:00","end":"17:00"})"}})},
        {"Tuesday's range survives moving on",
         nullptr,
         [](wxDialog& d) {
             auto* days = named<wxCheckListBox>(d, "Select Days:");
             // Selecting a row is not checking it. Tuesday is only selected, so its expected
             // record has the custom range but "enabled" still false.
             select_row(days, 1);
             tick(labelled<wxCheckBox>(d, "Use custom time range for this day"), true);
             set_time(named<wxTimePickerCtrl>(d, "Start Time:"), 9, 30);
             set_time(named<wxTimePickerCtrl>(d, "End Time:"), 12, 0);
             // Leaving the row must put Tuesday's range away and load Wednesday's. The two checks
             // below would see the ticked box and 09:30 if the controls kept the previous day's
             // values.
             select_row(days, 2);
             EXPECT_FALSE(labelled<wxCheckBox>(d, "Use custom time range for this day")->GetValue());
             EXPECT_EQ(shown_time(named<wxTimePickerCtrl>(d, "Start Time:")), "08:00");
         },
         days_with({{"Tuesday", R"({"enabled":false,"use_custom_time":true,"start":"09:30","end":"12:00"})"}})},
        {"stored records: a day missing, a day never shown, seconds dropped",
         R"({"days":{"Monday":{"start":"08:15:30","extra":1,"enabled":true},"Wednesday":{"enabled":true},
                     "Tuesday":{"enabled":false},"Friday":{},"Saturday":{},"Sunday":{}}})",
         {},
         Params::parse(R"({"days":{"Monday":{"enabled":true,"use_custom_time":false,"start":"08:15","end":"17:00"},
                     "Tuesday":{"enabled":false},
                     "Wednesday":{"enabled":true},
                     "Thursday":{"enabled":false,"use_custom_time":false,"start":"08:00","end":"17:00"},
                     "Friday":{},"Saturday":{},"Sunday":{}}})")},
        {"another day's check mark changes only its own flag",
         R"({"days":{"Monday":{"enabled":true,"use_custom_time":true,"start":"10:00","end":"11:00"},
                     "Saturday":{"enabled":false,"use_custom_time":true,"start":"07:00","end":"07:30"}}})",
         [](wxDialog& d) { check_row(named<wxCheckListBox>(d, "Select Days:"), 5, true); },
         days_with({{"Monday", R"({"enabled":true,"use_custom_time":true,"start":"10:00","end":"11:00"})"},
                    {"Saturday", R"({"enabled":true,"use_custom_time":true,"start":"07:00","end":"07:30"})"}})},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = c.stored ? item("day_of_week", c.stored) : RoutineItem();
        const EditorRun run = run_editor("day_of_week", c.stored ? &stored : nullptr, c.fill);
        EXPECT_EQ(params_of(run), c.params.dump()) << c.name;
    }
}

// The dialog is closed with Cancel and the result is ignored, since only the opening state and the
// reaction of the controls matter here.
TEST(DayOfWeekEditor, OpensOnMondayWithTheTimeControlsFollowingItsBox) {
    ORVANE_REQUIRE_GUI();
    run_editor("day_of_week", nullptr, [](wxDialog& d) {
        auto* days = named<wxCheckListBox>(d, "Select Days:");
        // ASSERT leaves only this lambda, not the test. It keeps the row lookups below from asking
        // for rows that do not exist.
        ASSERT_EQ(days->GetCount(), 7u);
        EXPECT_EQ(days->GetString(0), "Monday");
        EXPECT_EQ(days->GetSelection(), 0);
        for (unsigned i = 0; i < 7; ++i) EXPECT_FALSE(days->IsChecked(i));
        auto* start = named<wxTimePickerCtrl>(d, "Start Time:");
        EXPECT_EQ(shown_time(start), "08:00");
        EXPECT_EQ(shown_time(named<wxTimePickerCtrl>(d, "End Time:")), "17:00");
        EXPECT_FALSE(start->IsEnabled());
        // The label is disabled together with its picker, so both have to change when the box is
        // ticked.
        EXPECT_FALSE(labelled<wxStaticText>(d, "End Time:")->IsEnabled());
        tick(labelled<wxCheckBox>(d, "Use custom time range for this day"), true);
        EXPECT_TRUE(start->IsEnabled());
        EXPECT_TRUE(unnamed_controls(d).empty());
    }, wxID_CANCEL);
}

// Friday is stored but never selected, as the dialog opens on Monday. Both an overnight range and
// one of equal times must pass OK without a message and come back unchanged, with the six missing
// days filled in from the defaults.
TEST(DayOfWeekEditor, StoresADayWhoseRangeStartsAfterItEndsAsChosen) {
    ORVANE_REQUIRE_GUI();
    for (const char* friday : {R"({"enabled":true,"use_custom_time":true,"start":"18:00","end":"09:00"})",
                               R"({"enabled":true,"use_custom_time":true,"start":"09:00","end":"09:00"})"}) {
        const RoutineItem stored = item("day_of_week", (std::string(R"({"days":{"Friday":)") + friday + "}}").c_str());
        const EditorRun run = run_editor("day_of_week", &stored);
        EXPECT_EQ(run.messages, std::vector<std::string>{}) << friday;
        EXPECT_EQ(params_of(run), days_with({{"Friday", friday}}).dump()) << friday;
    }
}

TEST(DayOfWeekEditor, AnEndPastMidnightIsNamedAsTheNextDays) {
    ORVANE_REQUIRE_GUI();
    const RoutineItem stored = item("day_of_week", R"({"days":{
        "Friday":{"enabled":true,"use_custom_time":true,"start":"18:00","end":"09:00"},
        "Sunday":{"enabled":true,"use_custom_time":true,"start":"23:00","end":"01:00"}}})");
    // The label of the end picker depends on the range. Friday from 18:00 to 09:00 ends on
    // Saturday, and Sunday from 23:00 to 01:00 wraps round to Monday, which is why both days are
    // tried.
    run_editor("day_of_week", &stored, [](wxDialog& d) {
        auto* days = named<wxCheckListBox>(d, "Select Days:");
        EXPECT_TRUE(labelled<wxStaticText>(d, "End Time:"));  // Monday's own day
        select_row(days, 4);
        EXPECT_EQ(shown_time(named<wxTimePickerCtrl>(d, "End Time, next day (Saturday):")), "09:00");
        select_row(days, 6);
        auto* end = named<wxTimePickerCtrl>(d, "End Time, next day (Monday):");
        // With the start at 23:00, an end of 23:30 falls on the same day, so the name has to
        // change back at once, without selecting another row.
        set_time(end, 23, 30);  // no longer past midnight
        // Comparing the pointers shows that the same picker was renamed, not replaced by a new
        // control.
        EXPECT_EQ(named<wxTimePickerCtrl>(d, "End Time:"), end);
        EXPECT_TRUE(unnamed_controls(d).empty());
    }, wxID_CANCEL);
}

namespace {

// Keys as the picker's text part gets them, and the focus leaving it.
void type_digits(wxTimePickerCtrl* picker, const std::string& digits) {
    wxTextCtrl* text = all_of<wxTextCtrl>(*picker).at(0);
    for (char digit : digits) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        // The key code of a digit key is its ASCII character, so the char can be assigned as it
        // is.
        key.m_keyCode = digit;
        key.SetEventObject(text);
        text->GetEventHandler()->ProcessEvent(key);
    }
}
void focus_left(wxTimePickerCtrl* picker) {
    wxTextCtrl* text = all_of<wxTextCtrl>(*picker).at(0);
    wxFocusEvent focus(wxEVT_KILL_FOCUS, text->GetId());
    focus.SetEventObject(text);
    text->GetEventHandler()->ProcessEvent(focus);
    // Runs whatever the focus handler put off until later, so the picker has settled before the
    // next digits are typed.
    wxTheApp->ProcessPendingEvents();
}

}  // namespace

// A time typed again after the focus left and came back starts at the hours, as the first
// did, whatever field the first left the picker on; a half-typed hour starts afresh too.
TEST(DayOfWeekEditor, ATimeTypedAgainIsTakenFromItsHours) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        std::vector<std::string> typed;
        // "2200" and "220000" stop at different fields, "22" ends after a full hour and "2" in the
        // middle of one. If typing went on from there, "0615" after "22" would start in the
        // minutes and not give 06:15.
        const char* shown;
    } cases[] = {{{"2200", "2130"}, "21:30"}, {{"22", "0615"}, "06:15"}, {{"2", "1945"}, "19:45"},
                 {{"220000", "0730"}, "07:30"}};
    for (const Case& c : cases) {
        const EditorRun run = run_editor("day_of_week", nullptr, [&](wxDialog& d) {
            tick(labelled<wxCheckBox>(d, "Use custom time range for this day"), true);
            auto* start = named<wxTimePickerCtrl>(d, "Start Time:");
            for (const std::string& time : c.typed) {
                type_digits(start, time);
                focus_left(start);
            }
            EXPECT_EQ(shown_time(start), c.shown) << c.typed.back();
        });
        // Monday is the selected day but never checked, so "enabled" stays false while the typed
        // start is stored beside the default end of 17:00.
        EXPECT_EQ(params_of(run), days_with({{"Monday", (std::string(R"({"enabled":false,"use_custom_time":true,"start":")") +
                                                         c.shown + R"(","end":"17:00"})").c_str()}}).dump());
    }
}

TEST(DayOfWeekEditor, UnreadableDaysOpenAsTheirDefaultsAndSaySo) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* stored;
        Params params;
    };
    // The fallback reaches only as far as the damage. A list in place of the days record resets
    // all seven days, a Monday that is just true resets Monday and leaves Friday's short record
    // alone, and a start of 800 resets only that time while "enabled" stays true.
    const Case cases[] = {
        {R"({"days":[]})", days_with({})},
        {R"({"days":{"Monday":true,"Friday":{"enabled":true}}})", days_with({{"Friday", R"({"enabled":true})"}})},
        {R"({"days":{"Monday":{"enabled":true,"start":800}}})",
         days_with({{"Monday", R"({"enabled":true,"use_custom_time":false,"start":"08:00","end":"17:00"})"}})},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = item("day_of_week", c.stored);
        const EditorRun run = run_editor("day_of_week", &stored, [](wxDialog& d) { labelled<wxStaticText>(d, UNREADABLE_NOTICE); });
        EXPECT_EQ(params_of(run), c.params.dump()) << c.stored;
    }
}
