#pragma once
// Pieces of the configuration component shared between its source files.
#include <memory>
#include <spdlog/spdlog.h>

namespace orvane::config::detail {

std::shared_ptr<spdlog::logger> logger();
// A save the program makes on its own (start-up, language load): skipped while config.ini is
// incomplete (cut short, or lacking the section that ends it), so that it is never completed
// without the user asking for a change.
void save_config_automatic();
// Set-up steps of the translation side, in the order the component runs them.
void setup_languages_and_tables();

}  // namespace orvane::config::detail
