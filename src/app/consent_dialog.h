#pragma once
// The user agreement shown at the first start.
#include <wx/dialog.h>

#include "config/config.h"

class wxCheckBox;
class wxButton;
class wxPanel;

namespace orvane {

class ConsentDialog : public wxDialog {
public:
    explicit ConsentDialog(wxWindow* parent);

    // The English agreement text (the catalogue key of the whole text).
    static const char* agreement_text();

    wxCheckBox* chk_agree = nullptr;
    wxButton* btn_agree = nullptr;
    wxButton* btn_cancel = nullptr;

private:
    void InitUI();
    void OnCheck(wxCommandEvent& event);
    void OnAgree(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    config::TranslateFn _;
    wxPanel* panel = nullptr;
};

}  // namespace orvane
