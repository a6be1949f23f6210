#pragma once
// A fresh, private home for one test: APPDATA and HOME point into a temporary folder,
// removed afterwards.
#include <filesystem>
#include <vector>
#include <optional>
#include <string>

namespace orvane::testing {

// Sets an environment variable (or, with nullptr, unsets it) for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value);
    EnvVar(const char* name, const std::string& value) : EnvVar(name, value.c_str()) {}
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path appdata() const { return root_ / "appdata"; }
    // The per-user product folder under APPDATA.
    std::filesystem::path product_dir() const { return appdata() / "Calderune" / "Orvane"; }

private:
    std::filesystem::path root_;
    std::optional<EnvVar> appdata_env_, home_env_;
};

// Installation settings for one test: a file named by ORVANE_INSTALLATION, dropped afterwards.
class InstallationSettings {
public:
    InstallationSettings(const std::filesystem::path& file, const std::string& json);
    ~InstallationSettings();
    InstallationSettings(const InstallationSettings&) = delete;
    InstallationSettings& operator=(const InstallationSettings&) = delete;
};

std::string read_text(const std::filesystem::path& p);
// The copies of `file` that were set aside as damaged ("<name>.damaged-<stamp>") beside it, sorted.
std::vector<std::filesystem::path> set_aside_copies(const std::filesystem::path& file);
void write_text(const std::filesystem::path& p, const std::string& data);

}  // namespace orvane::testing
