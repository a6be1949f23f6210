/*
 * Picks the speech and score objects afresh at each call, the given ones before the program's own,
 * and makes label texts.
 */
#include "ui/tasks/task_dialog_support.h"

#include <wx/control.h>

#include "data/gamification.h"
#include "feedback/speech_and_sound.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

feedback::Feedback& TaskDialogServices::say() const {
    return feedback ? *feedback : *feedback::speech_and_sound();
}

gamification::GamificationManager& TaskDialogServices::score() const {
    return points ? *points : gamification::manager();
}

// "Tea & cake" becomes "Tea && cake", which shows one ampersand.
wxString task_label(const std::string& text) { return wxControl::EscapeMnemonics(W(text)); }

}  // namespace orvane::ui
