#pragma once
// A main window for menu tests, and a stand-in user for the modal dialogs it opens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/holidays.h"
#include "fake_hotkeys.h"
#include "keyboard/keypress_wx.h"
#include "modal_responder.h"
#include "speech_transcript.h"
#include "test_env.h"
#include "ui/core/calendar_frame.h"
#include "wx_env.h"

namespace orvane::testing {

// An empty folder, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& name = "dir") {
        static int n = 0;
        path = std::filesystem::temp_directory_path() /
               ("orvane-menu-" + std::to_string(::getpid()) + "-" + std::to_string(++n)) / name;
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path.parent_path(), ec);
    }
};

// Calendar days that are always empty, so that no window of these tests asks a service.
inline ui::CalendarFrame::Services empty_calendar_days() {
    return {.year_source = [](int, const std::string&, bool) { return std::make_shared<const holidays::DayList>(); }};
}

// Lets what a new window does by itself at start (its first year load and what it says then)
// finish before a test listens.
inline void settle() {
    SpeechTranscript speech;
    size_t said = speech.lines().size();
    auto quiet_since = std::chrono::steady_clock::now();
    const auto give_up = quiet_since + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < give_up) {
        pump_until([] { return false; }, std::chrono::milliseconds(50));
        size_t now = speech.lines().size();
        if (now != said) {
            said = now;
            quiet_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(300)) {
            return;
        }
    }
}

class MenuFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        SpeechTranscript load_speech_from_the_real_program_folder;
        config::setup();
        config::load_config();
        backend = std::make_shared<platform::FakeHotkeyBackend>();
        keypress::set_hotkey_backend(backend);
        keypress::load_hotkeys(true);
        frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", empty_calendar_days());
        settle();
    }
    void TearDown() override {
        if (frame) close_without_asking(frame);
        keypress::set_hotkey_backend(nullptr);
    }
    // Puts the menu on an item, as the user would find it.
    void go_to(int category, int item) {
        frame->active_category_index = category;
        frame->active_item_index = item;
        frame->_render_menu();
    }

    TempHome home;
    std::shared_ptr<platform::FakeHotkeyBackend> backend;
    ui::CalendarFrame* frame = nullptr;
};

}  // namespace orvane::testing
