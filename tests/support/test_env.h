#pragma once
// A fresh, private home for one test: APPDATA and HOME point into a temporary folder,
// removed afterwards.
#include <filesystem>
#include <string>

namespace orvane::testing {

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
    std::string old_appdata_, old_home_;
    bool had_appdata_ = false, had_home_ = false;
};

std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& data);

}  // namespace orvane::testing
