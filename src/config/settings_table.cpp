/*
 * Connects the rows of one static table to the live settings they describe: assigning a default,
 * spelling the current value as text, or parsing text back into it. A row holds a pointer to its
 * setting beside a default value, inside a variant over four value types. The IniSetting methods
 * visit that variant, take the type from the default and leave the spelling to the Codec of that
 * type. A row holds no current value itself, so its methods are const even where they change the
 * setting.
 */
#include "config/settings_table.h"

#include <cmath>

#include "common/text_format.h"
#include "config/config.h"

namespace orvane::config::detail {
namespace {

// How a value of each kind is spelled in config.ini.
template <class T>
struct Codec;

// Text passes through unchanged in both directions, and read accepts the empty text too, so it
// never returns false.
template <>
struct Codec<std::string> {
    static constexpr const char* kind = "a text";
    static std::string write(const std::string& v) { return v; }
    static bool read(const std::string& text, std::string& out) {
        out = text;
        return true;
    }
};

template <>
struct Codec<bool> {
    static constexpr const char* kind = "a truth value";
    static std::string write(bool v) { return v ? "True" : "False"; }
    // Compares in lower case, so "YES" counts as "yes" and the "True" that write produces reads
    // back as true. A word outside the two lists, or an empty text, returns false and leaves `out`
    // alone.
    static bool read(const std::string& text, bool& out) {
        std::string l = text::to_lower_ascii(text);
        if (l == "1" || l == "yes" || l == "true" || l == "on") {
            out = true;
            return true;
        }
        if (l == "0" || l == "no" || l == "false" || l == "off") {
            out = false;
            return true;
        }
        return false;
    }
};

template <>
struct Codec<long long> {
    static constexpr const char* kind = "a whole number";
    static std::string write(long long v) { return std::to_string(v); }
    static bool read(const std::string& text, long long& out) { return text::parse_int(text, out); }
};

template <>
struct Codec<double> {
    static constexpr const char* kind = "a number";
    // The shortest text that reads back to the same value.
    static std::string write(double v) { return text::format_double(v); }
    // Only decimal text is a number here: "nan" or "inf" would leave no usable value.
    static bool read(const std::string& text, double& out) {
        // Parsed into a local first, because a rejected value such as infinity must not reach
        // `out`.
        double d;
        if (!text::parse_double(text, d) || !std::isfinite(d)) return false;
        out = d;
        return true;
    }
};

}  // namespace

// Copies the default, so the table keeps it for later calls; the assignment takes the setting's
// own lock.
void IniSetting::set_default() const {
    std::visit([](const auto& s) { *s.setting = s.default_value; }, value);
}

std::string IniSetting::text() const {
    return std::visit(
        [](const auto& s) {
            using T = std::decay_t<decltype(s.default_value)>;
            // get() copies the value under the setting's lock, and the spelling is done on that
            // copy after the lock is released.
            return Codec<T>::write(s.setting->get());
        },
        value);
}

bool IniSetting::read(const std::string& text) const {
    return std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s.default_value)>;
            // A codec may write to its output before it fails, so it gets a local, and the setting
            // is assigned only after success. For the volume row T is double: "0.7" is stored,
            // while "loud" returns false and the old volume stays.
            T v{};
            if (!Codec<T>::read(text, v)) return false;
            *s.setting = std::move(v);
            return true;
        },
        value);
}

// Depends on the row's type alone; the setting is not read, so no lock is taken.
const char* IniSetting::kind() const {
    return std::visit([](const auto& s) { return Codec<std::decay_t<decltype(s.default_value)>>::kind; }, value);
}

const std::vector<IniSetting>& settings_table() {
    // Built once, on the first call. The rows hold addresses of the settings, which must therefore
    // outlive the table. A row that names no rules gets keep, keep_and_warn and keep; a new key
    // must be in lower case.
    static const std::vector<IniSetting> table = {
        {"Settings", "language", stored(current_language, "en")},
        {"Settings", "country", stored(current_country_code, "ID")},
        {"Settings", "username", stored(user_name, "Meow")},
        // A hidden window comes back whenever the file does not say to keep it hidden.
        {"Settings", "windowvisible", stored(WINDOW_VISIBLE, true), IfMissing::use_default,
         IfUnreadable::keep_and_warn, OnFirstStart::use_default},
        {"Settings", "confirmonexit", stored(CONFIRM_ON_EXIT, true)},
        {"Settings", "playstartupsound", stored(PLAY_STARTUP_SOUND, true)},
        {"Settings", "welcomemessage", stored(WELCOME_MESSAGE_FORMAT, "Hi {username}! Welcome to Orvane.")},
        {"Settings", "weathercity", stored(WEATHER_CITY, "")},
        {"Settings", "periodnotifications", stored(PERIOD_NOTIFICATIONS_ENABLED, false)},
        {"Settings", "agreementaccepted", stored(USER_AGREEMENT_ACCEPTED, false)},
        {"Settings", "speechinterrupt", stored(SPEECH_INTERRUPT_ENABLED, true)},
        {"Settings", "zodiacsign", stored(ZODIAC_SIGN, "")},
        {"Settings", "dateformatkey", stored(date_format_key, "long_weekday")},
        {"Settings", "timeformatkey", stored(time_format_key, "12h_ampm")},
        {"Sound", "volume", stored(default_sound_volume, 0.5), IfMissing::keep, IfUnreadable::use_default},
        {"Sound", "theme", stored(SOUND_THEME, "default.orv"), IfMissing::use_default},
        {"Diary", "passwordenabled", stored(DIARY_PASSWORD_ENABLED, false), IfMissing::keep,
         IfUnreadable::keep_and_warn, OnFirstStart::use_default},
        {"NASA", "enabled", stored(SPACE_MONITOR_ENABLED, false)},
        {"NASA", "interval_hours", stored(SPACE_CHECK_INTERVAL_HOURS, 12)},
        {"NASA", "api_key", stored(SPACE_API_KEY, "")},
    };
    return table;
}

}  // namespace orvane::config::detail
