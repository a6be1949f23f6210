/*
 * Gives tests temporary environment variables, home folders and installation settings that their
 * destructors undo, plus small file helpers. TempHome rests on two EnvVar objects, and
 * InstallationSettings reloads the program's settings whenever it changes the variable naming
 * their file.
 */
#include "test_env.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "common/installation.h"

namespace fs = std::filesystem;

namespace orvane::testing {

EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer. A variable that was set but empty is
    // later restored as empty, not removed.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

EnvVar::~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
}

TempHome::TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    fs::create_directories(appdata());
    fs::create_directories(root_ / "home");
    appdata_env_.emplace("APPDATA", appdata().string());
    home_env_.emplace("HOME", (root_ / "home").string());
}

TempHome::~TempHome() {
    // The variables are restored before the folder they point into goes.
    appdata_env_.reset();
    home_env_.reset();
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

InstallationSettings::InstallationSettings(const fs::path& file, const std::string& json) {
    write_text(file, json);
    setenv("ORVANE_INSTALLATION", file.c_str(), 1);
    installation::reload();
}

InstallationSettings::~InstallationSettings() {
    // Unsets the variable instead of restoring an earlier value, so nested objects don't bring the
    // outer file back.
    unsetenv("ORVANE_INSTALLATION");
    installation::reload();
}

// A missing file reads as an empty string, just like an empty one.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// For "period.json" this finds names starting with "period.json.damaged-". A missing folder gives
// an empty list; sorting is needed because directory order is unspecified.
std::vector<fs::path> set_aside_copies(const fs::path& file) {
    std::vector<fs::path> out;
    const std::string prefix = file.filename().string() + ".damaged-";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

void write_text(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << data;
}

}  // namespace orvane::testing
