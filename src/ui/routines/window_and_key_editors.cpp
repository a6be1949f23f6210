// The actions on other windows and programs, and the hotkey condition.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <wx/msgdlg.h>

#include "common/text_format.h"
#include "keyboard/keypress.h"
#include "platform/key_listener.h"
#include "routines/environment.h"
#include "routines/hotkey_service.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/routines/editor_controls.h"
#include "ui/routines/messaging_and_input_editors.h"

namespace orvane::ui::routine_editors {

// Builds the dialog for one window operation. The controls are made first, then filled from the
// stored parameters, then shown or hidden to match, and the function given to frame.run turns them
// back into parameters. That function returns nullopt after a refusal, so no incomplete action
// comes out of it.
std::optional<Params> edit_control_window(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Control Window Action", wxSize(500, 550), true);
    const auto& _ = frame._;
    wxPanel* panel = frame.panel();
    // Each row pairs the key that goes into the parameters with the text on screen, so a
    // translated label does not end up in a stored action. Row order matters: the restoring code
    // below picks "specific" by index 1.
    const KeyTable targets(_, {{"active_window", "The Currently Active Window"}, {"specific", "A Specific Window"}});
    const KeyTable operations(_, {{"minimize", "Minimize"},
                                  {"maximize", "Maximize"},
                                  {"restore", "Restore"},
                                  {"close", "Close Window"},
                                  {"move_resize", "Move / Resize"},
                                  {"set_always_on_top", "Set Always on Top"},
                                  {"set_transparency", "Set Transparency"}});
    // "on" has to stay in row 0. Restoring maps a true state to selection 0, and collecting reads
    // selection 0 back as true.
    const KeyTable on_off(_, {{"on", "On"}, {"off", "Off"}});

    wxStaticBoxSizer* target_group = frame.add_group("1. Target Window");
    wxRadioBox* target = add_radio_box(frame, target_group, "", targets, "target_type");
    // Both match fields sit in a sizer of their own, so that one Show call on it hides or shows
    // them with their labels.
    auto* criteria = new wxBoxSizer(wxVERTICAL);
    wxTextCtrl* title_text = add_text_field(frame, criteria, "Window with title containing:", "title_text");
    wxTextCtrl* process_name = add_text_field(frame, criteria, "OR window from process name:", "process_name");
    target_group->Add(criteria, 1, wxEXPAND);

    auto* operation_group = new wxStaticBoxSizer(new_group_box(panel, W(_("2. Operation"))), wxVERTICAL);
    frame.sizer()->Add(operation_group, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* operation = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, operations.texts());
    operation->SetSelection(0);
    set_accessible_name(operation, W(_("Operation:")));
    operation_group->Add(operation, 0, wxEXPAND | wxALL, 5);

    // Two rows of four cells, filled row by row. The four labels are added first and take the top
    // row, so field i lands in column i right under its label. Adding a label and its field in
    // turn would mix them up.
    auto* move_grid = new wxFlexGridSizer(2, 4, 5, 5);
    const wxString move_labels[] = {"X:", "Y:", W(_("Width:")), W(_("Height:"))};
    for (const wxString& label : move_labels) move_grid->Add(new wxStaticText(panel, wxID_ANY, label));
    wxTextCtrl* move_fields[4];
    // These names serve twice: as window names of the fields and as parameter keys when restoring
    // and collecting. The array runs parallel to move_labels, move_fields and move_defaults, so a
    // change of order has to be made in all four.
    const char* move_names[] = {"x", "y", "w", "h"};
    for (int i = 0; i < 4; ++i) {
        move_fields[i] = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, move_names[i]);
        set_accessible_name(move_fields[i], move_labels[i]);
        move_grid->Add(move_fields[i], 1, wxEXPAND);
        move_grid->AddGrowableCol(i, 1);
    }
    operation_group->Add(move_grid, 0, wxEXPAND | wxALL, 5);
    wxRadioBox* always_on_top = add_radio_box(frame, operation_group, "", on_off, "always_on_top");
    auto* fade_row = new wxBoxSizer(wxHORIZONTAL);
    fade_row->Add(new_note(frame, panel, "10%"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // The slider runs from 10 to 100 and starts at 100, so this dialog cannot store a window as
    // fully invisible.
    auto* transparency = new wxSlider(panel, wxID_ANY, 100, 10, 100, wxDefaultPosition, wxDefaultSize,
                                      wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "transparency");
    set_accessible_name(transparency, W(_("Set Transparency")));
    fade_row->Add(transparency, 1, wxEXPAND);
    fade_row->Add(new_note(frame, panel, "100%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    operation_group->Add(fade_row, 0, wxEXPAND | wxALL, 5);

    StoredParams stored(params);
    // Without stored parameters this block is skipped and a new action starts with the first
    // operation, empty fields and the slider at 100. The defaults in here, such as 800 by 600,
    // serve a stored action that lacks the value.
    if (stored.given()) {
        target->SetSelection(stored.key("target_type", "specific") == "specific" ? 1 : 0);
        title_text->ChangeValue(W(stored.text("title_text", "")));
        process_name->ChangeValue(W(stored.text("process_name", "")));
        operations.select(operation, stored.key("operation", "minimize"));
        const char* move_defaults[] = {"0", "0", "800", "600"};
        for (int i = 0; i < 4; ++i) move_fields[i]->ChangeValue(W(stored.text(move_names[i], move_defaults[i])));
        always_on_top->SetSelection(stored.flag("state", false) ? 0 : 1);
        // The clamp runs on the wide type before the cast, so a huge stored number cannot wrap
        // when narrowed to int. A stored 5 is shown as 10 and a stored 250 as 100.
        transparency->SetValue(static_cast<int>(std::clamp<long long>(stored.whole("percent", 100), 10, 100)));
    }
    // This and the next function capture the locals by reference, and so do the event handlers
    // bound below. They are valid just as long as this function runs, which covers frame.run; none
    // of them may be kept for later.
    auto on_target_type_change = [&] {
        target_group->Show(criteria, targets.key_of(target) == "specific", true);
        refit(frame);
    };
    auto on_op_change = [&] {
        const std::string key = operations.key_of(operation);
        // The three parts depend on different keys, so at most one is visible. Minimize, maximize,
        // restore and close need no further input and hide all three.
        operation_group->Show(move_grid, key == "move_resize", true);
        operation_group->Show(always_on_top, key == "set_always_on_top");
        operation_group->Show(fade_row, key == "set_transparency", true);
        refit(frame);
    };
    target->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_target_type_change(); });
    operation->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { on_op_change(); });
    // Setting a selection from code sends no event, so both functions are called once by hand.
    // Without this a restored "move_resize" would open with the wrong parts visible. They have to
    // come after the restoring block, because they read the selections.
    on_target_type_change();
    on_op_change();
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        Params out = Params::object();
        out["target_type"] = targets.key_of(target);
        // The match fields are stored for a specific window alone. Switching an action to the
        // active window therefore drops its old title and process name.
        if (out["target_type"] == "specific") {
            out["title_text"] = value_of(title_text);
            out["process_name"] = value_of(process_name);
            // One of the two fields is enough, and both may be filled.
            if (title_text->IsEmpty() && process_name->IsEmpty()) {
                frame.refuse("For a specific window target, you must provide a title or process name.");
                return std::nullopt;
            }
        }
        const std::string key = operations.key_of(operation);
        out["operation"] = key;
        // Just the values of the chosen operation are stored, whatever the hidden controls still
        // hold. For a slider at 40 the result has operation "set_transparency" and percent 40,
        // with no state or size.
        if (key == "move_resize") {
            for (int i = 0; i < 4; ++i) out[move_names[i]] = value_of(move_fields[i]);
        } else if (key == "set_always_on_top") {
            out["state"] = always_on_top->GetSelection() == 0;
        } else if (key == "set_transparency") {
            out["percent"] = transparency->GetValue();
        }
        return out;
    });
}

// Asks for a single process name and stores it under "process_name". The name is trimmed before it
// is checked, so a field with nothing but blanks is refused.
std::optional<Params> edit_close_application(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Close Application Action", wxSize(450, 200));
    wxTextCtrl* process = add_text_field(frame, frame.sizer(), "Enter the process name to close:");
    frame.sizer()->Add(new_note(frame, frame.panel(), "Example: notepad.exe, spotify.exe, chrome.exe"), 0, wxALL, 5);
    StoredParams stored(params);
    if (stored.given()) process->ChangeValue(W(stored.text("process_name", "")));
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        std::string name = trimmed(process);
        if (name.empty()) {
            frame.refuse("You must enter a process name.");
            return std::nullopt;
        }
        // A name without a dot is taken to lack its extension: "notepad" is stored as
        // "notepad.exe". Any dot stops this, so "spotify.exe" stays as typed.
        if (name.find('.') == std::string::npos) name += ".exe";
        Params out = Params::object();
        out["process_name"] = name;
        return out;
    });
}

// Edits a list of keys and the window that gets them. The keys are one comma-separated text on
// screen and an array in the parameters; joining and splitting have to stay inverse to each other
// so that opening and confirming an action leaves its keys alone.
std::optional<Params> edit_send_keys_to_window(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Send Keystrokes to Window Action", wxSize(550, 400));
    wxStaticBoxSizer* target_group = frame.add_group("1. Target Window (fill only one)");
    wxTextCtrl* title_text = add_text_field(frame, target_group, "Find window with title containing:");
    wxTextCtrl* process_name = add_text_field(frame, target_group, "OR find window from process name (e.g., Zoom.exe):");
    wxStaticBoxSizer* keys_group = frame.add_group("2. Keystrokes to Send");
    wxTextCtrl* keys = add_text_field(frame, keys_group, "Enter keys, separated by commas (e.g., alt, a):");

    StoredParams stored(params);
    if (stored.given()) {
        title_text->ChangeValue(W(stored.text("title_text", "")));
        process_name->ChangeValue(W(stored.text("process_name", "")));
        std::string shown;
        // The separator is put before every key but the first, so "alt" and "a" are shown as "alt,
        // a". Trimming the pieces on the way back removes the added blank.
        for (const auto& key : stored.texts("keys")) shown += (shown.empty() ? "" : ", ") + key;
        keys->ChangeValue(W(shown));
    }
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        const std::string title = trimmed(title_text);
        const std::string process = trimmed(process_name);
        Params list = Params::array();
        const wxString typed = wxString::FromUTF8(trimmed(keys));
        // The '\0' switches off wxSplit's escape character, which is a backslash by default, so a
        // typed backslash reaches the list as a key. "Alt, A" gives "alt" and "a".
        for (const wxString& piece : wxSplit(typed, ',', '\0')) list.push_back(lower_case(text::trim(piece.utf8_string())));
        if (list.empty()) list.push_back("");  // wxSplit gives no piece for an empty text
        if (title.empty() && process.empty()) {
            frame.refuse("You must specify a window title or a process name.");
            return std::nullopt;
        }
        // Reading front() needs at least one element, which the empty string pushed above
        // provides. A blank field and a text that starts with a comma both have an empty first
        // piece and are refused here.
        if (list.front().get_ref<const std::string&>().empty()) {
            frame.refuse("You must specify at least one key to send.");
            return std::nullopt;
        }
        Params out = Params::object();
        out["title_text"] = title;
        out["process_name"] = process;
        out["keys"] = std::move(list);
        return out;
    });
}

// Tells whether the text is "f" plus digits and also parses as a function key. "f1" gets past the
// first test, while "f", "fx" and "f1a" do not. The test expects lower case, so callers have to
// convert "F1" first.
bool is_hotkey_function_key(const std::string& key) {
    // Decided by the same path that registers the routine's hotkey, so that the editor accepts
    // exactly the function keys that can fire.
    if (key.size() < 2 || key[0] != 'f' || key.find_first_not_of("0123456789", 1) != std::string::npos) return false;
    Params params = Params::object();
    params["key"] = key;
    auto combination = platform::parse_key_combination(hotkey_manager::_build_hotkey_string(params));
    // An empty result means the text did not parse, and a function_key of 0 means it parsed as
    // something other than a function key. Both count as no.
    return combination && combination->function_key != 0;
}

// Edits the modifiers and main key of a hotkey. The entry passes a row of checks from cheap to
// specific: present, right form, available on this keyboard layout, allowed modifiers, not taken
// by the program itself. Later checks rely on the earlier ones having passed.
std::optional<Params> edit_global_hotkey(wxWindow* parent, const std::string&, const Params* params) {
    auto listener = routines::key_listener_facility();
    // Checked before the dialog is built, since the collecting function asks the same listener
    // which keys can be pressed and does not test it for null again.
    if (!listener || !listener->available()) {
        show_editor_error(parent,
                          "The system-wide keyboard listener is not available on this desktop, so global hotkeys cannot "
                          "be used.");
        return std::nullopt;
    }
    EditorFrame frame(parent, "Edit Global Hotkey Condition", wxSize(450, 300));
    const auto& _ = frame._;
    wxPanel* panel = frame.panel();
    frame.sizer()->Add(new_note(frame, panel, "Press this key combination to trigger the routine:"), 0, wxALL, 5);
    auto* modifiers_group = new wxStaticBoxSizer(new_group_box(panel, W(_("Modifier Keys"))), wxHORIZONTAL);
    frame.sizer()->Add(modifiers_group, 0, wxEXPAND | wxALL, 10);
    // These names are the parameter keys of the check boxes with the same index, for restoring as
    // well as collecting. The labels beside them are for display.
    const char* modifier_keys[] = {"ctrl", "alt", "shift", "win"};
    const char* modifier_labels[] = {"Ctrl", "Alt", "Shift", "Win"};
    wxCheckBox* modifiers[4];
    for (int i = 0; i < 4; ++i) {
        modifiers[i] = new wxCheckBox(panel, wxID_ANY, modifier_labels[i]);
        modifiers_group->Add(modifiers[i], 1, wxALL, 5);
    }
    wxStaticBoxSizer* key_group = frame.add_group("Main Key");
    wxTextCtrl* main_key = add_text_field(frame, key_group, "Enter a single letter, number, or function key (e.g., a, 1, f1):");

    StoredParams stored(params);
    if (stored.given()) {
        for (int i = 0; i < 4; ++i) modifiers[i]->SetValue(stored.flag(modifier_keys[i], false));
        main_key->ChangeValue(W(stored.text("key", "")));
    }
    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        // Lower case is needed by is_hotkey_function_key, and it makes "A" and "a" the same stored
        // key.
        const std::string key = lower_case(trimmed(main_key));
        if (key.empty()) {
            frame.refuse("You must specify a main key.");
            return std::nullopt;
        }
        // The length is taken from the wxString, not from the UTF-8 bytes: "é" is two bytes but
        // one character and passes as a single key.
        if (wxString::FromUTF8(key).length() != 1 && !is_hotkey_function_key(key)) {
            frame.refuse("Invalid main key. Please use a single letter/number or a function key like 'f1'.");
            return std::nullopt;
        }
        // The parameters are complete before the remaining checks because those work on them: the
        // hotkey string, the shown name and the search for a holder are all made from this object.
        Params out = Params::object();
        for (int i = 0; i < 4; ++i) out[modifier_keys[i]] = modifiers[i]->GetValue();
        out["key"] = key;
        const auto combination = platform::parse_key_combination(hotkey_manager::_build_hotkey_string(out));
        // The test for an empty combination has to come first, as can_press dereferences it. Past
        // this block the code may use *combination without asking again.
        if (!combination || !listener->can_press(*combination)) {
            frame.refuse(text::format_braces(
                combination && combination->function_key
                    ? _("The key '{key}' cannot be a hotkey: this keyboard layout has no {name} key. Choose another key.")
                    : _("The key '{key}' cannot be a hotkey: no key of this keyboard layout types it. Choose another "
                        "key."),
                {{"key", key}, {"name", hotkey_manager::shown_hotkey({{"key", key}})}}));
            return std::nullopt;
        }
        if (!platform::has_hotkey_modifier(*combination)) {
            // Only the lone keys this keyboard has are offered, so the text names what the editor takes.
            const std::string lone = keypress::lone_keys_named([&](int n) {
                platform::KeyCombination f;
                f.function_key = n;
                return listener->can_press(f);
            });
            frame.refuse(lone.empty()
                             ? _("A routine hotkey needs Ctrl, Alt or Win; Shift may be added to them. Without one, "
                                 "the routine would run whenever the key is typed.")
                             : text::format_braces(_("A routine hotkey needs Ctrl, Alt or Win; Shift may be added to "
                                                     "them. Without one, the routine would run whenever the key is "
                                                     "typed; only {keys} can stand alone."),
                                                   {{"keys", lone}}));
            return std::nullopt;
        }
        // The program's own global hotkey takes the press; the routine would run beside it.
        if (auto holder = hotkey_manager::program_hotkey_holding(out)) {
            // The holder is the action that already owns this combination, and the message names
            // it so the user knows what to change. As with the refusals above, no parameters are
            // returned.
            wxMessageBox(W(text::format_braces(_("The hotkey {hotkey} is already used by {action}. Choose another key, "
                                                 "or change the hotkey of {action} first."),
                                               {{"hotkey", hotkey_manager::shown_hotkey(out)}, {"action", *holder}})),
                         W(_("Hotkey in Use")), wxOK | wxICON_ERROR, frame.panel());
            return std::nullopt;
        }
        return out;
    });
}

}  // namespace orvane::ui::routine_editors
