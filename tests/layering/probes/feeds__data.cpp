// missing: data/holidays.h
#include "data/holidays.h"
