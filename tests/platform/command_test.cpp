// Programs started with an argument vector and a time-out.
#include <gtest/gtest.h>

#include "platform/command.h"

using namespace orvane;
using namespace std::chrono;

TEST(RunCommand, ExitStatusMissingProgramAndTimeOut) {
    auto ok = platform::run_command({"true"}, seconds(5));
    EXPECT_TRUE(ok.ran);
    EXPECT_EQ(ok.exit_code, 0);

    // A non-zero exit still counts as having run; ran is false only if the program did not start
    // or did not finish.
    auto refused = platform::run_command({"sh", "-c", "exit 3"}, seconds(5));
    EXPECT_TRUE(refused.ran);
    EXPECT_EQ(refused.exit_code, 3);

    // An argument is one argument, never shell text.
    auto literal = platform::run_command({"test", "a;false", "=", "a;false"}, seconds(5));
    // test exits with 0 only if both strings are equal, whereas a shell would split at the
    // semicolon.
    EXPECT_EQ(literal.exit_code, 0);

    auto missing = platform::run_command({"orvane-no-such-program"}, seconds(5));
    EXPECT_FALSE(missing.ran);
    EXPECT_NE(missing.error.find("orvane-no-such-program"), std::string::npos);

    auto start = steady_clock::now();
    auto slow = platform::run_command({"sleep", "30"}, milliseconds(300));
    EXPECT_FALSE(slow.ran);
    EXPECT_NE(slow.error.find("did not finish"), std::string::npos);
    // Far below the 30 seconds of the sleep, so the call did not wait for it.
    EXPECT_LT(steady_clock::now() - start, seconds(5));

    EXPECT_FALSE(platform::run_command({}, seconds(1)).ran);
}
