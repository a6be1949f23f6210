#pragma once
// Sound packs from the product's web service: the list request and its answer, and the
// download of a pack into the sounds folder. Blocking calls, made on a worker by the
// sound-pack manager window; nothing here speaks or touches a window.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/transfer.h"
#include "config/config.h"

namespace orvane::sound_manager {

inline const std::string SOUNDS_ENDPOINT = "sounds.php";

// The list endpoint on the product's web service (installation setting WEB_SERVICE_URL),
// or empty when the service is not configured or could only be reached in the clear.
std::string SOUNDS_API_URL();

// The sort key of the sort box's position: newest, popular, az, za; newest for any other.
std::string sort_value(int selection);

// The list request's address: format, sort and, for a non-empty search text, q.
std::string list_url(const std::string& api_url, const std::string& query, const std::string& sort_mode);

// One pack as the service describes it. A key that is missing, or not of its type, is empty.
struct SoundPackEntry {
    std::optional<std::string> name;
    std::optional<std::string> filename;
    std::optional<std::string> author;
    std::optional<std::string> description;
    std::optional<std::string> download_url;
    std::string downloads = "0";  // decimal digits, as shown
};

struct ListResult {
    enum class Outcome { ok, not_configured, endpoint_missing, failed };
    Outcome outcome = Outcome::failed;
    std::vector<SoundPackEntry> packs;  // when ok, in the service's order
    std::string error;                  // the failure's description, when failed
};

inline constexpr std::chrono::milliseconds LIST_TIMEOUT{10000};
inline constexpr std::chrono::milliseconds DOWNLOAD_TIMEOUT{30000};
// Far above any theme of 24 short sounds; a longer answer is refused before it fills memory.
inline constexpr std::size_t MAX_PACK_BYTES = 64 * 1024 * 1024;

// Asks the service for its packs; `timeout` bounds the connection and each wait for data.
// Failures are logged under "sound_manager".
ListResult fetch_soundpacks(const std::string& api_url, const std::string& query, const std::string& sort_mode,
                            std::chrono::milliseconds timeout = LIST_TIMEOUT);

// The list answer's body read as a pack list (also for tests of malformed answers).
ListResult read_list_answer(const std::string& body);

enum class FileNameCheck { ok, invalid, built_in };
// A pack's file name may only be a plain ".orv" name directly inside the sounds folder, and
// never the built-in theme's.
FileNameCheck check_pack_filename(const std::string& filename);

struct DownloadResult {
    bool ok = false;
    bool withdrawn = false;  // stopped by the user before it had all arrived; nothing installed
    std::string error;       // the failure's description, when not ok
};

// The pack download of the program: one at a time, whichever opening of the manager started
// it, so that a manager opened meanwhile tells it and can stop it instead of starting another.
struct PackDownload {
    std::string filename, name;
    transfer::OnItsWay way;
    std::atomic<std::uint64_t> received{0}, total{0};  // so far (total 0: not known)
};
// The download of `filename` begun: nothing when one is already on its way (download_under_way).
std::shared_ptr<PackDownload> begin_download(const std::string& filename, const std::string& name);
std::shared_ptr<PackDownload> download_under_way();
// Its end, whatever it was: the next may begin.
void download_ended(const std::shared_ptr<PackDownload>& download);

// Why the theme `filename` of the sounds folder cannot be made active at this moment (its file
// gone, or not readable as a theme), translated; empty when it can. A theme that cannot be
// read would silently sound as the default one.
std::string why_theme_unusable(const std::string& filename, const config::TranslateFn& _);

// The theme of a pack's file name in the sounds folder as the user was asked about it.
struct ThemeInPlace {
    bool there = false;
    std::optional<fileio::FileStamp> stamp;  // when there and readable
    bool operator==(const ThemeInPlace&) const = default;
};
ThemeInPlace theme_in_place(const std::string& filename);

// Fetches a pack and installs it as `filename` in the sounds folder once the whole answer has
// arrived and reads as a theme archive. A theme of that name is replaced only when it is still
// the one `seen` describes (the user agreed to replace it, or there was none); one that came or
// changed meanwhile is kept, and the download refused. `timeout` bounds the connection and
// each wait for data, not the whole download. With `on_its_way`, a withdrawal stops the
// transfer and installs nothing, and its progress is kept there and handed to `on_progress`.
DownloadResult download_pack(const std::string& url, const std::string& filename, const ThemeInPlace& seen,
                             PackDownload* on_its_way = nullptr,
                             const std::function<void(std::uint64_t received, std::uint64_t total)>& on_progress = {},
                             std::chrono::milliseconds timeout = DOWNLOAD_TIMEOUT,
                             std::size_t max_bytes = MAX_PACK_BYTES);

}  // namespace orvane::sound_manager
