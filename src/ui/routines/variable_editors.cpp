// The actions that set or change a routine variable, and the condition that tests one.
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "routines/variables.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/routines/editor_controls.h"
#include "ui/routines/messaging_and_input_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// Asks the routines' own number reader, so that the editor and that code agree on what a number
// is.
bool is_number(const std::string& text) { return routines::read_number(text).has_value(); }

}  // namespace

// Increment and decrement need a number, append and prepend take any text; the caption of the
// value field and the check on saving both follow the chosen operation.
std::optional<Params> edit_modify_variable(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Modify Variable Action", wxSize(500, 300));
    const auto& _ = frame._;
    const KeyTable operations(_, {{"increment", "Increment by (for numbers)"},
                                  {"decrement", "Decrement by (for numbers)"},
                                  {"append", "Append text (add to end)"},
                                  {"prepend", "Prepend text (add to start)"}});
    wxTextCtrl* name = add_text_field(frame, frame.sizer(), "Variable to Modify:");
    wxChoice* operation = add_choice(frame, frame.sizer(), "Operation:", operations);
    wxStaticText* value_label = nullptr;
    // The caption is asked back through value_label because its wording changes with the
    // operation.
    wxTextCtrl* value = add_text_field(frame, frame.sizer(), "Value:", "", false, 0, &value_label);

    StoredParams stored(params);
    // For a new action the fields stay as they were made. The "1" below is therefore no default
    // for new actions: it fills in only for a stored record that lacks a "value".
    if (stored.given()) {
        name->ChangeValue(W(stored.text("variable_name", "")));
        value->ChangeValue(W(stored.text("value", "1")));
        operations.select(operation, stored.key("operation", "increment"));
    }
    // The caption and the spoken name are separate, so both are set; with SetLabel alone a screen
    // reader could go on saying the earlier wording. The two wordings differ in length, hence the
    // Layout().
    auto on_op_change = [&] {
        const std::string key = operations.key_of(operation);
        const wxString label = W(_(key == "increment" || key == "decrement" ? "Amount (must be a number):" : "Text to add:"));
        value_label->SetLabel(label);
        set_accessible_name(value, label);
        frame.panel()->Layout();
    };
    operation->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { on_op_change(); });
    // Run once before the dialog opens, so that the wording fits a stored "append" from the start
    // and not only after the user picks something.
    on_op_change();
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        // The name is checked before the value, so with both wrong the user hears of the name
        // first.
        const auto variable = checked_variable_name(frame, name);
        if (!variable) return std::nullopt;
        const std::string key = operations.key_of(operation);
        const std::string amount = value_of(value);
        // "abc" is refused for "increment" but accepted for "append". An operation added to the
        // table passes unchecked and gets the "Text to add:" caption unless it is named both here
        // and in on_op_change.
        if ((key == "increment" || key == "decrement") && !is_number(amount)) {
            frame.refuse("For increment/decrement, the value must be a valid number.");
            return std::nullopt;
        }
        Params out = Params::object();
        out["variable_name"] = *variable;
        out["operation"] = key;
        // Stored as the text typed, even for the numeric operations: an amount of 5 is saved as
        // "5", not as a number.
        out["value"] = amount;
        return out;
    });
}

// Only the variable's name is checked; the value may be empty or of any form.
std::optional<Params> edit_set_variable(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Set Variable Action", wxSize(500, 300));
    wxTextCtrl* name = add_text_field(frame, frame.sizer(), "Variable Name (no spaces or special characters):");
    frame.sizer()->Add(new_note(frame, frame.panel(), "Example: MeetingMode, ActiveProject, Counter"), 0,
                       wxLEFT | wxRIGHT | wxBOTTOM, 5);
    wxTextCtrl* value = add_text_field(frame, frame.sizer(), "Set Value to (placeholders like {{clipboard}} are supported):",
                                       "", true, 1);
    StoredParams stored(params);
    if (stored.given()) {
        name->ChangeValue(W(stored.text("variable_name", "")));
        value->ChangeValue(W(stored.text("variable_value", "")));
    }
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        const auto variable = checked_variable_name(frame, name);
        if (!variable) return std::nullopt;
        Params out = Params::object();
        out["variable_name"] = *variable;
        // Placeholders are not filled in here: the text goes into the params as the field gives
        // it.
        out["variable_value"] = value_of(value);
        return out;
    });
}

// The value row is hidden for the two comparisons that look only at whether the variable has a
// value, and the three numeric ones demand a number in it.
std::optional<Params> edit_variable_matches(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Variable Matches Condition", wxSize(500, 350));
    const auto& _ = frame._;
    const KeyTable comparisons(_, {{"is_exactly", "is exactly"},
                                   {"is_not", "is not"},
                                   {"contains", "contains"},
                                   {"does_not_contain", "does not contain"},
                                   {"starts_with", "starts with"},
                                   {"ends_with", "ends with"},
                                   {"is_empty", "is empty (or does not exist)"},
                                   {"is_not_empty", "is not empty (exists and has value)"},
                                   {"is_number_greater_than", "is a number and is greater than"},
                                   {"is_number_less_than", "is a number and is less than"},
                                   {"is_number_equal_to", "is a number and is equal to"}});
    wxTextCtrl* name = add_text_field(frame, frame.sizer(), "Run when variable:");
    wxChoice* comparison = add_choice(frame, frame.sizer(), "Comparison:", comparisons);
    // The caption and its field get a sizer of their own, so that a single Show() call hides or
    // brings back both.
    auto* expected_row = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* expected = add_text_field(frame, expected_row, "The following value:");
    frame.sizer()->Add(expected_row, 0, wxEXPAND);

    StoredParams stored(params);
    if (stored.given()) {
        name->ChangeValue(W(stored.text("variable_name", "")));
        expected->ChangeValue(W(stored.text("expected_value", "")));
        comparisons.select(comparison, stored.key("comparison", "is_exactly"));
    }
    auto on_comp_change = [&] {
        const std::string key = comparisons.key_of(comparison);
        // The sizer entry is switched here, not the single controls, which is why the keyboard
        // order is renewed for the whole panel below.
        frame.sizer()->Show(expected_row, key != "is_empty" && key != "is_not_empty", true);
        renew_keyboard_order(frame.panel());
        frame.panel()->Layout();
    };
    comparison->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { on_comp_change(); });
    // Needed once before opening, so that a stored "is_empty" does not show a value row it has no
    // use for.
    on_comp_change();
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        const auto variable = checked_variable_name(frame, name);
        if (!variable) return std::nullopt;
        const std::string key = comparisons.key_of(comparison);
        const std::string expected_value = value_of(expected);
        // The prefix covers the three numeric keys and leaves out "is_not" and "is_not_empty". A
        // new key that starts with "is_number" gets this check by its name alone. For the other
        // comparisons any value passes, an empty one included.
        if (key.starts_with("is_number") && !is_number(expected_value)) {
            frame.refuse("For numeric comparisons, the value must be a valid number (e.g., 10 or 3.14).");
            return std::nullopt;
        }
        Params out = Params::object();
        out["variable_name"] = *variable;
        out["comparison"] = key;
        // Saved for "is_empty" and "is_not_empty" too, with whatever the hidden field still holds,
        // so that a later switch to another comparison finds it again.
        out["expected_value"] = expected_value;
        return out;
    });
}

}  // namespace orvane::ui::routine_editors
