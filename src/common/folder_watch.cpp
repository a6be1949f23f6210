#include "common/folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::fileio {
namespace {

constexpr uint32_t kNotices = IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose files can change where this kernel does not see it (other computers, a
// user-space file system), so their notices tell nothing about such changes.
bool changed_elsewhere(const std::filesystem::path& dir) {
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE
        case V9FS_MAGIC:
        case CEPH_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

bool identity_of(const std::filesystem::path& dir, dev_t& device, ino_t& inode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::rewatch(const std::filesystem::path& dir) {
    if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
    watched_ = dir;
    // The folder's identity on both sides of the watch: a folder replaced in between is not
    // trusted, and the next look watches again.
    dev_t device = 0, device_after = 0;
    ino_t inode = 0, inode_after = 0;
    const bool before = identity_of(dir, device, inode);
    watch_ = ::inotify_add_watch(fd_, dir.c_str(), kNotices);
    if (watch_ >= 0 && (!before || !identity_of(dir, device_after, inode_after) || device != device_after ||
                        inode != inode_after)) {
        ::inotify_rm_watch(fd_, watch_);
        watch_ = -1;
    }
    device_ = device;
    inode_ = inode;
    remote_ = watch_ >= 0 && changed_elsewhere(dir);
}

FolderWatch::Changes FolderWatch::look(const std::filesystem::path& dir) {
    Changes changes;
    if (fd_ < 0) {
        changes.any = true;
        return changes;
    }
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changes.any = changes.lost = true;
                continue;
            }
            // What a watch given up tells at its end is about a folder no longer read.
            if (event->wd != watch_) continue;
            changes.any = true;
            // A folder removed or moved takes its watch with it; a new one is set below.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(fd_, watch_);
                watch_ = -1;
            }
            if (event->len > 0) changes.names.insert(event->name);
        }
    }
    // The path may lead elsewhere now (the folder, or one above it, replaced by a copy or
    // moved away): one stat tells.
    dev_t device = 0;
    ino_t inode = 0;
    const bool elsewhere =
        watch_ >= 0 && watched_ == dir && (!identity_of(dir, device, inode) || device != device_ || inode != inode_);
    if (elsewhere) changes.lost = true;
    if (elsewhere || watch_ < 0 || watched_ != dir) {
        rewatch(dir);
        changes.any = true;
    }
    if (remote_) changes.any = true;
    return changes;
}

bool changes_unseen(int dir_fd, const char* name, unsigned char d_type, const FileStamp& stamp) {
    if (stamp.links > 1 || d_type == DT_LNK) return true;
    if (d_type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
}

void WatchedFolder::take(FolderWatch::Changes changes) {
    touched_.merge(changes.names);
    lost_ = lost_ || changes.lost;
    pending_ = pending_ || changes.any;
}

bool WatchedFolder::due(const std::filesystem::path& dir) {
    take(watch_.look(dir));
    if (pending_ || !swept_ || std::chrono::steady_clock::now() - last_sweep_ >= sweep_every_) return true;
    // The entries the watch cannot follow: one stat each. One not trusted is read again until
    // its stamp has settled.
    for (const auto& [name, kept] : unseen_) {
        const auto now = stamp_of(dir / name);
        if (!kept.trusted || !now || *now != kept.stamp) {
            touched_.insert(name);
            return true;
        }
    }
    return false;
}

bool WatchedFolder::current(const std::filesystem::path& dir, const std::string& name, const Kept& before) {
    take(watch_.look(dir));
    const auto now = stamp_of(dir / name);
    return now && unchanged(name, before, *now);
}

void WatchedFolder::listed(const std::filesystem::path& dir) {
    touched_.clear();
    unseen_ = std::move(listing_);
    listing_.clear();
    lost_ = false;
    pending_ = false;
    last_sweep_ = std::chrono::steady_clock::now();
    swept_ = watch_.watching(dir);
}

void WatchedFolder::forget() {
    touched_.clear();
    unseen_.clear();
    listing_.clear();
    lost_ = false;
    pending_ = false;
    swept_ = false;
}

}  // namespace orvane::fileio
