#pragma once
#include <optional>
#include <string>

namespace orvane::settings {
// Prepares the cipher of the credentials file; false when it cannot be made.
bool get_settings_cipher();
std::optional<std::string> load_diary_credentials();
void delete_diary_credentials();
}  // namespace orvane::settings
