// Translation and languages, the time locale, countries, date and time formats, moods and
// the reminder texts.
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>

#include "common/fileio.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "config/catalog.h"
#include "config/config.h"
#include "config/config_internal.h"
#include "config/texts.h"

namespace fs = std::filesystem;

namespace orvane::config {
namespace {

using detail::logger;

// Each guarded value is replaced whole through a pointer or string assignment, so readers hold the
// lock just long enough to copy. The mutex is not recursive and _() takes it, so nothing may be
// translated while it is held.
std::mutex g_mutex;  // guards the swappable state below
std::shared_ptr<const Translation> g_translation = std::make_shared<Translation>();
std::string g_active_language = "en";  // the language of g_translation
std::shared_ptr<const OrderedMap<NameSource>> g_languages = std::make_shared<OrderedMap<NameSource>>();

struct TimeLocale {
    std::string name;  // empty: the "C" locale
    locale_t handle = nullptr;
    ~TimeLocale() {
        if (handle) freelocale(handle);
    }
};
// Null until a time-locale switch succeeds; formatting then uses the "C" locale. A formatter keeps
// its own reference, so a switch on another thread cannot free the handle in the middle of a call.
std::shared_ptr<const TimeLocale> g_time_locale;

std::function<std::time_t()> g_clock = [] { return std::time(nullptr); };

// Each catalogue file is parsed once until the language table is rebuilt; a damaged one is
// remembered as such.
std::mutex g_catalog_mutex;
// A failed file gets an entry too, with its reason, so later loads report the same failure without
// reading the file or logging the warning again.
struct KnownCatalog {
    std::shared_ptr<const Catalog> catalog;  // null when damaged or unreadable
    std::string failure;
};
// Keyed by file and not by language code, so the "pt" catalogue read as a fallback of "pt_BR" also
// serves "pt" itself.
std::map<fs::path, KnownCatalog> g_catalogs;

// This table and those below it are filled by setup_languages_and_tables and read without a lock.
// Set-up must therefore have finished before other threads use them, and running it again changes
// what the references handed out by the accessors show.
OrderedMap<std::vector<std::string>> g_locale_map;
OrderedMap<NameSource> g_countries;
OrderedMap<std::string> g_api_countries;
OrderedMap<std::string> g_timezones;
OrderedMap<FormatOption> g_date_options;
OrderedMap<FormatOption> g_time_options;
// Fixed at set-up from the format keys stored then; a later change of key shows in
// get_active_date_format and get_active_time_format, not here.
std::string g_date_format_string;
std::string g_time_format_string;
std::vector<std::string> g_notification_texts;
std::vector<std::string> g_advanced_texts;

// The copied pointer keeps the catalogues alive, so the lookup itself runs outside the lock and is
// unaffected by a switch made meanwhile.
std::shared_ptr<const Translation> current_translation() {
    std::lock_guard lock(g_mutex);
    return g_translation;
}

std::shared_ptr<const TimeLocale> current_locale() {
    std::lock_guard lock(g_mutex);
    return g_time_locale;
}

// The translation pointer is always set, even when nothing was found. A failure does not mean an
// empty chain: with "pt_BR" damaged and "pt" good, the chain holds "pt" and the failure tells of
// "pt_BR".
struct CatalogLoad {
    std::shared_ptr<const Translation> translation;
    bool vanished = false;  // a file found by the search was gone when opened
    std::string failure;    // why a catalogue found could not be used; empty when none failed
};

// The catalogue of one code and its fallbacks; the pass-through translation when none.
CatalogLoad load_catalog(const std::string& code) {
    // Reports problems in the result instead of throwing, which leaves the decision to the caller:
    // set_language goes on with whatever was loaded, set_global_language refuses.
    CatalogLoad result;
    auto t = std::make_shared<Translation>();
    result.translation = t;
    // The code becomes a folder name below, so one that is not a plain name ends here with an
    // empty chain and no failure. Each expanded form is checked again for the same reason.
    if (!text::is_plain_name(code)) return result;
    fs::path dir = LOCALE_DIR.get();
    for (const std::string& form : expand_language(code)) {
        if (!text::is_plain_name(form)) continue;
        fs::path file = dir / form / "LC_MESSAGES" / (APP_NAME + ".mo");
        std::error_code ec;
        // An error while checking counts as "not there", and the search goes on with the next,
        // less specific form.
        if (!fs::exists(file, ec)) continue;
        // Held across reading and parsing, so two threads asking for the same file cannot both
        // parse it. It is released at the end of each round of the loop.
        std::lock_guard lock(g_catalog_mutex);
        auto cached = g_catalogs.find(file);
        if (cached != g_catalogs.end()) {
            if (cached->second.catalog) t->chain.push_back(cached->second.catalog);
            else if (result.failure.empty()) result.failure = cached->second.failure;
            continue;
        }
        auto read = fileio::read_file(file);
        if (read.status == fileio::ReadStatus::missing) {
            // The file went away between the check and the read. Nothing is cached, so a later
            // load looks again, and activate drops whatever the chain already holds.
            result.vanished = true;
            return result;
        }
        KnownCatalog known;
        if (!read.ok()) {
            known.failure = "the translation file of '" + form + "' cannot be read: " + read.error;
            logger()->warn("Could not read the catalogue {} for language '{}': {}. Texts stay untranslated.",
                           file.string(), code, read.error);
        } else {
            try {
                known.catalog = std::make_shared<const Catalog>(Catalog::parse(read.data));
            } catch (const CatalogError& e) {
                known.failure = "the translation file of '" + form + "' is damaged: " + e.what();
                logger()->warn("The catalogue {} for language '{}' is damaged: {}. Texts stay untranslated.",
                               file.string(), code, e.what());
            }
        }
        // The first failure is the one kept, which is that of the most specific form.
        if (known.catalog) t->chain.push_back(known.catalog);
        else if (result.failure.empty()) result.failure = known.failure;
        // Must come last, because the move empties the entry that the lines above still read.
        g_catalogs[file] = std::move(known);
    }
    return result;
}

// Makes a loaded catalogue the current translation; a file that vanished while it was being
// opened gives the pass-through translation.
void activate(const CatalogLoad& load, const std::string& code) {
    std::shared_ptr<const Translation> translation = load.translation;
    if (load.vanished) {
        logger()->warn("Translation file for '{}' not found in {}. Using the untranslated texts.", code,
                       LOCALE_DIR.get().string());
        translation = std::make_shared<Translation>();
    }
    // Translation and language code change under one lock, so they are replaced as a pair. The
    // warning above is logged before the lock is taken.
    std::lock_guard lock(g_mutex);
    g_translation = translation;
    g_active_language = code;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += "'" + names[i] + "'";
    }
    return out + "]";
}

// Returns two lists of equal length, where the key at an index belongs to the text at that index.
// On 5 March 2024 the "iso" entry, untranslated, reads "International (YYYY-MM-DD) - Example:
// 2024-03-05".
std::pair<std::vector<std::string>, std::vector<std::string>> formatted_options(const OrderedMap<FormatOption>& table) {
    // Read once, so that all examples show the same moment.
    std::time_t now = g_clock();
    std::vector<std::string> display, keys;
    for (const auto& [key, opt] : table) keys.push_back(key);
    for (const auto& [key, opt] : table) {
        try {
            // An example is written as the texts that use its pattern write it.
            display.push_back(opt.label + " - " + _("Example:") + " " + format_time_of_day(opt.pattern, now));
        } catch (...) {
            // The failed text was never appended, so this one takes its place and the two lists
            // stay aligned.
            display.push_back(opt.label + " - (" + _("Invalid Format") + ")");
        }
    }
    return {display, keys};
}

// Keeps the English text and translates it at each call, so names in tables built once still
// follow later language switches.
NameSource translated_name(std::string english) {
    return [english = std::move(english)] { return _(english); };
}

}  // namespace

// ---- translation ----------------------------------------------------------------------------
std::string _(const std::string& text) { return current_translation()->lookup(text); }

TranslateFn get_translation_func() {
    auto t = current_translation();
    return [t](const std::string& text) { return t->lookup(text); };
}

// Hands out a copy, so a caller can loop over it while refresh_available_languages replaces the
// table.
OrderedMap<NameSource> SUPPORTED_LANGUAGES() {
    std::lock_guard lock(g_mutex);
    return *g_languages;
}

const OrderedMap<std::vector<std::string>>& LANGUAGE_TO_LOCALE_MAP() { return g_locale_map; }

void refresh_available_languages() {
    // Packs may have been installed again or removed since: their catalogues are read anew.
    {
        std::lock_guard lock(g_catalog_mutex);
        // Translations in use keep their own references to the parsed catalogues, so clearing the
        // cache does not disturb them.
        g_catalogs.clear();
    }
    auto map = std::make_shared<OrderedMap<NameSource>>();
    // These two are listed first and exist even without a language folder. A folder with the same
    // code replaces the name but keeps the position.
    map->emplace_back("en", translated_name("English"));
    map->emplace_back("id", translated_name("Indonesian"));
    fs::path dir = LOCALE_DIR.get();
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        try {
            for (const auto& entry : fs::directory_iterator(dir)) {
                std::error_code e2;
                if (!entry.is_directory(e2)) continue;
                std::string code = entry.path().filename().string();
                // The folder name serves as the display name unless metadata.json gives a "name".
                // A missing metadata file is normal and is not logged; an unreadable or malformed
                // one gets a warning, and the language is still listed.
                std::string display = code;
                fs::path meta = entry.path() / "metadata.json";
                auto read = fileio::read_file(meta);
                if (read.status == fileio::ReadStatus::unreadable) {
                    logger()->warn("Failed to read metadata for {}: {}", code, read.error);
                } else if (read.ok()) {
                    auto parsed = json::parse(read.data);
                    if (!parsed) logger()->warn("Failed to read metadata for {}: not valid JSON", code);
                    else if (!parsed->is_object()) logger()->warn("Failed to read metadata for {}: not a JSON object", code);
                    else if (auto it = parsed->find("name"); it != parsed->end())
                        display = it->is_string() ? it->get<std::string>() : it->dump();
                }
                NameSource source = [display] { return display; };
                bool replaced = false;
                for (auto& [k, v] : *map)
                    if (k == code) {
                        v = source;
                        replaced = true;
                    }
                if (!replaced) map->emplace_back(code, source);
            }
        } catch (const fs::filesystem_error& e) {
            logger()->warn("Could not list the language folder {}: {}", dir.string(), e.what());
        }
    }
    // Taken only now, when the new table is complete, so readers are not held up by the file reads
    // above and see either the old list or the new one.
    std::lock_guard lock(g_mutex);
    g_languages = map;
}

bool _set_system_locale(const std::string& lang_code) {
    std::vector<std::string> candidates{lang_code};
    // A language without an entry in the map is tried under its own code. For "id" the names are
    // tried from "id_ID.UTF-8" to "id", and the first one the system accepts wins.
    if (auto found = lookup(g_locale_map, lang_code)) candidates = *found;
    for (const std::string& name : candidates) {
        // Creates a separate locale object with only the time category taken from this name; the
        // process-wide locale is not touched.
        locale_t h = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
        if (!h) continue;
        auto loc = std::make_shared<TimeLocale>();
        loc->name = name;
        // From here the object owns the handle and frees it when its last holder lets go.
        loc->handle = h;
        {
            std::lock_guard lock(g_mutex);
            g_time_locale = loc;
        }
        logger()->info("Successfully set LC_TIME to {} for language {}.", name, lang_code);
        return true;
    }
    // The time locale is held per program, not per process, so a refusal leaves the previous
    // one in place and there is nothing to restore.
    logger()->warn("Could not set a suitable LC_TIME locale for language {} from options: {}. Dates may not "
                   "localize correctly.",
                   lang_code, quoted_list(candidates));
    return false;
}

std::string current_time_locale() {
    auto loc = current_locale();
    return loc ? loc->name : std::string();
}

namespace {

// strftime_l returns 0 both when the buffer is too small and when the output is truly empty, and
// the two cannot be told apart. The buffer therefore grows fourfold from 256 up to 262144 bytes
// over six tries, after which the result is taken as empty.
std::string format_under(locale_t use, const std::string& pattern, const std::tm& tm) {
    if (pattern.empty()) return {};
    std::string buf(256, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        size_t n = strftime_l(buf.data(), buf.size(), pattern.c_str(), &tm, use);
        if (n > 0) {
            buf.resize(n);
            return buf;
        }
        buf.assign(buf.size() * 4, '\0');
    }
    return {};  // a pattern whose output is empty
}

// The time locale of the language, or C when none was set.
std::pair<std::shared_ptr<const TimeLocale>, locale_t> locale_in_use() {
    // Created once, at the first call, and kept for the life of the program, so it needs no owner
    // in the returned pair.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    auto loc = current_locale();
    // The owner travels with the raw handle; the caller must keep the pair for as long as it uses
    // the handle.
    return {loc, loc && loc->handle ? loc->handle : c_locale};
}

// The pattern with its 12-hour hours as 24-hour ones and its AM/PM marks (with the blank
// before them) left out.
std::string as_24_hour(const std::string& pattern) {
    // Examples: "%I:%M %p" becomes "%H:%M", "%-I" becomes "%-H", and "%p %I" becomes "%H".
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Ordinary characters, and a lone percent sign at the very end, are copied as they are.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        // Skips flags and width to find the conversion letter. The flags are carried over to the
        // 24-hour form, so padding stays as the pattern asked.
        size_t end = pattern.find_first_not_of("_-0^#123456789", i + 1);
        if (end == std::string::npos) {
            out += pattern.substr(i);
            break;
        }
        const std::string flags = pattern.substr(i + 1, end - i - 1);
        switch (pattern[end]) {
            case 'I': out += "%" + flags + "H"; break;
            case 'l': out += "%" + flags + "k"; break;
            case 'r': out += "%H:%M:%S"; break;
            case 'p':
            case 'P':
                // One blank goes with the mark: the one before it or, when the mark opens the
                // pattern, the one after it. Otherwise the text would start or end with a stray
                // space.
                if (!out.empty() && out.back() == ' ') out.pop_back();
                else if (out.empty() && end + 1 < pattern.size() && pattern[end + 1] == ' ') ++end;
                break;
            // Copied whole, "%%" included, so in "%%I" the letter stays plain text and is not
            // taken for an hour.
            default: out += pattern.substr(i, end - i + 1);
        }
        // Steps over the whole conversion; the loop's own increment then moves to the character
        // after it.
        i = end;
    }
    return out;
}

}  // namespace

std::string format_time(const std::string& pattern, const std::tm& tm) {
    // The temporary pair lives until the end of this full expression, which keeps the locale alive
    // during the call.
    return format_under(locale_in_use().second, pattern, tm);
}

std::string format_time_of_day(const std::string& pattern, const std::tm& tm) {
    [[maybe_unused]] const auto [held, use] = locale_in_use();  // held while in use
    // One missing mark is enough to switch to 24-hour time. With 15:30 and "%I:%M %p", a locale
    // without marks would show 03:30; the rewritten pattern gives 15:30.
    const std::string am = nl_langinfo_l(AM_STR, use), pm = nl_langinfo_l(PM_STR, use);
    return format_under(use, am.empty() || pm.empty() ? as_24_hour(pattern) : pattern, tm);
}

namespace {
std::tm local_tm(std::time_t when) {
    std::tm tm{};
    // The reentrant form writes into the local struct, so threads formatting at once do not share
    // a buffer.
    localtime_r(&when, &tm);
    return tm;
}
}  // namespace

std::string format_time(const std::string& pattern, std::time_t when) { return format_time(pattern, local_tm(when)); }

std::string format_time_of_day(const std::string& pattern, std::time_t when) {
    return format_time_of_day(pattern, local_tm(when));
}

namespace {

std::string supported_or_english(const std::string& requested) {
    // Only an exact match with a listed code counts; "pt_BR" is not accepted because "pt" is
    // listed.
    for (const auto& [k, v] : SUPPORTED_LANGUAGES())
        if (k == requested) return requested;
    logger()->warn("Unsupported language: {}. Falling back to English.", requested);
    return "en";
}

// The shared last part of both switches. The catalogue is loaded beforehand, so no failure to read
// it can stop the switch halfway. The current language is not skipped, which lets a reinstalled
// pack take effect.
TranslateFn switch_language(const std::string& code, const CatalogLoad& load) {
    if (code == current_language.get())
        logger()->info("Language '{}' is already the current language; loading it again.", code);
    // Assigned before the automatic save below, so that the save writes the new code.
    current_language = code;
    logger()->info("Successfully loaded translation for language '{}'.", code);
    activate(load, code);
    // The result is not needed: when no locale is accepted, the texts still switch and dates keep
    // the previous time locale.
    _set_system_locale(code);
    detail::save_config_automatic();
    set_country(current_country_code);
    return get_translation_func();
}

}  // namespace

// A damaged catalogue does not stop this path: the language is switched and the missing texts stay
// untranslated.
TranslateFn set_language(const std::string& requested) {
    const std::string code = supported_or_english(requested);
    return switch_language(code, load_catalog(code));
}

TranslateFn set_global_language(const std::string& lang_code) {
    const std::string code = supported_or_english(lang_code);
    // Loaded before anything is stored, so a bad catalogue is found while the old language is
    // still fully in effect. The same result is activated at the end, without a second load.
    const CatalogLoad load = load_catalog(code);
    // The user chose this language: a pack whose catalogue cannot be used is refused before
    // anything changes, rather than switched to with its texts left in English.
    if (code == lang_code && !load.failure.empty()) throw CatalogError(load.failure);
    // Stored first: a language not kept is not switched to either.
    const store::ActResult stored = change_settings([&] { current_language = code; });
    // By now change_settings has put the old value back, so throwing leaves the setting and the
    // texts on the old language.
    if (!stored.done()) throw SettingsNotSaved(stored.error.empty() ? "the settings could not be saved" : stored.error);
    return switch_language(code, load);
}

std::string active_language() {
    std::lock_guard lock(g_mutex);
    return g_active_language;
}

// ---- countries ---------------------------------------------------------------------------------
const OrderedMap<NameSource>& SUPPORTED_COUNTRIES() { return g_countries; }
const OrderedMap<std::string>& API_COUNTRY_MAPPING() { return g_api_countries; }
const OrderedMap<std::string>& country_timezones() { return g_timezones; }

void set_country(const std::string& country_code) {
    if (!lookup(g_countries, country_code)) {
        logger()->warn("Unsupported country: {}. No change made to country setting.", country_code);
        return;
    }
    // An unchanged country causes no write of config.ini. A failed save is not reported here, and
    // the new country stays in memory, unlike in set_global_country.
    if (current_country_code.get() != country_code) {
        current_country_code = country_code;
        save_config();
    }
}

bool set_global_country(const std::string& country_code) {
    if (!lookup(g_countries, country_code)) {
        logger()->warn("Unsupported country: {}. No change made to country setting.", country_code);
        // False is kept for a failed write. An unknown code, like the country already set, needs
        // no write.
        return true;
    }
    if (current_country_code.get() == country_code) return true;
    // On failure change_settings restores the old country, so memory and file do not drift apart.
    return change_settings([&] { current_country_code = country_code; }).done();
}

// ---- formats -------------------------------------------------------------------------------------
const OrderedMap<FormatOption>& DATE_FORMAT_OPTIONS() { return g_date_options; }
const OrderedMap<FormatOption>& TIME_FORMAT_OPTIONS() { return g_time_options; }
std::string DATE_FORMAT_STRING() { return g_date_format_string; }
std::string TIME_FORMAT_STRING() { return g_time_format_string; }

std::string get_active_date_format() {
    // A stored key that is not in the table falls back to "long_weekday". That entry comes from
    // set-up, which must have run first.
    if (auto o = lookup(g_date_options, date_format_key.get())) return o->pattern;
    return lookup(g_date_options, std::string("long_weekday"))->pattern;
}

std::string get_active_time_format() {
    if (auto o = lookup(g_time_options, time_format_key.get())) return o->pattern;
    return lookup(g_time_options, std::string("12h_ampm"))->pattern;
}

std::pair<std::vector<std::string>, std::vector<std::string>> get_formatted_date_options() {
    return formatted_options(g_date_options);
}

std::pair<std::vector<std::string>, std::vector<std::string>> get_formatted_time_options() {
    return formatted_options(g_time_options);
}

void set_clock_for_tests(std::function<std::time_t()> now) {
    // An empty function brings the system clock back.
    g_clock = now ? std::move(now) : [] { return std::time(nullptr); };
}

// ---- moods -----------------------------------------------------------------------------------------
OrderedMap<std::string> get_moods() {
    OrderedMap<std::string> moods;
    // Labels are translated at each call, so the list follows the current language; the keys stay
    // the same in every language.
    for (const auto& [key, label] : texts::mood_table()) moods.emplace_back(key, _(label));
    return moods;
}

void set_current_mood(const std::string& mood_key) {
    if (lookup(get_moods(), mood_key)) {
        current_mood = mood_key;
        return;
    }
    logger()->warn("Attempted to set an invalid current mood: {}", mood_key);
    // An unknown key resets the mood to the default instead of keeping the previous one.
    current_mood = "ordinary";
}

// ---- reminder texts ------------------------------------------------------------------------------
const std::vector<std::string>& NOTIFICATION_TEXTS() { return g_notification_texts; }
const std::vector<std::string>& ADVANCED_NOTIFICATION_TEXTS() { return g_advanced_texts; }

// ---- set-up ----------------------------------------------------------------------------------------
void detail::setup_languages_and_tables() {
    // The three United States regions share one API code but have separate time zones in the table
    // below.
    g_api_countries = {{"ID", "ID"}, {"PH", "PH"}, {"KR", "KR"}, {"JP", "JP"}, {"SG", "SG"},
                       {"US_EAST", "US"}, {"US_CENTRAL", "US"}, {"US_PACIFIC", "US"}, {"GB", "GB"}};
    g_locale_map = {{"en", {"en_US.UTF-8", "en_US", "English_United States.1252", "en"}},
                    {"id", {"id_ID.UTF-8", "id_ID", "Indonesian_Indonesia.1252", "id"}}};
    g_timezones = {{"ID", "Asia/Jakarta"},          {"PH", "Asia/Manila"},        {"US_EAST", "America/New_York"},
                   {"US_CENTRAL", "America/Chicago"}, {"US_PACIFIC", "America/Los_Angeles"}, {"GB", "Europe/London"},
                   {"KR", "Asia/Seoul"},            {"JP", "Asia/Tokyo"},         {"SG", "Asia/Singapore"}};
    {
        std::lock_guard lock(g_mutex);
        // Set-up may run again for a fresh state, so a time locale left from before is dropped and
        // "C" applies until the next switch.
        g_time_locale.reset();
    }
    // Also clears the catalogue cache, so it must run before the load below for the files to be
    // read anew.
    refresh_available_languages();
    g_countries.clear();
    for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
             {"ID", "Indonesia"},
             {"PH", "Philippines"},
             {"KR", "South Korea"},
             {"JP", "Japan"},
             {"SG", "Singapore"},
             {"US_EAST", "United States (Eastern)"},
             {"US_CENTRAL", "United States (Central)"},
             {"US_PACIFIC", "United States (Pacific)"},
             {"GB", "United Kingdom"}})
        g_countries.emplace_back(code, translated_name(name));

    // Must precede the tables below, whose labels and texts are translated once, here, and do not
    // follow later switches. The country names above can be built earlier because they are
    // translated when asked for.
    activate(load_catalog(current_language), current_language);

    g_date_options = {{"long_weekday", {_("Long (Weekday, Day Month Year)"), "%A, %d %B %Y"}},
                      {"long", {_("Long (Day Month Year)"), "%d %B %Y"}},
                      {"medium_weekday", {_("Medium (Wkdy, Day Mon Year)"), "%a, %d %b %Y"}},
                      {"medium", {_("Medium (Day Mon Year)"), "%d %b %Y"}},
                      {"short_slashes", {_("Short (DD/MM/YYYY)"), "%d/%m/%Y"}},
                      {"short_dashes", {_("Short (DD-MM-YYYY)"), "%d-%m-%Y"}},
                      {"iso", {_("International (YYYY-MM-DD)"), "%Y-%m-%d"}}};
    g_time_options = {{"12h_ampm_seconds", {_("12-Hour with Seconds"), "%I:%M:%S %p"}},
                      {"12h_ampm", {_("12-Hour"), "%I:%M %p"}},
                      {"24h_seconds", {_("24-Hour with Seconds"), "%H:%M:%S"}},
                      {"24h", {_("24-Hour"), "%H:%M"}}};
    g_notification_texts.clear();
    for (const auto& t : texts::notification_templates()) g_notification_texts.push_back(_(t));
    g_advanced_texts.clear();
    for (const auto& t : texts::advanced_notification_templates()) g_advanced_texts.push_back(_(t));
    // Needs both option tables filled, so it comes after them.
    g_date_format_string = lookup(g_date_options, date_format_key.get())->pattern;
    g_time_format_string = lookup(g_time_options, time_format_key.get())->pattern;
}

}  // namespace orvane::config
