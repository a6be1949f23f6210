// What every editor shares: an item opened and confirmed unchanged comes back byte for byte,
// keys it does not write are dropped, and a value changed by hand in the routine file opens
// the editor with its default and says so instead of failing.
#include <memory>

#include <gtest/gtest.h>

#include "editor_form.h"
#include "fake_key_listener.h"
#include "routines/environment.h"
#include "ui/routines/messaging_and_input_editors.h"

using namespace orvane;
using orvane::testing::EditorForm;
using orvane::testing::J;
using orvane::testing::run_editor;
namespace editors = ui::routine_editors;

namespace {

// Opens editors on stored params through run_editor, which hands the open dialog to a callback as
// an EditorForm, answers OK unless told otherwise, and returns the new params with any messages.
// The tests then compare JSON dumps. Since these objects keep their insertion order, a dump also
// fixes the order of the keys and whether a value is a number or a text. This constant must match
// the notice in the dialog word for word, because says() looks for a label with exactly this text.
const std::string kNotice = "Some saved values of this item could not be read, so their defaults are shown.";

// Supplies what the editors take from their surroundings: a fake key listener and a list of event
// types. Both are set through global functions and outlast a test, so TearDown puts empty ones
// back.
class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        routines::Environment env;
        env.key_listener = std::make_shared<platform::FakeKeyListenerFacility>();
        routines::set_environment(env);
        // The first function answers at once with a list, so the second, which would look the
        // types up in the background, can stay empty. The list must hold each type the rows below
        // store, since a stored type missing from it is replaced by the any-type entry.
        editors::set_event_type_source(
            {[](int, const std::string&) { return std::optional<std::vector<std::string>>({"Observance", "Holiday"}); },
             {}});
    }
    void TearDown() override {
        routines::set_environment({});
        editors::set_event_type_source({});
    }
};

TEST_F(EditorsTest, StoredItemsComeBackUnchanged) {
    ORVANE_REQUIRE_GUI();
    // The rows favour values an editor might be tempted to tidy: outer spaces, line breaks, empty
    // texts, and numbers kept as text such as "10" beside "abc". Some keep a value their current
    // choice does not use, like the custom address under the default server or the expected value
    // under is_empty. Others, like the control_window rows, hold just the keys that belong to
    // their operation.
    struct Case {
        const char* type;
        const char* params;
    } cases[] = {
        {"event_occurs", R"({"trigger_offset":-3,"trigger_unit":"weeks","name_filter":" Eid ","type_filter":"Observance"})"},
        {"event_occurs", R"({"trigger_offset":0,"trigger_unit":"months","name_filter":"","type_filter":""})"},
        {"event_occurs", R"({"trigger_offset":365,"trigger_unit":"days","name_filter":"x","type_filter":"Holiday"})"},
        {"send_to_phone", R"({"server_type":"custom","custom_server_url":"https://push.example","topic":"t1","title":"","message":"a\nb"})"},
        {"send_to_phone", R"({"server_type":"default","custom_server_url":"https://old.example","topic":"x","title":" T ","message":""})"},
        {"smart_lookup", R"({"query":" {{clipboard}} ","output_handler":"variable","output_variable_name":"word_1"})"},
        {"smart_lookup", R"({"query":"","output_handler":"copy"})"},
        {"type_text", R"({"text":"  two\nlines {{clipboard}} "})"},
        {"control_window", R"({"target_type":"specific","title_text":" Zoom","process_name":"","operation":"move_resize","x":"10","y":"-5","w":"abc","h":""})"},
        {"control_window", R"({"target_type":"active_window","operation":"set_always_on_top","state":false})"},
        {"control_window", R"({"target_type":"active_window","operation":"set_always_on_top","state":true})"},
        {"control_window", R"({"target_type":"active_window","operation":"set_transparency","percent":40})"},
        {"control_window", R"({"target_type":"specific","title_text":"","process_name":"zoom.exe","operation":"close"})"},
        {"modify_variable", R"({"variable_name":"Counter","operation":"decrement","value":" 5 "})"},
        {"modify_variable", R"({"variable_name":"log","operation":"prepend","value":""})"},
        {"set_variable", R"({"variable_name":"_","variable_value":"a\n{{variable:x}}"})"},
        {"variable_matches", R"({"variable_name":"v","comparison":"is_empty","expected_value":"left"})"},
        {"variable_matches", R"({"variable_name":"n","comparison":"is_number_less_than","expected_value":"-1e2"})"},
        {"global_hotkey", R"({"ctrl":true,"alt":false,"shift":true,"win":false,"key":"f20"})"},
        {"global_hotkey", R"({"ctrl":false,"alt":false,"shift":false,"win":true,"key":"+"})"},
        {"close_application", R"({"process_name":"Zoom.exe"})"},
        {"monitor_clipboard", R"({"criteria":"contains","value":" Foo "})"},
        {"monitor_clipboard", R"({"criteria":"is_url","value":""})"},
        {"send_keys_to_window", R"({"title_text":"Zoom","process_name":"zoom.exe","keys":["alt","","a"]})"},
        {"time", R"({"comparison":"before","value":"07:05"})"},
        {"time", R"({"comparison":"after","value":"23:59"})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor(c.type, J(c.params), [](EditorForm& form) {
            EXPECT_FALSE(form.says(kNotice));
            // Has to be checked inside the callback, while the dialog and its controls still
            // exist.
            EXPECT_EQ(form.unnamed_controls(), std::vector<std::string>());
        });
        ASSERT_TRUE(run.params) << c.params;
        // Both sides are dumped by the same library, so spacing in the row does not matter, but
        // key order, value types and every character do.
        EXPECT_EQ(run.params->dump(), J(c.params).dump()) << c.type;
        EXPECT_TRUE(run.messages.empty()) << c.params;
    }
}

TEST_F(EditorsTest, CancelGivesNothingAndKeysNotWrittenAreDropped) {
    ORVANE_REQUIRE_GUI();
    // Either way of leaving without OK must give no item and no message box, whatever the fields
    // hold.
    for (int button : {wxID_CANCEL, wxID_CLOSE}) {
        auto run = run_editor("close_application", J(R"({"process_name":""})"), {}, button);
        EXPECT_FALSE(run.params);
        EXPECT_TRUE(run.messages.empty()) << "no check runs without OK";
    }
    // The unknown "note" is dropped, and the two known keys come back in the editor's own order:
    // comparison first, although the stored item had value first.
    auto run = run_editor("time", J(R"({"value":"08:30","note":"mine","comparison":"after"})"));
    EXPECT_EQ(run.params->dump(), R"({"comparison":"after","value":"08:30"})");

    // An item without params, or an empty record, opens with the defaults.
    const routines::RoutineItem bare = {{"type", "time"}};
    // Calls the editor directly, because run_editor always puts a "params" object into the item
    // and could not show what happens when that key is absent. This one responder answers both
    // dialogs below.
    orvane::testing::ModalResponder user;
    user.answer = [](wxDialog*) { return wxID_OK; };
    EXPECT_EQ(editors::get_item_editor_dialog(nullptr, "time", &bare)->dump(),
              R"({"type":"time","params":{"comparison":"equal_to","value":"12:00"}})");
    // There is not even a type in this item, so the type in the result comes from the argument.
    const routines::RoutineItem empty = routines::RoutineItem::object();
    EXPECT_EQ(editors::get_item_editor_dialog(nullptr, "smart_lookup", &empty)->dump(),
              R"({"type":"smart_lookup","params":{"query":"{{clipboard}}","output_handler":"speak"}})");
}

// A fault costs only the field it sits in. For example, an offset stored as the text "-3" becomes
// 0, while the unit "weeks" and the name filter "a" of the same item are kept.
TEST_F(EditorsTest, AValueChangedByHandOpensWithTheDefaultAndSaysSo) {
    ORVANE_REQUIRE_GUI();
    struct Case {
        const char* type;
        const char* params;
        // Null means OK is refused. A keys value that is a plain text, or a list with one entry
        // that is not text, opens as an empty list; even the good "alt" beside the 1 is not kept,
        // and an empty list cannot be saved.
        const char* saved;  // what OK then stores
    } cases[] = {
        {"time", R"({"comparison":"after","value":"ab:cd"})", R"({"comparison":"after","value":"12:00"})"},
        {"time", R"({"comparison":"after","value":"12:30:00"})", R"({"comparison":"after","value":"12:00"})"},
        {"time", R"({"comparison":"after","value":"1230"})", R"({"comparison":"after","value":"12:00"})"},
        {"time", R"({"comparison":"after","value":"25:70"})", R"({"comparison":"after","value":"12:00"})"},
        {"time", R"({"comparison":"before","value":1230})", R"({"comparison":"before","value":"12:00"})"},
        {"time", R"({"comparison":7,"value":"07:30"})", R"({"comparison":"equal_to","value":"07:30"})"},
        {"event_occurs", R"({"trigger_offset":"-3","trigger_unit":"weeks","name_filter":"a","type_filter":""})",
         R"({"trigger_offset":0,"trigger_unit":"weeks","name_filter":"a","type_filter":""})"},
        {"type_text", R"({"text":["a"]})", R"({"text":""})"},
        {"global_hotkey", R"({"ctrl":"yes","alt":true,"key":"a"})", R"({"ctrl":false,"alt":true,"shift":false,"win":false,"key":"a"})"},
        {"send_keys_to_window", R"({"title_text":"Zoom","keys":"alt, a"})", nullptr},
        {"send_keys_to_window", R"({"title_text":"Zoom","keys":["alt",1]})", nullptr},
        {"control_window", R"({"target_type":"active_window","operation":"set_transparency","percent":"40"})",
         R"({"target_type":"active_window","operation":"set_transparency","percent":100})"},
        {"monitor_clipboard", R"({"criteria":"contains","value":null})", R"({"criteria":"contains","value":""})"},
    };
    for (const auto& c : cases) {
        auto run = run_editor(c.type, J(c.params), [](EditorForm& form) { EXPECT_TRUE(form.says(kNotice)); });
        if (c.saved) {
            ASSERT_TRUE(run.params) << c.params;
            EXPECT_EQ(run.params->dump(), J(c.saved).dump()) << c.params;
        } else {
            EXPECT_FALSE(run.params) << c.params;
            EXPECT_EQ(run.messages, std::vector<std::string>{"You must specify at least one key to send."});
        }
        // Message boxes are not counted here, so this shows that a refusal does not open the
        // editor a second time.
        EXPECT_EQ(run.dialogs, 1) << c.params;
    }
    // A number where a text belongs is read as its text; a missing key is no fault.
    auto run = run_editor("close_application", J(R"({"process_name":42})"),
                          [](EditorForm& form) { EXPECT_FALSE(form.says(kNotice)); });
    // The number 42 is read as "42", and the missing ".exe" is then added on saving.
    EXPECT_EQ(run.params->dump(), R"({"process_name":"42.exe"})");
    run = run_editor("time", J(R"({"comparison":"after"})"), [](EditorForm& form) { EXPECT_FALSE(form.says(kNotice)); });
    EXPECT_EQ(run.params->dump(), R"({"comparison":"after","value":"12:00"})");
}

}  // namespace
