// The developer-news command of the main window: the news is fetched on a worker (the window
// stays usable meanwhile), then shown in its dialog or the reason told.
#include <wx/panel.h>

#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/news/news_dialog.h"

namespace orvane::ui {
namespace {

void show_news_outcome(CalendarFrame& frame, const news::FetchResult& result) {
    if (result.status == news::FETCH_SUCCESS && result.data && !result.data->empty()) {
        auto* dlg = new NewsDialog(&frame, result.data);
        dlg->ShowModal();
        delete dlg;
    } else {
        const NewsOutcome outcome = news_outcome(result.status);
        nvda::speak(frame._(outcome.text));
        sounds::play(outcome.sound);
    }
    frame.panel->SetFocus();
}

}  // namespace

NewsOutcome news_outcome(int status) {
    switch (status) {
        case news::FETCH_SUCCESS:
            return {"No news items found at the moment.", "info.wav"};
        case news::NO_NEWS_ON_SERVER:
            return {"Nothing to display at the moment.", "info.wav"};
        case news::CONNECTION_ERROR:
            return {"You don't have an internet connection, or the server is unavailable to retrieve the news.",
                    "error.wav"};
        case news::JSON_PARSE_ERROR:
            return {"Could not understand the news format from the server. Please try again later.", "error.wav"};
        case news::NOT_CONFIGURED:
            return {"The developer news service is not configured.", "error.wav"};
        default:
            return {"An unknown error occurred while fetching news.", "error.wav"};
    }
}

void run_news_command(CalendarFrame& frame) {
    frame._ = config::get_translation_func();
    auto& commands = feed_commands(frame);
    sounds::play("button.wav");
    if (!commands.news_configured()) {
        show_news_outcome(frame, {news::NOT_CONFIGURED, nullptr});
        return;
    }
    nvda::speak(frame._("Checking for news..."));
    CalendarFrame* window = &frame;
    // The command's hold lasts until its dialog closes: a second press meanwhile opens nothing.
    threads::run_then_on_window(commands.workers, frame.liveness_token(), [fetch = commands.fetch_news] { return fetch(); },
                                [window, hold = frame.hold_running_action()](const news::FetchResult& result) {
                                    show_news_outcome(*window, result);
                                });
}

}  // namespace orvane::ui
