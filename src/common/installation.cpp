/*
 * Finds the program's folder and serves text settings from a JSON object that is loaded at the
 * first lookup and kept until reload(). Each piece of shared state has its own mutex, and a lookup
 * may take the folder's lock while holding the settings' lock, so code under the folder's lock
 * must not call into the settings. A changed folder reaches settings already loaded only after
 * reload().
 */
#include "common/installation.h"

#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <unistd.h>

#include "common/fileio.h"
#include "common/json_format.h"
#include "common/log.h"

namespace fs = std::filesystem;

namespace orvane::paths {
namespace {
std::mutex g_dir_mutex;
fs::path g_override;
}  // namespace

fs::path program_dir() {
    {
        std::lock_guard lock(g_dir_mutex);
        if (!g_override.empty()) return g_override;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::absolute(fs::current_path(ec));
    return exe.parent_path();
}

void override_program_dir(const fs::path& dir) {
    std::lock_guard lock(g_dir_mutex);
    g_override = dir.empty() ? fs::path{} : fs::absolute(dir);
}

}  // namespace orvane::paths

namespace orvane::installation {
namespace {
std::mutex g_mutex;
std::optional<nlohmann::json> g_values;

// The caller must hold g_mutex for as long as it uses the returned reference, because reload()
// destroys the object behind it.
const nlohmann::json& values_locked() {
    if (g_values) return *g_values;
    fs::path file;
    if (const char* env = std::getenv("ORVANE_INSTALLATION"); env && *env) file = env;
    else file = paths::program_dir() / "installation.json";
    // Set before the read, so a missing, unreadable or malformed file counts as loaded and empty,
    // and later lookups neither read it nor warn again.
    g_values = nlohmann::json::object();
    auto r = fileio::read_file(file);
    if (r.status == fileio::ReadStatus::unreadable) {
        log::get("config")->warn("Could not read installation settings {}: {}", file.string(), r.error);
    } else if (r.ok()) {
        auto parsed = json::parse_unordered(r.data);
        if (parsed && parsed->is_object()) g_values = std::move(*parsed);
        else log::get("config")->warn("Installation settings {} are not a JSON object; ignored", file.string());
    }
    return *g_values;
}
}  // namespace

std::string get(const std::string& key, const std::string& fallback) {
    std::lock_guard lock(g_mutex);
    const auto& v = values_locked();
    auto it = v.find(key);
    // A value of another type, such as the number 5, counts as absent.
    if (it == v.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

std::string get(const Key& key) { return get(key.name, key.fallback); }

void reload() {
    std::lock_guard lock(g_mutex);
    g_values.reset();
}

}  // namespace orvane::installation
