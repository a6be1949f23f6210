#pragma once
// Unicode character classes for task names and notes (letters and numbers of every script,
// white space of every kind), independent of the process locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::reminders {

// A word character: a letter or a number of any script, or the underscore.
bool is_word_char(char32_t c);
// Any Unicode white space, the ASCII separators included.
bool is_space_char(char32_t c);

// UTF-8 to code points; a byte that starts no valid character becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// `text` without the white space at either end.
std::string trim_spaces(std::string_view text);

// The words of `text`: what lies between runs of white space.
std::vector<std::string> split_words(std::string_view text);

}  // namespace orvane::reminders
