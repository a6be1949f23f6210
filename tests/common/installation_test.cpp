/*
 * Checks how installation settings are looked up: text values come from a JSON file in the program
 * folder or from the file an environment variable names, and a caller's fallback stands in for
 * what can't be used. The fixture gives each of its tests a program folder of its own. Values are
 * read at the first get and kept, so a test that changes the source after that must call reload
 * before asking again.
 */
#include "common/installation.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// Points the program folder at a temporary one and forgets what was read.
class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("ORVANE_INSTALLATION");
        paths::override_program_dir(home.root() / "program");
        fs::create_directories(home.root() / "program");
        // Comes after the variable and the folder are set, so the next get looks in the new place
        // and not at values left from another test.
        installation::reload();
    }
    void TearDown() override {
        unsetenv("ORVANE_INSTALLATION");
        paths::override_program_dir({});
        installation::reload();
    }
    fs::path settings_file() const { return home.root() / "program" / "installation.json"; }

    TempHome home;
};

}  // namespace

TEST_F(Installation, ReadsTextValuesBesideTheProgram) {
    EXPECT_EQ(paths::program_dir(), home.root() / "program");
    // Needs no reload: nothing has called get since SetUp, so the first get below reads this text.
    write_text(settings_file(), R"({"weather_key": "abc123", "port": 8080, "empty": "", "nested": {"a": "b"}})");
    EXPECT_EQ(installation::get("weather_key"), "abc123");
    EXPECT_EQ(installation::get("empty", "fallback"), "");
    EXPECT_EQ(installation::get("port", "fallback"), "fallback");  // only texts count
    EXPECT_EQ(installation::get("nested", "fallback"), "fallback");
    EXPECT_EQ(installation::get("absent"), "");
    EXPECT_EQ(installation::get("absent", "fallback"), "fallback");
}

TEST_F(Installation, EnvironmentNamesAnotherFile) {
    write_text(settings_file(), R"({"key": "beside"})");
    write_text(home.root() / "elsewhere.json", R"({"key": "elsewhere"})");
    setenv("ORVANE_INSTALLATION", (home.root() / "elsewhere.json").c_str(), 1);
    installation::reload();
    EXPECT_EQ(installation::get("key"), "elsewhere");
}

TEST_F(Installation, BrokenFilesGiveTheFallbackAndAWarning) {
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: a folder in place of the file
        bool warned;
    };
    const Case cases[] = {
        {"not JSON", "{\"key\": ", true},
        {"not an object", R"(["key", "value"])", true},
        {"a folder", std::nullopt, true},
        {"empty object", "{}", false},
        {"nested too deep", std::string(200000, '['), true},
    };
    for (const auto& c : cases) {
        // The previous case may have left a file or a folder here, and one can't simply be written
        // over the other.
        fs::remove_all(settings_file());
        if (c.content) write_text(settings_file(), *c.content);
        else fs::create_directories(settings_file());
        installation::reload();
        // Starts before get, because the file is read and the warning logged there, not in reload.
        LogCapture capture;
        EXPECT_EQ(installation::get("key", "fallback"), "fallback") << c.what;
        EXPECT_EQ(capture.contains(" - WARNING - config - "), c.warned) << c.what;
    }

    fs::remove_all(settings_file());
    installation::reload();
    LogCapture capture;
    EXPECT_EQ(installation::get("key", "fallback"), "fallback");
    EXPECT_TRUE(capture.lines().empty()) << "a missing file is normal, not worth a warning";
}

TEST(ProgramDir, IsTheFolderOfTheRunningExecutable) {
    fs::path dir = paths::program_dir();
    EXPECT_TRUE(dir.is_absolute());
    // The name must match the test executable, so renaming that target breaks this check.
    EXPECT_TRUE(fs::exists(dir / "test_common")) << dir;
}
