// Reminder sentences, the notifications and their actions, and the toolkit's notification
// events.
#include <wx/notifmsg.h>

#include "task_fixture.h"

namespace fs = std::filesystem;
using namespace orvane;
using namespace orvane::testing;
using reminders::TaskRecord;

namespace {

using NotifyTest = TaskTest;

// Gives the position of the first exact match, so a test can name a template by its wording and
// does not depend on where it stands in the list.
std::optional<size_t> index_of(const std::vector<std::string>& list, const std::string& text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return i;
    return std::nullopt;
}

// The number is always rounded down: below 30 it is days, from 30 to 364 days / 30 months, from
// 365 on days / 365 years. The cases sit on the edges, so 59 is still 1 month, 364 gives 12 months
// and not a year, and 729 is still 1 year.
TEST_F(NotifyTest, TimeLeftText) {
    struct Case {
        int days;
        const char* text;
    } cases[] = {{1, "1 day"},      {2, "2 days"},     {29, "29 days"},  {30, "1 month"}, {59, "1 month"},
                 {60, "2 months"},  {364, "12 months"}, {365, "1 year"}, {729, "1 year"}, {730, "2 years"}};
    for (const auto& c : cases) EXPECT_EQ(reminders::time_left_text(c.days), c.text) << c.days;
}

TEST_F(NotifyTest, SentencesFillTheirPlaceholdersAndInsertTextsUnchanged) {
    const auto& texts = config::NOTIFICATION_TEXTS();
    // The sizes are pinned, so adding or dropping a template means changing these numbers too.
    ASSERT_EQ(texts.size(), 103u);
    ASSERT_EQ(config::ADVANCED_NOTIFICATION_TEXTS().size(), 35u);
    auto friendly = index_of(texts, "{name}, a friendly reminder for '{taskname}' at {time}.");
    ASSERT_TRUE(friendly);
    // The chooser ignores the number it is handed and returns the wanted index, which makes the
    // sentence predictable.
    choose_template([&](size_t) { return *friendly; });
    EXPECT_EQ(reminders::format_notification_message("Dentist", "09:30 AM"),
              "Ann, a friendly reminder for 'Dentist' at 09:30 AM.");

    // The name itself looks like a placeholder. Filling in one placeholder after another over the
    // whole text would replace it with the task name; inserted texts must not be searched again,
    // and braces in a task name must survive.
    config::user_name = std::string("{taskname}");
    EXPECT_EQ(reminders::format_notification_message("Plan {x}", "09:30 AM"),
              "{taskname}, a friendly reminder for 'Plan {x}' at 09:30 AM.");
    // The loop below looks for "Ann" in the sentences, so the name has to be put back first.
    config::user_name = std::string("Ann");

    // Every template gives a sentence with the task and the time and no placeholder left.
    for (size_t i = 0; i < texts.size(); ++i) {
        choose_template([i](size_t) { return i; });
        std::string s = reminders::format_notification_message("Dentist", "09:30 AM");
        EXPECT_NE(s.find("Dentist"), std::string::npos) << texts[i];
        EXPECT_NE(s.find("09:30 AM"), std::string::npos) << texts[i];
        // None of the inserted values contains a brace, so any brace found here is a placeholder
        // left unfilled.
        EXPECT_EQ(s.find('{'), std::string::npos) << texts[i];
        // Both sides must agree: the user's name appears exactly when the template asks for it.
        EXPECT_EQ(s.find("Ann") != std::string::npos, texts[i].find("{name}") != std::string::npos) << texts[i];
    }
    for (size_t i = 0; i < config::ADVANCED_NOTIFICATION_TEXTS().size(); ++i) {
        choose_template([i](size_t) { return i; });
        // 400 days is 400 / 365 = 1 in whole years, so each of these templates has to say "1
        // year".
        std::string s = reminders::format_advanced_notification_message("Trip", 400);
        EXPECT_NE(s.find("Trip"), std::string::npos);
        EXPECT_NE(s.find("1 year"), std::string::npos) << s;
        EXPECT_EQ(s.find('{'), std::string::npos) << s;
    }
}

// A reminder can always be snoozed in these cases, but "Mark as Done" is offered only for a task
// that is neither repeating nor abandoned. An advance notice offers no action.
TEST_F(NotifyTest, ActionsOfferedByKindOfTask) {
    TaskRecord once = one_time_task("Once", "2024-05-15", "09:00:00");
    TaskRecord weekly = once;
    weekly["repetition_type"] = "weekly";
    TaskRecord abandoned = once;
    abandoned["status"] = "abandoned";
    struct Case {
        TaskRecord task;
        reminders::NoticeKind kind;
        std::vector<std::string> labels;
    } cases[] = {
        {once, reminders::NoticeKind::reminder, {"Snooze (10 min)", "Mark as Done"}},
        {weekly, reminders::NoticeKind::reminder, {"Snooze (10 min)"}},
        {abandoned, reminders::NoticeKind::reminder, {"Snooze (10 min)"}},
        {once, reminders::NoticeKind::advance, {}},
    };
    for (const auto& c : cases) reminders::trigger_notification(c.task, "message", "title", std::nullopt, c.kind);
    // The notifications appear while the GUI loop runs, so the test runs it until all four are
    // there. They are then matched to the cases by position.
    ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() == 4; }));
    for (size_t i = 0; i < 4; ++i) {
        std::vector<std::string> labels;
        for (const auto& [n, label] : notifier_->shown()[i].content.actions) labels.push_back(label);
        EXPECT_EQ(labels, cases[i].labels) << i;
        EXPECT_EQ(notifier_->shown()[i].content.timeout_seconds, 30);
    }
    // Only notifications with actions are registered.
    EXPECT_EQ(reminders::active_notifications().size(), 3u);
}

// Follows one reminder from the pass that shows it to the action that ends it. The action finds
// its task through the registry by notification id, so the entry must exist until then and be gone
// afterwards.
TEST_F(NotifyTest, SnoozeActionMovesTheTaskAndConfirms) {
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    reminders::run_reminder_pass();
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }));
    long id = notifier_->open_ids()[0];
    ASSERT_TRUE(reminders::active_notifications().count(id));
    EXPECT_EQ(reminders::active_notifications().at(id)["notified_final"], true) << "it holds the marked record";
    // The reminder itself has already spoken and played a sound. Dropping that leaves only the
    // action's own feedback in the lists checked below.
    forget_feedback();
    // Action 0 is Snooze and action 1 is "Mark as Done", here and in the tests below.
    ASSERT_TRUE(notifier_->choose_action(id, 0));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Task 'Dentist' snoozed for 10 minutes."});
    EXPECT_EQ(played(), std::vector<std::string>{"button.wav"});
    TaskRecord after = read_task(path);
    // The ten minutes count from the moment of the action, 12:00 on the test's clock. Counted from
    // the task's own 09:00, the new time would be 09:10 and already past.
    EXPECT_EQ(after["time"], "12:10:00");
    // Snoozing clears the mark that the reminder pass had set, so the task can be announced again
    // at its new time.
    EXPECT_EQ(after["notified_final"], false);
    EXPECT_TRUE(reminders::active_notifications().empty());

    // A second event for the same notification does nothing.
    forget_feedback();
    // The id has left the registry, so both actions must be ignored. A second snooze would be
    // spoken, and a late "Mark as Done" would delete the file.
    reminders::handle_notification_action(id, 0);
    reminders::handle_notification_action(id, 1);
    EXPECT_TRUE(spoken().empty());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(NotifyTest, DoneActionRemovesAPlainTaskAndRefusesAnAbandonedOne) {
    fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
    reminders::run_reminder_pass();
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }));
    forget_feedback();
    ASSERT_TRUE(notifier_->choose_action(notifier_->open_ids()[0], 1));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Task 'Dentist' marked as done."});
    EXPECT_EQ(played(), std::vector<std::string>{"confirm.wav"});
    EXPECT_FALSE(fs::exists(path));

    TaskRecord abandoned = one_time_task("Essay", "2024-05-15", "09:00:00");
    abandoned["status"] = "abandoned";
    fs::path essay = put_task(abandoned);
    std::string bytes = read_text(essay);
    reminders::run_reminder_pass();
    // Waiting for exactly one open notification also shows that the first one ended with its
    // action.
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }));
    forget_feedback();
    // An abandoned task's notification offers only Snooze, yet action 1 is sent anyway. The
    // handler has to check the status itself and not rely on the button being absent.
    ASSERT_TRUE(notifier_->choose_action(notifier_->open_ids()[0], 1));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Cannot change status of an abandoned task."});
    EXPECT_EQ(played(), std::vector<std::string>{"error.wav"});
    EXPECT_EQ(read_task(essay)["status"], "abandoned");
}

// Snooze or Mark as Done on the notice of a task whose file went meanwhile: said, never a
// silence, and the task is not brought back.
TEST_F(NotifyTest, AnActionOnATaskWhoseFileIsGoneIsSaid) {
    // Both actions must give the same answer. Each round starts with a new task file and its own
    // reminder.
    for (int action : {0, 1}) {
        SCOPED_TRACE(action);
        fs::path path = put_task(one_time_task("Dentist", "2024-05-15", "09:00:00"));
        reminders::run_reminder_pass();
        ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }));
        // The file goes only after the notification is open, so the registry still holds the
        // record. That record is where the spoken name comes from.
        fs::remove(path);
        forget_feedback();
        ASSERT_TRUE(notifier_->choose_action(notifier_->open_ids()[0], action));
        EXPECT_EQ(spoken(), std::vector<std::string>{"The task 'Dentist' no longer exists; nothing was changed."});
        EXPECT_EQ(played(), std::vector<std::string>{"error.wav"});
        EXPECT_FALSE(fs::exists(path)) << "an action does not bring a deleted task back";
    }
}

// The task's file replaced by another task while its notice is shown: neither action touches
// the other task, and each says what the file holds now.
TEST_F(NotifyTest, AnActionOnATaskWhoseFileNowHoldsAnotherIsRefusedAloud) {
    for (int action : {0, 1}) {
        SCOPED_TRACE(action);
        fs::path path = put_task(one_time_task("Changed", "2024-05-15", "09:00:00"));
        reminders::run_reminder_pass();
        ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 1; }));
        TaskRecord other = one_time_task("Other thing", "2024-06-01", "17:00:00");
        // The new task is written to the very path that the notification belongs to, so a file
        // being there is not enough: its content must be compared with the registered record
        // before anything changes.
        write_text(path, other.dump(4));
        forget_feedback();
        ASSERT_TRUE(notifier_->choose_action(notifier_->open_ids()[0], action));
        EXPECT_EQ(spoken(), std::vector<std::string>{
                                "The file of the task 'Changed' now holds the task 'Other thing'; nothing was changed."});
        EXPECT_EQ(played(), std::vector<std::string>{"error.wav"});
        // The whole record is compared, so a shifted time or a changed mark on the other task
        // would show as well.
        EXPECT_EQ(read_task(path), other);
        // Clears the replacement task away, so the second round starts without it.
        fs::remove(path);
    }
}

TEST_F(NotifyTest, EndedNotificationsLeaveTheRegistry) {
    TaskRecord once = one_time_task("Once", "2024-05-15", "09:00:00");
    // One task shown three times makes three entries, since the registry goes by notification and
    // not by task.
    for (int i = 0; i < 3; ++i) reminders::trigger_notification(once, "m", "t", std::nullopt);
    ASSERT_TRUE(run_gui([&] { return notifier_->open_ids().size() == 3; }));
    auto ids = notifier_->open_ids();
    EXPECT_EQ(reminders::active_notifications().size(), 3u);
    // The entry must go whichever way a notification ends: dismissed, clicked or closed by the
    // program. The first two leave 3 - 2 = 1, and close_notifications takes the last.
    notifier_->dismiss(ids[0]);
    notifier_->click(ids[1]);
    EXPECT_EQ(reminders::active_notifications().size(), 1u);
    reminders::close_notifications();
    EXPECT_TRUE(reminders::active_notifications().empty());
    EXPECT_TRUE(notifier_->open_ids().empty());
}

TEST_F(NotifyTest, WithoutATopWindowTheReminderIsStillSpokenAndSounded) {
    // Only the visible notification needs a top window. Speech and sound must not depend on it, or
    // the reminder would pass unnoticed.
    notifier_->set_top_window(false);
    TaskRecord once = one_time_task("Dentist", "2024-05-15", "09:00:00");
    once["sound_file"] = "/home/ann/bell.wav";
    reminders::trigger_notification(once, "Time for Dentist", "Task Reminder: Dentist", std::string("/home/ann/bell.wav"));
    // The result is not checked here because the next line tests the same condition and reports it
    // if the wait ran out.
    run_gui([&] { return logs.contains("Cannot show notification, no top window found."); });
    EXPECT_TRUE(logs.contains("Cannot show notification, no top window found."));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Time for Dentist"});
    EXPECT_EQ(played(), std::vector<std::string>{"/home/ann/bell.wav"});
    EXPECT_TRUE(notifier_->shown().empty());
    EXPECT_TRUE(reminders::active_notifications().empty());
}

TEST_F(NotifyTest, WithoutActionSupportOrServiceNothingStaysRegistered) {
    TaskRecord once = one_time_task("Dentist", "2024-05-15", "09:00:00");
    // The notification is visible here but can never report an action, so an entry for it would
    // have no event to wait for.
    notifier_->set_result(platform::ShowResult::shown_without_actions);
    reminders::trigger_notification(once, "m", "t", std::string());
    ASSERT_TRUE(run_gui([&] { return notifier_->shown().size() == 1; }));
    EXPECT_TRUE(logs.contains("does not support notification actions"));
    EXPECT_TRUE(reminders::active_notifications().empty());
    EXPECT_EQ(played(), std::vector<std::string>{"default.wav"});

    notifier_->set_result(platform::ShowResult::failed);
    reminders::trigger_notification(once, "m", "t", std::nullopt);
    // A failed notification leaves no sign to wait for. The condition is never true, so this just
    // runs the GUI loop for 50 ms and gives a wrong entry the time to appear.
    run_gui([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(reminders::active_notifications().empty());
}

// The toolkit's own notification object: its events reach the handler once and the object
// is freed after it ended.
TEST_F(NotifyTest, ToolkitNotificationEventsEndTheNotification) {
    // The function passed in takes the place of really showing the message. It succeeds only for a
    // timeout of 30, so the results below also prove that the content's timeout is handed on.
    auto backend = std::make_shared<platform::WxNotificationBackend>(
        [](wxNotificationMessage&, int timeout) { return timeout == 30; });
    std::vector<platform::NotificationEvent> events;
    auto handler = [&](const platform::NotificationEvent& e) { events.push_back(e); };
    platform::NotificationContent content{"Title", "Message", {{0, "Snooze (10 min)"}, {1, "Mark as Done"}}, 30};
    // Three notifications for three endings: 7 gets an action, 8 is dismissed, and 9 stays open
    // until close_all.
    ASSERT_EQ(backend->show(7, content, handler), platform::ShowResult::shown);
    ASSERT_EQ(backend->show(8, content, handler), platform::ShowResult::shown);
    ASSERT_EQ(backend->show(9, content, handler), platform::ShowResult::shown);

    // The event's id carries the number of the chosen action, which must come back as
    // events[0].action.
    wxCommandEvent action(wxEVT_NOTIFICATION_MESSAGE_ACTION, 1);
    backend->message_for_tests(7)->ProcessEvent(action);
    // The notification service closes it after the action: no second report.
    wxCommandEvent closed(wxEVT_NOTIFICATION_MESSAGE_DISMISSED);
    // The object for 7 has to be still alive here although its action was handled. It cannot be
    // freed inside its own event, so that is left to the GUI loop later.
    backend->message_for_tests(7)->ProcessEvent(closed);
    wxCommandEvent dismissed(wxEVT_NOTIFICATION_MESSAGE_DISMISSED);
    backend->message_for_tests(8)->ProcessEvent(dismissed);
    // Three events went in, but the closing of 7 after its action adds no report of its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 7);
    EXPECT_EQ(events[0].how, platform::NotificationEnd::action);
    EXPECT_EQ(events[0].action, 1);
    EXPECT_EQ(events[1].id, 8);
    EXPECT_EQ(events[1].how, platform::NotificationEnd::dismissed);

    // Running the loop frees 7 and 8, which have ended, and only 9 is left.
    ASSERT_TRUE(run_gui([&] { return backend->live_count() == 1; }));
    backend->close_all();
    // close_all drops the remaining object at once, with no further run of the GUI loop needed.
    EXPECT_EQ(backend->live_count(), 0u);

    // Without a notification service nothing is shown, and that is said once.
    auto refused = std::make_shared<platform::WxNotificationBackend>([](wxNotificationMessage&, int) { return false; });
    EXPECT_EQ(refused->show(10, content, handler), platform::ShowResult::failed);
    EXPECT_EQ(refused->show(11, content, handler), platform::ShowResult::failed);
    // A message that could not be shown will never send an ending event, so its object must not be
    // kept waiting for one.
    EXPECT_EQ(refused->live_count(), 0u);
    // Both attempts fail, but the log must not repeat the same line for each reminder.
    EXPECT_EQ(logs.count("Desktop notifications are not available"), 1u);
}

}  // namespace
