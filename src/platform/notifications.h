#pragma once
// Desktop notifications with action buttons. Every call and every callback is on the GUI
// thread. A notification lives until it ends (an action taken, clicked, dismissed or timed
// out); its owner is told once, through its handler, and the backend then frees it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxNotificationMessage;

namespace orvane::platform {

struct NotificationContent {
    std::string title;
    std::string message;
    // (action number, label), in the order the buttons appear.
    std::vector<std::pair<int, std::string>> actions;
    int timeout_seconds = 30;
};

enum class NotificationEnd { action, clicked, dismissed };

struct NotificationEvent {
    long id = 0;
    NotificationEnd how = NotificationEnd::dismissed;
    int action = -1;  // the action number, for NotificationEnd::action
};

using NotificationHandler = std::function<void(const NotificationEvent&)>;

// A notification's body as the service is to read it: escaped when it reads markup, so that
// any sender's "&", "<" and ">" show as themselves. Every notification shown goes through it;
// senders hand in plain text.
std::string body_for_service(const std::string& message, bool reads_markup);

// Tells a notification's owner how it ended; what the handler throws is logged, not passed on.
void tell_end(const NotificationHandler& handler, const NotificationEvent& event);

enum class ShowResult {
    shown,                  // with working actions
    shown_without_actions,  // this desktop offers no action buttons
    failed,                 // nothing shown (no notification service)
};

class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    // Whether the application has a top window to tie notifications to.
    virtual bool has_top_window() = 0;
    // Shows a notification under `id`; `on_end` is called at most once, when it ends.
    virtual ShowResult show(long id, const NotificationContent& content, NotificationHandler on_end) = 0;
    // Hides and frees every notification still shown; their handlers are not called.
    virtual void close_all() = 0;
};

// wxNotificationMessage (libnotify under wxGTK).
class WxNotificationBackend : public NotificationBackend, public std::enable_shared_from_this<WxNotificationBackend> {
public:
    // What puts a message on screen for `timeout` seconds; false when nothing accepted it.
    using ShowFunction = std::function<bool(wxNotificationMessage&, int timeout)>;

    // `show` stands in for the toolkit's own Show (tests without a notification service);
    // the notifications it shows are not closed on screen by close_all().
    explicit WxNotificationBackend(ShowFunction show = {});
    ~WxNotificationBackend() override;
    bool has_top_window() override;
    ShowResult show(long id, const NotificationContent& content, NotificationHandler on_end) override;
    void close_all() override;

    // The live toolkit object of a notification (tests send it the toolkit's events).
    wxNotificationMessage* message_for_tests(long id);
    size_t live_count() const;

private:
    struct Entry;
    void end(long id, NotificationEvent event);
    std::map<long, std::shared_ptr<Entry>> live_;
    ShowFunction show_fn_;
    bool warned_unavailable_ = false;
};

std::shared_ptr<NotificationBackend> make_wx_notification_backend();

// ---- notices: a title and a message, no buttons ----

// What became of a notice.
struct NoticeOutcome {
    bool shown = false;
    std::string failure;  // why it was not shown
};

// Shows a notice and reports what became of it. Any thread: it is shown on the GUI thread (at
// once when called there); a caller elsewhere waits for the answer, and when the GUI thread
// has not taken the notice up within `bound` it is dropped and reported as not shown.
NoticeOutcome show_notice(const NotificationContent& content,
                          std::chrono::milliseconds bound = std::chrono::seconds(3));
// Replaces what shows notices (tests); null gives back the toolkit's. Any thread.
void set_notice_backend(std::shared_ptr<NotificationBackend> backend);
// GUI thread: ends the notices still shown (the window closes).
void close_notices();

}  // namespace orvane::platform
