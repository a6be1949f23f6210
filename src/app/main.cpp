// Program entry: loads the components in order, asks for the user agreement at the first
// start, and runs the application's main loop.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "app/consent_dialog.h"
#include "app/vars.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "data/holidays.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "feeds/nasa_monitor.h"
#include "feeds/news_watcher.h"
#include "ui/about/feedback_dialog.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/calendar_frame.h"
#include "ui/core/settings_save.h"
#include "ui/core/stop_signals.h"
#include "ui/language/language_manager_dialog.h"
#include "update/filedater.h"

// libcurl links GnuTLS for RTMP, which this program never uses; GnuTLS would set itself up
// on loading all the same (about a mebibyte). GnuTLS asks this hook first; a caller of
// gnutls_global_init() still gets a working library.
extern "C" __attribute__((visibility("default"), used)) int _gnutls_global_init_skip() { return 1; }

namespace orvane {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("__main__"); }

class CalendarApp : public wxApp {
public:
    bool OnInit() override {
        logger()->info("Application OnInit started.");
        config::load_config();
        config::set_language(config::current_language);
        if (config::NASA_MONITOR_ENABLED) nasa_monitor::start_monitoring();
        ui::LanguageManagerDialog::check_for_updates_silently();
        try {
            // Services the window starts may speak before it is built; the welcome comes first.
            nvda::expect_welcome();
            std::string title = config::_("Orvane -") + " v" + vars::APP_VERSION;
            frame = new ui::CalendarFrame(nullptr, title, {}, wait_for_start_up_loads);
            SetTopWindow(frame);
            // The window is gone by the time the loop ends: its visibility is taken as it closes.
            frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
                if (frame) closing_visible = frame->IsShown();
                event.Skip();
            });
            // Only {username} is filled; any other brace stays as written rather than
            // stopping the program.
            std::string welcome =
                text::format_braces(config::WELCOME_MESSAGE_FORMAT.get(), {{"username", config::get_user_name()}});
            if (config::WINDOW_VISIBLE) {
                logger()->info("Starting in VISIBLE mode based on config.");
                frame->Show(true);
                if (config::PLAY_STARTUP_SOUND) sounds::play("start.wav");
                nvda::speak(config::_(welcome), nvda::Kind::announcement);
            } else {
                if (config::PLAY_STARTUP_SOUND) sounds::play("start.wav");
                nvda::speak(config::_(welcome), nvda::Kind::announcement);
                logger()->info("Starting in HIDDEN mode based on config.");
            }
            if (config::incomplete_at_load())
                nvda::speak_notice(config::_("The settings file config.ini was incomplete, perhaps still being "
                                             "written elsewhere. It is kept as it is, and the settings it lacks keep "
                                             "their defaults for now."));
        } catch (...) {
            const std::string error = guard::report(
                logger(), guard::Failure::lines("Fatal error during application initialization:\n",
                                                "Fatal error during application initialization:\nunknown error"));
            wxLogError("%s", wxString::FromUTF8("A critical error occurred: " + error + "\nPlease check logs."));
            return false;
        }
        return true;
    }

    // Left to right: what the toolkit finds for its C locale, which this program never changes
    // (its translations are its own). The toolkit's own answer, asked for by every window,
    // first builds its table of some nine hundred languages: 3 ms of the start.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }

    int OnExit() override {
        logger()->info("Application exiting.");
        nasa_monitor::stop_monitoring();
        if (frame || closing_visible) {
            config::WINDOW_VISIBLE = frame ? frame->IsShown() : *closing_visible;
            config::save_config();
            logger()->info("Saved final window visibility state: {}", config::WINDOW_VISIBLE ? "True" : "False");
        }
        return wxApp::OnExit();
    }

    // Exceptions that reach the event loop are logged; the program goes on.
    bool OnExceptionInMainLoop() override {
        guard::report(logger(),
                      guard::Failure::lines("Unhandled error in the main loop: ", "Unhandled error in the main loop"));
        return true;
    }

    wxWeakRef<ui::CalendarFrame> frame;
    std::optional<bool> closing_visible;
    std::function<void()> wait_for_start_up_loads;
};

// A start from the desktop may come without standard streams; bind them to the null device
// so that nothing the program writes lands in a file it happens to open first.
void bind_missing_std_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

// Temporary files of saves that were killed between their write and their rename.
void remove_stale_temporaries() {
    std::vector<std::filesystem::path> folders{config::APP_DATA_PATH.get(), config::APP_DATA_PATH.get() / "sounds",
                                               config::REMINDERS_DATA_PATH.get()};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(config::REMINDERS_DATA_PATH.get(), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
    for (const auto& folder : folders)
        for (const auto& name : fileio::remove_stale_temporaries(folder))
            logger()->info("Removed the temporary file {} of an interrupted save.", (folder / name).string());
}

void end_process_services() {
    config::wait_for_saves(std::chrono::seconds(2));
    news_watcher::stop_news_watcher();
    holidays::shutdown();
    nvda::shutdown();
    sounds::shutdown();
}

// These run beside the window's building, and are done before its services start: reading the
// holiday cache, installing the built-in sound theme.
void start_up_work() {
    holidays::setup();
    sounds::initialize_sounds();
}

int run_main(int argc, char** argv, threads::WorkerGroup& start_up_loads, threads::WorkerGroup& after_welcome) {
    // The application object exists before the consent dialog: the toolkit allows only one,
    // and its initialisation (OnInit) still runs after the consent step.
    auto* app = new CalendarApp();
    wxApp::SetInstance(app);
    const bool started = wxEntryStart(argc, argv);
    // Begun beside the window's building, they cost it nothing and are still done before its
    // services start. Not sooner: they open OpenSSL's library, and no thread can start while a
    // library opens; the start's own threads (the settings save, the news watcher) waited for it.
    bool loads_begun = false;
    auto begin_start_up_loads = [&] {
        if (!std::exchange(loads_begun, true) && !start_up_loads.start("start-up loads", start_up_work))
            start_up_work();
    };
    // Reading the font configuration is what the window's first text costs: it is read beside the
    // window's building and not waited for. Not sooner: it reads the environment, which the
    // toolkit changes as it starts.
    threads::WorkerGroup font_load{"__main__", "font configuration load", std::chrono::seconds(1)};
    if (started) font_load.start("font configuration load", [] { FcInit(); });
    // Nothing may ask for a holiday before the start-up loads are done: the window waits for them
    // before its services start, the agreement dialog before it shows.
    auto wait_for_start_up_loads = [&] {
        begin_start_up_loads();
        start_up_loads.wait_idle(std::chrono::seconds(10));
    };
    app->wait_for_start_up_loads = wait_for_start_up_loads;
    if (!started) {
        wait_for_start_up_loads();
        logger()->error("The user interface could not be started (is a display available?)");
        return 1;
    }
    ui::close_on_stop_signals(*app, [app] {
        if (app->frame) app->frame->Close(true);
    });
    ui::announce_dialogs_as_dialogs();
    ui::notice_key_presses();
    ui::hold_keys_until_dialogs_are_active();
    ui::choose_radios_by_arrows();
    ui::buttons_click_on_their_mnemonic();
    config::load_config();
    config::set_language(config::current_language);
    if (!config::USER_AGREEMENT_ACCEPTED) {
        wait_for_start_up_loads();
        int result;
        {
            ConsentDialog dialog(nullptr);
            result = dialog.ShowModal();
        }
        if (result != wxID_OK) {
            end_process_services();
            wxEntryCleanup();
            return 0;
        }
        // Accepted for this run all the same; not stored, it is asked for again at the next start.
        ui::save_settings([] { config::USER_AGREEMENT_ACCEPTED = true; }, config::get_translation_func(), {},
                          config::_("The agreement will be asked for again at the next start."));
    }
    news_watcher::start_news_watcher();
    begin_start_up_loads();
    if (!nvda::NVDA_LOADED) logger()->error("NVDA controller DLL could not be loaded. Speech support will be disabled.");
    logger()->info("Starting Orvane application...");
    int code = 0;
    const bool initialised = app->CallOnInit();
    config::save_automatically_in_background(false);
    http::allow_library_load();
    wait_for_start_up_loads();
    if (!initialised) {
        code = 1;
    } else {
        // The audio libraries (some sixty) load once the welcome is said: loaded beside the
        // toolkit's start, they held back its every thread start and mapping. The start sound,
        // asked for before, is decoded and played by the sound worker once the device is open.
        if (!start_up_loads.start("audio device", [] { sounds::open_audio_device(); })) sounds::open_audio_device();
        // After the welcome, and waited for by nothing of the start: an update server that is
        // slow, refuses or cannot be found costs the start nothing. The refresh replaces files
        // only atomically, so an end of the program midway harms nothing.
        if (!after_welcome.start("updater refresh", [] {
                filedater::check_and_update_updater(paths::program_dir() / "Updater.exe",
                                                    paths::program_dir() / "updater.version");
            }))
            logger()->warn("Updater check failed: no thread could be started");
        app->OnRun();
        app->OnExit();
        // A report that went out before its form closed: its answer, or that it went, is said.
        ui::FeedbackDialog::finish_reports(std::chrono::seconds(2));
        after_welcome.wait_idle(std::chrono::seconds(2));
        logger()->info("Orvane application has shut down.");
    }
    end_process_services();
    wxEntryCleanup();
    return code;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
    using namespace orvane;
    bind_missing_std_streams();
    // SDL would take SIGINT and SIGTERM for a quit event nobody reads; the program ends on them
    // through its own close. Set before any thread starts, as SDL reads it from the environment.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    // The toolkit sets this to this value as it starts, while threads already running (speech)
    // read the environment; set before any thread, the toolkit's setting replaces a value in
    // place instead of moving the environment from under a reader.
    setenv("G_FILENAME_ENCODING", "UTF-8", 1);
    try {
        // The network library, with the thirty libraries it brings, is loaded by the first
        // request after the welcome: loaded beside the window's start, it slows it all the same.
        http::defer_library_load();
        config::setup();
        // The start's own saves (a file completed, the language set) need not hold the window.
        config::save_automatically_in_background(true);
        remove_stale_temporaries();
        nvda::setup();
        config::load_config();
        log::get("ui");
        sounds::prepare();
        threads::WorkerGroup start_up_loads{"__main__", "start-up loads", std::chrono::seconds(10)};
        threads::WorkerGroup after_welcome{"__main__", "updater refresh", std::chrono::seconds(2)};
        int code = run_main(argc, argv, start_up_loads, after_welcome);
        // Every service has been stopped within its bound; a network worker still waiting on
        // its time limit must not meet the component state being destroyed, so the process
        // ends here without running static destructors.
        std::fflush(nullptr);
        std::_Exit(code);
    } catch (const std::exception& e) {
        log::get("__main__")->critical("Start-up failed: {}", e.what());
        return 1;
    }
}
