#pragma once
// The main window's horoscope and developer-news commands: they fetch on a worker and show
// the outcome on the GUI thread, only while the window lives.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/worker.h"
#include "feeds/horoscope.h"
#include "feeds/news.h"
#include "ui/core/calendar_frame.h"

namespace orvane::ui {

struct CalendarFrame::FeedCommands {
    // Where the commands get their data (tests replace them); called on workers.
    std::function<std::optional<horoscope::HoroscopeData>(const std::string& sign)> fetch_horoscope =
        [](const std::string& sign) { return horoscope::get_horoscope(sign); };
    std::function<news::FetchResult()> fetch_news = [] { return news::fetch_news_data(); };
    // Whether the installation names the news service (GUI thread).
    std::function<bool()> news_configured = [] { return !news::NEWS_URL().empty(); };
    // Last: its end waits for the workers before anything above goes.
    threads::WorkerGroup workers{"ui", "feed worker", std::chrono::seconds(3)};
};

// The window's state of these commands, made on first use.
CalendarFrame::FeedCommands& feed_commands(CalendarFrame& frame);

// Asks for the sign when none is stored, then fetches and shows the day's horoscope.
void run_horoscope_command(CalendarFrame& frame);
// Fetches the developer news and shows it, or says why there is none.
void run_news_command(CalendarFrame& frame);
// What the news command says (and plays after it) for a fetch that shows no dialog.
struct NewsOutcome {
    std::string text;  // English; translated when said
    std::string sound;
};
NewsOutcome news_outcome(int status);

}  // namespace orvane::ui
