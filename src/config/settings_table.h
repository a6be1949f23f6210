#pragma once
// The settings kept in config.ini: each one once, with its place in the file, its default and
// its reading rules. Set-up, reading and writing of the file all walk this table.
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/setting.h"

namespace orvane::config::detail {

// A setting of the component and the value set-up gives it.
template <class T>
struct Stored {
    Setting<T>* setting;
    T default_value;
};
using StoredValue = std::variant<Stored<std::string>, Stored<bool>, Stored<long long>, Stored<double>>;

template <class T>
StoredValue stored(Setting<T>& setting, std::type_identity_t<T> default_value) {
    return Stored<T>{&setting, std::move(default_value)};
}

// The key is absent while its section is there.
enum class IfMissing { keep, use_default };
// The text is no value of the setting's kind (text settings take any text).
enum class IfUnreadable { keep_and_warn, use_default };
// There is no config.ini: a first start.
enum class OnFirstStart { keep, use_default };

struct IniSetting {
    std::string section;
    std::string key;  // lower case: keys are compared in lower case when read
    StoredValue value;
    IfMissing if_missing = IfMissing::keep;
    IfUnreadable if_unreadable = IfUnreadable::keep_and_warn;
    OnFirstStart on_first_start = OnFirstStart::keep;

    void set_default() const;
    // The value as config.ini holds it (before line breaks are continued).
    std::string text() const;
    // Takes the value from the file's text; false, changing nothing, when the text is not a
    // value of the setting's kind.
    bool read(const std::string& text) const;
    // What the text had to be, for the warning ("a truth value").
    const char* kind() const;
};

// In the order of the file; the sections are written in the order they first appear.
const std::vector<IniSetting>& settings_table();

}  // namespace orvane::config::detail
