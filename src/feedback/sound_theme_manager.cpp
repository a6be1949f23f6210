// The theme library: sound slots, the sounds folder, the built-in theme and theme files.
#include "common/log.h"
#include "feedback/sound_theme_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "common/fileio.h"
#include "common/installation.h"
#include "common/text_format.h"
#include "config/config.h"

namespace fs = std::filesystem;

namespace orvane::sound_theme_manager {
namespace {

void set_error(std::string* error, const std::string& text) {
    // A null `error` means the caller did not ask for the reason, so the text is dropped.
    if (error) *error = text;
}

// ASCII letter case is ignored: for "Night.ORV", 9 characters less the extension's 4 gives
// position 5, where the lowered name reads ".orv". The length test has to come first, because the
// unsigned subtraction would wrap round for a shorter name.
bool ends_with_extension(const std::string& name) {
    std::string lower = text::to_lower_ascii(name);
    return lower.size() >= THEME_FILE_EXTENSION.size() &&
           lower.compare(lower.size() - THEME_FILE_EXTENSION.size(), THEME_FILE_EXTENSION.size(),
                         THEME_FILE_EXTENSION) == 0;
}

// The link itself is looked at, not what it points to. A symbolic link with no target therefore
// counts as present, and create_new_theme treats its name as taken.
bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Copies a whole file; the target appears complete or not at all.
fileio::WriteResult copy_whole(const fs::path& from, const fs::path& to) {
    auto r = fileio::read_file(from);
    // A failed read that carries no error text is reported as a missing file, so the caller still
    // has a reason to pass on.
    if (!r.ok()) return {r.error.empty() ? "file not found" : r.error};
    return fileio::write_atomic(to, r.data);
}

// The acts on theme files of this process, one at a time.
std::mutex& theme_files_lock() {
    // Creating, deleting and rebuilding share this mutex, which makes each existence check one
    // step with the write or removal after it. It is not recursive: none of the three may call
    // another while holding it.
    static std::mutex mutex;
    return mutex;
}

// Removes the staging folder whatever way the rebuild ends.
struct RemoveOnExit {
    fs::path dir;
    ~RemoveOnExit() {
        // The error code form keeps remove_all from throwing out of the destructor; a folder that
        // cannot be removed is left behind silently.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

}  // namespace

const std::vector<std::pair<std::string, SoundSlot>>& SOUND_SLOTS() {
    // Built on the first call and unchanged until the program ends, so pointers and references
    // into it stay valid. The names are the exact keys looked up in an archive's index, letter
    // case included. The flag is `changeable`: for the two sounds where it is false, playback
    // reads the default theme even when the active theme has its own.
    static const std::vector<std::pair<std::string, SoundSlot>> slots = {
        {"start.wav", {"Application Startup", false}},
        {"thankyou.wav", {"Thank you Message", false}},
        {"confirm.wav", {"Confirmation", true}},
        {"button.wav", {"Button / Selection", true}},
        {"info.wav", {"Information", true}},
        {"error.wav", {"Error / Failure", true}},
        {"delete.wav", {"Deletion", true}},
        {"exit.wav", {"Exit Confirmation Prompt", true}},
        {"hide.wav", {"Window Hide", true}},
        {"show.wav", {"Window Show", true}},
        {"move.wav", {"Navigation / Move", true}},
        {"select.wav", {"List Item Select", true}},
        {"tik.wav", {"Time Tick", true}},
        {"turn.wav", {"Page Turn / Switch", true}},
        {"ui.wav", {"Generic UI Interaction", true}},
        {"view.wav", {"View / Open Item", true}},
        {"openDiary.wav", {"Open Diary", true}},
        {"penClick.wav", {"Pen Click (Focus)", true}},
        {"history.wav", {"History View", true}},
        {"Writing1.wav", {"Typing Sound 1", true}},
        {"Writing2.wav", {"Typing Sound 2", true}},
        {"Writing3.wav", {"Typing Sound 3", true}},
        {"Writing4.wav", {"Typing Sound 4", true}},
        {"Writing5.wav", {"Typing Sound 5", true}},
    };
    return slots;
}

// The comparison is exact: "writing1.wav" finds nothing, while "Writing1.wav" does. The pointer
// leads into the static list, so the caller may keep it and must not free it.
const SoundSlot* find_slot(const std::string& sound_name) {
    for (const auto& [name, slot] : SOUND_SLOTS())
        if (name == sound_name) return &slot;
    return nullptr;
}

fs::path APP_SOURCE_DIR() { return paths::program_dir(); }

bool is_safe_theme_name(std::string_view name) {
    return text::is_plain_name(name) && name.find(':') == std::string_view::npos;
}

fs::path get_sounds_dir() { return config::APP_DATA_PATH.get() / "sounds"; }

bool initialize_sound_themes(std::string* error) {
    fs::path dir = get_sounds_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        set_error(error, "Could not create the sounds folder " + dir.string() + ": " +
                             (ec ? ec.message() : std::string("not a folder")));
        return false;
    }
    fs::path source = APP_SOURCE_DIR() / "sounds" / DEFAULT_THEME_FILENAME;
    fs::path target = dir / DEFAULT_THEME_FILENAME;
    // An installed built-in theme stays as it is while it can be read; a damaged one would
    // keep the program silent for good, so the program's own copy replaces it.
    const bool damaged = path_exists(target) && get_archive_index(target).empty();
    // A missing theme passes this line with `damaged` false and goes straight to the copy below.
    if (path_exists(target) && !damaged) return true;
    // A damaged theme is replaced only when the program's own copy has a readable index; otherwise
    // it is left in place and the start goes on.
    if (damaged && path_exists(source) && !get_archive_index(source).empty())
        log::print_line("The built-in sound theme " + target.string() + " cannot be read; it is installed again.");
    else if (damaged)
        return true;
    if (path_exists(source)) {
        auto copied = copy_whole(source, target);
        if (!copied.ok()) log::print_line("FATAL: Could not copy default sound theme: " + copied.error);
    } else {
        log::print_line("FATAL: Source default theme not found at " + source.string());
    }
    // Still true after a failed copy, since the result speaks only for the folder.
    return true;
}

std::vector<std::string> get_available_themes(std::string* error) {
    fs::path dir = get_sounds_dir();
    std::error_code ec;
    // A folder that does not exist yet is not reported as an error. The default theme is named
    // whether or not its file is there.
    if (!fs::is_directory(dir, ec)) return {DEFAULT_THEME_FILENAME};
    std::vector<std::string> names;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (ends_with_extension(name) && name != DEFAULT_THEME_FILENAME) names.push_back(name);
    }
    // A listing that breaks off halfway is thrown away rather than shown as if it were complete.
    if (ec) {
        set_error(error, ec.message());
        return {DEFAULT_THEME_FILENAME};
    }
    // Byte order, so "Zen.orv" comes before "amber.orv". The default theme was left out above and
    // goes in front only after the sort.
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), DEFAULT_THEME_FILENAME);
    return names;
}

std::pair<bool, std::string> create_new_theme(const std::string& new_theme_name, const TranslateFn& _) {
    fs::path dir = get_sounds_dir();
    // The name becomes a file name: nothing that could lead out of the sounds folder.
    if (!is_safe_theme_name(new_theme_name)) return {false, _("Invalid theme name.")};
    std::string name = new_theme_name;
    // "night" becomes "night.orv", while "night.ORV" is kept as typed.
    if (!ends_with_extension(name)) name += THEME_FILE_EXTENSION;
    fs::path default_path = dir / DEFAULT_THEME_FILENAME;
    fs::path new_path = dir / name;
    if (!path_exists(default_path)) return {false, _("Default theme not found. Cannot create new themes.")};
    // Taken before the check for an existing file: otherwise two calls with the same name could
    // both pass it and the second would replace the first one's theme.
    std::lock_guard lock(theme_files_lock());
    if (path_exists(new_path)) return {false, _("A theme with that name already exists.")};
    auto copied = copy_whole(default_path, new_path);
    if (!copied.ok()) return {false, copied.error};
    return {true, new_path.string()};
}

std::pair<bool, std::string> delete_theme(const std::string& theme_filename, const TranslateFn& _) {
    fs::path dir = get_sounds_dir();
    if (theme_filename == DEFAULT_THEME_FILENAME) return {false, _("Cannot delete the default theme.")};
    if (!is_safe_theme_name(theme_filename)) return {false, _("Invalid theme name.")};
    fs::path path = dir / theme_filename;
    // Keeps a deletion from falling between a rebuild's reading of the theme and its writing,
    // which would bring the deleted theme back.
    std::lock_guard lock(theme_files_lock());
    if (!path_exists(path)) return {false, _("Theme not found.")};
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) {
        std::string msg = _("Failed to delete theme: {}");
        auto at = msg.find("{}");
        // A translation may lack the placeholder; the message is then shown without the reason, as
        // replacing at npos would throw.
        if (at != std::string::npos) msg.replace(at, 2, ec.message());
        return {false, msg};
    }
    return {true, _("Theme deleted successfully.")};
}

bool extract_sound(const fs::path& archive_path, const std::string& sound_name, const fs::path& output_path,
                   std::string* error) {
    // Cleared first, so that false with an empty text can mean that the index does not list the
    // sound.
    set_error(error, "");
    auto index = get_archive_index(archive_path);
    auto it = index.find(sound_name);
    if (it == index.end()) return false;
    std::string why;
    auto data = read_raw_data(archive_path, it->second.offset, it->second.size, &why);
    if (!data) {
        set_error(error, archive_path.string() + ": " + why);
        return false;
    }
    auto written = fileio::write_atomic(output_path, *data);
    if (!written.ok()) {
        set_error(error, output_path.string() + ": " + written.error);
        return false;
    }
    return true;
}

store::ActResult update_theme_from_map(const std::string& theme_filename,
                                       const std::map<std::string, std::optional<std::string>>& updates_map) {
    auto refused = [](store::Outcome outcome, std::string why) {
        store::ActResult result = store::ActResult::of(outcome);
        result.error = std::move(why);
        return result;
    };
    if (!is_safe_theme_name(theme_filename)) return refused(store::Outcome::failed, "invalid theme name");
    fs::path dir = get_sounds_dir();
    fs::path theme_path = dir / theme_filename;
    fs::path default_path = dir / DEFAULT_THEME_FILENAME;

    std::lock_guard lock(theme_files_lock());
    // The sounds the user left alone come from the theme as it is now; a theme that is gone or
    // caught mid-write is never made again of the pending changes alone.
    const ArchiveReading theme = read_archive(theme_path);
    if (theme.state == ArchiveReading::State::missing)
        return refused(store::Outcome::gone, theme_path.string() + " is no longer in the sounds folder");
    if (theme.state == ArchiveReading::State::cut)
        return refused(store::Outcome::unreadable, theme_path.string() + ": " + theme.why);
    // An empty path counts as a reset just like nullopt. The default theme is read only for
    // resets, so an unreadable one does not block a change made of chosen files alone.
    const bool resets = std::any_of(updates_map.begin(), updates_map.end(),
                                    [](const auto& u) { return !u.second || u.second->empty(); });
    ArchiveReading builtin;
    if (resets) {
        builtin = read_archive(default_path);
        if (builtin.state != ArchiveReading::State::whole)
            return refused(store::Outcome::unreadable,
                           default_path.string() + ": " + (builtin.why.empty() ? "missing" : builtin.why));
    }

    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "orvane-theme-XXXXXX").string();
    // mkdtemp writes the real name over the X's in `tmpl`, so the guard below must be made after
    // it.
    if (ec || !mkdtemp(tmpl.data())) return refused(store::Outcome::failed, "could not create a staging folder");
    // Declared after the lock and so destroyed before it: the folder is gone by the time another
    // act on themes can begin.
    RemoveOnExit staging{tmpl};

    // The loop follows the slots, not the old archive: a member that is no slot is not carried
    // over, and an update under an unknown name is not staged.
    for (const auto& [name, slot] : SOUND_SLOTS()) {
        fs::path staged = staging.dir / name;
        auto it = updates_map.find(name);
        if (it != updates_map.end() && it->second && !it->second->empty()) {
            auto copied = copy_whole(*it->second, staged);
            if (!copied.ok()) return refused(store::Outcome::failed, *it->second + ": " + copied.error);
            continue;
        }
        // Reaching this line with an entry in the map means a reset, so `builtin` has been read
        // whole. With {"tik.wav": "/a.wav", "ui.wav": nullopt}, "tik.wav" was copied above,
        // "ui.wav" comes from `builtin` and "view.wav" from `theme`.
        const ArchiveReading& from = it == updates_map.end() ? theme : builtin;
        // A sound that the source archive lacks is simply not staged.
        auto member = from.index.find(name);
        if (member == from.index.end()) continue;
        // Cut from the bytes read at the start, not from the file again, so the kept sounds all
        // belong to one state of the theme.
        auto written = fileio::write_atomic(staged, member_data(from.bytes, member->second));
        if (!written.ok()) return refused(store::Outcome::failed, staged.string() + ": " + written.error);
    }
    std::string error;
    // The first write to the theme file itself; each refusal above leaves it untouched.
    if (!_create_archive(staging.dir, theme_path, &error)) return refused(store::Outcome::failed, error);
    // The player keeps its own index of the active theme, with offsets into the old file. After
    // rebuilding that theme, the caller has to have it loaded again, as reload_active_theme does.
    return store::ActResult::of(store::Outcome::done);
}

}  // namespace orvane::sound_theme_manager
