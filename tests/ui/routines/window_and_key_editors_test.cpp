// The editors of the window-control, close-application and keystroke actions and the hotkey
// condition.
#include <memory>

#include <gtest/gtest.h>

#include "editor_form.h"
#include "fake_key_listener.h"
#include "keyboard/keypress.h"
#include "platform/key_listener.h"
#include "routines/environment.h"
#include "routines/hotkey_service.h"
#include "test_env.h"
#include "ui/routines/messaging_and_input_editors.h"

using namespace orvane;
using orvane::testing::EditorForm;
using orvane::testing::J;
using orvane::testing::outcome;
using orvane::testing::run_editor;
namespace editors = ui::routine_editors;

namespace {

const char* const kTitle = "Window with title containing:";
const char* const kProcess = "OR window from process name:";

TEST(ControlWindowEditor, OnlyTheShownPartsAreWritten) {
    ORVANE_REQUIRE_GUI();
    const std::string kNeedTarget = "For a specific window target, you must provide a title or process name.";
    struct Case {
        const char* stored;
        std::function<void(EditorForm&)> fill;
        std::string result;
    } cases[] = {
        {nullptr,
         [](EditorForm& f) {
             EXPECT_EQ(f.picked("target_type"), "The Currently Active Window");
             EXPECT_EQ(f.picked("Operation:"), "Minimize");
             for (const char* hidden : {kTitle, "X:", "always_on_top", "transparency"}) EXPECT_FALSE(f.shown(hidden)) << hidden;
             EXPECT_EQ(f.picked("always_on_top"), "On");
             EXPECT_EQ(f.find<wxSlider>("transparency")->GetValue(), 100);
             f.pick("Operation:", "Move / Resize");
             EXPECT_TRUE(f.shown("X:"));
             EXPECT_EQ(f.text("X:") + f.text("Height:"), "");
             f.type("Width:", "wide");
         },
         R"({"target_type":"active_window","operation":"move_resize","x":"","y":"","w":"wide","h":""})"},
        {R"({"operation":"maximize"})",
         [](EditorForm& f) {
             EXPECT_EQ(f.picked("target_type"), "A Specific Window");
             EXPECT_TRUE(f.shown(kTitle));
             f.type(kProcess, "zoom.exe");
             f.pick("Operation:", "Move / Resize");
         },
         R"({"target_type":"specific","title_text":"","process_name":"zoom.exe","operation":"move_resize","x":"0","y":"0","w":"800","h":"600"})"},
        {R"({"target_type":"specific","operation":"close"})", [](EditorForm&) {}, kNeedTarget},
        {R"({"target_type":"specific","operation":"close"})", [](EditorForm& f) { f.type(kTitle, "  "); },
         R"({"target_type":"specific","title_text":"  ","process_name":"","operation":"close"})"},
        {R"({"target_type":"window","title_text":"hidden","operation":"explode"})",
         [](EditorForm& f) { EXPECT_EQ(f.picked("Operation:"), "Minimize"); },
         R"({"target_type":"active_window","operation":"minimize"})"},
        {R"({"target_type":"active_window","operation":"set_always_on_top"})",
         [](EditorForm& f) { EXPECT_TRUE(f.shown("always_on_top")); },
         R"({"target_type":"active_window","operation":"set_always_on_top","state":false})"},
        {R"({"target_type":"active_window","operation":"set_transparency","x":"5"})",
         [](EditorForm& f) {
             EXPECT_TRUE(f.shown("transparency"));
             f.find<wxSlider>("transparency")->SetValue(0);
         },
         R"({"target_type":"active_window","operation":"set_transparency","percent":10})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor("control_window", c.stored ? std::optional(J(c.stored)) : std::nullopt, c.fill);
        EXPECT_EQ(outcome(run), c.result) << (c.stored ? c.stored : "new");
    }
}

TEST(CloseApplicationEditor, ABareNameGetsItsEnding) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* typed;
        std::string result;
    } cases[] = {
        {"notepad", R"({"process_name":"notepad.exe"})"},   {"Zoom", R"({"process_name":"Zoom.exe"})"},
        {"  spotify  ", R"({"process_name":"spotify.exe"})"}, {"chrome.exe", R"({"process_name":"chrome.exe"})"},
        {"notepad.EXE", R"({"process_name":"notepad.EXE"})"}, {"my.app", R"({"process_name":"my.app"})"},
        {"notepad.", R"({"process_name":"notepad."})"},       {"", "You must enter a process name."},
        {"   ", "You must enter a process name."},
    };
    for (const auto& c : cases) {
        auto run = run_editor("close_application", std::nullopt,
                              [&](EditorForm& f) { f.type("Enter the process name to close:", c.typed); });
        EXPECT_EQ(outcome(run), c.result) << "'" << c.typed << "'";
    }
}

TEST(SendKeysEditor, KeysAreSplitAtCommasOnly) {
    ORVANE_REQUIRE_GUI();
    const std::string kNeedWindow = "You must specify a window title or a process name.";
    const std::string kNeedKey = "You must specify at least one key to send.";
    struct Case {
        const char* title;
        const char* process;
        const char* keys;
        std::string result;
    } cases[] = {
        {" Zoom ", "", "alt, a", R"({"title_text":"Zoom","process_name":"","keys":["alt","a"]})"},
        {"", "Zoom", "ALT, A", R"({"title_text":"","process_name":"Zoom","keys":["alt","a"]})"},
        {"x", "Zoom.exe", "ctrl+shift, {{Clipboard}}", R"({"title_text":"x","process_name":"Zoom.exe","keys":["ctrl+shift","{{clipboard}}"]})"},
        {"x", "", "alt,,a", R"({"title_text":"x","process_name":"","keys":["alt","","a"]})"},
        {"x", "", "a,", R"({"title_text":"x","process_name":"","keys":["a",""]})"},
        {"x", "", ",a", kNeedKey},
        {"x", "", "  ", kNeedKey},
        {"", "  ", "", kNeedWindow},
    };
    for (const auto& c : cases) {
        auto run = run_editor("send_keys_to_window", std::nullopt, [&](EditorForm& f) {
            f.type("Find window with title containing:", c.title);
            f.type("OR find window from process name (e.g., Zoom.exe):", c.process);
            f.type("Enter keys, separated by commas (e.g., alt, a):", c.keys);
        });
        EXPECT_EQ(outcome(run), c.result) << "'" << c.keys << "'";
    }
    run_editor("send_keys_to_window", J(R"({"title_text":"Zoom","keys":["alt","a"]})"), [](EditorForm& f) {
        EXPECT_EQ(f.text("Enter keys, separated by commas (e.g., alt, a):"), "alt, a");
    });
}

class HotkeyEditorTest : public ::testing::Test {
protected:
    // The editor run on a new condition with the modifiers ticked as given and the key typed.
    orvane::testing::EditorRun press_in_editor(bool ctrl, bool alt, bool shift, bool win, const std::string& key) {
        return run_editor("global_hotkey", std::nullopt, [&](EditorForm& f) {
            f.check("Ctrl", ctrl);
            f.check("Alt", alt);
            f.check("Shift", shift);
            f.check("Win", win);
            f.type("Enter a single letter, number, or function key (e.g., a, 1, f1):", key);
        });
    }
    void SetUp() override {
        routines::Environment env;
        env.key_listener = keys;
        routines::set_environment(env);
        keypress::load_hotkeys(true);  // this test's own keys.cfg
    }
    void TearDown() override { routines::set_environment({}); }
    orvane::testing::TempHome home;
    std::shared_ptr<platform::FakeKeyListenerFacility> keys = std::make_shared<platform::FakeKeyListenerFacility>();
};

TEST_F(HotkeyEditorTest, TheMainKeyIsOneCharacterOrAFunctionKeyThatCanFire) {
    ORVANE_REQUIRE_GUI();
    const std::string kInvalid = "Invalid main key. Please use a single letter/number or a function key like 'f1'.";
    const std::string kEmpty = "You must specify a main key.";
    struct Case {
        const char* typed;
        std::string result;  // the stored key, or the refusal
    } cases[] = {
        {"F5", "f5"},   {" A ", "a"},     {"f1 ", "f1"},   {"f12", "f12"}, {"f20", "f20"}, {"f22", "f22"},
        {"+", "+"},     {"\u00c9", "\u00e9"}, {"f13", "f13"}, {"f19", "f19"}, {"f0", kInvalid},
        {"f30", kInvalid}, {"f92", kInvalid}, {"f123", kInvalid}, {"f05", kInvalid}, {"<f5>", kInvalid},
        {"ab", kInvalid}, {"", kEmpty},     {"   ", kEmpty},
    };
    for (const auto& c : cases) {
        auto run = run_editor("global_hotkey", std::nullopt, [&](EditorForm& f) {
            f.check("Ctrl", true);
            f.check("Alt", true);
            f.type("Enter a single letter, number, or function key (e.g., a, 1, f1):", c.typed);
        });
        if (run.params)
            EXPECT_EQ(run.params->dump(),
                      (routines::Params{{"ctrl", true}, {"alt", true}, {"shift", false}, {"win", false}, {"key", c.result}}.dump()))
                << c.typed;
        else
            EXPECT_EQ(outcome(run), c.result) << "'" << c.typed << "'";
    }
    auto run = run_editor("global_hotkey", J(R"({"key":"F1","win":true})"), [](EditorForm& f) {
        EXPECT_EQ(f.text("Enter a single letter, number, or function key (e.g., a, 1, f1):"), "F1");
    });
    EXPECT_EQ(outcome(run), R"({"ctrl":false,"alt":false,"shift":false,"win":true,"key":"f1"})");
}

TEST_F(HotkeyEditorTest, AcceptedFunctionKeysAreExactlyThoseTheListenerRegisters) {
    // The hotkey service turns a stored key into a combination; a function key the editor
    // accepts must come out of it as that function key, and one it refuses must not.
    for (int n = 0; n <= 99; ++n) {
        const std::string key = "f" + std::to_string(n);
        const auto combination = platform::parse_key_combination(hotkey_manager::_build_hotkey_string({{"key", key}}));
        EXPECT_EQ(editors::is_hotkey_function_key(key), combination && combination->function_key == n) << key;
    }
}

TEST_F(HotkeyEditorTest, AHotkeyOfTheProgramItselfIsRefusedNamingItsAction) {
    ORVANE_REQUIRE_GUI();
    keypress::HotkeyMap table = keypress::DEFAULT_HOTKEYS();
    table["speak_current_time"].push_back({"Global: Speak the Time", "F8", std::vector<std::string>{"ALT"}, "global"});
    ASSERT_TRUE(keypress::save_hotkeys(table));
    const struct {
        bool ctrl, alt, shift, win;
        const char* key;
        const char* held_by;  // nothing: accepted
    } cases[] = {
        {true, false, true, true, "h", "Global: Show/Hide Main Window"},
        {true, false, true, true, "D", "Global: Run Daily Snapshot"},
        {false, true, false, false, "f8", "Global: Speak the Time"},
        {true, true, true, true, "h", nullptr},
        {true, false, false, false, "c", nullptr},  // the program's key inside its own window only
        {false, true, false, false, "f9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto run = press_in_editor(c.ctrl, c.alt, c.shift, c.win, c.key);
        if (!c.held_by) {
            EXPECT_TRUE(run.params.has_value()) << outcome(run);
            continue;
        }
        EXPECT_FALSE(run.params);
        EXPECT_EQ(run.titles, (std::vector<std::string>{"Edit Global Hotkey Condition", "Hotkey in Use"}));
        auto combo = keypress::hotkey_data_to_string(
            {std::nullopt, keypress::validate_and_normalize_key_string(c.key),
             c.alt ? std::vector<std::string>{"ALT"} : std::vector<std::string>{"CTRL", "SHIFT", "WIN"}, "global"});
        EXPECT_EQ(outcome(run), "The hotkey " + combo + " is already used by " + c.held_by +
                                    ". Choose another key, or change the hotkey of " + c.held_by + " first.");
    }
}

TEST_F(HotkeyEditorTest, AKeyThatIsTypedAloneOrThatTheLayoutLacksIsRefused) {
    ORVANE_REQUIRE_GUI();
    const std::string kTyped = "A routine hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without one, the "
                               "routine would run whenever the key is typed; only F13 to F24 can stand alone.";
    const struct {
        bool ctrl, alt, shift, win;
        const char* key;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {false, false, false, false, "m", kTyped},  {false, false, true, false, "m", kTyped},
        {false, false, true, false, "f5", kTyped},  {false, false, false, false, "f20", ""},
        {false, false, true, false, "f22", ""},     {true, false, false, false, "m", ""},
        {false, true, true, false, "m", ""},        {false, false, false, true, "m", ""},
        {true, false, false, false, "q", "The key 'q' cannot be a hotkey: no key of this keyboard layout types it. "
                                         "Choose another key."},
    };
    keys->unpressable = {'q'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto run = press_in_editor(c.ctrl, c.alt, c.shift, c.win, c.key);
        if (c.refusal.empty())
            EXPECT_TRUE(run.params.has_value()) << outcome(run);
        else
            EXPECT_EQ(outcome(run), c.refusal);
    }
}

TEST_F(HotkeyEditorTest, TheRefusalNamesOnlyTheLoneKeysThisKeyboardHas) {
    ORVANE_REQUIRE_GUI();
    const std::string needs = "A routine hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without one, the "
                              "routine would run whenever the key is typed";
    for (int n = 13; n <= 24; ++n)
        if (n != 13 && n != 14 && n != 20) keys->missing_function_keys.insert(n);
    EXPECT_EQ(outcome(press_in_editor(false, false, false, false, "m")),
              needs + "; only F13, F14 and F20 can stand alone.");
    EXPECT_EQ(outcome(press_in_editor(false, false, false, false, "f21")),
              "The key 'f21' cannot be a hotkey: this keyboard layout has no F21 key. Choose another key.");
    EXPECT_TRUE(press_in_editor(false, false, false, false, "f14").params.has_value());
    keys->missing_function_keys = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    EXPECT_EQ(outcome(press_in_editor(false, false, false, false, "m")), needs + ".");
}

TEST_F(HotkeyEditorTest, WithoutAKeyListenerOnlyTheErrorIsShown) {
    ORVANE_REQUIRE_GUI();
    keys->present = false;
    auto run = run_editor("global_hotkey", std::nullopt);
    EXPECT_FALSE(run.params);
    EXPECT_EQ(run.dialogs, 0);
    EXPECT_EQ(run.titles, std::vector<std::string>{"Error"});
}

}  // namespace
