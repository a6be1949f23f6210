// missing: ui/core/calendar_frame.h
#include "ui/core/calendar_frame.h"
