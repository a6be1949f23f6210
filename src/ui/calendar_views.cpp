// Calendar views and date navigation of the main window.
#include <wx/panel.h>

#include "ui/calendar_frame.h"

namespace orvane::ui {

void CalendarFrame::register_calendar_actions() {}

void CalendarFrame::_load_data_for_current_year_threaded(int, bool, std::function<void()> on_finish_callback) {
    // No calendar days in this build yet: the finishing step runs as soon as the window is up.
    if (on_finish_callback) gui::call_after(liveness_token(), std::move(on_finish_callback));
}

std::string CalendarFrame::_get_filter_status_display_string() { return _("None"); }

}  // namespace orvane::ui
