// The actions that work inside the routine's own run: switching routines, variables, speech,
// sound, waiting, the browser and the screen lock.
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "common/http.h"
#include "common/text_format.h"
#include "config/config.h"
#include "routines/actions.h"
#include "routines/actions_internal.h"
#include "routines/routine_store.h"
#include "routines/routines_internal.h"
#include "routines/variables.h"

namespace orvane::routines {

using detail::for_log;
using detail::logger;
using detail::text_param;

namespace {

// Logs name what the user wrote, never what it expanded to (a clipboard may hold anything).
std::string first_chars(const std::string& text, size_t count) {
    size_t shown = 0, i = 0;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so only the others are counted and
    // the cut never falls inside a character. With a count of 2, "aéb" (four bytes) stops at index
    // 3 and gives "aé"; a shorter text comes back whole.
    for (; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && shown++ == count) break;
    return text.substr(0, i);
}

bool is_web_address(const std::string& url) {
    std::string start = detail::lower(url.substr(0, 8));
    return start.rfind("http://", 0) == 0 || start.rfind("https://", 0) == 0;
}

// The new value of a variable for an operation of "Modify Variable". Throws
// std::invalid_argument when a number is needed and the value or the operand is none.
VariableValue modified(const VariableValue& value, const std::string& operation, const std::string& operand) {
    // Joining works on the text form, so a number can be appended to as well: 12 with "3" appended
    // gives "123", not 15.
    if (operation == "append") return VariableValue::from_text(value.text_form() + operand);
    if (operation == "prepend") return VariableValue::from_text(operand + value.text_form());
    // An unknown operation hands the value back unchanged. This comes before the numbers are read,
    // so such an operation does not throw over a value that is no number.
    if (operation != "increment" && operation != "decrement") return value;
    // A fraction is taken directly as its double; the other kinds are read from their text form,
    // except Kind::other, which stays empty and so counts as no number.
    std::optional<double> a;
    if (value.kind() == VariableValue::Kind::fraction) a = value.fraction();
    else if (value.kind() != VariableValue::Kind::other) a = read_number(value.text_form());
    if (!a) throw std::invalid_argument("the current value is not a number");
    std::optional<double> b = read_number(operand);
    if (!b) throw std::invalid_argument("the operand is not a number");
    const double result = operation == "increment" ? *a + *b : *a - *b;
    // The result decides the kind, not the inputs: 0.5 + 0.5 becomes the whole number 1, while 1 +
    // 0.5 stays the fraction 1.5. An infinite or NaN result also stays a fraction, since it has no
    // whole digits.
    if (!std::isfinite(result) || result != std::trunc(result)) return VariableValue::from_fraction(result);
    // The bound lies below the largest long long, about 9.22e18, because casting a double outside
    // that range is undefined. A result of 1e19 therefore goes on to the digits below.
    if (std::fabs(result) < 9.0e18) return VariableValue::from_whole(static_cast<long long>(result));
    // Past a long long: the double's exact digits.
    return VariableValue::from_whole_digits(fmt::format("{:.0f}", result));
}

}  // namespace

// Collects the target files, checks the requested state once for all of them, then hands each file
// to switch_routine and sorts the outcomes into done, said by name, or neither. One failing target
// does not stop those after it. A target list of the wrong type throws and switches nothing.
void run_toggle_routine(const Params& params, const ActionContext&) {
    std::vector<std::string> targets;
    if (auto it = params.find("routine_filenames"); it != params.end() && !it->is_null()) {
        if (!it->is_array()) throw std::invalid_argument("'routine_filenames' is not a list");
        // An entry that is not text is kept as an empty one: dropping it would shift the later
        // files against their names, which are matched by position, and would lower the total
        // reported at the end.
        for (const auto& t : *it) targets.push_back(t.is_string() ? t.get<std::string>() : std::string());
    }
    if (targets.empty()) {
        logger()->warn("Action 'toggle_routine' called without any target routines.");
        return;
    }
    // The names the action was given with its files: the routine is known by both.
    std::vector<std::string> names;
    if (auto it = params.find("routine_names_for_display"); it != params.end() && it->is_array())
        for (const auto& t : *it) names.push_back(t.is_string() ? t.get<std::string>() : std::string());
    // Only true or false is a routine's state: anything else written would leave the target
    // neither on nor off.
    const Params& given = detail::member(params, "state");
    if (!given.is_null() && !given.is_boolean()) {
        logger()->error("Action 'toggle_routine' refused its state {}: only true or false can be set.",
                        for_log(given.dump()));
        detail::feedback_handle().speak_notice(config::get_translation_func()(
            "A routine could not be switched: its action holds no state to set. Edit the action and choose Enable "
            "or Disable."));
        return;
    }
    // An action without a state enables its targets.
    const bool state = given.is_boolean() ? given.get<bool>() : true;
    auto dir = get_routines_dir();
    if (!dir) return;
    const auto _ = config::get_translation_func();
    size_t done = 0;
    size_t said = 0;  // refusals said by name
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string& file = targets[i];
        // The list of names may be shorter than the list of files; a file past its end goes on
        // with an empty name.
        const std::string name = i < names.size() ? names[i] : std::string();
        const std::string path = for_log((*dir / file).string());
        // Only a plain file name of the folder: a stored "../x" or "/etc/x" steers nowhere.
        if (!is_routine_filename(file)) {
            // Counted neither as done nor as said, so a refused target leads to the general notice
            // after the loop.
            logger()->error("Action 'toggle_routine' refused a target that is not a routine file name: {}",
                            for_log(file));
            continue;
        }
        const store::ActResult result = switch_routine(file, name, state);
        switch (result.outcome) {
            case store::Outcome::done: ++done; break;
            case store::Outcome::moved:
                logger()->info("Action 'toggle_routine': the routine '{}' of {} is now '{}' in {}.", for_log(name), path,
                               for_log(result.now), for_log(result.where));
                // Counts as success although the file or name differs from what the action holds;
                // the log line records both so that the action can be matched to them.
                ++done;
                break;
            case store::Outcome::gone:
                logger()->error("Action 'toggle_routine' cannot find target file: {}", path);
                break;
            case store::Outcome::other:
                logger()->error("Action 'toggle_routine' refused {}: it now holds the routine '{}', not '{}'.", path,
                                for_log(result.now), for_log(name));
                detail::feedback_handle().speak_notice(text::format_braces(
                    _("The routine '{name}' was not switched: its file now holds another routine, '{other}'."),
                    {{"name", name}, {"other", result.now}}));
                // This refusal has had its own spoken notice, so it is kept out of the general one
                // below.
                ++said;
                break;
            case store::Outcome::changed:
            case store::Outcome::unreadable:
            case store::Outcome::failed:
                logger()->error("Failed to toggle routine file {}: {}", path, for_log(result.error));
                break;
        }
    }
    if (done > 0)
        logger()->info("Action: Successfully {} {}/{} target routines.", state ? "Enabled" : "Disabled", done,
                       targets.size());
    else
        logger()->info("Action: No target routine was {} (0/{}).", state ? "enabled" : "disabled", targets.size());
    // Spoken once, however many targets are left over. Of 5 targets with 3 done and 1 said by
    // name, one remains and the notice is given; of 4 targets with the same counts, none remains
    // and it is not.
    if (done + said < targets.size())
        detail::feedback_handle().speak_notice(_("Failed to change status for some routines."));
}

void run_set_variable(const Params& params, const ActionContext&) {
    const std::string name = text_param(params, "variable_name", "");
    if (name.empty()) {
        logger()->warn("Action 'Set Variable' called without a variable name.");
        return;
    }
    const std::string value = text_param(params, "variable_value", "");
    // Only the stored value has its placeholders filled; the log line below gets the text as the
    // routine holds it.
    set_variable(name, VariableValue::from_text(process_placeholders(value)));
    logger()->info("Action: Set variable '{}' to '{}'", for_log(name), for_log(value));
}

// Reads the parameters, fills the operand, and computes the new value inside the callback of
// update_variable, so that it starts from the value the update itself hands over. An exception in
// the callback abandons the change. Failures are logged here and do not reach the executor.
void run_modify_variable(const Params& params, const ActionContext&) {
    std::string name, operation, operand_template;
    try {
        name = text_param(params, "variable_name", "");
        operation = text_param(params, "operation", "");
        operand_template = text_param(params, "value", "1");
    } catch (const std::exception& e) {
        logger()->error("An unexpected error occurred in run_modify_variable: {}", for_log(e.what()));
        return;
    }
    if (name.empty() || operation.empty()) {
        logger()->warn("Action 'Modify Variable' called without a variable name or operation.");
        return;
    }
    // Filled before the update begins, so the callback has only ready text to work with.
    const std::string operand = process_placeholders(operand_template);
    // Decides what the log shows at the end: an arithmetic result is shown as it is, while a
    // joined text is shown only when its operand held nothing that was replaced.
    const bool arithmetic = operation == "increment" || operation == "decrement";
    std::optional<VariableValue> changed;
    std::string mismatch;
    try {
        update_variable(name, [&](const std::optional<VariableValue>& current) {
            // An absent variable starts from 0 for arithmetic and from empty text otherwise: an
            // increment by 5 stores 5, and appending "x" stores "x".
            VariableValue value = current ? *current
                                  : operation.find("crement") != std::string::npos ? VariableValue::from_whole(0)
                                                                                   : VariableValue::from_text("");
            try {
                // Kept outside the callback as well, because the log line after the update needs
                // the new value.
                changed = modified(value, operation, operand);
            } catch (const std::invalid_argument& e) {
                // Carries the reason out to the outer handler, which uses it to tell a value that
                // is no number from a failure of the update itself.
                mismatch = e.what();
                throw;  // nothing is stored: an absent variable stays absent
            }
            return *changed;
        });
    } catch (const std::exception& e) {
        if (mismatch.empty())
            logger()->error("An unexpected error occurred in run_modify_variable: {}", for_log(e.what()));
        else
            logger()->error("Failed to modify variable '{}'. Type mismatch or invalid value. Error: {}", for_log(name),
                            for_log(mismatch));
        return;
    }
    // A text built from placeholders (the clipboard, say) is named by what the user wrote.
    const std::string shown = arithmetic || operand == operand_template
                                  ? changed->text_form()
                                  : operation + " '" + operand_template + "'";
    logger()->info("Action: Modified variable '{}'. New value: '{}'", for_log(name), for_log(shown));
}

void run_tts(const Params& params, const ActionContext&) {
    const std::string text = text_param(params, "text", "");
    if (text.empty()) return;
    const std::string spoken = process_placeholders(text);
    // A text made only of placeholders can come out empty, and then nothing is spoken or logged.
    if (spoken.empty()) return;
    detail::feedback_handle().speak_notice(spoken);
    logger()->info("Action: Spoke processed text '{}...'", for_log(first_chars(text, 30)));
}

void run_play_sound(const Params& params, const ActionContext&) {
    const std::string path = text_param(params, "path", "");
    std::error_code ec;
    // With an error code the lookup does not throw: a path that cannot be examined counts as
    // absent, and the action ends without a sound or a log line.
    if (path.empty() || !std::filesystem::exists(path, ec)) return;
    detail::feedback_handle().play(path);
    logger()->info("Action: Played sound '{}'", for_log(path));
}

void run_delay(const Params& params, const ActionContext& ctx) {
    long long seconds = 0;
    try {
        // A delay without a number lasts one second. A value that cannot be read as a whole number
        // is logged and skipped, whereas one that is too long is thrown to the executor.
        seconds = detail::whole_number(params.contains("seconds") ? params["seconds"] : Params(1));
    } catch (const std::exception& e) {
        logger()->error("Invalid delay parameter: {}. Error: {}", detail::params_text(params), for_log(e.what()));
        return;
    }
    if (seconds <= 0) return;
    // A wait past a year is no wait anyone meant (and would overflow the clock).
    if (seconds > 366LL * 24 * 3600) throw std::out_of_range("a delay of " + std::to_string(seconds) + " seconds is too long");
    logger()->info("Action: Delaying for {} second(s).", seconds);
    threads::wait_for_stop(ctx.stop, std::chrono::seconds(seconds));
}

void run_open_url(const Params& params, const ActionContext&) {
    const std::string url = text_param(params, "url", "");
    if (url.empty()) return;
    // The scheme is checked on the filled address, since a placeholder may supply the beginning of
    // it. The log lines keep to the unfilled text.
    const std::string address = process_placeholders(url, Insertion::in_address);
    if (address.empty()) return;
    if (!is_web_address(address)) {
        logger()->error("Action 'Open Website URL' opens only http and https addresses, not '{}'",
                        for_log(http::redact(url)));
        return;
    }
    detail::desktop().open_url(address);
    logger()->info("Action: Opened processed URL '{}'", for_log(http::redact(url)));
}

void run_lock_screen(const Params&, const ActionContext&) {
    std::string failure = detail::desktop().lock_session();
    // The detailed reason goes to the log alone; the user hears a fixed, translated sentence.
    if (!failure.empty()) {
        logger()->error("Failed to lock screen: {}", for_log(failure));
        // A user who locks the screen by a routine before leaving must know it stayed open.
        detail::feedback_handle().speak_notice(config::get_translation_func()("Failed to lock the screen."));
        return;
    }
    logger()->info("Action: Lock screen executed.");
}

}  // namespace orvane::routines
