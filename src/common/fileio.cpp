#include "common/fileio.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/random_number.h"

namespace fs = std::filesystem;

namespace orvane::fileio {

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

WriteResult write_atomic(const fs::path& path, const std::string& data, unsigned mode) {
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    fs::path tmp = dir / ("." + path.filename().string() + ".tmp" + std::to_string(random_number::below(1000000000)));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return {std::strerror(errno)};
    // Keep the target's permissions (a file only the user may read stays so).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    else ::fchmod(fd, mode & 07777);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return {err};
        }
        off += static_cast<size_t>(n);
    }
    // Close even when the flush fails, so no descriptor is left open.
    int sync_err = ::fsync(fd) == 0 ? 0 : errno;
    int close_err = ::close(fd) == 0 ? 0 : errno;
    if (sync_err || close_err) {
        ::unlink(tmp.c_str());
        return {std::strerror(sync_err ? sync_err : close_err)};
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return {err};
    }
    return {};
}

std::vector<std::string> remove_stale_temporaries(const fs::path& folder, std::chrono::seconds min_age) {
    std::vector<std::string> removed;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto tmp = name.rfind(".tmp");
        if (name.size() < 6 || name[0] != '.' || tmp == std::string::npos || tmp == 0 || tmp + 4 == name.size() ||
            name.find_first_not_of("0123456789", tmp + 4) != std::string::npos)
            continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        auto written = fs::last_write_time(it->path(), e2);
        if (e2 || now - written < min_age) continue;
        if (fs::remove(it->path(), e2)) removed.push_back(name);
    }
    return removed;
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

}  // namespace orvane::fileio
