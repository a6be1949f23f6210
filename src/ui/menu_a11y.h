#pragma once
// Names a list for a screen reader. wxListBox and wxDataViewCtrl are a scrolled window
// around the GTK tree view that takes the focus: both get the name.
#include <wx/string.h>

class wxWindow;

namespace orvane::ui {

void name_list_for_screen_reader(wxWindow* list, const wxString& name);

// The name a screen reader hears on the list's focused view (tests).
wxString list_accessible_name(wxWindow* list);

}  // namespace orvane::ui
