#pragma once
// A fresh home, installation settings pointing both web services at one fake server, the
// settings and the holiday component loaded anew, the log captured, speech heard through a fake.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/installation.h"
#include "config/config.h"
#include "data/holidays.h"
#include "fake_feedback.h"
#include "fake_server.h"
#include "log_capture.h"
#include "test_env.h"

namespace orvane::holidays::test {

// 32 bytes as 64 hexadecimal digits.
inline const std::string kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline std::string key_bytes() {
    std::string k;
    for (int i = 0; i < 32; ++i) k += static_cast<char>(i);
    return k;
}
inline const std::string kServiceKey = "abc" + std::string(60, 'f');

class HolidaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_file_ = home_.root() / "installation.json";
        settings_ = {{installation::API_KEY.name, kServiceKey},
                     {installation::WEB_SERVICE_URL.name, server_.url("")},
                     {installation::PUBLIC_HOLIDAY_API_URL.name, server_.url("/")},
                     {installation::HOLIDAYS_ENCRYPTION_KEY.name, kKeyHex}};
        setenv("ORVANE_INSTALLATION", install_file_.c_str(), 1);
        config::setup();
        set_feedback(heard_);
        reload();
        logs_.clear();
    }

    void TearDown() override {
        shutdown(std::chrono::seconds(2));
        set_feedback(nullptr);
        unsetenv("ORVANE_INSTALLATION");
        installation::reload();
    }

    // Writes the installation settings and loads the component again (a restart).
    void reload() {
        nlohmann::json j = nlohmann::json::object();
        for (const auto& [k, v] : settings_) j[k] = v;
        testing::write_text(install_file_, j.dump());
        installation::reload();
        setup();
    }

    std::filesystem::path data_dir() const { return config::APP_DATA_PATH.get(); }
    // Once the saves asked for are written: fetches save on a writer of their own.
    std::filesystem::path cache_file() const {
        holidays::wait_for_cache_saves(std::chrono::seconds(5));
        return data_dir() / "data.dat";
    }
    std::filesystem::path events_file() const { return data_dir() / "user_events.json"; }

    static std::string public_path(int year, const std::string& code) {
        return "/api/v3/PublicHolidays/" + std::to_string(year) + "/" + code;
    }
    static std::string calendar_path(int year, const std::string& code) {
        return "/calendar/" + code + "/year/" + std::to_string(year);
    }

    // What the component said through the facade it was handed, since listen().
    void listen() { heard_->clear(); }
    std::vector<std::string> said() const { return heard_->spoken(); }

    // What the dialogs said (speech is off in tests, so nvda::speak writes to standard output).
    void start_listening() { ::testing::internal::CaptureStdout(); }
    std::string spoken() { return ::testing::internal::GetCapturedStdout(); }

    testing::TempHome home_;
    testing::FakeServer server_;
    testing::LogCapture logs_;
    std::shared_ptr<testing::FakeFeedback> heard_ = std::make_shared<testing::FakeFeedback>();
    std::filesystem::path install_file_;
    std::map<std::string, std::string> settings_;
};

}  // namespace orvane::holidays::test
