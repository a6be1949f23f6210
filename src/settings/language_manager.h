#pragma once
namespace orvane::language_manager {
struct LanguageManagerDialog {
    // Starts the background check for language-pack updates and returns at once.
    static void check_for_updates_silently();
};
}  // namespace orvane::language_manager
