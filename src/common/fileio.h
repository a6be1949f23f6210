#pragma once
// Whole-file reads and atomic replacement. A file that exists but cannot be read is
// reported as unreadable, never as missing, so callers never mistake it for a first start.
#include <filesystem>
#include <string>

namespace orvane::fileio {

enum class ReadStatus { ok, missing, unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string data;   // the bytes, when ok
    std::string error;  // the reason, when unreadable
    bool ok() const { return status == ReadStatus::ok; }
};

ReadResult read_file(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, flushes it to disk and renames it over
// the target. Returns an empty text on success, else the reason. The folder is not created.
// A new file gets `mode`; an existing one keeps its own permissions.
std::string write_atomic(const std::filesystem::path& path, const std::string& data, unsigned mode = 0644);

// Removes one file (a folder in its place is not removed). Missing when there is nothing
// there; otherwise failed with the reason in `error`.
enum class RemoveStatus { removed, missing, failed };
RemoveStatus remove_file(const std::filesystem::path& path, std::string& error);

// Moves a damaged file aside ("name.damaged-YYYYmmdd-HHMMSS") so a fresh write cannot lose
// it. Returns the new path, or an empty path when the move failed.
std::filesystem::path set_aside(const std::filesystem::path& path);

}  // namespace orvane::fileio
