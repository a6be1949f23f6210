// The actions that send, look up or type a text.
#include <stdexcept>

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "common/crypto.h"
#include "common/guard.h"
#include "common/installation.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/core/wx_text.h"
#include "ui/routines/editor_controls.h"
#include "ui/routines/messaging_and_input_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// The host of the default push server, as the user is shown it.
std::string default_push_host() {
    std::string url = installation::get(installation::NTFY_SERVER_URL);
    if (auto scheme = url.find("://"); scheme != std::string::npos) url.erase(0, scheme + 3);
    return url.substr(0, url.find('/'));
}

}  // namespace

// Draws random bytes in batches and turns the usable ones into characters until the topic has its
// full length of 39. A topic is never returned half built: a failing source ends the loop with an
// exception.
std::string new_secure_topic() {
    // Rejection sampling over the system's secure random bytes: every character equally likely.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The prefix is 15 characters long, and both length checks below count on that number; with a
    // prefix of another length the random part would no longer be 24 characters.
    std::string topic = "Orvane-Private-";
    while (topic.size() < 15 + 24) {
        // On average 31 of the 32 bytes pass the check below, so one batch usually covers the 24
        // characters; if it does not, the outer loop draws another.
        auto bytes = crypto::random_bytes(32);
        if (!bytes) throw std::runtime_error("no secure random source");
        for (unsigned char b : *bytes) {
            // 248 = 4 * 62
            if (b >= 248 || topic.size() == 15 + 24) continue;
            // Byte 247 gives index 61, the last character. Byte 248 would start again at index 0
            // and, with the seven values after it, favour the letters a to h.
            topic += alphabet[b % 62];
        }
    }
    return topic;
}

// Builds the form, fills it from the stored params, then hands run a function that checks the
// fields and collects the new params. The handlers capture locals by reference, so those locals
// must live until run has returned.
std::optional<Params> edit_send_to_phone(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Send Notification to Phone Action", wxSize(550, 500), true);
    const auto& _ = frame._;
    // Kept in a local declared before the table, so the pointer handed to the table stays valid
    // for as long as the table is used.
    const std::string default_entry = text::format_braces(_("Default Server ({host})"), {{"host", default_push_host()}});
    const KeyTable servers(_, {{"default", default_entry.c_str()}, {"custom", "Custom Server"}});

    wxStaticBoxSizer* server_group = frame.add_group("1. Server");
    wxRadioBox* server = add_radio_box(frame, server_group, "", servers, "server_type");
    auto* custom_panel = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* custom_url = add_text_field(frame, custom_panel, "Your Custom Server URL:", "custom_server_url");
    server_group->Add(custom_panel, 0, wxEXPAND);

    wxStaticBoxSizer* topic_group = frame.add_group("2. Topic");
    auto* topic_row = new wxBoxSizer(wxHORIZONTAL);
    auto* topic_column = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* topic = add_text_field(frame, topic_column, "Topic Name (a secret name for your channel):", "topic");
    topic_row->Add(topic_column, 1, wxEXPAND);
    auto* generate = new wxButton(frame.panel(), wxID_ANY, W(_("Generate Secure Topic")));
    topic_row->Add(generate, 0, wxALIGN_BOTTOM | wxALL, 5);
    topic_group->Add(topic_row, 0, wxEXPAND);

    wxStaticBoxSizer* content_group = frame.add_group("3. Content");
    frame.sizer()->GetItem(content_group)->SetProportion(1);
    wxTextCtrl* title = add_text_field(frame, content_group, "Notification Title:", "title");
    wxTextCtrl* message = add_text_field(frame, content_group, "Notification Message:", "message", true, 1);

    StoredParams stored(params);
    if (stored.given()) {
        // A stored value other than "custom" selects the default server, so an unknown one still
        // leaves a valid choice.
        servers.select(server, stored.key("server_type", "default") == "custom" ? "custom" : "default");
        custom_url->ChangeValue(W(stored.text("custom_server_url", "")));
        topic->ChangeValue(W(stored.text("topic", "")));
        title->ChangeValue(W(stored.text("title", "")));
        message->ChangeValue(W(stored.text("message", "")));
    }
    // The label and the field of the custom URL sit in one sizer, so they appear and vanish
    // together.
    auto on_server_type_change = [&] {
        server_group->Show(custom_panel, servers.key_of(server) == "custom", true);
        refit(frame);
    };
    server->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_server_type_change(); });
    generate->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        // The topic generator can throw. The field is then left with its old text and nothing is
        // announced, because both happen after the topic exists.
        guard::call("routines", "Could not generate a topic", [&] {
            topic->SetValue(W(new_secure_topic()));
            nvda::speak(_("New secure topic generated and inserted."));
        });
    });
    // Called once by hand, after the stored choice is selected, because a radio box sends no event
    // for a selection set from code.
    on_server_type_change();
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        const std::string server_type = servers.key_of(server);
        const std::string url = trimmed(custom_url);
        if (server_type == "custom" && url.empty()) {
            frame.refuse("You must enter a URL for the custom server.");
            return std::nullopt;
        }
        const std::string topic_name = trimmed(topic);
        if (topic_name.empty()) {
            frame.refuse("Topic Name is required.");
            return std::nullopt;
        }
        Params out = Params::object();
        out["server_type"] = server_type;
        // Stored for the default server too, where it is not checked, so a URL typed earlier is
        // there again when the user switches back to the custom server.
        out["custom_server_url"] = url;
        out["topic"] = topic_name;
        out["title"] = value_of(title);
        out["message"] = value_of(message);
        return out;
    });
}

std::optional<Params> edit_smart_lookup(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Smart Lookup Action", wxSize(500, 380), true);
    const auto& _ = frame._;
    const KeyTable handlers(_, {{"speak", "Speak Result"},
                                {"notify", "Show Notification"},
                                {"copy", "Copy to Clipboard"},
                                {"variable", "Save to Variable"}});
    wxTextCtrl* query = add_text_field(frame, frame.sizer(), "1. Text to Look Up (e.g., a word, IP, or {{clipboard}}):");
    // What a new item starts with; a stored item without a query gets the same text below.
    query->ChangeValue("{{clipboard}}");
    wxRadioBox* handler = add_radio_box(frame, frame.sizer(), "2. How to handle the result:", handlers);
    auto* variable_panel = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* variable = add_text_field(frame, variable_panel, "Variable Name to save result in:", "output_variable_name");
    frame.sizer()->Add(variable_panel, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    StoredParams stored(params);
    if (stored.given()) {
        query->ChangeValue(W(stored.text("query", "{{clipboard}}")));
        // Only a stored item without a name is shown lookup_result; for a new item this block is
        // skipped.
        variable->ChangeValue(W(stored.text("output_variable_name", "lookup_result")));
        handlers.select(handler, stored.key("output_handler", "speak"));
    }
    auto on_handler_change = [&] {
        frame.sizer()->Show(variable_panel, handlers.key_of(handler) == "variable", true);
        refit(frame);
    };
    handler->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_handler_change(); });
    on_handler_change();
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        Params out = Params::object();
        out["query"] = value_of(query);
        out["output_handler"] = handlers.key_of(handler);
        // The variable name is checked and stored for this handler only. With the other three the
        // key is left out, so a name typed before switching away is dropped.
        if (out["output_handler"] == "variable") {
            const auto name = checked_variable_name(frame, variable, "You must provide a valid variable name.");
            if (!name) return std::nullopt;
            out["output_variable_name"] = *name;
        }
        return out;
    });
}

std::optional<Params> edit_type_text(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Type Text Action", wxSize(500, 350), true);
    wxTextCtrl* text = add_text_field(frame, frame.sizer(), "Text to type (placeholders like {{clipboard}} are supported):",
                                      "", true, 1);
    StoredParams stored(params);
    if (stored.given()) text->ChangeValue(W(stored.text("text", "")));
    stored.tell_if_unreadable(frame);
    // Nothing is checked here, so the field is simply read after run has ended; the frame, and
    // with it the field, lives until the function returns.
    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    Params out = Params::object();
    out["text"] = value_of(text);
    return out;
}

}  // namespace orvane::ui::routine_editors
