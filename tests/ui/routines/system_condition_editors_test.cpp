// The conditions on the computer's state: what each editor stores and what it refuses.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "editor_session.h"
#include "wx_env.h"

using namespace orvane;
using namespace orvane::testing;
using namespace orvane::testing::session;
using routines::Params;

namespace {

struct RoundTrip {
    const char* type;
    const char* stored;  // nullptr: a new item
    std::function<void(wxDialog&)> fill;
    const char* params;
};

void expect_round_trips(std::initializer_list<RoundTrip> cases) {
    for (const RoundTrip& c : cases) {
        const RoutineItem stored = c.stored ? RoutineItem{{"type", c.type}, {"params", Params::parse(c.stored)}} : RoutineItem();
        const EditorRun run = run_editor(c.type, c.stored ? &stored : nullptr, c.fill);
        ASSERT_TRUE(run.item) << c.type << " " << (c.stored ? c.stored : "new") << " " << ::testing::PrintToString(run.messages);
        EXPECT_EQ((*run.item)["type"], c.type);
        EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.type << " " << (c.stored ? c.stored : "new");
    }
}

}  // namespace

TEST(SystemConditionEditors, BatteryIdleAndChargingRoundTrip) {
    ORVANE_REQUIRE_GUI();
    expect_round_trips({
        {"battery_level", nullptr, {}, R"({"comparison":"less_than","value":30})"},
        {"battery_level", R"({"comparison":"equal_to","value":"45","x":1})", {}, R"({"comparison":"equal_to","value":45})"},
        {"battery_level", R"({"comparison":"about"})", {}, R"({"comparison":"less_than","value":30})"},
        {"battery_level", nullptr,
         [](wxDialog& d) {
             choose(named<wxChoice>(d, "Run when battery level:"), 1);
             named<wxSpinCtrl>(d, "Value (%):")->SetValue(100);
         },
         R"({"comparison":"greater_than","value":100})"},
        {"battery_level", R"({"value":0})", {}, R"({"comparison":"less_than","value":0})"},
        {"user_idle", nullptr, {}, R"({"seconds":300})"},
        {"user_idle", R"({"seconds":45})", {}, R"({"seconds":45})"},
        {"user_idle", R"({"seconds":"600"})", {}, R"({"seconds":600})"},
        {"user_idle", R"({})", [](wxDialog& d) { named<wxSpinCtrl>(d, "Run when user is idle for at least:")->SetValue(3600); },
         R"({"seconds":3600})"},
        {"is_charging", nullptr, {}, R"({"value":true})"},
        {"is_charging", R"({"value":false})", {}, R"({"value":false})"},
        {"is_charging", R"({"value":0})", {}, R"({"value":false})"},
        {"is_charging", R"({})", {}, R"({"value":true})"},
        {"is_charging", nullptr, [](wxDialog& d) { pick(radio(d), 1); }, R"({"value":false})"},
    });
}

TEST(SystemConditionEditors, WindowTitleAndSystemUsageRoundTrip) {
    ORVANE_REQUIRE_GUI();
    expect_round_trips({
        {"window_title", nullptr, [](wxDialog& d) { named<wxTextCtrl>(d, "The following text:")->SetValue("  Inbox - Mail \t"); },
         R"({"comparison":"contains","text":"Inbox - Mail"})"},
        {"window_title", R"({"comparison":"is_not_empty","text":"kept"})", {}, R"({"comparison":"is_not_empty","text":"kept"})"},
        {"window_title", R"({"comparison":"sounds_like","text":"x"})", {}, R"({"comparison":"contains","text":"x"})"},
        {"window_title", nullptr, [](wxDialog& d) { choose(named<wxChoice>(d, "Run when the active window title:"), 8); },
         R"({"comparison":"is_empty","text":""})"},
        {"window_title", R"({"text":"a"})", [](wxDialog& d) { choose(named<wxChoice>(d, "Run when the active window title:"), 7); },
         R"({"comparison":"is_not","text":"a"})"},
        {"system_usage", nullptr, {},
         R"({"resource":"cpu","comparison":"greater_than","value":80,"use_duration":false,"duration_seconds":30})"},
        {"system_usage", R"({})", {},
         R"({"resource":"cpu","comparison":"greater_than","value":80,"use_duration":false,"duration_seconds":30})"},
        {"system_usage", R"({"resource":"ram","comparison":"less_than","value":"90","use_duration":false,"duration_seconds":120})", {},
         R"({"resource":"ram","comparison":"less_than","value":90,"use_duration":false,"duration_seconds":120})"},
        {"system_usage", R"({"resource":"gpu","comparison":"near","value":85.7,"use_duration":1})", {},
         R"({"resource":"cpu","comparison":"greater_than","value":85,"use_duration":true,"duration_seconds":30})"},
        {"system_usage", nullptr,
         [](wxDialog& d) {
             choose(named<wxChoice>(d, "Run when:", 0), 1);
             choose(named<wxChoice>(d, "Run when:", 1), 1);
             named<wxSpinCtrl>(d, "Value (%):")->SetValue(5);
             tick(labelled<wxCheckBox>(d, "Only trigger if condition persists"), true);
             named<wxSpinCtrl>(d, "For at least:")->SetValue(3600);
         },
         R"({"resource":"ram","comparison":"less_than","value":5,"use_duration":true,"duration_seconds":3600})"},
    });
}

TEST(SystemConditionEditors, WifiAdaptersAndApplicationStatusRoundTrip) {
    ORVANE_REQUIRE_GUI();
    expect_round_trips({
        {"wifi_specific_network", nullptr, [](wxDialog& d) { named<wxTextCtrl>(d, "WiFi Name (SSID):")->SetValue("  Home WiFi 5G "); },
         R"({"connected":true,"ssid":"Home WiFi 5G"})"},
        {"wifi_specific_network", R"({"connected":false,"ssid":"CaféNet"})", {}, R"({"connected":false,"ssid":"CaféNet"})"},
        {"wifi_specific_network", R"({"ssid":"office"})", [](wxDialog& d) { pick(radio(d), 1); },
         R"({"connected":false,"ssid":"office"})"},
        {"wifi_adapter_status", nullptr, {}, R"({"enabled":true})"},
        {"wifi_adapter_status", R"({"enabled":false})", {}, R"({"enabled":false})"},
        {"bluetooth_adapter_status", R"({})", {}, R"({"enabled":true})"},
        {"bluetooth_adapter_status", nullptr, [](wxDialog& d) { pick(radio(d), 1); }, R"({"enabled":false})"},
        {"app_running", nullptr, [](wxDialog& d) { named<wxTextCtrl>(d, "Process Name (e.g., spotify.exe):")->SetValue(" Firefox ");
                                                   },
         R"({"process_name":"Firefox","check_type":"is_running","state":true})"},
        {"app_running", R"({"process_name":"vlc","check_type":"has_focus","state":false})", {},
         R"({"process_name":"vlc","check_type":"has_focus","state":false})"},
        {"app_running", R"({"process_name":"vlc","check_type":"has_focus","state":1})", {},
         R"({"process_name":"vlc","check_type":"has_focus","state":true})"},
        {"app_running", R"({"process_name":"vlc","check_type":"is_running","state":0})", {},
         R"({"process_name":"vlc","check_type":"is_running","state":false})"},
        {"app_running", R"({"process_name":"vlc","check_type":"has_window","state":false})", {},
         R"({"process_name":"vlc","check_type":"is_running","state":true})"},
        {"app_running", R"({"process_name":"vlc"})", [](wxDialog& d) { pick(radio(d), 3); },
         R"({"process_name":"vlc","check_type":"has_focus","state":false})"},
    });
}

TEST(SystemConditionEditors, EmptyNamesAndTextsAreRefused) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* type;
        const char* field;
        const char* message;
    };
    const Case cases[] = {
        {"window_title", "The following text:", "The text for the title cannot be empty for this comparison type."},
        {"wifi_specific_network", "WiFi Name (SSID):", "WiFi Name (SSID) cannot be empty."},
        {"app_running", "Process Name (e.g., spotify.exe):", "Process Name cannot be empty."},
    };
    for (const Case& c : cases)
        for (const char* typed : {"", " \t "}) {
            const RoutineItem stored{{"type", c.type}, {"params", Params::object()}};
            const EditorRun run = run_editor(c.type, &stored, [&](wxDialog& d) { named<wxTextCtrl>(d, c.field)->SetValue(typed); });
            EXPECT_FALSE(run.item) << c.type;
            EXPECT_EQ(run.titles.size(), 2u) << c.type;
            EXPECT_EQ(run.titles.back(), "Input Error") << c.type;
            EXPECT_EQ(run.messages, std::vector<std::string>{c.message}) << c.type;
        }
}

TEST(SystemConditionEditors, DependentControlsFollowTheirChoice) {
    ORVANE_REQUIRE_GUI();
    // The title's text is hidden, not emptied, while a comparison needs none.
    const RoutineItem title{{"type", "window_title"}, {"params", {{"comparison", "is_not_empty"}, {"text", "Mail"}}}};
    const EditorRun run = run_editor("window_title", &title, [](wxDialog& d) {
        auto* field = named<wxTextCtrl>(d, "The following text:");
        auto* label = labelled<wxStaticText>(d, "The following text:");
        EXPECT_FALSE(field->IsShown());
        EXPECT_FALSE(label->IsShown());
        choose(named<wxChoice>(d, "Run when the active window title:"), 4);
        EXPECT_TRUE(field->IsShown() && label->IsShown());
        EXPECT_EQ(field->GetValue(), "Mail");
    });
    EXPECT_EQ(params_of(run), R"({"comparison":"ends_with","text":"Mail"})");

    const RoutineItem usage{{"type", "system_usage"}, {"params", {{"use_duration", true}}}};
    run_editor("system_usage", &usage, [](wxDialog& d) {
        auto* seconds = named<wxSpinCtrl>(d, "For at least:");
        auto* unit = labelled<wxStaticText>(d, "seconds");
        EXPECT_TRUE(seconds->IsEnabled() && unit->IsEnabled());
        tick(labelled<wxCheckBox>(d, "Only trigger if condition persists"), false);
        EXPECT_FALSE(seconds->IsEnabled() || unit->IsEnabled() || labelled<wxStaticText>(d, "For at least:")->IsEnabled());
    }, wxID_CANCEL);
}

TEST(SystemConditionEditors, UnreadableStoredNumbersOpenAsTheirDefaultsAndSaySo) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* type;
        const char* stored;
        const char* params;
    };
    const Case cases[] = {
        {"battery_level", R"({"comparison":"equal_to","value":"half"})", R"({"comparison":"equal_to","value":30})"},
        {"user_idle", R"({"seconds":null})", R"({"seconds":300})"},
        {"system_usage", R"({"value":90,"duration_seconds":"1.5"})",
         R"({"resource":"cpu","comparison":"greater_than","value":90,"use_duration":false,"duration_seconds":30})"},
    };
    for (const Case& c : cases) {
        const RoutineItem stored = item(c.type, c.stored);
        const EditorRun run = run_editor(c.type, &stored, [](wxDialog& d) { labelled<wxStaticText>(d, UNREADABLE_NOTICE); });
        EXPECT_EQ(params_of(run), Params::parse(c.params).dump()) << c.type;
    }
}
