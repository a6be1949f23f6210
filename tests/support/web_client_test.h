#pragma once
// What the web-client tests share: a private home with the configuration loaded, a fake
// service named in the installation settings, and the log.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/installation.h"
#include "config/config.h"
#include "fake_server.h"
#include "log_capture.h"
#include "test_env.h"

namespace orvane::testing {

class FeedTest : public ::testing::Test {
public:
    void SetUp() override {
        setenv("NO_PROXY", "127.0.0.1", 1);
        config::setup();
        config::load_config();
    }
    // Installation settings with `key` naming the fake server (plus `extra` JSON members).
    void install(const char* key, const std::string& extra = "") {
        settings_.reset();
        settings_.emplace(home.root() / "installation.json",
                          std::string("{\"") + key + "\": \"" + server.url("") + "\"" + extra + "}");
    }
    void install_json(const std::string& json) {
        settings_.reset();
        settings_.emplace(home.root() / "installation.json", json);
    }

    TempHome home;
    FakeServer server;
    LogCapture log;

private:
    std::optional<InstallationSettings> settings_;
};

}  // namespace orvane::testing
