/*
 * Turns the diary's mood counts into one written summary per month by asking a chat service, and
 * keeps the summaries in a JSON file. run_automatic_check looks at that file, takes one snapshot
 * of the diary, picks the first due month and hands its counts to _generate_summary_worker, which
 * builds the prompt, calls ask and passes the answer to store_month. store_month reads the file
 * again under a process-wide mutex and compares it with the SummariesSeen taken before the
 * request, so an entry made meanwhile is kept. The caller gets a Notification only once the
 * summary is on disk; failures end as log lines, some with a spoken notice.
 */
#include "data/mood_analyzer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <regex>
#include <stdexcept>

#include "common/date.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "feedback/feedback.h"
#include "feedback/notice.h"

namespace orvane::mood_analyzer {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The static is initialised by the first call, once even when threads race for it, so the level is
// set and the loading line written at first use.
std::shared_ptr<spdlog::logger> logger() {
    static const auto made = [] {
        auto l = log::get("mood_analyzer");
        l->set_level(spdlog::level::debug);
        l->info("Mood analyzer module loaded with dedicated logger.");
        return l;
    }();
    return made;
}

// Allocated once and never deleted, so the handle still exists for a thread that speaks while
// static objects are being destroyed at exit.
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("mood_analyzer");
    return *handle;
}

// The English text is also the catalogue key: its whitespace is part of it.
const char* const kSystemInstruction =
    "You are Orvane, a mental wellness companion. Your task is to analyze the user's mood data for a specific month.\n"
    "        \n"
    "        **Your Core Directives:**\n"
    "        1.  **Analyze, Do Not Embody:** You are an OBSERVER analyzing data. You MUST NOT use \"I\" or \"my\" to describe the user's feelings. Always refer to the user as \"you\" or by their name, \"{user_name}\".\n"
    "        2.  **Be Personal and Encouraging:** Address the user, \"{user_name}\", directly. Your tone should be supportive, like a caring friend looking at their journal.\n"
    "        3.  **Narrative, Not a List:** Do not just list the moods. Create a short, flowing narrative (2-4 sentences) that tells the story of their month based on the data.\n"
    "        4.  **Compare and Contrast:** If previous month's data is provided, identify the most significant trend or change (e.g., \"stress decreased,\" \"happiness increased,\" \"tiredness is a recurring theme\"). This comparison should be the main point of your analysis.\n"
    "        5.  **Language:** Your entire response MUST be in the same language as this instruction.\n"
    "        \n"
    "        **Example of a GOOD response:**\n"
    "        \"Hi {user_name}, it looks like June was a month of high energy for you! You felt excited much more often compared to May, which is wonderful to see. It seems that feeling of motivation carried you through the month.\"\n"
    "\n"
    "        **Example of a BAD response (What to AVOID):**\n"
    "        \"In June, I felt excited for 5 days and motivated for 4 days. This is an increase from May. My stress level was 2 days.\"\n"
    "        ";

// The file as found: missing, usable (its JSON object), or there but not usable.
json::ObjectFile read_summaries(const fs::path& file) {
    json::ObjectFile found = json::read_object_file(file, true);
    // The error_code overloads do not throw. When file_size fails it returns the largest value,
    // not 0, so a file whose size cannot be read stays unreadable.
    std::error_code ec;
    // An empty file holds nothing to lose: it is taken for no file at all.
    if (found.status == fileio::ReadStatus::unreadable && fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0)
        found.status = fileio::ReadStatus::missing;
    return found;
}

// The record's member `name` as an object to write into (anything else there is replaced).
ordered_json& object_member(SummariesRecord& record, const char* name) {
    // The subscript adds an absent member as null, which the next line then turns into an object,
    // so missing and wrongly typed members take the same path.
    ordered_json& member = record[name];
    if (!member.is_object()) member = ordered_json::object();
    return member;
}

// The record's summaries when they are a map of months; an empty one otherwise.
const ordered_json& summaries_of(const SummariesRecord& record) {
    // Static because a reference is returned. In the other case the reference points into
    // `record`, so the caller must keep the record alive while using it.
    static const ordered_json empty = ordered_json::object();
    auto it = record.find("summaries");
    return it != record.end() && it->is_object() ? *it : empty;
}

// Year 2024 and month 3 give "2024-03". The padded month makes text order equal calendar order
// within a year, which keys_newest_first relies on.
std::string month_key(int year, int month) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d-%02d", year, month);
    return buf;
}

// Formats the first day of the month, a day that exists in each month; patterns used with it
// should name only the month and year.
std::string month_label(const std::string& pattern, int year, int month) {
    return config::format_time(pattern, dates::to_tm(dates::make_date(year, static_cast<unsigned>(month), 1)));
}

// A key of the notes tree as a number; the diary writes only digits.
int tree_number(const std::string& key, const char* what) {
    long long n = 0;
    // An empty key, signs and blanks are refused before parsing and values above 9999 after it, so
    // the cast below cannot overflow. Zero passes; unsummarized_in refuses it. The exception ends
    // the whole check instead of skipping the key.
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !text::parse_int(key, n) || n > 9999)
        throw std::runtime_error(std::string("the diary holds a ") + what + " key that is not a number: " +
                                 text::for_log(key, {}, 40));
    return static_cast<int>(n);
}

// The date of a stored generation time, as written (ISO 8601; "Z" read as "+00:00").
std::optional<std::chrono::year_month_day> stored_date(const ordered_json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string t = value.get<std::string>();
    // The search goes on from the replaced spot, and "+00:00" holds no "Z", so the loop ends.
    for (auto at = t.find('Z'); at != std::string::npos; at = t.find('Z', at)) t.replace(at, 1, "+00:00");
    // Everything after the date is optional, so "2024-05-01" and "2024-05-01T10" match too. A
    // fraction needs three or six digits; time_text writes six or none, so its output is accepted.
    static const std::regex form(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ]([01]\d|2[0-3])(?::([0-5]\d)(?::([0-5]\d)(?:\.(?:\d{3}|\d{6}))?)?)?)"
        R"((?:[+-](?:[01]\d|2[0-3]):?[0-5]\d(?::[0-5]\d(?:\.\d{6})?)?)?)?$)");
    std::smatch m;
    if (!std::regex_match(t, m, form)) return std::nullopt;
    // Only the first three groups are used: the time and offset must be well formed but do not
    // shift the date. "2024-05-01T23:30:00-05:00" gives 1 May.
    const std::chrono::year_month_day date{std::chrono::year{std::stoi(m[1])},
                                           std::chrono::month{static_cast<unsigned>(std::stoi(m[2]))},
                                           std::chrono::day{static_cast<unsigned>(std::stoi(m[3]))}};
    // The pattern asks only for two digits in month and day, so a text like "2024-13-40" gets this
    // far and is left to this check.
    if (!dates::in_range(date)) return std::nullopt;
    return date;
}

// A summaries key read as "%Y-%m": four digits, "-", a month with or without its zero.
std::optional<std::chrono::year_month> key_month(const std::string& key) {
    // Both "2024-3" and "2024-03" read as March 2024. The digit limits also keep stoi from
    // overflowing.
    static const std::regex form(R"(^(\d{4})-(\d{1,2})$)");
    std::smatch m;
    if (!std::regex_match(key, m, form)) return std::nullopt;
    const int year = std::stoi(m[1]);
    const int month = std::stoi(m[2]);
    // "0000-05" and "2024-13" fit the pattern but name no month, so they are refused before a
    // year_month is built from them.
    if (year < 1 || month < 1 || month > 12) return std::nullopt;
    return std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)};
}

// Stands in for a mood that has no configured name: "HAPPY" becomes "Happy". Only ASCII bytes
// change case, so the bytes of multi-byte UTF-8 letters stay intact, and the unsigned char keeps
// the value valid for toupper and tolower.
std::string capitalized(std::string key) {
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x80) key[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return key;
}

// Goes to the printed trace, beside the logger's own error line. The month is not padded here:
// March 2024 shows as 2024-3, while its key is 2024-03.
void banner_failure(int year, int month) {
    const std::string marks(20, '!');
    log::print_line("");
    log::print_line(marks + " FATAL ERROR IN WORKER THREAD FOR " + std::to_string(year) + "-" + std::to_string(month) +
                    " " + marks);
    log::print_line(std::string(70, '!'));
    log::print_line("");
}

}  // namespace

// ---- the file ------------------------------------------------------------------------------

fs::path SUMMARY_FILE() { return config::APP_DATA_PATH.get() / SUMMARY_FILE_NAME; }

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

// run_automatic_check returns its notification without presenting it; this is the step that does,
// through the same handle as the spoken notices.
void give_notification(const Notification& ready) {
    feedback::give_notice({ready.title, ready.message, 10, {}}, feedback_handle());
}

namespace {

// One act on the file at a time in this process.
std::mutex& file_mutex() {
    // Never deleted, so a store still running at exit can use it. store_month holds it while it
    // calls _save_summaries_data, which must therefore not lock it: std::mutex is not recursive.
    static auto* m = new std::mutex;
    return *m;
}

// The record a file read holds, always with both members.
SummariesRecord record_of(json::ObjectFile found) {
    SummariesRecord out{{"_metadata", ordered_json::object()}, {"summaries", ordered_json::object()}};
    // A missing and an unreadable file both give two empty objects here; a caller that must tell
    // them apart needs the status.
    if (!found.ok()) return out;
    ordered_json& value = found.value;
    // Tells the two file shapes apart. {"2024-03": "..."} has neither member and is taken whole as
    // the summaries; a file with "_metadata" but no "summaries" keeps an empty map, so its
    // metadata is not mistaken for a month.
    const bool has_metadata = value.contains("_metadata");
    if (has_metadata) out["_metadata"] = value["_metadata"];
    if (value.contains("summaries")) out["summaries"] = value["summaries"];
    else if (!has_metadata) out["summaries"] = value;  // an older file: months at the top
    return out;
}

}  // namespace

// For readers that treat an unreadable file like an empty one. Code that goes on to store should
// use look_at_summaries, which keeps the difference.
SummariesRecord _load_summaries_data(const fs::path& file) { return record_of(read_summaries(file)); }

SummariesSeen look_at_summaries(const fs::path& file) {
    SummariesSeen seen;
    // Taken before the read: if the file changes in between, the stamp is the older one, and
    // store_month sees a mismatch instead of taking the new state for the one seen.
    seen.stamp = fileio::stamp_of(file);
    json::ObjectFile found = read_summaries(file);
    // Must come before the next line, which moves `found` away.
    seen.unreadable = found.status == fileio::ReadStatus::unreadable;
    seen.record = record_of(std::move(found));
    return seen;
}

// Adds one month to the file as it is now, not to the record seen earlier, so months stored
// meanwhile survive. An existing entry for the key wins: the outcome is `changed` and carries its
// text. Without `generated_at` the metadata stays as it was.
store::ActResult store_month(const std::string& key, const std::string& summary,
                             const std::optional<std::string>& generated_at, const SummariesSeen& seen,
                             const fs::path& file) {
    std::lock_guard lock(file_mutex());
    const auto stamp = fileio::stamp_of(file);
    json::ObjectFile found = read_summaries(file);
    // Going on with an unreadable file lets the save set it aside, so that is allowed only if it
    // was already unreadable when seen and its stamp is the same. A file that was readable then,
    // or was rewritten since, is refused.
    if (found.status == fileio::ReadStatus::unreadable && (!seen.unreadable || stamp != seen.stamp)) {
        // Another program may be writing it this moment: never set aside what was readable.
        logger()->error("MoodAnalyzer: The summary for {} was not stored: {} changed since it was read and cannot be "
                        "read now ({}); it is kept as it is.",
                        key, file.string(), found.error);
        feedback_handle().speak_notice(config::_(
            "The mood summaries file was changed elsewhere and cannot be read now. It was kept as it is, and the "
            "summary will be made again next time."));
        return store::ActResult::of(store::Outcome::unreadable);
    }
    SummariesRecord record = record_of(std::move(found));
    // Any value under the key counts as an entry, even one that is not text; the result then
    // carries an empty string.
    if (const ordered_json& held = summaries_of(record); held.contains(key)) {
        logger()->info("MoodAnalyzer: {} was summarised elsewhere meanwhile; that entry is kept.", key);
        return store::ActResult::of(store::Outcome::changed, held[key].is_string() ? held[key].get<std::string>() : "");
    }
    object_member(record, "summaries")[key] = summary;
    // Only a real generation moves the once-a-day mark. A NO_DATA entry comes without a time, so
    // another month can still be summarised on the same day.
    if (generated_at) object_member(record, "_metadata")["last_automatic_generation_utc"] = *generated_at;
    return store::ActResult::of(_save_summaries_data(record, file) ? store::Outcome::done : store::Outcome::failed);
}

std::string summaries_json_text(const SummariesRecord& data) {
    json::Layout layout = json::Layout::indented(2);
    // Makes the written order independent of the order in which months were added; "_metadata"
    // sorts ahead of "summaries".
    layout.sort_keys = true;
    return json::dump(data, layout);
}

// Replaces the whole file with `data`; merging with what the file holds is the caller's work, as
// store_month does it. It takes no lock of its own.
bool _save_summaries_data(const SummariesRecord& data, const fs::path& file) {
    return guard::call(logger(), "Failed to save mood summaries", false, [&] {
        // Read again only to learn whether the present file is unreadable; its contents are not
        // merged into `data`.
        const json::ObjectFile existing = read_summaries(file);
        std::error_code ec;
        // Only a file is moved; anything else in its place makes the write fail below.
        if (existing.status == fileio::ReadStatus::unreadable && fs::is_regular_file(file, ec)) {
            const fileio::SetAsideResult aside = fileio::set_aside(file);
            // Without the set-aside, the write below would replace the only copy of the damaged
            // file, so the save is given up instead.
            if (!aside.ok()) {
                logger()->error("Failed to save mood summaries: the unreadable file {} could not be set aside: {}",
                                file.string(), aside.error);
                return false;
            }
            logger()->warn("The unreadable mood summaries file ({}) was set aside as {}.", existing.error,
                           aside.path.string());
            feedback_handle().speak_notice(text::format_braces(
                config::_("The mood summaries file could not be read. It was kept as {file_name} and a new one was "
                          "started."),
                {{"file_name", aside.path.filename().string()}}));
        }
        const fileio::WriteResult written = fileio::write_atomic(file, summaries_json_text(data));
        if (!written.ok()) {
            logger()->error("Failed to save mood summaries: {}", written.error);
            return false;
        }
        return true;
    });
}

// Writes the UTC form that stored_date reads back, such as "2024-05-01T10:20:30Z".
std::string time_text(std::chrono::sys_time<std::chrono::microseconds> when) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day left over is not negative, even for
    // moments before 1970.
    const auto day = floor<days>(when);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> clock{when - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    std::string out = buf;
    // The fraction appears only when it is not zero and then has six digits: 450 microseconds give
    // ".000450".
    if (const long long micros = clock.subseconds().count(); micros != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", micros);
        out += buf;
    }
    return out + "Z";
}

// ---- the analyzer ----------------------------------------------------------------------------

std::vector<std::string> keys_newest_first(const nlohmann::ordered_json& summaries) {
    std::vector<std::string> keys;
    if (!summaries.is_object()) return keys;
    for (const auto& [key, value] : summaries.items()) keys.push_back(key);
    // An ascending sort over reverse iterators leaves the vector descending: "2024-10", "2024-03",
    // "2023-12". The comparison is by text, which matches the calendar for four-digit years with
    // padded months.
    std::sort(keys.rbegin(), keys.rend());
    return keys;
}

Service default_service() {
    Service s;
    // Trailing slashes are dropped so that API_PATH joins the same way whether or not the setting
    // ends in one. With an empty setting base_url keeps the value Service starts with.
    std::string host = text::trim(installation::get(installation::OPENROUTER_API_URL));
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (!host.empty()) s.base_url = host + API_PATH;
    s.api_key = text::trim(installation::get(installation::OPENROUTER_API_KEY));
    return s;
}

// The UTC clock supplies the time stored with a summary, and the local date decides which months
// are over. Both are replaceable functions, so a caller can fix the time.
Surroundings default_surroundings() {
    Surroundings s;
    s.now_utc = [] { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    s.today_local = [] { return dates::today(); };
    return s;
}

// Only a null manager throws. Without a usable key or address the object is still built, so its
// other methods work, but run_automatic_check refuses to run.
MoodAnalyzer::MoodAnalyzer(std::shared_ptr<notes::NoteManager> manager, Surroundings surroundings)
    : _(config::get_translation_func()), surroundings_(std::move(surroundings)) {
    if (!manager) throw std::invalid_argument("MoodAnalyzer requires a valid NoteManager instance.");
    note_manager = std::move(manager);
    // Each clock is filled in separately, so a caller may supply just one of them.
    if (!surroundings_.now_utc || !surroundings_.today_local) {
        const Surroundings fallback = default_surroundings();
        if (!surroundings_.now_utc) surroundings_.now_utc = fallback.now_utc;
        if (!surroundings_.today_local) surroundings_.today_local = fallback.today_local;
    }
    const Service& service = surroundings_.service;
    if (service.api_key.empty()) {
        logger()->critical("Failed to initialize OpenRouter client: the chat service key is not configured "
                           "(installation setting {}).",
                           installation::OPENROUTER_API_KEY.name);
    } else if (service.base_url.empty() || !http::secure_or_loopback(service.base_url)) {
        // The key travels in a header: never to an address that would send it in the clear.
        logger()->critical("Failed to initialize OpenRouter client: the service address is not an https address "
                           "(installation setting {}).",
                           installation::OPENROUTER_API_URL.name);
    } else {
        // Set from the settings alone, with no request made: a key the service rejects shows up
        // only when ask gets its answer.
        client_ready_ = true;
        logger()->info("OpenRouter client initialized successfully.");
    }
}

std::string MoodAnalyzer::_get_system_instruction(const std::string& user_name) const {
    // The text is translated first and filled in afterwards, because the catalogue key contains
    // the literal {user_name}.
    return text::format_braces(_(kSystemInstruction), {{"user_name", user_name}});
}

std::string MoodAnalyzer::_build_user_prompt(const MoodCounts& current_mood_data,
                                             const std::string& previous_summary) const {
    std::vector<std::string> parts;
    // An empty text is how _find_most_recent_summary_before reports that there is none, so the
    // prompt then says this is the first summary.
    if (!previous_summary.empty())
        parts.push_back(text::format_braces(_("## Previous Period Summary (for context only)\n{summary}"),
                                            {{"summary", previous_summary}}));
    else
        parts.push_back(_("## Previous Period Summary\nThis is the user's first summary."));
    parts.push_back(_("\n## Current Period Raw Data (Analyze this)"));
    const auto names = config::get_moods();
    MoodCounts sorted = current_mood_data;
    // Most frequent mood first; the stable sort keeps equal counts in their given order. calm 2,
    // happy 5, tired 2 become happy, calm, tired.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [key, days] : sorted) {
        const auto name = config::lookup(names, key);
        parts.push_back("- " + name.value_or(capitalized(key)) + ": " + std::to_string(days) + " " + _("days"));
    }
    parts.push_back(_("\n## Your Task\nBased on the directives in the system prompt, write a new, personal, and "
                      "narrative summary for the current period."));
    std::string out;
    // Parts are joined by one line break; those that begin with their own get a blank line before
    // them.
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\n" : "") + parts[i];
    return out;
}

std::vector<std::pair<int, int>> MoodAnalyzer::_find_unsummarized_months() const {
    // The temporary shared pointer lives until the whole return expression is done, so the tree
    // stays valid throughout the call.
    return unsummarized_in(*note_manager->get_all_notes_structured());
}

// A month is due when it is over by the local date and the file has no entry for it. The result
// runs in key order, so the caller's front() is the earliest month. A malformed year or month key
// throws instead of being passed over.
std::vector<std::pair<int, int>> MoodAnalyzer::unsummarized_in(const notes::Tree& tree) const {
    using namespace std::chrono;
    const SummariesRecord record = _load_summaries_data(surroundings_.summary_file);
    const ordered_json& summaries = summaries_of(record);
    const year_month_day today = surroundings_.today_local();
    std::vector<std::pair<int, int>> due;
    if (!tree.is_object()) return due;
    std::vector<std::string> years;
    for (const auto& [year_key, month_map] : tree.items()) years.push_back(year_key);
    // ordered_json keeps insertion order, so the years, and below them the months, are sorted here
    // to put the earliest first.
    std::sort(years.begin(), years.end());
    for (const std::string& year_key : years) {
        const auto& month_map = tree[year_key];
        if (!month_map.is_object()) continue;
        std::vector<std::string> month_keys;
        for (const auto& [key, days] : month_map.items()) month_keys.push_back(key);
        std::sort(month_keys.begin(), month_keys.end());
        for (const std::string& month_key_text : month_keys) {
            // Any stored entry counts, NO_DATA included, which keeps a month without moods from
            // coming up at each check.
            if (summaries.contains(year_key + "-" + month_key_text)) continue;
            const int year = tree_number(year_key, "year");
            const int month = tree_number(month_key_text, "month");
            if (year < 1 || month < 1 || month > 12)
                throw std::runtime_error("the diary holds a month that is not in the calendar: " +
                                         text::for_log(year_key + "-" + month_key_text, {}, 40));
            // The first day of the following month: March 2024 gives 1 April 2024, and December
            // 2024 gives 1 January 2025. The month is due from that day on, so on 31 March it is
            // still left alone.
            const sys_days next_month{year_month{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}} /
                                      1 + months{1}};
            if (sys_days{today} >= next_month) due.emplace_back(year, month);
        }
    }
    return due;
}

std::string MoodAnalyzer::_find_most_recent_summary_before(int year, int month) const {
    const std::chrono::year_month target{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}};
    const SummariesRecord record = _load_summaries_data(surroundings_.summary_file);
    const ordered_json& summaries = summaries_of(record);
    for (const std::string& key : keys_newest_first(summaries)) {
        const auto when = key_month(key);
        const ordered_json& value = summaries[key];
        // Entries that cannot serve as context are passed over: keys that are no month, values
        // that are not text, and the NO_DATA mark.
        if (!when || !value.is_string() || value.get<std::string>() == NO_DATA) continue;
        // Keys come newest first, so the first earlier month is the nearest one. For March 2024,
        // entries of 2024-05, 2024-02 and 2024-01 give February's; a gap between the months is
        // allowed.
        if (*when < target) return value.get<std::string>();
    }
    return "";
}

// Handles at most one due month per call. The result is empty when nothing is due, today's
// generation already ran, the month has no mood data, or a step failed.
std::optional<Notification> MoodAnalyzer::run_automatic_check() {
    log::print_line("DEBUG: run_automatic_check() CALLED.");
    std::optional<Notification> ready;
    const std::string failure = guard::error_of([&] {
        if (!client_ready_) {
            logger()->error("MoodAnalyzer: Cannot run automatic check, client not initialized.");
            log::print_line("DEBUG: Aborting automatic check because AI client is not initialized.");
            return;
        }
        // What the month's entry is stored on: the file as the check found the month without one.
        const SummariesSeen seen = look_at_summaries(surroundings_.summary_file);
        // One snapshot of the diary for the due months and the counts alike.
        const std::shared_ptr<const notes::Tree> tree = note_manager->get_all_notes_structured();
        const auto due = unsummarized_in(*tree);
        if (due.empty()) {
            logger()->info("MoodAnalyzer: No unsummarized months to process.");
            log::print_line("DEBUG: No unsummarized months found. Exiting check.");
            return;
        }
        const auto [year, month] = due.front();
        const SummariesRecord record = _load_summaries_data(surroundings_.summary_file);
        const ordered_json& metadata = record["_metadata"];
        if (metadata.is_object() && metadata.contains("last_automatic_generation_utc")) {
            const ordered_json& last = metadata["last_automatic_generation_utc"];
            // With a stored date of 2 May the check skips on 2 May and runs again on 3 May; a
            // later stored date blocks until it has passed. A value that cannot be read as a date
            // does not block.
            if (const auto stored = stored_date(last); stored && surroundings_.today_local() <= *stored) {
                logger()->info("MoodAnalyzer: Automatic generation for today already ran at {}. Skipping.",
                               text::for_log(last.get<std::string>(), {}, 80));
                log::print_line("DEBUG: Automatic generation for today already ran. Skipping.");
                return;
            }
        }
        const std::string month_name = month_label("%B %Y", year, month);
        log::print_line("DEBUG: Found unsummarized month: " + month_name + ". Starting generation process.");
        feedback_handle().speak_notice(
            text::format_braces(_("Orvane is preparing a new mood summary for {month}..."), {{"month", month_name}}));
        feedback_handle().play("info.wav");
        const MoodCounts counts = notes::mood_counts_in(*tree, year, month);
        if (counts.empty()) {
            logger()->warn("MoodAnalyzer: Skipping {} as it has no mood data.", month_name);
            log::print_line("DEBUG: Skipping " + month_name + " due to no mood data.");
            // Marks the month as handled so the next check moves on to another one. No generation
            // time is passed, so today's run is not used up.
            store_month(month_key(year, month), NO_DATA, std::nullopt, seen, surroundings_.summary_file);
            return;
        }
        const std::string previous = _find_most_recent_summary_before(year, month);
        // Runs on the calling thread despite its name, so the check blocks until the service
        // answers or the request times out.
        ready = _generate_summary_worker(year, month, counts, previous);
    });
    if (!failure.empty()) logger()->error("MoodAnalyzer: The automatic check failed: {}", failure);
    return ready;
}

// Sends the messages in one POST and returns the first choice's text. Each failure is thrown as a
// runtime_error whose text ends up in the log through the worker's guard.
std::string MoodAnalyzer::ask(const std::vector<ChatMessage>& messages) const {
    ordered_json body{{"model", MODEL_NAME}, {"messages", ordered_json::array()}};
    for (const ChatMessage& m : messages) body["messages"].push_back({{"role", m.role}, {"content", m.content}});
    const Service& service = surroundings_.service;
    http::Request request;
    request.url = service.base_url + CHAT_PATH;
    request.headers = {{"Authorization", "Bearer " + service.api_key}, {"Content-Type", "application/json"}};
    request.timeout = service.timeout;
    request.max_body_bytes = MAX_ANSWER_BYTES;
    request.https_only = true;
    const http::Response response = http::post(request, json::dump(body, json::Layout::compact()));
    if (!response.answered()) {
        // A timeout gets its own message, with the limit cut to whole seconds: 1500 ms reads as 1
        // s.
        if (response.failure == http::Failure::timeout)
            throw std::runtime_error("the chat service did not answer within " +
                                     std::to_string(service.timeout.count() / 1000) + " s");
        throw std::runtime_error("the chat service could not be reached: " + http::outside_text(response.error, request));
    }
    if (!response.ok())
        throw std::runtime_error("the chat service answered with status " + std::to_string(response.status) + ": " +
                                 http::outside_text(response.body, request));
    const auto answer = json::parse_outside(response.body);
    if (!answer || !answer->is_object()) throw std::runtime_error("the chat service's answer is not a JSON object");
    const auto choices = answer->find("choices");
    if (choices == answer->end() || !choices->is_array() || choices->empty())
        throw std::runtime_error("the chat service's answer holds no choices");
    const ordered_json& first = choices->front();
    // The order matters: each test makes the next subscript valid, since reading an absent key
    // from a const JSON object is undefined.
    if (!first.is_object() || !first.contains("message") || !first["message"].is_object() ||
        !first["message"].contains("content") || !first["message"]["content"].is_string())
        throw std::runtime_error("the chat service's first choice holds no message content");
    std::string content = first["message"]["content"].get<std::string>();
    // Blanks, or characters that take no room, are no summary: stored, the month would count as
    // summarised and never be asked again.
    if (!text::has_visible(content))
        throw std::runtime_error("the chat service's first choice holds an empty message content");
    return content;
}

// Asks for the summary, stores it and only then builds the notification. Exceptions from the
// request or the store are caught inside, so the caller sees an empty result.
std::optional<Notification> MoodAnalyzer::_generate_summary_worker(int year, int month,
                                                                   const MoodCounts& current_mood_data,
                                                                   const std::string& previous_summary) {
    // The name comes from the surroundings when they supply a function for it, otherwise from the
    // configuration.
    const std::string user = surroundings_.user_name ? surroundings_.user_name() : config::get_user_name();
    const std::vector<ChatMessage> messages{{"system", _get_system_instruction(user)},
                                            {"user", _build_user_prompt(current_mood_data, previous_summary)}};
    const std::string key = month_key(year, month);
    log::print_line("");
    log::print_line("--- WORKER THREAD FOR " + key + " STARTED ---");
    std::optional<Notification> ready;
    // The service may take a minute, in which another copy of the program may store this month.
    const SummariesSeen seen = look_at_summaries(surroundings_.summary_file);
    const std::string failure = guard::error_of([&] {
        log::print_line("DEBUG: Calling " + http::redact(surroundings_.service.base_url + CHAT_PATH) + " with model " +
                        MODEL_NAME + ".");
        const std::string summary = ask(messages);
        log::print_line("DEBUG: API call successful. Extracting content.");
        log::print_line("DEBUG: Summary received: " + text::for_log(summary, {surroundings_.service.api_key}, 100) +
                        "...");
        // A summary that is not on disk is not ready: the month stays due and nobody is told otherwise;
        // one stored elsewhere meanwhile was announced there.
        const store::ActResult stored =
            store_month(key, summary, time_text(surroundings_.now_utc()), seen, surroundings_.summary_file);
        if (!stored.done()) {
            // Ends only the guarded step: `ready` stays empty and `failure` too, so no error
            // banner is printed.
            if (stored.outcome == store::Outcome::changed) return;
            logger()->error("MoodAnalyzer: The summary for {} could not be stored; no notification is sent.", key);
            // The file that changed elsewhere was said as it was found.
            if (stored.outcome != store::Outcome::unreadable) {
                feedback_handle().speak_notice(text::format_braces(
                    _("The mood summary for {month} could not be saved. It will be made again at the next start."),
                    {{"month", month_label("%B %Y", year, month)}}));
                feedback_handle().play("error.wav");
            }
            return;
        }
        log::print_line("DEBUG: Saved summary for " + key + " and updated metadata.");
        // Reached only after the store reported done. The message names the month without its
        // year, unlike the notices, which use "%B %Y".
        ready = Notification{_("New Mood Summary Ready!"),
                             text::format_braces(_("Hi {user}, your summary for {month} is ready to view in Orvane."),
                                                 {{"user", user}, {"month", month_label("%B", year, month)}})};
        log::print_line("DEBUG: Notification callback sent to UI thread.");
    });
    if (!failure.empty()) {
        banner_failure(year, month);
        logger()->error("MoodAnalyzer: Automatic generation failed for {}: {}", key, failure);
        // An exception after `ready` was set, from the trace line below it for instance, would
        // otherwise return a notification along with a logged failure.
        ready.reset();
    }
    return ready;
}

}  // namespace orvane::mood_analyzer
