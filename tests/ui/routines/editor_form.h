#pragma once
// Drives an item editor as a user would: the stand-in user finds each control by the name a
// screen reader gives it (or its label), fills it, and presses OK.
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "modal_responder.h"
#include "ui/core/accessibility.h"
#include "ui/routines/item_editor.h"
#include "wx_env.h"

namespace orvane::testing {

using routines::Params;

class EditorForm {
public:
    explicit EditorForm(wxDialog* dialog) : dialog_(dialog) {}
    wxDialog* dialog() const { return dialog_; }

    // The control named `name` for a screen reader, by its label, or by its window name.
    template <class T>
    T* find(const std::string& name) const {
        T* found = nullptr;
        walk(dialog_, [&](wxWindow* w) {
            auto* t = dynamic_cast<T*>(w);
            if (!t || found) return;
            if (dynamic_cast<wxStaticText*>(w) && !std::is_same_v<T, wxStaticText>) return;  // a caption
            const wxString wanted = wxString::FromUTF8(name);
            if (ui::get_accessible_name(w) == wanted || w->GetLabel() == wanted || w->GetName() == wanted) found = t;
        });
        if (!found) ADD_FAILURE() << "no control named '" << name << "'";
        return found;
    }

    void type(const std::string& field, const std::string& text) const {
        if (auto* t = find<wxTextCtrl>(field)) t->SetValue(wxString::FromUTF8(text));
    }
    std::string text(const std::string& field) const {
        auto* t = find<wxTextCtrl>(field);
        return t ? t->GetValue().utf8_string() : std::string();
    }
    // Picks the entry shown as `entry` in a choice or radio box, as a click would.
    void pick(const std::string& control, const std::string& entry) const {
        if (auto* c = find_any<wxChoice>(control)) return select(c, entry, wxEVT_CHOICE);
        if (auto* r = find_any<wxRadioBox>(control)) return select(r, entry, wxEVT_RADIOBOX);
        ADD_FAILURE() << "no choice named '" << control << "'";
    }
    std::string picked(const std::string& control) const {
        if (auto* c = find_any<wxChoice>(control)) return c->GetStringSelection().utf8_string();
        if (auto* r = find_any<wxRadioBox>(control)) return r->GetStringSelection().utf8_string();
        ADD_FAILURE() << "no choice named '" << control << "'";
        return {};
    }
    // A radio box without a caption, found by one of its entries.
    wxRadioBox* radio_with(const std::string& entry) const {
        wxRadioBox* found = nullptr;
        walk(dialog_, [&](wxWindow* w) {
            auto* r = dynamic_cast<wxRadioBox*>(w);
            if (r && !found && r->FindString(wxString::FromUTF8(entry), true) != wxNOT_FOUND) found = r;
        });
        if (!found) ADD_FAILURE() << "no radio box with '" << entry << "'";
        return found;
    }
    void pick_entry(const std::string& entry) const {
        if (auto* r = radio_with(entry)) select(r, entry, wxEVT_RADIOBOX);
    }
    void spin(const std::string& control, int value) const {
        if (auto* s = find<wxSpinCtrl>(control)) s->SetValue(value);
    }
    int spun(const std::string& control) const {
        auto* s = find<wxSpinCtrl>(control);
        return s ? s->GetValue() : -1;
    }
    void press(const std::string& button) const {
        if (auto* b = find<wxButton>(button)) {
            wxCommandEvent event(wxEVT_BUTTON, b->GetId());
            event.SetEventObject(b);
            b->HandleWindowEvent(event);
        }
    }
    void check(const std::string& box, bool on) const {
        if (auto* c = find<wxCheckBox>(box)) c->SetValue(on);
    }
    bool shown(const std::string& control) const {
        auto* w = find<wxWindow>(control);
        return w && w->IsShown();
    }
    bool enabled(const std::string& control) const {
        auto* w = find<wxWindow>(control);
        return w && w->IsEnabled();
    }
    // Whether a text with exactly this label is in the dialog.
    bool says(const std::string& label) const {
        bool found = false;
        walk(dialog_, [&](wxWindow* w) {
            if (dynamic_cast<wxStaticText*>(w) && w->GetLabel() == wxString::FromUTF8(label)) found = true;
        });
        return found;
    }
    // Every control the keyboard reaches has a name a screen reader can say.
    std::vector<std::string> unnamed_controls() const {
        std::vector<std::string> out;
        walk(dialog_, [&](wxWindow* w) {
            const bool text_like = dynamic_cast<wxTextCtrl*>(w) || dynamic_cast<wxChoice*>(w) ||
                                   dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxSlider*>(w);
            if (text_like && ui::get_accessible_name(w).empty()) out.push_back(w->GetName().utf8_string());
        });
        return out;
    }

private:
    template <class T>
    T* find_any(const std::string& name) const {
        T* found = nullptr;
        walk(dialog_, [&](wxWindow* w) {
            auto* t = dynamic_cast<T*>(w);
            const wxString wanted = wxString::FromUTF8(name);
            if (t && !found && (ui::get_accessible_name(w) == wanted || w->GetLabel() == wanted || w->GetName() == wanted))
                found = t;
        });
        return found;
    }
    template <class C>
    static void select(C* control, const std::string& entry, wxEventType type) {
        const int at = control->FindString(wxString::FromUTF8(entry), true);
        if (at == wxNOT_FOUND) {
            ADD_FAILURE() << "no entry '" << entry << "'";
            return;
        }
        control->SetSelection(at);
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(at);
        control->HandleWindowEvent(event);
    }
    static void walk(wxWindow* w, const std::function<void(wxWindow*)>& visit) {
        visit(w);
        for (wxWindow* child : w->GetChildren()) walk(child, visit);
    }
    wxDialog* dialog_;
};

// One editor call answered by the stand-in user: `fill` sets the controls (and may look at
// them), then OK is pressed; every message box is closed with OK and recorded.
struct EditorRun {
    std::optional<Params> params;  // the new item's params, or nothing
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    int dialogs = 0;
};

inline EditorRun run_editor(const std::string& type, const std::optional<Params>& stored,
                            const std::function<void(EditorForm&)>& fill = {}, int button = wxID_OK) {
    ModalResponder user;
    EditorRun run;
    user.answer = [&](wxDialog* d) -> int {
        if (dynamic_cast<wxMessageDialogBase*>(d)) return wxID_OK;
        ++run.dialogs;
        EditorForm form(d);
        if (fill) fill(form);
        return button;
    };
    routines::RoutineItem item = {{"type", type}, {"params", stored ? *stored : Params::object()}};
    auto result = ui::routine_editors::get_item_editor_dialog(nullptr, type, stored ? &item : nullptr);
    if (result) {
        EXPECT_EQ((*result)["type"], type);
        run.params = (*result)["params"];
    }
    run.titles = user.titles;
    run.messages = user.messages;
    return run;
}

// The params as JSON text, or the one refusal's message.
inline std::string outcome(const EditorRun& run) {
    if (run.params) return run.params->dump();
    return run.messages.size() == 1 ? run.messages[0] : "(" + std::to_string(run.messages.size()) + " messages)";
}

inline Params J(const char* text) { return Params::parse(text); }

}  // namespace orvane::testing
