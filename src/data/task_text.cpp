#include "data/task_text.h"

#include <glib.h>

#include "common/text_format.h"

namespace orvane::reminders {

bool is_word_char(char32_t c) {
    if (c == U'_') return true;
    switch (g_unichar_type(static_cast<gunichar>(c))) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

bool is_space_char(char32_t c) {
    // The information separators and NEL count as white space as well.
    if (c == 0x0B || (c >= 0x1C && c <= 0x1F) || c == 0x85) return true;
    return g_unichar_isspace(static_cast<gunichar>(c));
}

std::u32string decode_utf8(std::string_view s) { return text::decode_utf8(s); }

std::string trim_spaces(std::string_view text) {
    size_t begin = 0, n = 0;
    while (begin < text.size() && is_space_char(text::decode_at(text, begin, n))) begin += n;
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_space_char(text::decode_at(text, start, n)) || start + n != end) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string encode_utf8(std::u32string_view text) { return text::encode_utf8(text); }

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : decode_utf8(text)) {
        if (is_space_char(c)) {
            if (!current.empty()) words.push_back(encode_utf8(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(encode_utf8(current));
    return words;
}

}  // namespace orvane::reminders
