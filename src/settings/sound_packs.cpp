/*
 * Lists the sound packs a web service offers and installs them into the sounds folder. A listing
 * builds its address, fetches it and turns the JSON answer into entries. For a download, the
 * caller claims the single slot with begin_download, notes what already lies under the file name
 * with theme_in_place, runs download_pack and frees the slot with download_ended. download_pack
 * never touches the slot itself; it shares only the progress and withdrawal state of the
 * PackDownload it is given.
 */
#include "settings/sound_packs.h"

#include <mutex>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "feedback/sound_theme_manager.h"

namespace stm = orvane::sound_theme_manager;

namespace orvane::sound_manager {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("sound_manager"); }

// A member of another type counts as absent, so one odd field does not cost the whole entry.
std::optional<std::string> text_of(const json::ordered_json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A value that is no object still yields an entry, with its fields left at their defaults, so the
// result has as many entries as the received array.
SoundPackEntry entry_of(const json::ordered_json& value) {
    SoundPackEntry entry;
    if (!value.is_object()) return entry;
    entry.name = text_of(value, "name");
    entry.filename = text_of(value, "filename");
    entry.author = text_of(value, "author");
    entry.description = text_of(value, "description");
    entry.download_url = text_of(value, "download_url");
    // The count is kept as JSON text: 85 becomes "85" and 85.0 stays "85.0".
    if (auto it = value.find("downloads"); it != value.end() && it->is_number()) entry.downloads = it->dump();
    return entry;
}

std::string status_failure(long status) { return "the server answered with status " + std::to_string(status); }

// The log gets the description by way of for_log, while the result carries it unchanged to the
// caller.
ListResult failed(const std::string& description) {
    logger()->error("Failed to fetch soundpacks: {}", text::for_log(description));
    return {ListResult::Outcome::failed, {}, description};
}

}  // namespace

// All trailing slashes are cut, so the join below puts exactly one before the endpoint. An empty
// result makes fetch_soundpacks answer not_configured without a request.
std::string SOUNDS_API_URL() {
    std::string root = text::trim(installation::get(installation::WEB_SERVICE_URL));
    while (!root.empty() && root.back() == '/') root.pop_back();
    // The product's service is reached over https (plain http only to this machine).
    if (root.empty() || !http::secure_or_loopback(root + "/")) return "";
    return root + "/" + SOUNDS_ENDPOINT;
}

// Any number other than 1, 2 or 3, including 0 and negative ones, means the newest first.
std::string sort_value(int selection) {
    switch (selection) {
        case 1: return "popular";
        case 2: return "az";
        case 3: return "za";
        default: return "newest";
    }
}

// The query is encoded so that a character such as & in it cannot start another parameter; an
// empty query leaves `q` out altogether.
std::string list_url(const std::string& api_url, const std::string& query, const std::string& sort_mode) {
    std::string url = api_url + "?format=json&sort=" + http::percent_encode(sort_mode);
    if (!query.empty()) url += "&q=" + http::percent_encode(query);
    return url;
}

// An object without "soundpacks" is a successful, empty list; a "soundpacks" that is present but
// no array, null included, is a failure.
ListResult read_list_answer(const std::string& body) {
    auto document = json::parse_outside(body);
    if (!document) return failed("the server's answer is not JSON");
    if (!document->is_object()) return failed("the server's answer is not a JSON object");
    ListResult result{ListResult::Outcome::ok, {}, {}};
    auto packs = document->find("soundpacks");
    if (packs == document->end()) return result;
    if (!packs->is_array()) return failed("the server's answer holds no list of sound packs");
    for (const auto& value : *packs) result.packs.push_back(entry_of(value));
    return result;
}

ListResult fetch_soundpacks(const std::string& api_url, const std::string& query, const std::string& sort_mode,
                            std::chrono::milliseconds timeout) {
    if (api_url.empty()) return {ListResult::Outcome::not_configured, {}, {}};
    return guard::call(logger(), "Failed to fetch soundpacks", ListResult{}, [&] {
        const http::Request request{.url = list_url(api_url, query, sort_mode), .timeout = timeout,
                                    .limit = http::Limit::each_wait};
        const http::Response response = http::get(request);
        if (!response.answered()) return failed(response.error);
        // Has to come before the general 400 to 599 test, which would otherwise report a missing
        // endpoint as an ordinary failure.
        if (response.status == 404) return ListResult{ListResult::Outcome::endpoint_missing, {}, {}};
        if (response.status >= 400 && response.status <= 599) return failed(status_failure(response.status));
        return read_list_answer(response.body);
    });
}

// The name must be longer than the extension, which refuses a bare extension and keeps the
// subtraction from wrapping below zero. With a four-character extension, an eight-character name
// is compared from position 8 - 4 = 4. The comparison is case-sensitive.
FileNameCheck check_pack_filename(const std::string& filename) {
    const std::string& ext = stm::THEME_FILE_EXTENSION;
    if (filename.size() <= ext.size() || filename.compare(filename.size() - ext.size(), ext.size(), ext) != 0 ||
        filename.find('\\') != std::string::npos || !stm::is_safe_theme_name(filename))
        return FileNameCheck::invalid;
    if (filename == stm::DEFAULT_THEME_FILENAME) return FileNameCheck::built_in;
    return FileNameCheck::ok;
}

// An empty text means the theme is usable. The file's existence is asked only after its index came
// back empty, to choose between the two messages.
std::string why_theme_unusable(const std::string& filename, const config::TranslateFn& _) {
    // Any plain name of the folder, as the Sounds page lists them ("Hail.ORV" too).
    if (!stm::is_safe_theme_name(filename)) return _("Theme not found.");
    const std::filesystem::path archive = stm::get_sounds_dir() / filename;
    if (!stm::get_archive_index(archive).empty()) return "";
    std::error_code ec;
    return std::filesystem::exists(archive, ec)
               ? text::format_braces(_("The soundpack file {file} cannot be read as a sound theme."), {{"file", filename}})
               : _("Theme not found.");
}

// Anything not plainly absent counts as there: a link without a target has no usable stamp
// perhaps, yet symlink_status finds it, and a failed query gives a type other than not_found.
ThemeInPlace theme_in_place(const std::string& filename) {
    const std::filesystem::path path = stm::get_sounds_dir() / filename;
    ThemeInPlace seen;
    seen.stamp = fileio::stamp_of(path);
    std::error_code ec;
    seen.there = seen.stamp.has_value() ||
                 std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    return seen;
}

namespace {

// The mutex guards the pointer; a null pointer means that no download is under way.
struct UnderWay {
    std::mutex mutex;
    std::shared_ptr<PackDownload> download;
};
UnderWay& under_way() {
    static auto* one = new UnderWay;
    return *one;
}

}  // namespace

// Returns null while any download holds the slot, whatever its file name. After a successful
// claim, download_ended must follow on every outcome, or later downloads are refused.
std::shared_ptr<PackDownload> begin_download(const std::string& filename, const std::string& name) {
    std::lock_guard lock(under_way().mutex);
    if (under_way().download) return nullptr;
    auto download = std::make_shared<PackDownload>();
    download->filename = filename;
    download->name = name;
    under_way().download = download;
    return download;
}

std::shared_ptr<PackDownload> download_under_way() {
    std::lock_guard lock(under_way().mutex);
    return under_way().download;
}

// Comparing the pointers keeps a late or repeated call for an earlier download from freeing the
// slot of a newer one.
void download_ended(const std::shared_ptr<PackDownload>& download) {
    std::lock_guard lock(under_way().mutex);
    if (under_way().download == download) under_way().download.reset();
}

// `seen` must be taken before the download starts, as it is what the folder is compared with at
// the end. Without `on_its_way` the request can be neither withdrawn nor followed, and
// `on_progress` is not called.
DownloadResult download_pack(const std::string& url, const std::string& filename, const ThemeInPlace& seen,
                             PackDownload* on_its_way,
                             const std::function<void(std::uint64_t, std::uint64_t)>& on_progress,
                             std::chrono::milliseconds timeout, std::size_t max_bytes) {
    auto fail = [](const std::string& why) {
        logger()->error("Download failed: {}", text::for_log(why));
        return DownloadResult{false, false, why};
    };
    auto withdrawn = [] {
        logger()->info("The download was withdrawn by the user; nothing was installed.");
        return DownloadResult{false, true, "withdrawn"};
    };
    // Checked before any request because the name is later joined to the sounds folder; the
    // built-in theme's name is refused here too.
    if (check_pack_filename(filename) != FileNameCheck::ok) return fail("the pack's file name is not allowed");
    return guard::call(logger(), "Download failed", DownloadResult{false, false, "the download failed"}, [&] {
        // The list names the address: like the list itself, a pack comes over https (plain
        // http only from this machine), redirects included. A large pack on a slow line comes
        // for as long as it keeps coming.
        http::Request request{.url = url, .timeout = timeout, .max_body_bytes = max_bytes, .https_only = true,
                              .limit = http::Limit::each_wait};
        if (on_its_way) {
            request.stop = [on_its_way] { return on_its_way->way.withdrawal_asked(); };
            // `on_progress` is captured by reference, so this callback must not run after
            // download_pack has returned.
            request.on_download = [on_its_way, &on_progress](std::uint64_t received, std::uint64_t total) {
                on_its_way->received = received;
                on_its_way->total = total;
                if (on_progress) on_progress(received, total);
            };
        }
        const http::Response response = http::get(request);
        // Tested before answered(), so that a withdrawal is reported as one and not as a network
        // error.
        if (response.stopped) return withdrawn();
        if (!response.answered()) return fail(response.error);
        if (response.status >= 400 && response.status <= 599) return fail(status_failure(response.status));
        // Whatever the server sent is only installed when it is a theme the player can read.
        if (stm::archive_index_of_data(response.body).empty()) return fail("the download is not a sound theme");
        // The user's own theme of that name is never replaced unasked.
        if (theme_in_place(filename) != seen)
            return fail(seen.there ? "the theme " + filename + " in the sounds folder changed meanwhile; it was kept"
                                   : "a theme named " + filename + " came into the sounds folder meanwhile; it was kept");
        // Arrived whole: a withdrawal asked for before this moment still keeps it out.
        if (on_its_way && !on_its_way->way.come_through()) return withdrawn();
        auto written = fileio::write_atomic(stm::get_sounds_dir() / filename, response.body);
        if (!written.ok()) return fail(written.error);
        return DownloadResult{true, false, {}};
    });
}

}  // namespace orvane::sound_manager
