#pragma once
// What the update tests share: a private home with the configuration loaded, a fake server
// that installation settings can name, and the log.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/installation.h"
#include "config/config.h"
#include "fake_server.h"
#include "log_capture.h"
#include "test_env.h"

namespace orvane::testing {

class UpdateTest : public ::testing::Test {
public:
    void SetUp() override {
        setenv("NO_PROXY", "127.0.0.1", 1);
        config::setup();
        config::load_config();
    }
    // Installation settings with `key` naming the fake server.
    void install(const char* key) {
        settings_.reset();
        settings_.emplace(home.root() / "installation.json",
                          std::string("{\"") + key + "\": \"" + server.url("") + "\"}");
    }

    TempHome home;
    FakeServer server;
    LogCapture log;

private:
    std::optional<InstallationSettings> settings_;
};

}  // namespace orvane::testing
