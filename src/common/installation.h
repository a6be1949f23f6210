#pragma once
// Installation settings: values supplied with an installation rather than built into the
// program (service keys, keys of encrypted files, service hosts). They live in the file
// "installation.json" beside the program, a flat JSON object of texts; the environment
// variable ORVANE_INSTALLATION names another file. Read once, on first use.
#include <filesystem>
#include <string>

namespace orvane::installation {

// The value under `key`, or `fallback` when the file, or the key, is missing.
std::string get(const std::string& key, const std::string& fallback = "");

// Drops what was read, so the next get() reads the file again (tests).
void reload();

}  // namespace orvane::installation

namespace orvane::paths {

// The folder that holds the program's executable (absolute).
std::filesystem::path program_dir();

// Tests point the program folder elsewhere; an empty path restores the real one.
void override_program_dir(const std::filesystem::path& dir);

}  // namespace orvane::paths
