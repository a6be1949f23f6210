#pragma once
// What the files of the period tracker share.
#include <chrono>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "feedback/feedback.h"

namespace orvane::period_tracker::detail {

std::shared_ptr<spdlog::logger> logger();
// What the tracker says, to the facade the program hands it.
feedback::Handle& feedback_handle();

// "08 Feb": two-digit day and the time locale's abbreviated month.
std::string day_month(std::chrono::year_month_day d);
// The seven days from 18 to 12 days before `next_start`, as "08 Feb - 14 Feb".
std::string fertile_window_before(std::chrono::year_month_day next_start);

}  // namespace orvane::period_tracker::detail
