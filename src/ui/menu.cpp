// The spoken text menu of the main window and the launchers of its dialogs.
#include <wx/panel.h>

#include "ui/calendar_frame.h"

namespace orvane::ui {

void CalendarFrame::register_menu_actions() {}

void CalendarFrame::_define_menu_structure() {}

wxPanel* CalendarFrame::CreateMenuPanel(wxPanel* parent) { return new wxPanel(parent); }

}  // namespace orvane::ui
