/*
 * Puts a save's open question to the user in a modal box with translated texts and turns the
 * button pressed into the caller's answer.
 */
#include "ui/core/changed_elsewhere.h"

#include <wx/msgdlg.h>

#include "config/config.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

std::optional<bool> ask_keep_saved(wxWindow* parent, const wxString& question) {
    const config::TranslateFn _ = config::get_translation_func();
    wxMessageDialog box(parent, question, W(_("Changed Elsewhere")), wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION);
    // Only the button texts change: Keep Saved Version still comes back as wxID_YES, Keep My
    // Changes as wxID_NO.
    box.SetYesNoCancelLabels(W(_("Keep Saved Version")), W(_("Keep My Changes")), W(_("Cancel")));
    switch (box.ShowModal()) {
        case wxID_YES: return true;
        case wxID_NO: return false;
        // Escape ends here too, so leaving the box never picks a version.
        default: return std::nullopt;
    }
}

bool ask_save_again(wxWindow* parent, const wxString& question) {
    const config::TranslateFn _ = config::get_translation_func();
    wxMessageDialog box(parent, question, W(_("Removed Elsewhere")), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return box.ShowModal() == wxID_YES;
}

}  // namespace orvane::ui
