/*
 * Collects meteor showers from a built-in table, and asteroids, pictures, space-weather notices
 * and exoplanets from web services. A fetch first reads the service addresses and, where needed,
 * the key and the date; it then requests and checks the JSON inside `guarded`, which turns an
 * exception into a Failure. On a Failure it logs the reason and returns an empty result, or
 * searches the image library for a substitute picture. Date, services, random choice and monitor
 * interval can be replaced through one shared Environment, which is read as a copy under its lock.
 */
#include "feeds/space_monitor.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <random>
#include <stdexcept>

#include "common/http.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "feeds/nasa_requests.h"

namespace orvane::space_monitor {
namespace {

using nasa_requests::for_log;
using nasa_requests::get_json;
using nasa_requests::service_base;

const std::string kAgent = "Orvane-Calendar/1.0";
// The near-Earth-object feed alone names the platform in its agent text.
const std::string kNeoAgent = "Orvane-Calendar/1.0 (Linux; libcurl)";

std::shared_ptr<spdlog::logger> logger() { return log::get("space_monitor"); }

std::mutex g_environment_mutex;
Environment g_environment;

// Hands out a copy, so hooks are called after the lock is released. A hook may therefore call
// set_environment itself without locking up.
Environment environment() {
    std::lock_guard lock(g_environment_mutex);
    return g_environment;
}

Services services() {
    auto from = environment().services;
    return from ? from() : installation_services();
}

dates::Date today() {
    auto from = environment().today;
    return from ? from() : dates::today();
}

// An index below n, uniformly.
std::size_t pick_below(std::size_t n) {
    // The remainder keeps a handed-in choice in range: with n = 4, a pick of 6 gives index 2. n
    // must be at least 1 on both paths; the callers return on an empty list before they get here.
    if (auto pick = environment().pick) return pick(n) % n;
    // The engine is shared by all threads and changes with each draw, so it has a lock of its own,
    // apart from the environment's.
    static std::mutex engine_mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(engine_mutex);
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine);
}

// Takes a flag of whatever JSON kind: null, 0 and empty text, lists or objects are false; another
// number and non-empty text, lists or objects are true.
bool truthy(const Record& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) return false;
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string() || v.is_array() || v.is_object()) return !v.empty();
    return false;
}

// A number sent as a number or as its decimal text.
double number_of(const Record& v, const char* what) {
    if (v.is_number()) return v.get<double>();
    double out = 0;
    if (v.is_string() && text::parse_double(v.get<std::string>(), out)) return out;
    // `what` names the value in the log, since the failure text is all that is left of the place
    // where reading stopped.
    throw std::runtime_error(std::string("could not convert ") + what + " to a number");
}

// A whole number with a comma between groups of three digits.
std::string grouped(double value) {
    std::string digits = fixed_point(value, 0);
    std::string sign;
    // The sign is set apart so that it is not counted as a digit: -123 must not become -,123.
    if (!digits.empty() && digits.front() == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    std::string out = sign;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end are a multiple of three.
        // 1234567 has seven: at i = 1 six are left, at i = 4 three, which gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The image library's search text: UTF-8 bytes, "/" and the unreserved characters kept.
std::string search_encode(const std::string& text) {
    // Everything is encoded first and each "%2F" then turned back, so "a/b" becomes "a%2Fb" and
    // "a/b" again. The comparison relies on percent_encode writing upper-case hex digits.
    std::string encoded = http::percent_encode(text), out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2F") == 0) {
            out += '/';
            // Two steps here and one in the loop head pass over the three characters of "%2F".
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

// The hits of an image-library answer: collection.items, each defaulting when absent.
Record search_hits(const Record& reply) {
    // An absent or null list means "nothing found" and gives an empty list. A value of the wrong
    // kind throws, so that the callers report a failure and not an empty search.
    if (!reply.is_object()) throw std::runtime_error("the answer is not an object");
    const Record collection = reply.contains("collection") ? reply["collection"] : Record::object();
    if (!collection.is_object()) throw std::runtime_error("'collection' is not an object");
    Record items = collection.contains("items") ? collection["items"] : Record::array();
    if (items.is_null() || (items.is_array() && items.empty())) return Record::array();
    if (!items.is_array()) throw std::runtime_error("'items' is not a list");
    return items;
}

// The first metadata entry of a hit; throws when it has none.
const Record& hit_metadata(const Record& hit) {
    // The result refers into `hit`, so the list holding the hit must stay alive while the metadata
    // is used.
    if (!hit.is_object() || !hit.contains("data")) throw std::runtime_error("the hit has no 'data'");
    const Record& data = hit["data"];
    if (!data.is_array() || data.empty()) throw std::runtime_error("the hit's 'data' is empty");
    if (!data[0].is_object()) throw std::runtime_error("the hit's metadata is not an object");
    return data[0];
}

// The address of a hit's first link; empty when it has none.
std::string hit_link(const Record& hit) {
    const Record links = hit.contains("links") ? hit["links"] : Record::array();
    if (links.is_null() || (links.is_array() && links.empty())) return "";
    if (!links.is_array()) throw std::runtime_error("the hit's 'links' is not a list");
    const Record& first = links[0];
    if (!first.is_object() || !first.contains("href")) throw std::runtime_error("the first link has no 'href'");
    // Tested before as_text, which would turn null into the text "null" and pass it on as an
    // address.
    if (first["href"].is_null()) return "";
    return as_text(first["href"]);
}

// Runs `read`; its result, or an empty one with `failure` holding why it threw.
template <class F>
auto guarded(Failure& failure, F&& read) {
    // Begins as the empty value of whatever `read` returns: no picture for an optional, no rows
    // for a vector. For a Record that is null, which is why the fetches returning one hand back an
    // explicit empty list on failure.
    std::invoke_result_t<F&> result{};
    // Cleared first, so that a reason left from an earlier call is not taken for this one's.
    failure = {};
    try {
        result = read();
    } catch (...) {
        // Called inside the handler, while the exception is still the current one.
        failure = nasa_requests::current_failure();
    }
    return result;
}

void tell(Failure* to, const Failure& failure) {
    if (to) *to = failure;
}

threads::ServiceThread& monitor_thread() {
    static threads::ServiceThread thread("space_monitor");
    return thread;
}

}  // namespace

Services installation_services() {
    Services s;
    s.open_api = installation::get(installation::NASA_API_HOST);
    s.image_library = installation::get(installation::NASA_IMAGES_HOST);
    s.exoplanet_archive = installation::get(installation::NASA_EXOPLANET_HOST);
    s.demo_key = installation::get(installation::NASA_DEMO_KEY);
    return s;
}

// Replaces all hooks together, so a field left empty in the new value goes back to its default. A
// fetch that has already read its services keeps using them.
void set_environment(Environment environment) {
    std::lock_guard lock(g_environment_mutex);
    g_environment = std::move(environment);
}

// The user's own key goes first. A setting made of blanks is empty after trimming and leads to the
// demo key.
std::string api_key() {
    const std::string own = text::trim(config::SPACE_API_KEY.get());
    return own.empty() ? services().demo_key : own;
}

// Text comes without quotes and other kinds as JSON, so the text "42" and the number 42 both give
// 42.
std::string as_text(const Record& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Counts characters of UTF-8 text, not bytes. Continuation bytes (10xxxxxx) are passed over, so
// the cut falls before the first byte of the next character and splits none: two characters of
// "añb" are the three bytes of "añ". A shorter text comes back whole.
std::string first_chars(const std::string& s, std::size_t n) {
    std::size_t count = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (count == n) break;
        ++count;
    }
    return s.substr(0, i);
}

std::string fixed_point(double value, int decimals) {
    // The largest double has 309 digits before the point, so 400 characters leave room for a sign,
    // the point and the few decimals used here. to_chars ignores the locale, so the decimal sign
    // is a point on every system.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // Reached when the text does not fit the buffer, for instance with a very large number of
    // decimals.
    if (ec != std::errc()) throw std::runtime_error("number out of range");
    return std::string(buf, end);
}

// ---- meteor showers ------------------------------------------------------------------------------

const std::vector<MeteorShower>& METEOR_SHOWERS() {
    // After the name come the month and day of the start, of the end and of the peak. The first
    // row alone runs across the new year, which get_meteor_shower_for_date handles apart.
    static const std::vector<MeteorShower> table = {
        {"Quadrantids", 12, 28, 1, 12, 1, 3},  {"Lyrids", 4, 14, 4, 30, 4, 22},
        {"Eta Aquariids", 4, 19, 5, 28, 5, 6}, {"Perseids", 7, 17, 8, 24, 8, 12},
        {"Draconids", 10, 6, 10, 10, 10, 8},   {"Orionids", 10, 2, 11, 7, 10, 21},
        {"Leonids", 11, 6, 11, 30, 11, 17},    {"Geminids", 12, 4, 12, 17, 12, 14},
        {"Ursids", 12, 17, 12, 26, 12, 22},
    };
    return table;
}

std::vector<SpaceEvent> get_meteor_shower_for_date(const dates::Date& target_date) {
    const unsigned m = static_cast<unsigned>(target_date.month());
    const unsigned d = static_cast<unsigned>(target_date.day());
    std::vector<SpaceEvent> active;
    for (const auto& row : METEOR_SHOWERS()) {
        bool is_active;
        // A span across the new year is active from its start day on in the start month, up to its
        // end day in the end month, and throughout the months between. For 12/28 to 1/12, 30
        // December passes the first test and 5 January the second, while 20 January passes none.
        if (row.start_month > row.end_month) {
            is_active = (m == row.start_month && d >= row.start_day) || (m == row.end_month && d <= row.end_day) ||
                        m > row.start_month || m < row.end_month;
        } else {
            // Month times 100 plus day puts the dates of a year in order, because a day stays
            // below 100. For the Perseids, 12 August is 812 and lies between 717 and 824.
            const auto key = [](unsigned month, unsigned day) { return month * 100 + day; };
            is_active =
                key(row.start_month, row.start_day) <= key(m, d) && key(m, d) <= key(row.end_month, row.end_day);
        }
        if (!is_active) continue;
        // The peak lasts three days: the day itself and its neighbours. The smaller day is taken
        // from the larger because the values are unsigned and 11 - 12 would wrap around. No peak
        // in the table touches the start or end of a month, so comparing within one month is
        // enough.
        const bool peak = m == row.peak_month && (d > row.peak_day ? d - row.peak_day : row.peak_day - d) <= 1;
        // The tm only carries the month to the name formatter; day 1 exists in every month, and
        // the peak day is put in front separately.
        std::tm tm{};
        tm.tm_year = 0;
        tm.tm_mon = static_cast<int>(row.peak_month) - 1;
        tm.tm_mday = 1;
        active.push_back(SpaceEvent{std::string("Meteor Shower: ") + row.name, "Meteor Shower",
                                    std::to_string(row.peak_day) + " " + config::format_time("%B", tm) + " (Peak)",
                                    peak ? "Peak Activity! \xF0\x9F\x8C\xA0" : "Active phase"});
    }
    return active;
}

// ---- near-Earth asteroids ------------------------------------------------------------------------

double asteroid_sort_key(const SpaceEvent& event) {
    // Reads the miss distance back from the text that fetch_asteroids writes, so both must keep
    // the same wording: "Miss: " before, " km" after, commas between the digits. "Dia: 0.150km.
    // Miss: 1,234,567 km. Speed: ..." gives 1234567. Changing the sentence there without this
    // function makes every asteroid fetch with rows fail.
    const std::string& details = event.details;
    const auto marker = details.find("Miss: ");
    if (marker == std::string::npos) throw std::runtime_error("no miss distance in the details");
    // 6 is the length of "Miss: "; cutting here first also keeps the unit of the diameter out of
    // the search for " km".
    std::string piece = details.substr(marker + 6);
    if (auto next = piece.find("Miss: "); next != std::string::npos) piece.resize(next);
    if (auto km = piece.find(" km"); km != std::string::npos) piece.resize(km);
    piece.erase(std::remove(piece.begin(), piece.end(), ','), piece.end());
    double key = 0;
    if (!text::parse_double(piece, key)) throw std::runtime_error("the miss distance is not a number");
    return key;
}

std::vector<SpaceEvent> fetch_asteroids(Failure* failure_out) {
    // Read once, because the same text serves as start and end of the request and as the key of
    // the day's entry in the answer. A second reading after midnight would look up a day that was
    // not asked for.
    const std::string day = dates::iso_text(today());
    const std::string key = api_key();
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> std::vector<SpaceEvent> {
        const std::string url = service_base(s.open_api) + "/neo/rest/v1/feed?start_date=" + day + "&end_date=" + day +
                                "&api_key=" + http::percent_encode(key);
        const Record reply = get_json(url, s.search_timeout, kNeoAgent);
        if (!reply.is_object()) throw std::runtime_error("the answer is not an object");
        const Record objects = reply.contains("near_earth_objects") ? reply["near_earth_objects"] : Record::object();
        if (!objects.is_object()) throw std::runtime_error("'near_earth_objects' is not an object");
        // A day without an entry is a day without asteroids, not a failure.
        const Record list = objects.contains(day) ? objects[day] : Record::array();
        if (!list.is_array()) throw std::runtime_error("the day's entry is not a list");
        std::vector<SpaceEvent> rows;
        for (const Record& neo : list) {
            // One malformed record throws and gives up the whole list, so the caller gets either
            // every object of the day or a reason, not a silently shortened list.
            if (!neo.is_object()) throw std::runtime_error("an object of the list is not a record");
            const std::string name = neo.contains("name") ? as_text(neo["name"]) : "Unknown";
            const bool hazardous =
                neo.contains("is_potentially_hazardous_asteroid") && truthy(neo["is_potentially_hazardous_asteroid"]);
            const Record& km = neo.at("estimated_diameter").at("kilometers");
            const Record& low = km.at("estimated_diameter_min");
            const Record& high = km.at("estimated_diameter_max");
            if (!low.is_number() || !high.is_number()) throw std::runtime_error("a diameter is not a number");
            const Record& approaches = neo.at("close_approach_data");
            if (!approaches.is_array() || approaches.empty()) throw std::runtime_error("no close approach listed");
            const Record& first = approaches.at(0);
            // Distance and speed are accepted as decimal text as well as numbers, while the
            // diameters above must be numbers.
            const double miss = number_of(first.at("miss_distance").at("kilometers"), "the miss distance");
            const double speed =
                number_of(first.at("relative_velocity").at("kilometers_per_hour"), "the relative velocity");
            // The middle of the estimated range: 0.1 and 0.2 give 0.150 in the text.
            const double diameter = (low.get<double>() + high.get<double>()) / 2;
            rows.push_back(SpaceEvent{"Asteroid (" + name + ")", hazardous ? "Asteroid (Hazardous!)" : "Asteroid", day,
                                      "Dia: " + fixed_point(diameter, 3) + "km. Miss: " + grouped(miss) +
                                          " km. Speed: " + grouped(speed) + " kph. " +
                                          (hazardous ? "\xE2\x9A\xA0\xEF\xB8\x8F HAZARDOUS" : "Safe")});
        }
        std::vector<std::pair<double, SpaceEvent>> keyed;
        // std::move is only a cast here. The row is moved when the pair is built, after the key
        // was read from it, whichever argument is evaluated first.
        for (auto& row : rows) keyed.emplace_back(asteroid_sort_key(row), std::move(row));
        // Nearest first, and objects at equal distance keep the order of the feed. The keys were
        // worked out beforehand, so a details text that cannot be read throws before the sort and
        // not inside a comparison.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<SpaceEvent> sorted;
        for (auto& [k, row] : keyed) sorted.push_back(std::move(row));
        return sorted;
    });
    // Told after a success too, which clears a reason the caller's variable still held.
    tell(failure_out, failure);
    if (!failure) return result;
    // The key goes along to for_log because the failure text may quote the address that contains
    // it.
    logger()->error("NeoWs Fetch Error: {}", for_log(failure.text, {key}));
    return {};
}

// ---- pictures ------------------------------------------------------------------------------------

std::optional<Record> _fetch_from_ivl(const std::string& query, const std::string& title_prefix) {
    // The substitute for fetch_apod and fetch_epic once their own request has failed. A search
    // without hits, or a chosen hit without a link, gives nothing and no log line; a failure is
    // logged and ends here, with no further fallback.
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> std::optional<Record> {
        const std::string url =
            service_base(s.image_library) + "/search?q=" + search_encode(query) + "&media_type=image";
        const Record hits = search_hits(get_json(url, s.search_timeout, kAgent));
        // Must come before the choice, as size() - 1 would wrap around on an empty list. With 3
        // hits the index is below 3, with 40 it is below 11.
        if (hits.empty()) return std::nullopt;
        // One of the first eleven hits.
        const Record& hit = hits[pick_below(std::min<std::size_t>(hits.size() - 1, 10) + 1)];
        const Record& meta = hit_metadata(hit);
        std::string title = "Unknown";
        if (meta.contains("title")) {
            if (!meta["title"].is_string()) throw std::runtime_error("the title is not text");
            title = meta["title"].get<std::string>();
        }
        const std::string link = hit_link(hit);
        if (link.empty()) return std::nullopt;
        Record image = Record::object();
        image["title"] = title_prefix + title;
        image["explanation"] = meta.contains("description") ? meta["description"] : Record("No description.");
        image["caption"] = meta.contains("description_508") ? meta["description_508"] : Record("No caption.");
        image["url"] = link;
        image["hdurl"] = link;
        image["media_type"] = "image";
        // Two pairs that each begin with a text make an object here, {"lat": 0, "lon": 0}, and not
        // a list of lists.
        image["coords"] = Record{{"lat", 0}, {"lon", 0}};
        return image;
    });
    if (!failure) return result;
    logger()->error("IVL Fallback Error ({}): {}", for_log(query), for_log(failure.text));
    return std::nullopt;
}

std::optional<Record> fetch_apod() {
    const std::string key = api_key();
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> std::optional<Record> {
        const std::string url = service_base(s.open_api) + "/planetary/apod?api_key=" + http::percent_encode(key);
        logger()->info("Fetching APOD: {}", for_log(url, {key}));
        return get_json(url, s.picture_timeout, kAgent);
    });
    // Only an exception leads to the substitute. It is logged as a warning, since the user may
    // still get a picture.
    if (!failure) return result;
    logger()->warn("APOD Primary Failed: {}. Switching to Backup.", for_log(failure.text, {key}));
    return _fetch_from_ivl("galaxy nebula user:nasa", "Deep Space Backup: ");
}

std::optional<Record> fetch_epic() {
    const std::string key = api_key();
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> std::optional<Record> {
        const std::string base = service_base(s.open_api);
        const std::string encoded_key = http::percent_encode(key);
        const Record list =
            get_json(base + "/EPIC/api/natural/images?api_key=" + encoded_key, s.picture_timeout, kAgent);
        // No pictures listed is an answer, not a failure: it gives nothing without the substitute
        // search. An entry that cannot be read throws below and does lead to it.
        if (!list.is_array() || list.empty()) return std::nullopt;
        const Record& entry = list[0];
        if (!entry.is_object()) throw std::runtime_error("the first entry is not a record");
        const Record& date = entry.at("date");
        if (!date.is_string()) throw std::runtime_error("the entry's date is not text");
        const std::string date_text = date.get<std::string>();
        // Without a blank, find gives npos and substr keeps the whole text. "A-B-C rest" becomes
        // "A-B-C".
        const std::string day_part = date_text.substr(0, date_text.find(' '));
        std::vector<std::string> pieces;
        // Splits at the dashes and ends after the piece that has none behind it, so "A-B-C" gives
        // three pieces. Further pieces are accepted but not used in the address.
        for (std::size_t from = 0;;) {
            const auto dash = day_part.find('-', from);
            pieces.push_back(day_part.substr(from, dash == std::string::npos ? std::string::npos : dash - from));
            if (dash == std::string::npos) break;
            from = dash + 1;
        }
        if (pieces.size() < 3) throw std::runtime_error("the entry's date has fewer than three parts");
        const std::string image_name = as_text(entry.at("image"));
        // Parts of the answer become parts of the address only encoded.
        const std::string url = base + "/EPIC/archive/natural/" + http::percent_encode(pieces[0]) + "/" +
                                http::percent_encode(pieces[1]) + "/" + http::percent_encode(pieces[2]) + "/png/" +
                                http::percent_encode(image_name) + ".png?api_key=" + encoded_key;
        Record image = Record::object();
        image["title"] = "EPIC Earth: " + date_text;
        image["caption"] = entry.contains("caption") ? entry["caption"] : Record("View of Earth from DSCOVR.");
        // This address contains the key, so it has to pass through for_log with the key before it
        // is written to a log.
        image["url"] = url;
        image["coords"] = entry.contains("centroid_coordinates") ? entry["centroid_coordinates"] : Record::object();
        return image;
    });
    if (!failure) return result;
    logger()->warn("EPIC Primary Failed: {}. Switching to Backup.", for_log(failure.text, {key}));
    return _fetch_from_ivl("earth dscovr whole", "Blue Marble Backup: ");
}

std::optional<Record> fetch_mars() {
    // The search begins with the previous year, so early in a new year it does not depend on the
    // few pictures of that year alone.
    const int year_start = dates::year_of(today()) - 1;
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> std::optional<Record> {
        const std::string url = service_base(s.image_library) +
                                "/search?q=mars%20surface&media_type=image&year_start=" + std::to_string(year_start);
        logger()->info("Fetching Mars Data from IVL: {}", for_log(url));
        const Record hits = search_hits(get_json(url, s.long_timeout, kAgent));
        if (hits.empty()) return std::nullopt;
        // One of the first six results.
        const std::size_t index = hits.size() == 1 ? 0 : pick_below(std::min<std::size_t>(hits.size() - 1, 5) + 1);
        const Record& hit = hits[index];
        const Record& meta = hit_metadata(hit);
        std::string date;
        if (meta.contains("date_created")) {
            if (!meta["date_created"].is_string()) throw std::runtime_error("'date_created' is not text");
            // In an ISO time the first ten characters are the date. Without "date_created" the
            // date stays empty and the picture is still returned.
            date = first_chars(meta["date_created"].get<std::string>(), 10);
        }
        const std::string link = hit_link(hit);
        if (link.empty()) return std::nullopt;
        Record photo = Record::object();
        photo["rover"] = "NASA Archive";
        photo["camera"] = meta.contains("title") ? meta["title"] : Record("Mars Surface");
        photo["date"] = date;
        photo["url"] = link;
        return photo;
    });
    if (!failure) return result;
    logger()->error("Mars IVL Fetch Error: {}", for_log(failure.text));
    return std::nullopt;
}

// ---- lists ---------------------------------------------------------------------------------------

Record fetch_donki(Failure* failure_out) {
    const std::string key = api_key();
    // One reading of the date serves both ends, so the span stays thirty days even if midnight
    // passes meanwhile.
    const dates::Date end = today();
    const std::string end_text = dates::iso_text(end);
    const std::string start_text = dates::iso_text(dates::plus_days(end, -30));
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> Record {
        const std::string url = service_base(s.open_api) + "/DONKI/notifications?startDate=" + start_text +
                                "&endDate=" + end_text + "&type=all&api_key=" + http::percent_encode(key);
        const Record reply = get_json(url, s.search_timeout, kAgent);
        // An error object sent with a success status is no notice of calm weather.
        if (!reply.is_array()) throw std::runtime_error("the answer is not a list");
        Record latest = Record::array();
        // Walks from the back and stops at five, so of seven entries the 7th, 6th, 5th, 4th and
        // 3rd are kept in that order. A shorter list is returned whole, reversed.
        for (auto it = reply.rbegin(); it != reply.rend() && latest.size() < 5; ++it) latest.push_back(*it);
        return latest;
    });
    // The returned list is empty after a failure as well as after quiet weeks; this reason is what
    // tells the two apart.
    tell(failure_out, failure);
    if (!failure) return result;
    logger()->error("DONKI Fetch Error: {}", for_log(failure.text, {key}));
    return Record::array();
}

Record fetch_exoplanets() {
    const Services s = services();
    Failure failure;
    auto result = guarded(failure, [&]() -> Record {
        const std::string base = service_base(s.exoplanet_archive) + "/TAP/sync";
        logger()->info("Fetching Exoplanets: {}", for_log(base));
        // In the query a plus sign stands for a blank. Ordering by name after the year settles
        // which five rows come first when many planets share a year.
        const std::string url =
            base +
            "?query=select+top+5+pl_name,pl_rade,pl_bmasse,pl_orbper,sy_dist,disc_year+from+ps+order+by+disc_year+desc,"
            "pl_name+asc&format=json";
        return get_json(url, s.long_timeout, kAgent);
    });
    if (!failure) return result;
    logger()->error("Exoplanet Fetch Error: {}", for_log(failure.text));
    return Record::array();
}

std::vector<SpaceEvent> get_all_space_events(Failure* asteroid_failure) {
    // The showers come from the table and need no network, so they are there even when the
    // asteroid request fails; `asteroid_failure` then holds the reason.
    std::vector<SpaceEvent> events = get_meteor_shower_for_date(today());
    for (auto& asteroid : fetch_asteroids(asteroid_failure)) events.push_back(std::move(asteroid));
    return events;
}

// ---- the monitor ---------------------------------------------------------------------------------

std::chrono::milliseconds monitor_interval() {
    // A handed-in interval is used as it is, without the limits below, so it can be shorter than
    // an hour.
    if (auto interval = environment().monitor_interval) return *interval;
    // A zero or negative setting would make the passes follow each other without pause.
    const long long hours = std::clamp<long long>(config::SPACE_CHECK_INTERVAL_HOURS.get(), 1, 24LL * 366);
    // A setting of 0 becomes one hour. The upper limit, 8784 hours or one leap year, keeps the
    // conversion to milliseconds far from overflow.
    return std::chrono::hours(hours);
}

void start_monitoring() {
    monitor_thread().start("space_monitor", [](std::stop_token stop) {
        logger()->info("Space Monitor started.");
        // The interval is asked for before each wait, so a changed setting takes effect once the
        // wait under way has ended.
        while (!threads::wait_for_stop(stop, monitor_interval())) {
        }
    });
}

void stop_monitoring() {
    // The stop is requested first, as the thread would otherwise sit out its interval of an hour
    // or more while the join waits at most two seconds.
    monitor_thread().request_stop();
    monitor_thread().join(std::chrono::milliseconds(2000));
}

bool monitoring() { return monitor_thread().running(); }

}  // namespace orvane::space_monitor
