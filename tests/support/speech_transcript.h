#pragma once
// What the program said, read from the speech stand-in's transcript (ORVANE_SPEECH_LOG):
// the real speech path, from nvda::speak to the library, in order.
#include <string>
#include <vector>

namespace orvane::testing {

class SpeechTranscript {
public:
    // Loads the speech library with the transcript on (once per process) and marks the
    // point from which lines() reports.
    SpeechTranscript();
    // The texts spoken since construction ("[cancel]" lines left out unless asked for).
    std::vector<std::string> lines(bool with_cancels = false) const;

private:
    size_t start_ = 0;
};

}  // namespace orvane::testing
