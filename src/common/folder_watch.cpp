#include "common/folder_watch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace orvane::fileio {

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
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
        changes.any = true;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A folder removed or moved takes its watch with it; a new one is set below.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) watch_ = -1;
            if (event->mask & IN_Q_OVERFLOW) changes.lost = true;
            if (event->len > 0) changes.names.insert(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (watch_ < 0 || watched_ != dir) {
        if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
        watch_ = ::inotify_add_watch(fd_, dir.c_str(),
                                     IN_ONLYDIR | IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
        watched_ = dir;
        changes.any = true;
    }
    return changes;
}

bool WatchedFolder::due(const std::filesystem::path& dir) {
    FolderWatch::Changes changes = watch_.look(dir);
    touched_.merge(changes.names);
    lost_ = lost_ || changes.lost;
    return changes.any || !swept_ || std::chrono::steady_clock::now() - last_sweep_ >= sweep_every_;
}

void WatchedFolder::listed(const std::filesystem::path& dir) {
    touched_.clear();
    lost_ = false;
    last_sweep_ = std::chrono::steady_clock::now();
    swept_ = watch_.watching(dir);
}

void WatchedFolder::forget() {
    touched_.clear();
    lost_ = false;
    swept_ = false;
}

}  // namespace orvane::fileio
