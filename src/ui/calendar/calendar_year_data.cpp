// The held year of calendar days, its background and synchronous loads, the refresh, and
// the events/status line of the selected date.
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "ui/calendar/calendar_logic.h"
#include "ui/calendar/calendar_state.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

}  // namespace

YearOutcome run_year_source(const CalendarFrame::YearSource& source, int year, const std::string& country_code,
                            bool force) {
    YearOutcome out;
    out.error = guard::error_of([&] {
        if (auto days = source(year, country_code, force)) out.days = std::move(days);
    });
    out.failed = !out.error.empty();
    return out;
}

YearFetchTask::YearFetchTask(CalendarFrame::YearSource source, int year, std::string country, bool force)
    : source_(std::move(source)), year_(year), country_(std::move(country)), force_(force),
      result_(promise_.get_future().share()) {}

YearFetchTask::~YearFetchTask() {
    if (ran_.load()) return;
    YearOutcome failed;
    failed.failed = true;
    failed.error = "no thread could be started";
    promise_.set_value(failed);
}

void YearFetchTask::run() {
    if (ran_.exchange(true)) return;
    promise_.set_value(run_year_source(source_, year_, country_, force_));
}

YearOutcome YearFetch::get() const {
    if (task) task->run();
    return result.get();
}

YearFetch begin_year_fetch(CalendarFrame::CalendarState& state, int year, bool force) {
    const std::string country = config::current_country_code.get();
    const auto key = std::make_pair(year, country);
    std::lock_guard lock(state.inflight_mutex);
    // Only fetches still under way are shared; a finished one would keep its year's list
    // alive for the rest of the run.
    std::erase_if(state.inflight,
                  [](const auto& entry) { return entry.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!force) {
        auto it = state.inflight.find(key);
        if (it != state.inflight.end()) return YearFetch{it->second, nullptr};
    }
    auto task = std::make_shared<YearFetchTask>(state.source, year, country, force);
    if (!force) state.inflight[key] = task->result();
    return YearFetch{task->result(), task};
}

std::shared_future<YearOutcome> fetch_year(CalendarFrame::CalendarState& state, int year, bool force) {
    YearFetch fetch = begin_year_fetch(state, year, force);
    // A task whose thread cannot start is dropped with the closure, which fails it.
    if (fetch.task) state.workers.start([task = std::move(fetch.task)] { task->run(); });
    return fetch.result;
}

CalendarOperation::CalendarOperation(CalendarFrame& frame) : state_(frame.calendar_state_) {
    if (state_->operation_depth++ == 0) restart();
}

CalendarOperation::~CalendarOperation() { --state_->operation_depth; }

void CalendarOperation::restart() {
    state_->waited = {};
    state_->years_without_data.clear();
}

// ---- set-up ------------------------------------------------------------------------------------

std::shared_ptr<CalendarFrame::CalendarState> CalendarFrame::make_calendar_state(Services services) {
    auto state = std::make_shared<CalendarState>();
    state->source = services.year_source ? std::move(services.year_source)
                                         : YearSource([](int year, const std::string& country, bool force) {
                                               return holidays::get_holidays_for_year(year, country, force);
                                           });
    if (services.cached_year)
        state->cached = std::move(services.cached_year);
    else if (!services.year_source)
        state->cached = [](int year, const std::string& country) { return holidays::cached_holidays_for_year(year, country); };
    state->browser = services.browser ? std::move(services.browser) : BrowserLauncher([](const std::string& url) {
        return wxLaunchDefaultBrowser(W(url));
    });
    return state;
}

// ---- the held year -------------------------------------------------------------------------------

std::optional<int> CalendarFrame::target_year_for_worker() const { return calendar_state_->target_year; }

bool CalendarFrame::year_data_worker_running() const {
    const auto& running = calendar_state_->latest_load_running;
    return running && running->load();
}

// ---- background load -------------------------------------------------------------------------------

void CalendarFrame::_load_data_for_current_year_threaded(int year_to_load, bool force_refresh,
                                                         std::function<void()> on_finish_callback) {
    auto& state = *calendar_state_;
    // The construction's first load (and a load without completion) announces its year.
    const bool announce_year = !on_finish_callback || !state.first_load_requested;
    state.first_load_requested = true;

    if (year_data_worker_running() && state.target_year == year_to_load && !force_refresh) return;
    state.target_year = year_to_load;
    // A load of a year the cache holds needs no worker. A move finishes here, in the same order;
    // the construction's own load comes through the queue as a worker's would, so that its year
    // is said after the welcome its caller speaks once the window is built.
    if (on_finish_callback && !force_refresh && state.cached) {
        if (auto days = state.cached(year_to_load, config::current_country_code.get())) {
            state.latest_load_running.reset();
            auto finish = [this, days = *days, year_to_load, on_finish_callback, announce_year] {
                CalendarOperation operation(*this);
                _finalize_year_data_load(days, year_to_load, on_finish_callback, announce_year, false);
            };
            if (announce_year) gui::call_after(liveness_token(), finish);
            else finish();
            return;
        }
    }
    auto running = std::make_shared<std::atomic<bool>>(true);
    state.latest_load_running = running;

    auto fetch = begin_year_fetch(state, year_to_load, force_refresh);
    auto token = liveness_token();
    auto finish = [this, year_to_load, on_finish_callback, announce_year](const YearOutcome& out) {
        CalendarOperation operation(*this);
        _finalize_year_data_load(out.days, year_to_load, on_finish_callback, announce_year, out.failed);
    };
    bool started = threads::run_then_on_window(
        state.workers, token,
        [fetch, running, year_to_load] {
            YearOutcome out = fetch.get();
            if (out.failed) logger()->error("Year data worker for {} failed: {}", year_to_load, out.error);
            running->store(false);
            return out;
        },
        finish);
    if (!started) {
        running->store(false);
        YearOutcome out;
        out.failed = true;
        gui::call_after(token, [finish, out] { finish(out); });
    }
}

void CalendarFrame::_finalize_year_data_load(const holidays::YearDays& year_events_list, int loaded_year,
                                             const std::function<void()>& on_finish_callback, bool announce_year,
                                             bool load_failed) {
    _ = config::get_translation_func();
    auto& state = *calendar_state_;
    if (state.target_year != loaded_year) {
        logger()->info("Data for year {} loaded, but view is for {}. Discarding.", loaded_year,
                       state.target_year ? std::to_string(*state.target_year) : "None");
        return;
    }
    if (!load_failed) {
        model_.hold_year(loaded_year, year_events_list);
        if (dates::year_of(current_date()) == loaded_year && announce_year)
            nvda::speak(text::format_braces(_("We are currently in {year}."), {{"year", std::to_string(loaded_year)}}),
                        nvda::Kind::announcement);
    }
    if (on_finish_callback) on_finish_callback();
    say_owed_date();
    if (panel) panel->SetFocus();
}

// ---- synchronous load --------------------------------------------------------------------------------

bool CalendarFrame::_ensure_year_data_loaded_if_needed_sync(int year_to_load) {
    auto held = held_year();
    if (held->year == year_to_load && !held->events->empty()) return true;

    auto& state = *calendar_state_;
    std::optional<CalendarOperation> own_operation;
    if (state.operation_depth == 0) own_operation.emplace(*this);
    auto asked = state.years_without_data.find(year_to_load);
    if (asked != state.years_without_data.end()) return !asked->second;
    logger()->info("Synchronously loading data for year {} for navigation/filter/history check.", year_to_load);

    if (year_to_load < dates::MIN_YEAR || year_to_load > dates::MAX_YEAR) {
        // No calendar has days there; nothing to hold.
        state.years_without_data[year_to_load] = false;
        return true;
    }

    auto future = fetch_year(state, year_to_load, false);
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(sync_load_time_limit);
    const auto left = limit - state.waited;
    const auto began = std::chrono::steady_clock::now();
    bool ready =
        left > std::chrono::steady_clock::duration::zero() && future.wait_for(left) == std::future_status::ready;
    state.waited += std::chrono::steady_clock::now() - began;
    if (!ready) {
        logger()->warn("Calendar days of {} did not arrive within {} ms; going on without them.", year_to_load,
                       sync_load_time_limit.count());
        state.years_without_data[year_to_load] = true;
        if (current_view_mode() == "weekly") _redraw_when_year_arrives(year_to_load);
        return false;
    }
    YearOutcome out = future.get();
    if (out.failed) {
        logger()->error("Synchronous load of {} failed: {}", year_to_load, out.error);
        state.years_without_data[year_to_load] = true;
        return false;
    }
    model_.hold_year(year_to_load, out.days);
    if (out.days->empty()) state.years_without_data[year_to_load] = false;
    return true;
}

// ---- refresh --------------------------------------------------------------------------------------------

void CalendarFrame::refresh_data() { refresh_holiday_data_threaded(); }

void CalendarFrame::refresh_holiday_data_threaded() {
    _ = config::get_translation_func();
    const int year = dates::year_of(current_date());
    nvda::speak(text::format_braces(_("Refreshing data for {year_val}..."), {{"year_val", std::to_string(year)}}));
    _load_data_for_current_year_threaded(year, true, [this] { _finalize_refresh_and_update_display(); });
}

void CalendarFrame::_finalize_refresh_and_update_display() {
    _ = config::get_translation_func();
    model_.move_to_nearest_visible_date();
    update_display_and_speak(false, true);
    nvda::speak(_("Data refresh attempt complete."));
    cal::play_sound("info.wav");
    if (panel) panel->SetFocus();
}

// ---- events/status line ------------------------------------------------------------------------------------

void CalendarFrame::_start_holiday_info_worker(const Date& date_to_check, bool announce_holiday_details_only,
                                               const std::string& sound_to_play_after_details) {
    auto& state = *calendar_state_;
    const int year = dates::year_of(date_to_check);
    // A year not held is waited for by the worker, never by the key press: the date has
    // been spoken already, and the line follows when its year arrives.
    auto held = held_year();
    std::optional<YearFetch> fetch;
    const bool in_sync = held->year == year && !held->events->empty();
    if (!in_sync && year >= dates::MIN_YEAR && year <= dates::MAX_YEAR) fetch = begin_year_fetch(state, year, false);

    auto token = liveness_token();
    const unsigned long long generation = state.info_generation;
    auto deliver = [this, date_to_check, announce_holiday_details_only, sound_to_play_after_details,
                    generation](const DateLookup& lookup) {
        CalendarOperation operation(*this);
        _finalize_holiday_info_update(lookup, date_to_check, announce_holiday_details_only,
                                      sound_to_play_after_details, generation);
    };
    bool started = threads::run_then_on_window(
        state.workers, token,
        [held, fetch, in_sync, year, date_to_check] {
            DateLookup lookup;
            if (in_sync) {
                lookup.result = holidays::check_date_is_holiday(date_to_check, held->events);
            } else {
                logger()->warn("Holiday info worker: Data for {} not in sync. Fetching directly.", year);
                if (fetch) {
                    YearOutcome out = fetch->get();
                    lookup.failed = out.failed;
                    if (out.failed) logger()->error("Holiday info worker failed for {}: {}", year, out.error);
                    else lookup.result = holidays::check_date_is_holiday(date_to_check, out.days);
                }
            }
            return lookup;
        },
        deliver);
    if (!started) logger()->error("The events/status line of {} could not be looked up.", dates::iso_text(date_to_check));
}

void CalendarFrame::_finalize_holiday_info_update(const DateLookup& lookup, const Date& date_to_check,
                                                  bool announce_holiday_details_only, const std::string& sound_to_play,
                                                  unsigned long long generation) {
    _ = config::get_translation_func();
    if (current_date() != date_to_check) return;
    // A failed look-up proves nothing about the date: the line shown stays (an empty one says why).
    if (lookup.failed) {
        const std::string unread = _("The events of this date could not be read.");
        if (holiday_info_text && holiday_info_text->GetLabel().empty()) holiday_info_text->SetLabel(W(unread));
        if (announce_holiday_details_only) {
            nvda::speak(unread);
            cal::play_sound("error.wav");
        }
        return;
    }
    const std::string line = cal::compose_status_line(lookup.result, _);
    // A view that wrote its own summary since keeps its text; what the user asked to hear
    // is still said.
    if (generation == calendar_state_->info_generation) {
        if (holiday_info_text) holiday_info_text->SetLabel(W(line));
        if (panel) panel->Layout();
    }
    if (announce_holiday_details_only) {
        nvda::speak(line);
        if (!sound_to_play.empty()) cal::play_sound(sound_to_play);
    }
}

void CalendarFrame::_redraw_when_year_arrives(int year) {
    if (!calendar_state_->redraw_when_held.insert(year).second) return;
    auto fetch = fetch_year(*calendar_state_, year, false);  // the one under way
    threads::run_then_on_window(
        calendar_state_->workers, liveness_token(), [fetch] { return fetch.get(); },
        [this, year](const YearOutcome& out) {
            calendar_state_->redraw_when_held.erase(year);
            if (out.failed || !out.days || current_view_mode() != "weekly") return;
            const Date start = dates::week_start(current_date());
            if (dates::year_of(start) != year && dates::year_of(dates::plus_days(start, 6)) != year) return;
            CalendarOperation operation(*this);
            model_.hold_year(year, out.days);
            render_weekly_view(false, false);
        });
}

}  // namespace orvane::ui
