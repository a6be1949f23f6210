// The one-line summary of every condition and action type: defaults, variants, cuts, and
// which pieces go through the translation function.
#include <set>

#include "routines/item_summary.h"
#include "routines/registries.h"
#include "routines_fixture.h"

using namespace orvane;
using routines::get_item_display_string;
using routines::RoutineItem;

namespace {

using ItemSummaryTest = orvane::testing::RoutinesTest;

// Returns its input unchanged, so the expected lines can be written with the same English words
// that the summary code hands to the function. The translation is an argument of
// get_item_display_string, which lets each test choose its own: this one for wording, others
// further down that change or mark the text.
const config::TranslateFn as_is = [](const std::string& s) { return s; };

// Parses the params text instead of storing it as a string, so "{}" becomes an empty object and
// "[1]" would become an array. Both keys are set on every call, which means an item that lacks
// "type" or "params" can't be built here; HandEditedValuesStillGiveALine parses those whole. The
// result is a fresh value, so a test may change it without touching another row.
RoutineItem item(const std::string& type, const char* params_json) {
    RoutineItem i = RoutineItem::object();
    i["type"] = type;
    i["params"] = RoutineItem::parse(params_json);
    return i;
}

// One row of the table: the item's type, its params as JSON text and the complete line expected
// for them. The params pointer is not owned and has to point at something that outlives the table,
// which string literals do. The JSON is parsed only when the test runs, so a typing error in it
// shows up there and not when compiling. Rows with "{}" fix the defaults, and the others fix
// variants and limits: for user_idle, 59 stays "59 second(s)", while 119 is divided by 60 and
// rounded down to "1 minute(s)".
struct Case {
    std::string type;
    const char* params;
    std::string line;
};

// Two blanks or a blank at the end are easy to miss in a literal: they are spelled out here.
const std::vector<Case> kCases = {
    // ---- timing and trigger conditions
    {"time", "{}", "Time of Day:  "},
    {"time", R"({"comparison": "before", "value": "07:30"})", "Time of Day: before 07:30"},
    {"time", R"({"comparison": "equal_to", "value": "12:00"})", "Time of Day: equal to 12:00"},
    {"day_of_week", "{}", "Day of the Week: No days selected"},
    {"day_of_week",
     R"({"days": {"Friday": {"enabled": true}, "Wednesday": {"enabled": true},
                  "Monday": {"enabled": true, "use_custom_time": true, "start": "08:00", "end": "12:00"},
                  "Tuesday": {"enabled": false, "use_custom_time": true}}})",
     "Day of the Week: Mon (08:00-12:00), Wed, Fri"},
    {"day_of_week", R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "end": "17:00"}}})",
     "Day of the Week: Mon (?\?-17:00)"},
    {"day_of_week",
     R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "06:00"},
                  "Sunday": {"enabled": true, "use_custom_time": true, "start": "23:00:00", "end": "01:30:00"}}})",
     "Day of the Week: Mon (22:00-Tue 06:00), Sun (23:00:00-Mon 01:30:00)"},
    {"day_of_week", R"({"days": {"Sunday": {"enabled": false}, "Monday": {}}})", "Day of the Week: No days selected"},
    {"event_occurs", "{}", "An Event Occurs: On the day of an event"},
    {"event_occurs", R"({"trigger_offset": -3, "trigger_unit": "weeks", "name_filter": "Birthday", "type_filter": ""})",
     "An Event Occurs: 3 weeks before an event (name contains 'Birthday')"},
    {"event_occurs", R"({"trigger_offset": 2, "trigger_unit": "days", "name_filter": "Exam", "type_filter": "School"})",
     "An Event Occurs: 2 days after an event (name contains 'Exam', type is 'School')"},
    {"event_occurs", R"({"trigger_offset": -1, "trigger_unit": "days"})", "An Event Occurs: 1 days before an event"},
    {"event_occurs", R"({"trigger_offset": 0, "type_filter": "Holiday", "name_filter": ""})",
     "An Event Occurs: On the day of an event (type is 'Holiday')"},
    {"run_every", "{}", "Run Every: Every 1 hours from ?? to ??"},
    {"run_every", R"({"interval_value": 15, "interval_unit": "minutes", "use_time_range": false})",
     "Run Every: Every 15 minutes"},
    {"run_every",
     R"({"interval_value": 2, "interval_unit": "hours", "use_time_range": true, "start_time": "09:00", "end_time": "17:00"})",
     "Run Every: Every 2 hours from 09:00 to 17:00"},
    {"run_every", R"({"interval_value": 5, "interval_unit": "days", "use_time_range": false})",
     "Run Every: Every 5 minutes"},
    {"global_hotkey", "{}", "Global Hotkey is Pressed: "},
    {"global_hotkey", R"({"ctrl": true, "shift": true, "key": "f5"})", "Global Hotkey is Pressed: Ctrl + Shift + F5"},
    {"global_hotkey", R"({"ctrl": true, "alt": true, "shift": true, "win": true, "key": "1"})",
     "Global Hotkey is Pressed: Ctrl + Alt + Shift + Win + 1"},
    {"global_hotkey", R"({"key": "a"})", "Global Hotkey is Pressed: A"},
    {"global_hotkey", R"({"ctrl": true, "key": ""})", "Global Hotkey is Pressed: Ctrl + "},
    // ---- state conditions
    {"battery_level", "{}", "Battery Level:  %"},
    {"battery_level", R"({"comparison": "less_than", "value": 30})", "Battery Level: less than 30%"},
    {"is_charging", "{}", "Charging Status: No"},
    {"is_charging", R"({"value": true})", "Charging Status: Yes"},
    {"variable_matches", "{}", "Variable Matches: 'VAR' is exactly \"\""},
    {"variable_matches", R"({"variable_name": "Counter", "comparison": "is_not_empty", "expected_value": "x"})",
     "Variable Matches: 'Counter' is not empty"},
    {"variable_matches", R"({"variable_name": "Counter", "comparison": "is_number_greater_than", "expected_value": "10"})",
     "Variable Matches: 'Counter' is number greater than \"10\""},
    {"variable_matches", R"({"expected_value": "abcdefghijklmnopqrst"})",
     "Variable Matches: 'VAR' is exactly \"abcdefghijklmnopqrst\""},
    {"variable_matches", R"({"expected_value": "abcdefghijklmnopqrstu"})",
     "Variable Matches: 'VAR' is exactly \"abcdefghijklmnopqrst...\""},
    {"system_usage", "{}", "System Usage: CPU is above 80%"},
    {"system_usage", R"({"resource": "ram", "comparison": "less_than", "value": 20, "use_duration": true, "duration_seconds": 60})",
     "System Usage: RAM is below 20% for 60s"},
    {"system_usage", R"({"resource": "ram", "comparison": "less_than", "value": 20, "use_duration": false, "duration_seconds": 60})",
     "System Usage: RAM is below 20%"},
    {"wifi_specific_network", "{}", "Specific WiFi Network: Disconnected from ''"},
    {"wifi_specific_network", R"({"connected": true, "ssid": "HomeNet"})", "Specific WiFi Network: Connected to 'HomeNet'"},
    {"wifi_adapter_status", "{}", "WiFi Adapter Status: Disabled"},
    {"wifi_adapter_status", R"({"enabled": true})", "WiFi Adapter Status: Enabled"},
    {"bluetooth_adapter_status", R"({"enabled": false})", "Bluetooth Adapter Status: Disabled"},
    {"window_title", "{}", "Active Window Title: contains \"\""},
    {"window_title", R"({"comparison": "starts_with", "text": "Zoom"})", "Active Window Title: starts with \"Zoom\""},
    {"window_title", R"({"comparison": "is_empty", "text": ""})", "Active Window Title: is empty \"\""},
    {"app_running", "{}", "Application is Running: 'unknown.exe' is running"},
    {"app_running", R"({"process_name": "spotify.exe", "check_type": "has_focus", "state": false})",
     "Application is Running: 'spotify.exe' does not have focus"},
    {"app_running", R"({"process_name": "vlc", "check_type": "is_running", "state": false})",
     "Application is Running: 'vlc' is not running"},
    {"app_running", R"({"process_name": "vlc", "check_type": "has_focus", "state": true})",
     "Application is Running: 'vlc' has focus"},
    {"monitor_clipboard", "{}", "Monitor Clipboard: Content is not empty"},
    {"monitor_clipboard", R"({"criteria": "is_url", "value": "ignored"})", "Monitor Clipboard: Content is a URL"},
    {"monitor_clipboard", R"({"criteria": "contains", "value": "abc"})", "Monitor Clipboard: Contains text \"abc...\""},
    {"monitor_clipboard", R"({"value": "abcdefghijklmnopqrstuvwxy"})",
     "Monitor Clipboard: Contains text \"abcdefghijklmnopqrst...\""},
    {"user_idle", "{}", "User is Idle: > 1 minute(s)"},
    {"user_idle", R"({"seconds": 59})", "User is Idle: > 59 second(s)"},
    {"user_idle", R"({"seconds": 119})", "User is Idle: > 1 minute(s)"},
    {"user_idle", R"({"seconds": 3600})", "User is Idle: > 60 minute(s)"},
    // ---- window, application and system actions
    {"control_window", "{}", "Control Window: Unknown 'a specific window'"},
    {"control_window", R"({"operation": "minimize", "target_type": "active_window", "title_text": "Notepad"})",
     "Control Window: Minimize 'the Active Window'"},
    {"control_window",
     R"({"operation": "move_resize", "target_type": "specific", "title_text": "Notepad", "x": "100", "y": "50", "w": "800", "h": "600"})",
     "Control Window: Move Resize 'Notepad' to (100,50) size 800x600"},
    {"control_window", R"({"operation": "MOVE_RESIZE", "title_text": "", "process_name": "gedit"})",
     "Control Window: Move Resize 'gedit' to (0,0) size 0x0"},
    {"control_window", R"({"operation": "set_always_on_top", "process_name": "chrome.exe", "state": true})",
     "Control Window: Set Always On Top 'chrome.exe' to On"},
    {"control_window", R"({"operation": "set_always_on_top", "title_text": "A"})",
     "Control Window: Set Always On Top 'A' to Off"},
    {"control_window", R"({"operation": "set_transparency", "target_type": "active_window", "percent": 70})",
     "Control Window: Set Transparency 'the Active Window' to 70%"},
    {"send_keys_to_window", "{}", "Send Keystrokes to Specific Window:  to 'any window'"},
    {"send_keys_to_window", R"({"keys": ["ctrl", "s"], "title_text": "Notepad"})",
     "Send Keystrokes to Specific Window: ctrl + s to 'Notepad'"},
    {"send_keys_to_window", R"({"keys": ["alt", "f4"], "title_text": "", "process_name": "zoom.exe"})",
     "Send Keystrokes to Specific Window: alt + f4 to 'zoom.exe'"},
    {"send_keys_to_window", R"({"keys": ["a"], "process_name": ""})", "Send Keystrokes to Specific Window: a to ''"},
    {"type_text", "{}", "Type Text Automatically: \"\""},
    {"type_text", R"({"text": "abcdefghijklmnopqrstuvwxyz01234"})",
     "Type Text Automatically: \"abcdefghijklmnopqrstuvwxyz0123...\""},
    {"type_text", R"({"text": "abcdefghijklmnopqrstuvwxyz0123"})",
     "Type Text Automatically: \"abcdefghijklmnopqrstuvwxyz0123\""},
    {"type_text", R"({"text": "Dear Sir,\r\nThanks"})", "Type Text Automatically: \"Dear Sir, Thanks\""},
    {"close_application", "{}", "Close Application: nothing"},
    {"close_application", R"({"process_name": "chrome.exe"})", "Close Application: chrome.exe"},
    {"open_app", "{}", "Open Application/Command: "},
    {"open_app", R"({"path": "notepad.exe {{clipboard}}"})", "Open Application/Command: notepad.exe {{clipboard}}"},
    {"open_url", "{}", "Open Website URL: "},
    {"open_url", R"({"url": "https://example.org/?q={{clipboard}}"})",
     "Open Website URL: https://example.org/?q={{clipboard}}"},
    {"set_power_plan", "{}", "Set Power Plan: Unknown Plan"},
    {"set_power_plan", R"({"guid": "x", "name_for_display": "Balanced"})", "Set Power Plan: Balanced"},
    {"set_volume", "{}", "Control Volume: Master to 50%"},
    {"set_volume", R"({"target_type": "master", "level": 75})", "Control Volume: Master to 75%"},
    {"set_volume", R"({"target_type": "app", "process_name": "spotify.exe", "level": 30})",
     "Control Volume: spotify.exe to 30%"},
    {"set_volume", R"({"target_type": "app", "level": 30})", "Control Volume: App to 30%"},
    {"set_volume", R"({"target_type": "App", "process_name": "spotify.exe", "level": 30})",
     "Control Volume: Master to 30%"},
    {"lock_screen", "{}", "Lock Screen"},
    // ---- messaging, variable and flow actions
    {"toggle_routine", "{}", "Enable/Disable Another Routine: Enable 0 routines"},
    {"toggle_routine", R"({"state": false, "routine_names_for_display": ["Morning briefing", "B", "C"]})",
     "Enable/Disable Another Routine: Disable 'Morning briefing' and 2 other(s)"},
    {"toggle_routine", R"({"state": true, "routine_names_for_display": ["First name", "Second"]})",
     "Enable/Disable Another Routine: Enable 'First name' and 1 other(s)"},
    {"toggle_routine", R"({"state": true, "routine_names_for_display": ["Only"]})",
     "Enable/Disable Another Routine: Enable 'Only'"},
    {"send_to_phone", "{}", "Send Notification to Phone: Send '' to topic '...'"},
    {"send_to_phone", R"({"title": "Take the bins out tonight", "topic": "home-alerts"})",
     "Send Notification to Phone: Send 'Take the bins out to...' to topic 'home-alerts'"},
    {"send_to_phone", R"({"title": "abcdefghijklmnopqrst", "topic": "t"})",
     "Send Notification to Phone: Send 'abcdefghijklmnopqrst' to topic 't'"},
    {"tts", "{}", "Speak a Text: \"...\""},
    {"tts", R"({"text": "Hi"})", "Speak a Text: \"Hi...\""},
    {"tts", R"({"text": "Good morning, everyone"})", "Speak a Text: \"Good morning, everyo...\""},
    {"tts", R"({"text": "one\ntwo"})", "Speak a Text: \"one\ntwo...\""},
    {"show_notification", "{}", "Show Notification: ''"},
    {"show_notification", R"({"title": "Break time", "message": "not shown"})", "Show Notification: 'Break time'"},
    {"smart_lookup", "{}", "Smart Lookup: '...' -> Speak"},
    {"smart_lookup", R"({"query": "{{clipboard}}", "output_handler": "variable", "output_variable_name": "lookup_result"})",
     "Smart Lookup: '{{clipboard}}' -> Variable (lookup_result)"},
    {"smart_lookup", R"({"query": "x", "output_handler": "variable"})", "Smart Lookup: 'x' -> Variable (VAR)"},
    {"smart_lookup", R"({"query": "serendipity", "output_handler": "notify", "output_variable_name": "v"})",
     "Smart Lookup: 'serendipity' -> Notify"},
    {"set_variable", "{}", "Set Variable: Set 'VAR' to \"\""},
    {"set_variable", R"({"variable_name": "greeting", "variable_value": "Hello"})",
     "Set Variable: Set 'greeting' to \"Hello\""},
    {"set_variable", R"({"variable_name": "g", "variable_value": "abcdefghijklmnopqrstu"})",
     "Set Variable: Set 'g' to \"abcdefghijklmnopqrst...\""},
    {"modify_variable", "{}", "Modify Variable: 'VAR' -> increment by \"1\""},
    {"modify_variable", R"({"variable_name": "name", "operation": "append", "value": "!"})",
     "Modify Variable: 'name' -> append by \"!\""},
    {"play_sound", "{}", "Play Sound (.wav): "},
    {"play_sound", R"({"path": "C:\\Sounds\\chime.wav"})", "Play Sound (.wav): chime.wav"},
    {"play_sound", R"({"path": "/home/me/sounds/bell.wav"})", "Play Sound (.wav): bell.wav"},
    {"play_sound", R"({"path": "/home/me/sounds/"})", "Play Sound (.wav): "},
    {"delay", "{}", "Add Delay: 1 seconds"},
    {"delay", R"({"seconds": 5})", "Add Delay: 5 seconds"},
    // ---- types without a table entry
    {"backup_files", "{}", "Backup Files"},
    {"weekly_backup", R"({"x": 1})", "Weekly Backup"},
};

// Compares every row of the table, then checks that the table itself is complete against both
// registries. Some rules show only in the rows. Days come out in week order whatever their order
// in the JSON, so Friday, Wednesday, Monday gives "Mon, Wed, Fri". A custom time whose end is
// earlier than its start runs into the next day, so Monday 22:00 to 06:00 reads "Mon (22:00-Tue
// 06:00)", and Sunday wraps round to Monday.
TEST_F(ItemSummaryTest, EveryTypeGivesItsLine) {
    std::set<std::string> covered;
    for (const Case& c : kCases) {
        // The comparison is exact, blanks included: a time item without params must end in two
        // blanks, because the comparison and the value are both empty. EXPECT_EQ lets the loop go
        // on after a mismatch, so one run reports all differing rows, and the streamed type and
        // params tell which row each one belongs to.
        EXPECT_EQ(get_item_display_string(item(c.type, c.params), as_is), c.line) << c.type << " " << c.params;
        // A set, because most types have several rows. The type is recorded whether or not its
        // line matched, so a wrong line isn't reported a second time below as a lacking case.
        covered.insert(c.type);
    }
    // A type added to either registry fails here until it gets a row in kCases. The check runs in
    // this direction only: rows such as backup_files, which have no registry entry, are allowed,
    // and they expect a line made from the type name itself, "Backup Files". Both functions must
    // return references to the same table type, since their addresses are taken and listed
    // together.
    for (const auto* table : {&routines::CONDITION_META(), &routines::ACTION_META()})
        for (const auto& meta : *table) EXPECT_TRUE(covered.count(meta.key)) << meta.key << " has no case";
}

// Text is held as UTF-8, where one character may take several bytes. A cut counted in bytes would
// shorten accented text too early and could split a character, leaving invalid UTF-8 in the line.
// The test covers both places where such a cut can go wrong: a long value and a shortened weekday
// name.
TEST_F(ItemSummaryTest, CutsCountCharactersNotBytes) {
    // 21 characters in 43 bytes: 20 times two bytes, then three for the last one. The character
    // past the limit differs in kind and in length from the rest, so a line that keeps any part of
    // it can't be mistaken for a correct one.
    const std::string twenty_one = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                   "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                                   "\xe2\x82\xac";  // 20 x e-acute and a euro sign
    // substr counts bytes, so 40 is 20 characters of two bytes each and ends exactly before the
    // three-byte one. If the text above changes, this number has to change with it, or the
    // expected value itself may end inside a character.
    const std::string twenty = twenty_one.substr(0, 40);
    // The name is left out on purpose and shows up as the default 'VAR'. Only the value is set
    // below, and the same item serves for both lengths.
    RoutineItem i = item("set_variable", "{}");
    i["params"]["variable_value"] = twenty;
    // Exactly at the limit: 20 characters stay whole and get no dots, although they take 40 bytes.
    // A limit of 20 bytes would have kept only ten of them.
    EXPECT_EQ(get_item_display_string(i, as_is), "Set Variable: Set 'VAR' to \"" + twenty + "\"");
    i["params"]["variable_value"] = twenty_one;
    // One character over the limit: the last one is dropped whole and three dots follow the 20
    // that remain. The dots come on top of the limit and are not counted in it.
    EXPECT_EQ(get_item_display_string(i, as_is), "Set Variable: Set 'VAR' to \"" + twenty + "...\"");
    // A translated weekday is cut to three characters, not three bytes.
    const config::TranslateFn german = [](const std::string& s) { return s == "Monday" ? "M\xc3\xb6ntag" : s; };
    // The expected name is three characters in four bytes; three bytes would lose the "n". The row
    // also fixes the order of the steps: the full name "Monday" is translated first and the result
    // is cut afterwards. Cutting first would hand "Mon" to the function, which knows only "Monday"
    // and would return it unchanged.
    EXPECT_EQ(get_item_display_string(item("day_of_week", R"({"days": {"Monday": {"enabled": true}}})"), german),
              "Day of the Week: M\xc3\xb6n");
}

// The marks show both which pieces are handed to the translation and how they are grouped. The
// label before the colon, the names of the keys and what the user typed on its own stay unmarked.
// Some operators are unmarked too: "is number less than" for a variable and "decrement" appear as
// plain words, while the window title's "does not contain" is translated.
TEST_F(ItemSummaryTest, OnlyTheFixedWordsAreTranslated) {
    // Marks every text that passes through the function.
    const config::TranslateFn mark = [](const std::string& s) { return "<" + s + ">"; };
    // Nested marks give the order of the calls. For an offset of -2 weeks the unit is translated
    // first, giving "<weeks>"; then "2 <weeks> before an event" is passed as a whole, which puts
    // the outer pair around it. The run_every row, in contrast, has its words translated one by
    // one, with the numbers and times left between them. The last row holds an empty comparison,
    // which must not appear as "<>", so an empty text has to stay out of the translated output.
    const std::vector<std::pair<RoutineItem, std::string>> cases = {
        {item("time", R"({"comparison": "before", "value": "07:30"})"), "Time of Day: <before> 07:30"},
        {item("event_occurs", R"({"trigger_offset": -2, "trigger_unit": "weeks", "name_filter": "Exam"})"),
         "An Event Occurs: <2 <weeks> before an event> (<name contains 'Exam'>)"},
        {item("run_every", R"({"interval_value": 2, "interval_unit": "hours", "start_time": "09:00", "end_time": "17:00"})"),
         "Run Every: <Every> 2 <hours> <from> 09:00 <to> 17:00"},
        {item("global_hotkey", R"({"ctrl": true, "key": "f5"})"), "Global Hotkey is Pressed: Ctrl + F5"},
        {item("variable_matches", R"({"variable_name": "n", "comparison": "is_number_less_than", "expected_value": "3"})"),
         "Variable Matches: 'n' is number less than \"3\""},
        {item("window_title", R"({"comparison": "does_not_contain", "text": "x"})"),
         "Active Window Title: <does not contain> \"x\""},
        {item("control_window", R"({"operation": "close", "target_type": "specific"})"),
         "Control Window: Close '<a specific window>'"},
        {item("modify_variable", R"({"variable_name": "c", "operation": "decrement", "value": "2"})"),
         "Modify Variable: 'c' -> decrement by \"2\""},
        {item("toggle_routine", R"({"state": false, "routine_names_for_display": ["A", "B"]})"),
         "Enable/Disable Another Routine: <Disable> 'A' and 1 other(s)"},
        {item("delay", R"({"seconds": 3})"), "Add Delay: 3 <seconds>"},
        {item("time", "{}"), "Time of Day:  "},
    };
    // The rows carry no name of their own, so the item's JSON is printed to identify the one that
    // failed.
    for (const auto& [i, line] : cases) EXPECT_EQ(get_item_display_string(i, mark), line) << i.dump();
}

// Values of the wrong kind must lead to a readable line and not to an exception. What comes out
// depends on the field: some fall back to the default, while others show the value as it stands.
TEST_F(ItemSummaryTest, HandEditedValuesStillGiveALine) {
    // Params that are absent, null or an array count as empty, so the delay falls back to 1. Text
    // that holds a number is used as one: "120" seconds becomes 2 minutes, while "soon" can't be
    // converted and is shown as it is with the seconds unit. An offset of "x" counts as 0, the day
    // itself. Keys given as plain text are shown unchanged, but a plain text in place of the list
    // of routine names counts as no names. Without a type, or with an item that is no object at
    // all, a fixed sentence is expected.
    const std::vector<std::pair<RoutineItem, std::string>> cases = {
        {RoutineItem::parse(R"({"type": "delay"})"), "Add Delay: 1 seconds"},
        {RoutineItem::parse(R"({"type": "delay", "params": null})"), "Add Delay: 1 seconds"},
        {RoutineItem::parse(R"({"type": "delay", "params": [1]})"), "Add Delay: 1 seconds"},
        {item("user_idle", R"({"seconds": "soon"})"), "User is Idle: > soon second(s)"},
        {item("user_idle", R"({"seconds": "120"})"), "User is Idle: > 2 minute(s)"},
        {item("event_occurs", R"({"trigger_offset": "x"})"), "An Event Occurs: On the day of an event"},
        {item("send_keys_to_window", R"({"keys": "ctrl+s", "title_text": "T"})"),
         "Send Keystrokes to Specific Window: ctrl+s to 'T'"},
        {item("send_keys_to_window", R"({"keys": [1, "a"], "title_text": "T"})"),
         "Send Keystrokes to Specific Window: 1 + a to 'T'"},
        {item("toggle_routine", R"({"routine_names_for_display": "A"})"), "Enable/Disable Another Routine: Enable 0 routines"},
        {item("type_text", R"({"text": 42})"), "Type Text Automatically: \"42\""},
        {item("variable_matches", R"({"expected_value": 10})"), "Variable Matches: 'VAR' is exactly \"10\""},
        {RoutineItem::parse(R"({"params": {}})"), "Item without a type"},
        {RoutineItem::parse("[]"), "Item without a type"},
    };
    // A wrong line lets the loop continue, but an exception would leave the test body, and the
    // rows after it would go unchecked.
    for (const auto& [i, line] : cases) EXPECT_EQ(get_item_display_string(i, as_is), line) << i.dump();
}

}  // namespace
