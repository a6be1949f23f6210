#pragma once
// Small wxWidgets helpers shared by the windows and dialogs.
#include <string>

#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/string.h>

namespace orvane::ui {

// Our texts are UTF-8; wxString's own conversion would follow the locale.
inline wxString W(const std::string& s) { return wxString::FromUTF8(s); }

// A text shown as it is by a static text or a group's caption, which would take "&" for the
// mark of a mnemonic; what a screen reader reads of it keeps the "&".
inline wxString shown_as_is(const std::string& s) { return wxControl::EscapeMnemonics(W(s)); }

// Ends the dialog with `code`: its modal loop when it runs one, otherwise it keeps the
// result and hides the dialog.
inline void end_dialog(wxDialog& dialog, int code) {
    if (dialog.IsModal()) {
        dialog.EndModal(code);
    } else {
        dialog.SetReturnCode(code);
        dialog.Hide();
    }
}

}  // namespace orvane::ui
