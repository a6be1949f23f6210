#pragma once
// A transfer on its way (a report sent, a pack fetched) as its worker and the window that
// started it both see it: the user may withdraw it until all of it is through, and its
// progress is said at a steady pace while it moves.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace orvane::transfer {

class OnItsWay {
public:
    // Asks for the transfer to stop (the user, or its window closing): true when in time, false
    // when all of it was through already and it goes on to its end.
    bool withdraw();
    // Whether a withdrawal was asked for, in time or not (the request's stop).
    bool withdrawal_asked() const;
    // Told by the worker once all of it has gone out or arrived: from then on it can no longer
    // be withdrawn. False when a withdrawal came first (the worker then keeps nothing of it).
    bool come_through();
    bool through() const;

private:
    mutable std::mutex mutex_;
    bool asked_ = false;
    bool through_ = false;
};

// Hands the progress on to `say` at most once every `every`, never at the start: a short
// transfer is not talked over.
class PacedProgress {
public:
    PacedProgress(std::chrono::milliseconds every, std::function<void(std::uint64_t done, std::uint64_t total)> say);
    void operator()(std::uint64_t done, std::uint64_t total);

private:
    std::chrono::milliseconds every_;
    std::function<void(std::uint64_t, std::uint64_t)> say_;
    std::chrono::steady_clock::time_point last_;
};

// An amount of data as it is said: "512 bytes", "40 KB", "2.5 MB", its words through `_`.
std::string amount_text(std::uint64_t bytes, const std::function<std::string(const std::string&)>& _);

}  // namespace orvane::transfer
