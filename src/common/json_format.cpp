/*
 * Turns JSON documents into text in a layout the caller picks, and text back into documents,
 * reporting bad input through an empty result or an error text. Writing walks the value
 * recursively through one template shared by both document types and appends to a single string.
 * Reading scans the nesting depth first and parses second: ordered documents are built from parser
 * events with a stack of open containers, unordered ones by the library's own parser. The file
 * reader puts its checks in front of the ordered parse and tells a missing file from an unusable
 * one.
 */
#include "common/json_format.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "common/text_format.h"

namespace orvane::json {
namespace {

// The length of the valid UTF-8 character at s[i] (non-ASCII lead byte), or 0 when the
// bytes there are not one (stray or missing continuation, overlong, surrogate, too large).
size_t utf8_length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // The length test comes first because substr would quietly return a shorter piece for a
    // character cut off at the end of the text.
    if (n == 0 || i + n > s.size()) return 0;
    return text::is_valid_utf8(std::string_view(s).substr(i, n)) ? n : 0;
}

// Works byte by byte, and each branch must advance i by exactly what it consumed. With `ascii` the
// output holds ASCII only; without it valid multi-byte characters are copied unchanged.
void put_escaped(std::string& out, const std::string& s, bool ascii) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        char buf[16];
        // DEL is escaped in ASCII mode only; JSON allows it raw, unlike the control characters
        // below 0x20.
        if (c < 0x20 || (ascii && c == 0x7F)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A byte that starts no valid UTF-8 character becomes U+FFFD, so the text written
        // is always valid and reads back.
        size_t n = utf8_length(s, i);
        if (n == 0) {
            out += ascii ? "\\ufffd" : "\xef\xbf\xbd";
            // Skips one byte only, so that what follows is still looked at: a lone E2 before "A"
            // gives one replacement character and keeps the "A".
            ++i;
            continue;
        }
        if (!ascii) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        unsigned cp = n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        }
        out += buf;
    }
    out += '"';
}

template <class J>
void put(std::string& out, const J& v, const Layout& l, int depth) {
    // Call only when l.indent is set, since it is dereferenced here. An indent of 0 still breaks
    // the line but adds no spaces; an indent of 2 at depth 3 adds six.
    auto newline_indent = [&](int d) {
        out += l.newline;
        out.append(static_cast<size_t>(*l.indent * d), ' ');
    };
    switch (v.type()) {
        case nlohmann::detail::value_t::null: out += "null"; return;
        case nlohmann::detail::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; return;
        case nlohmann::detail::value_t::number_integer: out += std::to_string(v.template get<long long>()); return;
        case nlohmann::detail::value_t::number_unsigned: out += std::to_string(v.template get<unsigned long long>()); return;
        case nlohmann::detail::value_t::number_float: {
            double d = v.template get<double>();
            // JSON has no literal for infinities or NaN, so those three results are replaced by
            // the names below.
            std::string t = text::format_double(d);
            if (t == "inf") t = "Infinity";
            else if (t == "-inf") t = "-Infinity";
            else if (t == "nan") t = "NaN";
            out += t;
            return;
        }
        case nlohmann::detail::value_t::string: put_escaped(out, v.template get_ref<const std::string&>(), l.ascii); return;
        case nlohmann::detail::value_t::array: {
            if (v.empty()) { out += "[]"; return; }
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += l.item_sep;
                first = false;
                if (l.indent) newline_indent(depth + 1);
                put(out, item, l, depth + 1);
            }
            if (l.indent) newline_indent(depth);
            out += ']';
            return;
        }
        case nlohmann::detail::value_t::object: {
            if (v.empty()) { out += "{}"; return; }
            // Sorting moves pointers into `v`, not members, so nothing is copied and the document
            // keeps its own order. Names compare byte by byte, which puts "Z" before "a".
            std::vector<std::pair<const std::string*, const J*>> items;
            for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(&it.key(), &it.value());
            if (l.sort_keys)
                std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return *a.first < *b.first; });
            out += '{';
            bool first = true;
            for (auto& [k, val] : items) {
                if (!first) out += l.item_sep;
                first = false;
                if (l.indent) newline_indent(depth + 1);
                put_escaped(out, *k, l.ascii);
                out += l.key_sep;
                put(out, *val, l, depth + 1);
            }
            if (l.indent) newline_indent(depth);
            out += '}';
            return;
        }
        // Binary and discarded values end up here, as they have no JSON text form.
        default: out += "null"; return;
    }
}

}  // namespace

std::string dump(const ordered_json& value, const Layout& layout) {
    std::string out;
    put(out, value, layout, 0);
    if (layout.final_newline) out += layout.newline;
    return out;
}

std::string dump(const json& value, const Layout& layout) {
    std::string out;
    put(out, value, layout, 0);
    if (layout.final_newline) out += layout.newline;
    return out;
}

// Counts brackets outside strings without checking that they match; that is left to the parser.
// With a limit of 2, "[[1]]" passes and "[[[" fails at the third bracket. Strings must be skipped,
// or a text value full of brackets would count as nesting.
bool within_depth(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Steps over the escaped character, so the quote in \" does not end the string. A
            // backslash at the very end just ends the loop.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

namespace {
template <class J>
std::optional<J> parse_as(const std::string& text) {
    if (!within_depth(text)) return std::nullopt;
    // The last argument turns exceptions off; a syntax error then yields a discarded value, tested
    // next.
    auto v = J::parse(text, nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

// Builds an ordered document in linear time. The library's own builder looks every member up
// in its object before adding it, which is quadratic: ten thousand members took seconds. Here
// each open object keeps an index of its members. A repeated member keeps the first one's place
// and takes the later value, as the library's builder does.
class OrderedBuilder : public nlohmann::json_sax<ordered_json> {
public:
    ordered_json root;

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t&) override { return add(v); }
    bool string(string_t& v) override { return add(std::move(v)); }
    bool binary(binary_t& v) override { return add(ordered_json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(ordered_json::object()); }
    bool key(string_t& k) override {
        stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(ordered_json::array()); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    // Returning false makes sax_parse() report failure instead of throwing.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    struct Open {
        // Points into the parent container, or at `root`. It stays valid because a parent gets no
        // new element while a child is open, so its storage cannot move under the child; the child
        // is popped before the parent grows again.
        ordered_json* value;
        std::unordered_map<std::string, std::size_t> members;
        // Set by key() and used by the place() call for the value that follows.
        std::string key;
    };
    std::vector<Open> stack_;

    // Where the next value goes in the innermost open container.
    ordered_json* place(ordered_json v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        Open& top = stack_.back();
        if (top.value->is_array()) {
            top.value->get_ref<ordered_json::array_t&>().push_back(std::move(v));
            return &top.value->back();
        }
        auto& members = top.value->get_ref<ordered_json::object_t&>();
        // The index maps a name to its position in the member vector. For {"a":1,"b":2,"a":3}, the
        // second "a" finds position 0 and overwrites the 1, giving {"a":3,"b":2}. The name is
        // copied into the index here, so it can still be moved into the document below.
        auto [at, added] = top.members.try_emplace(top.key, members.size());
        if (!added) {
            auto& kept = (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
            kept = std::move(v);
            return &kept;
        }
        members.emplace_back(std::move(top.key), std::move(v));
        return &members.back().second;
    }
    bool add(ordered_json v) {
        place(std::move(v));
        return true;
    }
    bool open(ordered_json empty) {
        // The empty container is placed in its parent first, and the stack keeps the address of
        // that placed value, so later children land directly in the document.
        stack_.push_back({place(std::move(empty)), {}, {}});
        return true;
    }
};

}  // namespace

std::optional<ordered_json> parse(const std::string& text) {
    if (!within_depth(text)) return std::nullopt;
    OrderedBuilder builder;
    if (!ordered_json::sax_parse(text, &builder)) return std::nullopt;
    return std::move(builder.root);
}
std::optional<json> parse_unordered(const std::string& text) { return parse_as<json>(text); }

std::string string_or(const ordered_json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

ObjectFile read_object_file(const std::filesystem::path& path, bool refuse_byte_order_mark) {
    fileio::ReadResult r = fileio::read_file(path);
    ObjectFile out;
    out.status = r.status;
    // A missing file keeps its own status and no error text, so callers can tell it from a file
    // that exists but cannot be used.
    if (r.status == fileio::ReadStatus::missing) return out;
    if (!r.ok()) {
        out.error = r.error;
    } else if (refuse_byte_order_mark && r.data.rfind("\xEF\xBB\xBF", 0) == 0) {
        // Tested ahead of the UTF-8 check, which these three bytes would pass.
        out.error = "the file begins with a byte-order mark";
    } else if (!text::is_valid_utf8(r.data)) {
        out.error = "the file is not valid UTF-8 text";
    } else if (auto parsed = parse(r.data); !parsed) {
        out.error = "the file is not valid JSON";
    } else if (!parsed->is_object()) {
        out.error = "the file does not hold a JSON object";
    } else {
        out.value = std::move(*parsed);
        return out;
    }
    // Each failed check above ends here, so a file that was read but holds bad content has the
    // same status as one that could not be read; `error` tells them apart.
    out.status = fileio::ReadStatus::unreadable;
    return out;
}

}  // namespace orvane::json
