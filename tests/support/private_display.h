#pragma once
// An X server of the test's own (Xvfb), for tests whose grabs and synthetic keys must not
// meet those of other tests running at the same time on the shared display.
#include <string>
#include <sys/types.h>

namespace orvane::testing {

class PrivateDisplay {
public:
    PrivateDisplay();  // starts Xvfb; name() is empty when it could not start
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace orvane::testing
