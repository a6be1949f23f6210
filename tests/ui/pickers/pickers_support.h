#pragma once
// A parent window for the picker dialogs, and message boxes answered at once.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "ui/core/keyboard_choice.h"
#include "calendar_support.h"

namespace orvane::calendar_test {

// Answers every message box at once and remembers what it said.
class MessageBoxes : public wxModalDialogHook {
public:
    MessageBoxes() { Register(); }
    ~MessageBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            shown.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string()});
            sounds_when_shown.push_back(sound_count ? sound_count() : 0);
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::pair<std::string, std::string>> shown;  // caption, text
    std::vector<size_t> sounds_when_shown;
    std::function<size_t()> sound_count;
};

class PickersTest : public CalendarWindowTest {
protected:
    void SetUp() override {
        CalendarWindowTest::SetUp();
        if (IsSkipped()) return;
        ui::choose_radios_by_arrows();  // as the program does
        parent = new wxFrame(nullptr, wxID_ANY, "parent");
        boxes.sound_count = [this] { return sounds().size(); };
    }
    void TearDown() override {
        if (parent) parent->Destroy();
        testing::pump_events();
        CalendarWindowTest::TearDown();
    }
    wxFrame* parent = nullptr;
    MessageBoxes boxes;
};

}  // namespace orvane::calendar_test
