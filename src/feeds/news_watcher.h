#pragma once
namespace orvane::news_watcher {
void start_news_watcher();
}  // namespace orvane::news_watcher
