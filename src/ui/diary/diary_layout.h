#pragma once
// The diary dialogs' frame: one panel filling the dialog, holding all the controls.
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>

namespace orvane::ui::diary {

inline void fill_with_panel(wxDialog& dialog, wxPanel* panel, wxSizer* contents) {
    panel->SetSizer(contents);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    dialog.SetSizer(outer);
    dialog.Layout();
}

}  // namespace orvane::ui::diary
