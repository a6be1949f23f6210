// The actions that start and end programs and change system settings: opening an application
// or document, closing an application, the power profile and the volume.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "common/text_format.h"
#include "config/config.h"
#include "platform/programs.h"
#include "routines/actions.h"
#include "routines/environment.h"
#include "routines/routines_internal.h"
#include "routines/variables.h"

namespace orvane::routines {

using detail::for_log;
using detail::logger;
using detail::text_param;

namespace {

// A program asked to end gets this long before it is forced.
constexpr std::chrono::seconds kEndGrace{5};

// What follows the last separator, else a leading drive letter; the whole text otherwise.
std::string base_name(const std::string& command) {
    // Both kinds of slash count, so "C:\tools\app.exe" and "/opt/app.exe" each give "app.exe", and
    // "C:app.exe" loses its drive letter in the next step. A text that ends in a separator gives
    // an empty name.
    const size_t slash = command.find_last_of("/\\");
    if (slash != std::string::npos) return command.substr(slash + 1);
    if (command.size() >= 2 && command[1] == ':') return command.substr(2);
    return command;
}

// The program as the routine's author wrote it, before any value is put in: a value is outside
// text and never named as the program. A command that does not split: its text to the first blank.
std::string program_named(const std::vector<std::string>& words, const std::string& command) {
    if (!words.empty()) return base_name(words.front());
    const size_t start = command.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    // If no blank follows, find_first_of returns npos; the length is then still larger than what
    // is left, and substr stops at the end of the text.
    return base_name(command.substr(start, command.find_first_of(" \t\r\n", start) - start));
}

void speak_open_failure(const std::string& program) {
    detail::feedback_handle().speak_notice(text::format_braces(
        config::get_translation_func()("Failed to open application: {path}"), {{"path", program}}));
}

// An address with a scheme ("https://...", "file://..."), or a file or folder that exists.
bool names_path_or_address(const std::string& target) {
    // Control characters, line breaks and DEL among them, rule a target out before it is looked at
    // as an address or a path.
    if (target.empty() || std::any_of(target.begin(), target.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return false;
    const size_t scheme_end = target.find("://");
    if (scheme_end != std::string::npos && scheme_end > 0 && std::isalpha(static_cast<unsigned char>(target[0])) &&
        target.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") >= scheme_end)
        return true;
    std::error_code ec;
    // The error code keeps a path that cannot be examined from throwing; it counts as not there.
    return std::filesystem::exists(target, ec);
}

// A profile name as the client takes it: never one it would read as an option.
bool plausible_profile(const std::string& id) {
    // The set has no blank and no slash, so "power-saver" passes while "my plan" and "-h" do not.
    // An empty name is ruled out first, which makes reading its first character valid.
    return !id.empty() && id[0] != '-' &&
           id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") == std::string::npos;
}

std::vector<std::string> expanded(std::vector<std::string> words) {
    // Each word is filled in place and the list is not split again: two words stay two, even when
    // the second receives "a b".
    for (auto& word : words) word = process_placeholders(word);
    return words;
}

}  // namespace

std::vector<std::string> command_arguments(const std::string& command) {
    return expanded(platform::split_command(command));
}

// Splits the command, fills each word and starts the result as a program. Only when no such
// program is found may the desktop's opener try it, and only for a single word that is a path or
// an address; a start that failed for another reason is not tried a second way. Each failure after
// a command was given is both logged and spoken.
void run_open_app(const Params& params, const ActionContext&) {
    const std::string command = text_param(params, "path", "");
    if (command.empty()) return;
    const std::string shown = for_log(command);
    std::vector<std::string> words;
    try {
        words = platform::split_command(command);
    } catch (const platform::CommandSplitError& e) {
        logger()->error("Failed to execute command '{}': {}", shown, e.what());
        // There are no words after a failed split, so the name is taken from the raw command up to
        // its first blank.
        speak_open_failure(program_named({}, command));
        return;
    }
    // Must come before the next statement, which moves the words away and fills in the
    // placeholders; the spoken name has to come from the unfilled command.
    const std::string program = program_named(words, command);
    const std::vector<std::string> args = expanded(std::move(words));
    auto launcher = system_facilities().launcher;
    // A split that leaves no words is turned into "not found" here, so the launcher is not called
    // with an empty list. The check for exactly one argument further down then ends the action.
    const platform::StartResult started =
        args.empty() ? platform::StartResult{platform::StartResult::Outcome::not_found, "no program named"}
                     : launcher->start(args);
    using Outcome = platform::StartResult::Outcome;
    if (started.outcome == Outcome::started) {
        logger()->info("Action: Executed processed command '{}'", shown);
        return;
    }
    if (started.outcome == Outcome::failed) {
        logger()->error("Failed to execute command '{}': {}", shown, for_log(started.error));
        speak_open_failure(program);
        return;
    }
    // No such program. The desktop's opener takes what the routine names as one path or
    // address, never a command line with its arguments.
    if (args.size() != 1 || !names_path_or_address(args[0])) {
        logger()->error("Failed to execute command '{}': no program of that name was found", shown);
        speak_open_failure(program);
        return;
    }
    // The opener reports failure as text, so an empty answer means success.
    const std::string failure = launcher->open(args[0]);
    if (failure.empty()) {
        logger()->info("Action: Opened path '{}' with the desktop's opener, as no program of that name was found.",
                       shown);
        return;
    }
    logger()->error("Failed to open app/command '{}': {}", shown, for_log(failure));
    speak_open_failure(program);
}

// Goes through the process list, asks each matching process that belongs to the user to end, and
// collects those that were asked. After the notice it waits for these in the routine's own thread
// and has the ones that remain killed. Nothing is filled into the process name: it is used as the
// routine holds it, in lower case.
void run_close_application(const Params& params, const ActionContext& ctx) {
    const SystemFacilities f = system_facilities();
    if (!f.process_control->available()) {
        logger()->error("The process list is not available: the \"Close Application\" action cannot run.");
        return;
    }
    const std::string target = detail::lower(text_param(params, "process_name", ""));
    if (target.empty()) {
        logger()->warn("Close Application action called with no process name specified.");
        return;
    }
    const std::string shown = for_log(target);
    // The wanted name and each listed name pass through the same function, so that both are
    // compared in the same form.
    const std::string program = detail::program_name(target);
    std::vector<platform::RunningProcess> asked;
    for (const auto& process : f.process_control->list()) {
        if (detail::program_name(process.name) != program) continue;
        // Only the user's own programs on this desktop, never this one.
        const platform::Ownership owner = f.process_control->ownership(process);
        // Settled for each process before anything is sent to it. One that is already gone is
        // passed over without a log line, since nothing was left running on purpose.
        if (owner != platform::Ownership::own) {
            if (owner != platform::Ownership::gone)
                logger()->info("Action: Process '{}' with PID {} is left running: {}.", shown, process.pid,
                               owner == platform::Ownership::this_program ? "it is this program"
                               : owner == platform::Ownership::other_user ? "it is another user's"
                                                                           : "it belongs to another desktop session");
            continue;
        }
        logger()->info("Action: Found process '{}' with PID {}. Attempting to terminate.", shown, process.pid);
        std::string error;
        switch (f.process_control->ask_to_end(process, &error)) {
            // Only processes that were really sent the request enter the list. The spoken count
            // and the later kill both work from it, so one whose request failed is not killed
            // afterwards.
            case platform::EndRequest::sent: asked.push_back(process); break;
            case platform::EndRequest::failed:
                logger()->error("Error while trying to close process {}: {}", for_log(process.name), for_log(error));
                break;
            default: break;  // ended meanwhile, a zombie, or not ours to end
        }
    }
    if (asked.empty()) {
        logger()->info("No running process found with the name '{}'.", shown);
        return;
    }
    logger()->info("Successfully sent termination signal to {} process(es) named '{}'.", asked.size(), shown);
    detail::feedback_handle().speak_notice(text::format_braces(config::get_translation_func()("{count} {name} processes closed."),
                                                        {{"count", std::to_string(asked.size())}, {"name", target}}));
    // Returns the processes that had to be killed, so a program that ended in time leaves no
    // warning. The run's stop token goes along because this wait can last for the whole grace
    // period.
    for (const auto& p : f.process_control->end_stragglers(asked, kEndGrace, ctx.stop))
        logger()->warn("Process '{}' with PID {} did not end within {} seconds of being asked to; it was killed.",
                       shown, p.pid, kEndGrace.count());
}

void run_set_power_plan(const Params& params, const ActionContext&) {
    const std::string id = text_param(params, "guid", "");
    if (id.empty()) {
        logger()->warn("Set Power Plan action called without a GUID.");
        return;
    }
    // A name that is refused gets a failure text without reaching the power profile facility, and
    // so shares the path of a failed activation: the reason is logged and a fixed sentence is
    // spoken.
    const std::string failure = plausible_profile(id) ? system_facilities().power_profiles->activate(id)
                                                      : std::string("it is not the name of a power profile");
    if (failure.empty()) {
        logger()->info("Action: Set active power plan to GUID {}", for_log(id));
        return;
    }
    logger()->error("Failed to set power plan with GUID {}: {}", for_log(id), for_log(failure));
    detail::feedback_handle().speak_notice(config::get_translation_func()("Failed to set power plan."));
}

void run_set_volume(const Params& params, const ActionContext&) {
    const SystemFacilities f = system_facilities();
    if (!f.volume->available()) {
        logger()->warn("Cannot set the volume: the audio facility is not available.");
        return;
    }
    // Covers reading the level as well as setting it, so a level that is no whole number ends in
    // the same log line and notice as a failure of the audio facility.
    try {
        // A missing level means 50. The clamp works on the long long before the cast to int, so
        // 150 becomes 100, -5 becomes 0, and a very large number cannot be cut to a wrong one.
        const long long level =
            std::clamp(detail::has(params, "level") ? detail::whole_number(detail::member(params, "level")) : 50LL,
                       0LL, 100LL);
        const int percent = static_cast<int>(level);
        // Whatever is not exactly "app", a missing type included, sets the master volume.
        if (text_param(params, "target_type", "master") != "app") {
            f.volume->set_master(percent);
            logger()->info("Action: Set master volume to {}%.", level);
            return;
        }
        const std::string target = detail::lower(text_param(params, "process_name", ""));
        if (target.empty()) {
            logger()->warn("Control App Volume action called without a process name.");
            return;
        }
        const std::string program = detail::program_name(target);
        bool found = false;
        // The loop does not stop at the first match, because one program can hold several streams
        // and each must get the level.
        for (const auto& stream : f.volume->streams()) {
            // A stream without a positive process id cannot be traced to a program and is left as
            // it is.
            if (!stream.pid || *stream.pid <= 0) continue;
            auto name = f.processes->name_of(*stream.pid);  // none: the player has ended
            if (!name || detail::program_name(*name) != program) continue;
            f.volume->set_stream(stream.index, percent);
            logger()->info("Action: Set volume for '{}' to {}%.", for_log(target), level);
            found = true;
        }
        if (!found) logger()->warn("Could not find an active audio session for process '{}'.", for_log(target));
    } catch (const std::exception& e) {
        // Streams set before the exception keep their new level; nothing is turned back.
        logger()->error("Failed to set volume: {}", for_log(e.what()));
        detail::feedback_handle().speak_notice(config::get_translation_func()("Failed to set volume."));
    }
}

}  // namespace orvane::routines
