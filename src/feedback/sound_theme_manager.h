#pragma once
// Sound themes: the theme archive format (a fixed 8192-byte header holding a JSON table of
// contents, then the WAV sounds back to back) and the library of themes in the sounds folder.
//
// Nothing here throws to its caller. Where an operation can fail in a way that differs from a
// plain "no" (a folder that cannot be created, a file that cannot be read), it returns its
// negative answer and, when asked, describes the failure in *error.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record_act.h"

namespace orvane::sound_theme_manager {

using TranslateFn = std::function<std::string(const std::string&)>;

// ---- archive format -------------------------------------------------------------------------

inline constexpr std::uint32_t HEADER_PLACEHOLDER_SIZE = 8192;
// The longest index text the header can hold (the header less the 4-byte length).
inline constexpr std::uint32_t MAX_INDEX_SIZE = HEADER_PLACEHOLDER_SIZE - 4;

struct ArchiveEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool operator==(const ArchiveEntry&) const = default;
};

// Sound name to where its bytes lie. Ordered by code point (UTF-8 byte order), which is also
// the order of the sounds in an archive that we write.
using ThemeArchiveIndex = std::map<std::string, ArchiveEntry>;

// The 6-byte key of the scrambled form, from the installation setting "SOUND_THEME_KEY"
// (12 hexadecimal digits). Empty when none is configured: the scrambled form is then not
// recognised and every archive is read as plain.
std::vector<unsigned char> XOR_KEY();

// Whether the first four bytes of an archive show the scrambled form.
bool _is_obfuscated(std::string_view header_bytes);
bool _is_obfuscated(std::string_view header_bytes, const std::vector<unsigned char>& key);

// Writes an archive of the ".wav" files of `source_dir` (any letter case) to `output_file`,
// replacing it only when the new archive is complete. False leaves `output_file` as it was.
bool _create_archive(const std::filesystem::path& source_dir, const std::filesystem::path& output_file,
                     std::string* error = nullptr);

// The archive's index: empty when the file is missing, shorter than 4 bytes, carries a length
// outside 1..8188, or cannot be read or parsed. Only members whose "offset" and "size" are
// non-negative integers describing a range inside the file are kept.
ThemeArchiveIndex get_archive_index(const std::filesystem::path& archive_path);

// The same for an archive held in memory (a download not yet installed); empty also when its
// index cannot be read.
ThemeArchiveIndex archive_index_of_data(std::string_view bytes);

// How an archive reads at this moment. `whole` only when its header and every sound its index
// lists lie inside the file: one caught mid-write (emptied, cut short) is `cut`, never taken for
// a theme with fewer sounds.
struct ArchiveReading {
    enum class State { whole, missing, cut };
    State state = State::missing;
    ThemeArchiveIndex index;  // when whole
    std::string bytes;        // the archive as read, when whole
    std::string why;          // when cut
};
ArchiveReading read_archive(const std::filesystem::path& archive_path);

// The sound `entry` of an archive held whole in memory, unscrambled.
std::string member_data(std::string_view archive_bytes, const ArchiveEntry& entry);

// `size` bytes from the absolute position `offset`, unscrambled. Empty when the file does not
// exist; in the plain form fewer bytes when the file ends first. nullopt on a failure (the file
// cannot be opened or read, or a scrambled range runs past its end).
std::optional<std::string> read_raw_data(const std::filesystem::path& archive_path, std::uint64_t offset,
                                         std::uint64_t size, std::string* error = nullptr);

// ---- sound slots and the theme library -----------------------------------------------------

struct SoundSlot {
    std::string label_en;
    bool changeable = true;
};

// The named interface sounds a theme can hold, in the order the theme editor lists them.
const std::vector<std::pair<std::string, SoundSlot>>& SOUND_SLOTS();
// The slot of a sound name, or nullptr when the name is not a slot.
const SoundSlot* find_slot(const std::string& sound_name);

inline const std::string DEFAULT_THEME_FILENAME = "default.orv";
inline const std::string THEME_FILE_EXTENSION = ".orv";

// The folder that holds the program; the built-in theme lies in its "sounds" folder.
std::filesystem::path APP_SOURCE_DIR();

// A name that may become a file name in the sounds folder: a plain name (no separator, not
// "." or "..", no control character) that also has no ':'.
bool is_safe_theme_name(std::string_view name);

std::filesystem::path get_sounds_dir();

// Creates the sounds folder and installs the built-in theme there when it is missing. False
// only when the sounds folder cannot be created.
bool initialize_sound_themes(std::string* error = nullptr);

// Theme file names, the default theme first. A folder that exists but cannot be listed gives
// the default theme alone and a description in *error.
std::vector<std::string> get_available_themes(std::string* error = nullptr);

std::pair<bool, std::string> create_new_theme(const std::string& new_theme_name, const TranslateFn& _);
std::pair<bool, std::string> delete_theme(const std::string& theme_filename, const TranslateFn& _);

// True when the sound was written to `output_path`; false with an empty *error when the
// archive does not hold it, false with a description when reading or writing failed.
bool extract_sound(const std::filesystem::path& archive_path, const std::string& sound_name,
                   const std::filesystem::path& output_path, std::string* error = nullptr);

// Rebuilds a theme archive slot by slot on the theme as its file holds it now: a slot named in
// `updates_map` with a path takes that file, one named with no path (nullopt or empty) takes the
// default theme's sound, any other slot keeps the theme's own sound. The theme is known by its
// file: one deleted elsewhere is `gone`, and one (or a default theme it needs) that does not
// read whole is `unreadable`; neither is written. `failed`: a chosen file or the write failed,
// the theme kept as it was. The reason is in `error`.
store::ActResult update_theme_from_map(const std::string& theme_filename,
                                       const std::map<std::string, std::optional<std::string>>& updates_map);

}  // namespace orvane::sound_theme_manager
