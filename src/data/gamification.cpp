/*
 * Scores completed projects and steps, keeps the running totals in a JSON file and raises the rank
 * when the totals allow it. A completion is first checked for age, then priced, and its points are
 * added to totals freshly read from the file, all under one process-wide lock. `data` mirrors the
 * last usable read or successful write; when a write fails while scoring or promoting, it is put
 * back to what the file held. The spoken answer is built last, so it can tell whether the points
 * were stored.
 */
#include "data/gamification.h"

#include <chrono>
#include <iostream>
#include <limits>
#include <mutex>

#include "common/date.h"
#include "common/fileio.h"
#include "common/json_format.h"
#include "common/log.h"
#include "config/config.h"
#include "data/task_text.h"
#include "feedback/feedback.h"

namespace fs = std::filesystem;

namespace orvane::gamification {
namespace {

using namespace std::chrono;
using nlohmann::ordered_json;

std::shared_ptr<spdlog::logger> logger() { return log::get("gamification"); }

// Allocated once and never deleted, so it remains valid while other static objects are destroyed
// at exit.
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("gamification");
    return *handle;
}

// The totals that must be whole numbers; repair walks this list, so a name added here is also
// filled in with 0 when a file lacks it.
const char* const COUNTERS[] = {"xp", "total_tasks_completed", "total_words_written"};

// Totals may come from a file edited by hand; at the limit of the type they stay there.
long long add_capped(long long a, long long b) {
    long long sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // limit was passed. The largest value plus 25 stays the largest value.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<long long>::max()
                                                         : std::numeric_limits<long long>::min();
    return sum;
}

// A missing counter, or one that is not an integer (2.5 or "7"), counts as 0 and does not throw.
long long counter(const ordered_json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_number_integer() ? it->get<long long>() : 0;
}

// Why a stored object cannot serve as the totals, or "" when it can. Missing counters are
// added with their fresh values; a counter of the wrong kind makes the file unusable.
std::string repair(ordered_json& data) {
    // Additions go into the object in memory only; they reach the file with the next write. A
    // wrong kind returns at once, perhaps after some keys were added, so the caller must drop the
    // object when a reason comes back.
    std::vector<std::string> added;
    for (const char* key : COUNTERS) {
        auto it = data.find(key);
        if (it == data.end()) {
            data[key] = 0;
            added.push_back(key);
        } else if (!it->is_number_integer()) {
            return std::string("'") + key + "' is not a whole number";
        }
    }
    // Only the kind is checked here. A text that names no known rank is accepted, and promote then
    // treats it as the lowest.
    auto rank = data.find("current_rank");
    if (rank == data.end()) {
        data["current_rank"] = "Novice";
        added.push_back("current_rank");
    } else if (!rank->is_string()) {
        return "'current_rank' is not text";
    }
    if (!added.empty()) {
        std::string names;
        for (const auto& k : added) names += (names.empty() ? "" : ", ") + k;
        logger()->warn("Gamification data lacked {}; starting those afresh.", names);
    }
    return "";
}

}  // namespace

const std::vector<std::pair<std::string, RankRequirement>>& RANKS() {
    // Must list the same names in the same order as RANK_ORDER, because promote finds a position
    // there and uses it as an index here. All three numbers of a rank must be reached: 5000 XP and
    // 50 tasks do not make an Adept while fewer than 200 words are written.
    static const std::vector<std::pair<std::string, RankRequirement>> ranks{
        {"Novice", {0, 0, 0}},
        {"Apprentice", {1000, 10, 0}},
        {"Adept", {3000, 30, 200}},
        {"Journeyman", {7500, 75, 1000}},
        {"Professional", {15000, 150, 3000}},
        {"Expert", {30000, 300, 7500}},
        {"Master", {60000, 600, 15000}},
        {"Legend", {100000, 1000, 30000}},
    };
    return ranks;
}

const std::vector<std::string>& RANK_ORDER() {
    static const std::vector<std::string> order{"Novice",       "Apprentice", "Adept",  "Journeyman",
                                                "Professional", "Expert",     "Master", "Legend"};
    return order;
}

GamificationStats fresh_stats() {
    // The order of these assignments is the key order of a new file, since the JSON type keeps
    // insertion order.
    GamificationStats s = GamificationStats::object();
    s["xp"] = 0;
    s["total_tasks_completed"] = 0;
    s["total_words_written"] = 0;
    s["current_rank"] = "Novice";
    s["history"] = GamificationStats::array();
    return s;
}

fs::path data_file_path() { return config::APP_DATA_PATH.get() / DATA_FILE; }

GamificationManager::GamificationManager() : GamificationManager(data_file_path()) {}

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

GamificationManager::GamificationManager(fs::path data_file, reminders::Clock clock,
                                         std::shared_ptr<feedback::Feedback> feedback)
    : file_(std::move(data_file)), clock_(std::move(clock)), feedback_(std::move(feedback)) {
    // Loaded in the body and not in the initializer list: `data` is declared before file_, so an
    // initializer for it would run before file_ holds the path.
    data = load_data();
}

namespace {

// One lock over the file: a completion reads the totals, adds to them and writes them back
// with no other act of this program in between.
std::mutex& file_mutex() {
    // Shared by all managers and not recursive. read_totals and write take no lock themselves;
    // their callers hold it, so a method that locks must not call another one that does.
    static auto* m = new std::mutex;
    return *m;
}

// The totals as the file holds them at this moment.
struct Read {
    fileio::ReadStatus status = fileio::ReadStatus::missing;
    GamificationStats stats = fresh_stats();  // fresh when missing
    std::string error;                        // why it cannot be used, when unreadable
    bool usable() const { return status != fileio::ReadStatus::unreadable; }
};

// Call with file_mutex held. A missing file gives fresh totals and is usable; a file that fails to
// parse, or that repair rejects, is reported as unreadable, with the reason in `error`.
Read read_totals(const fs::path& file) {
    Read read;
    json::ObjectFile r = json::read_object_file(file);
    read.status = r.status;
    if (r.status == fileio::ReadStatus::missing) return read;
    read.error = r.error;
    // repair runs only on a file that was read, and its reason replaces the empty error. When the
    // read itself failed, the error copied above stays.
    if (r.ok() && (read.error = repair(r.value)).empty()) {
        read.stats = std::move(r.value);
        return read;
    }
    read.status = fileio::ReadStatus::unreadable;
    logger()->error("Failed to load gamification data: {}", read.error);
    return read;
}

// Raises the rank of `stats` by one step when its totals meet the next one; the rank reached.
std::optional<std::string> promote(GamificationStats& stats) {
    const auto& order = RANK_ORDER();
    std::string current = json::string_or(stats, "current_rank", "");
    // A rank name that is not in the list leaves the position at 0, so such a record climbs from
    // Novice.
    size_t position = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == current) position = i;
    // Legend is at position 7 of 8, so there is no next entry to look up.
    if (position + 1 >= order.size()) return std::nullopt;
    // Only the next rank is tested. A Novice with 3200 XP, 40 tasks and 500 words becomes
    // Apprentice on this call and Adept on the next one.
    const auto& [name, need] = RANKS()[position + 1];
    if (counter(stats, "xp") >= need.xp && counter(stats, "total_tasks_completed") >= need.tasks_completed &&
        counter(stats, "total_words_written") >= need.words_written) {
        stats["current_rank"] = name;
        return name;
    }
    return std::nullopt;
}

}  // namespace

// Returns the totals without touching `data`; the constructor does the assigning.
GamificationStats GamificationManager::load_data() {
    std::lock_guard lock(file_mutex());
    // A file that cannot be used is left where it is: every completion reads it again, and
    // scores nothing until it reads.
    return read_totals(file_).stats;
}

void GamificationManager::save_data() {
    std::lock_guard lock(file_mutex());
    write(data);
}

// Call with file_mutex held. A failure is logged and reported as false; putting `data` back is
// left to the caller.
bool GamificationManager::write(const GamificationStats& stats) {
    const std::string text = json::dump(stats, json::Layout::indented(4));
    auto written = writer_ ? writer_(file_, text) : fileio::write_atomic(file_, text);
    if (!written.ok()) logger()->error("Failed to save gamification data: {}", written.error);
    return written.ok();
}

std::tuple<long long, long long, long long, std::string> GamificationManager::get_current_stats() {
    {
        // The lock covers the reading of the file and the replacing of `data`. Nothing is written,
        // so counters filled in by repair stay in memory.
        std::lock_guard lock(file_mutex());
        Read now = read_totals(file_);
        // What was read last stands while the file cannot be read.
        if (now.usable()) data = std::move(now.stats);
    }
    return {counter(data, "xp"), counter(data, "total_tasks_completed"), counter(data, "total_words_written"),
            json::string_or(data, "current_rank", "Novice")};
}

std::optional<std::string> GamificationManager::check_rank_up() {
    std::lock_guard lock(file_mutex());
    Read now = read_totals(file_);
    if (!now.usable()) return std::nullopt;
    // Copied before the promotion, so a failed write can put back the rank the file still has.
    // Without a promotion nothing is written at all.
    GamificationStats held = now.stats;
    data = std::move(now.stats);
    auto promoted = promote(data);
    if (promoted && !write(data)) {
        data = std::move(held);
        return std::nullopt;
    }
    return promoted;
}

store::ActResult GamificationManager::add_points(long long xp_gain, long long words, std::optional<std::string>& promoted) {
    std::lock_guard lock(file_mutex());
    Read now = read_totals(file_);
    // Refused before `data` is touched, so the totals last read stay on show and the unusable file
    // is not overwritten.
    if (!now.usable()) {
        auto refused = store::ActResult::of(store::Outcome::unreadable);
        refused.error = now.error;
        return refused;
    }
    // Copied first and moved after: `data` takes the additions, while `held` keeps the file's
    // totals for a failed write.
    data = now.stats;
    GamificationStats held = std::move(now.stats);
    // With 980 XP and 9 tasks on file, a step worth 25 gives 1005 XP and 10 tasks, which meets
    // Apprentice in this same write.
    data["xp"] = add_capped(counter(data, "xp"), xp_gain);
    data["total_tasks_completed"] = add_capped(counter(data, "total_tasks_completed"), 1);
    std::cout << "DEBUG: Words Added=" << words << ". Total Words Before=" << counter(data, "total_words_written")
              << std::endl;
    data["total_words_written"] = add_capped(counter(data, "total_words_written"), words);
    // The totals are written whether or not they reach a rank; a promotion is in the same write.
    promoted = promote(data);
    if (write(data)) return store::ActResult::of(store::Outcome::done);
    // Points that were not stored are not held either: the totals stay as the file holds them.
    data = std::move(held);
    // promote has already filled this in; without the reset the caller would announce a rank that
    // was not stored.
    promoted.reset();
    return store::ActResult::of(store::Outcome::failed);
}

std::string GamificationManager::process_completion(const ordered_json& task, bool is_project) {
    reminders::LocalTime now = clock_ ? clock_() : reminders::system_local_now();
    if (task.is_object()) {
        auto created = reminders::parse_iso(json::string_or(task, "created_at", ""));
        // 900 seconds are 15 minutes; an age of exactly 900 passes. A creation time in the future
        // gives a negative age and is refused as well. Without a readable time the check is
        // skipped. The refusal comes before the totals are read or written.
        if (created && now - *created < seconds(900))
            return "Too fast! Task created less than 15 minutes ago. 0 XP awarded.";
    }

    long long xp_gain;
    std::string words_text;
    if (is_project) {
        xp_gain = 500;
        auto deadline_it = task.find("deadline");
        // Used for the console line only; the bonus below parses the deadline by itself.
        std::string deadline_shown = deadline_it == task.end() || deadline_it->is_null()
                                         ? "None"
                                         : deadline_it->is_string() ? deadline_it->get<std::string>() : deadline_it->dump();
        std::cout << "DEBUG: Processing Project. Base XP=500. Deadline=" << deadline_shown << std::endl;
        if (auto deadline = dates::parse_iso_date(json::string_or(task, "deadline", ""))) {
            // Counts calendar days from local midnight to local midnight, whatever the hour. A
            // deadline on 10 March, completed on 7 March at 22:00, leaves 3 days: 500 + 20 * 3 =
            // 560 XP. A deadline of today or earlier adds nothing and takes nothing away.
            long long days_left = (local_days(*deadline) - floor<days>(now)).count();
            if (days_left > 0) {
                xp_gain += 20 * days_left;
                std::cout << "DEBUG: Early Bonus! Days=" << days_left << ", Bonus=" << 20 * days_left << std::endl;
            }
        }
        words_text = json::string_or(task, "completion_note", "");
        std::cout << "DEBUG: Project Note='" << words_text << "'" << std::endl;
    } else {
        xp_gain = 25;
        std::cout << "DEBUG: Processing Subtask. XP=25" << std::endl;
        // The words of a step come from its description, those of a project from its completion
        // note; a missing text adds no words.
        words_text = json::string_or(task, "description", "");
    }
    long long words = static_cast<long long>(reminders::split_words(words_text).size());

    std::optional<std::string> promoted;
    store::ActResult added = add_points(xp_gain, words, promoted);
    if (added.outcome == store::Outcome::unreadable)
        return config::_("Task Complete. No points were added: the experience points file cannot be read just now. "
                         "It was kept as it is.");
    if (added.outcome == store::Outcome::failed)
        return config::_("Task Complete. No points were added: the experience points file could not be written.");

    std::string answer = "Task Complete. +" + std::to_string(xp_gain) + " XP.";
    // Set only when the new rank was stored, so the sound and the congratulation never run ahead
    // of the file. The manager's own facade comes before the shared one.
    if (promoted) {
        if (feedback_) feedback_->play("fanfare.wav");
        else feedback_handle().play("fanfare.wav");
        answer += " Congratulations! You have been promoted to " + *promoted + "!";
    }
    return answer;
}

GamificationManager& manager() {
    // The constructor works out the path and reads the file, so the data folder must be set before
    // the first call; a later change of folder does not move this manager.
    static auto* instance = new GamificationManager();
    return *instance;
}

}  // namespace orvane::gamification
