// The daily check-in and heads-up: when they go out, once a day for the whole process, shown
// for 20 seconds, spoken when no notification can be shown; and the reminder pass's own
// tracker, which sees an end logged after it was made.
#include <atomic>
#include <thread>

#include "console_loop.h"
#include "data/reminders.h"
#include "fake_feedback.h"
#include "fake_notifications.h"
#include "period_support.h"

using namespace orvane;
using namespace orvane::period_test;

namespace {

const std::string kCheckIn =
    "Hi Ann, just checking in. If your period has finished, don't forget to log the end date in Orvane!";
std::string heads_up(const std::string& when) {
    return "Hi Ann, just a friendly reminder that your next period is predicted to start " + when + ".";
}

class PeriodNotifyTest : public PeriodTest {
protected:
    void SetUp() override {
        PeriodTest::SetUp();
        ASSERT_TRUE(loop.ok());
        config::user_name = std::string("Ann");
        config::PERIOD_NOTIFICATIONS_ENABLED = true;
        period_tracker::reset_notification_guard_for_tests();
        period_tracker::set_feedback(heard);
        platform::set_notice_backend(notifier);
    }
    void TearDown() override {
        platform::set_notice_backend(nullptr);
        period_tracker::set_feedback(nullptr);
        period_tracker::reset_notification_guard_for_tests();
        PeriodTest::TearDown();
    }
    // Checks once and lets the GUI thread show what was sent; the titles shown by this check.
    std::vector<std::string> check(PeriodTracker& t) {
        const size_t before = notifier->shown().size();
        t.check_and_send_notifications();
        EXPECT_TRUE(loop.drain());
        std::vector<std::string> titles;
        for (size_t i = before; i < notifier->shown().size(); ++i) titles.push_back(notifier->shown()[i].content.title);
        return titles;
    }
    // Two closed cycles 28 days apart whose next predicted start is `days_ahead` after today.
    std::unique_ptr<PeriodTracker> next_start_in(int days_ahead) {
        const Date newest = plus(today, days_ahead - 28);
        return tracker_of({{iso(plus(newest, -28)), iso(plus(newest, -24))}, {iso(newest), iso(plus(newest, 4))}});
    }

    orvane::testing::ConsoleLoop loop;
    std::shared_ptr<orvane::testing::FakeFeedback> heard = std::make_shared<orvane::testing::FakeFeedback>();
    std::shared_ptr<platform::FakeNotificationBackend> notifier = std::make_shared<platform::FakeNotificationBackend>();
};

using Titles = std::vector<std::string>;

TEST_F(PeriodNotifyTest, CheckInOnTheFifthAndSixthDayOfAnOpenPeriod) {
    for (int days_ago = -1; days_ago <= 7; ++days_ago) {
        period_tracker::reset_notification_guard_for_tests();
        auto t = tracker_of({{iso(plus(today, -days_ago)), std::nullopt}});
        const bool due = days_ago == 4 || days_ago == 5;
        EXPECT_EQ(check(*t), due ? Titles{"Period Check-in"} : Titles{}) << days_ago;
    }
    const auto& shown = notifier->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].content.message, kCheckIn);
    EXPECT_EQ(shown[0].content.timeout_seconds, 20);
    EXPECT_TRUE(shown[0].content.actions.empty());
    EXPECT_TRUE(logs.contains("- INFO - period_tracker - Sending period notification: Period Check-in - " + kCheckIn));
    EXPECT_TRUE(heard->spoken().empty()) << "shown, so not spoken";
}

TEST_F(PeriodNotifyTest, HeadsUpOneOrTwoDaysBeforeTheNextStart) {
    const std::vector<std::pair<int, std::optional<std::string>>> cases = {
        {-1, std::nullopt}, {0, std::nullopt}, {1, heads_up("tomorrow")}, {2, heads_up("in 2 days")}, {3, std::nullopt}};
    for (const auto& [days_ahead, message] : cases) {
        period_tracker::reset_notification_guard_for_tests();
        auto t = next_start_in(days_ahead);
        const Titles titles = check(*t);
        EXPECT_EQ(titles, message ? Titles{"Heads-up!"} : Titles{}) << days_ahead;
        if (message) { EXPECT_EQ(notifier->shown().back().content.message, *message) << days_ahead; }
    }
    // Nothing to predict from: nothing goes out.
    EXPECT_TRUE(check(*tracker_of({})).empty());
    EXPECT_TRUE(check(*tracker_of(with_gaps(ymd(2024, 1, 1), {60}))).empty());
}

TEST_F(PeriodNotifyTest, OneNotificationADayForTheWholeProcess) {
    auto t = tracker_of({{iso(plus(today, -4)), std::nullopt}});
    EXPECT_EQ(check(*t), Titles{"Period Check-in"});
    EXPECT_TRUE(check(*t).empty()) << "every 30 seconds all day long: once";
    // Another tracker of the same process is held back too.
    auto other = next_start_in(1);
    EXPECT_TRUE(check(*other).empty());
    write_log({{iso(plus(today, -4)), std::nullopt}});  // the file is t's again: t reads it as it refreshes

    today = plus(today, 1);  // the sixth day: a check-in again, and it takes the day's place
    t->refresh_analysis();
    EXPECT_EQ(check(*t), Titles{"Period Check-in"});
    EXPECT_TRUE(check(*other).empty());
    today = plus(today, 1);
    EXPECT_EQ(check(*t), Titles{}) << "seventh day: no more check-ins";

    // Switched off: nothing is sent, logged or remembered.
    period_tracker::reset_notification_guard_for_tests();
    config::PERIOD_NOTIFICATIONS_ENABLED = false;
    logs.clear();
    today = plus(today, -2);
    EXPECT_TRUE(check(*t).empty());
    EXPECT_FALSE(logs.contains("Sending period notification"));
    config::PERIOD_NOTIFICATIONS_ENABLED = true;
    EXPECT_EQ(check(*t), Titles{"Period Check-in"});
}

TEST_F(PeriodNotifyTest, SpokenWhenNoNotificationCanBeShown) {
    struct Case {
        const char* what;
        bool from_worker;  // the reminder pass's thread, not the GUI thread
    } cases[] = {{"on the GUI thread", false}, {"from the reminder pass", true}};
    for (const auto& c : cases) {
        notifier->set_result(platform::ShowResult::failed);
        period_tracker::reset_notification_guard_for_tests();
        heard->clear();
        logs.clear();
        auto t = next_start_in(1);
        if (c.from_worker) {
            std::atomic<bool> done = false;
            std::thread pass([&] {
                t->check_and_send_notifications();
                done = true;
            });
            EXPECT_TRUE(loop.run_until([&] { return done.load(); }));
            pass.join();
        } else {
            t->check_and_send_notifications();
        }
        EXPECT_EQ(heard->notices(), std::vector<std::string>{"Heads-up! " + heads_up("tomorrow")}) << c.what;
        EXPECT_EQ(logs.count("notification for period tracker failed: no notification service accepted it"), 1u)
            << c.what;
        // Heard, so it counts as given: the day is done.
        t->check_and_send_notifications();
        EXPECT_EQ(heard->spoken().size(), 1u) << c.what;
    }
}

TEST_F(PeriodNotifyTest, ANoticeThatReachedNobodyIsGivenAgain) {
    // Neither shown nor said (nothing to speak through yet): the day is not done.
    notifier->set_result(platform::ShowResult::failed);
    period_tracker::set_feedback(nullptr);
    auto t = next_start_in(1);
    EXPECT_TRUE(check(*t).empty());
    notifier->set_result(platform::ShowResult::shown);
    EXPECT_EQ(check(*t), Titles{"Heads-up!"}) << "given again at the next check";
    EXPECT_TRUE(check(*t).empty());
}

TEST_F(PeriodNotifyTest, TheReminderPassTrackerSeesAnEndLoggedLater) {
    // The pass's own tracker runs on the computer's clock.
    today = dates::today();
    write_log({{iso(plus(today, -4)), std::nullopt}});
    const auto pass_check = period_tracker::make_notification_check();

    auto window_tracker = tracker();
    ASSERT_TRUE(window_tracker->end_period(today).first);
    reminders::run_reminder_pass(pass_check);
    ASSERT_TRUE(loop.drain());
    EXPECT_TRUE(notifier->shown().empty()) << "no check-in asks for an end already logged";

    // A start logged later reaches it too.
    ASSERT_TRUE(window_tracker->start_period(plus(today, -5)).first);
    reminders::run_reminder_pass(pass_check);
    ASSERT_TRUE(loop.drain());
    ASSERT_EQ(notifier->shown().size(), 1u);
    EXPECT_EQ(notifier->shown()[0].content.title, "Period Check-in");
}

}  // namespace
