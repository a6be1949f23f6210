#pragma once
// A fresh folder under /tmp as the benchmark's home and APPDATA, with no installation
// settings; empty when it cannot be made.
#include <stdlib.h>

#include <filesystem>

namespace orvane::bench {

inline std::filesystem::path private_home() {
    char tmpl[] = "/tmp/orvane-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    const std::filesystem::path root = tmpl;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("ORVANE_INSTALLATION", (root / "none.json").c_str(), 1);
    std::filesystem::create_directories(root / "appdata");
    return root;
}

}  // namespace orvane::bench
