#pragma once
// Calls at a component's edge, where no exception may pass: whatever the call throws is
// logged as an error line and a fallback takes the place of its result.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <spdlog/fwd.h>

namespace orvane::guard {

// The error line of a failure: "{what}: {exception's text}{after}", and
// "{what}: unknown error{after}" for anything that is not a std::exception. lines() words both.
struct Failure {
    Failure(std::string what, const std::string& after = {});
    Failure(const char* what) : Failure(std::string(what)) {}
    // The exception's text stands between `before_error` and `after_error`; `unknown` is the
    // whole line otherwise.
    static Failure lines(std::string before_error, std::string unknown);

    std::string before_error;
    std::string after_error;
    std::string unknown;

private:
    Failure() = default;
};

// Where the line goes: a logger, or a component's name, whose logger is looked up only when
// something failed.
class Log {
public:
    Log(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}
    Log(std::string component) : component_(std::move(component)) {}
    Log(const char* component) : component_(component) {}
    spdlog::logger& get() const;

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::string component_;
};

// Inside a catch block: logs the exception being handled and returns its text ("unknown
// error" for one that is not a std::exception). Never throws.
std::string report(const Log& log, const Failure& failure) noexcept;

// Runs `fn`; the text of what it threw ("unknown error" for one that is not a
// std::exception), or an empty text when it returned. Logs nothing: the caller words it.
template <class F>
std::string error_of(F&& fn) {
    try {
        std::forward<F>(fn)();
        return {};
    } catch (const std::exception& e) {
        return e.what()[0] ? e.what() : "unknown error";
    } catch (...) {
        return "unknown error";
    }
}

// Runs `fn`; false when it threw (logged).
template <class F>
bool call(const Log& log, const Failure& failure, F&& fn) {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        report(log, failure);
        return false;
    }
}

// Runs `fn` and returns its result, or `fallback` when it threw (logged).
template <class T, class F>
T call(const Log& log, const Failure& failure, T fallback, F&& fn) {
    try {
        return std::forward<F>(fn)();
    } catch (...) {
        report(log, failure);
        return fallback;
    }
}

}  // namespace orvane::guard
