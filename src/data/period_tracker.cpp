// The period log store, its cycle analysis and predictions.
#include "data/period_tracker.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "common/date.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/period_internal.h"

namespace fs = std::filesystem;

namespace orvane::period_tracker {

using namespace std::chrono;
using nlohmann::ordered_json;

namespace {

// Lengths outside these bounds are shown but never averaged.
constexpr int kMinValidLength = 20;
constexpr int kMaxValidLength = 45;

// Both bounds count: 20 and 45 are valid, 19 and 46 are not. The analysis and the predictions both
// use this test, so a length left out of one average is left out of the other.
bool valid_length(long long days) { return days >= kMinValidLength && days <= kMaxValidLength; }

// Built on the first call and shared afterwards. With sorted keys, the order in the written file
// does not depend on the order in which keys were added.
const json::Layout& log_layout() {
    static const json::Layout layout = [] {
        json::Layout l = json::Layout::indented(4);
        l.sort_keys = true;
        return l;
    }();
    return layout;
}

// Stands in for a missing or unusable file. The empty "cycles" list gives the analysis the list it
// expects, so it yields no cycles instead of throwing.
ordered_json empty_log() { return ordered_json{{"cycles", ordered_json::array()}}; }

// Callers pass values from records that usable() has accepted, so the throws are a backstop. A new
// caller has to make the same check first or be ready for std::runtime_error.
Date parse_stored_date(const ordered_json& value, const char* key) {
    if (!value.is_string()) throw std::runtime_error(std::string(key) + " is not text: " + value.dump());
    const std::string text = value.get<std::string>();
    auto date = dates::parse_iso_date(text);
    if (!date) throw std::runtime_error(std::string(key) + " '" + text + "' does not match format '%Y-%m-%d'");
    return *date;
}

// An end that is absent, null or empty text leaves the period open.
std::optional<Date> stored_end(const ordered_json& record) {
    auto it = record.find("end_date");
    if (it == record.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
        return std::nullopt;
    return parse_stored_date(*it, "end_date");
}

// Narrower than stored_end: an end stored as empty text does not count as open here, though the
// analysis counts such a period up to today. Only an absent or null end blocks start_period and
// can be closed by end_period.
bool is_open(const ordered_json& record) {
    auto it = record.find("end_date");
    return it == record.end() || it->is_null();
}

// The type test has to come first, because get_ref throws on a value that is not a string.
bool is_date_text(const ordered_json& value) {
    return value.is_string() && dates::parse_iso_date(value.get_ref<const std::string&>()).has_value();
}

// Text comes back without quotes and anything else as JSON, so a start stored as the number 5 is
// reported as 5.
std::string stored_text(const ordered_json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Why a stored cycle cannot be used; nothing when it can. A record edited by hand must not
// take the rest of the log down with it.
std::optional<SkippedCycle> why_unusable(const ordered_json& record) {
    using Why = SkippedCycle::Why;
    // The tests run from the outside in, and each relies on the one before: a start is looked up
    // only in an object, and an end is judged only once the start is known to be a date. The first
    // failure is the one reported.
    if (!record.is_object()) return SkippedCycle{Why::unreadable, {}, {}};
    auto start = record.find("start_date");
    if (start == record.end() || start->is_null()) return SkippedCycle{Why::no_start, {}, {}};
    if (!is_date_text(*start)) return SkippedCycle{Why::bad_start, stored_text(*start), {}};
    // A usable start with no end, a null end or an empty one is a period still running, so there
    // is nothing more to check.
    auto end = record.find("end_date");
    if (end == record.end() || end->is_null() || (end->is_string() && end->get_ref<const std::string&>().empty()))
        return std::nullopt;
    const std::string& start_text = start->get_ref<const std::string&>();
    if (!is_date_text(*end)) return SkippedCycle{Why::bad_end, start_text, stored_text(*end)};
    const std::string& end_text = end->get_ref<const std::string&>();
    // Only an end strictly before the start is refused. A period that starts and ends on the same
    // day is usable and lasts one day.
    if (sys_days(*dates::parse_iso_date(end_text)) < sys_days(*dates::parse_iso_date(start_text)))
        return SkippedCycle{Why::ends_before_start, start_text, end_text};
    return std::nullopt;
}

// Values that failed to parse can hold arbitrary text from the file, so they go through for_log.
// The others were already parsed as dates by why_unusable and are inserted directly.
std::string log_reason(const SkippedCycle& skipped) {
    using Why = SkippedCycle::Why;
    switch (skipped.why) {
        case Why::unreadable: return "not a record";
        case Why::no_start: return "no start date";
        case Why::bad_start: return "'" + text::for_log(skipped.start) + "' is no date";
        case Why::bad_end:
            return "the end '" + text::for_log(skipped.end) + "' of the period begun " + skipped.start + " is no date";
        case Why::ends_before_start: return "it ends " + skipped.end + ", before its start " + skipped.start;
    }
    return {};
}

// The one test shared by the analysis, the open-period lookup and end_period. A record ignored by
// one is ignored by all three, so a broken entry cannot block a new period.
bool usable(const ordered_json& record) { return !why_unusable(record).has_value(); }

int days_between(Date from, Date to) { return static_cast<int>(dates::days_between(from, to)); }

}  // namespace

std::shared_ptr<spdlog::logger> detail::logger() { return log::get("period_tracker"); }

std::string detail::day_month(Date d) { return config::format_time("%d %b", dates::to_tm(d)); }

// Counts back 14 days from the next start, then takes four days before that day to two days after
// it. For a next start on 29 January the middle is 15 January and the result runs from 11 to 17
// January.
std::string detail::fertile_window_before(Date next_start) {
    const Date ovulation = dates::plus_days(next_start, -14);
    return day_month(dates::plus_days(ovulation, -4)) + " - " + day_month(dates::plus_days(ovulation, 2));
}

fs::path DATA_FILE() { return config::APP_DATA_PATH.get() / "data" / "period.json"; }

// ---- the store -------------------------------------------------------------------------------

PeriodTracker::PeriodTracker(fs::path data_file, Today today)
    : file_(std::move(data_file)), today_(std::move(today)), _(config::get_translation_func()) {
    // No lock is taken, as no other thread can hold the object yet. The data must be in raw_data_
    // before the two analysis calls, which read it from there. If "cycles" is not a list,
    // analyze_locked throws and no tracker is made.
    Loaded loaded = _load_data();
    raw_data_ = std::move(loaded.data);
    set_aside_before_save_ = loaded.unreadable;
    stamp_ = loaded.stamp;
    analyzed_cycles_ = analyze_locked();
    skipped_ = skipped_locked();
    for (const SkippedCycle& skipped : skipped_)
        detail::logger()->warn("Left out a stored period that cannot be used ({}); it stays in period.json.",
                               log_reason(skipped));
}

// The methods ending in _locked expect the caller to hold mutex_ already. They must not lock it
// themselves, nor call the public getters that do, since std::mutex is not recursive. A "cycles"
// that is absent or not a list yields no skipped entries here.
std::vector<SkippedCycle> PeriodTracker::skipped_locked() const {
    std::vector<SkippedCycle> out;
    auto cycles = raw_data_.find("cycles");
    if (cycles == raw_data_.end() || !cycles->is_array()) return out;
    for (const auto& record : *cycles)
        if (auto skipped = why_unusable(record)) out.push_back(std::move(*skipped));
    return out;
}

std::vector<SkippedCycle> PeriodTracker::skipped_cycles() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

std::string PeriodTracker::skipped_message() const {
    std::lock_guard lock(mutex_);
    using Why = SkippedCycle::Why;
    // A valid date as the user reads dates elsewhere; a stored value that is none, as stored.
    const auto shown = [](const std::string& iso_text) {
        // Dereferences the parse result without a check, so it may only be given texts that
        // why_unusable has parsed: the start for bad_end, and both dates for ends_before_start.
        // Other stored values are inserted as they are.
        return config::format_time(config::get_active_date_format(), dates::to_tm(*dates::parse_iso_date(iso_text)));
    };
    std::string message;
    for (const SkippedCycle& skipped : skipped_) {
        if (!message.empty()) message += " ";
        switch (skipped.why) {
            case Why::unreadable: message += _("A period log entry could not be read and was left out."); break;
            case Why::no_start: message += _("A period log entry without a start date was left out."); break;
            case Why::bad_start:
                message += text::format_braces(_("A period log entry was left out: {date} is not a valid date."),
                                               {{"date", skipped.start}});
                break;
            case Why::bad_end:
                message += text::format_braces(
                    _("A period log entry was left out: the period that began on {start} has an impossible end "
                      "date, {end}."),
                    {{"start", shown(skipped.start)}, {"end", skipped.end}});
                break;
            case Why::ends_before_start:
                message += text::format_braces(
                    _("A period log entry was left out: the period that began on {start} ends on {end}, before "
                      "it began."),
                    {{"start", shown(skipped.start)}, {"end", shown(skipped.end)}});
                break;
        }
    }
    return message;
}

Date PeriodTracker::today() const {
    if (today_) return today_();
    return dates::today();
}

// Changes no member and reports everything through Loaded, which the constructor then copies into
// place. Each failure still returns an empty log, so the tracker can start without a file.
PeriodTracker::Loaded PeriodTracker::_load_data() const {
    Loaded out;
    out.data = empty_log();
    std::error_code ec;
    // Creates the data folder on first use. If that fails, the log starts empty and without a
    // stamp, and the file is not read.
    fs::create_directories(file_.parent_path(), ec);
    if (ec) {
        detail::logger()->warn("Could not load period data ({}), starting fresh.", ec.message());
        return out;
    }
    // The stamp is taken before the read. If the file is replaced between the two, the older stamp
    // no longer matches and the next check reads it again; in the reverse order that change could
    // go unnoticed.
    out.stamp = fileio::stamp_of(file_);
    json::ObjectFile file = json::read_object_file(file_);
    if (file.ok()) {
        out.data = std::move(file.value);
        return out;
    }
    if (file.status == fileio::ReadStatus::missing) {
        detail::logger()->warn("Could not load period data (No such file or directory: '{}'), starting fresh.",
                               file_.string());
        return out;
    }
    // Kept on disk until the first save sets it aside: it may be the user's only record.
    detail::logger()->warn("Could not load period data ({}), starting fresh.", file.error);
    out.unreadable = true;
    return out;
}

// Writes raw_data_ as it stands, so the caller changes the log first and undoes the change when
// this returns false. The caller must hold mutex_.
bool PeriodTracker::_save_data() {
    if (set_aside_before_save_) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present and is set aside rather than written over.
        if (fs::exists(fs::symlink_status(file_, ec))) {
            const fileio::SetAsideResult moved = fileio::set_aside(file_);
            if (!moved.ok()) {
                detail::logger()->error("Failed to save period.json: the unreadable file could not be set aside: {}",
                                        moved.error);
                // The flag stays set, so the next save tries to move the file again and does not
                // overwrite it in the meantime.
                return false;
            }
            detail::logger()->warn("The unreadable period.json was set aside as {}.", moved.path.string());
            detail::feedback_handle().speak(text::format_braces(
                config::_("The period data file could not be read. It was kept as {file_name} and a new one was "
                          "started."),
                {{"file_name", moved.path.filename().string()}}));
        }
        // Reached once the old file has been moved or turned out not to be there, so later saves
        // go straight to writing.
        set_aside_before_save_ = false;
    }
    std::string text = json::dump(raw_data_, log_layout());
    const fileio::WriteResult written = fileio::write_atomic(file_, text);
    if (!written.ok()) {
        detail::logger()->error("Failed to save period.json: {}", written.error);
        return false;
    }
    // Stamp and text describe what was just written, so that take_outside_changes_locked does not
    // mistake the tracker's own save for a change from outside.
    stamp_ = fileio::stamp_of(file_);
    text_ = std::move(text);
    // Recomputed only after a successful write, so a failed save leaves the earlier analysis in
    // place and log_change has to restore only raw_data_.
    analyzed_cycles_ = analyze_locked();
    return true;
}

std::optional<PeriodCycle> PeriodTracker::active_locked() const {
    // Takes the first open record in stored order, not the newest by date. end_period searches
    // with the same tests in the same order, so it closes the period reported here.
    auto cycles = raw_data_.find("cycles");
    if (cycles == raw_data_.end() || !cycles->is_array()) return std::nullopt;
    for (const auto& record : *cycles) {
        if (!usable(record) || !is_open(record)) continue;
        return PeriodCycle{json::string_or(record, "start_date"), std::nullopt};
    }
    return std::nullopt;
}

std::optional<PeriodCycle> PeriodTracker::get_active_period() const {
    std::lock_guard lock(mutex_);
    return active_locked();
}

std::pair<bool, std::string> PeriodTracker::log_change(const std::function<void(ordered_json&)>& change,
                                                       const std::string& message) {
    // A full copy of the log, kept so that a failed save can be undone completely, whatever the
    // change touched.
    ordered_json before = raw_data_;
    change(raw_data_);
    if (!_save_data()) {
        // The user hears that nothing was logged, so nothing is kept in memory either.
        raw_data_ = std::move(before);
        return {false, _("The period log could not be saved.")};
    }
    return {true, message};
}

// Run before every change, so that the change is made on what the disk holds. True means the
// caller may go on; false makes start_period and end_period refuse and refresh_analysis report the
// file as unreadable.
bool PeriodTracker::take_outside_changes_locked(const char* act) {
    // Taken before the file is read, for the same reason as in _load_data: a replacement during
    // the read leaves an older stamp behind and is noticed next time.
    const auto now = fileio::stamp_of(file_);
    if (fileio::unchanged_since(file_, now, stamp_, &text_)) return true;
    json::ObjectFile file;
    if (fileio::may_be_there(file_, now)) file = json::read_object_file(file_);
    if (file.status == fileio::ReadStatus::missing) {
        // A log deleted outside may have been deleted to clear a private history: what the file
        // holds now is nothing, and the change starts a new log, never one brought back from memory.
        if (const std::string failure = adopt_locked(empty_log()); !failure.empty()) return false;
        // The unreadable file is gone, so there is nothing left to set aside. An empty stamp and
        // empty text then describe a log that has no file yet.
        set_aside_before_save_ = false;
        stamp_ = std::nullopt;
        text_.clear();
        return true;
    }
    if (file.ok()) {
        // A file can be valid JSON and still be refused, for instance when its "cycles" is a
        // number. adopt_locked then keeps the log in memory, and its failure becomes the reason
        // logged below.
        const std::string failure = adopt_locked(std::move(file.value));
        if (failure.empty()) {
            set_aside_before_save_ = false;
            stamp_ = now;
            text_.clear();  // read again at the next change unless its stamp has settled
            return true;
        }
        file.error = failure;
    } else if (set_aside_before_save_) {
        return true;  // unreadable since it was first read: set aside at the save, as the user was told
    }
    // The stamp of the last logged failure is remembered, so repeated attempts on the same bad
    // file log one error and a further change to the file logs a new one. A file without a stamp
    // is compared as a default one.
    if (!logged_unusable_ || *logged_unusable_ != now.value_or(fileio::FileStamp{})) {
        detail::logger()->error("Failed to {} period.json: it changed since it was read and cannot be used now ({}); "
                                "it is kept as it is.",
                                act, file.error);
        logged_unusable_ = now.value_or(fileio::FileStamp{});
    }
    return false;
}

// Does not stay true for the tracker's lifetime: it turns false once the file has been set aside,
// or once a readable or removed file has been taken in its place.
bool PeriodTracker::file_unreadable() const {
    std::lock_guard lock(mutex_);
    return set_aside_before_save_;
}

std::pair<bool, std::string> PeriodTracker::start_period(Date date_obj) {
    std::lock_guard lock(mutex_);
    // Outside changes come before the open-period test, because a period may have been started or
    // ended in the file since it was read. The lock is held from here through the save, so two
    // threads cannot both find no open period and each add one.
    if (!take_outside_changes_locked("save")) return {false, changed_unreadable_message()};
    if (active_locked()) return {false, _("An active period is already logged. Please end it first.")};
    const std::string date_text = dates::iso_text(date_obj);
    return log_change(
        [&](ordered_json& data) {
            // An object without "cycles" is a usable, empty log, so the list is created here when
            // the first period is logged.
            if (!data.contains("cycles")) data["cycles"] = ordered_json::array();
            ordered_json& cycles = data["cycles"];
            if (!cycles.is_array()) throw std::runtime_error("the stored 'cycles' is not a list");
            // The null end is what is_open looks for, so this record is the active period until
            // end_period fills it in.
            cycles.push_back(ordered_json{{"start_date", date_text}, {"end_date", nullptr}});
        },
        text::format_braces(_("Period started on {date}."), {{"date", date_text}}));
}

std::pair<bool, std::string> PeriodTracker::end_period(Date date_obj) {
    std::lock_guard lock(mutex_);
    if (!take_outside_changes_locked("save")) return {false, changed_unreadable_message()};
    // Remembers the position rather than a pointer, and the change below uses it to find the
    // record again in the log it is handed.
    std::optional<size_t> open;
    if (auto cycles = raw_data_.find("cycles"); cycles != raw_data_.end() && cycles->is_array()) {
        for (size_t i = 0; i < cycles->size() && !open; ++i)
            if (usable((*cycles)[i]) && is_open((*cycles)[i])) open = i;
    }
    if (!open) return {false, _("No active period found to end.")};
    const ordered_json& record = raw_data_["cycles"][*open];
    const Date start = parse_stored_date(record.value("start_date", ordered_json()), "start_date");
    // Ending on the start day is allowed and gives a period of one day. An earlier day has to be
    // refused here, since why_unusable would otherwise leave the saved record out.
    if (sys_days(date_obj) < sys_days(start)) return {false, _("End date cannot be before the start date.")};
    const std::string date_text = dates::iso_text(date_obj);
    return log_change([&](ordered_json& data) { data["cycles"][*open]["end_date"] = date_text; },
                      text::format_braces(_("Period ended on {date}."), {{"date", date_text}}));
}

std::string PeriodTracker::changed_unreadable_message() const {
    return _("The period data file was changed elsewhere and cannot be read now. It was kept as it is, and nothing "
             "was logged.");
}

ordered_json PeriodTracker::raw_data() const {
    std::lock_guard lock(mutex_);
    return raw_data_;
}

void PeriodTracker::reload_if_changed() {
    // The file is read before the lock is taken, so other threads are not kept waiting for the
    // disk.
    json::ObjectFile file = json::read_object_file(file_);
    std::lock_guard lock(mutex_);
    ordered_json now;
    if (file.ok()) now = std::move(file.value);
    else if (file.status == fileio::ReadStatus::missing) now = empty_log();
    else return;  // being replaced, or damaged: what was read last still holds
    // Compares the contents, not the stamp, so a file rewritten with the same log does not cause a
    // new analysis.
    if (now == raw_data_) return;
    if (const std::string failure = adopt_locked(std::move(now)); !failure.empty())
        detail::logger()->warn("Could not use the changed period data ({}); keeping the log read before.", failure);
}

std::string PeriodTracker::adopt_locked(ordered_json data) {
    // The new data has to go in before it is checked, because both analysis methods read
    // raw_data_. If analyze_locked throws, neither result has been assigned yet, so putting the
    // old data back restores a matching set.
    ordered_json before = std::move(raw_data_);
    raw_data_ = std::move(data);
    const std::string failure = guard::error_of([&] {
        analyzed_cycles_ = analyze_locked();
        skipped_ = skipped_locked();
    });
    if (!failure.empty()) raw_data_ = std::move(before);
    return failure;
}

// ---- analysis ------------------------------------------------------------------------------

std::vector<CycleAnalysis> PeriodTracker::analyze_all_cycles() const {
    std::lock_guard lock(mutex_);
    // Computed afresh against today's date and not stored, whereas analyzed_cycles returns a copy
    // of the last stored result.
    return analyze_locked();
}

std::vector<CycleAnalysis> PeriodTracker::analyzed_cycles() const {
    std::lock_guard lock(mutex_);
    return analyzed_cycles_;
}

store::Outcome PeriodTracker::refresh_analysis() {
    std::lock_guard lock(mutex_);
    const bool read = take_outside_changes_locked("read");
    // Done even when the file could not be used: the log in memory may hold an open period whose
    // length grows by a day at each midnight.
    analyzed_cycles_ = analyze_locked();
    return read ? store::Outcome::done : store::Outcome::unreadable;
}

std::vector<CycleAnalysis> PeriodTracker::analyze_locked() const {
    std::vector<const ordered_json*> cycles;
    if (auto it = raw_data_.find("cycles"); it != raw_data_.end()) {
        // A missing "cycles" means an empty log, but any other type throws. This is the check
        // through which the constructor and adopt_locked refuse such a file.
        if (!it->is_array()) throw std::runtime_error("the stored 'cycles' is not a list");
        // Collects pointers into raw_data_ so that sorting does not reorder the stored log. They
        // hold only while the lock is kept and the log is not changed.
        for (const auto& record : *it)
            if (usable(record)) cycles.push_back(&record);
    }
    // Zero-padded texts sort in calendar order; equal starts keep their stored order.
    std::stable_sort(cycles.begin(), cycles.end(), [](const ordered_json* a, const ordered_json* b) {
        return (*a)["start_date"].get_ref<const std::string&>() < (*b)["start_date"].get_ref<const std::string&>();
    });

    // Read once, so that every open period in this pass is counted up to the same day even if
    // midnight falls in between.
    const Date now = today();
    std::vector<CycleAnalysis> processed_cycles;
    // Both grow as the loop moves forward, so each cycle is judged against the lengths known up to
    // its own start and not against later ones.
    std::vector<long long> valid_cycle_lengths_for_avg;
    long long valid_sum = 0;
    for (size_t i = 0; i < cycles.size(); ++i) {
        const ordered_json& record = *cycles[i];
        CycleAnalysis c;
        c.cycle_number = static_cast<int>(i) + 1;
        c.start_date = parse_stored_date(record["start_date"], "start_date");
        c.end_date = stored_end(record);
        // Both end days count: from the 3rd to the 7th is a difference of 4 and a duration of 5.
        // An open period is counted up to today.
        c.period_duration = days_between(c.start_date, c.end_date.value_or(now)) + 1;
        c.status_message = _("First cycle, no analysis yet.");
        if (i > 0) {
            // The neighbour is the previous usable record. If one between them was left out, the
            // two gaps merge into one: with usable starts on 1 January and 26 February the length
            // is 56 days, which is shown but stays out of the average.
            const Date previous = parse_stored_date((*cycles[i - 1])["start_date"], "start_date");
            const int actual_length = days_between(previous, c.start_date);
            c.cycle_length = actual_length;
            // Counted before the average is taken: a cycle's own valid length is part of it.
            if (valid_length(actual_length)) {
                valid_cycle_lengths_for_avg.push_back(actual_length);
                valid_sum += actual_length;
            }
            if (!valid_cycle_lengths_for_avg.empty()) {
                // The average's fraction is dropped, never rounded (28.5 moves the date by 28).
                const long long whole_days = valid_sum / static_cast<long long>(valid_cycle_lengths_for_avg.size());
                // Equals the actual length minus the average. After lengths of 28 and 28, a cycle
                // of 34 makes the average 90 / 3 = 30 and the deviation 4, so it is late by 4
                // days. The first valid length is its own average, so its deviation is 0.
                const int deviation = days_between(dates::plus_days(previous, whole_days), c.start_date);
                // Seven or more has to be tested before four or more, or the stronger message
                // would not be reached. What is left for the last branch is -4 and below, shown
                // with its sign turned. Invalid lengths are judged here too once an average
                // exists.
                if (deviation >= -3 && deviation <= 3) {
                    c.status_message = _("On schedule.");
                } else if (deviation >= 7) {
                    c.status_message =
                        text::format_braces(_("Significantly late by {days} days."), {{"days", std::to_string(deviation)}}) +
                        " " + _("If this pattern continues, consider consulting a doctor.");
                } else if (deviation >= 4) {
                    c.status_message =
                        text::format_braces(_("Late by {days} days from average."), {{"days", std::to_string(deviation)}});
                } else {
                    c.status_message = text::format_braces(_("Early by {days} days from average."),
                                                           {{"days", std::to_string(-deviation)}});
                }
            }
        }
        c.fertile_window_str = _("N/A");
        // Looks ahead from this cycle's own start: with a start on 1 March and an average of 28,
        // the next is expected on 29 March and the window is 11 to 17 March. Open periods, and
        // cycles before the first valid length, keep "N/A".
        if (c.end_date && !valid_cycle_lengths_for_avg.empty()) {
            const long long whole_days = valid_sum / static_cast<long long>(valid_cycle_lengths_for_avg.size());
            c.fertile_window_str = detail::fertile_window_before(dates::plus_days(c.start_date, whole_days));
        }
        processed_cycles.push_back(std::move(c));
    }
    // Turns the order to newest first after the numbering is done. get_future_predictions relies
    // on the front element being the newest start.
    std::reverse(processed_cycles.begin(), processed_cycles.end());
    return processed_cycles;
}

// ---- predictions ---------------------------------------------------------------------------

namespace {

// The mean of `count` values summing to `sum`, to the nearest whole number, halves to even
// (28.5 gives 28, 29.5 gives 30).
long long mean_half_to_even(long long sum, long long count) {
    // `count` must be above zero, which both callers check. C++ division rounds towards zero, so a
    // negative remainder is shifted: -7 over 2 gives -3 and -1, then -4 and 1.
    long long q = sum / count, r = sum % count;
    if (r < 0) {  // floor division for negative sums
        q -= 1;
        r += count;
    }
    // Doubling the remainder compares it with one half without fractions: 86 over 3 gives 28 with
    // remainder 2, and 4 > 3 rounds it up to 29. On an exact half only an odd quotient moves up.
    if (2 * r > count || (2 * r == count && q % 2 != 0)) ++q;
    return q;
}

}  // namespace

std::vector<CyclePrediction> PeriodTracker::get_future_predictions(int num_months) const {
    // Works on a copy taken under the lock, so the rest runs without holding it. As
    // analyzed_cycles locks mutex_, this must not be called with the mutex held.
    std::vector<CycleAnalysis> analysed = analyzed_cycles();
    std::vector<CyclePrediction> predictions;
    if (analysed.empty()) return predictions;

    long long length_sum = 0, length_count = 0;
    long long duration_sum = 0, duration_count = 0;
    for (const CycleAnalysis& c : analysed) {
        // The oldest cycle has no length and is passed over, as are lengths outside the valid
        // range.
        if (c.cycle_length && valid_length(*c.cycle_length)) {
            length_sum += *c.cycle_length;
            ++length_count;
        }
        // An open period is left out, since its duration so far would pull the average down.
        if (c.end_date && c.period_duration != 0) {
            duration_sum += c.period_duration;
            ++duration_count;
        }
    }
    if (length_count == 0) return predictions;
    // Rounded, while analyze_locked drops the fraction, so the two can differ by a day: lengths of
    // 29 and 30 give 30 here and 29 there.
    const long long avg_length = mean_half_to_even(length_sum, length_count);
    const long long avg_duration = duration_count ? mean_half_to_even(duration_sum, duration_count) : 5;

    // The newest start is the base, open or closed, whatever its own length.
    const int last_cycle_number = analysed.front().cycle_number;
    Date current_prediction_start = analysed.front().start_date;
    // `num_months` counts predicted cycles, not calendar months, and zero or less gives none. Each
    // start builds on the one before: from 1 January with an average of 28 come 29 January and 26
    // February.
    for (int i = 0; i < num_months; ++i) {
        current_prediction_start = dates::plus_days(current_prediction_start, avg_length);
        CyclePrediction p;
        p.cycle_number = text::format_braces(_("Pred. #{num}"), {{"num", std::to_string(last_cycle_number + i + 1)}});
        p.start_date = current_prediction_start;
        p.period_duration = static_cast<int>(avg_duration);
        p.cycle_length = static_cast<int>(avg_length);
        p.status_message = _("Prediction based on average");
        p.fertile_window_str = detail::fertile_window_before(current_prediction_start);
        predictions.push_back(std::move(p));
    }
    return predictions;
}

// ---- the main window's and the reminder service's trackers ----------------------------------

std::shared_ptr<PeriodTracker> make_period_tracker() {
    // Turns a throwing constructor, such as on a "cycles" that is not a list, into an empty
    // pointer, so callers have to test the result before use.
    return guard::call(detail::logger(), "Failed to initialize PeriodTracker", std::shared_ptr<PeriodTracker>(),
                       [] { return std::make_shared<PeriodTracker>(); });
}

void say_skipped_cycles(const PeriodTracker& tracker) {
    if (const std::string skipped = tracker.skipped_message(); !skipped.empty())
        detail::feedback_handle().speak_notice(skipped);
}

std::function<void()> make_notification_check() {
    // Its own instance: it only reads, and sees the main window's writes by re-reading.
    auto tracker = std::make_shared<PeriodTracker>();
    return [tracker] {
        // Reloading comes first, so that the notification is decided on the log as last saved,
        // including a period started or ended since the previous pass.
        tracker->reload_if_changed();
        tracker->check_and_send_notifications();
    };
}

}  // namespace orvane::period_tracker
