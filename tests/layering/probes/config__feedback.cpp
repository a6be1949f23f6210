// missing: feedback/nvda.h
#include "feedback/nvda.h"
