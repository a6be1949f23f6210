#pragma once
// The observatory's data: blocking requests to NASA's public services (picture of the day,
// the whole-Earth picture, a Mars picture, today's near-Earth asteroids, space-weather
// notices, new exoplanets), the image-library search that stands in for a failed picture
// service, and the built-in meteor-shower calendar. Every request turns each failure into one
// log line and an empty result; nothing here speaks, shows or translates. Call the fetchers
// on a worker, never on the GUI thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/date.h"
#include "feeds/nasa_requests.h"

namespace orvane::space_monitor {

// A record as a service sent it, or as a fetcher built it (key order kept).
using Record = nlohmann::ordered_json;
// Why a fetcher's service gave nothing; false when it answered.
using nasa_requests::Failure;
using nasa_requests::Problem;

// One row of the Earth Watch list.
struct SpaceEvent {
    std::string title;
    std::string category;
    std::string date;
    std::string details;
    bool operator==(const SpaceEvent&) const = default;
};

// Where the three services live, the key that stands in for the user's, and how long each
// kind of request may take. Hosts are installation settings; plain http is accepted for the
// loopback address only (tests).
struct Services {
    std::string open_api;
    std::string image_library;
    std::string exoplanet_archive;
    std::string demo_key;
    std::chrono::milliseconds picture_timeout{30000};  // picture of the day, whole-Earth list
    std::chrono::milliseconds search_timeout{60000};   // image-library fallback, asteroids, notices
    std::chrono::milliseconds long_timeout{90000};     // Mars search, exoplanet query
};
Services installation_services();

// What the requests reach outside themselves; an empty member takes the program's own.
struct Environment {
    std::function<Services()> services;                // installation_services
    std::function<dates::Date()> today;                 // the local date
    std::function<std::size_t(std::size_t n)> pick;     // an index below n (uniformly at random)
    std::optional<std::chrono::milliseconds> monitor_interval;  // SPACE_CHECK_INTERVAL_HOURS
};
// Replaces the whole environment; Environment{} gives back the program's own. Any thread.
void set_environment(Environment environment);

// The key sent to the open-API service: the user's own (trimmed), else the demonstration key.
std::string api_key();

// Showing records: a value as text (texts as they are, anything else as JSON); a number with
// exactly `decimals` digits after the point (ties to even, no grouping, whatever the locale);
// the first `n` characters (code points) of a UTF-8 text.
std::string as_text(const Record& value);
std::string fixed_point(double value, int decimals);
std::string first_chars(const std::string& text, std::size_t n);

// ---- the meteor-shower calendar ------------------------------------------------------------
struct MeteorShower {
    const char* name;
    unsigned start_month, start_day, end_month, end_day, peak_month, peak_day;
};
const std::vector<MeteorShower>& METEOR_SHOWERS();
// The showers active on the month and day of `target_date`, in table order.
std::vector<SpaceEvent> get_meteor_shower_for_date(const dates::Date& target_date);

// ---- requests --------------------------------------------------------------------------------
// Today's near-Earth objects, nearest pass first; empty on any failure, and then `failure`
// (when given) tells why.
std::vector<SpaceEvent> fetch_asteroids(Failure* failure = nullptr);
// The miss distance written in an asteroid's details; throws when there is none.
double asteroid_sort_key(const SpaceEvent& event);
// One picture of the image library for `query` (one of the first eleven hits); nothing when
// the search finds none or fails.
std::optional<Record> _fetch_from_ivl(const std::string& query, const std::string& title_prefix = "NASA Archive: ");
// The picture of the day as sent, or the image library's stand-in after a failure.
std::optional<Record> fetch_apod();
// The latest whole-Earth picture (title, caption, url, coords), or the stand-in after a failure.
std::optional<Record> fetch_epic();
// A Mars surface picture (rover, camera, date, url); nothing when there is none.
std::optional<Record> fetch_mars();
// The last five space-weather notices of the last 30 days, newest first; empty on failure,
// and then `failure` (when given) tells why. An answer that is no list is a failure.
Record fetch_donki(Failure* failure = nullptr);
// The archive's answer for the five newest planets as sent; an empty list on failure.
Record fetch_exoplanets();
// Today's active showers, then today's asteroids; `asteroid_failure` tells why there are none.
std::vector<SpaceEvent> get_all_space_events(Failure* asteroid_failure = nullptr);

// ---- the component's own monitor (it only waits; nothing starts it) ------------------------
void start_monitoring();
void stop_monitoring();
bool monitoring();
// SPACE_CHECK_INTERVAL_HOURS as a wait, with a floor of one hour.
std::chrono::milliseconds monitor_interval();

}  // namespace orvane::space_monitor
