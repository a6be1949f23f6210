/*
 * Logs each notification shown and holds its handler by id until a click, dismissal or chosen
 * action ends it. The log outlives the ending; the handler does not.
 */
#include "fake_notifications.h"

namespace orvane::platform {

ShowResult FakeNotificationBackend::show(long id, const NotificationContent& content, NotificationHandler on_end) {
    // A failed show is neither logged nor opened, and its handler is dropped.
    if (result_ == ShowResult::failed) return result_;
    shown_.push_back({id, content});
    open_[id] = std::move(on_end);
    return result_;
}

// Forgets the handlers without telling them of an end.
void FakeNotificationBackend::close_all() { open_.clear(); }

std::vector<long> FakeNotificationBackend::open_ids() const {
    std::vector<long> ids;
    for (const auto& [id, handler] : open_) ids.push_back(id);
    return ids;
}

bool FakeNotificationBackend::end(long id, NotificationEvent event) {
    auto it = open_.find(id);
    if (it == open_.end()) return false;
    NotificationHandler handler = std::move(it->second);
    // Erased before the handler runs, so the handler may show the same id again.
    open_.erase(it);
    tell_end(handler, event);
    return true;
}

bool FakeNotificationBackend::choose_action(long id, int action) {
    return end(id, {id, NotificationEnd::action, action});
}

bool FakeNotificationBackend::click(long id) { return end(id, {id, NotificationEnd::clicked, -1}); }

bool FakeNotificationBackend::dismiss(long id) { return end(id, {id, NotificationEnd::dismissed, -1}); }

}  // namespace orvane::platform
