#pragma once
// Features whose subsystem is not part of this build yet: they say so in the log once and
// never pretend to work.
#include <string>

namespace orvane {

void log_not_yet_available(const std::string& logger_name, const std::string& feature);

}  // namespace orvane
