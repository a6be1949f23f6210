#pragma once
// The key of an encrypted file of the user's: the installation's key when it supplies one,
// otherwise a random key made at first use and kept in a key file of the user's data folder
// that only the user may read. A key file is never replaced, so a rebuild or reinstall never
// locks a user out of their records. The key is never part of a log line or a reason.
#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::keyfile {

// How the key is written as text, in the installation settings and in the key file.
enum class KeyText { hex, url_safe_base64 };

enum class Source {
    supplied,          // the installation's key
    from_file,         // the key file's
    made,              // a new key, now in the key file
    supplied_invalid,  // the installation's text is no key of that size and form
    file_damaged,      // the key file holds no key of that size and form; it is left alone
    file_unreadable,   // the key file exists but cannot be read; it is left alone
    not_made,          // no random bytes to make a key from
    not_stored,        // a new key could not be written to the key file
};

struct Key {
    std::string bytes;  // `size` bytes; empty when there is no usable key
    Source source = Source::not_made;
    std::string error;  // why the key file could not be read or written
    bool usable() const { return !bytes.empty(); }
};

// `supplied`: the installation setting's text (blank when it supplies none). Blanks around
// either text are ignored. The folder of `key_file` is not created.
Key obtain(const std::string& supplied, const std::filesystem::path& key_file, std::size_t size, KeyText form);

// The key in its text form.
std::string to_text(const std::string& bytes, KeyText form);

}  // namespace orvane::keyfile
