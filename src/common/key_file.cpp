#include "common/key_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/text_format.h"

namespace orvane::keyfile {
namespace {

std::string from_text(const std::string& text, std::size_t size, KeyText form) {
    std::string t = text::trim(text);
    std::optional<std::string> key =
        form == KeyText::hex ? text::from_hex(t) : crypto::base64_decode(t, crypto::Base64::url_safe);
    return key && key->size() == size ? *key : std::string();
}

// Puts `data` at `path` whole, only when nothing is there yet: a key another process has
// just stored is never replaced. Empty on success, "exists" when the path was taken, else
// the reason.
std::string create_new(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::path staged = path;
    static std::atomic<unsigned> serial{0};
    staged += ".new" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    auto written = fileio::write_atomic(staged, data, 0600);
    if (!written.ok()) return written.error;
    int rc = ::link(staged.c_str(), path.c_str());
    int link_errno = errno;
    // A file system without hard links: the plain rename (the small race stays).
    if (rc != 0 && (link_errno == EPERM || link_errno == ENOTSUP || link_errno == ENOSYS) &&
        ::rename(staged.c_str(), path.c_str()) == 0)
        return {};
    ::unlink(staged.c_str());
    if (rc == 0) return {};
    return link_errno == EEXIST ? "exists" : std::strerror(link_errno);
}

}  // namespace

std::string to_text(const std::string& bytes, KeyText form) {
    return form == KeyText::hex ? text::to_hex(bytes) : crypto::base64_encode(bytes, crypto::Base64::url_safe);
}

Key obtain(const std::string& supplied, const std::filesystem::path& key_file, std::size_t size, KeyText form) {
    Key out;
    if (!text::trim(supplied).empty()) {
        out.bytes = from_text(supplied, size, form);
        out.source = out.usable() ? Source::supplied : Source::supplied_invalid;
        return out;
    }
    auto read = fileio::read_file(key_file);
    if (read.status == fileio::ReadStatus::missing) {
        auto key = crypto::random_bytes(size);
        if (!key) {
            out.source = Source::not_made;
            return out;
        }
        out.error = create_new(key_file, to_text(*key, form));
        if (out.error.empty()) {
            out.bytes = std::move(*key);
            out.source = Source::made;
            return out;
        }
        if (out.error != "exists") {
            out.source = Source::not_stored;
            return out;
        }
        out.error.clear();
        read = fileio::read_file(key_file);  // made by another process meanwhile: that one holds
    }
    if (read.ok()) {
        out.bytes = from_text(read.data, size, form);
        out.source = out.usable() ? Source::from_file : Source::file_damaged;
        return out;
    }
    out.source = Source::file_unreadable;
    out.error = read.error;
    return out;
}

}  // namespace orvane::keyfile
