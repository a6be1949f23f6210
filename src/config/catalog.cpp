/*
 * Reads a binary message catalogue held in memory, looks texts up in a chain of them, and lists
 * the forms of a language code from the most to the least specific. Catalog::parse checks offsets
 * against the size of the data before it reads and throws CatalogError on the first fault, so a
 * caller gets a whole catalogue or none. Its messages are stored as UTF-8, whatever character set
 * the catalogue names.
 */
#include "config/catalog.h"

#include <cstdint>
#include <cstring>
#include <iconv.h>

#include "common/text_format.h"

namespace orvane::config {
namespace {

std::string charset_of(const std::string& header) {
    std::string low = text::to_lower_ascii(header);
    auto pos = low.find("charset=");
    if (pos == std::string::npos) return "utf-8";
    pos += 8;
    auto end = low.find_first_of(" ;\n\r", pos);
    // pos was found in the lower-case copy but cuts the original; this works because
    // to_lower_ascii keeps the length. "charset=ISO-8859-2" followed by a line break gives
    // ISO-8859-2 in its own case.
    return text::trim(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
}

std::string convert_to_utf8(const std::string& in, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw CatalogError("unknown character set " + charset);
    // Room for four output bytes per input byte, as the whole text is converted in one call;
    // output that did not fit would make iconv fail and throw below.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    // Closed before the result is checked, so the throw does not leak the descriptor.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw CatalogError("text not in " + charset);
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

Catalog Catalog::parse(const std::string& b) {
    if (b.size() < 28) throw CatalogError("file too short");
    auto u32 = [&](size_t off, bool swap) -> uint32_t {
        // Written as a subtraction after the first test, since off + 4 could wrap round.
        if (off > b.size() || b.size() - off < 4) throw CatalogError("offset outside the file");
        uint32_t v;
        std::memcpy(&v, b.data() + off, 4);
        return swap ? __builtin_bswap32(v) : v;
    };
    // Read without swapping, because the order its bytes appear in decides whether all later
    // numbers have to be swapped.
    uint32_t magic = u32(0, false);
    bool swap;
    if (magic == 0x950412deu) swap = false;
    else if (magic == 0xde120495u) swap = true;
    else throw CatalogError("bad magic number");
    uint32_t revision = u32(4, swap);
    if ((revision >> 16) > 1) throw CatalogError("unsupported revision");
    uint32_t count = u32(8, swap);
    uint32_t orig = u32(12, swap);
    uint32_t trans = u32(16, swap);
    // Each message takes an 8-byte entry in a table, so a larger count cannot be true; checked
    // before reserve() so that a false count does not ask for huge memory.
    if (count > b.size() / 8) throw CatalogError("bad message count");
    auto slice = [&](uint32_t table, uint32_t i) -> std::string {
        // Computed in 64 bits, as the sum could wrap in 32. An entry holds a length and then an
        // offset: with the table at 28, entry 2 starts at 28 + 16 = 44, its length at 44 and its
        // offset at 48.
        uint64_t entry = static_cast<uint64_t>(table) + static_cast<uint64_t>(i) * 8;
        if (entry + 8 > b.size()) throw CatalogError("table outside the file");
        uint32_t len = u32(static_cast<size_t>(entry), swap);
        uint32_t off = u32(static_cast<size_t>(entry + 4), swap);
        if (static_cast<uint64_t>(off) + len > b.size()) throw CatalogError("string outside the file");
        return b.substr(off, len);
    };
    Catalog cat;
    std::string charset = "utf-8";
    // The strings are collected first and converted in a second pass, because the character set is
    // known only once the entry with the empty id has been read.
    std::vector<std::pair<std::string, std::string>> raw;
    raw.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string id = slice(orig, i);
        std::string str = slice(trans, i);
        if (id.empty()) charset = charset_of(str);
        raw.emplace_back(std::move(id), std::move(str));
    }
    std::string cs = text::to_lower_ascii(charset);
    bool utf8 = cs == "utf-8" || cs == "utf8" || cs == "ascii" || cs == "us-ascii" || cs.empty();
    for (auto& [id, str] : raw) {
        // Plural forms are not looked up by the plain translation function.
        if (id.find('\0') != std::string::npos) continue;
        std::string msgid = utf8 ? id : convert_to_utf8(id, charset);
        std::string msgstr = utf8 ? str : convert_to_utf8(str, charset);
        if (utf8 && (!text::is_valid_utf8(msgid) || !text::is_valid_utf8(msgstr)))
            throw CatalogError("text is not valid UTF-8");
        // When an id occurs twice the later entry replaces the earlier one.
        cat.messages_[std::move(msgid)] = std::move(msgstr);
    }
    return cat;
}

// The pointer leads into the catalogue's own storage, so it must not be used after the catalogue
// is gone.
const std::string* Catalog::find(const std::string& msgid) const {
    auto it = messages_.find(msgid);
    return it == messages_.end() ? nullptr : &it->second;
}

std::string Translation::lookup(const std::string& text) const {
    // The order of chain is the priority: the first catalogue that has the text wins, and a text
    // none of them has is returned untranslated.
    for (const auto& c : chain)
        if (const std::string* t = c->find(text)) return *t;
    return text;
}

std::vector<std::string> expand_language(const std::string& code) {
    std::string rest = code, modifier, codeset, territory;
    // The parts are cut off from the right, each with its separator, so a dot or underscore inside
    // the modifier is not taken for a codeset or territory.
    if (auto at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at);
        rest.erase(at);
    }
    if (auto dot = rest.find('.'); dot != std::string::npos) {
        codeset = rest.substr(dot);
        rest.erase(dot);
    }
    if (auto us = rest.find('_'); us != std::string::npos) {
        territory = rest.substr(us);
        rest.erase(us);
    }
    unsigned mask = (codeset.empty() ? 0u : 1u) | (territory.empty() ? 0u : 2u) | (modifier.empty() ? 0u : 4u);
    std::vector<std::string> forms;
    for (unsigned i = 0; i <= mask; ++i) {
        // Skips combinations that use a part the code does not have. "de_AT@euro" has mask 6, so i
        // = 0, 2, 4 and 6 remain; reversed they give de_AT@euro, de@euro, de_AT, de.
        if (i & ~mask) continue;
        std::string v = rest;
        if (i & 2) v += territory;
        if (i & 1) v += codeset;
        if (i & 4) v += modifier;
        forms.push_back(v);
    }
    return {forms.rbegin(), forms.rend()};
}

}  // namespace orvane::config
