/*
 * Draws uniform numbers from one Mersenne Twister, seeded once; the mutex is needed because each
 * draw changes its state.
 */
#include "common/random_number.h"

#include <mutex>
#include <random>

namespace orvane::random_number {

std::uint64_t below(std::uint64_t n) {
    // Otherwise n - 1 would wrap to the largest 64-bit value.
    if (n == 0) return 0;
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine);
}

}  // namespace orvane::random_number
