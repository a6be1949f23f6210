/*
 * Reads spoken texts back from a log file named after the process id. The first use sets up speech
 * logging, and later objects share the same growing file, each remembering how many lines it held
 * at its start.
 */
#include "speech_transcript.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "feedback/nvda.h"

namespace fs = std::filesystem;

namespace orvane::testing {
namespace {

const fs::path& transcript_path() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("orvane-speech-" + std::to_string(::getpid()) + ".log");
        // Clears a leftover from an earlier process with the same id. The variable is then set
        // before nvda::setup() runs.
        fs::remove(p);
        setenv("ORVANE_SPEECH_LOG", p.c_str(), 1);
        nvda::setup();
        // Keys reach the windows under test straight, never through the toolkit's key path.
        nvda::set_burst_bound_for_tests(0);
        return p;
    }();
    return path;
}

std::vector<std::string> all_lines() {
    // Gives pending speech up to five seconds to finish before the file is read.
    nvda::wait_until_idle(std::chrono::seconds(5));
    std::vector<std::string> out;
    std::ifstream in(transcript_path());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

SpeechTranscript::SpeechTranscript() { start_ = all_lines().size(); }

std::vector<std::string> SpeechTranscript::lines(bool with_cancels) const {
    auto all = all_lines();
    std::vector<std::string> out;
    // start_ counts cancel lines too, so filtering comes after the offset: with 3 lines at the
    // start and 5 now, indexes 3 and 4 are considered.
    for (size_t i = start_; i < all.size(); ++i)
        if (with_cancels || all[i] != "[cancel]") out.push_back(all[i]);
    return out;
}

}  // namespace orvane::testing
