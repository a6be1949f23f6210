// A model layer may use every layer below it.
#include "common/fileio.h"
#include "config/config.h"
#include "data/holidays.h"
#include "feedback/nvda.h"
#include "platform/hotkeys.h"

int layering_allowed_probe() { return 0; }
