/*
 * Fetches the list of languages from a web service, turns its records into display rows and
 * download jobs, and installs or removes language packs as folders. Records from the service are
 * checked field by field before use. Installing writes a metadata file beside the catalogue, and
 * the update check later compares the stamp in it with the one the service gives. That check runs
 * on a worker and hands its notice to the GUI for sound and speech.
 */
#include "settings/language_manager.h"

#include <ctime>

#include "common/fileio.h"
#include "common/gui_call.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "config/catalog.h"

namespace fs = std::filesystem;

namespace orvane::language_manager {
namespace {

// A catalogue is a few hundred kilobytes; the cap only keeps a wrong answer out of memory.
constexpr std::size_t kMaxCatalogBytes = 32 * 1024 * 1024;

feedback::Handle& handle() {
    // Allocated once and never deleted, so a worker still running at exit does not meet a
    // destroyed handle.
    static auto* h = new feedback::Handle("language_manager");
    return *h;
}

std::string service_address(const std::string& path) {
    std::string root = text::trim(installation::get(installation::WEB_SERVICE_URL));
    while (!root.empty() && root.back() == '/') root.pop_back();
    // An empty result means there is no usable service; the callers here test for it before
    // sending anything.
    if (root.empty() || !http::secure_or_loopback(root)) return {};
    return root + path;
}

std::string status_failure(long status, const std::string& url) {
    // The address goes through redact() first, since this text ends up in the log and in returned
    // errors.
    return "the server answered with status " + std::to_string(status) + " for " + http::redact(url);
}

// An empty list passes, so a language without contributors still gets its row.
bool is_text_list(const ordered_json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_string()) return false;
    return true;
}

// What the check counts as no value at all.
bool is_empty_value(const ordered_json& v) {
    // Null, "", false, 0, [] and {} all count as empty. A stamp missing from either side reaches
    // this as null.
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) || (v.is_boolean() && !v.get<bool>()) ||
           (v.is_number() && v.get<double>() == 0) || ((v.is_array() || v.is_object()) && v.empty());
}

// Whether the service's stamp comes after the stored one; throws for two that cannot be ordered.
bool is_newer(const ordered_json& server, const ordered_json& local) {
    // Texts are ordered character by character, so "10" comes before "9". Stamps must have a form
    // whose text order is their order in time, such as fixed-width with the year first.
    if (server.is_string() && local.is_string())
        return server.get_ref<const std::string&>() > local.get_ref<const std::string&>();
    if (server.is_number() && local.is_number() && !server.is_boolean() && !local.is_boolean())
        return server.get<double>() > local.get<double>();
    // Reached for a text against a number, for example. find_outdated_packs catches it and skips
    // that one pack.
    throw std::runtime_error("the two versions cannot be compared");
}

}  // namespace

std::shared_ptr<spdlog::logger> logger() { return log::get("language_manager"); }

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { handle().set(std::move(feedback)); }
void speak(const std::string& text) { handle().speak(text); }
void play(const std::string& sound) { handle().play(sound); }

std::string LANGUAGES_API_URL() { return service_address("/languages.php"); }
std::string TRANSLATION_URL() { return service_address("/translate.php"); }

threads::WorkerGroup& pack_workers() {
    // Never destroyed: the process ends without waiting for a download still under way.
    static auto* group = new threads::WorkerGroup("language_manager", "language-pack worker", std::chrono::seconds(0));
    return *group;
}

// ---- the language list ---------------------------------------------------------------------

ListFetch fetch_language_list(std::chrono::milliseconds timeout) {
    // `languages` stays unset until a usable answer arrives. Each failing branch fills `error`
    // instead, and the log line at the end covers them all.
    ListFetch result;
    const std::string base = LANGUAGES_API_URL();
    if (base.empty()) {
        // Having no service is kept apart from a failed request: it returns with no error text and
        // logs nothing.
        result.configured = false;
        return result;
    }
    const std::string url = base + "?format=json";
    const http::Response response = http::get({.url = url, .timeout = timeout, .https_only = true, .limit = http::Limit::each_wait});
    if (!response.answered()) {
        result.error = response.error;
    } else if (response.status < 200 || response.status >= 300) {
        result.error = status_failure(response.status, url);
    } else {
        auto body = json::parse_outside(response.body);
        if (!body) {
            result.error = "the answer is not valid JSON";
        } else if (!body->is_object()) {
            result.error = "the answer is not a JSON object";
        } else if (auto it = body->find("languages"); it == body->end()) {
            // A missing key is taken as a list with no entries, not as a failure, so nothing is
            // logged.
            result.languages = ordered_json::array();
        } else if (!it->is_array()) {
            result.error = "the answer's languages are not a list";
        } else {
            result.languages = std::move(*it);
        }
    }
    if (!result.languages) logger()->error("Failed to fetch languages: {}", text::for_log(result.error));
    return result;
}

std::string percent_text(const ordered_json& percent) {
    // Fractions and whole numbers are written separately so that 87 stays "87" and 87.5 stays
    // "87.5". Anything but a number gives empty text.
    if (percent.is_number_float()) return text::format_double(percent.get<double>());
    if (percent.is_number()) return percent.dump();
    return {};
}

std::optional<ListRow> list_row(const ordered_json& record, const std::vector<std::string>& installed_folders) {
    if (!record.is_object()) return std::nullopt;
    auto code = record.find("code"), name = record.find("name"), status = record.find("status"),
         contributors = record.find("contributors");
    // Each field is compared with end() before it is read, so the order within the test matters.
    // One missing or mistyped field drops the whole record; no partial row is made.
    if (code == record.end() || !code->is_string() || name == record.end() || !name->is_string() ||
        status == record.end() || !status->is_object() || contributors == record.end() || !is_text_list(*contributors))
        return std::nullopt;
    auto percent = status->find("percent");
    if (percent == status->end() || !percent->is_number() || percent->is_boolean()) return std::nullopt;
    ListRow row;
    row.code = code->get<std::string>();
    row.name = name->get<std::string>();
    row.progress = percent_text(*percent) + "%";
    // At most three names are shown, joined as "A, B, C"; further ones are left out without a
    // mark.
    for (size_t i = 0; i < contributors->size() && i < 3; ++i) {
        if (i) row.contributors += ", ";
        row.contributors += (*contributors)[i].get<std::string>();
    }
    // A language counts as installed when a folder has exactly its code as name, letter case
    // included.
    for (const auto& folder : installed_folders)
        if (folder == row.code) row.installed = true;
    return row;
}

std::optional<std::vector<std::string>> get_installed_languages_metadata(std::string* error) {
    std::vector<std::string> names;
    const fs::path dir = config::LOCALE_DIR.get();
    std::error_code ec;
    // No folder yet means nothing is installed: an empty list, not an error. Nothing at all is
    // returned only when listing fails.
    if (!fs::exists(dir, ec)) return names;
    fs::directory_iterator it(dir, ec), end;
    // increment(ec) reports a failure where ++ would throw. The iterator then equals `end`, so the
    // loop stops as if finished, and `ec` has to be looked at afterwards.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // A separate error code, so an entry that cannot be examined is passed over without ending
        // the listing.
        if (it->is_directory(e2)) names.push_back(it->path().filename().string());
    }
    if (ec) {
        logger()->error("Could not list the language packs in {}: {}", dir.string(), ec.message());
        if (error) *error = dir.string() + ": " + ec.message();
        // The names gathered so far are dropped, since a partial list would show installed packs
        // as missing.
        return std::nullopt;
    }
    return names;
}

bool is_plain_code(std::string_view code) {
    // Asked by both install_pack and remove_pack before the code is joined to a path. A colon is
    // refused on top of what is_plain_name refuses.
    return text::is_plain_name(code) && code.find(':') == std::string_view::npos;
}

// ---- installing and removing -----------------------------------------------------------------

std::optional<DownloadJob> download_job(const ordered_json& record) {
    if (!record.is_object()) return std::nullopt;
    auto code = record.find("code"), name = record.find("name"), url = record.find("download_url");
    // The address must be present, but its type is not judged here. A null leaves job.url empty,
    // and install_pack then reports the missing address to the user's caller.
    if (code == record.end() || !code->is_string() || name == record.end() || !name->is_string() || url == record.end())
        return std::nullopt;
    DownloadJob job;
    job.code = code->get<std::string>();
    job.name = name->get<std::string>();
    if (url->is_string()) job.url = url->get<std::string>();  // any other value fails as no address
    // Taken over with its JSON type, because is_newer later compares text with text and number
    // with number.
    if (auto it = record.find("last_updated"); it != record.end()) job.server_last_updated = *it;
    if (auto it = record.find("contributors"); it != record.end()) job.contributors = *it;
    return job;
}

std::string metadata_text(const DownloadJob& job, const std::string& downloaded_at) {
    ordered_json meta = ordered_json::object();
    meta["name"] = job.name;
    meta["code"] = job.code;
    meta["downloaded_at"] = downloaded_at;
    // find_outdated_packs reads this key back, together with "code". Renaming either would make
    // installed packs drop out of the update check.
    meta["server_last_updated"] = job.server_last_updated;
    meta["contributors"] = job.contributors;
    return json::dump(meta, json::Layout::indented(2));
}

std::string iso_local_time(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor, not a cast, so the rest is never negative: a quarter second before the epoch is
    // second -1 plus 750000 microseconds.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto micros = duration_cast<microseconds>(when - seconds).count();
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm tm{};
    // Fills a local struct; localtime would use a buffer shared between threads.
    localtime_r(&t, &tm);
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    // The fraction is left out when it is zero. 250 microseconds are padded to ".000250", as
    // ".250" would mean a quarter second. No zone offset is added.
    if (micros) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(micros));
        out += buf;
    }
    return out;
}

std::string install_pack(const DownloadJob& job, const fs::path& locale_dir, std::chrono::system_clock::time_point now) {
    // Logs the reason and passes it on as the return value. Empty text means the pack was
    // installed, so each early exit must carry a message.
    auto failed = [](std::string error) {
        logger()->error("Download failed: {}", text::for_log(error));
        return error;
    };
    // The code becomes a folder name: a path in its place must not reach the file system.
    if (!is_plain_code(job.code))
        return failed("the language code '" + text::for_log(job.code, {}, 60) + "' cannot name a folder");
    if (job.url.empty()) return failed("the language pack has no download address");
    const http::Response response = http::get(
        {.url = job.url,
         .timeout = DOWNLOAD_TIMEOUT,
         .max_body_bytes = kMaxCatalogBytes,
         .https_only = true,
         .limit = http::Limit::each_wait});
    if (!response.answered()) return failed(response.error);
    if (response.status < 200 || response.status >= 300) return failed(status_failure(response.status, job.url));
    // An answer that is no catalogue (an error page, a cut transfer) must not replace a
    // working one.
    try {
        // The parsed catalogue is thrown away; the call is made for the exception it raises on
        // bytes that are no catalogue. Nothing has been written to disk up to here.
        config::Catalog::parse(response.body);
    } catch (const config::CatalogError& e) {
        return failed(std::string("the downloaded file is not a message catalogue: ") + e.what());
    }
    const fs::path pack = locale_dir / job.code;
    std::error_code ec;
    fs::create_directories(pack / "LC_MESSAGES", ec);
    if (ec) return failed("cannot create the folder " + (pack / "LC_MESSAGES").string() + ": " + ec.message());
    // The catalogue goes before the metadata. If the second write fails, the old stamp or none
    // remains, so metadata never announces a version whose catalogue was not stored.
    if (auto w = fileio::write_atomic(pack / "LC_MESSAGES" / "messages.mo", response.body); !w.ok())
        return failed(w.error);
    if (auto w = fileio::write_atomic(pack / "metadata.json", metadata_text(job, iso_local_time(now))); !w.ok())
        return failed(w.error);
    return {};
}

std::string remove_pack(const std::string& code, const fs::path& locale_dir) {
    // A code that cannot name a folder has no pack, so this returns the same empty text as success
    // and removes nothing. An empty code joined to the path would otherwise point at the locale
    // folder itself.
    if (!is_plain_code(code)) return {};
    std::error_code ec;
    const fs::path pack = locale_dir / code;
    // symlink_status looks at the link itself, so a dangling link is still found and removed. A
    // pack that is already gone counts as success.
    if (fs::symlink_status(pack, ec).type() == fs::file_type::not_found) return {};
    // remove_all does not follow symbolic links: for a linked pack the link goes and its target
    // stays.
    fs::remove_all(pack, ec);
    if (!ec) return {};
    const std::string error = "cannot remove " + pack.string() + ": " + ec.message();
    logger()->error("Uninstall failed: {}", error);
    return error;
}

// ---- switching -------------------------------------------------------------------------------

std::optional<ordered_json> percent_for(const ordered_json& languages, const std::string& code) {
    if (!languages.is_array()) return std::nullopt;
    for (const auto& record : languages) {
        if (!record.is_object()) continue;
        auto c = record.find("code");
        // Records with another or unusable code are skipped, and the first match decides. If its
        // status is malformed, the search ends with nothing and later entries are not tried.
        if (c == record.end() || !c->is_string() || c->get_ref<const std::string&>() != code) continue;
        auto status = record.find("status");
        if (status == record.end() || !status->is_object()) return std::nullopt;
        auto percent = status->find("percent");
        if (percent == status->end() || !percent->is_number() || percent->is_boolean()) return std::nullopt;
        return *percent;
    }
    return std::nullopt;
}

Completeness completeness(const std::optional<ordered_json>& percent, const config::TranslateFn& fresh) {
    // An unknown percentage gives an empty result, the same as one of zero or below.
    if (!percent) return {};
    const double p = percent->get<double>();
    auto notice = [&](const char* text, bool warn) {
        // The template is translated first and filled afterwards, so the lookup uses the fixed
        // English text and a translation must keep "{percent}".
        return Completeness{text::format_braces(fresh(text), {{"percent", percent_text(*percent)}}), warn};
    };
    if (p <= 0) return {};
    // The tests run upwards and each relies on those before it having returned: 45.5 fails this
    // one and is caught by the next, below 50.
    if (p < 20)
        return notice("Warning: This translation is very incomplete ({percent}%). Most of the interface will remain in "
                      "English.",
                      true);
    if (p < 50)
        return notice("Note: This translation is a work in progress ({percent}%). You will frequently see English text.",
                      true);
    if (p < 70) return notice("This translation is about {percent}% complete. Some features may not be translated.", false);
    if (p < 90) return notice("Almost done! This translation is {percent}% complete.", false);
    // From 90 up to just under 95 no branch applies: 92 falls through to the empty result.
    if (p >= 95) return notice("Excellent! This translation is {percent}% complete.", false);
    return {};
}

// ---- the check for updates at start ------------------------------------------------------------

std::vector<std::string> find_outdated_packs(const ordered_json& languages, const fs::path& locale_dir) {
    // Thrown errors outside the per-pack guard end the whole check; silent_update_notice catches
    // them and gives no notice.
    if (!languages.is_array()) throw std::runtime_error("the languages are not a list");
    // Holds pointers into `languages`, which must stay alive and unchanged while they are used.
    std::vector<std::pair<std::string, const ordered_json*>> server;  // later entries of a code win
    for (const auto& entry : languages) {
        // A record with no code at all gives up the whole check, whereas a code that is not text
        // only drops that record.
        if (!entry.is_object() || !entry.contains("code")) throw std::runtime_error("a language without a code");
        const ordered_json& code = entry["code"];
        if (!code.is_string()) continue;
        bool replaced = false;
        for (auto& [k, v] : server)
            if (k == code.get_ref<const std::string&>()) {
                v = &entry;
                replaced = true;
            }
        if (!replaced) server.emplace_back(code.get<std::string>(), &entry);
    }
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::exists(locale_dir, ec)) return found;
    for (const auto& folder : fs::directory_iterator(locale_dir)) {
        const fs::path meta_path = folder.path() / "metadata.json";
        std::error_code e2;
        // A folder without metadata has no stamp to compare, so it is skipped.
        if (!fs::is_regular_file(meta_path, e2)) continue;
        // Each pack has its own guard: unreadable metadata or stamps that cannot be ordered end
        // the work on that pack, and the loop goes on with the next. A plain return inside
        // likewise leaves just this pack.
        const std::string skipped = guard::error_of([&] {
            json::ObjectFile meta = json::read_object_file(meta_path);
            if (!meta.ok()) throw std::runtime_error(meta.error);
            // Matching goes by the code in the metadata, not by the folder's name.
            auto code = meta.value.find("code");
            if (code == meta.value.end() || !code->is_string()) return;
            const ordered_json* entry = nullptr;
            for (const auto& [k, v] : server)
                if (k == code->get_ref<const std::string&>()) entry = v;
            if (!entry) return;
            const ordered_json local = meta.value.value("server_last_updated", ordered_json());
            const ordered_json remote = entry->value("last_updated", ordered_json());
            // Emptiness is tested before is_newer, which throws for null. Equal stamps do not
            // count as newer.
            if (is_empty_value(local) || is_empty_value(remote) || !is_newer(remote, local)) return;
            auto name = entry->find("name");
            if (name == entry->end()) throw std::runtime_error("the language has no name");
            // A name that is not text is shown as its JSON form, so 12 appears as "12".
            found.push_back(name->is_string() ? name->get<std::string>() : name->dump());
        });
        (void)skipped;  // a pack that cannot be checked is passed over without a word
    }
    return found;
}

std::optional<std::string> silent_update_notice(std::chrono::milliseconds timeout) {
    std::optional<std::string> notice;
    // `notice` is assigned in the last step, so an exception anywhere before leaves it empty and
    // the caller stays quiet.
    guard::error_of([&] {
        const std::string base = LANGUAGES_API_URL();
        if (base.empty()) return;
        const http::Response response = http::get({.url = base + "?format=json", .timeout = timeout, .https_only = true});
        // Stricter than the list fetch, which takes any status from 200 to 299: here anything but
        // 200 ends the check.
        if (!response.answered() || response.status != 200) return;
        auto body = json::parse_outside(response.body);
        if (!body || !body->is_object()) return;
        const ordered_json languages = body->value("languages", ordered_json::array());
        const std::vector<std::string> outdated = find_outdated_packs(languages, config::LOCALE_DIR.get());
        if (outdated.empty()) return;
        const config::TranslateFn _ = config::get_translation_func();
        // One outdated pack is named; from two on only their number is given.
        if (outdated.size() == 1)
            notice = text::format_braces(_("Update available for: {lang}."), {{"lang", outdated.front()}});
        else
            notice = text::format_braces(_("Updates available for {count} languages."),
                                         {{"count", std::to_string(outdated.size())}});
    });
    return notice;
}

void announce_update_notice(const std::string& notice) {
    play("notification.wav");
    handle().speak_notice(notice);
}

void check_for_updates_silently() {
    pack_workers().start("language-pack check", [] {
        // The request runs on the worker, and the announcement is passed to the GUI. The text is
        // copied into the inner function, because the worker's own variable is gone by the time it
        // may run.
        if (auto notice = silent_update_notice()) gui::call_after([notice = *notice] { announce_update_notice(notice); });
    });
}

}  // namespace orvane::language_manager
