/*
 * Words a failure's log line ahead of time, then rethrows the exception in flight to tell its
 * kind, logs it and hands back its text.
 */
#include "common/guard.h"

#include <exception>

#include "common/log.h"

namespace orvane::guard {

// Members initialise in declaration order, so `what` is copied into before_error before unknown
// moves it away.
Failure::Failure(std::string what, const std::string& after)
    : before_error(what + ": "), after_error(after), unknown(std::move(what) + ": unknown error" + after) {}

Failure Failure::lines(std::string before_error, std::string unknown) {
    Failure f;
    f.before_error = std::move(before_error);
    f.unknown = std::move(unknown);
    return f;
}

spdlog::logger& Log::get() const { return logger_ ? *logger_ : *log::get(component_); }

// With no exception in flight it returns an empty text, since a bare throw would then end the
// program.
std::string report(const Log& log, const Failure& failure) noexcept {
    try {
        if (!std::current_exception()) return {};
        try {
            throw;
        } catch (const std::exception& e) {
            log.get().error("{}{}{}", failure.before_error, e.what(), failure.after_error);
            return e.what();
        } catch (...) {
            log.get().error("{}", failure.unknown);
            return "unknown error";
        }
    } catch (...) {
        // Logging itself failed (no memory): nothing more can be said.
        return "unknown error";
    }
}

}  // namespace orvane::guard
