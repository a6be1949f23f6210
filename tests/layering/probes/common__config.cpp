// missing: config/config.h
#include "config/config.h"
