#pragma once
// Reader of compiled gettext catalogues (.mo files).
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane::config {

struct CatalogError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Catalog {
public:
    // Throws CatalogError for bytes that are not a valid catalogue.
    static Catalog parse(const std::string& bytes);
    // nullptr when the text is not in the catalogue.
    const std::string* find(const std::string& msgid) const;

private:
    std::unordered_map<std::string, std::string> messages_;
};

// A catalogue and its fallbacks; empty means the pass-through translation.
struct Translation {
    std::vector<std::shared_ptr<const Catalog>> chain;
    std::string lookup(const std::string& text) const;
};

// The gettext forms of a language code, most specific first ("pt_BR.UTF-8" ->
// "pt_BR.UTF-8", "pt_BR", "pt.UTF-8", "pt").
std::vector<std::string> expand_language(const std::string& code);

}  // namespace orvane::config
