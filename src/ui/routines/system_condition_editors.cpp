// The editors of the conditions that watch the computer: battery and power supply, the
// active window, processor and memory, idle time, Wi-Fi and radios, running programs.
#include <algorithm>
#include <optional>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/core/wx_text.h"
#include "ui/routines/system_editor_controls.h"
#include "ui/routines/system_and_schedule_editors.h"

namespace orvane::ui::routine_editors {
namespace {

// A caption above a control named after it, each with a 5-pixel border.
void add_captioned(EditorFrame& frame, const std::string& caption, wxWindow* control, int flags = wxALL) {
    // The caption comes back translated and with its ampersands escaped, so none of them turns
    // into a keyboard mnemonic.
    auto* label = new_caption(frame, frame.panel(), caption);
    // Made after its control, the caption is put before it, so that it labels that control and
    // not whatever the keyboard reaches next.
    label->MoveBeforeInTabOrder(control);
    // GetLabelText() undoes the escaping, so the spoken name matches the caption as it is seen on
    // screen.
    name_control(control, label->GetLabelText());
    frame.sizer()->Add(label, 0, flags, 5);
    frame.sizer()->Add(control, 0, wxEXPAND | flags, 5);
}

// The control itself holds the number within min..max, which is why the editors save GetValue()
// without a range check of their own.
wxSpinCtrl* new_spin(wxWindow* parent, int min, int max, int initial) {
    return new wxSpinCtrl(parent, wxID_ANY, wxString::Format("%d", initial), wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, min, max, initial);
}

// "<caption> [spin] seconds" in one row. The spin control is named by its caption alone: a
// screen reader says the caption that labels it and then any name that differs from it.
struct SecondsRow {
    // The three windows are handed back one by one because edit_system_usage greys them out
    // together.
    wxStaticText* caption;
    wxSpinCtrl* spin;
    wxStaticText* unit;
    wxBoxSizer* row;
};

// Durations end at 3600 seconds, one hour, for every row made here. The row is not yet in any
// sizer: the caller has to add it, and with that the sizer above takes ownership. A
// `spin_proportion` of 1 lets the spin control grow with the dialog, 0 keeps it at its natural
// width.
SecondsRow new_seconds_row(EditorFrame& frame, wxWindow* parent, const std::string& caption, int min, int initial,
                           int spin_proportion) {
    SecondsRow r{};
    // Made before the spin control, the caption already precedes it in the keyboard order, so
    // nothing has to be moved as in add_captioned.
    r.caption = new_caption(frame, parent, caption);
    r.spin = new_spin(parent, min, 3600, initial);
    r.unit = new_note(frame, parent, "seconds");
    name_control(r.spin, r.caption->GetLabelText());
    r.row = new wxBoxSizer(wxHORIZONTAL);
    r.row->Add(r.caption, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    r.row->Add(r.spin, spin_proportion, wxRIGHT, 5);
    r.row->Add(r.unit, 0, wxALIGN_CENTER_VERTICAL);
    return r;
}

// The caption above a single-line field that the Wi-Fi and application editors share.
wxTextCtrl* add_name_field(EditorFrame& frame, const std::string& caption, const std::string& text) {
    // Caption first, then field: the order of creation is the keyboard order, and it makes this
    // caption the one that labels the field.
    auto* label = new_caption(frame, frame.panel(), caption);
    auto* field = new wxTextCtrl(frame.panel(), wxID_ANY, W(text));
    name_control(field, label->GetLabelText());
    frame.sizer()->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    frame.sizer()->Add(field, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    return field;
}

// The editors of one true/false key chosen in a radio box whose first choice stands for true
// (also when the key is missing).
std::optional<Params> edit_flag(wxWindow* parent, const Params* params, const std::string& title, const std::string& label,
                                std::pair<const char*, const char*> texts, const char* key, int proportion) {
    EditorFrame frame(parent, title, wxDefaultSize);
    StoredValues stored(params);
    wxRadioBox* rb = new_radio_box(frame, frame.panel(), label, {{"true", texts.first}, {"false", texts.second}});
    frame.sizer()->Add(rb, proportion, wxEXPAND | wxALL, 10);
    // Index 0 must stay the "true" entry, since the result below is read from the position alone.
    // A stored 0 counts as false and selects index 1; a missing key selects index 0.
    rb->SetSelection(stored.flag(key, true) ? 0 : 1);
    stored.tell_if_unreadable(frame);
    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    // Saved as a real boolean whatever form was stored: a stored 1 opens on the first choice and
    // goes back as true.
    return Params{{key, rb->GetSelection() == 0}};
}

}  // namespace

std::optional<Params> edit_battery_level(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Battery Condition", wxDefaultSize);
    StoredValues stored(params);
    // The order matters beyond looks: the first entry is also what an unknown stored key falls
    // back to.
    const ShownTable comparisons = {{"less_than", "Is below"}, {"greater_than", "Is above"}, {"equal_to", "Is equal to"}};
    wxChoice* comp_choice = new_choice(frame, frame.panel(), comparisons);
    wxSpinCtrl* spin_level = new_spin(frame.panel(), 0, 100, 30);
    add_captioned(frame, "Run when battery level:", comp_choice);
    add_captioned(frame, "Value (%):", spin_level);

    // A stored key that is not in the table, say "about", gives position 0, so the dialog shows
    // "Is below" and would save "less_than".
    comp_choice->SetSelection(position_of(comparisons, stored.key("comparison", "less_than")));
    // A stored 45.7 is shown as 45 and the text "45" as 45; a value that is no number gives 30 and
    // is noted for the message below.
    spin_level->SetValue(stored.whole("value", 30));

    // Has to follow the reads above, because whole() notes an unreadable key only when it is asked
    // for it.
    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    Params result = Params::object();
    result["comparison"] = selected_key(comparisons, comp_choice->GetSelection());
    result["value"] = spin_level->GetValue();
    return result;
}

// The text field is shown only for comparisons that need a text, and only then is an empty text
// refused.
std::optional<Params> edit_window_title(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Active Window Title Condition", wxSize(450, 280));
    StoredValues stored(params);
    wxPanel* panel = frame.panel();
    const ShownTable comparisons = {
        {"contains", "contains"},
        {"does_not_contain", "does not contain"},
        {"starts_with", "starts with"},
        {"does_not_start_with", "does not start with"},
        {"ends_with", "ends with"},
        {"does_not_end_with", "does not end with"},
        {"is_exactly", "is exactly"},
        {"is_not", "is not"},
        {"is_empty", "is empty (has no title)"},
        {"is_not_empty", "is not empty (has any title)"},
    };
    // Used both for showing the field and for checking it, so that the user is not asked to fill
    // in a field that is hidden. A new comparison without a text has to be added here.
    auto needs_text = [](const std::string& key) { return key != "is_empty" && key != "is_not_empty"; };

    wxChoice* comp_choice = new_choice(frame, panel, comparisons);
    add_captioned(frame, "Run when the active window title:", comp_choice);
    // Built by hand, as add_captioned keeps its label to itself and this one must be hidden along
    // with its field.
    auto* lbl_text = new_caption(frame, panel, "The following text:");
    auto* txt_title_part = new wxTextCtrl(panel, wxID_ANY);
    name_control(txt_title_part, lbl_text->GetLabelText());
    frame.sizer()->Add(lbl_text, 0, wxTOP | wxLEFT | wxRIGHT, 5);
    frame.sizer()->Add(txt_title_part, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);

    comp_choice->SetSelection(position_of(comparisons, stored.key("comparison", "contains")));
    // ChangeValue, unlike SetValue, sends no text event.
    txt_title_part->ChangeValue(W(stored.text("text", "")));

    // Hiding alone would leave the old arrangement in place; Layout() closes the gap or makes room
    // again.
    auto on_comp_change = [&] {
        show_controls({lbl_text, txt_title_part}, needs_text(selected_key(comparisons, comp_choice->GetSelection())));
        panel->Layout();
    };
    // The handler refers to locals of this function, which is sound because the dialog runs, and
    // ends, before the function returns.
    comp_choice->Bind(wxEVT_CHOICE, [&](wxCommandEvent&) { on_comp_change(); });
    // SetSelection sends no wxEVT_CHOICE, so the first state is set by hand; otherwise a stored
    // "is_empty" would open with the text field in view.
    on_comp_change();

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fitted, [&]() -> std::optional<Params> {
        const std::string key = selected_key(comparisons, comp_choice->GetSelection());
        const std::string text = trimmed(txt_title_part);
        // The test is on the trimmed text, the same string that is saved.
        if (needs_text(key) && text.empty()) {
            frame.refuse("The text for the title cannot be empty for this comparison type.");
            return std::nullopt;
        }
        Params result = Params::object();
        result["comparison"] = key;
        // Saved even when the comparison does not use it. Switching from "contains" with the text
        // "Mail" to "is_empty" saves "is_empty" together with "Mail", so the text is there again
        // if the user switches back later.
        result["text"] = text;
        return result;
    });
}

// The duration is optional: a check box turns its row on or off, while its number is kept either
// way.
std::optional<Params> edit_system_usage(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Sustained System Usage Condition", wxSize(450, 400));
    StoredValues stored(params);
    wxPanel* panel = frame.panel();
    const ShownTable resources = {{"cpu", "CPU Usage"}, {"ram", "RAM Usage"}};
    const ShownTable comparisons = {{"greater_than", "is above"}, {"less_than", "is below"}};

    auto* run_when = new_caption(frame, panel, "Run when:");
    wxChoice* res_choice = new_choice(frame, panel, resources);
    wxChoice* comp_choice = new_choice(frame, panel, comparisons);
    // One caption stands for two lists, so both carry its text as their name.
    name_control(res_choice, run_when->GetLabelText());
    name_control(comp_choice, run_when->GetLabelText());
    frame.sizer()->Add(run_when, 0, wxALL, 5);
    frame.sizer()->Add(res_choice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    frame.sizer()->Add(comp_choice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    wxSpinCtrl* spin_value = new_spin(panel, 0, 100, 80);
    // No top border, since the list above already leaves 5 pixels below itself.
    add_captioned(frame, "Value (%):", spin_value, wxLEFT | wxRIGHT | wxBOTTOM);

    wxStaticBoxSizer* group = frame.add_group("Duration");
    // What stands in a static box sizer is made a child of its box, as wxWidgets advises, so the
    // check box and the row below take `box` as parent and not `panel`.
    wxWindow* box = group->GetStaticBox();
    auto* chk_use_duration = new wxCheckBox(box, wxID_ANY, W(frame._("Only trigger if condition persists")));
    const SecondsRow duration = new_seconds_row(frame, box, "For at least:", 1, 30, 0);
    wxStaticText* lbl_duration = duration.caption;
    wxSpinCtrl* spin_seconds = duration.spin;
    wxStaticText* lbl_seconds_unit = duration.unit;
    group->Add(chk_use_duration, 0, wxALL, 5);
    group->Add(duration.row, 0, wxALL, 5);

    res_choice->SetSelection(position_of(resources, stored.key("resource", "cpu")));
    comp_choice->SetSelection(position_of(comparisons, stored.key("comparison", "greater_than")));
    spin_value->SetValue(stored.whole("value", 80));
    chk_use_duration->SetValue(stored.flag("use_duration", false));
    // Read whether or not the duration is in use, so that ticking the box brings back the number
    // chosen earlier.
    spin_seconds->SetValue(stored.whole("duration_seconds", 30));

    // The caption and the unit go grey with the spin control, so that the whole row reads as
    // unused.
    auto on_toggle_duration = [&] {
        enable_controls({lbl_duration, spin_seconds, lbl_seconds_unit}, chk_use_duration->GetValue());
    };
    chk_use_duration->Bind(wxEVT_CHECKBOX, [&](wxCommandEvent&) { on_toggle_duration(); });
    // SetValue on a check box sends no event, so the row is brought into line once by hand.
    // Without a stored "use_duration" it starts disabled.
    on_toggle_duration();

    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fixed)) return std::nullopt;
    Params result = Params::object();
    result["resource"] = selected_key(resources, res_choice->GetSelection());
    result["comparison"] = selected_key(comparisons, comp_choice->GetSelection());
    result["value"] = spin_value->GetValue();
    result["use_duration"] = chk_use_duration->GetValue();
    // Written even when the box is not ticked: the result may hold use_duration false and
    // duration_seconds 30. The number alone therefore does not tell that a duration applies;
    // "use_duration" does.
    result["duration_seconds"] = spin_seconds->GetValue();
    return result;
}

// The spin control takes the spare width of its row here (proportion 1), as nothing else shares
// the dialog with it.
std::optional<Params> edit_user_idle(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit User Idle Condition", wxDefaultSize);
    StoredValues stored(params);
    const SecondsRow idle = new_seconds_row(frame, frame.panel(), "Run when user is idle for at least:", 1, 300, 1);
    wxSpinCtrl* spin_seconds = idle.spin;
    frame.sizer()->Add(idle.row, 0, wxEXPAND | wxALL, 10);

    // The default of 300 seconds, five minutes, is given twice: above as the control's first value
    // and here as the fallback. The two should change together.
    spin_seconds->SetValue(stored.whole("seconds", 300));

    stored.tell_if_unreadable(frame);

    if (!frame.run(EditorFrame::Layout::fitted)) return std::nullopt;
    return Params{{"seconds", spin_seconds->GetValue()}};
}

// The whole dialog is edit_flag; the answer is kept under the key "value", with true for charging.
std::optional<Params> edit_is_charging(wxWindow* parent, const std::string&, const Params* params) {
    return edit_flag(parent, params, "Edit Charging Status Condition", "Run when the device:",
                     {"Is Charging", "Is Not Charging (on battery)"}, "value", 0);
}

std::optional<Params> edit_wifi_network(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit WiFi Network Condition", wxSize(400, 250));
    StoredValues stored(params);
    wxRadioBox* rb = new_radio_box(frame, frame.panel(), "Run when the computer:",
                                   {{"true", "Is connected to"}, {"false", "Is disconnected from"}});
    frame.sizer()->Add(rb, 0, wxEXPAND | wxALL, 10);
    // As in edit_flag, index 0 stands for true, and the save below reads it back in the same way.
    rb->SetSelection(stored.flag("connected", true) ? 0 : 1);
    wxTextCtrl* field = add_name_field(frame, "WiFi Name (SSID):", stored.text("ssid", ""));

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fitted, [&]() -> std::optional<Params> {
        const std::string ssid = trimmed(field);
        // The name is required for "Is disconnected from" as well, since that choice also refers
        // to one particular network.
        if (ssid.empty()) {
            frame.refuse("WiFi Name (SSID) cannot be empty.");
            return std::nullopt;
        }
        Params result = Params::object();
        result["connected"] = rb->GetSelection() == 0;
        result["ssid"] = ssid;
        return result;
    });
}

// Any type other than "wifi_adapter_status" gets the Bluetooth wording, so a third kind of adapter
// in the editor table would need its own case here. Both kinds save their answer under "enabled".
std::optional<Params> edit_adapter_status(wxWindow* parent, const std::string& type, const Params* params) {
    const bool wifi = type == "wifi_adapter_status";
    return edit_flag(parent, params, wifi ? "Edit WiFi Adapter Status" : "Edit Bluetooth Adapter Status",
                     wifi ? "Run when the WiFi adapter:" : "Run when the Bluetooth adapter:", {"Is Enabled", "Is Disabled"},
                     "enabled", 1);
}

std::optional<Params> edit_app_running(wxWindow* parent, const std::string&, const Params* params) {
    EditorFrame frame(parent, "Edit Application Status Condition", wxSize(450, 300));
    StoredValues stored(params);
    // One radio choice stands for two stored values: what is checked, and whether it should be so.
    struct Check {
        const char* check_type;
        bool state;
    };
    // A position here is a position in the radio box below, so the two lists must keep the same
    // order. The keys "0" to "3" in that box are never read back.
    static constexpr Check checks[] = {{"is_running", true}, {"is_running", false}, {"has_focus", true}, {"has_focus", false}};
    wxRadioBox* rb = new_radio_box(frame, frame.panel(), "Run when the application:",
                                   {{"0", "Is Running (background or foreground)"},
                                    {"1", "Is NOT Running"},
                                    {"2", "Has Focus (is active window)"},
                                    {"3", "Does NOT Have Focus"}},
                                   1);
    frame.sizer()->Add(rb, 0, wxEXPAND | wxALL, 10);
    wxTextCtrl* field = add_name_field(frame, "Process Name (e.g., spotify.exe):", stored.text("process_name", ""));

    // Without params the radio box keeps its first choice, "Is Running".
    if (params) {
        // Compared by value, as stored: 1 and 0 stand for true and false.
        const Params check_type = params->contains("check_type") ? (*params)["check_type"] : Params("is_running");
        // A missing "state" counts as true, so a record holding only a process name opens as "Is
        // Running".
        const Params state = params->contains("state") ? (*params)["state"] : Params(true);
        // Stricter than StoredValues::flag: a number other than 1 or 0, or a text such as "true",
        // equals neither flag.
        auto equals_flag = [&](bool flag) {
            return state.is_boolean() ? state.get<bool>() == flag
                                      : state.is_number() && state.get<double>() == (flag ? 1.0 : 0.0);
        };
        int selection = 0;
        // The four pairs differ, so at most one fits. "has_focus" with a state of 0 fits only
        // index 3, "Does NOT Have Focus"; "has_focus" with a state of 2 fits none and leaves the
        // selection at 0.
        for (int i = 3; i >= 0; --i)
            if (check_type == checks[i].check_type && equals_flag(checks[i].state)) selection = i;
        rb->SetSelection(selection);
    }

    stored.tell_if_unreadable(frame);

    return frame.run(EditorFrame::Layout::fitted, [&]() -> std::optional<Params> {
        const std::string name = trimmed(field);
        if (name.empty()) {
            frame.refuse("Process Name cannot be empty.");
            return std::nullopt;
        }
        // GetSelection() may give wxNOT_FOUND, which is -1; clamped to 0 it cannot index outside
        // the array.
        const Check& chosen = checks[std::clamp(rb->GetSelection(), 0, 3)];
        Params result = Params::object();
        result["process_name"] = name;
        result["check_type"] = chosen.check_type;
        result["state"] = chosen.state;
        return result;
    });
}

}  // namespace orvane::ui::routine_editors
