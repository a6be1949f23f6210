/*
 * Gives diary tests a common fixture that swaps the diary's feedback for a recorder. The
 * environment comes first, then the store, then the recorder, and the teardown goes backwards so
 * that the store is gone before its environment. One call to said() takes both speech and sounds
 * and clears the recorder. played() then returns the sounds kept by that call, so said() has to
 * come first.
 */
#pragma once
// A diary store in a fresh home, and the diary's speech and sounds heard through a fake.
#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <wx/event.h>

#include "config/config.h"
#include "data/notes.h"
#include "diary_env.h"
#include "fake_feedback.h"
#include "ui/diary/diary_feedback.h"
#include "wx_env.h"

namespace orvane::testing {

inline notes::Moment at(int y, unsigned mo, unsigned d, int h, int mi, int s = 0, long us = 0) {
    using namespace std::chrono;
    return local_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) + microseconds(us);
}

inline wxKeyEvent key(int code, bool shift = false, bool ctrl = false, wxEventType type = wxEVT_KEY_DOWN) {
    wxKeyEvent e(type);
    e.m_keyCode = code;
    e.m_shiftDown = shift;
    e.m_controlDown = ctrl;
    return e;
}

class DiaryUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        env.emplace();
        config::current_mood = "ordinary";
        store = std::make_unique<notes::NoteManager>();
        ui::diary::set_feedback(heard);
    }
    void TearDown() override {
        ui::diary::set_feedback(nullptr);
        store.reset();
        env.reset();
    }
    // What the diary said and played since the last call.
    std::vector<std::string> said() {
        auto s = heard->spoken();
        auto p = heard->played();
        heard->clear();
        played_ = p;
        return s;
    }
    // Stays the same until the next said(), and is empty before the first one. Sounds played since
    // then are not in it.
    std::vector<std::string> played() const { return played_; }

    std::optional<DiaryEnv> env;
    std::unique_ptr<notes::NoteManager> store;
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();

private:
    std::vector<std::string> played_;
};

}  // namespace orvane::testing
