#pragma once
// A main window whose calendar days come from a fake year source, whose sounds are recorded
// and whose browser is a stand-in; what it says is read from the speech transcript.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include "config/config.h"
#include "data/holidays.h"
#include "fake_hotkeys.h"
#include "keyboard/keypress_wx.h"
#include "speech_transcript.h"
#include "test_env.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/calendar_frame.h"
#include "ui/calendar/calendar_logic.h"
#include "wx_env.h"

namespace orvane::calendar_test {

using ui::Date;

inline Date D(int y, unsigned m, unsigned d) { return dates::make_date(y, m, d); }

inline holidays::DayEventEntry day(const std::string& date, const std::string& name, const std::string& type,
                                   bool red, std::vector<holidays::CollidedEvent> more = {}) {
    holidays::DayEventEntry e;
    e.date = date;
    e.primary_name = name;
    e.primary_type = type;
    e.is_red_letter_day = red;
    e.collided_events = std::move(more);
    return e;
}

inline holidays::CollidedEvent also(const std::string& name, const std::string& type, bool free) {
    holidays::CollidedEvent e;
    e.name = name;
    e.type = type;
    e.is_free_contribution = free;
    return e;
}

// Years of calendar days, each answer after an optional delay, or a failure.
class FakeYears {
public:
    // A year never set makes get() answer an empty list, not a failure.
    void set(int year, holidays::DayList list) {
        std::lock_guard lock(m_);
        years_[year] = std::move(list);
    }
    void delay(int year, std::chrono::milliseconds d) {
        std::lock_guard lock(m_);
        delays_[year] = d;
    }
    // Lasts for the object's life: later get() calls for the year throw after its delay, even if a
    // list was set.
    void fail(int year) {
        std::lock_guard lock(m_);
        failing_.insert(year);
    }
    // The year counts as held in the source's memory: asked for without waiting.
    void cache(int year) {
        std::lock_guard lock(m_);
        cached_.insert(year);
    }
    // Needs both cache() and set(); a year with only one of them answers nothing. Delays and
    // failures do not apply here, and calls() does not count it.
    std::optional<holidays::YearDays> cached(int year) const {
        std::lock_guard lock(m_);
        if (!cached_.count(year) || !years_.count(year)) return std::nullopt;
        return std::make_shared<const holidays::DayList>(years_.at(year));
    }
    // Counted before the delay, so a request shows here while it is still waiting, and failed ones
    // count too.
    int calls(int year) const {
        std::lock_guard lock(m_);
        auto it = calls_.find(year);
        return it == calls_.end() ? 0 : it->second;
    }
    holidays::YearDays get(int year, bool force) {
        std::chrono::milliseconds wait{0};
        bool failing;
        holidays::DayList list;
        {
            // All that decides the answer is copied under the lock, and the wait comes after its
            // release. With a delay of 200 ms on 2025, a get() of 2026 on another thread is not
            // held up, and changes made meanwhile affect later calls only.
            std::lock_guard lock(m_);
            ++calls_[year];
            if (force) ++forced_;
            wait = delays_.count(year) ? delays_[year] : std::chrono::milliseconds(0);
            failing = failing_.count(year) > 0;
            if (years_.count(year)) list = years_[year];
        }
        std::this_thread::sleep_for(wait);
        if (failing) throw std::runtime_error("the calendar service broke");
        return std::make_shared<const holidays::DayList>(std::move(list));
    }

private:
    mutable std::mutex m_;
    std::map<int, holidays::DayList> years_;
    std::map<int, std::chrono::milliseconds> delays_;
    std::set<int> failing_;
    std::set<int> cached_;
    std::map<int, int> calls_;
    int forced_ = 0;
};

class CalendarWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        config::setup();
        config::load_config();
        // Set after load_config(), so that these values hold whatever was loaded.
        config::date_format_key = "iso";
        config::CONFIRM_ON_EXIT = false;
        backend_ = std::make_shared<platform::FakeHotkeyBackend>();
        keypress::set_hotkey_backend(backend_);
        keypress::load_hotkeys(true);
        ui::cal::set_sound_player_for_tests([sounds = sounds_](const std::string& name) {
            std::lock_guard lock(sounds->m);
            sounds->played.push_back(name);
        });
    }

    void TearDown() override {
        // The window goes first, while the recorder and the hotkey backend it may still use are in
        // place.
        close_frame();
        ui::cal::set_sound_player_for_tests(nullptr);
        keypress::set_hotkey_backend(nullptr);
    }

    // The test's calendar days and browser, as the window reaches them.
    ui::CalendarFrame::Services services() {
        // The lambdas hold their own shared pointers and not `this`, so a late call still finds
        // live objects. The string argument is ignored: the fake days are the same for any value
        // of it.
        return {.year_source = [years = years](int year, const std::string&, bool force) { return years->get(year, force); },
                .browser = [browser = browser_](const std::string& url) {
                    std::lock_guard lock(browser->m);
                    browser->opened.push_back(url);
                    return browser->works;
                },
                .cached_year = [years = years](int year, const std::string&) { return years->cached(year); }};
    }

    // Builds the window and lets its first load end.
    void open_frame() {
        // Fill `years` before this, since the first load already asks for them.
        frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", services());
        settle();
    }

    void close_frame() {
        if (!frame) return;
        // Close(true) cannot be refused. wxWidgets deletes a top-level window later, from its
        // event handling, so events are pumped before the pointer is dropped.
        frame->Close(true);
        testing::pump_events();
        frame = nullptr;
    }

    // Lets background loads, fetches and status-line look-ups end and their results arrive.
    void settle() {
        testing::pump_until(
            [&] { return !frame->year_data_worker_running() && frame->calendar_state_->workers.running() == 0; });
        // A finished worker may have left its result in the event queue, and handling that may
        // queue more. Five rounds of 20 ms give these about 100 ms to arrive.
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            testing::pump_events();
        }
    }

    // Selects a date with its year held, in the given view, with nothing recorded yet.
    void go(const Date& date, const std::string& view = "daily") {
        frame->model().set_current_date(date);
        frame->model().set_view_mode(view);
        // False means the year is not at hand yet; once the fetch has ended, the second call takes
        // up its result.
        if (!frame->_ensure_year_data_loaded_if_needed_sync(dates::year_of(date))) {
            settle();  // its fetch
            frame->_ensure_year_data_loaded_if_needed_sync(dates::year_of(date));
        }
        // Sounds caused by the move must be recorded before the clearing, or they would show up in
        // the test's own checks.
        settle();
        clear_sounds();
    }

    void press(const std::string& action) {
        // A fatal assertion leaves only this function; the calling test goes on after it.
        ASSERT_TRUE(frame->run_action(action)) << action;
        settle();
    }

    std::vector<std::string> sounds() const {
        std::lock_guard lock(sounds_->m);
        return sounds_->played;
    }
    void clear_sounds() {
        std::lock_guard lock(sounds_->m);
        sounds_->played.clear();
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(browser_->m);
        return browser_->opened;
    }
    void browser_works(bool works) {
        std::lock_guard lock(browser_->m);
        browser_->works = works;
    }
    std::string label(wxStaticText* text) const { return text->GetLabel().utf8_string(); }

    // The texts said from `t` on, waiting until there are at least `n`.
    std::vector<std::string> said(const testing::SpeechTranscript& t, size_t n = 0) {
        // With n = 0 this returns at once with what has been said so far. With n = 2 it waits up
        // to 3 seconds, then returns even a shorter list, so the caller must still check it.
        testing::pump_until([&] { return t.lines().size() >= n; }, std::chrono::seconds(3));
        return t.lines();
    }

    // Built before SetUp() runs, so config::setup() already works in the temporary home.
    testing::TempHome home;
    std::shared_ptr<FakeYears> years = std::make_shared<FakeYears>();
    ui::CalendarFrame* frame = nullptr;

private:
    struct Sounds {
        std::mutex m;
        std::vector<std::string> played;
    };
    struct Browser {
        std::mutex m;
        std::vector<std::string> opened;
        bool works = true;
    };
    std::shared_ptr<platform::FakeHotkeyBackend> backend_;
    std::shared_ptr<Sounds> sounds_ = std::make_shared<Sounds>();
    std::shared_ptr<Browser> browser_ = std::make_shared<Browser>();
};

}  // namespace orvane::calendar_test
