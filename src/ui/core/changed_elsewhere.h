#pragma once
// The question a dialog's save asks when a field changed both in the dialog and in its file.
#include <optional>

#include <wx/string.h>

class wxWindow;

namespace orvane::ui {

// Shows `question` in the "Changed Elsewhere" box: true to keep the saved version of those
// fields (the default: it may hold what the user has not seen), false to keep the user's
// changes, nothing (Cancel) to go back to the dialog.
std::optional<bool> ask_keep_saved(wxWindow* parent, const wxString& question);

}  // namespace orvane::ui
