// Program entry.
#include "common/log.h"
#include "config/config.h"

int main() {
    using namespace orvane;
    config::setup();
    config::load_config();
    config::set_language(config::current_language);
    log::get("__main__")->info("Settings loaded from {}", config::CONFIG_FILE.get().string());
    return 0;
}
