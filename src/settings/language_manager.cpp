#include "settings/language_manager.h"

#include "common/unavailable.h"

namespace orvane::language_manager {
void LanguageManagerDialog::check_for_updates_silently() {
    log_not_yet_available("language_manager", "The language-pack update check");
}
}  // namespace orvane::language_manager
