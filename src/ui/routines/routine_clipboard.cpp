#include "ui/routines/routine_clipboard.h"

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/thread.h>

#include "common/gui_call.h"
#include "routines/environment.h"

namespace orvane::ui {
namespace {

// None when the clipboard cannot be opened; empty text when it holds no text.
std::optional<std::string> read_on_gui_thread() {
    wxClipboardLocker locker;
    if (!locker) return std::nullopt;
    if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) return std::string();
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return std::string();
    return std::string(data.GetText().utf8_str());
}

// Answered once: by the GUI thread, or with "cannot be read" when the queued call is dropped
// unrun (its window went), so that the waiting thread learns at once instead of at its bound.
struct Answer {
    std::promise<std::optional<std::string>> promise;
    bool given = false;
    void give(std::optional<std::string> text) {
        given = true;
        promise.set_value(std::move(text));
    }
    ~Answer() {
        if (!given) promise.set_value(std::nullopt);
    }
};

}  // namespace

void install_routine_clipboard(std::weak_ptr<char> window) {
    routines::ClipboardReader reader;
    reader.available = true;
    reader.read = [window]() -> std::optional<std::string> {
        if (window.expired()) return std::nullopt;
        if (wxIsMainThread()) return read_on_gui_thread();
        auto answer = std::make_shared<Answer>();
        auto future = answer->promise.get_future();
        gui::call_after(window, [answer] { answer->give(read_on_gui_thread()); });
        answer.reset();  // the queued call holds the only reference now
        // A GUI thread busy in a modal loop still serves the queue; one that is gone never answers.
        if (future.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return std::nullopt;
        return future.get();
    };
    routines::Environment env = routines::environment();
    env.clipboard = std::move(reader);
    routines::set_environment(std::move(env));
}

}  // namespace orvane::ui
