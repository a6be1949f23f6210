#pragma once
// What changed in one folder since the last look, from the kernel's notices (inotify), so a
// reader that comes back every few seconds need not list an unchanged folder nor stat its
// files. One owner at a time; not shared between threads.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/fileio.h"

namespace orvane::fileio {

class FolderWatch {
public:
    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the system gave no watch (the reason in `error`): every look then reports a
    // change.
    bool available() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    struct Changes {
        // The folder may have changed: it is to be listed again. Always so at the first look,
        // when the watch moves to another folder, when the folder's path leads to another
        // folder than the watched one (it, or a folder above it, was replaced or moved), and at
        // every look at a folder whose changes the kernel does not see (a network folder).
        bool any = false;
        // Notices were lost (the kernel's queue ran over): no file is known unchanged.
        bool lost = false;
        // The files notices named: each is to be read again whatever its stamp says, since a
        // write within one tick of the file system's clock keeps the file's times.
        std::set<std::string> names;
    };
    // What changed in `dir` since the last look. A watch is put on `dir` before this returns,
    // so a change from now on is told at the next look.
    Changes look(const std::filesystem::path& dir);
    // A watch that tells every change is on `dir`: a change made from now on is told.
    bool watching(const std::filesystem::path& dir) const { return watch_ >= 0 && !remote_ && watched_ == dir; }

private:
    void rewatch(const std::filesystem::path& dir);

    int fd_ = -1;
    int watch_ = -1;
    bool remote_ = false;  // on a file system changed where this kernel does not see it
    dev_t device_ = 0;     // the watched folder
    ino_t inode_ = 0;
    std::filesystem::path watched_;
    std::string error_;
};

// Whether the entry `name` of the open folder `dir_fd`, of the listed type `d_type` and stamp
// `stamp`, can change without a notice in its folder: a symbolic link, whose target lies
// elsewhere, or a file with other names (hard links), which can be written through them.
bool changes_unseen(int dir_fd, const char* name, unsigned char d_type, const FileStamp& stamp);

// A folder whose readers keep what they read of its files: it is listed again only when its
// watch tells of a change, or when one of its entries the watch cannot follow (links) has
// another stamp, which is checked at every look; and swept anyway every `sweep_every` (a
// change nothing tells: a plain file given a second name elsewhere after the listing, then
// written through it), and at every look when it cannot be watched. One owner at a time.
class WatchedFolder {
public:
    explicit WatchedFolder(std::chrono::steady_clock::duration sweep_every) : sweep_every_(sweep_every) {}

    const FolderWatch& watch() const { return watch_; }

    // Whether `dir` is to be listed again now. What the watch told is taken before the listing,
    // so a change made during it is told at the next look.
    bool due(const std::filesystem::path& dir);
    // A file's stamp as the listing found it, and whether an unchanged stamp will mean an
    // unchanged file: a later write is named by the watch, and without a watch (or for an
    // entry the watch cannot follow) only a settled stamp is trusted, so a write during the
    // read is read next time.
    struct Kept {
        FileStamp stamp;
        bool trusted = false;
    };
    // `unseen`: changes_unseen of the entry.
    Kept keep(const std::filesystem::path& dir, const FileStamp& stamp, bool unseen) const {
        return {stamp, (!unseen && watch_.watching(dir)) || stamp.settled()};
    }
    // During a listing: an entry the watch cannot follow, kept under `kept`, whose stamp is
    // to be taken again at every look.
    void follow(const std::string& name, const Kept& kept) { listing_[name] = kept; }
    // Whether what was read of `name` under `before` still holds for the stamp listed `now`.
    bool unchanged(const std::string& name, const Kept& before, const FileStamp& now) const {
        return before.trusted && !lost_ && !touched_.count(name) && before.stamp == now;
    }
    // Whether what was read of `name` under `before` still holds now: one stat of the file,
    // and the watch's notices so far (kept for the next look).
    bool current(const std::filesystem::path& dir, const std::string& name, const Kept& before);
    // After a listing of `dir`.
    void listed(const std::filesystem::path& dir);
    // Nothing listed is known any more (the folder is gone, or another one is read).
    void forget();

private:
    void take(FolderWatch::Changes changes);

    FolderWatch watch_;
    std::chrono::steady_clock::duration sweep_every_;
    std::set<std::string> touched_;            // files the watch named since the last listing
    std::map<std::string, Kept> unseen_;       // entries the watch cannot follow, as last listed
    std::map<std::string, Kept> listing_;      // the same, of the listing under way
    bool lost_ = false;                        // notices were lost since then
    bool pending_ = false;                     // a change was told since the last listing
    bool swept_ = false;
    std::chrono::steady_clock::time_point last_sweep_{};
};

}  // namespace orvane::fileio
