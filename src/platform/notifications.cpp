#include "platform/notifications.h"

#include <wx/app.h>
#include <wx/notifmsg.h>

#include "common/guard.h"
#include "common/gui_call.h"
#include "common/log.h"

namespace orvane::platform {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("notifications"); }

}  // namespace

void tell_end(const NotificationHandler& handler, const NotificationEvent& event) {
    if (!handler) return;
    guard::call(logger(),
                guard::Failure::lines("Error handling a notification event: ",
                                      "Unknown error handling a notification event"),
                [&] { handler(event); });
}

struct WxNotificationBackend::Entry {
    std::unique_ptr<wxNotificationMessage> message;
    NotificationHandler on_end;
    bool ended = false;
    bool on_screen = false;  // shown by the notification service, so it can be closed there
};

WxNotificationBackend::WxNotificationBackend(ShowFunction show) : show_fn_(std::move(show)) {}

WxNotificationBackend::~WxNotificationBackend() {
    // Toolkit objects may only be freed while the toolkit is up; at process exit they are
    // left to the system.
    if (wxAppConsole::GetInstance()) {
        close_all();
    } else {
        for (auto& [id, entry] : live_) (void)entry->message.release();
    }
}

bool WxNotificationBackend::has_top_window() {
    auto* app = dynamic_cast<wxApp*>(wxAppConsole::GetInstance());
    return app && app->GetTopWindow();
}

ShowResult WxNotificationBackend::show(long id, const NotificationContent& content, NotificationHandler on_end) {
    auto entry = std::make_shared<Entry>();
    entry->on_end = std::move(on_end);
    entry->message = std::make_unique<wxNotificationMessage>(wxString::FromUTF8(content.title),
                                                             wxString::FromUTF8(content.message));
    bool actions_work = true;
    for (const auto& [number, label] : content.actions)
        if (!entry->message->AddAction(number, wxString::FromUTF8(label))) actions_work = false;

    // libnotify sends the toolkit's events to the notification object itself, with the
    // action number as the event id.
    std::weak_ptr<WxNotificationBackend> self = weak_from_this();
    entry->message->Bind(wxEVT_NOTIFICATION_MESSAGE_ACTION, [self, id](wxCommandEvent& e) {
        if (auto s = self.lock()) s->end(id, {id, NotificationEnd::action, e.GetId()});
    });
    entry->message->Bind(wxEVT_NOTIFICATION_MESSAGE_CLICK, [self, id](wxCommandEvent&) {
        if (auto s = self.lock()) s->end(id, {id, NotificationEnd::clicked, -1});
    });
    entry->message->Bind(wxEVT_NOTIFICATION_MESSAGE_DISMISSED, [self, id](wxCommandEvent&) {
        if (auto s = self.lock()) s->end(id, {id, NotificationEnd::dismissed, -1});
    });

    live_[id] = entry;
    bool ok = show_fn_ ? show_fn_(*entry->message, content.timeout_seconds)
                       : entry->message->Show(content.timeout_seconds);
    if (!ok) {
        live_.erase(id);
        if (!warned_unavailable_) {
            warned_unavailable_ = true;
            logger()->warn("Desktop notifications are not available: no notification service accepted one.");
        }
        return ShowResult::failed;
    }
    entry->on_screen = !show_fn_;
    return actions_work ? ShowResult::shown : ShowResult::shown_without_actions;
}

void WxNotificationBackend::end(long id, NotificationEvent event) {
    auto it = live_.find(id);
    if (it == live_.end() || it->second->ended) return;
    std::shared_ptr<Entry> entry = it->second;
    entry->ended = true;
    // The toolkit is still delivering this event from the object: free it afterwards.
    std::weak_ptr<WxNotificationBackend> self = weak_from_this();
    gui::call_after([self, id] {
        if (auto s = self.lock()) s->live_.erase(id);
    });
    tell_end(entry->on_end, event);
}

void WxNotificationBackend::close_all() {
    auto live = std::move(live_);
    live_.clear();
    for (auto& [id, entry] : live) {
        if (entry->on_screen && !entry->ended) entry->message->Close();
    }
}

wxNotificationMessage* WxNotificationBackend::message_for_tests(long id) {
    auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second->message.get();
}

size_t WxNotificationBackend::live_count() const { return live_.size(); }

std::shared_ptr<NotificationBackend> make_wx_notification_backend() {
    return std::make_shared<WxNotificationBackend>();
}

}  // namespace orvane::platform
