#pragma once
// Captures every log line of the program for the life of the object (all loggers, in the
// program's line layout); the standard error sink comes back afterwards.
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Whole lines, without the line break.
    std::vector<std::string> lines() const;
    // True when some line contains `text`.
    bool contains(const std::string& text) const;
    // How many lines contain `text`.
    size_t count(const std::string& text) const;
    void clear();

    class Sink;

private:
    std::shared_ptr<Sink> sink_;
};

}  // namespace orvane::testing
