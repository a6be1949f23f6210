#pragma once

#include <cstdint>

namespace orvane::random_number {

// A number from 0 to `n` - 1 (0 when `n` is 0), for choices that need no secrecy: a temporary
// file's name, a quote, a sound. One generator serves every thread; one per thread put its
// kilobytes of state on the stack of each of the program's threads.
std::uint64_t below(std::uint64_t n);

}  // namespace orvane::random_number
