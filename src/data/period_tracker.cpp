#include "data/period_tracker.h"

#include "common/unavailable.h"

namespace orvane::period_tracker {

std::shared_ptr<PeriodTracker> make_period_tracker() {
    log_not_yet_available("period_tracker", "The period tracker");
    return nullptr;
}

}  // namespace orvane::period_tracker
