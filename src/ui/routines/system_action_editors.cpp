// The editors of the actions that act on the computer and the routines: power plan, volume,
// speech, waiting, notifications, programs, web sites, sounds and other routines.
#include <optional>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "routines/routine_store.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/routines/system_editor_controls.h"
#include "ui/routines/system_and_schedule_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// Shows one small dialog per action and turns its controls into the parameter record the routine
// stores, or returns nothing when no record was accepted. Each editor builds its controls, fills
// them from the stored values, tells the user of unreadable ones and then runs the frame. Where an
// answer can be refused, the check is handed to the frame's run and builds the record itself; the
// others read their controls after run succeeds. The power plan editor gets its plans through a
// replaceable function held here for the whole process, which PowerPlanListerOverride swaps and
// puts back.
PowerPlanLister& power_plan_lister() {
    static PowerPlanLister lister = routines::get_power_plans;
    return lister;
}

// A caption with the field below it, named after it; the field takes the spare height when
// `grows`.
wxTextCtrl* add_labelled_field(EditorFrame& frame, const std::string& caption, const std::string& text, long style = 0,
                           bool grows = false) {
    // The field gets its accessible name from the caption's text without mnemonic marks, so the
    // two cannot drift apart when the wording changes.
    auto* label = new_caption(frame, frame.panel(), caption);
    auto* field = new wxTextCtrl(frame.panel(), wxID_ANY, W(text), wxDefaultPosition, wxDefaultSize, style);
    name_control(field, label->GetLabelText());
    frame.sizer()->Add(label, 0, wxALL, 5);
    frame.sizer()->Add(field, grows ? 1 : 0, wxALL | wxEXPAND, 5);
    return field;
}

// The editors whose one text field is stored exactly as typed under `key`.
std::optional<Params> edit_one_line(wxWindow* parent, const Params* params, const std::string& title,
                                    const std::string& caption, const char* key, const char* hint = nullptr) {
    // The caller's `key` is used both to read the old text and to store the new one. The text is
    // not checked here, so an empty field is returned like any other.
    EditorFrame frame(parent, title, wxSize(500, 200));
    StoredValues stored(params);
    wxTextCtrl* field = add_labelled_field(frame, caption, stored.text(key, ""));
    if (hint) frame.sizer()->Add(new_note(frame, frame.panel(), hint), 0, wxALL, 5);
    stored.tell_if_unreadable(frame);
    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    // The inner braces are a key and its value, so this makes an object with one member, not a
    // list.
    return Params{{key, value_of(field)}};
}

// A missing name, or one that is not text, becomes "Unnamed"; an empty text stays empty. The
// toggle editor uses it both for its rows and for the names it stores, so both read the same.
std::string routine_name_of(const routines::RoutineRecord& record) {
    auto it = record.find("name");
    return it != record.end() && it->is_string() ? it->get<std::string>() : "Unnamed";
}

}  // namespace

// Keeps the lister in force until now and puts the given one in its place. The holder is shared by
// the whole process and has no lock.
PowerPlanListerOverride::PowerPlanListerOverride(PowerPlanLister lister) : previous_(power_plan_lister()) {
    power_plan_lister() = std::move(lister);
}

// Restores what was in force when this object was made, so overrides must end in reverse order:
// with B made after A, ending B brings back A's lister, and ending A then brings back the one
// before it.
PowerPlanListerOverride::~PowerPlanListerOverride() { power_plan_lister() = std::move(previous_); }

// Lets the user choose one of the system's power plans. The plans are fetched once, and row i of
// the choice is plans[i] for as long as the dialog is open.
std::optional<Params> edit_power_plan(wxWindow* parent, const std::string&, const Params* params) {
    const std::vector<routines::PowerPlan> plans = power_plan_lister()();
    // Checked before the frame is built: with nothing to choose from, the user gets the error and
    // no dialog.
    if (plans.empty()) {
        show_editor_error(parent, "Could not retrieve power plans from your system.");
        return std::nullopt;
    }
    EditorFrame frame(parent, "Edit Set Power Plan Action", wxDefaultSize);
    StoredValues stored(params);
    auto* caption = new_caption(frame, frame.panel(), "Set active power plan to:");
    wxArrayString names;
    for (const auto& plan : plans) names.Add(W(plan.name));
    auto* choice = new wxChoice(frame.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    name_control(choice, caption->GetLabelText());
    frame.sizer()->Add(caption, 0, wxALL, 5);
    frame.sizer()->Add(choice, 0, wxALL | wxEXPAND, 5);

    // Plans are told apart by position: two plans may carry the same name.
    if (params && params->contains("guid")) {
        // A stored plan that is no longer listed, or a guid that is not text, leaves no row
        // chosen, so the user has to pick one instead of having the first plan put in its place
        // unnoticed. Only a record without a guid starts on the first plan.
        const Params& guid = (*params)["guid"];
        for (size_t i = 0; i < plans.size(); ++i)
            if (guid.is_string() && guid.get<std::string>() == plans[i].id) {
                choice->SetSelection(static_cast<int>(i));
                break;
            }
    } else {
        choice->SetSelection(0);
    }

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fitted, [&]() -> std::optional<Params> {
        const int selection = choice->GetSelection();
        // With no row chosen the selection is -1, as after a stored plan was not found. The test
        // also keeps the index below within `plans`.
        if (selection < 0 || selection >= static_cast<int>(plans.size())) {
            frame.refuse("Please choose a power plan.");
            return std::nullopt;
        }
        const routines::PowerPlan& plan = plans[static_cast<size_t>(selection)];
        Params result = Params::object();
        // The guid is what this editor finds the plan by when it opens again; the name is stored
        // beside it for display and is not read back here.
        result["guid"] = plan.id;
        result["name_for_display"] = plan.name;
        return result;
    });
}

// Sets the level of the whole system or of one program. The process name matters only for the
// second target, so it is enabled, checked and stored only then.
std::optional<Params> edit_volume(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Control Volume Action", wxSize(450, 350));
    StoredValues stored(params);
    wxPanel* panel = frame.panel();
    // The order fixes the radio rows: "master" is row 0 and "app" row 1, which the SetSelection(1)
    // below relies on.
    const ShownTable targets = {{"master", "Entire System (Master Volume)"}, {"app", "Specific Application"}};
    wxRadioBox* rb_target = new_radio_box(frame, panel, "Target:", targets, 1);
    frame.sizer()->Add(rb_target, 0, wxALL | wxEXPAND, 10);

    auto* app_box = new_group_box(panel, W(frame._("Application Settings")));
    auto* app_group = new wxStaticBoxSizer(app_box, wxVERTICAL);
    auto* lbl_process = new_caption(frame, app_box, "Process Name (e.g., spotify.exe, chrome.exe):");
    auto* txt_process = new wxTextCtrl(app_box, wxID_ANY);
    name_control(txt_process, lbl_process->GetLabelText());
    app_group->Add(lbl_process, 0, wxALL, 5);
    app_group->Add(txt_process, 0, wxALL | wxEXPAND, 5);
    frame.sizer()->Add(app_group, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* lbl_level = new_caption(frame, panel, "Set volume level to (%):");
    auto* spin_level = new wxSpinCtrl(panel, wxID_ANY, "75", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 0, 100, 75);
    name_control(spin_level, lbl_level->GetLabelText());
    row->Add(lbl_level, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    row->Add(spin_level, 1, wxEXPAND);
    frame.sizer()->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    // The level is a percentage from 0 to 100; without a stored one it starts at 75.
    spin_level->SetValue(stored.whole("level", 75));
    // Any target other than "app" leaves the first row chosen and the process field empty, even if
    // the record holds a process name.
    if (stored.key("target_type", "master") == "app") {
        rb_target->SetSelection(1);
        txt_process->ChangeValue(W(stored.text("process_name", "")));
    }
    // The group box is switched along with the caption and field inside it, so the whole group
    // reads as unavailable for the master volume.
    auto on_target_change = [&] {
        enable_controls({app_box, lbl_process, txt_process}, selected_key(targets, rb_target->GetSelection()) == "app");
        panel->Layout();
    };
    rb_target->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent&) { on_target_change(); });
    // Selecting a radio row from code raises no event, so the enabled state is brought in line by
    // hand before the dialog shows.
    on_target_change();

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        const std::string target = selected_key(targets, rb_target->GetSelection());
        Params result = Params::object();
        result["level"] = spin_level->GetValue();
        result["target_type"] = target;
        // The name is trimmed before the test, so a field of blanks is refused. With the master
        // target the key is left out, even when text still stands in the disabled field.
        if (target == "app") {
            const std::string name = trimmed(txt_process);
            if (name.empty()) {
                frame.refuse("You must enter a process name for the specific application target.");
                return std::nullopt;
            }
            result["process_name"] = name;
        }
        return result;
    });
}

// One field of several lines that takes the dialog's spare height. The text is not checked here,
// so an empty one is stored too.
std::optional<Params> edit_tts(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Text-to-Speech Action", wxSize(400, 250));
    StoredValues stored(params);
    wxTextCtrl* field = add_labelled_field(frame, "Text for NVDA to speak:", stored.text("text", ""), wxTE_MULTILINE, true);
    stored.tell_if_unreadable(frame);
    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    return Params{{"text", value_of(field)}};
}

std::optional<Params> edit_delay(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Delay Action", wxDefaultSize);
    StoredValues stored(params);
    auto* caption = new_caption(frame, frame.panel(), "Delay for (seconds):");
    // Whole seconds from 1 up to 3600, which is one hour; a new delay starts at 5.
    auto* spin = new wxSpinCtrl(frame.panel(), wxID_ANY, "5", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1, 3600, 5);
    name_control(spin, caption->GetLabelText());
    frame.sizer()->Add(caption, 0, wxALL, 5);
    frame.sizer()->Add(spin, 0, wxALL | wxEXPAND, 5);
    spin->SetValue(stored.whole("seconds", 5));
    stored.tell_if_unreadable(frame);
    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    return Params{{"seconds", spin->GetValue()}};
}

// Title and message are stored without a check, so either may be empty. The message has several
// lines and grows with the dialog, while the title keeps one line.
std::optional<Params> edit_notification(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Notification Action", wxSize(400, 300));
    StoredValues stored(params);
    wxTextCtrl* title = add_labelled_field(frame, "Notification Title:", stored.text("title", ""));
    wxTextCtrl* message = add_labelled_field(frame, "Notification Message:", stored.text("message", ""), wxTE_MULTILINE, true);
    stored.tell_if_unreadable(frame);
    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    Params result = Params::object();
    result["title"] = value_of(title);
    result["message"] = value_of(message);
    return result;
}

std::optional<Params> edit_open_app(wxWindow* parent, const std::string&, const Params* params) {
    // The hint is a raw string, so its quotes and backslashes stand as the user should see them,
    // without escapes.
    return edit_one_line(parent, params, "Edit Open Application Action", "App Command or Full .exe Path:", "path",
                         R"(Example: "C:\...\app.exe" --arg "value")");
}

// The address is stored as typed; its form is not checked here, and the example stands in the
// caption instead of a separate hint.
std::optional<Params> edit_open_url(wxWindow* parent, const std::string&, const Params* params) {
    return edit_one_line(parent, params, "Edit Open Website Action", "Full Website URL (e.g., https://www.wikipedia.org):",
                         "url");
}

// The path can only come from the file chooser, because the field is read-only. It stays a text
// field so that the path can still be focused and read.
std::optional<Params> edit_play_sound(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Play Sound Action", wxDefaultSize);
    StoredValues stored(params);
    wxDialog* dialog = frame.dialog();
    auto* caption = new_caption(frame, frame.panel(), "Path to .wav file:");
    auto* field = new wxTextCtrl(frame.panel(), wxID_ANY, W(stored.text("path", "")), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY);
    name_control(field, caption->GetLabelText());
    auto* browse = new wxButton(frame.panel(), wxID_ANY, W(frame._("Browse...")));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(field, 1, wxRIGHT | wxEXPAND, 5);
    row->Add(browse, 0);
    frame.sizer()->Add(caption, 0, wxALL, 5);
    frame.sizer()->Add(row, 0, wxALL | wxEXPAND, 5);

    browse->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        // The dialog is the chooser's parent, so the chooser opens above it and blocks it until
        // closed. The existence test covers only a file picked here; a path stored earlier is
        // shown without one.
        wxFileDialog chooser(dialog, W(frame._("Select Sound File")), wxEmptyString, wxEmptyString,
                             "WAV files (*.wav)|*.wav", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        // Cancelling the chooser keeps the path that was there.
        if (chooser.ShowModal() == wxID_OK) field->ChangeValue(chooser.GetPath());
    });

    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    return Params{{"path", value_of(field)}};
}

// Chooses routines and whether the action enables or disables them. The routines are loaded once,
// and row i of the list is loaded[i] throughout. They are stored by file name, since two routines
// may carry the same name.
std::optional<Params> edit_toggle_routine(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Enable/Disable Routines Action", wxSize(500, 400));
    StoredValues stored(params);
    const std::vector<routines::RoutineRecord> loaded = routines::load_routines();

    auto* caption = new_caption(frame, frame.panel(), "Select routines to control:");
    wxArrayString rows;
    for (const auto& record : loaded) rows.Add(W(routine_name_of(record)));
    auto* clb = new wxCheckListBox(frame.panel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, rows);
    name_control(clb, caption->GetLabelText());
    frame.sizer()->Add(caption, 0, wxALL, 5);
    frame.sizer()->Add(clb, 1, wxALL | wxEXPAND, 5);
    const ShownTable actions = {{"true", "Enable"}, {"false", "Disable"}};
    wxRadioBox* rb = new_radio_box(frame, frame.panel(), "Action to perform on selected routines:", actions);
    frame.sizer()->Add(rb, 0, wxALL | wxEXPAND, 10);

    // Gives an empty text when the record has no file name or one that is not text, so callers
    // need no test of their own.
    auto filename_of = [&](size_t row) {
        auto it = loaded[row].find("original_filename");
        return it != loaded[row].end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // A new action skips this block: no routine is ticked.
    if (params) {
        const Params* stored_files = stored.value("routine_filenames");
        // A value that is not a list is reported and then ignored, so no row is ticked and the
        // user has to choose again.
        if (stored_files && !stored_files->is_array()) {
            stored.mark_unreadable("routine_filenames");
            stored_files = nullptr;
        }
        // Ticks each row whose file is among the stored ones; a name stored twice only ticks its
        // row again. A stored file that is no longer loaded matches no row and so drops out of the
        // next result: from a, b and c with b deleted, a and c remain.
        for (size_t row = 0; row < loaded.size() && stored_files; ++row)
            for (const Params& name : *stored_files)
                if (name.is_string() && name.get<std::string>() == filename_of(row)) clb->Check(static_cast<unsigned>(row));
        // Row 0 is "Enable" and row 1 "Disable", as in `actions`; a record without a state opens
        // on "Enable".
        rb->SetSelection(stored.flag("state", true) ? 0 : 1);
        // Only true or false is a state; the action refuses any other when it runs.
        if (const Params* state = stored.value("state"); state && !state->is_null() && !state->is_boolean())
            stored.mark_unreadable("state");
    }

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fixed, [&]() -> std::optional<Params> {
        // The two lists are filled together, so entry i of both is the same routine, in the order
        // of the rows and not of the ticking.
        Params filenames = Params::array(), names = Params::array();
        for (size_t row = 0; row < loaded.size(); ++row)
            if (clb->IsChecked(static_cast<unsigned>(row))) {
                filenames.push_back(filename_of(row));
                names.push_back(routine_name_of(loaded[row]));
            }
        // An action on no routine would do nothing, so it is refused while the frame is still
        // there to say why.
        if (filenames.empty()) {
            frame.refuse("You must select at least one routine to control.");
            return std::nullopt;
        }
        Params result = Params::object();
        result["routine_filenames"] = std::move(filenames);
        // Stored as a real boolean worked out from the row, not as the text keys "true" and
        // "false" of `actions`; opening the record again marks anything but a boolean or null as
        // unreadable.
        result["state"] = rb->GetSelection() == 0;
        result["routine_names_for_display"] = std::move(names);
        return result;
    });
}

}  // namespace orvane::ui::routine_editors
