#pragma once
// A notification facility for tests: records what is shown; the test plays the user.
#include <map>
#include <vector>

#include "platform/notifications.h"

namespace orvane::platform {

class FakeNotificationBackend : public NotificationBackend {
public:
    struct Shown {
        long id;
        NotificationContent content;
    };

    bool has_top_window() override { return top_window_; }
    ShowResult show(long id, const NotificationContent& content, NotificationHandler on_end) override;
    void close_all() override;

    void set_top_window(bool present) { top_window_ = present; }
    void set_result(ShowResult result) { result_ = result; }
    // Every notification shown so far, in order.
    const std::vector<Shown>& shown() const { return shown_; }
    // Ids of the notifications not yet ended.
    std::vector<long> open_ids() const;
    // The user's side: false when the id is not open. The handler runs on this thread.
    bool choose_action(long id, int action);
    bool click(long id);
    bool dismiss(long id);

private:
    bool end(long id, NotificationEvent event);
    bool top_window_ = true;
    ShowResult result_ = ShowResult::shown;
    std::vector<Shown> shown_;
    std::map<long, NotificationHandler> open_;
};

}  // namespace orvane::platform
