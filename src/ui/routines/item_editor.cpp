/*
 * Finds the editor for an item type, runs it on a copy of the item's params and wraps the result
 * into a new item. An editor builds its controls in an EditorFrame, whose panel and sizer exist
 * from construction, and then calls run once, which adds the buttons, lays everything out and
 * shows the dialog. Cancelling, an unknown type and a fault in an editor all reach the caller as
 * an empty optional.
 */
#include "ui/routines/item_editor.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "common/guard.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui::routine_editors {
namespace {

constexpr const char* LOCK_SCREEN = "lock_screen";

// The pointer leads into the group's own table, not into the span copied by the loop. An entry
// without an edit function counts as no editor.
const ItemEditor* find_editor(const std::string& type) {
    for (auto group : {messaging_and_input_editors(), system_and_schedule_editors()})
        for (const ItemEditor& editor : group)
            if (type == editor.type && editor.edit) return &editor;
    return nullptr;
}

}  // namespace

bool has_item_editor(const std::string& item_type) {
    return item_type == LOCK_SCREEN || find_editor(item_type) != nullptr;
}

std::optional<RoutineItem> get_item_editor_dialog(wxWindow* parent, const std::string& item_type,
                                                  const RoutineItem* item_data) {
    auto make = [&](Params params) {
        RoutineItem item = RoutineItem::object();
        item["type"] = item_type;
        item["params"] = std::move(params);
        return item;
    };
    if (item_type == LOCK_SCREEN) return make(Params::object());
    const ItemEditor* editor = find_editor(item_type);
    if (!editor) return std::nullopt;

    std::optional<Params> stored;
    // An editor tells a new item from a stored one by the null pointer. No record, or {}, gives
    // null; a record whose params are missing or not an object gives an empty object, so the
    // editor uses its fallbacks.
    if (item_data && item_data->is_object() && !item_data->empty()) {
        auto it = item_data->find("params");
        stored = it != item_data->end() && it->is_object() ? *it : Params::object();
    }
    // A fault inside an editor ends the call without a result; the caller keeps the old item.
    std::optional<Params> params = guard::call("routines", "The item editor failed", std::optional<Params>{},
                                               [&] { return editor->edit(parent, item_type, stored ? &*stored : nullptr); });
    if (!params) return std::nullopt;
    return make(std::move(*params));
}

// The sizer is not attached to the panel until run, so editors must add all their controls before
// that call.
EditorFrame::EditorFrame(wxWindow* parent_window, const std::string& title, wxSize size, bool resizable)
    : _(config::get_translation_func()), parent(parent_window) {
    dialog_ = new wxDialog(parent, wxID_ANY, W(_(title)), wxDefaultPosition, size,
                           resizable ? wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER : wxDEFAULT_DIALOG_STYLE);
    panel_ = new wxPanel(dialog_);
    sizer_ = new wxBoxSizer(wxVERTICAL);
}

// Deleted at once, as every dialog of the program: one left for the idle time makes a screen
// reader announce the window behind it twice.
EditorFrame::~EditorFrame() { delete dialog_; }

wxStaticBoxSizer* EditorFrame::add_group(const std::string& caption) {
    auto* group = new wxStaticBoxSizer(new_group_box(panel_, W(_(caption))), wxVERTICAL);
    sizer_->Add(group, 0, wxEXPAND | wxALL, 10);
    return group;
}

// Puts its own OK button on the panel first; the other run finds it by its id and places it in the
// button row.
std::optional<Params> EditorFrame::run(Layout layout, const std::function<std::optional<Params>()>& collect) {
    std::optional<Params> result;
    bool collected = false;
    auto* ok = new wxButton(panel_, wxID_OK);
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        collected = true;
        result = guard::call("routines", "The item editor failed", std::optional<Params>{}, collect);
        // Skipping the event lets wxDialog's own handler close the dialog with OK. Without a
        // result the event stops here and the dialog stays open.
        if (result) event.Skip();
    });
    if (!run(layout)) return std::nullopt;
    // Ended with OK without its button (a modal hook answered for the user): read once now.
    if (!collected) result = collect();
    return result;
}

bool EditorFrame::run(Layout layout) {
    auto* buttons = new wxStdDialogButtonSizer();
    // Whatever on the panel has the id wxID_OK is cast to a button, so an editor must not give
    // that id to another kind of control.
    wxWindow* ok = panel_->FindWindow(wxID_OK);
    buttons->AddButton(ok ? static_cast<wxButton*>(ok) : new wxButton(panel_, wxID_OK));
    buttons->AddButton(new wxButton(panel_, wxID_CANCEL));
    buttons->Realize();
    sizer_->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    // Fitted shrinks the dialog to its contents. Fixed keeps the size given to the constructor,
    // and the panel, the dialog's only child, fills it.
    if (layout == Layout::fitted) {
        panel_->SetSizerAndFit(sizer_);
        dialog_->Fit();
    } else {
        panel_->SetSizer(sizer_);
    }
    dialog_->CentreOnParent();
    // A second Return in the type chooser that opened it is not taken for the editor's.
    drop_keys_meant_for_other_windows(dialog_);
    return dialog_->ShowModal() == wxID_OK;
}

void EditorFrame::refuse(const std::string& message) const {
    wxMessageBox(W(_(message)), W(_("Input Error")), wxOK | wxICON_ERROR, dialog_->IsShown() ? dialog_ : parent);
}

// Needs no EditorFrame, so it fetches the translation function itself.
void show_editor_error(wxWindow* parent, const std::string& message) {
    const auto _ = config::get_translation_func();
    wxMessageBox(W(_(message)), W(_("Error")), wxOK | wxICON_ERROR, parent);
}

}  // namespace orvane::ui::routine_editors
