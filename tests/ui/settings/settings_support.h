#pragma once
// A settings dialog in a fresh home, its speech and sounds heard through a fake, and a
// stand-in user for the boxes and dialogs it opens.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "diary_env.h"
#include "fake_feedback.h"
#include "modal_responder.h"
#include "ui/core/keyboard_choice.h"
#include "ui/settings/settings_feedback.h"
#include "wx_env.h"

namespace orvane::testing {

class SettingsUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        ui::choose_radios_by_arrows();  // as the program does
        env.emplace();
        std::filesystem::create_directories(env->data_dir());
        ui::settings_ui::set_feedback(heard);
        parent = new wxFrame(nullptr, wxID_ANY, "main");
    }
    void TearDown() override {
        ui::settings_ui::set_feedback(nullptr);
        if (parent) parent->Destroy();
        pump_events();
        env.reset();
    }
    std::string ini() const { return read_text(config::CONFIG_FILE.get()); }
    // A folder where config.ini must go makes every save fail.
    static void block_config() {
        std::filesystem::remove(config::CONFIG_FILE.get());
        std::filesystem::create_directories(config::CONFIG_FILE.get() / "blocked");
    }

    std::optional<DiaryEnv> env;
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
    wxFrame* parent = nullptr;
};

// The event a handler is given and does not read.
inline wxCommandEvent& no_event() {
    static wxCommandEvent e;
    return e;
}

inline void click(wxWindow* button) {
    wxCommandEvent e(wxEVT_BUTTON, button->GetId());
    e.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(e);
}

}  // namespace orvane::testing
