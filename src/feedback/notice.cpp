#include "feedback/notice.h"

#include "platform/notifications.h"

namespace orvane::feedback {

NoticeResult deliver_notice(const Notice& notice, const Handle& voice) {
    platform::NotificationContent content;
    content.title = notice.title;
    content.message = notice.message;
    content.timeout_seconds = notice.timeout_seconds;
    const platform::NoticeOutcome outcome = platform::show_notice(content);
    NoticeResult result;
    result.shown = outcome.shown;
    result.failure = outcome.failure;
    if (result.shown) return result;
    if (voice.get()) {
        voice.speak(notice.spoken.empty() ? notice.title + ". " + notice.message : notice.spoken);
        result.spoken = true;
    }
    return result;
}

}  // namespace orvane::feedback
