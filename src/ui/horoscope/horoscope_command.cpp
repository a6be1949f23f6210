// The horoscope command of the main window: the sign first when none is stored, the fetch on
// a worker, then the reading, or the failure told; "Change Sign" starts over with a new sign.
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "common/log.h"
#include "config/config.h"
#include "feeds/horoscope.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/core/settings_save.h"
#include "ui/core/wx_text.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/horoscope/horoscope_dialogs.h"

namespace orvane::ui {
namespace {

// Shows the sign choice; true when a sign was chosen and stored.
bool choose_and_store_sign(CalendarFrame& frame, const std::string& confirmation) {
    auto* dlg = new ZodiacChoiceDialog(&frame);
    bool chosen = dlg->ShowModal() == wxID_OK && dlg->GetSelectedSign();
    if (chosen) {
        const std::string sign = *dlg->GetSelectedSign();
        chosen = save_settings([&sign] { config::ZODIAC_SIGN = sign; }, frame._);
    }
    if (chosen) {
        sounds::play("success.wav");
        nvda::speak(frame._(confirmation));
    }
    delete dlg;
    return chosen;
}

void show_horoscope_error(CalendarFrame& frame) {
    sounds::play("error.wav");
    nvda::speak(frame._("Failed to fetch horoscope. Please check your connection."));
    wxMessageDialog box(&frame, W(frame._("Could not retrieve horoscope data.")), W(frame._("Error")),
                        wxOK | wxICON_ERROR);
    box.ShowModal();
    frame.panel->SetFocus();
}

using Hold = CalendarFrame::CommandHold;

void start_fetch(CalendarFrame& frame, Hold hold);

// The command's hold goes along to the last dialog of its flow: a second press meanwhile opens
// nothing more.
void show_horoscope(CalendarFrame& frame, const horoscope::HoroscopeData& data, const Hold& hold) {
    sounds::play("notification.wav");
    auto* dlg = new HoroscopeDialog(&frame, data);
    const int result = dlg->ShowModal();
    delete dlg;
    if (result == wxID_RESET && choose_and_store_sign(frame, "New zodiac sign saved. Fetching forecast..."))
        start_fetch(frame, hold);
    frame.panel->SetFocus();
}

void start_fetch(CalendarFrame& frame, Hold hold) {
    auto& commands = feed_commands(frame);
    CalendarFrame* window = &frame;
    threads::run_then_on_window(
        commands.workers, frame.liveness_token(),
        [fetch = commands.fetch_horoscope, sign = config::ZODIAC_SIGN.get()] { return fetch(sign); },
        [window, hold = std::move(hold)](const std::optional<horoscope::HoroscopeData>& data) {
            if (data && !data->empty()) show_horoscope(*window, *data, hold);
            else show_horoscope_error(*window);
        });
}

}  // namespace

CalendarFrame::FeedCommands& feed_commands(CalendarFrame& frame) {
    if (!frame.feed_commands) frame.feed_commands = std::make_shared<CalendarFrame::FeedCommands>();
    return *frame.feed_commands;
}

void run_horoscope_command(CalendarFrame& frame) {
    const std::string stored = config::ZODIAC_SIGN.get();
    bool ask = stored.empty();
    if (!ask && !horoscope::is_zodiac_sign(stored)) {
        // A sign the service does not know (a hand-edited setting) would fail every time.
        log::get("ui")->warn("The stored zodiac sign is not one of the twelve; asking for it again.");
        sounds::play("error.wav");
        nvda::speak(frame._("The stored zodiac sign is not valid. Please choose your sign."));
        ask = true;
    }
    if (ask && !choose_and_store_sign(frame, "Zodiac sign saved.")) {
        frame.panel->SetFocus();
        return;
    }
    nvda::speak(frame._("Consulting the stars..."));
    start_fetch(frame, frame.hold_running_action());
}

}  // namespace orvane::ui
