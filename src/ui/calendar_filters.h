#pragma once
// The date filter of the calendar views; moving through the dates skips the ones it hides.
#include <string>

namespace orvane::ui {

inline const std::string FILTER_RED_DATE_ALL = "all";
inline const std::string FILTER_RED_DATE_RED_ONLY = "red_only";
inline const std::string FILTER_TYPE_ALL = "all";
inline const std::string FILTER_TYPE_ALL_EVENTS = "all_events";

struct CalendarFilters {
    std::string red_date_status = FILTER_RED_DATE_ALL;
    std::string selected_event_type = FILTER_TYPE_ALL;
};

}  // namespace orvane::ui
