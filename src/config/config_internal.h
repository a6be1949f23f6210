#pragma once
// Pieces of the configuration component shared between its source files.
#include <memory>
#include <spdlog/spdlog.h>

namespace orvane::config::detail {

std::shared_ptr<spdlog::logger> logger();
// A save the program makes on its own (start-up, language load): skipped while a damaged
// config.ini is being kept, so it is never replaced without the user asking for a change.
void save_config_automatic();
// Set-up steps of the translation side, in the order the component runs them.
void setup_languages_and_tables();

}  // namespace orvane::config::detail
