// Settings, config.ini and the data folders.
#include <algorithm>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "common/fileio.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/record_act.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "config/config_internal.h"
#include "config/settings_table.h"

namespace fs = std::filesystem;

namespace orvane::config {

Setting<std::string> current_language;
Setting<std::string> current_country_code;
Setting<std::string> user_name;
Setting<bool> WINDOW_VISIBLE;
Setting<bool> CONFIRM_ON_EXIT;
Setting<bool> PLAY_STARTUP_SOUND;
Setting<std::string> WELCOME_MESSAGE_FORMAT;
Setting<std::string> WEATHER_CITY;
Setting<bool> PERIOD_NOTIFICATIONS_ENABLED;
Setting<bool> USER_AGREEMENT_ACCEPTED;
Setting<bool> SPEECH_INTERRUPT_ENABLED;
Setting<std::string> ZODIAC_SIGN;
Setting<std::string> date_format_key;
Setting<std::string> time_format_key;
Setting<double> default_sound_volume;
Setting<std::string> SOUND_THEME;
Setting<bool> DIARY_PASSWORD_ENABLED;
Setting<bool> SPACE_MONITOR_ENABLED;
Setting<long long> SPACE_CHECK_INTERVAL_HOURS;
Setting<std::string> SPACE_API_KEY;

Setting<bool> NASA_MONITOR_ENABLED;
Setting<long long> NASA_CHECK_INTERVAL_HOURS;
Setting<std::string> NASA_API_KEY;
Setting<std::string> DEFAULT_REMINDER_SOUND;
Setting<std::optional<std::string>> diary_hashed_password;
Setting<std::string> current_mood;

Setting<fs::path> APP_DATA_PATH;
Setting<fs::path> CONFIG_FILE;
Setting<fs::path> REMINDERS_DATA_PATH;
Setting<fs::path> LOCALE_DIR;

namespace detail {
std::shared_ptr<spdlog::logger> logger() { return log::get("config"); }
}  // namespace detail

namespace {

using detail::logger;

// Every setting's text, in the table's order.
std::vector<std::string> setting_texts() {
    std::vector<std::string> texts;
    for (const auto& setting : detail::settings_table()) texts.push_back(setting.text());
    return texts;
}

// ---- INI reading -------------------------------------------------------------------------
// Besides the values, a read keeps every line as it stood and where each key's lines are, so
// that a save rewrites only the lines of the values it changes and keeps the rest (lines the
// reader skips, comments, keys of other versions) as they are.
struct IniKey {
    std::string key;    // lower case
    std::string value;  // trimmed; continuation lines joined by line feeds
    size_t first = 0, last = 0;  // its lines, continuations included
};

struct IniSection {
    std::string name;
    std::vector<IniKey> keys;
    size_t end = 0;  // the last line of its last key, or its header
    const IniKey* find(const std::string& key) const {
        for (const auto& k : keys)
            if (k.key == key) return &k;
        return nullptr;
    }
    const std::string* get(const std::string& key) const {
        const IniKey* k = find(key);
        return k ? &k->value : nullptr;
    }
};

struct IniLine {
    std::string text;
    std::string end;  // "\r\n", "\n", "\r", or nothing for a last line without one
};

struct IniParse {
    std::string bom;
    std::vector<IniLine> lines;
    std::vector<IniSection> sections;
    std::string error;  // the first line that could not be read; empty when every line was
    // The last line has no line end: a writer was cut off inside it, and what it holds is not read.
    bool cut = false;
    const IniSection* section(const std::string& name) const {
        for (const auto& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

size_t indent_of(const std::string& line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

IniParse parse_ini(const std::string& data) {
    IniParse r;
    size_t at = 0;
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) {
        r.bom = data.substr(0, 3);
        at = 3;
    }
    {
        IniLine cur;
        for (size_t i = at; i < data.size(); ++i) {
            char c = data[i];
            if (c == '\r' || c == '\n') {
                cur.end = c;
                if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
                    cur.end += '\n';
                    ++i;
                }
                r.lines.push_back(std::move(cur));
                cur = {};
            } else {
                cur.text += c;
            }
        }
        if (!cur.text.empty()) {
            r.cut = !text::trim(cur.text).empty();
            r.lines.push_back(std::move(cur));
        }
    }
    // One damaged line costs only itself: every other line is read, and the first problem is
    // reported.
    auto skip = [&](size_t n, const std::string& why) {
        if (r.error.empty()) r.error = "line " + std::to_string(n + 1) + " " + why;
    };
    constexpr size_t none = std::string::npos;
    size_t sect = none;   // index into r.sections
    size_t value = none;  // index into the section's keys: the value that indented lines continue
    size_t value_indent = 0;
    size_t pending_empty = 0;
    const size_t whole_lines = r.lines.size() - (r.cut ? 1 : 0);
    for (size_t n = 0; n < whole_lines; ++n) {
        const std::string& line = r.lines[n].text;
        if (!text::is_valid_utf8(line)) {
            skip(n, "is not UTF-8 text");
            value = none;
            continue;
        }
        std::string stripped = text::trim(line);
        if (stripped.empty()) {
            if (value != none) ++pending_empty;
            continue;
        }
        if (stripped[0] == '#' || stripped[0] == ';') continue;
        size_t ind = indent_of(line);
        if (value != none && ind > value_indent) {
            IniSection& s = r.sections[sect];
            IniKey& k = s.keys[value];
            k.value.append(pending_empty, '\n');
            pending_empty = 0;
            // A backslash first keeps what follows as written (see put_line).
            k.value += "\n" + (stripped[0] == '\\' ? stripped.substr(1) : stripped);
            k.last = n;
            s.end = n;
            continue;
        }
        value = none;
        pending_empty = 0;
        if (stripped.front() == '[' && stripped.back() == ']' && stripped.size() > 2) {
            std::string name = stripped.substr(1, stripped.size() - 2);
            sect = none;
            for (size_t i = 0; i < r.sections.size(); ++i)
                if (r.sections[i].name == name) sect = i;
            if (sect != none) {
                skip(n, "repeats the section [" + name + "]");
                continue;
            }
            r.sections.push_back({name, {}, n});
            sect = r.sections.size() - 1;
            continue;
        }
        size_t delim = stripped.find_first_of("=:");
        if (delim == std::string::npos) {
            skip(n, "is not a key line");
            continue;
        }
        if (sect == none) {
            skip(n, "is a key line before the first section");
            continue;
        }
        IniSection& s = r.sections[sect];
        std::string key = text::to_lower_ascii(text::trim(stripped.substr(0, delim)));
        if (key.empty()) {
            skip(n, "is a key line without a key");
            continue;
        }
        if (s.get(key)) {
            skip(n, "repeats the key " + key + " of [" + s.name + "]");
            continue;
        }
        s.keys.push_back({key, text::trim(stripped.substr(delim + 1)), n, n});
        s.end = n;
        value = s.keys.size() - 1;
        value_indent = ind;
    }
    return r;
}

// What a file holds for a setting, as read: nothing when absent.
std::optional<std::string> value_in(const IniParse& parse, const detail::IniSetting& setting) {
    const IniSection* section = parse.section(setting.section);
    const std::string* value = section ? section->get(setting.key) : nullptr;
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// What the program knows of config.ini from its last read or write: for each setting the text
// it had then (so that a setting the program changed since is told by its value) and the value
// the file then held for it (so that a value changed elsewhere is told by the file's). The file
// itself is read at every save: it is small.
struct Known {
    std::mutex mutex;  // the store's lock: one reading and writing of config.ini at a time
    fs::path file;
    std::vector<std::string> texts;
    std::vector<std::optional<std::string>> seen;
    std::vector<std::string> sections;  // in the file's order, as last read whole or written
    bool valid = false;
    std::optional<Incomplete> incomplete;  // what the last load found
};

Known& known() {
    static auto* k = new Known;  // never destroyed: a writer may outlive the program's end
    return *k;
}

void read_setting(const IniSection& s, const detail::IniSetting& setting) {
    const std::string* v = s.get(setting.key);
    if (!v) {
        if (setting.if_missing == detail::IfMissing::use_default) setting.set_default();
        return;
    }
    if (setting.read(*v)) return;
    if (setting.if_unreadable == detail::IfUnreadable::use_default) setting.set_default();
    else logger()->warn("Ignoring value '{}' of {} in config.ini: not {}", *v, setting.key, setting.kind());
}

// ---- INI writing ----------------------------------------------------------------------------
// `indent`: the blanks before the key line it replaces; the lines that follow at that indent
// are keys of their own, so the value's own lines go further in.
void put_line(std::string& out, const std::string& key, const std::string& value, const std::string& eol,
              const std::string& indent = {}) {
    out += indent + key + " = ";
    // A carriage return, alone or before a line feed, also ends a line when the file is read
    // back: written raw it would leave a line that is no key line and the whole file unreadable.
    // A following line that starts like a comment or with blanks (or with the backslash itself)
    // gets a backslash first, which reading takes away, so that it reads back as written.
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            out += eol + indent + "\t";
            if (i + 1 < value.size() && std::string_view("#; \t\\").find(value[i + 1]) != std::string_view::npos)
                out += '\\';
        } else {
            out += c;
        }
    }
    out += eol;
}

fs::path home_folder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::current_path();
}

}  // namespace

// ---- paths -----------------------------------------------------------------------------------
fs::path get_app_data_path() {
    fs::path base;
    if (const char* a = std::getenv("APPDATA"); a && *a) base = a;
    else base = home_folder();
    fs::path dir = base / "Calderune" / "Orvane";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->critical("Could not create application data directory at {}: {}", dir.string(), ec.message());
        return fs::absolute(paths::program_dir());
    }
    return dir;
}

std::optional<fs::path> get_credentials_filepath() {
    fs::path data = REMINDERS_DATA_PATH.get();
    std::error_code ec;
    fs::create_directories(data, ec);
    if (!ec && !fs::is_directory(data, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->error("Could not create data directory {} for credentials: {}", data.string(), ec.message());
        return std::nullopt;
    }
    return data / "credential.enc";
}

// ---- set-up ------------------------------------------------------------------------------------
void setup() {
    logger();
    wait_for_saves(std::chrono::seconds(2));
    APP_DATA_PATH = get_app_data_path();
    LOCALE_DIR = fs::absolute(paths::program_dir() / "locales");
    CONFIG_FILE = APP_DATA_PATH.get() / "config.ini";
    REMINDERS_DATA_PATH = APP_DATA_PATH.get() / "data";
    {
        std::lock_guard lock(known().mutex);
        known().valid = false;
    }

    for (const auto& setting : detail::settings_table()) setting.set_default();
    DEFAULT_REMINDER_SOUND = "default.wav";
    diary_hashed_password = std::nullopt;
    current_mood = "ordinary";
    NASA_MONITOR_ENABLED = false;
    NASA_CHECK_INTERVAL_HOURS = 6;
    NASA_API_KEY = installation::get(installation::NASA_API_KEY);

    detail::setup_languages_and_tables();
}

// ---- config.ini ------------------------------------------------------------------------------
namespace {

// The text a save writes over `ini` (the file as it is now): the lines of each value the
// program changes are rewritten, a setting the file lacks is added at the end of its section
// (or in a section of its own at the end), and every other line stays as it is. `texts`: the
// settings' texts to write; `own(i)`: whether the program's value of setting i goes over the
// file's.
// The line end the file uses (its first), so that a file of LF lines gets no CR LF; CR LF
// for a new file.
std::string line_end_of(const IniParse& ini) {
    for (const auto& line : ini.lines)
        if (!line.end.empty()) return line.end;
    return "\r\n";
}

template <class Own>
std::string compose_ini(const IniParse& ini, const std::vector<std::string>& texts, const Own& own) {
    const auto& table = detail::settings_table();
    const std::string eol = line_end_of(ini);
    std::vector<std::optional<std::string>> replaced(ini.lines.size());
    std::vector<bool> dropped(ini.lines.size(), false);
    std::vector<std::string> added_after(ini.lines.size());
    std::string new_sections;
    const std::string* open_section = nullptr;  // the section being written into new_sections
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& setting = table[i];
        const std::string& target = texts[i];
        std::string line;
        put_line(line, setting.key, target, eol);
        const IniSection* section = ini.section(setting.section);
        if (!section) {
            if (!open_section || *open_section != setting.section) {
                if (open_section) new_sections += eol;
                open_section = &setting.section;
                new_sections += "[" + setting.section + "]" + eol;
            }
            new_sections += line;
            continue;
        }
        const IniKey* key = section->find(setting.key);
        if (!key) {
            added_after[section->end] += line;
            continue;
        }
        if (!own(i) || key->value == target) continue;
        const std::string& old = ini.lines[key->first].text;
        line.clear();
        put_line(line, setting.key, target, eol, old.substr(0, indent_of(old)));
        replaced[key->first] = line;
        for (size_t n = key->first + 1; n <= key->last; ++n) dropped[n] = true;
    }
    std::string out = ini.bom;
    bool last_blank = true;  // whether what was written so far ends with an empty line
    for (size_t n = 0; n < ini.lines.size(); ++n) {
        if (dropped[n]) continue;
        const IniLine& line = ini.lines[n];
        if (replaced[n]) {
            out += *replaced[n];
            last_blank = false;
        } else {
            out += line.text;
            // A last line without its end gets one when more follows.
            const bool more = !added_after[n].empty() || n + 1 < ini.lines.size() || !new_sections.empty();
            out += line.end.empty() && more ? eol : line.end;
            last_blank = text::trim(line.text).empty();
        }
        if (!added_after[n].empty()) {
            out += added_after[n];
            last_blank = false;
        }
    }
    if (!new_sections.empty()) {
        if (!last_blank) out += eol;
        out += new_sections + eol;
    }
    return out;
}

bool knows(const Known& k, const fs::path& file) { return k.valid && k.file == file; }

// A file the program has not read or written yet: what it holds of each setting is the
// program's own, and nothing of the file is known as seen.
void start_knowing(Known& k, const fs::path& file, std::vector<std::string> texts) {
    if (knows(k, file)) return;
    k.file = file;
    k.texts = std::move(texts);
    k.seen.assign(detail::settings_table().size(), std::nullopt);
    k.sections.clear();
    k.valid = true;
}

std::vector<std::string> section_names(const IniParse& ini) {
    std::vector<std::string> names;
    for (const auto& s : ini.sections) names.push_back(s.name);
    return names;
}

// The program writes every section; the last one ends the file.
const std::string& last_section() { return detail::settings_table().back().section; }

// The settings the program changed since config.ini was last read or written, with the ones
// an act changes now (`forced`, by the table's order); `texts` are the settings' texts now.
std::vector<bool> own_changes(const Known& k, const fs::path& file, const std::vector<std::string>& texts,
                              const std::vector<bool>& forced) {
    std::vector<bool> own(texts.size(), false);
    for (size_t i = 0; i < texts.size(); ++i)
        own[i] = (i < forced.size() && forced[i]) || (knows(k, file) && i < k.texts.size() && texts[i] != k.texts[i]);
    return own;
}

struct ReadNow {
    fileio::ReadResult read;
    IniParse ini;
    bool ok() const { return read.status != fileio::ReadStatus::unreadable; }
};

// config.ini as it is now, with what the start's reader accepts (a line it skips costs only
// itself); only a file that cannot be read at all is refused.
ReadNow read_now(const fs::path& file) {
    ReadNow now;
    now.read = fileio::read_file(file);
    if (now.read.ok()) now.ini = parse_ini(now.read.data);
    return now;
}

// Why config.ini as read now is a file caught mid-write, not the truth; empty when it is not:
// its last line is cut, or it lost the section that ended it when the program last read it
// whole or wrote it (a file cut short loses its end first).
std::string cut_short(const Known& k, const fs::path& file, const ReadNow& now) {
    if (now.read.status == fileio::ReadStatus::missing) return {};
    if (now.ini.cut) return "its last line has no line end";
    if (knows(k, file) && !k.sections.empty() && !now.ini.section(k.sections.back()))
        return "it lacks the section [" + k.sections.back() + "] it held";
    return {};
}

// The same before a save: a file that cannot be read is logged as a save refused.
ReadNow read_for_save(const fs::path& file) {
    ReadNow now = read_now(file);
    if (!now.ok())
        logger()->error("Failed to save configuration to {}: it cannot be read now ({}); it is kept as it is",
                        file.string(), now.read.error);
    return now;
}

// On the GUI thread, before an act: every setting the program has not changed since takes the
// value the file holds now where it changed elsewhere; a value missing from the file (removed,
// or a file written half) leaves the setting as it is.
void take_outside_changes(Known& k, const fs::path& file, const ReadNow& now) {
    const auto& table = detail::settings_table();
    const bool known_file = knows(k, file);
    const bool whole = cut_short(k, file, now).empty();
    const std::vector<bool> own = own_changes(k, file, setting_texts(), {});
    start_knowing(k, file, setting_texts());
    for (size_t i = 0; i < table.size(); ++i) {
        const std::optional<std::string> value = value_in(now.ini, table[i]);
        if (!value || own[i] || (known_file && value == k.seen[i])) continue;
        read_setting(*now.ini.section(table[i].section), table[i]);
        k.texts[i] = table[i].text();
        k.seen[i] = value;
    }
    // A cut file is not what the next read is judged by.
    if (whole) k.sections = section_names(now.ini);
}

// Under the store's lock: writes the program's own changes (and what the file lacks) over
// config.ini as `now` read it.
store::ActResult write_over(Known& k, const fs::path& file, const ReadNow& now, const std::vector<bool>& forced) {
    const auto& table = detail::settings_table();
    // One reading of the settings: another thread may assign them meanwhile, and what is known
    // as written must be what was.
    const std::vector<std::string> texts = setting_texts();
    const std::vector<bool> own = own_changes(k, file, texts, forced);
    const std::string before = now.read.ok() ? now.read.data : std::string();
    const std::string text = compose_ini(now.ini, texts, [&own](size_t i) { return own[i]; });
    if (text != before || now.read.status == fileio::ReadStatus::missing) {
        // Only the user may read it: it can hold the user's own service key.
        auto written = fileio::write_atomic(file, text, 0600);
        if (!written.ok()) {
            logger()->error("Failed to save configuration to {}: {}", file.string(), written.error);
            store::ActResult failed = store::ActResult::of(store::Outcome::failed);
            failed.error = written.error;
            return failed;
        }
    }
    // What is stored now of each value written, as the next read will find it (an unchanged
    // text reads as it did).
    const bool unchanged = text == before;
    const IniParse rewritten = unchanged ? IniParse{} : parse_ini(text);
    const IniParse& stored = unchanged ? now.ini : rewritten;
    start_knowing(k, file, texts);
    for (size_t i = 0; i < table.size(); ++i) {
        const bool added = !value_in(now.ini, table[i]);
        if (!own[i] && !added) continue;
        k.texts[i] = texts[i];
        k.seen[i] = value_in(stored, table[i]);
    }
    k.sections = section_names(stored);
    return store::ActResult::of(store::Outcome::done);
}

// A save on the GUI thread: the file read now, its changes made elsewhere taken in, `change`
// made (it only assigns settings), and the changes written over the file.
store::ActResult save_now(const std::function<void()>& change) {
    const auto& table = detail::settings_table();
    Known& k = known();
    std::lock_guard lock(k.mutex);
    const fs::path file = CONFIG_FILE.get();
    const ReadNow now = read_for_save(file);
    if (!now.ok()) {
        store::ActResult refused = store::ActResult::of(store::Outcome::unreadable);
        refused.error = now.read.error;
        return refused;
    }
    // Kept as it is until its writer is done: what it holds now would be taken for the truth.
    if (const std::string cut = cut_short(k, file, now); !cut.empty()) {
        logger()->error("Failed to save configuration to {}: {}; it may be being written elsewhere and is kept as it is",
                        file.string(), cut);
        store::ActResult refused = store::ActResult::of(store::Outcome::unreadable);
        refused.error = "config.ini is incomplete: " + cut;
        return refused;
    }
    take_outside_changes(k, file, now);
    const std::vector<std::string> before = setting_texts();
    if (change) change();
    std::vector<bool> forced(table.size(), false);
    for (size_t i = 0; i < table.size(); ++i) forced[i] = table[i].text() != before[i];
    store::ActResult result = write_over(k, file, now, forced);
    // Not stored: the change is not in effect either.
    if (!result.done())
        for (size_t i = 0; i < table.size(); ++i)
            if (forced[i]) table[i].read(before[i]);
    return result;
}

// The program completes a file on its own only when it is whole: one that is incomplete waits
// for its writer, or for a change the user asks for.
bool kept_from_automatic_saves(const Known& k, const fs::path& file, const ReadNow& now) {
    const bool incomplete = now.read.status != fileio::ReadStatus::missing && !now.ini.section(last_section());
    const std::string cut = cut_short(k, file, now);
    if (cut.empty() && !incomplete) return false;
    logger()->info("Configuration not completed on its own: {} is incomplete ({}); it is kept as it is", file.string(),
                   cut.empty() ? "it lacks the section [" + last_section() + "]" : cut);
    return true;
}

// Saves that the program makes on its own at start are written by a worker, so that the start
// does not wait for the disk. Each write puts what the program holds then over what the file
// holds then, so whichever write comes last, the file ends with the latest values.
struct Saves {
    std::mutex mutex;
    bool in_background = false;
    bool pending = false;  // an automatic save asked for and not yet begun
    bool running = false;  // a writer has been started and has not ended
};

Saves& saves() {
    static auto* s = new Saves;  // never destroyed: a writer may outlive the program's end
    return *s;
}

threads::WorkerGroup& save_writers() {
    static auto* group = new threads::WorkerGroup("config", "configuration save", std::chrono::seconds(2));
    return *group;
}

void write_automatic_save() {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    const fs::path file = CONFIG_FILE.get();
    const ReadNow now = read_for_save(file);
    if (now.ok() && !kept_from_automatic_saves(k, file, now)) write_over(k, file, now, {});
}

// Writes the automatic saves asked for until none is left.
void write_pending_saves() {
    for (;;) {
        {
            std::lock_guard lock(saves().mutex);
            if (!saves().pending) {
                saves().running = false;
                return;
            }
            saves().pending = false;
        }
        write_automatic_save();
    }
}

// False when saves are not written in the background; otherwise a writer has it.
bool queue_automatic_save() {
    Saves& s = saves();
    {
        std::lock_guard lock(s.mutex);
        if (!s.in_background) return false;
        s.pending = true;
        if (s.running) return true;
        s.running = true;
    }
    if (!save_writers().start("configuration save", write_pending_saves)) write_pending_saves();
    return true;
}

}  // namespace

std::string render_config_ini() {
    return compose_ini(IniParse{}, setting_texts(), [](size_t) { return true; });
}

bool save_config() { return save_now({}).done(); }

bool read_outside_changes() {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    const fs::path file = CONFIG_FILE.get();
    const ReadNow now = read_now(file);
    if (!now.ok()) return false;
    take_outside_changes(k, file, now);
    return true;
}

store::ActResult change_settings(const std::function<void()>& change) { return save_now(change); }

void detail::save_config_automatic() {
    if (queue_automatic_save()) return;
    {
        Known& k = known();
        std::lock_guard lock(k.mutex);
        const fs::path file = CONFIG_FILE.get();
        const ReadNow now = read_now(file);
        if (now.ok() && kept_from_automatic_saves(k, file, now)) return;
    }
    save_config();
}

void save_automatically_in_background(bool on) {
    std::lock_guard lock(saves().mutex);
    saves().in_background = on;
}

bool wait_for_saves(std::chrono::milliseconds bound) {
    if (!save_writers().wait_idle(bound)) return false;  // a write stuck on the disk: not another
    {
        std::lock_guard lock(saves().mutex);
        if (!saves().pending) return true;
        saves().running = true;  // a save asked for that no writer took
    }
    write_pending_saves();
    return true;
}

void load_config() {
    fs::path data = REMINDERS_DATA_PATH.get();
    std::error_code ec;
    fs::create_directories(data, ec);
    if (!ec && !fs::is_directory(data, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        logger()->error("Could not create data directory {}: {}", data.string(), ec.message());
        return;
    }
    const fs::path file = CONFIG_FILE.get();
    {
        Known& k = known();
        std::lock_guard lock(k.mutex);
        k.incomplete.reset();
        const ReadNow now = read_now(file);
        if (!now.ok()) {
            logger()->error("Could not read configuration file {}: {}; keeping the current settings", file.string(),
                            now.read.error);
            k.valid = false;
            return;
        }
        if (!now.ini.error.empty())
            logger()->error("Could not read configuration file {} whole: {}; the other lines are used", file.string(),
                            now.ini.error);
        if (knows(k, file)) {
            // Read before: the program's own changes not yet written stay. What a start reads is
            // what the next read is judged by, cut short or not (that is said below).
            take_outside_changes(k, file, now);
            if (!now.ini.cut) k.sections = section_names(now.ini);
        } else {
            const auto& table = detail::settings_table();
            for (const auto& setting : table)
                if (const IniSection* s = now.ini.section(setting.section)) read_setting(*s, setting);
            start_knowing(k, file, setting_texts());
            for (size_t i = 0; i < table.size(); ++i) k.seen[i] = value_in(now.ini, table[i]);
            if (!now.ini.cut) k.sections = section_names(now.ini);
        }
        if (now.read.status != fileio::ReadStatus::missing) {
            // Cut short by a writer (or an editor): what it holds is read, nothing is forced to a
            // first start's value, and it is kept as it is.
            Incomplete found{now.ini.cut, {}};
            for (const auto& setting : detail::settings_table())
                if (!now.ini.section(setting.section) &&
                    std::find(found.missing_sections.begin(), found.missing_sections.end(), setting.section) ==
                        found.missing_sections.end())
                    found.missing_sections.push_back(setting.section);
            if (found.cut_line || now.ini.section(last_section()) == nullptr) {
                logger()->warn("Configuration file {} is incomplete ({}); it is kept as it is and nothing of it is "
                               "replaced",
                               file.string(), found.cut_line ? "its last line has no line end"
                                                             : "it lacks the section [" + last_section() + "]");
                k.incomplete = std::move(found);
            }
            return;
        }
    }
    // A first start: the file is written.
    for (const auto& setting : detail::settings_table())
        if (setting.on_first_start == detail::OnFirstStart::use_default) setting.set_default();
    detail::save_config_automatic();
}

std::optional<Incomplete> incomplete_at_load() {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    return k.incomplete;
}

std::string get_user_name() { return user_name; }

bool set_user_name(const std::string& new_name) {
    return change_settings([&] { user_name = new_name; }).done();
}

double get_sound_volume() { return default_sound_volume; }

double sound_volume_in_range(double volume) { return std::max(0.0, std::min(1.0, volume)); }

bool set_sound_volume(double volume) {
    return change_settings([&] { default_sound_volume = sound_volume_in_range(volume); }).done();
}

}  // namespace orvane::config
