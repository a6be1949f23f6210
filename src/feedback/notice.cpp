/*
 * Gives the user a notice by desktop notification first and by voice only when that fails.
 * deliver_notice does the giving and reports the way it went; give_notice wraps it and logs the
 * result.
 */
#include "feedback/notice.h"

#include <string_view>

#include "common/log.h"
#include "common/text_format.h"
#include "platform/notifications.h"

namespace orvane::feedback {

namespace {

// A title that ends a sentence of its own ("Ready!") takes no further full stop.
bool ends_sentence(std::string_view text) {
    // Each mark is compared as its whole byte sequence, so the multi-byte ones match too. A space
    // after the mark hides it: "Ready! " counts as unended.
    for (std::string_view mark : {".", "!", "?", ":", "\u2026", "\u3002", "\uff01", "\uff1f"})
        if (text.ends_with(mark)) return true;
    return false;
}

}  // namespace

// "Backup" and "Done" give "Backup. Done"; "Ready!" and "Go" give "Ready! Go". An empty part adds
// no separator.
std::string spoken_form(const std::string& title, const std::string& message) {
    if (title.empty()) return message;
    if (message.empty()) return title;
    return title + (ends_sentence(title) ? " " : ". ") + message;
}

NoticeResult deliver_notice(const Notice& notice, const Handle& voice) {
    platform::NotificationContent content;
    content.title = notice.title;
    content.message = notice.message;
    content.timeout_seconds = notice.timeout_seconds;
    const platform::NoticeOutcome outcome = platform::show_notice(content);
    NoticeResult result;
    result.shown = outcome.shown;
    result.failure = outcome.failure;
    // Leaving here keeps a shown notice from being said as well.
    if (result.shown) return result;
    if (voice.get()) {
        voice.speak_notice(notice.spoken.empty() ? spoken_form(notice.title, notice.message) : notice.spoken);
        // Means handed to the facade, not yet heard: speak_notice returns at once.
        result.spoken = true;
    }
    return result;
}

NoticeResult give_notice(const Notice& notice, const Handle& voice) {
    const NoticeResult result = deliver_notice(notice, voice);
    auto logger = log::get(voice.component());
    const std::string title = text::for_log(notice.title);
    if (result.shown)
        logger->info("Showed notification '{}'", title);
    else if (result.spoken)
        logger->warn("Notification '{}' could not be shown ({}); it was said instead.", title,
                     text::for_log(result.failure));
    else
        logger->error("Notification '{}' could not be shown or said: {}", title, text::for_log(result.failure));
    return result;
}

}  // namespace orvane::feedback
