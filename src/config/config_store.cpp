// Settings, config.ini and the data folders.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fileio.h"
#include "common/installation.h"
#include "common/log.h"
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

// True while config.ini exists but could not be read: its content is the user's and is
// kept until the user changes a setting.
std::atomic<bool> g_damaged_file{false};

// A failed save not yet told to the user (cleared when a save succeeds).
std::atomic<bool> g_save_failed{false};
std::atomic<bool> g_failure_untold{false};

// Every setting's text, in the table's order.
std::vector<std::string> setting_texts() {
    std::vector<std::string> texts;
    for (const auto& setting : detail::settings_table()) texts.push_back(setting.text());
    return texts;
}

// config.ini as the program last read or wrote it: its stamp, its text and the values the
// settings then had, so that a file changed since is told by its stamp, a value changed in it by
// its text, and a setting the program changed since by its value.
struct Known {
    std::mutex mutex;
    fs::path file;
    std::optional<fileio::FileStamp> stamp;
    std::string text;
    std::vector<std::string> texts;
    bool valid = false;
};

Known& known() {
    static auto* k = new Known;  // never destroyed: a writer may outlive the program's end
    return *k;
}

void know(const fs::path& file, std::optional<fileio::FileStamp> stamp, std::string text,
          std::vector<std::string> texts) {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    k.file = file;
    k.stamp = stamp;
    k.text = std::move(text);
    k.texts = std::move(texts);
    k.valid = true;
}

// ---- INI reading -------------------------------------------------------------------------
struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // lower-case key, value
    const std::string* get(const std::string& key) const {
        for (const auto& [k, v] : keys)
            if (k == key) return &v;
        return nullptr;
    }
};

struct IniParse {
    std::vector<IniSection> sections;
    std::string error;  // the first line that could not be read; empty when every line was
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

IniParse parse_ini(std::string data) {
    IniParse r;
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.erase(0, 3);
    std::vector<std::string> lines;
    {
        std::string cur;
        for (size_t i = 0; i < data.size(); ++i) {
            char c = data[i];
            if (c == '\r' || c == '\n') {
                lines.push_back(cur);
                cur.clear();
                if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) lines.push_back(cur);
    }
    // One damaged line costs only itself: every other line is read, and the first problem is
    // reported.
    auto skip = [&](size_t n, const std::string& why) {
        if (r.error.empty()) r.error = "line " + std::to_string(n + 1) + " " + why;
    };
    IniSection* sect = nullptr;
    std::string* value = nullptr;  // the value that indented lines continue
    size_t value_indent = 0;
    size_t pending_empty = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (!text::is_valid_utf8(line)) {
            skip(n, "is not UTF-8 text");
            value = nullptr;
            continue;
        }
        std::string stripped = text::trim(line);
        if (stripped.empty()) {
            if (value) ++pending_empty;
            continue;
        }
        if (stripped[0] == '#' || stripped[0] == ';') continue;
        size_t ind = indent_of(line);
        if (value && ind > value_indent) {
            value->append(pending_empty, '\n');
            pending_empty = 0;
            // A backslash first keeps what follows as written (see put_line).
            *value += "\n" + (stripped[0] == '\\' ? stripped.substr(1) : stripped);
            continue;
        }
        value = nullptr;
        pending_empty = 0;
        if (stripped.front() == '[' && stripped.back() == ']' && stripped.size() > 2) {
            std::string name = stripped.substr(1, stripped.size() - 2);
            sect = nullptr;
            for (auto& s : r.sections)
                if (s.name == name) sect = &s;
            if (sect) {
                skip(n, "repeats the section [" + name + "]");
                continue;
            }
            r.sections.push_back({name, {}});
            sect = &r.sections.back();
            continue;
        }
        size_t delim = stripped.find_first_of("=:");
        if (delim == std::string::npos) {
            skip(n, "is not a key line");
            continue;
        }
        if (!sect) {
            skip(n, "is a key line before the first section");
            continue;
        }
        std::string key = text::to_lower_ascii(text::trim(stripped.substr(0, delim)));
        if (key.empty()) {
            skip(n, "is a key line without a key");
            continue;
        }
        if (sect->get(key)) {
            skip(n, "repeats the key " + key + " of [" + sect->name + "]");
            continue;
        }
        sect->keys.emplace_back(key, text::trim(stripped.substr(delim + 1)));
        value = &sect->keys.back().second;
        value_indent = ind;
    }
    return r;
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
void put_line(std::string& out, const std::string& key, const std::string& value) {
    out += key + " = ";
    // A carriage return, alone or before a line feed, also ends a line when the file is read
    // back: written raw it would leave a line that is no key line and the whole file unreadable.
    // A following line that starts like a comment or with blanks (or with the backslash itself)
    // gets a backslash first, which reading takes away, so that it reads back as written.
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        if (c == '\n' || c == '\r') {
            out += "\r\n\t";
            if (i + 1 < value.size() && std::string_view("#; \t\\").find(value[i + 1]) != std::string_view::npos)
                out += '\\';
        } else {
            out += c;
        }
    }
    out += "\r\n";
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
    g_damaged_file = false;
    g_save_failed = false;
    g_failure_untold = false;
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
std::string render_config_ini() {
    std::string out;
    const std::string* section = nullptr;
    for (const auto& setting : detail::settings_table()) {
        if (!section || *section != setting.section) {
            if (section) out += "\r\n";
            section = &setting.section;
            out += "[" + *section + "]\r\n";
        }
        put_line(out, setting.key, setting.text());
    }
    out += "\r\n";
    return out;
}

namespace {

// Before a save: a config.ini changed since it was last read or written is read again, and
// every setting the program has not changed since takes the file's value, so the save writes
// over only what the program changed. False when the changed file cannot be read now (it is
// kept as it is, and nothing is written).
bool take_outside_changes(const fs::path& file) {
    Known& k = known();
    std::lock_guard lock(k.mutex);
    if (!k.valid || k.file != file) return true;
    const auto now = fileio::stamp_of(file);
    if (fileio::unchanged_since(file, now, k.stamp)) return true;
    if (!fileio::may_be_there(file, now)) return true;  // gone, its folder too perhaps
    const fileio::ReadResult read = fileio::read_file(file);
    if (read.status == fileio::ReadStatus::missing) return true;
    std::string failure = read.error;
    IniParse ini;
    if (read.ok()) {
        ini = parse_ini(read.data);
        failure = ini.error;
    }
    if (!failure.empty()) {
        // A file damaged before it was first read is set aside by the save, as at any start.
        if (g_damaged_file) return true;
        logger()->error("Failed to save configuration to {}: it changed since it was read and cannot be read now "
                        "({}); it is kept as it is",
                        file.string(), failure);
        return false;
    }
    // What a file holds for a setting, as read (values are trimmed): nothing when absent.
    const auto value_in = [](const IniParse& parse, const detail::IniSetting& setting) -> std::optional<std::string> {
        const IniSection* section = parse.section(setting.section);
        const std::string* value = section ? section->get(setting.key) : nullptr;
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    const IniParse before = parse_ini(k.text);
    const auto& table = detail::settings_table();
    for (size_t i = 0; i < table.size() && i < k.texts.size(); ++i) {
        if (value_in(ini, table[i]) == value_in(before, table[i])) continue;  // not changed outside
        if (table[i].text() != k.texts[i]) continue;  // the program's own change, still to be written
        if (const IniSection* section = ini.section(table[i].section)) read_setting(*section, table[i]);
        k.texts[i] = table[i].text();
    }
    g_damaged_file = false;
    k.stamp = now;
    k.text = read.data;
    return true;
}

// Saves that the program makes on its own at start are written by a worker, so that the start
// does not wait for the disk. Every text gets a number as it is rendered, and a text is written
// only when no later one has been: an older text never replaces a newer one.
struct Saves {
    std::mutex mutex;  // guards what follows up to write_mutex
    bool in_background = false;
    std::uint64_t rendered = 0;  // the number of the latest text rendered
    struct Pending {
        fs::path file;
        std::string text;
        std::uint64_t number;
        std::vector<std::string> values;  // the settings' texts it holds
    };
    std::optional<Pending> pending;  // the latest automatic save, until a writer takes it
    int writing = 0;                 // texts taken for writing and not yet written
    std::mutex write_mutex;          // one write at a time; guards `written`
    std::uint64_t written = 0;       // the number of the latest text written or tried
};

Saves& saves() {
    static auto* s = new Saves;  // never destroyed: a writer may outlive the program's end
    return *s;
}

threads::WorkerGroup& save_writers() {
    static auto* group = new threads::WorkerGroup("config", "configuration save", std::chrono::seconds(2));
    return *group;
}

// The start saves as it sets the language and the country, each time unchanged: a write that
// would change nothing does not wait for the disk.
bool file_holds(const fs::path& file, const std::string& text) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    auto current = fileio::read_file(file);
    return current.ok() && current.data == text;
}

bool write_config_text(const fs::path& file, const std::string& text, std::uint64_t number,
                       std::vector<std::string> values) {
    Saves& s = saves();
    std::lock_guard lock(s.write_mutex);
    if (number < s.written) return true;  // a later text is already there
    s.written = number;
    auto stamp = fileio::stamp_of(file);
    if (!file_holds(file, text)) {
        // Only the user may read it: it can hold the user's own service key.
        auto written = fileio::write_atomic(file, text, 0600);
        if (!written.ok()) {
            logger()->error("Failed to save configuration to {}: {}", file.string(), written.error);
            return false;
        }
        stamp = fileio::stamp_of(file);
    }
    know(file, stamp, text, std::move(values));
    return true;
}

void written_one() {
    std::lock_guard lock(saves().mutex);
    --saves().writing;
}

void write_pending_save() {
    std::optional<Saves::Pending> p;
    {
        std::lock_guard lock(saves().mutex);
        p.swap(saves().pending);
        if (!p) return;
        ++saves().writing;
    }
    write_config_text(p->file, p->text, p->number, std::move(p->values));
    written_one();
}

// What config.ini holds once the automatic save not yet written is.
std::optional<std::string> pending_text(const fs::path& file) {
    std::lock_guard lock(saves().mutex);
    const auto& p = saves().pending;
    if (!p || p->file != file) return std::nullopt;
    return p->text;
}

// False when saves are not written in the background; otherwise the text is handed to a
// writer (or needs no write).
bool queue_automatic_save() {
    Saves& s = saves();
    {
        std::lock_guard lock(s.mutex);
        if (!s.in_background) return false;
        Saves::Pending save{CONFIG_FILE.get(), render_config_ini(), ++s.rendered, setting_texts()};
        // A writer started and not under way yet takes this text in place of its own.
        const bool writer_due = s.pending.has_value();
        if (!writer_due && s.writing == 0 && file_holds(save.file, save.text)) return true;
        s.pending = std::move(save);
        if (writer_due) return true;
    }
    if (!save_writers().start("configuration save", write_pending_save)) write_pending_save();
    return true;
}

}  // namespace

namespace {

bool save_config_file() {
    fs::path file = CONFIG_FILE.get();
    if (!take_outside_changes(file)) return false;
    if (g_damaged_file.exchange(false)) {
        std::error_code ec;
        if (fs::exists(file, ec)) {
            auto aside = fileio::set_aside(file);
            if (!aside.ok()) {
                logger()->error("Failed to save configuration to {}: the unreadable file could not be set aside",
                                file.string());
                g_damaged_file = true;
                return false;
            }
            logger()->warn("Unreadable configuration file kept as {}", aside.path.string());
        }
    }
    Saves& s = saves();
    std::string text;
    std::uint64_t number;
    std::vector<std::string> values;
    {
        std::lock_guard lock(s.mutex);
        text = render_config_ini();
        values = setting_texts();
        number = ++s.rendered;
        if (s.pending && s.pending->file == file) s.pending.reset();  // this text holds all it did
        ++s.writing;
    }
    const bool ok = write_config_text(file, text, number, std::move(values));
    written_one();
    return ok;
}

}  // namespace

bool save_config() {
    const bool ok = save_config_file();
    if (ok) {
        g_save_failed = false;
        g_failure_untold = false;
    } else if (!g_save_failed.exchange(true)) {
        g_failure_untold = true;
    }
    return ok;
}

bool take_untold_save_failure() { return g_failure_untold.exchange(false); }

void detail::save_config_automatic() {
    if (g_damaged_file) return;
    if (!take_outside_changes(CONFIG_FILE.get())) return;
    if (!queue_automatic_save()) save_config();
}

void save_automatically_in_background(bool on) {
    std::lock_guard lock(saves().mutex);
    saves().in_background = on;
}

bool wait_for_saves(std::chrono::milliseconds bound) {
    if (!save_writers().wait_idle(bound)) return false;  // a write stuck on the disk: not another
    write_pending_save();  // a text that no writer has taken yet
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
    fs::path file = CONFIG_FILE.get();
    IniParse ini;
    fileio::ReadResult read;
    std::optional<std::optional<fileio::FileStamp>> stamp;  // of the file read (not of a text still pending)
    if (auto pending = pending_text(file)) {
        read.status = fileio::ReadStatus::ok;
        read.data = std::move(*pending);
    } else {
        stamp = fileio::stamp_of(file);
        read = fileio::read_file(file);
    }
    if (read.status == fileio::ReadStatus::unreadable) {
        logger()->error("Could not read configuration file {}: {}; keeping the current settings", file.string(),
                        read.error);
        g_damaged_file = true;
        return;
    }
    if (read.ok()) {
        ini = parse_ini(read.data);
        // The file is kept as it is until the user saves; then it is set aside first.
        g_damaged_file = !ini.error.empty();
        if (g_damaged_file)
            logger()->error("Could not read configuration file {} whole: {}; the other lines are used", file.string(),
                            ini.error);
    }
    for (const auto& setting : detail::settings_table())
        if (const IniSection* s = ini.section(setting.section)) read_setting(*s, setting);
    if (stamp) know(file, *stamp, read.ok() ? read.data : std::string(), setting_texts());
    // Files before the [NASA] section, and a first start, get some defaults back and are written whole.
    if (ini.section("NASA")) return;
    for (const auto& setting : detail::settings_table())
        if (setting.in_old_file == detail::InOldFile::use_default) setting.set_default();
    detail::save_config_automatic();
}

std::string get_user_name() { return user_name; }

bool set_user_name(const std::string& new_name) {
    user_name = new_name;
    return save_config();
}

double get_sound_volume() { return default_sound_volume; }

double sound_volume_in_range(double volume) { return std::max(0.0, std::min(1.0, volume)); }

void set_sound_volume(double volume) {
    default_sound_volume = sound_volume_in_range(volume);
    save_config();
}

}  // namespace orvane::config
