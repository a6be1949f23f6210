#include "test_env.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orvane::testing {

TempHome::TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    if (const char* a = std::getenv("APPDATA")) { had_appdata_ = true; old_appdata_ = a; }
    if (const char* h = std::getenv("HOME")) { had_home_ = true; old_home_ = h; }
    fs::create_directories(appdata());
    fs::create_directories(root_ / "home");
    setenv("APPDATA", appdata().c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
}

TempHome::~TempHome() {
    if (had_appdata_) setenv("APPDATA", old_appdata_.c_str(), 1); else unsetenv("APPDATA");
    if (had_home_) setenv("HOME", old_home_.c_str(), 1); else unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << data;
}

}  // namespace orvane::testing
