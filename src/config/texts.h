#pragma once
#include <string>
#include <utility>
#include <vector>

namespace orvane::config::texts {
// English originals, in their fixed order.
const std::vector<std::string>& notification_templates();
const std::vector<std::string>& advanced_notification_templates();
const std::vector<std::pair<std::string, std::string>>& mood_table();  // key, label
}  // namespace orvane::config::texts
