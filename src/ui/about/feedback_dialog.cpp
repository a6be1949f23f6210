/*
 * Builds the feedback form, sends its content from a worker thread and tells the outcome, in a
 * message box while the form is open and by speech once it has closed. OnSubmit copies the form's
 * values into the job, so the job does not touch the dialog; what the two sides share is a
 * FeedbackSending. The outcome returns to told on the window, which clears sending_ so that the
 * user can try again after a failure. A program-wide list of reports under way lets finish_reports
 * tell of those still unanswered at the end.
 */
#include "ui/about/feedback_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>
#include <optional>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/transfer.h"
#include "common/worker.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// A closed dialog never waits for its report: the answer is then dropped.
threads::WorkerGroup& workers() {
    // Allocated once and never deleted, so a job that outlasts its dialog, or still runs while
    // static objects are destroyed, keeps a valid group.
    static auto* group = new threads::WorkerGroup("ui", "feedback", std::chrono::milliseconds(2000));
    return *group;
}

// Both the size the dialog opens with and the lower bound that fit() keeps.
const wxSize kOpeningSize(550, 600);

}  // namespace

// A report on its way, as its worker and its form both see it.
struct FeedbackSending {
    // Withdrawn when the form goes; through once every byte has gone out.
    transfer::OnItsWay way;
    // Guards answer, and makes the worker's "store the answer, look for a withdrawal" one step
    // against the destructor's "withdraw, look for an answer". Without that, both could speak the
    // same answer.
    std::mutex mutex;
    std::optional<std::string> answer;  // what the service's answer (or its absence) says, once known
};

namespace {

// The reports under way, for the program's end.
struct UnderWay {
    // Reports are added on the window's thread but normally removed on a worker, so the list needs
    // its own lock.
    std::mutex mutex;
    std::vector<std::shared_ptr<FeedbackSending>> reports;
    void add(std::shared_ptr<FeedbackSending> r) {
        std::lock_guard lock(mutex);
        reports.push_back(std::move(r));
    }
    void remove(const std::shared_ptr<FeedbackSending>& r) {
        std::lock_guard lock(mutex);
        // Compares pointers, so exactly this report goes, whatever the others hold; one that is
        // not in the list changes nothing.
        std::erase(reports, r);
    }
};
UnderWay& under_way() {
    static auto* reports = new UnderWay;
    return *reports;
}

// Finds the key by the translated label on show, so the table must be the one the choice was
// filled from. With no selection the label is empty, matches no entry and gives an empty key.
std::string key_of(const LabelledKeys& table, const wxChoice* choice) {
    const std::string label = choice->GetStringSelection().utf8_string();
    for (const auto& [l, key] : table)
        if (l == label) return key;
    return {};
}

wxChoice* new_choice(wxWindow* parent, const LabelledKeys& table) {
    auto* choice = new wxChoice(parent, wxID_ANY);
    // Rows keep the table's order, so a position given to SetSelection counts table entries from
    // zero.
    for (const auto& entry : table) choice->Append(W(entry.first));
    return choice;
}

// A label before its field, which a screen reader hears as the field's name.
wxStaticText* label_for(wxWindow* parent, const std::string& text) {
    return new wxStaticText(parent, wxID_ANY, shown_as_is(text));
}

// A text field of the form under its label, named by it.
wxTextCtrl* add_field(wxWindow* parent, wxSizer* sizer, const std::string& label, long style, int proportion) {
    sizer->Add(label_for(parent, label), 0, wxLEFT | wxRIGHT, 10);
    auto* field = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, style);
    set_accessible_name(field, W(label));
    // Proportion 0 keeps the field at its own height; 1, as the message has, lets it share the
    // spare height with the bug part.
    sizer->Add(field, proportion, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    return field;
}

// The message and caption that tell an outcome.
std::pair<std::string, std::string> outcome_text(const feedback_report::SubmitOutcome& outcome,
                                                 const config::TranslateFn& _) {
    using feedback_report::Answer;
    // A refusal with status 503 and body "busy" reads "Failed to submit feedback: 503", then
    // "busy" on the next line. A withdrawn report falls through to the connection text, but nobody
    // gets it: told returns before asking, and the worker does not store it.
    switch (outcome.answer) {
        case Answer::accepted:
            return {_("Feedback submitted successfully! Thank you for helping improve Orvane."), _("Success")};
        case Answer::refused:
            return {_("Failed to submit feedback") + ": " + std::to_string(outcome.status) + "\n" + outcome.body,
                    _("Server Error")};
        case Answer::not_configured:
            return {_("The feedback service is not configured."), _("Error")};
        case Answer::unreachable:
        case Answer::withdrawn:
            break;
    }
    return {_("Could not connect to the server") + ": " + outcome.error, _("Network Error")};
}

}  // namespace

FeedbackDialog::FeedbackDialog(wxWindow* parent, std::function<std::string()> get_ip)
    : _(config::get_translation_func()), get_ip_(std::move(get_ip)) {
    Create(parent, wxID_ANY, W(_("Submit Feedback")), wxDefaultPosition, kOpeningSize,
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    // Fitted through a sizer of its own: without one, wxGTK fits the dialog before the
    // controls know their sizes and leaves them out of sight.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);
    // Needs panel, the parent of the controls, and must come before the focus call below, because
    // it creates txt_title.
    InitUI();
    CentreOnParent(wxBOTH);
    txt_title->SetFocus();
}

FeedbackDialog::~FeedbackDialog() {
    // Comes first, so that an outcome arriving from now on is not handed to a form that is being
    // destroyed.
    life_.end();
    // Tests the flag and not on_its_way_, which keeps pointing at the last report after its
    // outcome has been told.
    if (!sending_) return;
    std::optional<std::string> answer;
    bool in_time = false;
    {
        std::lock_guard lock(on_its_way_->mutex);
        // If the worker has already stored its answer, it is read here and spoken below. If not,
        // the worker later finds the withdrawal asked for and speaks the answer itself. A
        // withdrawal in time, with no answer yet, ends silently.
        in_time = on_its_way_->way.withdraw();
        answer = on_its_way_->answer;
    }
    // Answered, but not yet shown: said instead. Gone out whole: it goes on, and its answer is
    // said when it comes.
    if (answer) {
        nvda::speak_notice(*answer);
    } else if (!in_time) {
        nvda::speak_notice(
            _("The feedback report has already gone out and cannot be withdrawn. Its answer will be said when it comes."));
    }
}

// Testing sending_ first also keeps the null pointer of a form that has not sent anything from
// being followed.
bool FeedbackDialog::gone_out() const { return sending_ && on_its_way_->way.through(); }

void FeedbackDialog::finish_reports(std::chrono::milliseconds bound) {
    if (workers().wait_idle(bound)) return;
    std::lock_guard lock(under_way().mutex);
    for (const auto& report : under_way().reports) {
        // A report that had not gone out whole is passed over, since the notice would be untrue of
        // it.
        if (!report->way.through()) continue;
        log::get("ui")->warn("The program ends before the feedback service answered a report that had gone out.");
        nvda::speak_notice(config::get_translation_func()(
            "The feedback report has gone out, but the program ended before the service answered."));
    }
}

void FeedbackDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    const std::string type_text = _("Feedback Type *");
    vbox->Add(label_for(panel, type_text), 0, wxLEFT | wxTOP, 10);
    feedback_types = {{_("Bug Report"), "bug_report"},
                      {_("Feature Request"), "feature_request"},
                      {_("Question"), "question"},
                      {_("General Comment"), "general_comment"}};
    choice_type = new_choice(panel, feedback_types);
    choice_type->SetSelection(0);
    // Setting the selection from code sends no wxEVT_CHOICE, which is why InitUI calls
    // OnTypeChange itself at its end.
    choice_type->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChange(); });
    set_accessible_name(choice_type, W(type_text));
    vbox->Add(choice_type, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    txt_title = add_field(panel, vbox, _("Title *"), 0, 0);
    txt_message = add_field(panel, vbox, _("Message *"), wxTE_MULTILINE, 1);

    bug_panel = new wxPanel(panel);
    auto* bug_vbox = new wxBoxSizer(wxVERTICAL);
    const std::string severity_text = _("Severity:");
    bug_vbox->Add(label_for(bug_panel, severity_text), 0, wxTOP, 5);
    severities = {{_("Crash / Data Loss"), "critical"},
                  {_("Major Feature Broken"), "high"},
                  {_("Minor Issue / Annoyance"), "medium"},
                  {_("Typo / Visual Glitch"), "low"}};
    choice_severity = new_choice(bug_panel, severities);
    // Position 2 is the third entry, so a severity left untouched is sent as "medium".
    choice_severity->SetSelection(2);
    set_accessible_name(choice_severity, W(severity_text));
    bug_vbox->Add(choice_severity, 0, wxEXPAND | wxBOTTOM, 10);
    const std::string steps_text = _("Steps to Reproduce (Optional, but very helpful!):");
    bug_vbox->Add(label_for(bug_panel, steps_text), 0);
    txt_steps = new wxTextCtrl(bug_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    set_accessible_name(txt_steps, W(steps_text));
    bug_vbox->Add(txt_steps, 1, wxEXPAND | wxTOP, 5);
    bug_panel->SetSizer(bug_vbox);
    vbox->Add(bug_panel, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    txt_email = add_field(panel, vbox, _("Email (Optional, for follow-up):"), 0, 0);

    chk_attach_log = new wxCheckBox(panel, wxID_ANY, W(_("Automatically attach the latest log file (orvane.log)")));
    chk_attach_log->SetValue(true);
    vbox->Add(chk_attach_log, 0, wxALL, 10);
    chk_agree = new wxCheckBox(panel, wxID_ANY, W(_("I agree to the terms and data usage policy.")));
    vbox->Add(chk_agree, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* btn_sizer = new wxStdDialogButtonSizer();
    btn_submit = new wxButton(panel, wxID_OK, W(_("Submit")));
    btn_submit->SetDefault();
    auto* btn_cancel = new wxButton(panel, wxID_CANCEL);
    btn_sizer->AddButton(btn_submit);
    btn_sizer->AddButton(btn_cancel);
    btn_sizer->Realize();
    // The toolkit shows Cancel first; Tab from the agreement reaches Submit first.
    btn_cancel->MoveAfterInTabOrder(btn_submit);
    vbox->Add(btn_sizer, 0, wxALIGN_CENTER | wxALL, 10);

    panel->SetSizer(vbox);
    fit();
    OnTypeChange();
    // Bound on the button itself and never passed on: only a taken report ends the dialog.
    btn_submit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSubmit(); });
}

void FeedbackDialog::OnTypeChange() {
    // Compares translated text, so the label here must be the same one that feedback_types was
    // given in InitUI.
    bug_panel->Show(choice_type->GetStringSelection() == W(_("Bug Report")));
    panel->Layout();
    fit();
}

// Fits first and then enlarges, so the height gained for the bug part is given back when it is
// hidden. IncTo works on width and height separately: a fitted 480 by 640 becomes 550 by 640.
void FeedbackDialog::fit() {
    Fit();
    // Never smaller than it opened: the message field takes the room the bug part leaves.
    wxSize size = GetSize();
    size.IncTo(kOpeningSize);
    SetSize(size);
}

feedback_report::FeedbackForm FeedbackDialog::read_form() const {
    feedback_report::FeedbackForm form;
    form.feedback_type = key_of(feedback_types, choice_type);
    form.title = text::trim(txt_title->GetValue().utf8_string());
    form.message = text::trim(txt_message->GetValue().utf8_string());
    form.email = text::trim(txt_email->GetValue().utf8_string());
    // Severity and steps are read even while the bug part is hidden, so they can be filled for
    // other types; feedback_type tells which case it is.
    form.bug_severity = key_of(severities, choice_severity);
    form.bug_steps = text::trim(txt_steps->GetValue().utf8_string());
    form.attach_log = chk_attach_log->IsChecked();
    return form;
}

void FeedbackDialog::tell(const std::string& message, const std::string& caption, long icon) {
    wxMessageDialog box(this, W(message), W(caption), wxOK | icon);
    box.ShowModal();
}

void FeedbackDialog::OnSubmit() {
    // Makes a second press harmless while the button stays enabled; told clears the flag.
    if (sending_) return;
    const feedback_report::FeedbackForm form = read_form();
    // read_form has trimmed both, so a title of nothing but spaces counts as missing.
    if (form.title.empty() || form.message.empty()) {
        tell(_("Feedback Type, Title and Message are required."), _("Error"), wxICON_ERROR);
        return;
    }
    if (!chk_agree->GetValue()) {
        tell(_("You must agree to the terms before submitting."), _("Error"), wxICON_ERROR);
        return;
    }
    // Submit keeps the focus and stays enabled while the report is on its way (a second
    // press does nothing), so that Escape and Tab still answer.
    sending_ = true;
    auto sending = std::make_shared<FeedbackSending>();
    on_its_way_ = sending;
    under_way().add(sending);
    // Taken at the press, so the report carries that time even if the worker starts later.
    const auto now = std::chrono::system_clock::now();
    // Everything is captured by value and this is left out, because the form may be gone while the
    // job runs. The shared pointer keeps the sending state alive for whichever side finishes last.
    auto work = [form, now, get_ip = get_ip_, sending, limit = wait_limit, every = progress_every, _ = _] {
        using feedback_report::Answer;
        feedback_report::SubmitOutcome outcome;
        const std::string failure = guard::error_of([&] {
            const std::string ip = get_ip ? get_ip() : "N/A";
            const auto report = feedback_report::build_report(form, feedback_report::LOG_FILE(), ip, now);
            // Finding the address and building the report come before any sending, so a form
            // closed in the meantime is noticed here and nothing goes out.
            if (sending->way.withdrawal_asked()) {
                outcome.answer = Answer::withdrawn;
                return;
            }
            transfer::PacedProgress paced(every, [&](std::uint64_t sent, std::uint64_t total) {
                // The callback below returns when sent reaches total, so total is above zero here
                // and the figure stays below 100: 512 of 2048 bytes says 25.
                nvda::speak(text::format_braces(_("Sending feedback: {percent}% sent."),
                                                {{"percent", std::to_string(sent * 100 / total)}}));
            });
            auto progress = [&](std::uint64_t sent, std::uint64_t total) {
                if (sent >= total) {
                    // Marks the point after which closing the form can no longer withdraw the
                    // report; gone_out and finish_reports rely on it.
                    sending->way.come_through();
                    return;
                }
                if (!sending->way.withdrawal_asked()) paced(sent, total);
            };
            outcome = feedback_report::submit_report(report, feedback_report::service_url(), limit,
                                                     [sending] { return sending->way.withdrawal_asked(); }, progress);
        });
        // A failure in any step above, including get_ip, is told like a failed connection, with
        // its own text as the reason.
        if (!failure.empty()) {
            outcome.answer = Answer::unreachable;
            outcome.error = failure;
        }
        // The form is gone, and the report went out before it could be stopped: its outcome is
        // said instead of shown.
        bool say = false;
        const std::string said = outcome_text(outcome, _).first;
        if (outcome.answer != Answer::withdrawn) {
            std::lock_guard lock(sending->mutex);
            sending->answer = said;
            say = sending->way.withdrawal_asked();
        }
        // The report's own lock is already released, so the two locks are never held together
        // here.
        under_way().remove(sending);
        if (say) nvda::speak_notice(said);
        return outcome;
    };
    const bool started = threads::run_then_on_window(workers(), life_.token(), std::move(work),
                                                     [this](feedback_report::SubmitOutcome outcome) { told(outcome); });
    if (!started) {
        // No job will run to take the report off the list, so it is done here. The outcome is told
        // directly, which also clears sending_ and makes Submit work again.
        under_way().remove(sending);
        told({feedback_report::Answer::unreachable, 0, {}, "the report could not be sent from a background thread"});
    }
}

void FeedbackDialog::told(const feedback_report::SubmitOutcome& outcome) {
    // Cleared before the message box opens, so that closing the form afterwards neither withdraws
    // nor announces a report already answered.
    sending_ = false;
    using feedback_report::Answer;
    if (outcome.answer == Answer::withdrawn) return;
    const auto [message, caption] = outcome_text(outcome, _);
    if (outcome.answer == Answer::accepted) {
        sounds::play("thankyou.wav");
        tell(message, caption, wxICON_INFORMATION);
        // Reached after the user has closed the thank-you message; the other outcomes leave the
        // dialog open with its input.
        end_dialog(*this, wxID_OK);
        return;
    }
    tell(message, caption, wxICON_ERROR);
}

}  // namespace orvane::ui
