#pragma once
// Keeps the separate updater program beside the main program, and its version file, in step
// with the copy the maker publishes on its update server. Runs once at start-up.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "update/versions.h"

namespace orvane::filedater {

// Paths on the update server.
inline const std::string UPDATER_PATH = "/orvane/Orvane_Checker.exe";
inline const std::string UPDATER_VERSION_PATH = "/orvane/Updater.version";
// The SHA-256 digest of the published program, in hexadecimal (a file name may follow it).
inline const std::string UPDATER_DIGEST_PATH = "/orvane/Orvane_Checker.exe.sha256";

struct RefreshOptions {
    std::string host;  // empty: the installation's update host
    // The version and digest requests: the connection and each wait for data.
    std::chrono::milliseconds version_timeout{3000};
    // The download goes on for as long as it keeps coming, and ends once nothing came for this.
    std::chrono::milliseconds download_stall{30000};
    // It is written to the disk as it comes, never held whole; this only keeps the disk.
    std::size_t max_download_bytes = std::size_t{1} << 30;
};

// The version file's text, trimmed; "0.0.0" when there is no such file. Throws for any other
// failure to read it (no access, a folder in its place, text that is not UTF-8).
std::string get_local_updater_version(const std::filesystem::path& version_file_path);

// Downloads the updater when the server publishes a newer version, verifies it against the
// published digest, puts it in place and only then records its version. Never throws; every
// failure is one warning line and leaves both files as they were.
void check_and_update_updater(const std::filesystem::path& updater_path, const std::filesystem::path& version_file_path,
                              const RefreshOptions& options = {});

}  // namespace orvane::filedater
