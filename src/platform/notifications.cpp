#include "platform/notifications.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <gio/gio.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/notifmsg.h>
#include <wx/thread.h>

#include "common/guard.h"
#include "common/gui_call.h"
#include "common/log.h"

namespace orvane::platform {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("notifications"); }

// Whether the desktop's notification service reads a body as markup, as it tells. Asked on
// the GUI thread until it answers once; a service that does not answer is taken to, as the
// common ones do, and one that times out is not asked again.
bool service_reads_markup() {
    static std::optional<bool> known;
    if (known) return *known;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return true;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.Notifications", "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        // A service that is there but does not answer would hold every notice up as long again.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) known = true;
        g_clear_error(&error);
        return true;
    }
    GVariantIter* caps = nullptr;
    const gchar* cap = nullptr;
    bool markup = false;
    g_variant_get(reply, "(as)", &caps);
    while (g_variant_iter_loop(caps, "&s", &cap))
        if (g_strcmp0(cap, "body-markup") == 0) markup = true;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    known = markup;
    return markup;
}

}  // namespace

std::string body_for_service(const std::string& message, bool reads_markup) {
    if (!reads_markup) return message;
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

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
    // The title is plain text to every service; only the body may be read as markup.
    entry->message = std::make_unique<wxNotificationMessage>(
        wxString::FromUTF8(content.title), wxString::FromUTF8(body_for_service(content.message, service_reads_markup())));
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
    bool ok;
    {
        // The toolkit reports a refused notification in a message box of its own; the caller
        // is told instead, and says it.
        wxLogNull quiet;
        ok = show_fn_ ? show_fn_(*entry->message, content.timeout_seconds) : entry->message->Show(content.timeout_seconds);
    }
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

namespace {

struct Notices {
    std::mutex mutex;
    std::shared_ptr<NotificationBackend> replaced;  // tests
    std::shared_ptr<NotificationBackend> own;       // made on the GUI thread at its first notice
    long next_id = 0;
};

Notices& notices() {
    static auto* n = new Notices;  // a late worker may still ask
    return *n;
}

// GUI thread.
NoticeOutcome show_here(const NotificationContent& content) {
    std::shared_ptr<NotificationBackend> backend;
    long id;
    {
        auto& n = notices();
        std::lock_guard lock(n.mutex);
        if (!n.replaced && !n.own) n.own = make_wx_notification_backend();
        backend = n.replaced ? n.replaced : n.own;
        id = ++n.next_id;
    }
    NoticeOutcome outcome;
    const std::string failure = guard::error_of([&] {
        outcome.shown = backend->show(id, content, {}) != ShowResult::failed;
    });
    if (!failure.empty()) outcome.failure = failure;
    else if (!outcome.shown) outcome.failure = "no notification service accepted it";
    return outcome;
}

}  // namespace

NoticeOutcome show_notice(const NotificationContent& content, std::chrono::milliseconds bound) {
    if (!wxAppConsole::GetInstance()) return {false, "the program has no event loop"};
    if (wxThread::IsMain()) return show_here(content);

    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool taken = false;
        bool dropped = false;
        std::optional<NoticeOutcome> outcome;
    };
    auto pending = std::make_shared<Pending>();
    gui::call_after([pending, content] {
        {
            std::lock_guard lock(pending->mutex);
            if (pending->dropped) return;
            pending->taken = true;
        }
        NoticeOutcome outcome = show_here(content);
        {
            std::lock_guard lock(pending->mutex);
            pending->outcome = std::move(outcome);
        }
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, bound, [&] { return pending->taken || pending->outcome; })) {
        pending->dropped = true;
        return {false, "the program's window did not answer in time"};
    }
    // Taken up: the notification service answers within its own time limit.
    pending->done.wait(lock, [&] { return pending->outcome.has_value(); });
    return *pending->outcome;
}

void set_notice_backend(std::shared_ptr<NotificationBackend> backend) {
    auto& n = notices();
    std::lock_guard lock(n.mutex);
    n.replaced = std::move(backend);
}

void close_notices() {
    std::shared_ptr<NotificationBackend> own, replaced;
    {
        auto& n = notices();
        std::lock_guard lock(n.mutex);
        own = n.own;
        replaced = n.replaced;
    }
    if (own) own->close_all();
    if (replaced) replaced->close_all();
}

}  // namespace orvane::platform
