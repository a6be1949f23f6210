#pragma once
// What a screen reader says for a control. wxGTK gives text fields, spin buttons and
// choices no accessible name, so the label before a control is handed to ATK here.
#include <wx/string.h>

class wxWindow;

namespace orvane::ui {

// Names the control for assistive technology (the inner text view of a multi-line field).
void set_accessible_name(wxWindow* control, const wxString& name);

// The name set on the control's accessible, or empty (tests read it back).
wxString get_accessible_name(wxWindow* control);

}  // namespace orvane::ui
