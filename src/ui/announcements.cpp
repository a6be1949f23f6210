// Date summaries and spoken announcements of the main window.
#include "common/unavailable.h"
#include "ui/calendar_frame.h"

namespace orvane::ui {

void CalendarFrame::register_announcement_actions() {
    // No quote service in this build: with no quote available nothing is spoken.
    register_action("speak_a_random_quote", [] { log_not_yet_available("ui", "Quotes"); });
}

}  // namespace orvane::ui
