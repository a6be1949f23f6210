// missing: app/vars.h
#include "app/vars.h"
