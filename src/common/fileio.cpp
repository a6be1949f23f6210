#include "common/fileio.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/log.h"
#include "common/random_number.h"

namespace fs = std::filesystem;

namespace orvane::fileio {
namespace {

std::optional<FileStamp> stamp_from(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, st.st_nlink};
}

// ".name.tmpNNN": the temporary name write_atomic gives a save of `name`.
bool is_temporary_name(const std::string& name, const std::string& of = {}) {
    const auto tmp = name.rfind(".tmp");
    if (name.size() < 6 || name[0] != '.' || tmp == std::string::npos || tmp == 0 || tmp + 4 == name.size() ||
        name.find_first_not_of("0123456789", tmp + 4) != std::string::npos)
        return false;
    return of.empty() || (tmp - 1 == of.size() && name.compare(1, tmp - 1, of) == 0);
}

// Removes a temporary file that no save holds any more. A save holds the lock on its
// temporary file from its creation to its rename, and the lock goes with the process that
// held it, so a locked file is a save under way, here or in another process.
bool remove_if_abandoned(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// The temporary files in `dir` (only those of saves of `of`, when given) that no save holds
// and that were last written at least `min_age` ago; the names of those removed.
std::vector<std::string> remove_temporaries(const fs::path& dir, const std::string& of, std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_temporary_name(name, of)) continue;
        if (min_age.count() > 0) {
            std::error_code e2;
            auto written = fs::last_write_time(it->path(), e2);
            if (e2 || now - written < min_age) continue;
        }
        if (remove_if_abandoned(it->path())) removed.push_back(name);
    }
    return removed;
}

// A new temporary file beside `path`, locked for as long as the save holds it open.
int create_temporary(const fs::path& dir, const fs::path& path, fs::path& tmp) {
    for (int attempt = 0;; ++attempt) {
        tmp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(random_number::below(1000000000)));
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8) continue;
            return -1;
        }
        // Another save's clean-up may have taken the file between its creation and the lock.
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::lstat(tmp.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            return fd;
        int err = errno;
        ::close(fd);
        if (attempt >= 8) {
            errno = err ? err : EAGAIN;
            return -1;
        }
    }
}

// Where a save of `path` lands: a symbolic link (or a chain of them) is followed to the file
// it names, so that the link stays and its target gets the new content. Empty, with errno set,
// for a loop of links.
fs::path save_target(const fs::path& path) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) return at;
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    errno = ELOOP;
    return {};
}

}  // namespace

ReadResult read_file(const fs::path& path) {
    ReadResult r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        std::error_code ec;
        bool exists = fs::exists(fs::symlink_status(path, ec));
        r.status = (err == ENOENT && !exists) ? ReadStatus::missing : ReadStatus::unreadable;
        r.error = std::strerror(err);
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        r.status = ReadStatus::unreadable;
        r.error = "is a directory";
        return r;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            r.status = ReadStatus::unreadable;
            r.error = std::strerror(errno);
            r.data.clear();
            ::close(fd);
            return r;
        }
        r.data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    r.status = ReadStatus::ok;
    return r;
}

WriteResult write_atomic(const fs::path& named, const std::string& data, unsigned mode) {
    AtomicWriter writer(named, mode);
    writer.write(data);
    return writer.commit();
}

AtomicWriter::AtomicWriter(const fs::path& named, unsigned mode) {
    target_ = save_target(named);
    if (target_.empty()) {
        error_ = std::strerror(errno);
        return;
    }
    fs::path dir = target_.parent_path();
    if (dir.empty()) dir = ".";
    // The copies that killed saves left go first: each can be as large as the file itself.
    for (const std::string& name : remove_temporaries(dir, target_.filename().string(), std::chrono::seconds(0)))
        log::get("fileio")->info("Removed the temporary file {} of an interrupted save.", (dir / name).string());
    fd_ = create_temporary(dir, target_, tmp_);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        tmp_.clear();
        return;
    }
    // Keep the target's permissions (a file only the user may read stays so).
    struct stat st {};
    existed_ = ::stat(target_.c_str(), &st) == 0;
    links_ = existed_ ? st.st_nlink : 0;
    ::fchmod(fd_, existed_ ? st.st_mode & 07777 : mode & 07777);
}

AtomicWriter::~AtomicWriter() { discard(); }

void AtomicWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool AtomicWriter::write(std::string_view part) {
    if (!ok()) return false;
    size_t off = 0;
    while (off < part.size()) {
        ssize_t n = ::write(fd_, part.data() + off, part.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = std::strerror(errno);
            discard();
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

WriteResult AtomicWriter::commit() {
    if (!ok()) return {error_};
    // The lock lives with the file's description: a copy of the descriptor keeps it until the
    // rename, so no other save's clean-up takes the file in between.
    const int hold = ::dup(fd_);
    // Close even when the flush fails, so no descriptor is left open.
    int sync_err = ::fsync(fd_) == 0 ? 0 : errno;
    int close_err = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    if (sync_err || close_err) {
        error_ = std::strerror(sync_err ? sync_err : close_err);
        discard();
        if (hold >= 0) ::close(hold);
        return {error_};
    }
    const bool renamed = ::rename(tmp_.c_str(), target_.c_str()) == 0;
    if (!renamed) {
        error_ = std::strerror(errno);
        discard();
    } else {
        tmp_.clear();
        if (existed_ && links_ > 1)
            log::get("fileio")->warn("{} had other names (hard links); they keep the content it had before this save.",
                                     target_.string());
    }
    if (hold >= 0) ::close(hold);
    return {error_};
}

std::vector<std::string> remove_stale_temporaries(const fs::path& folder, std::chrono::seconds min_age) {
    return remove_temporaries(folder, {}, min_age);
}

RemoveResult remove_file(const fs::path& path) {
    RemoveResult r;
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    if (!fs::exists(st)) return r;
    if (fs::is_directory(st)) ec = std::make_error_code(std::errc::is_a_directory);
    else fs::remove(path, ec);
    if (ec) r.error = ec.message();
    else r.removed = true;
    return r;
}

SetAsideResult set_aside(const fs::path& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // A long file name is shortened so that the dated name is still a valid one; otherwise the
    // damaged file could not be kept at all.
    const std::string name = path.filename().string();
    auto aside_name = [&](const std::string& suffix) {
        constexpr size_t kNameMax = 255;
        size_t keep = name.size() + suffix.size() <= kNameMax ? name.size() : kNameMax - suffix.size();
        while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        return path.parent_path() / (name.substr(0, keep) + suffix);
    };
    std::error_code ec;
    fs::path target = aside_name(std::string(".damaged-") + stamp);
    for (int i = 1; fs::exists(fs::symlink_status(target, ec)); ++i)
        target = aside_name(std::string(".damaged-") + stamp + "-" + std::to_string(i));
    fs::rename(path, target, ec);
    if (ec) return {{}, ec.message()};
    return {target, {}};
}

bool FileStamp::settled() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - changed.tv_sec > 2 && now.tv_sec - modified.tv_sec > 2;
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_from(st);
}

std::optional<FileStamp> stamp_of(int dir_fd, const char* name) {
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, 0) != 0) return std::nullopt;
    return stamp_from(st);
}

bool unchanged_since(const fs::path& path, const std::optional<FileStamp>& now, const std::optional<FileStamp>& known,
                     const std::string* known_bytes) {
    if (now != known) return false;
    if (!now || now->settled()) return true;
    if (!known_bytes) return false;
    const ReadResult read = read_file(path);
    return read.ok() && read.data == *known_bytes;
}

bool may_be_there(const fs::path& path, const std::optional<FileStamp>& now) {
    std::error_code ec;
    return now || fs::exists(fs::symlink_status(path, ec));
}

}  // namespace orvane::fileio
