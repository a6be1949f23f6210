/*
 * Keeps the separate updater program current from the update server. check_and_update_updater
 * finds the host and calls refresh, which compares the published version with the local one,
 * downloads a newer program beside the old one, checks its SHA-256 digest, puts it in place and
 * then records the version. The helpers report trouble by throwing, and the entry point turns each
 * exception into a logged warning, so its caller is not told whether an update took place.
 */
#include "update/filedater.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"

namespace orvane::filedater {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() { return log::get("filedater"); }

// A short text answer once the white space around it is gone, in an answer of at most this.
constexpr std::size_t kShortAnswerBytes = 1 << 20;
constexpr std::size_t kShortTextBytes = 4096;

// The reason a request failed: the transport's error when no answer came, otherwise the status and
// the redacted address.
std::string describe(const http::Request& req, const http::Response& r) {
    if (!r.answered()) return text::for_log(r.error);
    return "HTTP " + std::to_string(r.status) + " for " + http::redact(req.url);
}

// A short text answer of the update server, as UTF-8 without blanks around it.
std::string fetch_text(const std::string& url, std::chrono::milliseconds timeout) {
    // Two limits apply: the body may be 1 MiB as it arrives, but only 4096 bytes may remain once
    // trimmed. A short text padded with many blanks is thus still accepted.
    const http::Request req{.url = url, .timeout = timeout, .max_body_bytes = kShortAnswerBytes, .https_only = true,
                            .limit = http::Limit::each_wait};
    const http::Response r = http::get(req);
    if (!r.ok()) throw std::runtime_error(describe(req, r));
    if (!text::is_valid_utf8(r.body)) throw std::runtime_error("the answer of " + http::redact(url) + " is not UTF-8 text");
    std::string answer = text::trim(r.body);
    if (answer.size() > kShortTextBytes)
        throw std::runtime_error("the answer of " + http::redact(url) + " holds a text of " + std::to_string(answer.size()) +
                                 " bytes, longer than it can be");
    return answer;
}

// The SHA-256 digest of a file, in hexadecimal, read through a mapping rather than into memory.
std::string file_digest(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first, since close may overwrite errno before the message is built.
        const int err = errno;
        ::close(fd);
        throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(err));
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file is settled before the mapping is tried.
    if (size == 0) {
        ::close(fd);
        return text::to_hex(crypto::sha256(""));
    }
    void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Taken before close for the same reason as above. The mapping outlives the descriptor, which
    // can be closed at once.
    const int err = errno;
    ::close(fd);
    if (bytes == MAP_FAILED) throw std::runtime_error("could not read " + path.string() + ": " + std::strerror(err));
    const std::string digest = text::to_hex(crypto::sha256(std::string_view(static_cast<const char*>(bytes), size)));
    ::munmap(bytes, size);
    return digest;
}

bool newer(const std::string& remote, const std::string& local) {
    // The published text is parsed first, so its failure is the one reported.
    const auto published = parse_version(remote);
    // Strictly greater, so an equal or older published version leaves the installed updater alone.
    return published > parse_version(local);
}

void refresh(const fs::path& updater_path, const fs::path& version_file_path, const RefreshOptions& options,
             std::string host) {
    while (!host.empty() && host.back() == '/') host.pop_back();

    const std::string local = get_local_updater_version(version_file_path);
    const std::string remote = fetch_text(host + UPDATER_VERSION_PATH, options.version_timeout);
    if (!newer(remote, local)) {
        logger()->info("Updater is already up-to-date.");
        return;
    }
    logger()->info("Updating Updater from {} to {}", text::for_log(local), text::for_log(remote));

    // The program goes in blocks to a file beside the old one as it arrives, and replaces
    // nothing until all of it is there and matches the published digest.
    fileio::AtomicWriter file(updater_path, 0755);
    if (!file.ok()) throw std::runtime_error("could not write beside " + updater_path.string() + ": " + file.error());
    const http::Request req{.url = host + UPDATER_PATH, .timeout = options.download_stall,
                            .max_body_bytes = options.max_download_bytes, .https_only = true,
                            .limit = http::Limit::each_wait,
                            .on_body = [&file](std::string_view block) { return file.write(block); }};
    const http::Response download = http::get(req);
    // A failed write makes the body callback return false. The writer is asked before the
    // download, so that a full disk, for instance, is reported as such and not as a network
    // failure.
    if (!file.ok()) throw std::runtime_error("could not write " + file.temporary().string() + ": " + file.error());
    if (!download.ok()) throw std::runtime_error(describe(req, download));
    const std::string published = fetch_text(host + UPDATER_DIGEST_PATH, options.version_timeout);
    // Only the first word counts, so a line in the style of sha256sum, the digest followed by a
    // file name, works too. It is lowered because the comparison with file_digest is by text.
    const std::string expected = text::to_lower_ascii(published.substr(0, published.find_first_of(" \t\r\n")));
    // SHA-256 has 32 bytes, hence 64 hexadecimal digits. An empty answer or an error page in plain
    // text stops here.
    if (expected.size() != 64 || !text::from_hex(expected))
        throw std::runtime_error("the update server published no usable digest for the updater");
    // The digest is taken from the file on disk, so it covers what was written as well as what was
    // received. A mismatch throws before commit, and the old updater stays in place.
    if (file_digest(file.temporary()) != expected)
        throw std::runtime_error("the downloaded updater does not match its published digest");

    if (auto w = file.commit(); !w.ok()) throw std::runtime_error("could not replace " + updater_path.string() + ": " + w.error);
    // The version is recorded last. If this write fails, the old number remains and the next check
    // fetches the program again. In the reverse order, a failed replacement would leave the new
    // number beside the old program, and later checks would find nothing to do.
    if (auto w = fileio::write_atomic(version_file_path, remote); !w.ok())
        throw std::runtime_error("could not write " + version_file_path.string() + ": " + w.error);
}

}  // namespace

std::string get_local_updater_version(const fs::path& version_file_path) {
    const fileio::ReadResult r = fileio::read_file(version_file_path);
    // Only a missing file counts as version 0.0.0, which lets any higher published version be
    // installed. A file that exists but cannot be read throws instead, so that a read error does
    // not pass for a first installation.
    if (r.status == fileio::ReadStatus::missing) return "0.0.0";
    if (!r.ok()) throw std::runtime_error("could not read " + version_file_path.string() + ": " + r.error);
    if (!text::is_valid_utf8(r.data)) throw std::runtime_error(version_file_path.string() + " is not UTF-8 text");
    return text::trim(r.data);
}

void check_and_update_updater(const fs::path& updater_path, const fs::path& version_file_path,
                              const RefreshOptions& options) {
    // Unset is how the service ships, so it is said without an exception: at every start one
    // would bring the unwinding tables into memory.
    const std::string host = options.host.empty() ? installation::get(installation::UPDATE_HOST) : options.host;
    if (host.empty()) {
        logger()->warn("Updater check failed: the update service is not configured");
        return;
    }
    // Everything that can fail in refresh ends here as one warning, so a failed check does not
    // stop the caller.
    try {
        refresh(updater_path, version_file_path, options, host);
    } catch (const std::exception& e) {
        logger()->warn("Updater check failed: {}", e.what());
    } catch (...) {
        logger()->warn("Updater check failed: unknown error");
    }
}

}  // namespace orvane::filedater
