#include "common/outside_text.h"

#include <charconv>
#include <set>

#include "common/json_format.h"
#include "common/text_format.h"

namespace orvane::text {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the tag, comment or declaration that starts with the "<" at `i`; 0 when it
// is an ordinary "<" (as in "a < b" or "<3"). `line_break`: the tag ends a line or a block.
size_t markup_length(const std::u32string& s, size_t i, bool& line_break) {
    line_break = false;
    if (s.compare(i, 4, U"<!--") == 0) {
        const size_t end = s.find(U"-->", i + 4);
        return end == std::u32string::npos ? 0 : end + 3 - i;
    }
    size_t at = i + 1;
    if (at < s.size() && (s[at] == '!' || s[at] == '?')) {
        if (at + 1 >= s.size() || !is_ascii_letter(s[at + 1])) return 0;
    } else {
        if (at < s.size() && s[at] == '/') ++at;
        std::string name;
        while (at < s.size() && (is_ascii_letter(s[at]) || (s[at] >= '0' && s[at] <= '9') || s[at] == '-' || s[at] == ':'))
            name += static_cast<char>(s[at++] | 0x20);
        if (name.empty() || !is_ascii_letter(static_cast<unsigned char>(name[0]))) return 0;
        if (at >= s.size() || !(s[at] == '>' || s[at] == '/' || s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            return 0;
        // Only the elements of HTML are markup: "<Smoke>" or "<name>" in a text stays.
        static const std::set<std::string, std::less<>> elements{
            "a", "abbr", "article", "aside", "b", "big", "blockquote", "body", "br", "caption", "center", "cite",
            "code", "col", "dd", "del", "details", "dfn", "div", "dl", "dt", "em", "embed", "figcaption", "figure",
            "font", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "i",
            "iframe", "img", "input", "ins", "kbd", "li", "link", "main", "mark", "meta", "nav", "object", "ol", "p",
            "pre", "q", "s", "samp", "script", "section", "small", "source", "span", "strike", "strong", "style",
            "sub", "summary", "sup", "svg", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "tt", "u",
            "ul", "var", "video", "wbr"};
        static const std::set<std::string, std::less<>> breaking{
            "blockquote", "br", "div", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "li", "ol", "p", "table", "tr", "ul"};
        if (!elements.count(name)) return 0;
        line_break = breaking.count(name) > 0;
    }
    for (; at < s.size(); ++at) {
        if (s[at] == '>') return at + 1 - i;
        if (s[at] == '<') return 0;
    }
    return 0;
}

// The character an entity such as "&amp;" or "&#x263A;" at `i` stands for, and its length.
std::optional<std::pair<char32_t, size_t>> entity_at(const std::u32string& s, size_t i) {
    const size_t end = s.find(U';', i + 1);
    if (end == std::u32string::npos || end - i > 10) return std::nullopt;
    std::string body;
    for (size_t k = i + 1; k < end; ++k) {
        if (s[k] >= 0x80) return std::nullopt;
        body += static_cast<char>(s[k]);
    }
    const size_t length = end + 1 - i;
    static const std::pair<const char*, char32_t> named[] = {
        {"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U'\u00A0'}};
    for (const auto& [name, c] : named)
        if (body == name) return std::pair{c, length};
    if (body.size() < 2 || body[0] != '#') return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = std::string_view(body).substr(hex ? 2 : 1);
    unsigned long value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::pair{U'\uFFFD', length};
    return std::pair{static_cast<char32_t>(value), length};
}

// The length of the terminal escape sequence at `i` (an ESC): a control sequence ("ESC [" up to
// its final byte), an operating-system command ("ESC ]" up to BEL or "ESC \\"), or ESC and
// the one character that completes it ("ESC c", "ESC 7").
size_t escape_length(const std::u32string& s, size_t i) {
    if (i + 1 >= s.size()) return 1;
    const char32_t next = s[i + 1];
    if (next == '[') {
        size_t at = i + 2;
        while (at < s.size() && s[at] >= 0x20 && s[at] <= 0x3F) ++at;
        if (at < s.size() && s[at] >= 0x40 && s[at] <= 0x7E) ++at;
        return at - i;
    }
    if (next == ']') {
        for (size_t at = i + 2; at < s.size(); ++at) {
            if (s[at] == 0x07) return at + 1 - i;
            if (s[at] == 0x1B && at + 1 < s.size() && s[at + 1] == '\\') return at + 2 - i;
        }
        return 2;  // never ended: only the introducer goes, the text stays
    }
    return next >= 0x30 && next <= 0x7E ? 2 : 1;
}

bool is_bidi_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string plain_outside(std::string_view raw, bool one_line) {
    const std::u32string s = decode_utf8(raw);
    // Markup first, then references, so that "&lt;b&gt;" stays a text; the characters that a
    // reference names pass the same filter as the others.
    std::u32string read;
    read.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            bool line_break = false;
            if (const size_t n = markup_length(s, i, line_break)) {
                if (line_break && !read.empty() && read.back() != U'\n') read += U'\n';
                i += n;
                continue;
            }
        } else if (s[i] == '&') {
            if (const auto entity = entity_at(s, i)) {
                read += entity->first;
                i += entity->second;
                continue;
            }
        }
        read += s[i++];
    }
    const char32_t line_end = one_line ? U' ' : U'\n';
    std::u32string out;
    out.reserve(read.size());
    for (size_t i = 0; i < read.size();) {
        const char32_t c = read[i];
        if (c == 0x1B) {
            i += escape_length(read, i);
            continue;
        }
        ++i;
        if (c == '\r') {
            if (i < read.size() && read[i] == '\n') ++i;
            out += line_end;
        } else if (c == '\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            out += line_end;
        } else if (c == '\t') {
            out += U' ';
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_bidi_control(c)) {
            continue;
        } else {
            out += c;
        }
    }
    return encode_utf8(out);
}

}  // namespace orvane::text

namespace orvane::json {

namespace {
template <class Json>
void plain_strings(Json& value) {
    if (value.is_string()) {
        auto& text = value.template get_ref<std::string&>();
        text = text::plain_outside(text);
    } else if (value.is_structured()) {
        for (auto& item : value) plain_strings(item);
    }
}
}  // namespace

std::optional<ordered_json> parse_outside(const std::string& text) {
    auto value = parse(text);
    if (value) plain_strings(*value);
    return value;
}
std::optional<json> parse_outside_unordered(const std::string& text) {
    auto value = parse_unordered(text);
    if (value) plain_strings(*value);
    return value;
}


}  // namespace orvane::json
