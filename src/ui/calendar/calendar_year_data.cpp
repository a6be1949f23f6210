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
#include "ui/personal_events/personal_event_dialogs.h"

namespace orvane::ui {
namespace {

// Whether the year's days, built when user_events.json last read, give `date` a personal event.
bool holds_personal_event(const holidays::YearDays& days, const Date& date) {
    // A null list counts as having no personal event.
    if (!days) return false;
    // The date is turned into text once, before the loop; entries match only if their date has the
    // same ISO form.
    const std::string text = dates::iso_text(date);
    for (const auto& entry : *days) {
        if (entry.date != text) continue;
        if (entry.primary_source == "personal") return true;
        // A personal event may stand behind another entry of the same date, so the collided events
        // are searched too. Without a match the loop goes on to later entries.
        for (const auto& other : entry.collided_events)
            if (other.source == "personal") return true;
    }
    return false;
}

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

}  // namespace

YearOutcome run_year_source(const CalendarFrame::YearSource& source, int year, const std::string& country_code,
                            bool force) {
    YearOutcome out;
    out.error = guard::error_of([&] {
        // A null result from the source leaves the default empty list in place, so a call that
        // succeeds does not hand out a null pointer.
        if (auto days = source(year, country_code, force)) out.days = std::move(days);
    });
    // The error text alone decides: empty means that the source returned normally.
    out.failed = !out.error.empty();
    return out;
}

// Members are initialised in the order of their declaration, so promise_ has to stay declared
// before result_, which takes its future from it.
YearFetchTask::YearFetchTask(CalendarFrame::YearSource source, int year, std::string country, bool force)
    : source_(std::move(source)), year_(year), country_(std::move(country)), force_(force),
      result_(promise_.get_future().share()) {}

// Setting a failed outcome gives those who wait an ordinary result; a promise destroyed without a
// value would make their get() throw instead.
YearFetchTask::~YearFetchTask() {
    if (ran_.load()) return;
    YearOutcome failed;
    failed.failed = true;
    failed.error = "no thread could be started";
    promise_.set_value(failed);
}

void YearFetchTask::run() {
    // The exchange lets one caller through, since setting the promise twice would throw. A later
    // caller returns at once, perhaps before the fetch has ended, and has to wait on the result.
    if (ran_.exchange(true)) return;
    promise_.set_value(run_year_source(source_, year_, country_, force_));
}

// This can block for as long as the fetch takes, so the callers here run it on workers. Copies of
// a YearFetch share one task, and run() does the work once for all of them.
YearOutcome YearFetch::get() const {
    if (task) task->run();
    return result.get();
}

YearFetch begin_year_fetch(CalendarFrame::CalendarState& state, int year, bool force) {
    // The country is read once, so that the key and the task cannot disagree about it.
    const std::string country = config::current_country_code.get();
    const auto key = std::make_pair(year, country);
    // The lock covers both the search and the insertion; otherwise two threads could each find
    // nothing and fetch the same year twice.
    std::lock_guard lock(state.inflight_mutex);
    // Only fetches still under way are shared; a finished one would keep its year's list
    // alive for the rest of the run.
    std::erase_if(state.inflight,
                  [](const auto& entry) { return entry.second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // A forced fetch does not join one under way, which may bring the older days, and it is not
    // entered for others to join.
    if (!force) {
        auto it = state.inflight.find(key);
        if (it != state.inflight.end()) return YearFetch{it->second, nullptr};
    }
    auto task = std::make_shared<YearFetchTask>(state.source, year, country, force);
    if (!force) state.inflight[key] = task->result();
    // Whoever receives the task has to run it or let it go: others may already wait on its result,
    // and they are answered by run() or by the destructor.
    return YearFetch{task->result(), task};
}

bool year_fetch_under_way(CalendarFrame::CalendarState& state, int year) {
    std::lock_guard lock(state.inflight_mutex);
    auto it = state.inflight.find({year, config::current_country_code.get()});
    // A finished fetch stays in the map until the next begin_year_fetch clears it, so being listed
    // is not enough; the zero wait asks without blocking. Forced fetches are not listed and do not
    // count.
    return it != state.inflight.end() && it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

std::shared_future<YearOutcome> fetch_year(CalendarFrame::CalendarState& state, int year, bool force) {
    YearFetch fetch = begin_year_fetch(state, year, force);
    // A task whose thread cannot start is dropped with the closure, which fails it.
    if (fetch.task) state.workers.start([task = std::move(fetch.task)] { task->run(); });
    return fetch.result;
}

std::optional<holidays::YearDays> CalendarFrame::CalendarState::fetched(int year, const std::string& country) const {
    for (const auto& known : fetched_lately)
        if (known.year == year && known.country == country) return known.days;
    return std::nullopt;
}

std::optional<holidays::YearDays> CalendarFrame::CalendarState::stored(int year, const std::string& country) const {
    // The cache is asked if a function for it is set, and its answer goes before the fetched
    // years.
    if (cached)
        if (auto days = cached(year, country)) return days;
    return fetched(year, country);
}

void CalendarFrame::CalendarState::remember(int year, const std::string& country, const holidays::YearDays& days) {
    // Removing the old entry first keeps each year and country once and moves it to the front.
    // With 2025, 2024 and 2023 remembered for one country, adding 2026 drops 2023, while adding
    // 2024 again gives 2024, 2025, 2023.
    std::erase_if(fetched_lately, [&](const FetchedYear& known) { return known.year == year && known.country == country; });
    fetched_lately.insert(fetched_lately.begin(), FetchedYear{year, country, days});
    if (fetched_lately.size() > kFetchedLately) fetched_lately.resize(kFetchedLately);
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

// Speaks for the latest load alone; an older one may still be running. No flag at all, before the
// first load or after one answered from the stored years, counts as not running.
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
    // Raised after announce_year has read it, so that the very first call still sees it unset.
    state.first_load_requested = true;

    // A second request for the year being loaded ends here without its callback being called,
    // unless it is a forced refresh.
    if (year_data_worker_running() && state.target_year == year_to_load && !force_refresh) return;
    // The completion compares its year with this one: if 2025 is asked for while 2024 loads, the
    // days of 2024 are discarded when they come.
    state.target_year = year_to_load;
    if (force_refresh) state.fetched_lately.clear();
    // A load of a year the cache holds, or one fetched lately, needs no worker. A move finishes
    // here, in the same order; the construction's own load comes through the queue as a
    // worker's would, so that its year is said after the welcome its caller speaks once the
    // window is built.
    if (on_finish_callback && !force_refresh) {
        const auto days = state.stored(year_to_load, config::current_country_code.get());
        // A stored but empty list is not taken as final; the year is fetched again.
        if (days && !(*days)->empty()) {
            // With no flag the year counts as not loading, so the completion below can say an owed
            // date. An older worker keeps its own flag through its shared pointer.
            state.latest_load_running.reset();
            auto finish = [this, days = *days, year_to_load, on_finish_callback, announce_year] {
                _finalize_year_data_load(days, year_to_load, on_finish_callback, announce_year, false);
            };
            if (announce_year) gui::call_after(liveness_token(), finish);
            else finish();
            return;
        }
    }
    // Each load has a flag of its own: an older worker that ends late lowers its own and not that
    // of the newer load.
    auto running = std::make_shared<std::atomic<bool>>(true);
    state.latest_load_running = running;

    auto fetch = begin_year_fetch(state, year_to_load, force_refresh);
    auto token = liveness_token();
    auto finish = [this, year_to_load, on_finish_callback, announce_year](const YearOutcome& out) {
        _finalize_year_data_load(out.days, year_to_load, on_finish_callback, announce_year, out.failed);
    };
    bool started = threads::run_then_on_window(
        state.workers, token,
        [fetch, running, year_to_load] {
            YearOutcome out = fetch.get();
            if (out.failed) logger()->error("Year data worker for {} failed: {}", year_to_load, out.error);
            // Lowered before the outcome goes back to the window, because the completion calls
            // say_owed_date, which stays silent while a load is running.
            running->store(false);
            return out;
        },
        finish);
    // Without a worker the completion still comes, marked as failed, so the callback is not lost.
    // It goes through the queue so that it does not run inside the caller's own call.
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
    // Tested before anything else: an outdated result changes no days, runs no callback and does
    // not move the focus.
    if (state.target_year != loaded_year) {
        logger()->info("Data for year {} loaded, but view is for {}. Discarding.", loaded_year,
                       state.target_year ? std::to_string(*state.target_year) : "None");
        return;
    }
    // A failed load leaves the days held before untouched, but the callback below still runs.
    if (!load_failed) {
        model_.hold_year(loaded_year, year_events_list);
        state.remember(loaded_year, config::current_country_code.get(), year_events_list);
        if (dates::year_of(current_date()) == loaded_year && announce_year)
            nvda::speak(text::format_braces(_("We are currently in {year}."), {{"year", std::to_string(loaded_year)}}),
                        nvda::Kind::announcement);
    }
    // After hold_year, because the refresh callback moves the selection and looks up its events
    // line, and both should meet the new days.
    if (on_finish_callback) on_finish_callback();
    say_owed_date();
    if (panel) panel->SetFocus();
}

// ---- the days known now ---------------------------------------------------------------------------

std::optional<holidays::YearDays> CalendarFrame::known_year_days(int year) const {
    // A year outside the supported range counts as known and empty, so nobody starts a fetch for
    // it.
    if (year < dates::MIN_YEAR || year > dates::MAX_YEAR) return std::make_shared<const holidays::DayList>();
    auto held = held_year();
    // An empty held list does not answer yet: it would hide days that have been stored since for
    // the same year.
    if (held->year == year && !held->events->empty()) return held->events;
    if (auto days = calendar_state_->stored(year, config::current_country_code.get())) return days;
    // A year that gave no days is known as such until a fetch brings more.
    if (held->year == year) return held->events;
    return std::nullopt;
}

// Does not wait for anything despite its name: true means that the days are known now and, within
// the supported years, held; false means that they were asked for in the background.
bool CalendarFrame::_ensure_year_data_loaded_if_needed_sync(int year_to_load) {
    if (year_to_load < dates::MIN_YEAR || year_to_load > dates::MAX_YEAR) return true;  // no calendar has days there
    if (auto days = known_year_days(year_to_load)) {
        auto held = held_year();
        // The lists are compared as shared pointers, not by content, so drawing the same year
        // again does not hold it anew.
        if (held->year != year_to_load || held->events != *days) model_.hold_year(year_to_load, *days);
        return true;
    }
    logger()->info("Data for year {} is not known yet; fetching it in the background.", year_to_load);
    _await_year(year_to_load);
    return false;
}

void CalendarFrame::_await_year(int year) {
    auto& state = *calendar_state_;
    // A year already awaited is not asked for twice, so several keys or redraws lead to one
    // completion.
    if (!state.awaited.insert(year).second) return;
    const std::string country = config::current_country_code.get();
    YearFetch fetch = begin_year_fetch(state, year, false);  // or the one under way
    bool started = threads::run_then_on_window(
        state.workers, liveness_token(), [fetch] { return fetch.get(); },
        [this, year, country](const YearOutcome& out) {
            auto& state = *calendar_state_;
            // Removed before the test of the waiting move below, where an empty set means that
            // this was the last year to come.
            state.awaited.erase(year);
            // A move left waiting goes on once the years asked for have come, if no other key came.
            std::optional<CalendarState::WaitingMove> move = std::exchange(state.waiting_move, std::nullopt);
            // With 2024 and 2025 both awaited, the arrival of 2024 puts the move back and that of
            // 2025 lets it go on. If another key was answered meanwhile, the move is dropped.
            if (move && (move->key != keys_answered || !state.awaited.empty())) {
                if (move->key == keys_answered) state.waiting_move = move;  // other years still coming
                move.reset();
            }
            // The year is no longer awaited at this point, so a later key can ask for it again.
            if (out.failed || !out.days) {
                logger()->error("Calendar days of {} could not be fetched: {}", year, out.error);
                return;
            }
            // The country may have changed during the fetch; these days belong to the former one
            // and must not be shown for the new one.
            if (country != config::current_country_code.get()) return;
            state.remember(year, country, out.days);
            const bool selected_year = dates::year_of(current_date()) == year;
            // The one held slot goes to the year of the selected date; the days of a neighbouring
            // year are found among the remembered ones.
            if (selected_year) model_.hold_year(year, out.days);
            _redraw_view_with_year(year);
            // The line is said if its date is still selected and no other look-up is about to say
            // it.
            if (selected_year && state.line_owed == current_date() && state.line_coming != current_date())
                _start_holiday_info_worker(current_date(), true);
            // The debt ends when its year has come or the selection has left its date; the arrival
            // of some other year leaves it standing.
            if (selected_year || state.line_owed != current_date()) state.line_owed.reset();
            // Last, so that the repeated move finds the new days when it judges the filter.
            if (move) _navigate_by_delta(move->step, true);
        });
    // No completion will come to remove the year, and left in the set it could not be asked for
    // again.
    if (!started) state.awaited.erase(year);
}

void CalendarFrame::_say_line_when_year_comes() {
    auto& state = *calendar_state_;
    // Nothing is owed for a date whose look-up will already say the line; otherwise it would be
    // heard twice.
    if (state.line_coming != current_date()) state.line_owed = current_date();
}

void CalendarFrame::_redraw_view_with_year(int year) {
    const std::string& view = current_view_mode();
    if (view == "weekly") {
        const Date start = dates::week_start(current_date());
        // A week touches at most two years, so its first and last day are enough: one from 29
        // December 2025 to 4 January 2026 is drawn for 2025 and 2026 and no other year.
        if (dates::year_of(start) != year && dates::year_of(dates::plus_days(start, 6)) != year) return;
        render_weekly_view(false, false);
    } else if (view == "yearly") {
        if (dates::year_of(current_date()) != year) return;
        render_yearly_view(false, false);
    } else {
        // The daily view has no lines per day or month to fill; its events line comes from the
        // look-up it started.
        return;
    }
    // What the key said before the days came is said again only when the days changed it.
    auto& state = *calendar_state_;
    // A selected line that read as loading now differs and is spoken; the arrival of the week's
    // other year leaves it equal, and nothing is said.
    if (state.drawn_summary == state.said_summary) return;
    state.said_summary = state.drawn_summary;
    nvda::speak(state.drawn_summary);
}

// ---- refresh --------------------------------------------------------------------------------------------

void CalendarFrame::refresh_data() { refresh_holiday_data_threaded(); }

void CalendarFrame::refresh_holiday_data_threaded() {
    _ = config::get_translation_func();
    const int year = dates::year_of(current_date());
    nvda::speak(text::format_braces(_("Refreshing data for {year_val}..."), {{"year_val", std::to_string(year)}}));
    // Forced, so stored days and a fetch already under way are passed over; the callback reports
    // the end of the refresh.
    _load_data_for_current_year_threaded(year, true, [this] { _finalize_refresh_and_update_display(); });
}

void CalendarFrame::_finalize_refresh_and_update_display() {
    _ = config::get_translation_func();
    // The new days can change what the filter lets through, so the selection is settled before its
    // date and events line are shown.
    model_.move_to_nearest_visible_date();
    update_display_and_speak(false, true);
    // Said after a failed load as well, since the callback runs in both cases.
    nvda::speak(_("Data refresh attempt complete."));
    cal::play_sound("info.wav");
    if (panel) panel->SetFocus();
}

// ---- events/status line ------------------------------------------------------------------------------------

void CalendarFrame::_start_holiday_info_worker(const Date& date_to_check, bool announce_holiday_details_only,
                                               const std::string& sound_to_play_after_details) {
    auto& state = *calendar_state_;
    const int year = dates::year_of(date_to_check);
    // A year not known is waited for by the worker, never by the key press: the date has
    // been spoken already, and the line follows when its year arrives. One that gave no days
    // is asked again.
    std::optional<YearFetch> fetch;
    const auto known = known_year_days(year);
    const bool in_sync = known && !(*known)->empty();
    const holidays::YearDays days = in_sync ? *known : nullptr;
    // This only registers or joins the fetch; the work or the waiting happens in get() on the
    // worker. A year outside the supported range gets no fetch and ends with an empty result that
    // does not count as failed.
    if (!in_sync && year >= dates::MIN_YEAR && year <= dates::MAX_YEAR) fetch = begin_year_fetch(state, year, false);

    auto token = liveness_token();
    // Taken at the start and compared at the end, to notice a view that wrote its own summary in
    // between.
    const unsigned long long generation = state.info_generation;
    const bool says_when_year_comes = announce_holiday_details_only && fetch;
    // Tells speak_date_details and the arrival of the year that this line is already promised.
    if (says_when_year_comes) state.line_coming = date_to_check;
    auto deliver = [this, date_to_check, announce_holiday_details_only, sound_to_play_after_details, generation,
                    says_when_year_comes](const DateLookup& lookup) {
        auto& state = *calendar_state_;
        // A later look-up may have put its own date here: if 2 January was marked after 1 January,
        // the answer for 1 January leaves the mark alone.
        if (says_when_year_comes && state.line_coming == date_to_check) {
            state.line_coming.reset();
            if (state.line_owed == date_to_check) state.line_owed.reset();
        }
        _finalize_holiday_info_update(lookup, date_to_check, announce_holiday_details_only,
                                      sound_to_play_after_details, generation);
    };
    bool started = threads::run_then_on_window(
        state.workers, token,
        [days, fetch, in_sync, year, date_to_check] {
            DateLookup lookup;
            // Asked on the worker, so that looking at the file does not hold up the key press.
            lookup.events_unread = holidays::user_events_file_state() != holidays::EventsFileState::reads;
            if (in_sync) {
                lookup.result = holidays::check_date_is_holiday(date_to_check, days);
                // True when the file cannot be read now but the days still carry a personal event
                // of this date from an earlier reading.
                lookup.events_as_last_read = lookup.events_unread && holds_personal_event(days, date_to_check);
            } else {
                logger()->warn("Holiday info worker: Data for {} not in sync. Fetching directly.", year);
                if (fetch) {
                    YearOutcome out = fetch->get();
                    lookup.failed = out.failed;
                    if (out.failed) logger()->error("Holiday info worker failed for {}: {}", year, out.error);
                    else {
                        lookup.result = holidays::check_date_is_holiday(date_to_check, out.days);
                        lookup.events_as_last_read =
                            lookup.events_unread && holds_personal_event(out.days, date_to_check);
                    }
                }
            }
            return lookup;
        },
        deliver);
    if (started) return;
    // The promise is withdrawn, since no answer will come to clear it and later requests would go
    // on counting on the line.
    if (says_when_year_comes && state.line_coming == date_to_check) state.line_coming.reset();
    logger()->error("The events/status line of {} could not be looked up.", dates::iso_text(date_to_check));
}

void CalendarFrame::_finalize_holiday_info_update(const DateLookup& lookup, const Date& date_to_check,
                                                  bool announce_holiday_details_only, const std::string& sound_to_play,
                                                  unsigned long long generation) {
    _ = config::get_translation_func();
    // The selection moved on while the worker ran, so the answer is neither shown nor spoken.
    if (current_date() != date_to_check) return;
    // A failed look-up proves nothing about the date: the line shown stays (an empty one says why).
    if (lookup.failed) {
        const std::string unread = _("The events of this date could not be read.");
        if (holiday_info_text && holiday_info_text->GetLabel().empty()) holiday_info_text->SetLabelText(W(unread));
        if (announce_holiday_details_only) {
            nvda::speak(unread);
            cal::play_sound("error.wav");
        }
        return;
    }
    std::string line = cal::compose_status_line(lookup.result, _);
    // While the personal events cannot be read, a note follows the line: one text if the days
    // still show such an event as last read, the other if it may be absent.
    if (lookup.events_unread) line += " " + (lookup.events_as_last_read ? events_as_last_read_text(_) : events_left_out_text(_));
    // A view that wrote its own summary since keeps its text; what the user asked to hear
    // is still said.
    if (generation == calendar_state_->info_generation) {
        if (holiday_info_text) holiday_info_text->SetLabelText(W(line));
        if (panel) panel->Layout();
    }
    if (announce_holiday_details_only) {
        nvda::speak(line);
        // The sound follows the spoken line, and an empty name means that there is none.
        if (!sound_to_play.empty()) cal::play_sound(sound_to_play);
    }
}

}  // namespace orvane::ui
