/*
 * Checks the wrappers that keep exceptions from travelling further and turn them into log lines. A
 * function is run through guard::call, which returns its result or a fallback, or, for functions
 * without a result, whether they returned. guard::report does the logging for a handler already
 * entered, and guard::error_of gives just the text. The tests capture the log and compare the
 * lines as well as the returned values, since a failure has to be logged exactly once or, for
 * error_of, not at all.
 */
#include "common/guard.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.h"
#include "log_capture.h"

using namespace orvane;
using orvane::testing::LogCapture;

namespace {

// Has no std::exception base and so no text of its own: a handler for std::exception passes it by.
struct NotAnException {};

TEST(Guard, AFailureIsLoggedOnceAndTheFallbackTakesTheResultsPlace) {
    struct Case {
        const char* name;
        guard::Failure failure;
        std::function<int()> fn;
        int result;
        std::vector<std::string> lines;
    };
    // A plain text is followed by ": " and the error, and a second text goes after that: "Could
    // not count: disk gone. Starting over." Failure::lines instead gives two ready beginnings, one
    // to be followed by the error's text and one used alone when the error has none.
    const std::vector<Case> cases = {
        {"returns", "Could not count", [] { return 7; }, 7, {}},
        {"std::exception", "Could not count", []() -> int { throw std::runtime_error("disk gone"); }, -1,
         {"ERROR - guard - Could not count: disk gone"}},
        {"anything else", "Could not count", []() -> int { throw NotAnException{}; }, -1,
         {"ERROR - guard - Could not count: unknown error"}},
        {"text after the error", {"Could not count", ". Starting over."},
         []() -> int { throw std::runtime_error("disk gone"); }, -1,
         {"ERROR - guard - Could not count: disk gone. Starting over."}},
        {"both lines worded", guard::Failure::lines("Counting failed - ", "Counting failed somehow."),
         []() -> int { throw 42; }, -1, {"ERROR - guard - Counting failed somehow."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        EXPECT_EQ(guard::call(log::get("guard"), c.failure, -1, c.fn), c.result);
        // A fatal check, because the loop below indexes the captured lines by the expected ones.
        ASSERT_EQ(logs.lines().size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_NE(logs.lines()[i].find(c.lines[i]), std::string::npos) << logs.lines()[i];
    }
}

TEST(Guard, TheVoidFormTellsWhetherTheCallReturned) {
    LogCapture logs;
    int runs = 0;
    EXPECT_TRUE(guard::call("guard", "Step failed", [&] { ++runs; }));
    EXPECT_FALSE(guard::call("guard", "Step failed", [&] {
        ++runs;
        throw std::logic_error("bad step");
    }));
    // Each function ran exactly once; a failed one is not tried again.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(logs.lines().size(), 1u);
    EXPECT_TRUE(logs.contains("ERROR - guard - Step failed: bad step"));
}

TEST(Guard, ReportNamesTheExceptionBeingHandledAndNothingOutsideAHandler) {
    LogCapture logs;
    std::string text;
    try {
        throw std::runtime_error("no window");
    } catch (...) {
        // The exception is not passed in. It is taken from the handler that is running, so report
        // must be called inside a catch block to have something to tell.
        text = guard::report("guard", guard::Failure::lines("Start failed:\n", "Start failed:\nunknown error"));
    }
    EXPECT_EQ(text, "no window");
    try {
        throw NotAnException{};
    } catch (...) {
        text = guard::report("guard", "Start failed");
    }
    EXPECT_EQ(text, "unknown error");
    EXPECT_TRUE(logs.contains("ERROR - guard - Start failed:"));
    EXPECT_TRUE(logs.contains("ERROR - guard - Start failed: unknown error"));

    // Clearing the earlier lines lets the last check prove that a call outside a handler logs
    // nothing.
    logs.clear();
    EXPECT_EQ(guard::report("guard", "Start failed"), "");
    EXPECT_TRUE(logs.lines().empty());
}

}  // namespace

TEST(Guard, ErrorOfGivesTheTextOfWhatWasThrownAndLogsNothing) {
    LogCapture logs;
    EXPECT_EQ(guard::error_of([] {}), "");
    EXPECT_EQ(guard::error_of([] { throw std::runtime_error("disk full"); }), "disk full");
    // An exception with an empty text still needs a non-empty answer, because "" means that
    // nothing was thrown.
    EXPECT_EQ(guard::error_of([] { throw std::runtime_error(""); }), "unknown error");
    EXPECT_EQ(guard::error_of([] { throw 7; }), "unknown error");
    EXPECT_TRUE(logs.lines().empty());
}
