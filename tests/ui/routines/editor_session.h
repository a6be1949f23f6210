#pragma once
// Drives one item editor as a user would: the stand-in user fills the dialog's controls
// (finding each by the name a screen reader hears), raises the events a real change raises,
// and answers OK; message boxes are answered with OK and recorded.
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/dateevt.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include "modal_responder.h"
#include "ui/core/accessibility.h"
#include "ui/routines/item_editor.h"

// Kept in a namespace of its own: the other editors' tests have helpers of the same names.
namespace orvane::testing::session {

using ui::routine_editors::RoutineItem;

struct EditorRun {
    std::optional<RoutineItem> item;
    std::vector<std::string> titles;    // the editor's title first, then any message box's caption
    std::vector<std::string> messages;  // texts of the message boxes
};

// What an editor opened on values it cannot read says at its top.
inline const char* const UNREADABLE_NOTICE =
    "Some saved values of this item could not be read, so their defaults are shown.";

inline RoutineItem item(const char* type, const char* params_json) {
    return RoutineItem{{"type", type}, {"params", routines::Params::parse(params_json)}};
}

// Opens the editor of `type` (on `item` when given); `fill` sees the dialog, `answer` ends it.
inline EditorRun run_editor(const std::string& type, const RoutineItem* item = nullptr,
                            const std::function<void(wxDialog&)>& fill = {}, int answer = wxID_OK) {
    ModalResponder user;
    user.answer = [&](wxDialog* dialog) {
        if (dynamic_cast<wxMessageDialogBase*>(dialog)) return static_cast<int>(wxID_OK);
        if (fill) fill(*dialog);
        return answer;
    };
    EditorRun run;
    run.item = ui::routine_editors::get_item_editor_dialog(nullptr, type, item);
    run.titles = user.titles;
    run.messages = user.messages;
    return run;
}

// The params of a run that gave an item (a failed expectation and null otherwise).
inline std::string params_of(const EditorRun& run) { return run.item ? (*run.item)["params"].dump() : "(nothing)"; }

template <class T>
void collect(wxWindow* root, std::vector<T*>& out) {
    for (wxWindow* child : root->GetChildren()) {
        if (auto* control = dynamic_cast<T*>(child)) out.push_back(control);
        collect(child, out);
    }
}

template <class T>
std::vector<T*> all_of(wxWindow& root) {
    std::vector<T*> out;
    collect(&root, out);
    return out;
}

// What a screen reader calls the control: a control made of parts (a time picker) by the
// name of its first part.
inline wxString spoken_name(wxWindow* control) {
    if (control->GetChildren().empty()) return ui::get_accessible_name(control);
    return ui::get_accessible_name(control->GetChildren().front());
}

// The control of kind T that a screen reader names `name` (the n-th of them, counted from 0).
template <class T>
T* named(wxWindow& root, const std::string& name, size_t nth = 0) {
    for (T* control : all_of<T>(root))
        if (spoken_name(control).utf8_string() == name && nth-- == 0) return control;
    ADD_FAILURE() << "no control named " << name;
    throw std::runtime_error("no control named " + name);
}

template <class T>
T* labelled(wxWindow& root, const std::string& label) {
    for (T* control : all_of<T>(root))
        if (control->GetLabelText().utf8_string() == label) return control;
    ADD_FAILURE() << "no control labelled " << label;
    throw std::runtime_error("no control labelled " + label);
}

inline wxRadioBox* radio(wxDialog& d) { return all_of<wxRadioBox>(d).at(0); }

inline void send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->ProcessWindowEvent(event);
}

inline void choose(wxChoice* choice, int n) {
    choice->SetSelection(n);
    send(choice, wxEVT_CHOICE, n);
}
inline void pick(wxRadioBox* box, int n) {
    box->SetSelection(n);
    send(box, wxEVT_RADIOBOX, n);
}
inline void tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    send(box, wxEVT_CHECKBOX, on);
}
inline void select_row(wxCheckListBox* list, int n) {
    list->SetSelection(n);
    send(list, wxEVT_LISTBOX, n);
}
inline void check_row(wxCheckListBox* list, int n, bool on) {
    list->Check(static_cast<unsigned>(n), on);
    send(list, wxEVT_CHECKLISTBOX, n);
}
inline void set_time(wxTimePickerCtrl* picker, int hour, int minute) {
    picker->SetTime(hour, minute, 0);
    wxDateEvent event(picker, picker->GetValue(), wxEVT_TIME_CHANGED);
    picker->ProcessWindowEvent(event);
}
inline std::string shown_time(wxTimePickerCtrl* picker) {
    int h = 0, m = 0, s = 0;
    picker->GetTime(&h, &m, &s);
    return wxString::Format("%02d:%02d", h, m).utf8_string();
}

// Controls that take keyboard input but that a screen reader could not name.
inline std::vector<std::string> unnamed_controls(wxWindow& root) {
    std::vector<std::string> unnamed;
    auto check = [&](wxWindow* control) {
        if (spoken_name(control).empty()) unnamed.push_back(wxString(control->GetClassInfo()->GetClassName()).utf8_string());
    };
    for (auto* c : all_of<wxTextCtrl>(root)) check(c);
    for (auto* c : all_of<wxSpinCtrl>(root)) check(c);
    for (auto* c : all_of<wxChoice>(root)) check(c);
    for (auto* c : all_of<wxCheckListBox>(root)) check(c);
    for (auto* c : all_of<wxTimePickerCtrl>(root)) check(c);
    for (auto* c : all_of<wxControl>(root))
        if (dynamic_cast<wxButton*>(c) || dynamic_cast<wxCheckBox*>(c))
            if (c->GetLabelText().empty() && c->GetId() != wxID_OK && c->GetId() != wxID_CANCEL) unnamed.push_back("button");
    return unnamed;
}

}  // namespace orvane::testing::session
