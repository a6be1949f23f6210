#pragma once
// The user's log of menstrual periods (period.json in the data folder), the analysis of every
// logged cycle, the predictions made from it, and the daily check-in or heads-up notification.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/date.h"
#include "common/fileio.h"
#include "common/record_act.h"
#include "config/config.h"

namespace orvane::feedback {
class Feedback;
}

namespace orvane::period_tracker {

using Date = dates::Date;
// Today's local date (empty: the computer's clock).
using Today = std::function<Date()>;

// One logged period.
struct PeriodCycle {
    std::string start_date;               // "YYYY-MM-DD"
    std::optional<std::string> end_date;  // "YYYY-MM-DD"; nothing while the period is open
};

// A stored cycle that the analysis and the open period leave out, and why.
struct SkippedCycle {
    enum class Why {
        unreadable,        // not a record
        no_start,          // no start date
        bad_start,         // `start` is no date
        bad_end,           // the period begun on `start` has an `end` that is no date
        ends_before_start  // `end` lies before `start`
    };
    Why why = Why::unreadable;
    std::string start;  // as stored (a value that is not text, as JSON)
    std::string end;
};

// One logged cycle as the analysis sees it.
struct CycleAnalysis {
    int cycle_number = 0;  // 1 for the oldest logged start
    Date start_date;
    std::optional<Date> end_date;      // nothing while the period is open
    int period_duration = 0;           // both ends counted; up to today while open
    std::optional<int> cycle_length;   // days since the previous start; nothing for cycle 1
    std::string status_message;
    // Two "%d %b" dates joined by " - " (the time locale's month names, no year), or "N/A".
    std::string fertile_window_str;
};

// One predicted cycle.
struct CyclePrediction {
    std::string cycle_number;  // "Pred. #8", numbered on from the logged cycles
    Date start_date;
    int period_duration = 0;  // the rounded average of the closed periods (5 without one)
    int cycle_length = 0;     // the rounded average of the valid cycle lengths
    std::string status_message;
    // The seven days from 18 to 12 days before start_date, as in CycleAnalysis.
    std::string fertile_window_str;
};

// What readers on any thread (the daily snapshot) ask of a tracker.
class PeriodReader {
public:
    virtual ~PeriodReader() = default;
    // The first stored cycle (in stored order) without an end date.
    virtual std::optional<PeriodCycle> get_active_period() const = 0;
    // One record per stored cycle, newest start first.
    virtual std::vector<CycleAnalysis> analyzed_cycles() const = 0;
    // `num_months` predictions, the first one average cycle length after the newest stored
    // start (not moved past today). Empty when no cycle length from 20 to 45 days is stored.
    virtual std::vector<CyclePrediction> get_future_predictions(int num_months = 12) const = 0;
};

// The full path of period.json: the data sub-folder of the per-user folder.
std::filesystem::path DATA_FILE();

// Every operation locks the tracker, so one instance may be shared between threads.
class PeriodTracker : public PeriodReader {
public:
    // Reads the log and analyses it. A stored cycle that is no record, whose start or end is no
    // date, or that ends before it starts is left out of the analysis and of the open period,
    // and kept in the file. Throws when the stored
    // "cycles" is not a list; a missing or unreadable file is an empty log.
    explicit PeriodTracker(std::filesystem::path data_file = DATA_FILE(), Today today = {});

    std::optional<PeriodCycle> get_active_period() const override;
    // (success, translated message). Refused while a period is open; false also when the log
    // could not be written, and the log is then as it was. A file changed since it was read is
    // read again first and the change made on what it holds now; one that cannot be read then
    // is kept as it is and the change refused.
    std::pair<bool, std::string> start_period(Date date_obj);
    // Refused without an open period or for a day before its start.
    std::pair<bool, std::string> end_period(Date date_obj);

    std::vector<CycleAnalysis> analyze_all_cycles() const;
    std::vector<CycleAnalysis> analyzed_cycles() const override;
    // Reads period.json again when it changed since it was last read or written, then analyses
    // the log again (a period left open counts up to today): what the file holds now. A file
    // that cannot be used now leaves the log as it was (`unreadable`; logged once a change).
    store::Outcome refresh_analysis();
    std::vector<CyclePrediction> get_future_predictions(int num_months = 12) const override;

    // At most one check-in or heads-up a day for the whole process, when period
    // notifications are on.
    void check_and_send_notifications();

    // Reads period.json again and takes it when it differs from the log in memory, so that a
    // tracker that only reads sees what another one logged. A file that cannot be used now leaves
    // the log as it was; a removed file is an empty log.
    void reload_if_changed();

    // The file could not be read when the tracker was made (an empty log until the first save
    // sets it aside).
    bool file_unreadable() const;

    // The whole log as read or last written, keys the store does not use included.
    nlohmann::ordered_json raw_data() const;

    // The stored cycles left out, in stored order.
    std::vector<SkippedCycle> skipped_cycles() const;
    // What the user hears of them (translated; empty when none was left out).
    std::string skipped_message() const;

private:
    struct Loaded {
        nlohmann::ordered_json data;
        bool unreadable = false;
        std::optional<fileio::FileStamp> stamp;
    };
    Loaded _load_data() const;
    bool _save_data();
    std::vector<CycleAnalysis> analyze_locked() const;
    std::optional<PeriodCycle> active_locked() const;
    std::vector<SkippedCycle> skipped_locked() const;
    std::pair<bool, std::string> log_change(const std::function<void(nlohmann::ordered_json&)>& change,
                                            const std::string& message);
    Date today() const;
    // Reads period.json again when it changed since it was read or written; false when it
    // cannot be used now (logged once for each state of the file, as `act` failing).
    bool take_outside_changes_locked(const char* act);
    // Takes `data` as the log and analyses it anew; when that fails the log before stays, and
    // the failure is returned.
    std::string adopt_locked(nlohmann::ordered_json data);
    std::string changed_unreadable_message() const;

    std::filesystem::path file_;
    Today today_;
    config::TranslateFn _;
    mutable std::mutex mutex_;
    nlohmann::ordered_json raw_data_;
    std::vector<CycleAnalysis> analyzed_cycles_;
    std::vector<SkippedCycle> skipped_;
    // The file on disk could not be read: it is set aside before the first write.
    bool set_aside_before_save_ = false;
    // The file as last read or written (its text when written).
    std::optional<fileio::FileStamp> stamp_;
    std::string text_;
    // The unusable file last logged, so that each look does not log it again.
    std::optional<fileio::FileStamp> logged_unusable_;
};

// The main window's tracker, or nothing when it cannot be made (logged).
std::shared_ptr<PeriodTracker> make_period_tracker();
// Says which stored cycles the tracker left out, if any; the window's tracker only, so that
// the reminder service's own does not say it again.
void say_skipped_cycles(const PeriodTracker& tracker);

// The reminder service's check: makes a tracker of its own (throws when it cannot) and
// returns the check that runs at the start of every pass.
std::function<void()> make_notification_check();

// Shows a notification (20-second time-out), or says the title and the message instead when
// none can be shown; true when the user got it one way or the other. Any thread.
bool _send_notification(const std::string& title, const std::string& message);

// Where the component speaks (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// ---- for tests ---------------------------------------------------------------------------
// Forgets the notification sent today, as a new process would.
void reset_notification_guard_for_tests();

}  // namespace orvane::period_tracker
