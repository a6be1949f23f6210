#pragma once
// JSON text in the exact layouts the stored files use: indent, separators, ASCII escapes
// or raw UTF-8, key order, final newline.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "common/fileio.h"

namespace orvane::json {

using nlohmann::json;
using nlohmann::ordered_json;

struct Layout {
    std::optional<int> indent;        // none: one line
    std::string item_sep = ", ";      // between items (", " on one line; "," when indented)
    std::string key_sep = ": ";
    bool ascii = true;                // non-ASCII as \uXXXX (lower-case hex, surrogate pairs)
    bool sort_keys = false;
    bool final_newline = false;
    std::string newline = "\n";       // line break inside indented output

    // The two common shapes: compact on one line, and indented by n.
    static Layout compact() { return {}; }
    static Layout indented(int n, bool ascii = true) {
        Layout l;
        l.indent = n;
        l.item_sep = ",";
        l.ascii = ascii;
        return l;
    }
};

std::string dump(const ordered_json& value, const Layout& layout);
std::string dump(const json& value, const Layout& layout);

// Arrays and objects nested deeper than this are refused by every reader: the values are
// copied, dumped and destroyed recursively, and a text from a file or a server could
// otherwise exhaust the stack.
inline constexpr int max_depth = 256;

// False when arrays and objects in `text` nest deeper than `limit` (strings are skipped).
bool within_depth(std::string_view text, int limit = max_depth);

// Parses without throwing; nullopt when the text is not JSON or nests too deep.
std::optional<ordered_json> parse(const std::string& text);
std::optional<json> parse_unordered(const std::string& text);

// The text under `key` of an object, or `fallback` when there is none (no such key, not
// text, or not an object).
std::string string_or(const ordered_json& object, const char* key, const std::string& fallback = "");

// A stored file that must hold a JSON object written as UTF-8 text.
struct ObjectFile {
    fileio::ReadStatus status = fileio::ReadStatus::missing;  // unreadable also when the text is no such object
    ordered_json value;                                      // the object, when ok
    std::string error;                                       // why it cannot be used, when unreadable
    bool ok() const { return status == fileio::ReadStatus::ok; }
};
// With `refuse_byte_order_mark`, a text that begins with one is unreadable too.
ObjectFile read_object_file(const std::filesystem::path& path, bool refuse_byte_order_mark = false);

}  // namespace orvane::json
