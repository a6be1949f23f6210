#include "ui/routines/system_editor_controls.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <gtk/gtk.h>

#include "routines/routines_internal.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui::routine_editors {
namespace detail = routines::detail;

wxStaticText* new_caption(EditorFrame& frame, wxWindow* parent, const std::string& text) {
    return new wxStaticText(parent, wxID_ANY, wxControl::EscapeMnemonics(W(frame._(text))));
}

void name_control(wxWindow* control, const wxString& name) {
    if (!control) return;
    // Named, the box around a picker's parts would be said as the focus enters it, before the
    // part itself says the same name.
    if (control->GetChildren().empty()) set_accessible_name(control, name);
    for (wxWindow* child : control->GetChildren()) name_control(child, name);
}

int position_of(const ShownTable& table, const std::string& key, int fallback) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].key == key) return static_cast<int>(i);
    return fallback;
}

wxArrayString shown_texts(EditorFrame& frame, const ShownTable& table) {
    wxArrayString texts;
    for (const Shown& entry : table) texts.Add(W(frame._(entry.text)));
    return texts;
}

wxChoice* new_choice(EditorFrame& frame, wxWindow* parent, const ShownTable& table) {
    return new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, shown_texts(frame, table));
}

wxRadioBox* new_radio_box(EditorFrame& frame, wxWindow* parent, const std::string& label, const ShownTable& table,
                          int columns) {
    wxArrayString texts = shown_texts(frame, table);
    for (wxString& text : texts) text = wxControl::EscapeMnemonics(text);
    auto* box = new wxRadioBox(parent, wxID_ANY, wxControl::EscapeMnemonics(W(frame._(label))), wxDefaultPosition,
                               wxDefaultSize, texts, columns, wxRA_SPECIFY_COLS);
    set_accessible_name(box, W(frame._(label)));
    return box;
}

std::string selected_key(const ShownTable& table, int selection) {
    if (selection < 0 || selection >= static_cast<int>(table.size())) return table.front().key;
    return table[static_cast<size_t>(selection)].key;
}

const Params* StoredValues::value(const char* key) const {
    if (!params_ || !detail::has(*params_, key)) return nullptr;
    return &detail::member(*params_, key);
}

int StoredValues::whole(const char* key, int fallback) {
    const Params* stored = value(key);
    if (!stored) return fallback;
    try {
        return static_cast<int>(std::clamp<long long>(detail::whole_number(*stored), INT_MIN, INT_MAX));
    } catch (const std::invalid_argument&) {
        mark_unreadable(key);
        return fallback;
    }
}

bool StoredValues::flag(const char* key, bool fallback) const {
    const Params* stored = value(key);
    return stored ? detail::truthy(*stored) : fallback;
}

std::string StoredValues::key(const char* key, const std::string& fallback) const {
    const Params* stored = value(key);
    return stored && stored->is_string() ? stored->get<std::string>() : fallback;
}

bool counts_as_true(const Params& record, const char* key, bool fallback) {
    return detail::has(record, key) ? detail::truthy(detail::member(record, key)) : fallback;
}

namespace {

// The button of `top` whose mnemonic is `letter`, when it can be pressed.
wxButton* button_of_mnemonic(wxWindow* top, wxChar letter) {
    for (wxWindow* child : top->GetChildren()) {
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            const int at = wxControl::FindAccelIndex(button->GetLabel());
            const wxString text = button->GetLabelText();
            if (at != wxNOT_FOUND && static_cast<size_t>(at) < text.length() &&
                wxToupper(text[static_cast<size_t>(at)]) == wxToupper(letter) && button->IsShownOnScreen() &&
                button->IsEnabled())
                return button;
        }
        if (wxButton* found = button_of_mnemonic(child, letter)) return found;
    }
    return nullptr;
}

void press(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

}  // namespace

namespace {

// The text part of a picker, where the keys go.
wxTextCtrl* picker_text(const wxTimePickerCtrl* picker) {
    for (wxWindow* child : picker->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
    return nullptr;
}

// A picker's text part takes the focus whenever it shows a change; while the user is
// elsewhere (on the list of days, say) it must not, so it is changed as one not taking any.
void away_from_the_focus(wxTextCtrl* field, const std::function<void()>& change) {
    GtkWidget* widget = field && !field->HasFocus() ? field->GetHandle() : nullptr;
    const bool sensitive = widget && gtk_widget_get_sensitive(widget);
    if (sensitive) gtk_widget_set_sensitive(widget, FALSE);
    change();
    if (sensitive) gtk_widget_set_sensitive(widget, TRUE);
}

// The picker keeps the field last typed into and whether a digit was typed there; a time
// typed when the focus comes back must start at the hours, as the first one did. A click
// beyond the text puts it on the last field, one before the text on the hours, each afresh.
void type_from_the_hours(wxTextCtrl* field) {
    for (int at : {1 << 20, -(1 << 20)}) {
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.SetPosition(wxPoint(at, at));
        click.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(click);
    }
}

}  // namespace

wxTimePickerCtrl* new_time_picker(wxWindow* parent) {
    auto* picker = new wxTimePickerCtrl(parent, wxID_ANY, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                        wxTP_DEFAULT);
    // Made ready once the focus has left, so that the user hears nothing of it.
    if (wxTextCtrl* field = picker_text(picker))
        field->Bind(wxEVT_KILL_FOCUS, [field](wxFocusEvent& event) {
            field->CallAfter([field] {
                if (!field->HasFocus()) away_from_the_focus(field, [field] { type_from_the_hours(field); });
            });
            event.Skip();
        });
    // The picker's field takes every key it is given, so the dialog's Return and its buttons'
    // Alt+letters never reach the dialog from it.
    picker->Bind(wxEVT_CHAR_HOOK, [picker](wxKeyEvent& event) {
        wxWindow* top = wxGetTopLevelParent(picker);
        wxButton* target = nullptr;
        const int code = event.GetKeyCode();
        if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE)
            target = top ? dynamic_cast<wxButton*>(top->FindWindow(wxID_OK)) : nullptr;
        else if (event.GetModifiers() == wxMOD_ALT && code < WXK_START && wxIsalnum(code))
            target = top ? button_of_mnemonic(top, static_cast<wxChar>(code)) : nullptr;
        if (target && target->IsEnabled()) press(target);
        else event.Skip();
    });
    return picker;
}

void set_picker_time(wxTimePickerCtrl* picker, const std::string& text) {
    wxDateTime now = wxDateTime::Now();
    wxDateTime parsed = now;
    wxString::const_iterator end;
    const wxString input = W(text);
    // A text that reads as a time sets hours and minutes; anything after them is ignored.
    parsed = parsed.ParseFormat(input, "%H:%M", now, &end) ? parsed : now;
    away_from_the_focus(picker_text(picker), [&] { picker->SetValue(parsed); });
}

std::string picker_time(const wxTimePickerCtrl* picker) {
    int hour = 0, minute = 0, second = 0;
    picker->GetTime(&hour, &minute, &second);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

void enable_controls(std::initializer_list<wxWindow*> controls, bool enabled) {
    for (wxWindow* control : controls) {
        control->Enable(enabled);
        if (enabled) renew_keyboard_order(control);
    }
}

void show_controls(std::initializer_list<wxWindow*> controls, bool shown) {
    for (wxWindow* control : controls) {
        control->Show(shown);
        if (shown) renew_keyboard_order(control);
    }
}

}  // namespace orvane::ui::routine_editors
