#pragma once
// "Submit Feedback": the form with which the user sends a bug report, a feature request, a
// question or a comment to the product's web service. The report is sent on a worker; the
// dialog tells the outcome and stays open on every failure with the input as it was.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/dialog.h>

#include "common/gui_call.h"
#include "config/config.h"
#include "update/feedback_report.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxPanel;
class wxTextCtrl;

namespace orvane::ui {

// Label (translated) and key, in the order the choice lists them.
using LabelledKeys = std::vector<std::pair<std::string, std::string>>;

class FeedbackDialog : public wxDialog {
public:
    // `get_ip` gives this computer's address for the report (empty: "N/A"); it runs on the
    // worker that sends the report.
    explicit FeedbackDialog(wxWindow* parent, std::function<std::string()> get_ip = {});
    ~FeedbackDialog() override;

    // Shows the bug-only fields exactly while "Bug Report" is the selected type.
    void OnTypeChange();
    // Checks the form and sends it; the dialog ends with wxID_OK once the service took it.
    void OnSubmit();

    // What the form holds now, as the report takes it.
    feedback_report::FeedbackForm read_form() const;
    // A report is on its way; Submit does nothing until its answer is told.
    bool sending() const { return sending_; }
    // All of the report on its way has gone out: it can no longer be withdrawn.
    bool gone_out() const;

    // At the program's end: waits, at most `bound`, for the answers of reports whose forms
    // closed after they had gone out, and says of each still unanswered that it went.
    static void finish_reports(std::chrono::milliseconds bound);

    // The connection and each wait for data of the report; how often its progress is said
    // while it goes out. Tests make them short.
    std::chrono::milliseconds wait_limit = feedback_report::SUBMIT_TIMEOUT;
    std::chrono::milliseconds progress_every{5000};

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    LabelledKeys feedback_types;
    LabelledKeys severities;
    wxChoice* choice_type = nullptr;
    wxTextCtrl* txt_title = nullptr;
    wxTextCtrl* txt_message = nullptr;
    wxPanel* bug_panel = nullptr;
    wxChoice* choice_severity = nullptr;
    wxTextCtrl* txt_steps = nullptr;
    wxTextCtrl* txt_email = nullptr;
    wxCheckBox* chk_attach_log = nullptr;
    wxCheckBox* chk_agree = nullptr;
    wxButton* btn_submit = nullptr;

private:
    void InitUI();
    void fit();
    void tell(const std::string& message, const std::string& caption, long icon);
    void told(const feedback_report::SubmitOutcome& outcome);

    std::function<std::string()> get_ip_;
    bool sending_ = false;
    // The report on its way: the form closed meanwhile withdraws what has not gone out, and
    // once all of it has, its outcome is said.
    std::shared_ptr<struct FeedbackSending> on_its_way_;
    gui::Liveness life_;
};

}  // namespace orvane::ui
