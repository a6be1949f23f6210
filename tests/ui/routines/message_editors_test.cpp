// The editors of the phone notification, the smart lookup and the typed text.
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "editor_form.h"
#include "speech_transcript.h"
#include "ui/routines/messaging_and_input_editors.h"

using namespace orvane;
using orvane::testing::EditorForm;
using orvane::testing::J;
using orvane::testing::run_editor;
namespace editors = ui::routine_editors;

namespace {

// The tests find fields by their visible label, so a label reworded in the editor has to be
// changed here as well.
const char* const kUrl = "Your Custom Server URL:";
const char* const kTopic = "Topic Name (a secret name for your channel):";

TEST(PhoneEditor, ServerTopicAndContent) {
    ORVANE_REQUIRE_GUI();
    // In the third row the topic is empty too, yet only the URL is reported, so the URL is checked
    // first. The fourth row shows both fields trimmed: "  mine  " is saved as "mine". In the
    // fifth, the stored type "ntfy" is saved as "default", the missing URL becomes an empty string
    // and the line break in the message survives.
    struct Case {
        const char* stored;
        bool custom;        // pick "Custom Server"
        const char* url;    // typed when not null
        const char* topic;  // typed when not null
        const char* saved;  // null: refused
        const char* message;
    } cases[] = {
        {nullptr, false, nullptr, nullptr, nullptr, "Topic Name is required."},
        {nullptr, false, nullptr, "   ", nullptr, "Topic Name is required."},
        {nullptr, true, "  ", nullptr, nullptr, "You must enter a URL for the custom server."},
        {nullptr, true, " https://push.example/ ", "  mine  ",
         R"({"server_type":"custom","custom_server_url":"https://push.example/","topic":"mine","title":"","message":""})", ""},
        {R"({"server_type":"ntfy","topic":"t","title":"Hi","message":"one\ntwo"})", false, nullptr, nullptr,
         R"({"server_type":"default","custom_server_url":"","topic":"t","title":"Hi","message":"one\ntwo"})", ""},
    };
    for (const auto& c : cases) {
        auto run = run_editor("send_to_phone", c.stored ? std::optional(J(c.stored)) : std::nullopt, [&](EditorForm& form) {
            EXPECT_TRUE(form.radio_with("Default Server (ntfy.sh)"));
            // A new action and the stored "ntfy" one both open on the default server, so the URL
            // field starts hidden in every row.
            EXPECT_FALSE(form.shown(kUrl));
            if (c.custom) form.pick_entry("Custom Server");
            EXPECT_EQ(form.shown(kUrl), c.custom);
            if (c.url) form.type(kUrl, c.url);
            if (c.topic) form.type(kTopic, c.topic);
        });
        if (c.saved) {
            // ASSERT leaves the test on failure, so an empty result is not dereferenced on the
            // next line.
            ASSERT_TRUE(run.params) << c.saved;
            EXPECT_EQ(run.params->dump(), J(c.saved).dump());
            EXPECT_TRUE(run.messages.empty());
        } else {
            EXPECT_FALSE(run.params);
            EXPECT_EQ(run.messages, std::vector<std::string>{c.message});
            EXPECT_EQ(run.titles.back(), "Input Error");
        }
    }
}

TEST(PhoneEditor, AHiddenCustomUrlIsKeptAndAStoredOneIsShown) {
    ORVANE_REQUIRE_GUI();
    auto run = run_editor("send_to_phone", std::nullopt, [](EditorForm& form) {
        form.pick_entry("Custom Server");
        form.type(kUrl, "https://mine.example");
        // Going back to the default server hides the field but leaves its text, which is then
        // saved beside the type "default".
        form.pick_entry("Default Server (ntfy.sh)");
        EXPECT_FALSE(form.shown(kUrl));
        form.type(kTopic, "t");
    });
    // Comparing the dumped text also fixes the key order: server_type comes first although
    // custom_server_url would sort before it.
    EXPECT_EQ(run.params->dump(),
              R"({"server_type":"default","custom_server_url":"https://mine.example","topic":"t","title":"","message":""})");
    // Only the opened form matters here; the result of this run is not used.
    run_editor("send_to_phone", J(R"({"server_type":"custom","custom_server_url":"https://x.example","topic":"t"})"),
               [](EditorForm& form) {
                   EXPECT_TRUE(form.shown(kUrl));
                   EXPECT_EQ(form.text(kUrl), "https://x.example");
               });
}

TEST(PhoneEditor, GeneratedTopicsAreSecretAndSaidAloud) {
    ORVANE_REQUIRE_GUI();
    orvane::testing::SpeechTranscript speech;
    std::string first, second;
    run_editor("send_to_phone", J(R"({"topic":"old"})"), [&](EditorForm& form) {
        form.press("Generate Secure Topic");
        // Read after each press, because the second topic replaces the first in the same field.
        first = form.text(kTopic);
        form.press("Generate Secure Topic");
        second = form.text(kTopic);
    });
    const std::regex shape("^Orvane-Private-[A-Za-z0-9]{24}$");
    EXPECT_TRUE(std::regex_match(first, shape)) << first;
    EXPECT_TRUE(std::regex_match(second, shape)) << second;
    EXPECT_NE(first, second);
    // Two copies of the sentence, one for each press.
    EXPECT_EQ(speech.lines(), std::vector<std::string>(2, "New secure topic generated and inserted."));

    // Every one of the 62 characters turns up, and nothing else.
    std::set<char> seen;
    // The prefix "Orvane-Private-" is 15 characters long, so substr(15) leaves the 24 generated
    // ones. 200 topics give 4800 characters, about 77 for each of the 62 if they are drawn evenly,
    // so one that is missing is hardly down to chance.
    for (int i = 0; i < 200; ++i)
        for (char ch : editors::new_secure_topic().substr(15)) seen.insert(ch);
    EXPECT_EQ(seen.size(), 62u);
}

TEST(SmartLookupEditor, TheVariableNameCountsOnlyWhenSavingToAVariable) {
    ORVANE_REQUIRE_GUI();
    const char* const kName = "Variable Name to save result in:";
    // " my_var " is trimmed and accepted, while a hyphen, an inner space, an accented letter or
    // nothing but blanks is refused. A stored "variable" action without a name gets
    // "lookup_result", and its blank query is saved untrimmed. The unknown handler "shout" falls
    // back to "speak".
    struct Case {
        const char* stored;
        const char* handler;  // picked when not null
        const char* name;     // typed when not null
        const char* saved;    // null: refused
    } cases[] = {
        {nullptr, nullptr, nullptr, R"({"query":"{{clipboard}}","output_handler":"speak"})"},
        {nullptr, "Save to Variable", " my_var ", R"({"query":"{{clipboard}}","output_handler":"variable","output_variable_name":"my_var"})"},
        {nullptr, "Copy to Clipboard", "ignored", R"({"query":"{{clipboard}}","output_handler":"copy"})"},
        {R"({"query":"   ","output_handler":"variable"})", nullptr, nullptr,
         R"({"query":"   ","output_handler":"variable","output_variable_name":"lookup_result"})"},
        {R"({"query":"x","output_handler":"shout"})", nullptr, nullptr, R"({"query":"x","output_handler":"speak"})"},
        {nullptr, "Save to Variable", "a-b", nullptr},
        {nullptr, "Save to Variable", "a b", nullptr},
        {nullptr, "Save to Variable", "caf\u00e9", nullptr},
        {nullptr, "Save to Variable", "   ", nullptr},
    };
    for (const auto& c : cases) {
        auto run = run_editor("smart_lookup", c.stored ? std::optional(J(c.stored)) : std::nullopt, [&](EditorForm& form) {
            if (!c.stored) {
                EXPECT_EQ(form.text("1. Text to Look Up (e.g., a word, IP, or {{clipboard}}):"), "{{clipboard}}");
                EXPECT_EQ(form.text(kName), "");
            }
            if (c.handler) form.pick("2. How to handle the result:", c.handler);
            // Compared with what the form shows as picked, not with the row's handler: the fourth
            // row gets to "Save to Variable" from its stored params, without a pick.
            EXPECT_EQ(form.shown(kName), form.picked("2. How to handle the result:") == "Save to Variable");
            // In the "Copy to Clipboard" row this types into a hidden field, and the saved JSON
            // must then have no output_variable_name.
            if (c.name) form.type(kName, c.name);
        });
        if (c.saved) {
            ASSERT_TRUE(run.params) << c.saved;
            EXPECT_EQ(run.params->dump(), J(c.saved).dump());
        } else {
            EXPECT_FALSE(run.params) << c.name;
            EXPECT_EQ(run.messages, std::vector<std::string>{"You must provide a valid variable name."});
        }
    }
}

TEST(TypeTextEditor, ANewActionTypesNothingUntilTold) {
    ORVANE_REQUIRE_GUI();
    // Empty text is saved without complaint, unlike the phone editor's empty topic.
    EXPECT_EQ(run_editor("type_text", std::nullopt).params->dump(), R"({"text":""})");
}

}  // namespace
