// missing: keyboard/keypress.h
#include "keyboard/keypress.h"
