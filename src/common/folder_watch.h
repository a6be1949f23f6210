#pragma once
// What changed in one folder since the last look, from the kernel's notices (inotify), so a
// reader that comes back every few seconds need not list an unchanged folder nor stat its
// files. One owner at a time; not shared between threads.
#include <filesystem>
#include <set>
#include <string>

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
        // when the watch moves to another folder or was lost with its folder.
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
    // A watch is on `dir`: a change made from now on is told.
    bool watching(const std::filesystem::path& dir) const { return watch_ >= 0 && watched_ == dir; }

private:
    int fd_ = -1;
    int watch_ = -1;
    std::filesystem::path watched_;
    std::string error_;
};

}  // namespace orvane::fileio
