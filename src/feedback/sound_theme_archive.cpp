// The theme archive: writer and readers. Kept apart from the theme library so the build-time
// theme tool can pack the built-in theme with this very writer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "common/fileio.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/text_format.h"
#include "feedback/sound_theme_manager.h"

namespace fs = std::filesystem;

namespace orvane::sound_theme_manager {
namespace {

// The caller must pass at least four bytes, as no length is checked here. The casts through
// unsigned char keep a byte of 0x80 or more from being sign-extended over the higher ones. The
// bytes 2C 01 00 00 give 300.
std::uint32_t le32(std::string_view b) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

void set_error(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A JSON number that is a whole, non-negative value that fits.
std::optional<std::uint64_t> non_negative_integer(const json::ordered_json& v) {
    // The unsigned test comes first because the library also counts unsigned numbers as integers,
    // and a value above the signed 64-bit range would turn negative in the branch below. A number
    // written as 12.0 is a float and is refused.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

}  // namespace

// Gives either exactly six bytes or none, so callers only need to tell those two cases apart. An
// unset setting is silent; a malformed one is logged once per run, however many archives are read.
std::vector<unsigned char> XOR_KEY() {
    static std::atomic<bool> warned{false};
    std::string digits = installation::get(installation::SOUND_THEME_KEY);
    if (digits.empty()) return {};
    std::optional<std::string> bytes;
    if (digits.size() == 12) bytes = text::from_hex(digits);
    if (!bytes) {
        if (!warned.exchange(true))
            log::get("sounds")->warn(
                "The installation setting SOUND_THEME_KEY is not 12 hexadecimal digits; scrambled sound themes cannot be read.");
        return {};
    }
    return std::vector<unsigned char>(bytes->begin(), bytes->end());
}

// Tells a scrambled archive by its length field. A length that is plausible as it stands settles
// it as plain before the key is looked at, so plain archives read without any key. Otherwise the
// field must become plausible once mixed with the key. With a key starting 11 22 33 44, the length
// 300 (2C 01 00 00) is stored as 3D 23 33 44, which read plainly is over a billion.
bool _is_obfuscated(std::string_view header_bytes, const std::vector<unsigned char>& key) {
    if (header_bytes.size() < 4) return false;
    std::uint32_t plain = le32(header_bytes);
    if (plain > 0 && plain < HEADER_PLACEHOLDER_SIZE) return false;
    if (key.size() != 6) return false;
    char mixed[4];
    for (int i = 0; i < 4; ++i) mixed[i] = static_cast<char>(static_cast<unsigned char>(header_bytes[i]) ^ key[i]);
    std::uint32_t n = le32(std::string_view(mixed, 4));
    return n > 0 && n < HEADER_PLACEHOLDER_SIZE;
}

bool _is_obfuscated(std::string_view header_bytes) { return _is_obfuscated(header_bytes, XOR_KEY()); }

// Packs the .wav files of one folder, without descending into subfolders, as a plain archive: a
// four-byte length, the JSON index, zeros up to HEADER_PLACEHOLDER_SIZE, then the sounds back to
// back. Nothing is written until every sound has been read and the index is known to fit.
bool _create_archive(const fs::path& source_dir, const fs::path& output_file, std::string* error) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(source_dir, ec);
    if (ec) {
        set_error(error, ec.message());
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string lower = text::to_lower_ascii(name);
        // A name that is not UTF-8 cannot be written into the index.
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".wav") == 0 && text::is_valid_utf8(name))
            names.push_back(name);
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // folder were finished. Without this check a partly listed folder would be packed as a
    // complete theme.
    if (ec) {
        set_error(error, ec.message());
        return false;
    }
    if (names.empty()) {
        set_error(error, "no .wav files to pack");
        return false;
    }
    // Folder order is unspecified; sorting makes the same sounds produce the same index and the
    // same data layout.
    std::sort(names.begin(), names.end());

    json::ordered_json index = json::ordered_json::object();
    std::string data;
    // Offsets count from the start of the file, not of the data. If the first sound has 1000
    // bytes, the second one's offset is HEADER_PLACEHOLDER_SIZE + 1000.
    std::uint64_t offset = HEADER_PLACEHOLDER_SIZE;
    for (const auto& name : names) {
        auto r = fileio::read_file(source_dir / name);
        if (!r.ok()) {
            set_error(error, name + ": " + (r.error.empty() ? "missing" : r.error));
            return false;
        }
        // An empty sound gets neither an index entry nor data, and does not make the packing fail
        // unless all of them are empty.
        if (r.data.empty()) continue;
        json::ordered_json entry = json::ordered_json::object();
        entry["offset"] = offset;
        entry["size"] = static_cast<std::uint64_t>(r.data.size());
        index[name] = std::move(entry);
        offset += r.data.size();
        data += r.data;
    }
    if (index.empty()) {
        set_error(error, "every sound is empty");
        return false;
    }
    std::string text = json::dump(index, json::Layout::indented(2));
    if (text.size() > MAX_INDEX_SIZE) {
        set_error(error, "the index does not fit in the header");
        return false;
    }
    std::string archive(HEADER_PLACEHOLDER_SIZE, '\0');
    auto n = static_cast<std::uint32_t>(text.size());
    // Low byte first, the order le32 reads back.
    for (int i = 0; i < 4; ++i) archive[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    // Replaces as many bytes as it inserts, so the header keeps its fixed size and the offsets
    // already in the index stay right. This relies on the size check above.
    archive.replace(4, text.size(), text);
    archive += data;
    auto written = fileio::write_atomic(output_file, archive);
    if (!written.ok()) {
        set_error(error, written.error);
        return false;
    }
    return true;
}

namespace {

// The index held by an archive's first bytes (`head`: up to the whole header) of an archive
// `total_size` bytes long. Nothing, with the reason in `why`, when the index cannot be read;
// an empty index, with no reason, when the length field is out of range. `outside` counts the
// members whose range runs past the file's end.
std::optional<ThemeArchiveIndex> parse_index(std::string_view head, std::uint64_t total_size, std::string& why,
                                             std::size_t* outside = nullptr) {
    ThemeArchiveIndex result;
    if (head.size() < 4) return result;
    auto key = XOR_KEY();
    bool scrambled = _is_obfuscated(head.substr(0, 4), key);
    std::uint32_t n = le32(head);
    if (scrambled) {
        char mixed[4];
        for (int i = 0; i < 4; ++i) mixed[i] = static_cast<char>(static_cast<unsigned char>(head[i]) ^ key[static_cast<size_t>(i)]);
        n = le32(std::string_view(mixed, 4));
    }
    // Nothing has been decoded yet, so an implausible length ends here as an empty index and not
    // as an error.
    if (n < 1 || n > MAX_INDEX_SIZE) return result;

    // substr stops at the end of `head`, so the text can be shorter than n when the file is cut.
    std::string text(head.substr(4, n));
    if (scrambled) {
        // The loop below runs to n and would write past the end of a shorter text.
        if (text.size() < n) {
            why = "the index runs past the end of the file";
            return std::nullopt;
        }
        // The key repeats by position in the file, and the index starts at byte 4. Its first byte
        // therefore uses key[4], the second key[5] and the third key[0].
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ key[(4 + i) % 6]);
    }
    if (!text::is_valid_utf8(text)) {
        why = "the index is not UTF-8 text";
        return std::nullopt;
    }
    auto parsed = json::parse(text);
    if (!parsed) {
        why = "the index is not JSON";
        return std::nullopt;
    }
    if (!parsed->is_object()) {
        why = "the index is not a JSON object";
        return std::nullopt;
    }

    // Downloaded sound packs are outside input: a member is only trusted when it names a
    // range inside this file, so no lookup can ask for more than the file holds.
    for (const auto& [name, value] : parsed->items()) {
        if (!value.is_object()) continue;
        auto o = value.find("offset");
        auto s = value.find("size");
        // Malformed members are skipped without being counted in `outside`; the rest of the index
        // stays usable.
        if (o == value.end() || s == value.end()) continue;
        auto offset = non_negative_integer(*o);
        auto size = non_negative_integer(*s);
        if (!offset || !size) continue;
        // Subtracting avoids the overflow that offset + size could have with huge values. In a
        // file of 1000 bytes, offset 900 with size 100 passes and with size 101 does not.
        if (*offset > total_size || *size > total_size - *offset) {
            if (outside) ++*outside;
            continue;
        }
        result[name] = ArchiveEntry{*offset, *size};
    }
    return result;
}

}  // namespace

// Reads only the header, never the sounds. A missing file or one under four bytes gives an empty
// index silently; other failures print a line and give an empty index too.
ThemeArchiveIndex get_archive_index(const fs::path& archive_path) {
    std::error_code ec;
    auto st = fs::status(archive_path, ec);
    if (ec || !fs::exists(st)) return {};
    std::uint64_t file_size = 0;
    if (fs::is_regular_file(st)) {
        file_size = fs::file_size(archive_path, ec);
        if (!ec && file_size < 4) return {};
    }
    auto fail = [&](const std::string& why) {
        log::print_line("Error reading index: " + why);
        return ThemeArchiveIndex{};
    };
    if (!fs::is_regular_file(st)) return fail("not a regular file");
    // This is the error of the file_size call, held back until the file is known to be a regular
    // one.
    if (ec) return fail(ec.message());

    std::ifstream in(archive_path, std::ios::binary);
    if (!in) return fail("the file cannot be opened");
    std::string head(HEADER_PLACEHOLDER_SIZE, '\0');
    in.read(head.data(), HEADER_PLACEHOLDER_SIZE);
    // A file shorter than the header sets the end and fail flags but not the bad one, so it is
    // accepted and `head` is trimmed to what was read.
    if (in.bad() || in.gcount() < 4) return fail("the file cannot be read");
    head.resize(static_cast<size_t>(in.gcount()));
    std::string why;
    auto index = parse_index(head, file_size, why);
    return index ? *index : fail(why);
}

// Reads the index from an archive already in memory. The reason for a failure is dropped, so an
// unreadable index looks the same as an empty one.
ThemeArchiveIndex archive_index_of_data(std::string_view bytes) {
    std::string why;
    auto index = parse_index(bytes.substr(0, HEADER_PLACEHOLDER_SIZE), bytes.size(), why);
    return index ? *index : ThemeArchiveIndex{};
}

// Stricter than get_archive_index: a single member past the end of the file, or a file shorter
// than the header, rejects the whole archive. The state is set to cut early so that every return
// on the way reports it, and to whole only once all checks have passed.
ArchiveReading read_archive(const fs::path& archive_path) {
    ArchiveReading reading;
    auto read = fileio::read_file(archive_path);
    if (read.status == fileio::ReadStatus::missing) return reading;
    reading.state = ArchiveReading::State::cut;
    if (!read.ok()) {
        reading.why = read.error;
        return reading;
    }
    const std::string_view bytes = read.data;
    if (bytes.size() < HEADER_PLACEHOLDER_SIZE) {
        reading.why = bytes.empty() ? "the file is empty" : "the file ends inside its header";
        return reading;
    }
    std::size_t outside = 0;
    auto index = parse_index(bytes.substr(0, HEADER_PLACEHOLDER_SIZE), bytes.size(), reading.why, &outside);
    if (!index) return reading;
    if (outside > 0) {
        reading.why = std::to_string(outside) + " of its sounds lie past the end of the file";
        return reading;
    }
    if (index->empty()) {
        reading.why = "its header lists no sound";
        return reading;
    }
    reading.state = ArchiveReading::State::whole;
    reading.index = std::move(*index);
    // Moved last, because `bytes` is a view into this buffer and the index was parsed through it.
    reading.bytes = std::move(read.data);
    return reading;
}

// `archive_bytes` must be the archive from its first byte, since offsets count from there and the
// header tells whether it is scrambled. An entry past the end gives empty data, one that crosses
// it gives the part that exists.
std::string member_data(std::string_view archive_bytes, const ArchiveEntry& entry) {
    if (entry.offset >= archive_bytes.size()) return {};
    std::string bytes(archive_bytes.substr(static_cast<size_t>(entry.offset), static_cast<size_t>(entry.size)));
    auto key = XOR_KEY();
    if (!_is_obfuscated(archive_bytes.substr(0, 4), key)) return bytes;
    // The key position follows the position in the file, so a sound decodes without the ones
    // before it. A sound at offset 10 starts with key[4].
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ key[(entry.offset + i) % 6]);
    return bytes;
}

// Reads one range straight from disk, without the index. A missing archive gives an empty text;
// nothing is returned, with `error` set when given, if reading fails.
std::optional<std::string> read_raw_data(const fs::path& archive_path, std::uint64_t offset, std::uint64_t size,
                                         std::string* error) {
    std::error_code ec;
    if (!fs::exists(archive_path, ec)) {
        if (ec) {
            set_error(error, ec.message());
            return std::nullopt;
        }
        return std::string{};
    }
    std::ifstream in(archive_path, std::ios::binary);
    if (!in) {
        set_error(error, "the archive cannot be opened");
        return std::nullopt;
    }
    std::uint64_t file_size = fs::file_size(archive_path, ec);
    if (ec) {
        set_error(error, ec.message());
        return std::nullopt;
    }
    char header[4] = {0, 0, 0, 0};
    in.read(header, 4);
    std::string_view hv(header, static_cast<size_t>(in.gcount()));
    auto key = XOR_KEY();
    bool scrambled = _is_obfuscated(hv, key);
    // A header read that came up short leaves the fail flag set, and seekg would then fail.
    in.clear();

    // Never allocate more than the file can give, whatever size was asked for.
    std::uint64_t available = file_size > offset ? file_size - offset : 0;
    // With a file of 1000 bytes, offset 900 and size 500 give 100. An offset past the end gives 0,
    // as the test above keeps the subtraction from wrapping.
    auto want = static_cast<size_t>(std::min(size, available));
    std::string bytes(want, '\0');
    if (want > 0) {
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in) {
            set_error(error, "the archive cannot be read");
            return std::nullopt;
        }
        in.read(bytes.data(), static_cast<std::streamsize>(want));
        if (in.bad()) {
            set_error(error, "the archive cannot be read");
            return std::nullopt;
        }
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    // A plain archive returns what the file holds, which may be less than `size`; a scrambled one
    // must yield the full range or it is an error.
    if (!scrambled) return bytes;
    if (bytes.size() < size) {
        set_error(error, "the sound runs past the end of the archive");
        return std::nullopt;
    }
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ key[(offset + i) % 6]);
    return bytes;
}

}  // namespace orvane::sound_theme_manager
