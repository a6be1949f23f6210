#include "feeds/news_watcher.h"

#include "common/unavailable.h"

namespace orvane::news_watcher {
void start_news_watcher() { log_not_yet_available("news_watcher", "The developer-news watcher"); }
}  // namespace orvane::news_watcher
