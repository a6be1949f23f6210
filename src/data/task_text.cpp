/*
 * Classifies single code points and cuts UTF-8 text into words at white space. Splitting works on
 * decoded code points, so a multi-byte space separates words just as an ASCII one does.
 */
#include "data/task_text.h"

#include <glib.h>

#include "common/text_format.h"

namespace orvane::reminders {

bool is_word_char(char32_t c) {
    if (c == U'_') return true;
    // Combining marks fall to the default: a decomposed accent is no word character, though its
    // base letter is one.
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

bool is_space_char(char32_t c) { return text::is_blank(c); }

std::u32string decode_utf8(std::string_view s) { return text::decode_utf8(s); }

std::string trim_spaces(std::string_view text) { return text::trim(text); }

std::string encode_utf8(std::u32string_view text) { return text::encode_utf8(text); }

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : decode_utf8(text)) {
        if (is_space_char(c)) {
            // The test skips the gap between neighbouring separators, so two blanks in a row add
            // no empty word.
            if (!current.empty()) words.push_back(encode_utf8(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // Text that does not end in white space still has its last word pending here.
    if (!current.empty()) words.push_back(encode_utf8(current));
    return words;
}

}  // namespace orvane::reminders
