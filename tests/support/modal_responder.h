#pragma once
// A stand-in user for modal dialogs.
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace orvane::testing {

// Answers every modal dialog instead of a user. `answer` sees the dialog before it would be
// shown and returns its result (wxID_NONE: show it for real, e.g. to drive it by queued
// calls). Without an answer a dialog is cancelled. Titles of every dialog are recorded.
class ModalResponder : public wxModalDialogHook {
public:
    std::function<int(wxDialog*)> answer;
    std::vector<std::string> titles;    // caption of a message box, title of any other dialog
    std::vector<std::string> messages;  // the text of each message box

    ModalResponder() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            titles.push_back(box->GetCaption().utf8_string());
            messages.push_back(box->GetMessage().utf8_string());
        } else {
            titles.push_back(dialog->GetTitle().utf8_string());
        }
        return answer ? answer(dialog) : wxID_CANCEL;
    }
};

}  // namespace orvane::testing
