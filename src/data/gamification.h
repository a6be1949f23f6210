#pragma once
// Experience points: completed projects and steps earn points, count as completed tasks and
// add the words written about them; eight ranks follow from the totals. The totals live in
// "gamification.json". Every completion adds to what the file holds at that moment, so totals
// raised by another copy of the program are kept. Used on the GUI thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fileio.h"
#include "common/record_act.h"
#include "data/task_time.h"

namespace orvane::feedback {
class Feedback;
}

namespace orvane::gamification {

inline const std::string DATA_FILE = "gamification.json";

struct RankRequirement {
    long long xp;
    long long tasks_completed;
    long long words_written;
};
// Rank name to its requirements, lowest first.
const std::vector<std::pair<std::string, RankRequirement>>& RANKS();
const std::vector<std::string>& RANK_ORDER();

// The totals: xp, total_tasks_completed, total_words_written, current_rank, history, in the
// file's own key order.
using GamificationStats = nlohmann::ordered_json;
GamificationStats fresh_stats();

// Where the totals are kept: the user's data folder.
std::filesystem::path data_file_path();

// Where managers without a facade of their own play their sounds (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

class GamificationManager {
public:
    // Loads the totals from data_file_path().
    GamificationManager();
    // Tests choose the file, the clock (empty: the wall clock) and the facade (empty: the
    // one handed to the component).
    explicit GamificationManager(std::filesystem::path data_file, reminders::Clock clock = {},
                                 std::shared_ptr<feedback::Feedback> feedback = {});

    // The file's totals, or fresh totals when it is missing or unusable (an unusable file is
    // left as it is, never overwritten).
    GamificationStats load_data();
    // Writes `data` whole.
    void save_data();
    // (xp, total_tasks_completed, total_words_written, current_rank), as the file holds them
    // now (as last read while it cannot be read).
    std::tuple<long long, long long, long long, std::string> get_current_stats();
    // Promotes by at most one rank, from the totals the file holds now; the new rank's name,
    // or nothing.
    std::optional<std::string> check_rank_up();
    // Scores a completed project (`is_project`) or step onto the totals the file holds now and
    // answers with the sentence to speak; a file that cannot be read scores nothing and is
    // kept as it is, and a write that fails keeps nothing of the points: the answer says so.
    std::string process_completion(const nlohmann::ordered_json& task, bool is_project = false);

    // How the totals are written (fileio::write_atomic unless replaced).
    using Writer = std::function<fileio::WriteResult(const std::filesystem::path&, const std::string&)>;
    void set_writer(Writer writer) { writer_ = std::move(writer); }

    // The totals as last read or written.
    GamificationStats data;

private:
    // Adds the points, one completed task and the words to the totals the file holds now, with
    // the promotion they reach (`promoted`), in one write.
    store::ActResult add_points(long long xp_gain, long long words, std::optional<std::string>& promoted);
    bool write(const GamificationStats& stats);

    std::filesystem::path file_;
    reminders::Clock clock_;
    std::shared_ptr<feedback::Feedback> feedback_;
    Writer writer_;
};

// The one manager of the program, made on first use (after the configuration is set up).
GamificationManager& manager();

}  // namespace orvane::gamification
