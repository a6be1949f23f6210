#pragma once
// A fresh home, settings, a captured log and a console application object (for queued GUI
// calls) for each keyboard test.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <wx/app.h>
#include <wx/init.h>

#include "common/log.h"
#include "config/config.h"
#include "keyboard/keypress_wx.h"
#include "test_env.h"

namespace orvane::keypress::test {

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One console application object for the whole process, for queued GUI calls.
        static wxInitializer* wx_init = new wxInitializer;
        ASSERT_TRUE(wx_init->IsOk());
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_stream_);
        log::set_sink(sink_);
        config::setup();
        load_hotkeys(true);  // this test's own keys.cfg, not the last test's table
        clear_log();
    }

    void TearDown() override {
        // Leave nothing registered and no backend of this test behind.
        unregister_global_hotkeys(nullptr);
        set_hotkey_backend(nullptr);
        set_feedback(nullptr);
        pump();
        log::set_sink(log::make_stderr_sink());
    }

    std::filesystem::path keys_path() const { return home_.product_dir() / "keys.cfg"; }

    std::string log_text() {
        sink_->flush();
        return log_stream_.str();
    }
    void clear_log() { log_stream_.str(""); }

    // Runs what was queued for the GUI thread, until `done` holds or the time is up.
    bool pump(std::function<bool()> done = [] { return true; },
              std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Puts a table in force as if the settings page had saved it.
    void use_table(const HotkeyMap& table) { ASSERT_TRUE(save_hotkeys(table)); }

    testing::TempHome home_;
    std::ostringstream log_stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// Records the hotkey events a window would receive.
class HotkeySink : public wxEvtHandler {
public:
    HotkeySink() { Bind(EVT_GLOBAL_HOTKEY, &HotkeySink::on_hotkey, this); }
    std::vector<int> ids() {
        std::lock_guard lock(mutex_);
        return ids_;
    }

private:
    void on_hotkey(wxKeyEvent& event) {
        std::lock_guard lock(mutex_);
        ids_.push_back(event.GetId());
    }
    std::mutex mutex_;
    std::vector<int> ids_;
};

inline HotkeyBinding binding(std::string key, std::vector<std::string> mods, std::string scope) {
    return HotkeyBinding{"Test", std::move(key), std::move(mods), std::move(scope)};
}

}  // namespace orvane::keypress::test
