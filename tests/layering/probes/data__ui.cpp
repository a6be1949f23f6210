// missing: ui/calendar_frame.h
#include "ui/calendar_frame.h"
