/*
 * Gives one shared feedback object to the data, feed, update, keyboard, routine, diary, settings
 * and language modules through each one's own setter, so that a single call from the caller
 * reaches them all.
 */
#include "ui/core/model_feedback.h"

#include "data/gamification.h"
#include "data/holidays.h"
#include "data/mood_analyzer.h"
#include "data/period_tracker.h"
#include "data/reminders.h"
#include "feedback/feedback.h"
#include "feeds/nasa_monitor.h"
#include "feeds/news_watcher.h"
#include "keyboard/keypress_wx.h"
#include "routines/routine_store.h"
#include "settings/language_manager.h"
#include "ui/diary/diary_feedback.h"
#include "ui/settings/settings_feedback.h"
#include "update/updater.h"
#include "update/updater_launch.h"

namespace orvane::ui {

void hand_out_feedback(const std::shared_ptr<feedback::Feedback>& feedback) {
    // The same pointer goes to each setter in turn, an empty one included; an exception from one
    // would leave those after it uncalled.
    holidays::set_feedback(feedback);
    reminders::set_feedback(feedback);
    period_tracker::set_feedback(feedback);
    mood_analyzer::set_feedback(feedback);
    gamification::set_feedback(feedback);
    updater_launch::set_feedback(feedback);
    updater::set_feedback(feedback);
    keypress::set_feedback(feedback);
    nasa_monitor::set_feedback(feedback);
    news_watcher::set_feedback(feedback);
    routines::set_feedback(feedback);
    diary::set_feedback(feedback);
    settings_ui::set_feedback(feedback);
    language_manager::set_feedback(feedback);
}

}  // namespace orvane::ui
