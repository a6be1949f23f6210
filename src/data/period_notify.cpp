// The daily check-in and heads-up of the period tracker, and how they reach the user.
#include <mutex>
#include <stdexcept>

#include "common/date.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/period_internal.h"
#include "data/period_tracker.h"
#include "feedback/feedback.h"
#include "feedback/notice.h"

namespace orvane::period_tracker {

namespace detail {

// Never destroyed: a reminder thread left behind at exit may still speak.
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("period_tracker");
    return *handle;
}

}  // namespace detail

using detail::feedback_handle;

namespace {

constexpr int kNotificationTimeoutSeconds = 20;

// The notification of the day, for every tracker of the process. Held for a whole check, so
// that two trackers never both send one.
struct LastNotification {
    std::optional<Date> date;
    std::optional<std::string> type;
};
std::mutex g_check_mutex;
LastNotification g_last_notification_sent;

}  // namespace

bool _send_notification(const std::string& title, const std::string& message) {
    detail::logger()->info("Sending period notification: {} - {}", title, message);
    const feedback::NoticeResult given =
        feedback::deliver_notice({title, message, kNotificationTimeoutSeconds, {}}, feedback_handle());
    if (!given.shown) detail::logger()->error("libnotify notification for period tracker failed: {}", given.failure);
    return given.received();
}

void PeriodTracker::check_and_send_notifications() {
    std::lock_guard check(g_check_mutex);
    const Date now = today();
    if (!config::PERIOD_NOTIFICATIONS_ENABLED) return;
    if (g_last_notification_sent.date == now) return;
    const std::string name = config::get_user_name();

    if (auto active = get_active_period()) {
        auto start = dates::parse_iso_date(active->start_date);
        if (!start) throw std::runtime_error("start_date '" + active->start_date + "' does not match format '%Y-%m-%d'");
        const long long days_into = dates::days_between(*start, now);
        if (days_into == 4 || days_into == 5) {
            // A notice that reached nobody is given again at the next check.
            if (_send_notification(_("Period Check-in"),
                                   text::format_braces(_("Hi {name}, just checking in. If your period has finished, "
                                                         "don't forget to log the end date in Orvane!"),
                                                       {{"name", name}})))
                g_last_notification_sent = {now, "end_reminder"};
            return;
        }
    }

    const auto predictions = get_future_predictions(1);
    if (predictions.empty()) return;
    const long long days_until = dates::days_between(now, predictions.front().start_date);
    if (days_until != 1 && days_until != 2) return;
    const std::string time_frame = days_until == 1 ? _("tomorrow") : _("in 2 days");
    if (_send_notification(_("Heads-up!"),
                           text::format_braces(_("Hi {name}, just a friendly reminder that your next period is "
                                                 "predicted to start {time_frame}."),
                                               {{"name", name}, {"time_frame", time_frame}})))
        g_last_notification_sent = {now, "start_warning"};
}

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

void reset_notification_guard_for_tests() {
    std::lock_guard check(g_check_mutex);
    g_last_notification_sent = {};
}

}  // namespace orvane::period_tracker
