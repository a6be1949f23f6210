#pragma once
// Whole-file reads and atomic replacement. A file that exists but cannot be read is
// reported as unreadable, never as missing, so callers never mistake it for a first start.
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::fileio {

// Every call reports the same way: ok(), and otherwise the reason in `error`.

enum class ReadStatus { ok, missing, unreadable };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string data;   // the bytes, when ok
    std::string error;  // the reason, when not ok
    bool ok() const { return status == ReadStatus::ok; }
};

ReadResult read_file(const std::filesystem::path& path);

// What tells a changed file without reading it: any write changes its size or its times, and
// a replacement (write_atomic) gives it a new inode.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    nlink_t links = 0;  // how many names the file has (not part of the comparison)

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }

    // File times follow the kernel's clock tick, so a write just after the one that stamped
    // the file may leave the same times and size. A stamp taken more than 2 s after the
    // file's last change is safe to trust; a fresher one means "read it again next time".
    bool settled() const;
};

// The stamp of a regular file; nothing when it is missing, unreadable or no regular file.
// Symbolic links are followed.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);
// The same for `name` inside the open folder `dir_fd`.
std::optional<FileStamp> stamp_of(int dir_fd, const char* name);

// Whether the file stands as it did when `known` was its stamp (and `known_bytes`, where
// given, its bytes), `now` being its stamp at present: a settled stamp is trusted (no file then
// and now is unchanged too); within a tick of the file's clock a write can leave the same
// stamp, and only the bytes tell.
bool unchanged_since(const std::filesystem::path& path, const std::optional<FileStamp>& now,
                     const std::optional<FileStamp>& known, const std::string* known_bytes = nullptr);
// A file without a stamp now may still be there, unreadable: its name still leads somewhere.
bool may_be_there(const std::filesystem::path& path, const std::optional<FileStamp>& now);

struct WriteResult {
    std::string error;  // the reason, when not ok
    bool ok() const { return error.empty(); }
};

// Writes to a temporary file in the same folder, flushes it to disk and renames it over
// the target. A symbolic link is followed: its target is replaced (the temporary file lies
// beside the target) and the link stays. A file with other names (hard links) is replaced all
// the same, never written in place, and the other names keep the content it had (logged).
// The folder is not created. A new file gets `mode`; an existing one keeps its
// own permissions. Temporary files that killed saves of the same target left behind are
// removed first; a save under way holds a lock on its own and is never touched.
WriteResult write_atomic(const std::filesystem::path& path, const std::string& data, unsigned mode = 0644);

// The same for a content that comes in parts (a download): each part goes to the temporary
// file beside the target as it comes, and commit() flushes it and renames it over the target.
// A writer left uncommitted removes its temporary file; the target is untouched until commit.
class AtomicWriter {
public:
    explicit AtomicWriter(const std::filesystem::path& path, unsigned mode = 0644);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // False, with the reason in error(), once anything failed; later calls then do nothing.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool write(std::string_view part);
    // The file the parts went to, to check them before the commit.
    const std::filesystem::path& temporary() const { return tmp_; }
    WriteResult commit();

private:
    void discard();
    std::filesystem::path target_, tmp_;
    int fd_ = -1;
    bool existed_ = false;
    nlink_t links_ = 0;
    std::string error_;
};

struct SetAsideResult {
    std::filesystem::path path;  // where the file is now, when ok
    std::string error;           // the reason, when not ok
    bool ok() const { return error.empty(); }
};

// Removes the temporary files that write_atomic leaves in `folder` when a save is killed
// between its write and its rename (".name.tmpNNN"), when older than `min_age` and held by
// no save under way. Returns the names removed.
std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& folder,
                                                  std::chrono::seconds min_age = std::chrono::seconds(60));

// Moves a damaged file aside ("name.damaged-YYYYmmdd-HHMMSS") so a fresh write cannot lose it.
SetAsideResult set_aside(const std::filesystem::path& path);

struct RemoveResult {
    bool removed = false;  // a file was there and is gone
    std::string error;     // the reason, when not ok
    bool ok() const { return error.empty(); }
};

// Removes one file (a folder in its place is not removed); ok but not removed when there was
// nothing there.
RemoveResult remove_file(const std::filesystem::path& path);

}  // namespace orvane::fileio
